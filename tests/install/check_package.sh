#!/usr/bin/env bash
# The Debian package as a sysop or door author gets it: makes it from the
# build with tools/package, installs it with dpkg -i, checks what it holds
# and what it depends on, runs the installed tools, builds the door of this
# folder in a clean temporary folder through find_package(Tallowick) and
# through pkg-config with no paths given, runs both doors (one on a pipe, one
# called through the installed tallowick-serve), and removes the package with
# dpkg -r, after which none of its files is left.
#
#   check_package.sh BUILD_DIR SOURCE_DIR CXX GENERATOR [EXTRA_CXX_FLAGS]
#
# It installs into /usr and so needs root and dpkg, as the test command has
# on a Debian machine; without them it fails and says so. Runs of it on one
# machine (from several build folders) take turns.
set -euo pipefail
build=$(cd "$1" && pwd) source=$(cd "$2" && pwd) cxx=$3 generator=$4 flags=${5:-}
here=$source/tests/install
scratch=$build/package-test
test_name="package test"
# shellcheck source=tests/install/common.sh
. "$here/common.sh"
package=tallowick

command -v dpkg >/dev/null ||
  fail "dpkg is missing: this test installs the Debian package with dpkg -i, so it runs on Debian only"
[ "$(id -u)" -eq 0 ] ||
  fail "not root: this test installs the Debian package into /usr with dpkg -i, which needs root (the test command runs as root on a Debian machine)"

rm -rf "$scratch"
mkdir -p "$scratch"

# One run at a time on this machine: each installs and removes the same package.
lock_dir=/run/lock
[ -d "$lock_dir" ] || lock_dir=/tmp
exec 9>"$lock_dir/tallowick-package-test.lock"
flock -w 900 9 || fail "another run of this test held $lock_dir/tallowick-package-test.lock for 15 minutes"

# dpkg refuses at once while another dpkg or apt runs; such a run is waited
# for, three minutes at most. What dpkg said is in dpkg.log.
dpkg_waiting() {
  for _ in $(seq 1 90); do
    "$@" >"$scratch/dpkg.log" 2>&1 && return 0
    grep -q "locked" "$scratch/dpkg.log" || return 1
    sleep 2
  done
  return 1
}
dpkg_step() {
  dpkg_waiting "$@" || {
    cat "$scratch/dpkg.log" >&2
    fail "failed: $*"
  }
}

is_installed() {
  [ "$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null)" = installed ]
}
# Installed, or left half way by a failed dpkg -i.
is_present() {
  case $(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null) in
    "" | not-installed | config-files) return 1 ;;
    *) return 0 ;;
  esac
}

# The package: made by the project's own command, from this build.
quiet "$source/tools/package" --build "$build" "$scratch/deb"
deb=$(tail -n 1 "$scratch/step.log")
[ -f "$deb" ] || fail "tools/package named no .deb: $deb"
[ "$(dpkg-deb -f "$deb" Package)" = "$package" ] || fail "the package is not named $package"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "the package's version is not the project's $version"
# The packages named in Depends, one a line, without versions: "a (>= 1), b | c" gives a, b, c.
depends=$(dpkg-deb -f "$deb" Depends)
depends_names=$(sed -E 's/[,|]/\n/g' <<<"$depends" | sed -E 's/\(.*\)//; s/:[a-z0-9]+//; s/[[:space:]]//g' | grep -v '^$' || true)

is_installed && echo "$test_name: $package was installed before this test; it is replaced, then removed"
temp=$(mktemp -d /tmp/tallowick-package-test.XXXXXX)
cleanup() {
  if is_present; then
    dpkg_waiting dpkg -r "$package" || echo "$test_name: could not remove $package: $(cat "$scratch/dpkg.log")" >&2
  fi
  rm -rf "$temp"
}
trap cleanup EXIT

dpkg_step dpkg -i "$deb"
is_installed || fail "dpkg -i left $package not installed"
dpkg -L "$package" >"$scratch/files"

# Where the package puts the library (/usr/lib, or its multiarch folder for
# a build configured with the prefix /usr), as the door's builds below find it.
libdir=$(sed -n 's|^\(/usr/lib.*\)/libtallowick\.a$|\1|p' "$scratch/files")
[ -n "$libdir" ] || fail "the package holds no libtallowick.a below /usr/lib"
for file in /usr/include/tallowick/tallowick.h "$libdir/pkgconfig/tallowick.pc" \
  "$libdir/cmake/Tallowick/TallowickConfig.cmake" "$libdir/cmake/Tallowick/TallowickConfigVersion.cmake"; do
  grep -qxF "$file" "$scratch/files" || fail "the package does not hold $file"
done
check_headers /usr/include "$source"

# The package's Depends name the Debian package of every shared library the
# tools are linked with (found through the file names the dynamic loader
# resolves, with or without the merged /usr).
owner_of() {
  local path candidate found
  for path in "$1" "$(readlink -f "$1")"; do
    for candidate in "$path" "/usr$path" "${path#/usr}"; do
      if found=$(dpkg-query -S "$candidate" 2>/dev/null); then
        found=${found%%$'\n'*}
        found=${found%%:*}
        echo "${found%%,*}"
        return 0
      fi
    done
  done
  return 1
}
count=0
while IFS= read -r tool; do
  grep -qxF "/usr/bin/$tool" "$scratch/files" || fail "the package does not hold the tool $tool"
  ldd "/usr/bin/$tool" >"$scratch/ldd" || fail "ldd cannot read /usr/bin/$tool"
  ! grep -q "not found" "$scratch/ldd" || fail "$tool lacks a shared library: $(grep "not found" "$scratch/ldd")"
  # The libraries the tool names itself must be in Depends; what those need
  # in turn comes with their own packages' Depends.
  while IFS= read -r needed; do
    library=$(awk -v name="$needed" '$1 == name && $2 == "=>" { print $3 }' "$scratch/ldd")
    [ -n "$library" ] || fail "$tool needs $needed, which ldd did not find"
    owner=$(owner_of "$library") || fail "no Debian package holds $library, which $tool needs"
    [ "$owner" = "$package" ] && continue
    grep -qxF "$owner" <<<"$depends_names" ||
      fail "$tool needs $library of $owner, but the package depends only on: $depends"
  done < <(readelf -d "/usr/bin/$tool" | sed -nE 's/.*\(NEEDED\).*\[(.*)\]/\1/p')
  count=$((count + 1))
done < <(built_tools "$build")
[ "$count" -ge 3 ] || fail "only $count tools in $build/bin"

# The tools run from the package (by their paths: a copy installed by hand
# into /usr/local/bin would come first on the PATH): a sysop's check of a
# drop file, a picture rendered.
write_drop_file "$scratch/node1"
/usr/bin/tallowick-dropinfo "$scratch/node1/DOOR32.SYS" >"$scratch/dropinfo" 2>&1 ||
  fail "tallowick-dropinfo failed: $(cat "$scratch/dropinfo")"
grep -qF 'UserName: "Pat Caller"' "$scratch/dropinfo" ||
  fail "tallowick-dropinfo did not read the caller: $(cat "$scratch/dropinfo")"
printf '\033[1;33mA picture from the package\033[0m\r\n' >"$scratch/picture.ans"
/usr/bin/tallowick-render "$scratch/picture.ans" >"$scratch/render" 2>&1 ||
  fail "tallowick-render failed: $(cat "$scratch/render")"
grep -q "^A picture from the package" "$scratch/render" ||
  fail "tallowick-render did not show the picture: $(head -n 3 "$scratch/render")"

# A door author's folder with nothing in it but the door, and no paths to the
# library given: the package's place is found by itself.
unset CMAKE_PREFIX_PATH PKG_CONFIG_PATH CPATH CPLUS_INCLUDE_PATH LIBRARY_PATH
cp "$here/door.cpp" "$here/modern_door.cpp" "$here/CMakeLists.txt" "$temp/"
cd "$temp"

quiet cmake -S . -B build -G "$generator" -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_CXX_FLAGS="$flags"
grep -qxF "Tallowick_DIR:PATH=$libdir/cmake/Tallowick" build/CMakeCache.txt ||
  fail "find_package(Tallowick) did not find the package's $libdir/cmake/Tallowick: $(grep Tallowick_DIR build/CMakeCache.txt)"
quiet cmake --build build

check_pkgconfig_flags
[ "$(pkg-config --variable=pcfiledir tallowick)" = "$libdir/pkgconfig" ] ||
  fail "pkg-config did not find the package's tallowick.pc: $(pkg-config --variable=pcfiledir tallowick)"
pc_flags=$(pkg-config --cflags --libs tallowick)
# shellcheck disable=SC2086  # the flags are words on purpose
quiet "$cxx" -Wall -Wextra -Werror $flags door.cpp $pc_flags -o door-pkgconfig
# shellcheck disable=SC2086
quiet "$cxx" -Wall -Wextra -Werror $flags modern_door.cpp $pc_flags -o modern-door-pkgconfig

for door in "$temp/door-pkgconfig" "$temp/modern-door-pkgconfig" "$temp/build/modern_door"; do
  run_door "$door" "$scratch/node1" "$scratch/output"
  expect_door_output "$door" "$scratch/output"
done

# The CMake-built door, called through the installed tallowick-serve on a
# free port of 127.0.0.1: the caller connects, presses x at once and reads
# until the door hangs up.
# Its port and its log come on one pipe, read a line at a time.
exec 8< <(exec /usr/bin/tallowick-serve --port 0 --name "Pat Caller" -- "$temp/build/door" 2>&1)
serve=$!
stop_serve() {
  kill "$serve" 2>/dev/null || true
  cleanup
}
trap stop_serve EXIT
# Reads the server's lines into serve.log until one holds TEXT.
serve_says() {
  local line
  while IFS= read -r -t 30 line <&8; do
    echo "$line" >>"$scratch/serve.log"
    [[ $line == *"$1"* ]] && return 0
  done
  return 1
}
: >"$scratch/serve.log"
serve_says "listening on 127.0.0.1:" || fail "tallowick-serve did not start: $(cat "$scratch/serve.log")"
port=$(sed -n 's/^listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$scratch/serve.log")
[ -n "$port" ] || fail "tallowick-serve named no port: $(cat "$scratch/serve.log")"
exec 6<>"/dev/tcp/127.0.0.1/$port"
printf x >&6
timeout 30 cat <&6 >"$scratch/served" || true
exec 6<&-
expect_door_output "tallowick-serve with $temp/build/door" "$scratch/served"
serve_says "ended with" || fail "tallowick-serve did not see the door end: $(cat "$scratch/serve.log")"
grep -q "node 1: door pid [0-9]* ended with exit status 0" "$scratch/serve.log" ||
  fail "the door under tallowick-serve did not end with exit status 0: $(cat "$scratch/serve.log")"
kill "$serve"
wait "$serve" 2>/dev/null || true
exec 8<&-

# Removed, nothing of it is left.
cd "$scratch"
dpkg_step dpkg -r "$package"
! is_present || fail "dpkg -r left $package installed"
while IFS= read -r file; do
  [ -d "$file" ] || [ ! -e "$file" ] || fail "$file is left after dpkg -r"
done <"$scratch/files"
[ ! -e /usr/include/tallowick ] || fail "/usr/include/tallowick is left after dpkg -r"
! pkg-config --exists tallowick || fail "pkg-config still finds tallowick after dpkg -r"
echo "$test_name: $(basename "$deb") installs, builds and runs both doors and the tools, and is removed"
