# The Qt editor. Window classes only, each in the ui/ folder of its
# subsystem (the Qt side of the platform layer in platform/qt/): they show
# the core's state, follow its change notices and call its operations.
find_package(Qt6 6.4 REQUIRED COMPONENTS Widgets Network)
set(CMAKE_AUTOMOC ON)
set(CMAKE_AUTORCC ON)

# Three layers, each a library that links only what lies below it:
#   brvqt       the Qt side of the platform (platform/qt/): the host, the
#               dialogs' interface, the Progress dialog and the pieces every
#               window is made of (TMdiForm, TListBox on TRowsView,
#               TRowsModel); it knows nothing of the document
#   brvwindows  the windows and dialogs of the subsystems (their ui/
#               folders) and the editor context they are handed (ui/)
#   brvgui      the application: the main window, which makes the context
#               and the windows and runs the commands, and the About box
add_library(brvqt STATIC
  platform/qt/qthost.cpp
  platform/qt/dialogs.cpp
  platform/qt/progressform.cpp
  platform/qt/listbox.cpp
  platform/qt/rowsview.cpp
  platform/qt/rowdelegate.cpp
  platform/qt/scrollbarstyle.cpp
  platform/qt/stylekind.h
  platform/qt/mdiform.cpp
)
target_link_libraries(brvqt PUBLIC brvplatform Qt6::Widgets)

add_library(brvwindows STATIC
  ui/context.h
  document/ui/blocks.cpp
  document/ui/msgs.cpp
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
  tools/ui/convertdialog.cpp
  video/ui/videoform.cpp
)
# the 3D view's sounds
find_package(Qt6 6.4 REQUIRED COMPONENTS Multimedia)
target_link_libraries(brvwindows PUBLIC brvqt brvcore Qt6::Widgets Qt6::Network Qt6::Multimedia)

add_library(brvgui STATIC
  app/ui/icons.cpp
  app/ui/about.cpp
  app/ui/mainform.cpp
)
target_link_libraries(brvgui PUBLIC brvwindows)

# As with the core: each window layer links by itself with what lies below
# it, so a window that reaches for the main window (or the Qt platform
# layer for the document) fails to build.
add_executable(brv_layer_qt layercheck.cpp)
target_link_libraries(brv_layer_qt PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,brvqt>")
add_executable(brv_layer_windows layercheck.cpp)
target_link_libraries(brv_layer_windows PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,brvwindows>")

add_executable(brovanta app/ui/main.cpp)
target_link_libraries(brovanta PRIVATE brvgui)
if(TARGET brvrender)
  add_dependencies(brovanta brvrender)
endif()

install(TARGETS brovanta RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_SOURCE_DIR}/packaging/brovanta.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/brovanta.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/io.github.brovanta.brovanta.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
# The editor's manual page.
add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/brovanta.1.gz
  COMMAND gzip -9n < ${CMAKE_SOURCE_DIR}/packaging/brovanta.1 > ${CMAKE_CURRENT_BINARY_DIR}/brovanta.1.gz
  DEPENDS ${CMAKE_SOURCE_DIR}/packaging/brovanta.1)
add_custom_target(brovanta-man ALL DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/brovanta.1.gz)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/brovanta.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/brovanta-mime.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages RENAME brovanta.xml)
