# The Qt editor. Window classes only, each in the ui/ folder of its
# subsystem (the Qt side of the platform layer in platform/qt/): they show
# the core's state, follow its change notices and call its operations.
find_package(Qt6 6.4 REQUIRED COMPONENTS Widgets Network)
set(CMAKE_AUTOMOC ON)
set(CMAKE_AUTORCC ON)

add_library(brvgui STATIC
  platform/qt/qthost.cpp
  platform/qt/dialogs.cpp
  platform/qt/progressform.cpp
  platform/qt/listbox.cpp
  platform/qt/mdiform.cpp
  app/ui/icons.cpp
  app/ui/blocks.cpp
  app/ui/msgs.cpp
  app/ui/about.cpp
  app/ui/mainform.cpp
  editing/ui/editform.cpp
  clipboard/ui/pastespecial.cpp
  search/ui/finddialog.cpp
  tools/ui/spltsplc.cpp
  tools/ui/compress.cpp
  view3d/ui/viewform.cpp
  view3d/ui/rendererlib.cpp
  view3d/ui/soundout.cpp
  sidewindows/ui/sidelist.cpp
  sidewindows/ui/sounds.cpp
  sidewindows/ui/models.cpp
  sidewindows/ui/entities.cpp
  sidewindows/ui/info.cpp
  options/ui/config.cpp
  server/ui/qserv.cpp
  timeline/ui/timelineform.cpp
  tools/ui/timebase.cpp
  tools/ui/camera.cpp
  tools/ui/fade.cpp
  tools/ui/remove.cpp
)
target_link_libraries(brvgui PUBLIC brvcore Qt6::Widgets Qt6::Network)
# the 3D view's sounds
find_package(Qt6 6.4 REQUIRED COMPONENTS Multimedia)
target_link_libraries(brvgui PUBLIC Qt6::Multimedia)
target_include_directories(brvgui PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})

add_executable(brovanta app/ui/main.cpp)
target_link_libraries(brovanta PRIVATE brvgui)
if(TARGET brvrender)
  add_dependencies(brovanta brvrender)
endif()
# Where an installed editor finds the renderer library, relative to itself
# (a build tree keeps it beside the program).
target_compile_definitions(brvgui PRIVATE BRV_RENDERER_RELDIR="../${CMAKE_INSTALL_LIBDIR}/brovanta")

install(TARGETS brovanta RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET brvrender)
  install(TARGETS brvrender LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/brovanta)
endif()
install(FILES ${CMAKE_SOURCE_DIR}/packaging/brovanta.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/brovanta.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/brovanta-mime.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages RENAME brovanta.xml)
