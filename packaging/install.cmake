# `cmake --install` and the Debian package (cpack -G DEB).
#
# The program goes to bin/ as tolvi05.scr with a `tolvi` link, its codec
# module to lib/tolvi/, the
# xscreensaver hack (a link to the program) and its option description to
# xscreensaver's folders, two menu entries, the icon and the manual page.
include(GNUInstallDirs)

set(TOLVI_XSCREENSAVER_HACKDIR "${CMAKE_INSTALL_LIBEXECDIR}/xscreensaver"
    CACHE STRING "xscreensaver's hack folder, relative to the prefix")
set(TOLVI_XSCREENSAVER_CONFIGDIR "${CMAKE_INSTALL_DATADIR}/xscreensaver/config"
    CACHE STRING "xscreensaver's folder of hack descriptions, relative to the prefix")

set(PKG_SRC ${CMAKE_SOURCE_DIR}/packaging)
set(PKG_OUT ${CMAKE_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${PKG_OUT})

# Links made relative, so they hold wherever the tree is unpacked.
file(RELATIVE_PATH HACK_TARGET "/prefix/${TOLVI_XSCREENSAVER_HACKDIR}" "/prefix/${CMAKE_INSTALL_BINDIR}/tolvi05.scr")
file(CREATE_LINK tolvi05.scr ${PKG_OUT}/tolvi SYMBOLIC)
file(MAKE_DIRECTORY ${PKG_OUT}/hack)
file(CREATE_LINK ${HACK_TARGET} ${PKG_OUT}/hack/tolvi SYMBOLIC)
file(CREATE_LINK tolvi05.scr.6.gz ${PKG_OUT}/tolvi.6.gz SYMBOLIC)

# Manual page and changelog, compressed the way Debian wants them (no name or
# time stamp in the gzip header, so the package builds the same each time).
find_program(TOLVI_GZIP gzip REQUIRED)
add_custom_command(
  OUTPUT ${PKG_OUT}/tolvi05.scr.6.gz
  COMMAND ${TOLVI_GZIP} -9nc ${PKG_SRC}/tolvi05.scr.6 > ${PKG_OUT}/tolvi05.scr.6.gz
  DEPENDS ${PKG_SRC}/tolvi05.scr.6
  VERBATIM)
add_custom_command(
  OUTPUT ${PKG_OUT}/changelog.gz
  COMMAND ${TOLVI_GZIP} -9nc ${PKG_SRC}/changelog > ${PKG_OUT}/changelog.gz
  DEPENDS ${PKG_SRC}/changelog
  VERBATIM)
add_custom_target(tolvi_package_files ALL DEPENDS ${PKG_OUT}/tolvi05.scr.6.gz ${PKG_OUT}/changelog.gz)

install(TARGETS tolvi05.scr RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The program's own modules, found from bin/ as ../lib/tolvi.
install(TARGETS tolvi_codecs LIBRARY DESTINATION lib/tolvi)
install(FILES ${PKG_OUT}/tolvi DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PKG_OUT}/hack/tolvi DESTINATION ${TOLVI_XSCREENSAVER_HACKDIR})
install(FILES ${PKG_SRC}/tolvi.xml DESTINATION ${TOLVI_XSCREENSAVER_CONFIGDIR})
install(FILES ${PKG_SRC}/tolvi.desktop ${PKG_SRC}/tolvi-settings.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
foreach(size 16 22 24 32 48 64 128 256)
  install(FILES ${CMAKE_SOURCE_DIR}/resources/icons/hicolor/${size}x${size}/apps/tolvi.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
install(FILES ${PKG_OUT}/tolvi05.scr.6.gz ${PKG_OUT}/tolvi.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${PKG_SRC}/copyright ${PKG_OUT}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tolvi)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Tolvi Saver developers <maintainers@users.noreply.c-seed-3766a7bd.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "snow screen saver over a picture of your desktop")
set(CPACK_PACKAGE_DESCRIPTION "Tolvi Saver lets snow flakes and glitter drift over a darkened, tinted\n\
picture of your own desktop until the mouse moves or a key is pressed. It\n\
runs on its own (tolvi05.scr /s; its settings with /c) or as a hack of\n\
xscreensaver, and can record its snow into a movie.")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION x11)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "xscreensaver, xautolock")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-ipafont-gothic, fonts-ipafont-mincho, librsvg2-common, webp-pixbuf-loader")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
