# Installation of the library and the tools for door authors and sysops:
#
#   cmake --install build --prefix P
#
# puts libtallowick.a in P/lib, the headers under P/include/tallowick/ (each
# library folder as it is in the source, the umbrella tallowick.h and the
# door object's tallowick/door.hpp), the tools in P/bin, the CMake package in
# P/lib/cmake/Tallowick/ and tallowick.pc in P/lib/pkgconfig/. A door's
# CMakeLists.txt then needs only
#
#   find_package(Tallowick REQUIRED)
#   target_link_libraries(mydoor PRIVATE Tallowick::tallowick)
#
# Only P/include is on the door's include path: the door includes
# <tallowick/tallowick.h>, and the library's folders (session/, screen/ ...)
# never stand beside the door's own headers. The Debian package
# (cmake/Package.cmake) is made from the same rules.

include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(TALLOWICK_INCLUDE_DIR ${CMAKE_INSTALL_INCLUDEDIR}/tallowick)
set(TALLOWICK_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Tallowick)

# The headers are C++20, as the library is: a door that links the library
# compiles as C++20 at least, whatever its own project asks for.
target_compile_features(tallowick PUBLIC cxx_std_20)

# The installed target puts P/include, and only it, on a door's include path.
install(TARGETS tallowick
  EXPORT TallowickTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

# The programs for sysops and door authors, installed beside the library (and
# so in the Debian package): a new tool is one more line here. A name whose
# target this source does not define is left out.
set(TALLOWICK_INSTALLED_TOOLS
  tallowick-dropinfo
  tallowick-render
  tallowick-serve
  tallowick-sysop
)
set(TALLOWICK_TOOLS_BUILT "")
foreach(tool IN LISTS TALLOWICK_INSTALLED_TOOLS)
  if(TARGET ${tool})
    install(TARGETS ${tool} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    list(APPEND TALLOWICK_TOOLS_BUILT ${tool})
  endif()
endforeach()

# Every header of the library folders, with the folder structure kept, and the
# headers at the top of the source. Inside the source the headers include each
# other as "session/door.h", with the source folder on the include path; the
# installed copies say <tallowick/session/door.h> instead
# (cmake/InstallHeaders.cmake), so the folder they lie in need not be on a
# door's include path. The folders are read at install time, so a header added
# later is installed too.
set(TALLOWICK_HEADER_FOLDERS platform session comm screen input display)
set(TALLOWICK_TOP_HEADERS tallowick.h)
install(CODE "
  set(TALLOWICK_HEADERS_SOURCE \"${PROJECT_SOURCE_DIR}\")
  set(TALLOWICK_HEADERS_FOLDERS \"${TALLOWICK_HEADER_FOLDERS}\")
  set(TALLOWICK_HEADERS_TOP \"${TALLOWICK_TOP_HEADERS}\")
  set(TALLOWICK_HEADERS_STAGE \"${PROJECT_BINARY_DIR}/installed-headers\")
  set(TALLOWICK_HEADERS_DESTINATION \"${TALLOWICK_INCLUDE_DIR}\")
  include(\"${PROJECT_SOURCE_DIR}/cmake/InstallHeaders.cmake\")
")
# The door object's header: <tallowick/door.hpp>, in the tree and installed.
install(FILES ${PROJECT_SOURCE_DIR}/tallowick/door.hpp DESTINATION ${TALLOWICK_INCLUDE_DIR})

install(EXPORT TallowickTargets
  NAMESPACE Tallowick::
  DESTINATION ${TALLOWICK_CMAKE_DIR})

# The package's entry point: the targets file finds the install prefix from
# its own place, so the installed tree can be moved. The library needs inih's
# static library (Debian's libinih-dev), found here as the build found it.
file(WRITE ${PROJECT_BINARY_DIR}/TallowickConfig.cmake
  "# find_package(Tallowick): the imported target Tallowick::tallowick.\n"
  "if(NOT TARGET Tallowick::inih)\n"
  "  find_library(TALLOWICK_INIH_LIBRARY NAMES libinih.a)\n"
  "  if(NOT TALLOWICK_INIH_LIBRARY)\n"
  "    set(Tallowick_FOUND FALSE)\n"
  "    set(Tallowick_NOT_FOUND_MESSAGE \"Tallowick needs libinih.a (Debian: libinih-dev)\")\n"
  "    return()\n"
  "  endif()\n"
  "  add_library(Tallowick::inih STATIC IMPORTED)\n"
  "  set_target_properties(Tallowick::inih PROPERTIES IMPORTED_LOCATION \"\${TALLOWICK_INIH_LIBRARY}\")\n"
  "endif()\n"
  "include(\"\${CMAKE_CURRENT_LIST_DIR}/TallowickTargets.cmake\")\n")
# Versions 0.x are not promised to be compatible with each other.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/TallowickConfigVersion.cmake
  VERSION ${PROJECT_VERSION}
  COMPATIBILITY SameMinorVersion)
install(FILES
  ${PROJECT_BINARY_DIR}/TallowickConfig.cmake
  ${PROJECT_BINARY_DIR}/TallowickConfigVersion.cmake
  DESTINATION ${TALLOWICK_CMAKE_DIR})

# pkg-config: the prefix is found from where tallowick.pc lies, for the same
# reason, unless the library folder was given as an absolute path. inih's
# static library is named as a file, so that one is linked, not libinih.so.
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
  set(TALLOWICK_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
  set(TALLOWICK_PC_LIBDIR "${CMAKE_INSTALL_LIBDIR}")
else()
  file(RELATIVE_PATH TALLOWICK_PC_UP "/prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/prefix")
  string(REGEX REPLACE "/$" "" TALLOWICK_PC_UP "${TALLOWICK_PC_UP}")
  set(TALLOWICK_PC_PREFIX "\${pcfiledir}/${TALLOWICK_PC_UP}")
  set(TALLOWICK_PC_LIBDIR "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
endif()
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/tallowick.pc
  CONTENT [[prefix=@TALLOWICK_PC_PREFIX@
libdir=@TALLOWICK_PC_LIBDIR@
includedir=${prefix}/@CMAKE_INSTALL_INCLUDEDIR@

Name: Tallowick
Description: A library for writing BBS door programs on Linux
Version: @PROJECT_VERSION@
Requires.private: inih
Cflags: -std=c++20 -I${includedir}
Libs: -L${libdir} -ltallowick -l:libinih.a
]]
  @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/tallowick.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
