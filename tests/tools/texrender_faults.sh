#!/usr/bin/env bash
# texrender's faults: a folder that is not there or not a folder fails with its name; a picture
# that cannot be written (a full disk: the PNG's name links to /dev/full) fails with the file's
# name and leaves nothing; a folder without pictures is nothing to do.
#   texrender_faults.sh TEXRENDER DESCRIPTION   (DESCRIPTION: any sound .etx file)
set -u
texrender=$1 description=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/kelvo-texrender.XXXXXX")
trap 'rm -rf "$work"' EXIT
failed=0
check() {  # check NAME WANT(0|fail) REGEX -- ARGS...
  local name=$1 want=$2 regex=$3; shift 4
  "$texrender" "$@" >"$work/$name.out" 2>&1
  local code=$?
  if { [ "$want" = 0 ] && [ $code -ne 0 ]; } || { [ "$want" = fail ] && { [ $code -eq 0 ] || [ $code -ge 128 ]; }; } ||
     { [ -n "$regex" ] && ! grep -qE -- "$regex" "$work/$name.out"; }; then
    echo "FAIL $name (exit $code):"; sed 's/^/    /' "$work/$name.out"; failed=1
  else
    echo "ok   $name (exit $code)"
  fi
}
check missing_folder fail "texrender: /nonexistent/data: no such folder" -- /nonexistent/data
touch "$work/plain-file"
check not_a_folder fail "texrender: $work/plain-file: is not a folder" -- "$work/plain-file"
mkdir -p "$work/empty"
check no_pictures 0 "" -- "$work/empty"
mkdir -p "$work/full/pictures"
cp "$description" "$work/full/pictures/pic.etx"
ln -s /dev/full "$work/full/pic.png"
check full_disk fail "$work/full/pic.png: cannot write.*No space left on device" -- "$work/full"
if [ -e "$work/full/pic.png" ] || [ -L "$work/full/pic.png" ]; then echo "FAIL full_disk: pic.png left behind"; failed=1; fi
exit $failed
