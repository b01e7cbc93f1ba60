# shellcheck shell=bash disable=SC2154  # $test_name and $scratch: set by the sourcing script
# Shared by the install tests (sourced): messages, quiet steps, what an
# installed library must hold, and a door run with a pipe for its caller.
# The sourcing script sets $test_name and $scratch, a folder of its own.

fail() {
  echo "$test_name: $*" >&2
  exit 1
}

# Runs a command quietly; shows what it said when it fails.
quiet() {
  if ! "$@" >"$scratch/step.log" 2>&1; then
    cat "$scratch/step.log" >&2
    fail "failed: $*"
  fi
}

# The library's header folders and its headers at the top of the source, as
# paths below the source folder.
source_headers() {
  local source=$1
  (cd "$source" && find platform session comm screen input display -name '*.h' -o -name '*.hpp' &&
    find . -maxdepth 1 \( -name '*.h' -o -name '*.hpp' \) -printf '%P\n')
}

# Every header of the source is installed in the same place under
# INCLUDE/tallowick, and every installed header's includes of other files
# resolve with INCLUDE alone on the include path: "name" beside the header
# itself, <tallowick/...> below INCLUDE. (A library header that still said
# "session/door.h" would need the internal folder INCLUDE/tallowick on the
# path, and a __has_include of it would quietly be false.)
check_headers() {
  local include=$1 source=$2 header file name count=0
  while IFS= read -r header; do
    [ -f "$include/tallowick/$header" ] || fail "$header was not installed"
    count=$((count + 1))
  done < <(source_headers "$source")
  [ "$count" -gt 0 ] || fail "no headers found in $source"

  count=0
  while IFS= read -r file; do
    while IFS= read -r name; do
      case $name in
        \"*\")
          name=${name#\"} name=${name%\"}
          [ -f "$(dirname "$file")/$name" ] ||
            fail "${file#"$include/"} includes \"$name\", which is not beside it"
          ;;
        \<tallowick/*\>)
          name=${name#<} name=${name%>}
          [ -f "$include/$name" ] || fail "${file#"$include/"} includes <$name>, which was not installed"
          ;;
      esac
      count=$((count + 1))
    done < <(grep -oE '(#[[:space:]]*include[[:space:]]*|__has_include[[:space:]]*\()[<"][^>"]+[>"]' "$file" |
      sed -E 's/^[^<"]*//')
  done < <(find "$include/tallowick" -type f)
  [ "$count" -gt 0 ] || fail "no includes found in the installed headers"
}

# tallowick.pc gives the C++ standard the headers need, and no include folder
# but the one that holds tallowick/.
check_pkgconfig_flags() {
  local cflags
  cflags=$(pkg-config --cflags tallowick) || fail "pkg-config does not know tallowick"
  [[ " $cflags " == *" -std=c++20 "* ]] || fail "tallowick.pc's Cflags lack -std=c++20: $cflags"
  [[ $cflags != *include/tallowick* ]] || fail "tallowick.pc's Cflags name the internal include folder: $cflags"
}

# The tools a build makes for sysops and door authors: every tallowick-*
# program of BUILD/bin but the training door of a profile-optimized build.
built_tools() {
  local build=$1 program
  for program in "$build"/bin/tallowick-*; do
    [ -x "$program" ] || continue
    case ${program##*/} in
      tallowick-train) ;;
      *) echo "${program##*/}" ;;
    esac
  done
}

# A DOOR32.SYS in FOLDER for a caller on standard input and output: comm type
# 1 with a handle that is not an open descriptor, ASCII emulation.
write_drop_file() {
  mkdir -p "$1"
  printf '%s\r\n' 1 99 38400 "Install test BBS" 1 "Pat Caller" "Pat Caller" 10 30 0 1 \
    >"$1/DOOR32.SYS"
}

# Runs DOOR on the drop file in FOLDER with the caller's keys on a named pipe
# and its output on a pipe into OUT; the door has a session of its own, so it
# never takes the terminal of whoever runs the tests as the sysop's screen.
# The caller presses x.
run_door() {
  local door=$1 folder=$2 out=$3
  rm -f "$scratch/keys"
  mkfifo "$scratch/keys"
  timeout 30 setsid -w "$door" "$folder/DOOR32.SYS" <"$scratch/keys" 2>"$out.log" \
    | cat >"$out" &
  local pid=$!
  exec 7>"$scratch/keys"
  printf x >&7
  wait "$pid" || true
  exec 7>&-
}

# What the test door sends its caller, Pat Caller, who presses x.
expect_door_output() {
  local door=$1 out=$2 part
  for part in "Hello, Pat Caller. Press any key." "You pressed x."; do
    if ! grep -qF "$part" "$out"; then
      cat -v "$out" >&2
      [ -f "$out.log" ] && cat -v "$out.log" >&2
      fail "$door did not send: $part"
    fi
  done
}
