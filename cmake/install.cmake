# Install rules: the library with its header, a CMake package
# (find_package(qelman) gives qelman::qelman) and a pkg-config file, the
# qelcopy host, its manual page and the README, in GNUInstallDirs places.

# Debian's multiarch library folder under any prefix, so that a package's
# files land where Debian keeps its own libraries, and a /usr/local install
# is still on the loader's, pkg-config's and CMake's search paths.
if(CMAKE_LIBRARY_ARCHITECTURE AND NOT DEFINED CACHE{CMAKE_INSTALL_LIBDIR})
  set(CMAKE_INSTALL_LIBDIR lib/${CMAKE_LIBRARY_ARCHITECTURE} CACHE PATH "Object code libraries")
endif()
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# libqelman.so.<major>: the major version is the ABI, the slot contract of
# include/qelman.h.
set_target_properties(qelman PROPERTIES VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR})
target_include_directories(qelman INTERFACE
  $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
  $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)

install(TARGETS qelman EXPORT qelmanTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES include/qelman.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
# qelcopy loads the library from its own folder on Windows, by its soname on
# Linux.
install(TARGETS qelcopy RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(NOT WIN32)
  # Compressed, as Debian keeps manual pages.
  set(man_page ${PROJECT_BINARY_DIR}/qelcopy.1.gz)
  add_custom_command(OUTPUT ${man_page}
    COMMAND gzip -9n -c ${PROJECT_SOURCE_DIR}/tools/qelcopy/qelcopy.1 > ${man_page}
    DEPENDS ${PROJECT_SOURCE_DIR}/tools/qelcopy/qelcopy.1)
  add_custom_target(manual_page ALL DEPENDS ${man_page})
  install(FILES ${man_page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(qelman_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/qelman)
install(EXPORT qelmanTargets NAMESPACE qelman:: DESTINATION ${qelman_cmake_dir})
configure_package_config_file(cmake/qelmanConfig.cmake.in
  ${PROJECT_BINARY_DIR}/qelmanConfig.cmake INSTALL_DESTINATION ${qelman_cmake_dir})
# The major version is the ABI, as the soname says.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/qelmanConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/qelmanConfig.cmake ${PROJECT_BINARY_DIR}/qelmanConfigVersion.cmake
  DESTINATION ${qelman_cmake_dir})

# The prefix is found from the file's own place, so that the tree works
# wherever it is installed or unpacked (a package installs below /usr
# whatever CMAKE_INSTALL_PREFIX was).
set(pkgconfig_dir ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
file(RELATIVE_PATH QEL_PC_PREFIX /${pkgconfig_dir} /)
string(REGEX REPLACE "/$" "" QEL_PC_PREFIX "${QEL_PC_PREFIX}")
configure_file(cmake/qelman.pc.in ${PROJECT_BINARY_DIR}/qelman.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/qelman.pc DESTINATION ${pkgconfig_dir})
