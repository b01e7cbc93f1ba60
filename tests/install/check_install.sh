#!/usr/bin/env bash
# Installs the build into a scratch prefix, as a door author would install
# Tallowick, then builds the doors in this folder against it twice (one on the
# library's routines, one on the door object): through find_package(Tallowick)
# and through pkg-config, with no flags of their own but warnings. The doors
# are then run on a drop file, with a pipe for the caller, to show that they work.
#
#   check_install.sh BUILD_DIR SOURCE_DIR CXX GENERATOR [EXTRA_CXX_FLAGS]
set -euo pipefail
build=$(cd "$1" && pwd) source=$(cd "$2" && pwd) cxx=$3 generator=$4 flags=${5:-}
here=$source/tests/install
scratch=$build/install-test
prefix=$scratch/prefix
test_name="install test"
# shellcheck source=tests/install/common.sh
. "$here/common.sh"

rm -rf "$scratch"
mkdir -p "$scratch"
quiet cmake --install "$build" --prefix "$prefix"

# What a door author finds under the prefix.
library=$(find "$prefix" -name libtallowick.a)
[ -n "$library" ] || fail "libtallowick.a was not installed"
libdir=$(dirname "$library")
for file in include/tallowick/tallowick.h "${libdir#"$prefix/"}/pkgconfig/tallowick.pc" \
  "${libdir#"$prefix/"}/cmake/Tallowick/TallowickConfig.cmake" \
  "${libdir#"$prefix/"}/cmake/Tallowick/TallowickConfigVersion.cmake"; do
  [ -f "$prefix/$file" ] || fail "$file was not installed"
done
check_headers "$prefix/include" "$source"

# The tools, beside the library.
count=0
while IFS= read -r tool; do
  [ -x "$prefix/bin/$tool" ] || fail "the tool $tool was not installed in bin/"
  count=$((count + 1))
done < <(built_tools "$build")
[ "$count" -ge 3 ] || fail "only $count tools in $build/bin"
[ -f "$prefix/include/tallowick/door.hpp" ] || fail "tallowick/door.hpp was not installed"

# The door through the CMake package, warnings as errors.
quiet cmake -S "$here" -B "$scratch/door-cmake" -G "$generator" \
  -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_CXX_FLAGS="$flags"
quiet cmake --build "$scratch/door-cmake"

# The door through pkg-config: the C++ standard comes from tallowick.pc.
export PKG_CONFIG_PATH=$libdir/pkgconfig
check_pkgconfig_flags
pc_flags=$(pkg-config --cflags --libs tallowick)
# shellcheck disable=SC2086  # the flags are words on purpose
quiet "$cxx" -Wall -Wextra -Werror $flags "$here/door.cpp" $pc_flags -o "$scratch/door-pkgconfig"
# shellcheck disable=SC2086
quiet "$cxx" -Wall -Wextra -Werror $flags "$here/modern_door.cpp" $pc_flags -o "$scratch/modern-door-pkgconfig"

write_drop_file "$scratch/node1"
for door in "$scratch/door-cmake/door" "$scratch/door-pkgconfig" "$scratch/door-cmake/modern_door" \
  "$scratch/modern-door-pkgconfig"; do
  run_door "$door" "$scratch/node1" "$scratch/output"
  expect_door_output "$door" "$scratch/output"
done
echo "install test: the package, pkg-config and the doors work"
