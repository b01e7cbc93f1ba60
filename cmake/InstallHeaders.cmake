# Run by `cmake --install` (and by CPack): installs the library's headers under
# <prefix>/<TALLOWICK_HEADERS_DESTINATION>, each header's includes of the
# library's own headers spelled from the include folder:
#
#   #include "session/door.h"           becomes  #include <tallowick/session/door.h>
#   __has_include("input/menu.h")       becomes  __has_include(<tallowick/input/menu.h>)
#
# Inside the source the source folder is on the include path; a door built
# against the installed library has only <prefix>/include there.
#
# Set by the install rule in Install.cmake:
#   TALLOWICK_HEADERS_SOURCE       the source folder
#   TALLOWICK_HEADERS_FOLDERS      the library folders whose *.h and *.hpp are installed
#   TALLOWICK_HEADERS_TOP          headers at the top of the source folder
#   TALLOWICK_HEADERS_STAGE        a folder of the build for the rewritten copies
#   TALLOWICK_HEADERS_DESTINATION  where they go, below the install prefix

get_filename_component(tallowick_subdir "${TALLOWICK_HEADERS_DESTINATION}" NAME)
set(destination "${TALLOWICK_HEADERS_DESTINATION}")
if(NOT IS_ABSOLUTE "${destination}")
  set(destination "${CMAKE_INSTALL_PREFIX}/${destination}")
endif()
list(JOIN TALLOWICK_HEADERS_FOLDERS "|" tallowick_folders)

set(tallowick_headers ${TALLOWICK_HEADERS_TOP})
foreach(folder IN LISTS TALLOWICK_HEADERS_FOLDERS)
  file(GLOB_RECURSE folder_headers RELATIVE "${TALLOWICK_HEADERS_SOURCE}"
       "${TALLOWICK_HEADERS_SOURCE}/${folder}/*.h" "${TALLOWICK_HEADERS_SOURCE}/${folder}/*.hpp")
  list(APPEND tallowick_headers ${folder_headers})
endforeach()

# One staging folder for each place installed to: an install into a scratch
# prefix and CPack's install for the package may run at the same time.
string(MD5 stage_key "$ENV{DESTDIR}${destination}")
set(stage "${TALLOWICK_HEADERS_STAGE}/${stage_key}")

foreach(header IN LISTS tallowick_headers)
  file(READ "${TALLOWICK_HEADERS_SOURCE}/${header}" text)
  string(REGEX REPLACE "(#[ \t]*include[ \t]*)\"((${tallowick_folders})/[^\"]+)\""
         "\\1<${tallowick_subdir}/\\2>" text "${text}")
  string(REGEX REPLACE "__has_include\\(\"((${tallowick_folders})/[^\"]+)\"\\)"
         "__has_include(<${tallowick_subdir}/\\1>)" text "${text}")
  # The copy is written only when it changed, so an install of an unchanged
  # build reports its headers up to date.
  set(copy "${stage}/${header}")
  set(old "")
  if(EXISTS "${copy}")
    file(READ "${copy}" old)
  endif()
  if(NOT old STREQUAL text)
    file(WRITE "${copy}" "${text}")
  endif()
  get_filename_component(folder "${header}" DIRECTORY)
  file(INSTALL DESTINATION "${destination}/${folder}"
       TYPE FILE FILES "${copy}")
endforeach()
