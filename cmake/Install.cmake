# Installation of the library for door authors:
#
#   cmake --install build --prefix P
#
# puts libtallowick.a in P/lib, the headers under P/include/tallowick/ (each
# library folder as it is in the source, the umbrella tallowick.h and the
# door object's door.hpp), the
# CMake package in P/lib/cmake/Tallowick/ and tallowick.pc in P/lib/pkgconfig/.
# A door's CMakeLists.txt then needs only
#
#   find_package(Tallowick REQUIRED)
#   target_link_libraries(mydoor PRIVATE Tallowick::tallowick)
#
# Both P/include/tallowick (for the library's own "session/door.h" style
# includes) and P/include (for <tallowick/tallowick.h>) are on the door's
# include path.

include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(TALLOWICK_INCLUDE_DIR ${CMAKE_INSTALL_INCLUDEDIR}/tallowick)
set(TALLOWICK_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Tallowick)

# The headers are C++20, as the library is: a door that links the library
# compiles as C++20 at least, whatever its own project asks for.
target_compile_features(tallowick PUBLIC cxx_std_20)

install(TARGETS tallowick
  EXPORT TallowickTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

# Every header of the library folders, with the folder structure kept. The
# folders are read at install time, so a header added later is installed too.
foreach(folder platform session comm screen input display)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/${folder}/
    DESTINATION ${TALLOWICK_INCLUDE_DIR}/${folder}
    FILES_MATCHING PATTERN "*.h")
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/tallowick.h DESTINATION ${TALLOWICK_INCLUDE_DIR})
# The door object's header: <tallowick/door.hpp>, in the tree and installed.
install(FILES ${PROJECT_SOURCE_DIR}/tallowick/door.hpp DESTINATION ${TALLOWICK_INCLUDE_DIR})

install(EXPORT TallowickTargets
  NAMESPACE Tallowick::
  DESTINATION ${TALLOWICK_CMAKE_DIR})

# The package's entry point: the targets file finds the install prefix from
# its own place, so the installed tree can be moved.
file(WRITE ${PROJECT_BINARY_DIR}/TallowickConfig.cmake
  "# find_package(Tallowick): the imported target Tallowick::tallowick.\n"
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
# reason, unless the library folder was given as an absolute path.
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
Cflags: -I${includedir}/tallowick -I${includedir}
Libs: -L${libdir} -ltallowick
]]
  @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/tallowick.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
