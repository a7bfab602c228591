# The Debian package: `cpack -G DEB` in the build folder. Library dependencies come from
# dpkg-shlibdeps; the rest are what the program needs at run time beyond its libraries.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME olmo)
set(CPACK_PACKAGE_VENDOR "Olmo developers")
set(CPACK_PACKAGE_CONTACT "Olmo developers <dev@olmo.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "viewer and organiser for folders of JPEG photographs")
set(CPACK_PACKAGE_DESCRIPTION "Olmo lists the JPEG photographs of a folder beside a large preview and files
them quickly from the keyboard: trash, rename, copy and move to registered
folders, renumber, view at real size, full screen or as a slideshow, and edit.
Its interface is in Japanese. olmo-tool runs the same picture code from the
command line.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Japanese captions need a Japanese font, and the tool bar's SVG icons the SVG icon engine (a plugin,
# so dpkg-shlibdeps cannot see it); Qt's own buttons speak Japanese with its translations.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-ipafont-gothic, libqt6svg6")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n")
include(CPack)
