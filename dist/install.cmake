# Installing vetrina and packing it as a Debian package.
#
#   cmake --install <build> [--prefix DIR]   bin/vetrina, share/vetrina/1.jpg,
#                                            share/man/man1/vetrina.1.gz, man5/vetrina-show.5.gz, the desktop entry, its
#                                            icons, the AppStream metainfo,
#                                            share/xscreensaver/config/vetrina.xml,
#                                            share/doc/vetrina/{copyright,changelog.gz}; the
#                                            library's files (dist/library.cmake)
#   cpack -G DEB --config <build>/CPackConfig.cmake    vetrina_<version>_<arch>.deb (prefix /usr)
#
# The package's Maintainer is VETRINA_MAINTAINER, set when configuring (by default from the
# DEBFULLNAME and DEBEMAIL of the environment, as Debian's tools do).
#
# The desktop entry and the manual page name the installed picture by its absolute path, so they
# are filled in when they are installed, with the prefix of that installation (which for a package
# is the package's prefix, not the build's).

if(DEFINED ENV{DEBFULLNAME} AND DEFINED ENV{DEBEMAIL})
  set(maintainer "$ENV{DEBFULLNAME} <$ENV{DEBEMAIL}>")
else()
  set(maintainer "vetrina maintainers <maintainers@vetrina.org>")
endif()
set(VETRINA_MAINTAINER ${maintainer} CACHE STRING "The package's maintainer: Name <address>")

# tools/readme_pictures uses make_thumbnail for the README pictures.
add_executable(make_thumbnail EXCLUDE_FROM_ALL ${PROJECT_SOURCE_DIR}/tools/make_thumbnail.cpp)
target_link_libraries(make_thumbnail PRIVATE vetrina_engine)

# The icons at 48 and 128 pixels are committed; `cmake --build <dir> --target icons` draws them
# again from dist/vetrina.svg (with rsvg-convert, Debian's librsvg2-bin).
set(icon_sizes 48 128)
find_program(RSVG_CONVERT rsvg-convert)
if(RSVG_CONVERT)
  set(draw_icons)
  foreach(size ${icon_sizes})
    list(APPEND draw_icons COMMAND ${RSVG_CONVERT} -w ${size} -h ${size}
      -o ${PROJECT_SOURCE_DIR}/dist/vetrina-${size}.png ${PROJECT_SOURCE_DIR}/dist/vetrina.svg)
  endforeach()
  add_custom_target(icons ${draw_icons} COMMENT "Drawing the icons from dist/vetrina.svg" VERBATIM)
endif()

# The rules without a component of their own are the program's (library.cmake names the others).
set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME program)
install(TARGETS vetrina RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
include(${CMAKE_CURRENT_LIST_DIR}/library.cmake)
# A stripped install (the package's) also drops the compiler's notes, as Debian's dh_strip does.
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/vetrina\"
      COMMAND_ERROR_IS_FATAL ANY)
  endif()
")
# The recording module, where the program looks for it (record/CMakeLists.txt): a private module
# of the program, not a library for others, so no soname, no symlinks and not executable.
if(TARGET vetrina_record_module)
  install(TARGETS vetrina_record_module LIBRARY DESTINATION ${vetrina_record_module_dir}
    PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${vetrina_record_module_dir}/vetrina-record.so\"
        COMMAND_ERROR_IS_FATAL ANY)
    endif()
  ")
endif()
install(FILES ${PROJECT_SOURCE_DIR}/assets/1.jpg DESTINATION ${CMAKE_INSTALL_DATADIR}/vetrina)
set(hicolor ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
foreach(size ${icon_sizes})
  install(FILES ${PROJECT_SOURCE_DIR}/dist/vetrina-${size}.png
    DESTINATION ${hicolor}/${size}x${size}/apps RENAME vetrina.png)
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/dist/vetrina.svg DESTINATION ${hicolor}/scalable/apps)
install(FILES ${PROJECT_SOURCE_DIR}/dist/vetrina.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo RENAME org.vetrina.vetrina.metainfo.xml)
install(FILES ${PROJECT_SOURCE_DIR}/dist/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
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
  configure_file(\"${PROJECT_SOURCE_DIR}/dist/vetrina-show.5\" \"\${staging}/vetrina-show.5\" @ONLY)
  configure_file(\"${PROJECT_SOURCE_DIR}/dist/changelog\" \"\${staging}/changelog\" COPYONLY)
  # gzip -9n: best compression, and no name or time stamp, so that a rebuild gives the same bytes.
  foreach(name vetrina.1 vetrina-show.5 changelog)
    execute_process(COMMAND gzip -9n -c \"\${name}\" WORKING_DIRECTORY \"\${staging}\"
      OUTPUT_FILE \"\${staging}/\${name}.gz\" COMMAND_ERROR_IS_FATAL ANY)
  endforeach()
  file(INSTALL \"\${staging}/vetrina.desktop\" DESTINATION \"\${datadir}/applications\")
  set(mandir \"${CMAKE_INSTALL_MANDIR}\")
  if(NOT IS_ABSOLUTE \"\${mandir}\")
    set(mandir \"\${CMAKE_INSTALL_PREFIX}/\${mandir}\")
  endif()
  file(INSTALL \"\${staging}/vetrina.1.gz\" DESTINATION \"\${mandir}/man1\")
  file(INSTALL \"\${staging}/vetrina-show.5.gz\" DESTINATION \"\${mandir}/man5\")
  set(docdir \"${CMAKE_INSTALL_DOCDIR}\")
  if(NOT IS_ABSOLUTE \"\${docdir}\")
    set(docdir \"\${CMAKE_INSTALL_PREFIX}/\${docdir}\")
  endif()
  file(INSTALL \"\${staging}/changelog.gz\" DESTINATION \"\${docdir}\")
")

# Three example shows: one with a folder of pictures, one in Greek with Russian and Chinese.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/dist/examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

# The package. CPack installs into its staging folder through DESTDIR with CMAKE_INSTALL_PREFIX at
# the package's prefix, so the paths filled in above are those the package installs to.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vetrina)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "vetrina")
set(CPACK_PACKAGE_CONTACT ${VETRINA_MAINTAINER})
# Each package's description starts with its own synopsis: an empty summary keeps CPack from
# putting one (by default the project's description) before all three. The lines stay within 80
# columns.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "")
set(CPACK_PACKAGE_DESCRIPTION
  "full-screen multimedia presentation
A picture rolling or turning over behind eight scrolling Italian texts,
with looping music. The viewer steers it with the keyboard: the digits choose
how the background is drawn, letters apply picture effects that accumulate
(flips, mirrors, blurs, negative, grey, fades), the space bar pauses and
Escape ends it. A headless mode renders frames to PNG files without a display
or records the presentation with its music to a video file, and it runs as
an xscreensaver hack.")
# The program's package among the components (dist/library.cmake).
set(CPACK_DEBIAN_PROGRAM_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Found through fontconfig by the names of the built-in aliases (assets/fonts.conf); without them
# the texts fall back to whatever face the system has. The program's alone: the library draws no
# text.
set(CPACK_DEBIAN_PROGRAM_PACKAGE_DEPENDS
  "fonts-dejavu-core, fonts-linuxlibertine, fonts-gfs-neohellenic")
# Chinese and Japanese characters of a show's texts come from it through fontconfig's fallback,
# the example in Greek, Cyrillic and Chinese among them; without it they draw as boxes.
set(CPACK_DEBIAN_PROGRAM_PACKAGE_RECOMMENDS "fonts-wqy-microhei")
include(CPack)
