# The Qt editor. Window classes only: they show the core's state and call
# its operations.
find_package(Qt6 6.4 REQUIRED COMPONENTS Widgets Network)
set(CMAKE_AUTOMOC ON)
set(CMAKE_AUTORCC ON)

add_library(brvgui STATIC
  platform/qthost.cpp
  platform/settings.cpp
  platform/dialogs.cpp
  document/progressform.cpp
  app/listbox.cpp
  app/mdiform.cpp
  app/icons.cpp
  app/blocks.cpp
  app/msgs.cpp
  app/about.cpp
  app/mainform.cpp
  editing/editform.cpp
  view3d/viewform.cpp
  sidewindows/sidelist.cpp
  sidewindows/sounds.cpp
  sidewindows/models.cpp
  sidewindows/entities.cpp
  sidewindows/info.cpp
)
target_link_libraries(brvgui PUBLIC brvcore Qt6::Widgets Qt6::Network)
target_include_directories(brvgui PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})

add_executable(brovanta app/main.cpp)
target_link_libraries(brovanta PRIVATE brvgui)

include(GNUInstallDirs)
install(TARGETS brovanta RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_SOURCE_DIR}/packaging/brovanta.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/brovanta.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/brovanta-mime.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages RENAME brovanta.xml)
