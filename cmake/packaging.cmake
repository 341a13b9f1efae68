# CPack: a .deb on Linux (package qelman, its dependencies found by
# dpkg-shlibdeps), a .zip on Windows (qelman-<version>-win32.zip or -win64).
# Each carries the licence.
set(CPACK_PACKAGE_NAME qelman)
set(CPACK_PACKAGE_VENDOR "qelman developers")
set(CPACK_PACKAGE_CONTACT "qelman developers <qelman@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "Copies the pictures and documents of a memory card into a folder")
set(CPACK_PACKAGE_DESCRIPTION
  "A library that desktop programs load to import a memory card's files into
date folders, with the qelcopy command-line host.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
# Without debugging sections, as distributions ship binaries.
set(CPACK_STRIP_FILES ON)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  # At the top of the unpacked folder, where its user sees it first.
  install(FILES LICENSE DESTINATION . RENAME LICENSE.txt)
else()
  set(CPACK_GENERATOR DEB)
  # Where Debian keeps every package's licence, in its copyright format.
  include(cmake/debian_copyright.cmake)
  install(FILES ${QEL_DEBIAN_COPYRIGHT} DESTINATION ${CMAKE_INSTALL_DOCDIR})
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION libs)
  # dpkg-shlibdeps names every shared library the package links, so the
  # copy engine's libxxhash0 too, and qelcopy's libxml2 and libssl3.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # A shlibs file and the ldconfig trigger, as Debian's library packages have.
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
endif()

include(CPack)
