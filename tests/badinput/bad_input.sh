#!/usr/bin/env bash
# Bad input, end to end: every row damages one input of a compiled show and runs the player on it,
# headless. A row passes when the player ends with its documented outcome (a non-zero exit, or
# exit 0 after going on with a blank texture, an empty model or a silent clock), its output holds
# the expected message, and nothing crashed (no signal, no sanitizer report).
#   bad_input.sh PLAYER   (run from the build folder, which holds the compiled default show)
set -u
player=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/kelvo-badinput.XXXXXX")
trap 'rm -rf "$work"' EXIT

# The compiled default show of this build folder is the show every row starts from, with one
# 4 x 4 PNG image appended to its asset list.
mkdir -p "$work/base"
cp -r data project.words models.words "$work/base/" || { echo "FAIL: no compiled show in $PWD"; exit 1; }
python3 - "$work/base/data" <<'PY'
import struct, sys, zlib
def chunk(t, b): return struct.pack('>I', len(b)) + t + b + struct.pack('>I', zlib.crc32(t + b))
raw = b''.join(b'\0' + b'\x80\x40\x20' * 4 for _ in range(4))
open(sys.argv[1] + '/picture.png', 'wb').write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', 4, 4, 8, 2, 0, 0, 0))
                                          + chunk(b'IDAT', zlib.compress(raw)) + chunk(b'IEND', b''))
path = sys.argv[1] + '/data.txt'
tokens = open(path).read().split()
n = int(tokens[1])
names = tokens[2:2 + n] + ['data/picture.png']
open(path, 'w').write('%s\n%d\n%s\n%s\n' % (tokens[0], n + 1, '\n'.join(names), tokens[2 + n]))
PY
picture_slot=$(( $(sed -n 2p "$work/base/data/data.txt") - 1 ))
description=$(grep -m1 -E 'e.x$' "$work/base/data/data.txt")
[ -n "$description" ] || { echo "FAIL: the show has no texture description file"; exit 1; }

# Damages, one per row; each runs inside the copy of the show ($1).
intact()              { :; }
no_data_folder()      { rm -rf "$1/data"; }
missing_asset_list()  { rm "$1/data/data.txt"; }
short_asset_list()    { printf 'assets\n5\ndata/cells.etx\n' >"$1/data/data.txt"; }
corrupt_png()         { head -c 40 "$1/data/picture.png" >"$1/x" && printf 'not the rest of a PNG' >>"$1/x" && mv "$1/x" "$1/data/picture.png"; }
truncated_description() { head -c 28 "$1/$description" >"$1/x" && mv "$1/x" "$1/$description"; }
missing_module()      { rm "$1/data/kelvo[r]ama.xm"; }
half_module()         { local m="$1/data/kelvo[r]ama.xm"; head -c $(( $(stat -c %s "$m") / 2 )) "$m" >"$1/x" && mv "$1/x" "$m"; }
truncated_stream()    { head -c 200 "$1/project.words" >"$1/x" && mv "$1/x" "$1/project.words"; }
odd_stream_size()     { printf 'abc' >>"$1/project.words"; }
# Crafted images of a few bytes: craft KIND PATH. Each is what another decoder would have read by
# its content whatever the name: a TGA with a colour map but no palette, a 16-channel PSD, a
# Radiance file with broken run lengths, BMP and DDS headers claiming huge sizes, a PNG header of
# 16384 x 16384 (256 M pixels) and a JPEG whose frame claims 60000 x 60000.
craft() {
  python3 - "$1" "$2" <<'PY'
import struct, sys, zlib
kind, path = sys.argv[1], sys.argv[2]
def chunk(t, b): return struct.pack('>I', len(b)) + t + b + struct.pack('>I', zlib.crc32(t + b))
data = {
  'tga': struct.pack('<BBBHHBHHHHBB', 0, 1, 1, 0, 256, 24, 0, 0, 4, 4, 8, 0) + b'\1\2\3',
  'psd': b'8BPS' + struct.pack('>H6xHIIHH', 1, 16, 4, 4, 8, 3) + b'\0' * 16,
  'hdr': b'#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 4 +X 64\n' + b'\2\2\0\x40' + b'\xff\x01' * 8,
  'bmp': b'BM' + struct.pack('<IHHIIiiHHII', 0, 0, 0, 54, 40, 0x7fffffff, 0x7fffffff, 1, 24, 0, 0),
  'dds': b'DDS ' + struct.pack('<7I', 124, 0x100f, 0x7fffffff, 0x7fffffff, 0, 0, 0) + b'\0' * 96,
  'png': b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', 16384, 16384, 8, 2, 0, 0, 0)) + chunk(b'IEND', b''),
  'jpeg': b'\xff\xd8\xff\xc0\0\x11\x08' + struct.pack('>HH', 60000, 60000) + b'\3\1\x22\0\2\x11\1\3\x11\1'
          + b'\xff\xda\0\x0c\3\1\0\2\x11\3\x11\0\x3f\0\xff\xd9',
}[kind]
open(path, 'wb').write(data)
PY
}
tga_image()        { craft tga "$1/data/picture.png"; }
psd_image()        { craft psd "$1/data/picture.png"; }
radiance_image()   { craft hdr "$1/data/picture.png"; }
huge_bmp_image()   { craft bmp "$1/data/picture.png"; }
huge_dds_image()   { craft dds "$1/data/picture.png"; }
huge_png_image()   { craft png "$1/data/picture.png"; }
huge_jpeg_image()  { craft jpeg "$1/data/picture.png"; }
directory_image()  { rm "$1/data/picture.png" && mkdir "$1/data/picture.png"; }
fifo_image()       { rm "$1/data/picture.png" && mkfifo "$1/data/picture.png"; }
tga_loading_picture() { craft tga "$1/data/loading.png"; }

# Stream words: poke KIND VALUE FILE sets one word of the compiled project stream, found by
# walking its grammar: "scene"/"view" the first scene clip's scene or view (a float), "particles"
# the first emitter's particle count (an int).
poke() {
  python3 - "$1" "$2" "$3" <<'PY'
import struct, sys
kind, value, path = sys.argv[1], sys.argv[2], sys.argv[3]
data = open(path, 'rb').read()
w = list(struct.unpack('<%di' % (len(data) // 4), data))
pos = 0
def track():
    global pos
    pos += 4 + 2 * w[pos]
def tracks(n):
    for _ in range(n): track()
target = None
scenes = w[pos]; pos += 1
for s in range(scenes):
    objects, views = w[pos], w[pos + 1]; pos += 2
    for o in range(objects): pos += 12; tracks(24)
    tracks(views * 18)
    emitters = w[pos]; pos += 1
    for e in range(emitters):
        if kind == 'particles' and target is None: target = pos + 1
        pos += 10; tracks(22)
    attractors = w[pos]; pos += 1
    for a in range(attractors): pos += 4; tracks(4)
clips = w[pos]; pos += 1
for c in range(clips):
    if w[pos + 1] == 0 and target is None and kind in ('scene', 'view'):
        target = pos + 5 + (0 if kind == 'scene' else 1)
    pos += 5 + w[pos]
assert target is not None, kind
w[target] = int(value) if kind == 'particles' else struct.unpack('<i', struct.pack('<f', float(value)))[0]
open(path, 'wb').write(struct.pack('<%di' % len(w), *w))
PY
}
scene_64()            { poke scene 64 "$1/project.words"; }
scene_nan()           { poke scene nan "$1/project.words"; }
view_minus_one()      { poke view -1 "$1/project.words"; }
view_32()             { poke view 32 "$1/project.words"; }
particles_2e31()      { poke particles 2147483647 "$1/project.words"; }
particles_1e6()       { poke particles 1000000 "$1/project.words"; }
stream_trailing()     { printf '\0\0\0\0\0\0\0\0' >>"$1/project.words"; }
stream_of_zeros()     { truncate -s 100M "$1/project.words"; }
stream_fifo()         { rm "$1/project.words" && mkfifo "$1/project.words"; }
models_cut_short()    { head -c -40 "$1/models.words" >"$1/x" && mv "$1/x" "$1/models.words"; }
models_trailing()     { printf '\1\0\0\0\2\0\0\0\3\0\0\0' >>"$1/models.words"; }
models_fifo()         { rm "$1/models.words" && mkfifo "$1/models.words"; }
description_fifo()    { rm "$1/$description" && mkfifo "$1/$description"; }
description_tail()    { printf 'ab' >>"$1/$description"; }
asset_name_nul()      { printf 'assets\n1\ndata/picture.png\0.etx\nend\n' >"$1/data/data.txt"; }
missing_texts()       { rm "$1/data/texts.txt"; }

# Model 0 becomes a plane copied 20000 times: more vertices than a mesh holds.
overflowing_model() {
  python3 - "$1/models.words" <<'PY'
import struct, sys
data = open(sys.argv[1], 'rb').read()
w = list(struct.unpack('<%di' % (len(data) // 4), data))
f = lambda x: struct.unpack('<i', struct.pack('<f', x))[0]
model = [f(1), f(1), f(1), f(1), 0, 3, 0, 0, 0, 3, f(0), f(1), f(1),
         22, 12] + [f(x) for x in (0, 20000, 0, 0, 1, 1, 1, 1, 0, 0, 0, 0)] + [0, 0] * 10
first = w[1]
w = w[:1] + [len(model)] + model + w[2 + first:]
open(sys.argv[1], 'wb').write(struct.pack('<%di' % len(w), *w))
PY
}

# Capture names: the damage is the name a capture of the intact show is given.
capture_avi()         { capture_name=out.avi; }
capture_gif()         { capture_name=out.gif; }
capture_upper_mp4()   { capture_name=out.MP4; }
capture_upper_webm()  { capture_name=out.WEBM; }
capture_dotted_folder() { capture_name=frames.v2/; }

# row: damage | how the player runs (show: --show the damaged copy; here: the embedded show, from
# inside the copy; capture: --show the copy, two small frames captured into $capture_name) | expected exit (0, or "fail" for any non-zero code) | message (extended regex;
# a leading ! means no line may match)
rows=(
  "intact                | show | 0    | !cannot|blank|empty|Error"
  "no_data_folder        | here | fail | data/data\.txt: cannot open the asset list"
  "missing_asset_list    | show | fail | data/data\.txt: cannot open the asset list"
  "short_asset_list      | show | fail | data/data\.txt: ends early: 1 of 5 names read"
  "corrupt_png           | show | 0    | data/picture\.png: cannot load the image .*texture slot $picture_slot stays empty"
  "truncated_description | show | 0    | $description: .*the texture stays blank"
  "tga_image             | show | 0    | data/picture\.png: cannot load the image \(not a PNG or JPEG image\); texture slot $picture_slot stays empty"
  "psd_image             | show | 0    | data/picture\.png: cannot load the image \(not a PNG or JPEG image\)"
  "radiance_image        | show | 0    | data/picture\.png: cannot load the image \(not a PNG or JPEG image\)"
  "huge_bmp_image        | show | 0    | data/picture\.png: cannot load the image \(not a PNG or JPEG image\)"
  "huge_dds_image        | show | 0    | data/picture\.png: cannot load the image \(not a PNG or JPEG image\)"
  "huge_png_image        | show | 0    | data/picture\.png: cannot load the image \(is 16384 x 16384 pixels, (more than 67108864|a side above the largest texture \([0-9]+\))\)"
  "huge_jpeg_image       | show | 0    | data/picture\.png: cannot load the image \(is 60000 x 60000 pixels, a side above the largest texture \([0-9]+\)\)"
  "directory_image       | show | 0    | data/picture\.png: cannot load the image \(is a directory\); texture slot $picture_slot stays empty"
  "fifo_image            | show | 0    | data/picture\.png: cannot load the image \(is not a regular file\); texture slot $picture_slot stays empty"
  "tga_loading_picture   | show | 0    | data/loading\.png: cannot load the image \(not a PNG or JPEG image\); the loading screen is drawn white"
  "missing_module        | show | 0    | cannot load \"data/kelvo\[r\]ama\.xm\": .*silent clock"
  "half_module           | show | 0    | data/kelvo\[r\]ama\.xm\": the file ends at byte [0-9]+, before the data its headers describe: .* instruments are whole"
  "truncated_stream      | show | fail | project\.words: .*"
  "odd_stream_size       | show | fail | project\.words: size is not a whole number of 32-bit words"
  "scene_64              | show | fail | project\.words: clip [0-9]+ \(type 0\) at word [0-9]+: scene 64 is outside 0\.\.[0-9]+$"
  "scene_nan             | show | fail | project\.words: clip [0-9]+ \(type 0\) at word [0-9]+: scene nan is not a finite number"
  "view_minus_one        | show | fail | project\.words: clip [0-9]+ \(type 0\) at word [0-9]+: view -1 is outside 0\.\.[0-9]+$"
  "view_32               | show | fail | project\.words: clip [0-9]+ \(type 0\) at word [0-9]+: view 32 is outside 0\.\.[0-9]+$"
  "particles_2e31        | show | fail | project\.words: scene [0-9]+ emitter 0 at word [0-9]+: particle count 2147483647 is outside 0\.\.100000"
  "particles_1e6         | show | fail | project\.words: scene [0-9]+ emitter 0 at word [0-9]+: particle count 1000000 is outside 0\.\.100000"
  "stream_trailing       | show | fail | project\.words: 2 words after the end of the stream \(it ends at word [0-9]+\)"
  "stream_of_zeros       | show | fail | project\.words: too large \(26214400 words; at most [0-9]+\)"
  "stream_fifo           | show | fail | project\.words: is not a regular file"
  "models_cut_short      | show | fail | models\.words: model [0-9]+ has [0-9]+ words at word [0-9]+, [0-9]+ left"
  "models_trailing       | show | fail | models\.words: 3 words after the last model \(word [0-9]+\)"
  "models_fifo           | show | fail | models\.words: is not a regular file"
  "description_fifo      | show | 0    | $description: the texture description file is not a regular file; the texture stays blank"
  "description_tail      | show | 0    | $description: size [0-9]+ bytes is not a whole number of 32-bit words; the texture stays blank"
  "asset_name_nul        | show | fail | data/data\.txt: name 0 holds a NUL byte"
  "missing_texts         | show | 0    | data/texts\.txt: cannot open the texts file: No such file or directory; text layers draw no text"
  "overflowing_model     | show | 0    | model 0, record 2 \(repeatCopies\): more than 65536 vertices"
  "capture_avi           | capture | fail | unknown capture format \.avi; use a folder name for PNG frames, or \.mp4/\.mkv/\.mov/\.webm$"
  "capture_gif           | capture | fail | unknown capture format \.gif; use a folder name"
  "capture_upper_mp4     | capture | 0    | capture: frame 2/2"
  "capture_upper_webm    | capture | 0    | capture: frame 2/2"
  "capture_dotted_folder | capture | 0    | capture: frame 2/2"
)

# A capture name ending in "/" holds two PNG frames; any other holds a video of two frames.
capture_made() {
  if [ "${1%/}" != "$1" ]; then
    [ -f "$1/000000.png" ] && [ -f "$1/000001.png" ]
  else
    [ "$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 "$1")" = 2 ]
  fi
}

failed=0
for row in "${rows[@]}"; do
  IFS='|' read -r name how want message <<<"$row"
  name=$(echo $name) how=$(echo $how) want=$(echo $want) message=$(echo "$message" | sed 's/^ *//; s/ *$//')
  dir=$work/$name
  cp -r "$work/base" "$dir"
  capture_name=""
  "$name" "$dir"
  if [ "$how" = capture ]; then
    "$player" --show "$dir" --capture "$dir/$capture_name" --resolution 64x48 --frames 2 >"$dir.out" 2>&1
  elif [ "$how" = show ]; then
    "$player" --show "$dir" --no-launcher --windowed --frames 5 --mute >"$dir.out" 2>&1
  else
    (cd "$dir" && exec "$player" --no-launcher --windowed --frames 5 --mute) >"$dir.out" 2>&1
  fi
  code=$?
  why=""
  if [ "$code" -ge 128 ]; then why="killed by signal $((code - 128))"
  elif grep -qE 'Sanitizer|runtime error:' "$dir.out"; then why="sanitizer report"
  elif [ "$want" = 0 ] && [ "$code" -ne 0 ]; then why="exit code $code, expected 0"
  elif [ "$want" = fail ] && [ "$code" -eq 0 ]; then why="exit code 0, expected a failure"
  elif [ "${message#!}" != "$message" ]; then
    grep -qE -- "${message#!}" "$dir.out" && why="unexpected message: $(grep -m1 -E -- "${message#!}" "$dir.out")"
  elif ! tr '\r' '\n' <"$dir.out" | grep -qE -- "$message"; then why="no message matching: $message"
  elif [ "$how" = capture ] && [ "$want" = 0 ] && ! capture_made "$dir/$capture_name"; then
    why="$capture_name was not written as its name asks"
  fi
  if [ -n "$why" ]; then
    echo "FAIL $name: $why"; sed 's/^/    /' "$dir.out" | tail -20
    failed=1
  else
    echo "ok   $name (exit $code): $(grep -m1 -oE -- "$message" "$dir.out" || echo "no fault reported")"
  fi
done
exit $failed
