# The Debian package: cmake --build build --target package
# It holds what the install rules name: the editor, brovanta-cli, the
# renderer library, the desktop entry, the icon, the MIME type, the AppStream
# metadata, the manual pages, the bash completion, the copyright file and
# the changelog. dpkg-shlibdeps works out the libraries it needs. The
# renderer library is private (in a folder of the program's own below the
# multiarch library folder), so the package runs no ldconfig.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME brovanta)
set(CPACK_PACKAGE_VENDOR "Brovanta")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Editor for Quake recorded-demo files")
# Debian wants description lines of at most 80 characters.
set(CPACK_PACKAGE_DESCRIPTION "Brovanta opens Quake demo files (.dem, protocols 15, 666 and 999),
shows their blocks and messages, edits fields and view angles, cuts,
copies and pastes, splits, splices and compresses files, applies effects
(ReCamera, Fade, Slow Mo, Fast Mo, Fix Time), draws them in a 3D view and
saves them back. brovanta-cli does the same in batch.")
set(CPACK_PACKAGE_CONTACT "Brovanta developers <brovanta-dev@users.noreply.invalid>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# ffmpeg: File > Export Video... and brovanta-cli render
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils, ffmpeg")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://brovanta.invalid/")
if(WIN32)
  # On Windows: a ZIP of brovanta-cli.exe with the README and the licence.
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGING_INSTALL_PREFIX "")
  install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/LICENSE DESTINATION .)
else()
  set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)

  # The copyright file and the changelog, where Debian looks for them.
  include(GNUInstallDirs)
  set(BRV_CHANGELOG_GZ ${CMAKE_BINARY_DIR}/changelog.gz)
  add_custom_command(OUTPUT ${BRV_CHANGELOG_GZ}
    COMMAND gzip -9n < ${CMAKE_SOURCE_DIR}/packaging/changelog > ${BRV_CHANGELOG_GZ}
    DEPENDS ${CMAKE_SOURCE_DIR}/packaging/changelog)
  add_custom_target(brovanta-changelog ALL DEPENDS ${BRV_CHANGELOG_GZ})
  install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright ${BRV_CHANGELOG_GZ}
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/brovanta)
endif()
include(CPack)
