#!/usr/bin/env bash
# showc gallery renders a sheet through showc-gallery: gallery_run.sh SHOWC
set -u
showc=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/kelvo-gallery.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
"$showc" gallery "$work/out" --only mesh-ops-3.png >"$work/log" 2>&1 || { cat "$work/log"; fail "showc gallery failed"; }
sheet="$work/out/mesh-ops-3.png"
[ -f "$sheet" ] || { cat "$work/log"; fail "no sheet written"; }
[ "$(ls "$work/out" | wc -l)" -eq 1 ] || fail "--only wrote more than the one sheet"
# A real picture: a PNG of the announced size with more than a handful of colours.
python3 - "$sheet" <<'PY' || fail "the sheet is not a picture with content"
import sys, zlib, struct
data = open(sys.argv[1], 'rb').read()
assert data[:8] == b'\x89PNG\r\n\x1a\n'
pos, idat = 8, b''
while pos < len(data):
    n, t = struct.unpack('>I4s', data[pos:pos+8]); body = data[pos+8:pos+8+n]; pos += 12 + n
    if t == b'IHDR': w, h = struct.unpack('>II', body[:8])
    if t == b'IDAT': idat += body
raw = zlib.decompress(idat)
assert w >= 400 and h >= 400, (w, h)
sys.exit(0 if len(set(raw)) > 64 else 1)
PY
"$showc" gallery 2>/dev/null && fail "showc gallery without OUT must fail"
"$showc" gallery "$work/none" --only nosuch.png 2>"$work/err" && fail "--only with an unknown sheet must fail"
grep -q "no sheet nosuch.png (one of " "$work/err" || { cat "$work/err"; fail "unknown sheet not named"; }
echo "ok: showc gallery"
