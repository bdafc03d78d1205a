# Installing vetrina and packing it as a Debian package.
#
#   cmake --install <build> [--prefix DIR]   bin/vetrina, share/vetrina/{1.jpg,fonts.conf},
#                                            share/man/man1/vetrina.1.gz, the desktop entry, the
#                                            icon and share/xscreensaver/config/vetrina.xml; the
#                                            library's files (dist/library.cmake)
#   cpack -G DEB --config <build>/CPackConfig.cmake    vetrina_<version>_<arch>.deb (prefix /usr)
#
# The desktop entry and the manual page name the installed picture by its absolute path, so they
# are filled in when they are installed, with the prefix of that installation (which for a package
# is the package's prefix, not the build's).

include(GNUInstallDirs)

# dist/vetrina.png is committed; `cmake --build <dir> --target icon_png` makes it again from the
# picture. tools/readme_pictures uses make_thumbnail for the README pictures.
add_executable(make_thumbnail EXCLUDE_FROM_ALL ${PROJECT_SOURCE_DIR}/tools/make_thumbnail.cpp)
target_link_libraries(make_thumbnail PRIVATE vetrina_engine)
add_custom_target(icon_png
  COMMAND make_thumbnail ${PROJECT_SOURCE_DIR}/assets/1.jpg ${PROJECT_SOURCE_DIR}/dist/vetrina.png
    128 128
  DEPENDS make_thumbnail
  COMMENT "Drawing dist/vetrina.png"
  VERBATIM)

# The rules without a component of their own are the program's (library.cmake names the others).
set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME program)
install(TARGETS vetrina RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
include(${CMAKE_CURRENT_LIST_DIR}/library.cmake)
install(FILES ${PROJECT_SOURCE_DIR}/assets/1.jpg ${PROJECT_SOURCE_DIR}/assets/fonts.conf
  DESTINATION ${CMAKE_INSTALL_DATADIR}/vetrina)
install(FILES ${PROJECT_SOURCE_DIR}/dist/vetrina.png
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/128x128/apps)
# The hack's description for xscreensaver's settings, which list the hacks of this folder.
install(FILES ${PROJECT_SOURCE_DIR}/dist/vetrina.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/xscreensaver/config)

# Run by the install script, where CMAKE_INSTALL_PREFIX is the prefix being installed to.
set(vetrina_dist_staging ${PROJECT_BINARY_DIR}/dist/installed)
install(CODE "
  set(datadir \"${CMAKE_INSTALL_DATADIR}\")
  if(NOT IS_ABSOLUTE \"\${datadir}\")
    set(datadir \"\${CMAKE_INSTALL_PREFIX}/\${datadir}\")
  endif()
  set(PROJECT_VERSION \"${PROJECT_VERSION}\")
  set(VETRINA_DATADIR \"\${datadir}/vetrina\")
  set(VETRINA_PICTURE \"\${datadir}/vetrina/1.jpg\")
  set(VETRINA_ICON vetrina)
  set(staging \"${vetrina_dist_staging}\")
  configure_file(\"${PROJECT_SOURCE_DIR}/dist/vetrina.desktop\" \"\${staging}/vetrina.desktop\" @ONLY)
  configure_file(\"${PROJECT_SOURCE_DIR}/dist/vetrina.1\" \"\${staging}/vetrina.1\" @ONLY)
  file(ARCHIVE_CREATE OUTPUT \"\${staging}/vetrina.1.gz\" PATHS \"\${staging}/vetrina.1\"
    FORMAT raw COMPRESSION GZip)
  file(INSTALL \"\${staging}/vetrina.desktop\" DESTINATION \"\${datadir}/applications\")
  set(mandir \"${CMAKE_INSTALL_MANDIR}\")
  if(NOT IS_ABSOLUTE \"\${mandir}\")
    set(mandir \"\${CMAKE_INSTALL_PREFIX}/\${mandir}\")
  endif()
  file(INSTALL \"\${staging}/vetrina.1.gz\" DESTINATION \"\${mandir}/man1\")
")

# The package. CPack installs into its staging folder through DESTDIR with CMAKE_INSTALL_PREFIX at
# the package's prefix, so the paths filled in above are those the package installs to.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vetrina)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "vetrina")
set(CPACK_PACKAGE_CONTACT "vetrina maintainers <vetrina@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "full-screen multimedia presentation")
set(CPACK_PACKAGE_DESCRIPTION
  "A picture rolling or turning over behind eight scrolling Italian texts, with looping music.
The viewer steers it with the keyboard: the digits choose how the background is drawn, letters
apply picture effects that accumulate (flips, mirrors, blurs, negative, grey, fades), the space
bar pauses and Escape ends it. A headless mode renders frames to PNG files without a display.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Found through fontconfig by the names in assets/fonts.conf; without them the texts fall back to
# whatever face the system has.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core, fonts-linuxlibertine, fonts-gfs-neohellenic")
include(CPack)
