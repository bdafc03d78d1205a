# Installing libvetrina: the library, its header, its manual pages, vetrina.pc and the CMake
# package (find_package gives vetrina::vetrina), in the GNUInstallDirs places. The CMake package
# names its folders relative to where it is installed; vetrina.pc is written when installing, with
# the absolute folders of the prefix installed to (the package's: /usr).
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

install(TARGETS vetrina_shared EXPORT vetrinaTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT library NAMELINK_COMPONENT development)
# A stripped install (the package's) also drops the compiler's notes, as Debian's dh_strip does.
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/$<TARGET_FILE_NAME:vetrina_shared>\"
      COMMAND_ERROR_IS_FATAL ANY)
  endif()
" COMPONENT library)
install(FILES ${PROJECT_SOURCE_DIR}/include/vetrina.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
  COMPONENT development)

set(vetrina_cmakedir ${CMAKE_INSTALL_LIBDIR}/cmake/vetrina)
install(EXPORT vetrinaTargets NAMESPACE vetrina:: DESTINATION ${vetrina_cmakedir}
  COMPONENT development)
configure_file(${PROJECT_SOURCE_DIR}/dist/vetrinaConfig.cmake.in
  ${PROJECT_BINARY_DIR}/dist/vetrinaConfig.cmake COPYONLY)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/dist/vetrinaConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/dist/vetrinaConfig.cmake
  ${PROJECT_BINARY_DIR}/dist/vetrinaConfigVersion.cmake DESTINATION ${vetrina_cmakedir}
  COMPONENT development)

install(CODE "
  set(prefix \"\${CMAKE_INSTALL_PREFIX}\")
  set(libdir \"${CMAKE_INSTALL_LIBDIR}\")
  set(includedir \"${CMAKE_INSTALL_INCLUDEDIR}\")
  foreach(dir libdir includedir)
    if(NOT IS_ABSOLUTE \"\${\${dir}}\")
      set(\${dir} \"\\\${prefix}/\${\${dir}}\")
    endif()
  endforeach()
  set(PROJECT_VERSION \"${PROJECT_VERSION}\")
  configure_file(\"${PROJECT_SOURCE_DIR}/dist/vetrina.pc.in\"
    \"${PROJECT_BINARY_DIR}/dist/installed/vetrina.pc\" @ONLY)
  set(pcdir \"${CMAKE_INSTALL_LIBDIR}/pkgconfig\")
  if(NOT IS_ABSOLUTE \"\${pcdir}\")
    set(pcdir \"\${CMAKE_INSTALL_PREFIX}/\${pcdir}\")
  endif()
  file(INSTALL \"${PROJECT_BINARY_DIR}/dist/installed/vetrina.pc\" DESTINATION \"\${pcdir}\")
" COMPONENT development)

# The manual pages of section 3: vetrina(3) with the whole interface, and one page for each call
# that sources vetrina(3), so that man finds it by any of its names.
set(man3_links vetrina_load_picture fGDIp_2hBMP vetrina_new_bitmap vetrina_bitmap_size
  vetrina_read_pixels vetrina_make_current vetrina_release_bitmap vetrina_last_error
  vetrina_version vetrina_back_color)
set(man3 ${PROJECT_BINARY_DIR}/dist/man3)
file(MAKE_DIRECTORY ${man3})
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/dist/vetrina.3)
execute_process(COMMAND gzip -9n -c ${PROJECT_SOURCE_DIR}/dist/vetrina.3
  OUTPUT_FILE ${man3}/vetrina.3.gz COMMAND_ERROR_IS_FATAL ANY)
set(man3_files ${man3}/vetrina.3.gz)
foreach(name ${man3_links})
  file(WRITE ${man3}/${name}.3 ".so man3/vetrina.3\n")
  execute_process(COMMAND gzip -9n -c ${man3}/${name}.3 OUTPUT_FILE ${man3}/${name}.3.gz
    COMMAND_ERROR_IS_FATAL ANY)
  list(APPEND man3_files ${man3}/${name}.3.gz)
endforeach()
install(FILES ${man3_files} DESTINATION ${CMAKE_INSTALL_MANDIR}/man3 COMPONENT development)

# Each package has its own copyright file and changelog, as Debian's policy asks, and libvetrina1
# its lintian overrides; a plain install leaves them out (EXCLUDE_FROM_ALL: only a component's
# install, the package's, has them): the program's share/doc/vetrina holds the same.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/dist/changelog)
execute_process(COMMAND gzip -9n -c ${PROJECT_SOURCE_DIR}/dist/changelog
  OUTPUT_FILE ${PROJECT_BINARY_DIR}/dist/changelog.gz COMMAND_ERROR_IS_FATAL ANY)
install(FILES ${PROJECT_SOURCE_DIR}/dist/libvetrina1/lintian-overrides
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME libvetrina1 COMPONENT library
  EXCLUDE_FROM_ALL)
foreach(component_package library:libvetrina1 development:libvetrina-dev)
  string(REPLACE ":" ";" pair ${component_package})
  list(GET pair 0 component)
  list(GET pair 1 package)
  install(FILES ${PROJECT_SOURCE_DIR}/dist/copyright ${PROJECT_BINARY_DIR}/dist/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package} COMPONENT ${component} EXCLUDE_FROM_ALL)
endforeach()

# The Debian packages, split the way Debian splits a library: libvetrina1 (the runtime library),
# libvetrina-dev (header, the soname's link, vetrina.pc, the CMake package) and vetrina (the
# program, which links the engine statically and needs neither).
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL program library development)
set(CPACK_DEBIAN_PROGRAM_PACKAGE_NAME vetrina)
set(CPACK_DEBIAN_LIBRARY_PACKAGE_NAME libvetrina1)
set(CPACK_DEBIAN_LIBRARY_PACKAGE_SECTION libs)
# The shlibs file names the package for the soname, at the version that added the last call
# (vetrina.map); it is ours, not CPack's, whose would look at every package's shared objects and
# warn about the program's recording module, a private module with no soname. The dynamic
# linker's cache is refreshed by dpkg's ldconfig trigger, as debhelper does it. CPack would
# otherwise call ldconfig from its own postinst and postrm: these two, which do nothing, take
# their place (lintian-overrides says so).
# The symbols file names the version that added each call, so that a program depends on the
# oldest libvetrina1 that has the calls it uses.
set(vetrina_shlibs_version 0.2.0)
file(WRITE ${PROJECT_BINARY_DIR}/dist/libvetrina1/shlibs
  "libvetrina 1 libvetrina1 (>= ${vetrina_shlibs_version})\n")
set(CPACK_DEBIAN_LIBRARY_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/dist/libvetrina1/triggers
  ${PROJECT_SOURCE_DIR}/dist/libvetrina1/postinst ${PROJECT_SOURCE_DIR}/dist/libvetrina1/postrm
  ${PROJECT_BINARY_DIR}/dist/libvetrina1/shlibs ${PROJECT_SOURCE_DIR}/dist/libvetrina1/symbols)
set(CPACK_DEBIAN_LIBRARY_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_LIBRARY_DESCRIPTION "picture loader of vetrina as a C library - runtime
libvetrina decodes a picture file (JPEG, PNG, BMP, GIF, WebP, TIFF, TGA),
or the picture on the X11 clipboard, into a memory bitmap, stretched or
fitted into an existing one, and gives its pixels. It may be called from
any thread and says why a call failed.
.
This package holds the shared library.")
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libvetrina-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "libvetrina1 (= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SHLIBDEPS OFF)
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION "picture loader of vetrina as a C library - development files
libvetrina decodes a picture file or the picture on the X11 clipboard into
a memory bitmap and gives its pixels.
.
This package holds the C header vetrina.h, the manual pages (man 3
vetrina), the link to libvetrina.so.1, vetrina.pc for pkg-config and the
CMake package (find_package(vetrina) gives the target vetrina::vetrina).")
