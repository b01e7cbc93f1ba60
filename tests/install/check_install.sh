#!/usr/bin/env bash
# Installs the build into a scratch prefix, as a door author would install
# Tallowick, then builds the doors in this folder against it twice: through
# find_package(Tallowick) and through pkg-config. The doors (one on the
# library's routines, one on the door object) are then run on a drop file,
# with a pipe for the caller, to show that they work.
#
#   check_install.sh BUILD_DIR SOURCE_DIR CXX GENERATOR [EXTRA_CXX_FLAGS]
set -euo pipefail
build=$1 source=$2 cxx=$3 generator=$4 flags=${5:-}
here=$source/tests/install
scratch=$build/install-test
prefix=$scratch/prefix

fail() {
  echo "install test: $*" >&2
  exit 1
}
# Runs a command quietly; shows what it said when it fails.
quiet() {
  if ! "$@" >"$scratch/step.log" 2>&1; then
    cat "$scratch/step.log" >&2
    fail "failed: $*"
  fi
}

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
# Every header of the library folders, in the same place under include/tallowick.
count=0
while IFS= read -r header; do
  [ -f "$prefix/include/tallowick/$header" ] || fail "$header was not installed"
  count=$((count + 1))
done < <(cd "$source" && find platform session comm screen input display -name '*.h')
[ "$count" -gt 0 ] || fail "no headers found in $source"
[ -f "$prefix/include/tallowick/door.hpp" ] || fail "tallowick/door.hpp was not installed"

# The door through the CMake package, warnings as errors.
quiet cmake -S "$here" -B "$scratch/door-cmake" -G "$generator" \
  -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_CXX_FLAGS="$flags"
quiet cmake --build "$scratch/door-cmake"

# The door through pkg-config.
export PKG_CONFIG_PATH=$libdir/pkgconfig
pc_flags=$(pkg-config --cflags --libs tallowick) || fail "pkg-config does not know tallowick"
# shellcheck disable=SC2086  # the flags are words on purpose
quiet "$cxx" -std=c++20 -Wall -Wextra -Werror $flags "$here/door.cpp" $pc_flags \
  -o "$scratch/door-pkgconfig"
# shellcheck disable=SC2086
quiet "$cxx" -std=c++20 -Wall -Wextra -Werror $flags "$here/modern_door.cpp" $pc_flags \
  -o "$scratch/modern-door-pkgconfig"

# A DOOR32.SYS for a caller on standard input and output: comm type 1 with a
# handle that is not an open descriptor, ASCII emulation.
mkdir -p "$scratch/node1"
printf '%s\r\n' 1 99 38400 "Install test BBS" 1 "Pat Caller" "Pat Caller" 10 30 0 1 \
  >"$scratch/node1/DOOR32.SYS"

# Runs a door with the caller's keys on a named pipe and its output on a
# pipe; the door has a session of its own, so it never takes the terminal of
# whoever runs the tests as the sysop's screen.
run_door() {
  local door=$1 out=$2
  rm -f "$scratch/keys"
  mkfifo "$scratch/keys"
  timeout 30 setsid -w "$door" "$scratch/node1/DOOR32.SYS" <"$scratch/keys" 2>"$out.log" \
    | cat >"$out" &
  local pid=$!
  exec 7>"$scratch/keys"
  printf x >&7
  wait "$pid" || true
  exec 7>&-
}

for door in "$scratch/door-cmake/door" "$scratch/door-pkgconfig" "$scratch/door-cmake/modern_door" \
  "$scratch/modern-door-pkgconfig"; do
  run_door "$door" "$scratch/output"
  for part in "Hello, Pat Caller. Press any key." "You pressed x."; do
    if ! grep -qF "$part" "$scratch/output"; then
      cat -v "$scratch/output" "$scratch/output.log" >&2
      fail "$door did not send: $part"
    fi
  done
done
echo "install test: the package, pkg-config and the doors work"
