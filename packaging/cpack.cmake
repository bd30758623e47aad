# The Debian package: cmake --build build --target package
# It holds what the install rules name: the editor, brovanta-cli, the
# renderer library, the desktop entry, the icon, the MIME type, the manual
# page and the bash completion. dpkg-shlibdeps works out the libraries it
# needs.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME brovanta)
set(CPACK_PACKAGE_VENDOR "Brovanta")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Editor for Quake recorded-demo files")
set(CPACK_PACKAGE_DESCRIPTION "Brovanta opens Quake demo files (.dem, protocols 15, 666 and 999), \
shows their blocks and messages, edits fields and view angles, cuts, copies and pastes, splits, \
splices and compresses files, applies effects and saves them back. brovanta-cli does the same in batch.")
set(CPACK_PACKAGE_CONTACT "Brovanta developers <brovanta-dev@users.noreply.invalid>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://brovanta.invalid/")
include(CPack)
