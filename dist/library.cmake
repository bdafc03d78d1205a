# Installing libvetrina: the library, its header, vetrina.pc and the CMake package (find_package
# gives vetrina::vetrina), in the GNUInstallDirs places. Both files name their folders relative to
# where they are installed, so they hold for any prefix, the package's included.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

install(TARGETS vetrina_shared EXPORT vetrinaTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT library NAMELINK_COMPONENT development)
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

# ${pcfiledir} is <prefix>/<libdir>/pkgconfig: pc_up climbs back to the prefix.
file(RELATIVE_PATH pc_up /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
string(REGEX REPLACE "/$" "" pc_up "${pc_up}")
configure_file(${PROJECT_SOURCE_DIR}/dist/vetrina.pc.in ${PROJECT_BINARY_DIR}/dist/vetrina.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/dist/vetrina.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
  COMPONENT development)

# Each package has its own copyright file and changelog, as Debian's policy asks.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/dist/changelog)
execute_process(COMMAND gzip -9n -c ${PROJECT_SOURCE_DIR}/dist/changelog
  OUTPUT_FILE ${PROJECT_BINARY_DIR}/dist/changelog.gz COMMAND_ERROR_IS_FATAL ANY)
install(FILES ${PROJECT_SOURCE_DIR}/dist/libvetrina1/lintian-overrides
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME libvetrina1 COMPONENT library)
foreach(component_package library:libvetrina1 development:libvetrina-dev)
  string(REPLACE ":" ";" pair ${component_package})
  list(GET pair 0 component)
  list(GET pair 1 package)
  install(FILES ${PROJECT_SOURCE_DIR}/dist/copyright ${PROJECT_BINARY_DIR}/dist/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package} COMPONENT ${component})
endforeach()

# The Debian packages, split the way Debian splits a library: libvetrina1 (the runtime library),
# libvetrina-dev (header, the soname's link, vetrina.pc, the CMake package) and vetrina (the
# program, which links the engine statically and needs neither).
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL program library development)
set(CPACK_DEBIAN_PROGRAM_PACKAGE_NAME vetrina)
set(CPACK_DEBIAN_LIBRARY_PACKAGE_NAME libvetrina1)
set(CPACK_DEBIAN_LIBRARY_PACKAGE_SECTION libs)
# The shlibs file names the package for the soname; the dynamic linker's cache is refreshed by
# dpkg's ldconfig trigger, as debhelper does it. CPack would otherwise call ldconfig from its own
# postinst and postrm: these two, which do nothing, take their place (lintian-overrides says so).
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_DEBIAN_LIBRARY_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/dist/libvetrina1/triggers
  ${PROJECT_SOURCE_DIR}/dist/libvetrina1/postinst ${PROJECT_SOURCE_DIR}/dist/libvetrina1/postrm)
set(CPACK_DEBIAN_LIBRARY_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_LIBRARY_DESCRIPTION "vetrina's picture loader as a C library
libvetrina decodes a picture file (JPEG, PNG, BMP, GIF, WebP, TIFF, TGA),
or the picture on the X11 clipboard, into a memory bitmap (fGDIp_2hBMP),
stretched or fitted into an existing one, and gives its pixels.")
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libvetrina-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "libvetrina1 (= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SHLIBDEPS OFF)
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION "vetrina's picture loader as a C library: development files
The C header vetrina.h, the link to libvetrina.so.1, vetrina.pc for
pkg-config and the CMake package (find_package(vetrina) gives the target
vetrina::vetrina).")
