# The Debian package of the library, its headers and the tools, made by CPack
# from the install rules of Install.cmake (tools/package runs it):
#
#   cpack --config build/CPackConfig.cmake -G DEB -B OUT
#
# The package installs under /usr: the library, tallowick.pc and the CMake
# package in /usr/lib (in its multiarch folder when the build was configured
# with the prefix /usr), the headers in /usr/include/tallowick, the tools in
# /usr/bin. There a door finds the library through pkg-config and
# find_package(Tallowick) with no path given.
#
# Door programs link the library statically, so only the tools have run-time
# dependencies: dpkg-shlibdeps reads the shared libraries they are linked with
# (the C and C++ runtimes, libpng and zlib for tallowick-render) and names the
# Debian packages that hold them in the package's Depends.

set(TALLOWICK_PACKAGE_MAINTAINER "Tallowick developers" CACHE STRING
    "The Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tallowick)
set(CPACK_PACKAGE_VENDOR "Tallowick developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${TALLOWICK_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "library and tools for writing BBS door programs on Linux")
list(JOIN TALLOWICK_TOOLS_BUILT ", " tallowick_tools_text)
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "Tallowick is a C++20 library for writing BBS door programs on Linux.\n"
  "This package holds the static library, its headers, a CMake package and\n"
  "a pkg-config file for building doors, and the tools for sysops and door\n"
  "authors: ${tallowick_tools_text}.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Only the binary package; the source is the repository.
set(CPACK_SOURCE_GENERATOR "")

include(CPack)
