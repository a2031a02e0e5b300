#!/usr/bin/env bash
# One end-to-end case of the player: e2e.sh CASE PLAYER SHOWC SOURCE_DIR (run from the build folder).
set -u
case_name=$1 player=$2 showc=$3 src=$4
work=$(mktemp -d "${TMPDIR:-/tmp}/kelvo-e2e-$case_name.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

# A PNG is blank when every pixel of it is the same colour.
png_not_blank() {
  python3 - "$1" <<'PY' || return 1
import sys, zlib, struct
data = open(sys.argv[1], 'rb').read()
assert data[:8] == b'\x89PNG\r\n\x1a\n'
pos, idat, w, h = 8, b'', 0, 0
while pos < len(data):
    n, t = struct.unpack('>I4s', data[pos:pos+8]); body = data[pos+8:pos+8+n]; pos += 12 + n
    if t == b'IHDR': w, h = struct.unpack('>II', body[:8])
    if t == b'IDAT': idat += body
raw = zlib.decompress(idat)
sys.exit(0 if len(set(raw[1:1+w*3])) > 1 or len(set(raw)) > 2 else 1)
PY
}

# Every file in folder $1 is a complete PNG: its chunks run to IEND and its pixel data
# decompresses to every row.
pngs_complete() {
  python3 - "$1" <<'PY' || return 1
import os, sys, zlib, struct
for name in sorted(os.listdir(sys.argv[1])):
    data = open(os.path.join(sys.argv[1], name), 'rb').read()
    ok = data[:8] == b'\x89PNG\r\n\x1a\n'
    pos, idat, w, h, end = 8, b'', 0, 0, False
    while ok and pos + 8 <= len(data):
        n, t = struct.unpack('>I4s', data[pos:pos+8]); body = data[pos+8:pos+8+n]; pos += 12 + n
        if t == b'IHDR': w, h = struct.unpack('>II', body[:8])
        if t == b'IDAT': idat += body
        if t == b'IEND': end = True
    try:
        ok = ok and end and len(zlib.decompress(idat)) == h * (1 + w * 3)
    except zlib.error:
        ok = False
    if not ok:
        print(name, 'is not a complete PNG'); sys.exit(1)
PY
}

# The player in the background on its own log ($work/log); $pid is its process.
start_player() {
  "$player" "$@" >"$work/log" 2>&1 &
  pid=$!
}

# Waits until the progress line shows at least $1 frames (by then the player's signal handlers
# are in place), with a bound far beyond what it needs; false when the player ended first.
wait_for_frames() {
  local n=0
  for _ in $(seq 1200); do
    n=$(tr '\r' '\n' <"$work/log" | grep -aoE 'capture: frame [0-9]+' | tail -1 | grep -oE '[0-9]+$')
    [ -n "$n" ] && [ "$n" -ge "$1" ] && return 0
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

# Waits until the player has installed its handlers for every signal in the mask $1 (SigCgt in
# /proc, hexadecimal, bit N-1 for signal N); false when it ended first.
wait_for_handlers() {
  local caught
  for _ in $(seq 1200); do
    caught=$(sed -n 's/^SigCgt:[[:space:]]*//p' "/proc/$pid/status" 2>/dev/null) || return 1
    [ -n "$caught" ] && (( (0x$caught & $1) == $1 )) && return 0
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

# The frame count of "capture: stopped by signal after N frames; OUT holds N frames" in the log,
# after checking the two counts agree.
stopped_frames() {
  local line n kept
  line=$(tr '\r' '\n' <"$work/log" | grep -aE '^capture: stopped by signal after ' | tail -1)
  n=$(sed -nE 's/^capture: stopped by signal after ([0-9]+) frames; .* holds ([0-9]+) frames$/\1/p' <<<"$line")
  kept=$(sed -nE 's/^capture: stopped by signal after ([0-9]+) frames; .* holds ([0-9]+) frames$/\2/p' <<<"$line")
  [ -n "$n" ] && [ "$n" = "$kept" ] && echo "$n"
}

# Two PNGs hold the same pixels (exit 0), or not.
png_same() {
  python3 - "$1" "$2" <<'PY'
import sys, zlib, struct
def pixels(path):
    data = open(path, 'rb').read()
    pos, idat, head = 8, b'', b''
    while pos < len(data):
        n, t = struct.unpack('>I4s', data[pos:pos+8]); body = data[pos+8:pos+8+n]; pos += 12 + n
        if t == b'IHDR': head = body
        if t == b'IDAT': idat += body
    return head, zlib.decompress(idat)
sys.exit(0 if pixels(sys.argv[1]) == pixels(sys.argv[2]) else 1)
PY
}

case $case_name in
  starts_and_ends)
    # Standard output stays quiet; --trace writes the load's trace there (and only there).
    "$player" --no-launcher --windowed --frames 3 --mute >"$work/out" 2>"$work/err" || { cat "$work/out" "$work/err"; fail "exit code $?"; }
    [ ! -s "$work/out" ] || { head -5 "$work/out"; fail "standard output is not quiet without --trace"; }
    "$player" --no-launcher --windowed --frames 1 --mute --trace >"$work/out" 2>"$work/err" || { cat "$work/err"; fail "--trace run failed"; }
    grep -qx "MODELZ" "$work/out" || fail "--trace wrote no models line"
    grep -q "^ TYPE sampler2D - t1" "$work/out" || fail "--trace wrote no uniform declaration"
    ;;
  capture_pngs)
    "$player" --capture "$work/frames" --fps 30 --frames 10 >"$work/out" 2>&1 || { cat "$work/out"; fail "capture failed"; }
    n=$(ls "$work/frames"/*.png | wc -l)
    [ "$n" -eq 10 ] || fail "expected 10 PNGs, got $n"
    ;;
  capture_from)
    "$player" --capture "$work/frames" --fps 30 --frames 2 --from 60 >"$work/out" 2>&1 || { cat "$work/out"; fail "capture --from failed"; }
    [ "$(ls "$work/frames"/*.png | wc -l)" -eq 2 ] || fail "expected 2 PNGs"
    ;;
  show_folder_example)
    "$showc" build "$src/examples/three-scenes" "$work/show" --music "$PWD/music/kelvo[r]ama.xm" >/dev/null || fail "showc build"
    "$player" --show "$work/show" --capture "$work/frames" --fps 30 --frames 60 >"$work/out" 2>&1 || { cat "$work/out"; fail "example show failed"; }
    [ "$(ls "$work/frames"/*.png | wc -l)" -eq 60 ] || fail "expected 60 PNGs"
    for f in 000010 000030 000059; do png_not_blank "$work/frames/$f.png" || fail "frame $f is blank"; done
    ;;
  no_colour_is_white)
    # A model whose source sets no colour draws at full brightness: object colour 1 and model
    # colour 1 give the pass colour 0.5 x 1 + 0.5 x 1.
    mkdir -p "$work/src"
    cat >"$work/src/show.yaml" <<'YAML'
models:
  - name: cube
    ops: ["box(0, 4, 4, 4)"]
scenes:
  - name: s
    views: [{name: v, camera: {distance: 12}}]
    objects: [{model: cube, lighting: off, texturing: off}]
timeline:
  - {type: scene, layer: 0, start: 0, end: 1, scene: s, view: v}
YAML
    "$showc" build "$work/src" "$work/show" >/dev/null 2>&1 || fail "showc build"
    # The third frame: the first may still hold the (white) loading screen.
    "$player" --show "$work/show" --capture "$work/frames" --resolution 64x48 --frames 3 >"$work/out" 2>&1 ||
      { cat "$work/out"; fail "capture failed"; }
    python3 - "$src/tests/e2e" "$work/frames/000002.png" <<'PY' || fail "the object is not drawn white on black"
import sys
sys.path.insert(0, sys.argv[1])
from pngdiff import read_png
width, height, rows = read_png(sys.argv[2])
centre = tuple(rows[height // 2][(width // 2) * 3:(width // 2) * 3 + 3])
corner = tuple(rows[height // 2][2 * 3:2 * 3 + 3])  # beside the box, inside the band
print("centre pixel", centre, "side pixel", corner)
sys.exit(0 if min(centre) >= 250 and max(corner) <= 5 else 1)
PY
    ;;
  capture_ends)
    # Without an end clip a capture stops when the music ends (153.6 s): 10 fps from 153 s
    # draws the frames at 153.0 ... 153.5 s. A start past the end is refused before the load.
    mkdir -p "$work/src"
    printf 'timeline:\n  - {type: clear, start: 0, end: 1, mode: colour, colour: [0.2, 0.4, 0.6]}\n' >"$work/src/show.yaml"
    "$showc" build "$work/src" "$work/show" --music "$PWD/music/kelvo[r]ama.xm" >/dev/null 2>"$work/warnings" || fail "showc build"
    grep -q "warning: the timeline has no end clip; the show ends when the music ends" "$work/warnings" || fail "no warning"
    "$player" --show "$work/show" --capture "$work/frames" --resolution 64x48 --fps 10 --from 153 >"$work/out" 2>&1 ||
      { cat "$work/out"; fail "capture failed"; }
    grep -q "^capture: 6 frames at 10 fps" "$work/out" || { cat "$work/out"; fail "the frame count is not printed up front"; }
    [ "$(ls "$work/frames"/*.png | wc -l)" -eq 6 ] || fail "expected 6 PNGs, got $(ls "$work/frames" | wc -l)"
    if "$player" --show "$work/show" --capture "$work/late" --from 160 >"$work/out" 2>&1; then fail "--from 160 was accepted"; fi
    grep -q "^kelvorama: --from 160 is past the show's end at 153.6 s" "$work/out" || { cat "$work/out"; fail "wrong message"; }
    [ ! -e "$work/late" ] || fail "the refused capture made its folder"
    ;;
  capture_video)
    command -v ffprobe >/dev/null || fail "ffprobe missing"
    "$player" --capture "$work/clip.mkv" --fps 30 --frames 30 >"$work/out" 2>&1 || { cat "$work/out"; fail "video capture failed"; }
    frames=$(ffprobe -v error -select_streams v:0 -count_frames -show_entries stream=nb_read_frames -of csv=p=0 "$work/clip.mkv")
    [ "$frames" = "30" ] || fail "video has $frames frames"
    # Decoded audio samples of the first audio stream, summed: its length in seconds at 44100 Hz.
    samples=$(ffprobe -v error -select_streams a:0 -show_entries frame=nb_samples -of csv=p=0 "$work/clip.mkv" |
              python3 -c "import sys; print(sum(int(l) for l in sys.stdin if l.strip()))")
    python3 -c "import sys; d=$samples/44100.0; sys.exit(0 if abs(d-1.0) < 0.03 else 1)" || fail "audio lasts $samples samples, not 1 s"
    ;;
  capture_video_sigterm)
    # SIGTERM mid-capture: the video is finished with the frames written and their sound, the
    # exit code says which signal ended the run.
    command -v ffprobe >/dev/null || fail "ffprobe missing"
    start_player --capture "$work/clip.mp4" --resolution 96x64 --fps 30
    wait_for_frames 10 || { cat "$work/log"; fail "no progress line before the player ended"; }
    kill -TERM "$pid"
    wait "$pid"
    code=$?
    [ "$code" -eq 143 ] || { cat "$work/log"; fail "exit code $code, expected 143 (128 + SIGTERM)"; }
    n=$(stopped_frames) || { cat "$work/log"; fail "no 'stopped by signal' line naming the frames"; }
    grep -aq "; $work/clip.mp4 holds $n frames" "$work/log" || fail "the line does not name $work/clip.mp4"
    frames=$(ffprobe -v error -select_streams v:0 -count_frames -show_entries stream=nb_read_frames -of csv=p=0 "$work/clip.mp4")
    [ "$frames" = "$n" ] || fail "the video holds $frames frames, the player wrote $n"
    audio=$(ffprobe -v error -select_streams a:0 -show_entries stream=codec_name -of csv=p=0 "$work/clip.mp4")
    [ "$audio" = aac ] || fail "no audio track (got '$audio')"
    ls "$work" | grep -q part && fail "part files left: $(ls "$work")"
    ;;
  capture_encoder_killed)
    # The encoder killed mid-capture: the player exits 1 saying so, and OUT holds the frames the
    # encoder had finished, as many as the message says.
    command -v ffprobe >/dev/null || fail "ffprobe missing"
    start_player --capture "$work/clip.mkv" --resolution 320x240 --fps 30
    wait_for_frames 1 || { cat "$work/log"; fail "no progress line before the player ended"; }
    # Killed once its part file holds a good deal (its own output, not a clock, says when).
    for _ in $(seq 1200); do
      [ "$(stat -c %s "$work/clip.mkv.video-part.mkv" 2>/dev/null || echo 0)" -gt 200000 ] && break
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    encoder=$(pgrep -P "$pid" -x ffmpeg) || { cat "$work/log"; fail "no encoder under the player"; }
    kill -KILL "$encoder"
    wait "$pid"
    code=$?
    [ "$code" -eq 1 ] || { cat "$work/log"; fail "exit code $code, expected 1"; }
    grep -aq "ffmpeg killed by signal 9" "$work/log" || { cat "$work/log"; fail "the message does not say the encoder was killed"; }
    kept=$(tr '\r' '\n' <"$work/log" | sed -nE "s|.*; $work/clip.mkv holds the ([0-9]+) frames the encoder finished.*|\1|p")
    [ -n "$kept" ] && [ "$kept" -gt 0 ] || { cat "$work/log"; fail "no frames kept in $work/clip.mkv"; }
    frames=$(ffprobe -v error -select_streams v:0 -count_frames -show_entries stream=nb_read_frames -of csv=p=0 "$work/clip.mkv")
    [ "$frames" = "$kept" ] || fail "the file holds $frames frames, the message says $kept"
    ;;
  capture_pngs_sigint)
    # SIGINT mid-capture into a folder: every frame written is a complete PNG, nothing partial.
    start_player --capture "$work/frames" --resolution 96x64 --fps 30
    wait_for_frames 10 || { cat "$work/log"; fail "no progress line before the player ended"; }
    kill -INT "$pid"
    wait "$pid"
    code=$?
    [ "$code" -eq 130 ] || { cat "$work/log"; fail "exit code $code, expected 130 (128 + SIGINT)"; }
    n=$(stopped_frames) || { cat "$work/log"; fail "no 'stopped by signal' line naming the frames"; }
    [ "$(ls "$work/frames" | wc -l)" -eq "$n" ] || fail "$(ls "$work/frames" | wc -l) files for $n frames"
    last=$(printf '%06d.png' $((n - 1)))
    [ -f "$work/frames/$last" ] || fail "no $last"
    pngs_complete "$work/frames" || fail "a frame is not a complete PNG"
    ;;
  live_toggles_then_sigterm)
    # A live run of a show with no end clip: the display-mode toggle, sent several times, rebuilds
    # the window each time and the show goes on; SIGTERM then ends it with 128 + 15.
    mkdir -p "$work/src"
    grep -v 'type: end' "$src/examples/three-scenes/show.yaml" >"$work/src/show.yaml"
    "$showc" build "$work/src" "$work/show" --music "$PWD/music/kelvo[r]ama.xm" >/dev/null 2>&1 || fail "showc build"
    start_player --show "$work/show" --no-launcher --windowed --mute --resolution 64x48
    wait_for_handlers $(( (1 << 9) | (1 << 14) )) || { cat "$work/log"; fail "the player ended before its signal handlers were in place"; }
    for _ in 1 2 3 4; do
      kill -USR1 "$pid" 2>/dev/null || break
      sleep 0.3
    done
    kill -0 "$pid" 2>/dev/null || { cat "$work/log"; fail "the toggle ended the show"; }
    kill -TERM "$pid"
    wait "$pid"
    code=$?
    [ "$code" -eq 143 ] || { cat "$work/log"; fail "exit code $code, expected 143 (128 + SIGTERM)"; }
    grep -aq "kelvorama: stopped by signal 15" "$work/log" || { cat "$work/log"; fail "no 'stopped by signal 15'"; }
    grep -aqE "Can't create a Window|Mode Switch Failed|GL context" "$work/log" && { cat "$work/log"; fail "a rebuild failed"; }
    ;;
  first_frame_identity)
    # Frame N is the same picture wherever the run began, the first frame too. At 69 s an echo
    # reads a grab taken well before, which only a pre-roll that redraws the grab gets right.
    "$player" --capture "$work/all" --resolution 64x48 --fps 10 --frames 693 >"$work/out" 2>&1 || { cat "$work/out"; fail "capture from 0 failed"; }
    for t in 60 69; do
      "$player" --capture "$work/from$t" --resolution 64x48 --fps 10 --frames 3 --from $t >"$work/out" 2>&1 ||
        { cat "$work/out"; fail "capture --from $t failed"; }
      for i in 0 1 2; do
        png_same "$work/from$t/00000$i.png" "$work/all/$(printf %06d $((t * 10 + i))).png" ||
          fail "frame $i of --from $t differs from frame $((t * 10 + i)) of the capture from 0"
      done
    done
    ;;
  edit_broken_source)
    mkdir -p "$work/src"
    printf 'scenes:\n  - name: a\n    objects:\n      - {name: x, model: nosuch}\n' >"$work/src/show.yaml"
    "$player" --edit "$work/src" --resolution 64x48 --frames 1 >"$work/out" 2>&1 && fail "a broken source played"
    [ $? -eq 1 ] || fail "exit code is not 1"
    grep -q "^$work/src/show.yaml:4: unknown model 'nosuch'\$" "$work/out" || { cat "$work/out"; fail "no file:line message"; }
    grep -q MODELZ "$work/out" && fail "the show started loading"
    ;;
  edit_toggles_then_sigterm)
    # Edit mode through display-mode toggles: the window is rebuilt (a new context is filled again
    # from the compiled show the session holds) and the show goes on until SIGTERM.
    start_player --edit "$src/examples/three-scenes" --mute --resolution 64x48
    wait_for_handlers $(( (1 << 9) | (1 << 14) )) || { cat "$work/log"; fail "the player ended before its signal handlers were in place"; }
    for _ in 1 2 3; do
      kill -USR1 "$pid" 2>/dev/null || break
      sleep 0.3
    done
    kill -0 "$pid" 2>/dev/null || { cat "$work/log"; fail "a toggle ended the edit session"; }
    kill -TERM "$pid"
    wait "$pid"
    code=$?
    [ "$code" -eq 143 ] || { cat "$work/log"; fail "exit code $code, expected 143 (128 + SIGTERM)"; }
    grep -aqE "Can't create a Window|Mode Switch Failed|GL context|cannot" "$work/log" && { cat "$work/log"; fail "a rebuild failed"; }
    ;;
  edit_capture_is_show_capture)
    # A source captured with --edit, compiled in memory, gives the frames of its built folder.
    "$showc" build "$src/examples/three-scenes" "$work/show" --music "$PWD/data/kelvo[r]ama.xm" >/dev/null || fail "showc build"
    "$player" --show "$work/show" --capture "$work/built" --resolution 96x72 --fps 10 --frames 12 >"$work/out" 2>&1 ||
      { cat "$work/out"; fail "--show capture failed"; }
    "$player" --edit "$src/examples/three-scenes" --capture "$work/edited" --resolution 96x72 --fps 10 --frames 12 >"$work/out" 2>&1 ||
      { cat "$work/out"; fail "--edit capture failed"; }
    for i in 000000 000005 000011; do
      png_same "$work/built/$i.png" "$work/edited/$i.png" || fail "frame $i of --edit differs from --show"
    done
    ;;
  segments_png|segments_ffv1)
    # Segments render the frames of a single run: from 67.12 s at 10 fps the three segments of
    # 60 frames start at 69.12 s (a scene change, with a screen copy that an echo reads) and at
    # 71.12 s. PNGs byte for byte; FFV1 decoded frame by frame, with the same sound; then the
    # same segments one at a time (--segment) and joined (--join).
    a=(--resolution 96x72 --fps 10 --frames 60 --from 67.12)
    if [ "$case_name" = segments_png ]; then
      "$player" --capture "$work/single" "${a[@]}" >"$work/single.log" 2>&1 || { cat "$work/single.log"; fail "single run"; }
      "$player" --capture "$work/jobs" "${a[@]}" --jobs 3 >"$work/jobs.log" 2>&1 || { cat "$work/jobs.log"; fail "--jobs 3"; }
      [ "$(ls "$work/jobs" | wc -l)" -eq 60 ] || fail "expected 60 PNGs from --jobs 3"
      # One progress line for the whole capture, ending at all frames; none of a single segment.
      grep -q "^capture: 60 frames at 10 fps from 67.12 s, in 3 segments$" "$work/jobs.log" || { cat "$work/jobs.log"; fail "no plan line"; }
      last=$(tr '\r' '\n' <"$work/jobs.log" | grep -E '^capture: frame ' | tail -1)
      echo "$last" | grep -qE '^capture: frame 60/60  [0-9]+\.[0-9] fps  0:00 left *$' || fail "last progress line: $last"
      tr '\r' '\n' <"$work/jobs.log" | grep -E '^capture: frame ' | grep -vqE '^capture: frame [0-9]+/60 ' &&
        fail "a progress line that is not the whole capture's"
      diff -r "$work/single" "$work/jobs" || fail "segmented PNGs differ from the single run"
    else
      "$player" --capture "$work/single.mkv" --lossless "${a[@]}" >"$work/single.log" 2>&1 || { cat "$work/single.log"; fail "single run"; }
      "$player" --capture "$work/jobs.mkv" --lossless "${a[@]}" --jobs 3 >"$work/jobs.log" 2>&1 || { cat "$work/jobs.log"; fail "--jobs 3"; }
      for k in 1 2 3; do
        "$player" --capture "$work/farm.mkv" --lossless "${a[@]}" --segment "$k/3" >"$work/segment$k.log" 2>&1 ||
          { cat "$work/segment$k.log"; fail "--segment $k/3"; }
        [ -f "$work/farm.part$k.mkv" ] || fail "--segment $k/3 wrote no farm.part$k.mkv"
      done
      "$player" --join 3 "$work/farm.mkv" --lossless "${a[@]}" >"$work/join.log" 2>&1 || { cat "$work/join.log"; fail "--join 3"; }
      for f in single jobs farm; do
        ffmpeg -v error -i "$work/$f.mkv" -map 0:v -f framemd5 - | grep -v '^#' >"$work/$f.frames"
        ffmpeg -v error -i "$work/$f.mkv" -map 0:a -f md5 - >"$work/$f.sound"
      done
      [ "$(wc -l <"$work/single.frames")" -eq 60 ] || fail "the single run has $(wc -l <"$work/single.frames") frames"
      diff "$work/single.frames" "$work/jobs.frames" || fail "--jobs 3 decodes to other frames than the single run"
      diff "$work/single.frames" "$work/farm.frames" || fail "--segment/--join decode to other frames than the single run"
      cmp -s "$work/single.sound" "$work/jobs.sound" || fail "--jobs 3 has other sound than the single run"
      cmp -s "$work/single.sound" "$work/farm.sound" || fail "--join has other sound than the single run"
      left=$(ls "$work" | grep -E 'part|joining' || true)
      [ -z "$left" ] || fail "left behind: $left"
    fi
    ;;
  capture_farm)
    # GNU parallel on this machine, four segments: the same file contents as --jobs 4.
    command -v parallel >/dev/null || fail "GNU parallel missing (scripts/setup installs it)"
    a=(--resolution 96x72 --fps 10 --frames 40 --from 20 --lossless)
    "$player" --capture "$work/jobs.mkv" "${a[@]}" --jobs 4 >"$work/jobs.log" 2>&1 || { cat "$work/jobs.log"; fail "--jobs 4"; }
    KELVO_PLAYER=$player "$src/scripts/capture-farm" "$PWD" "$work/farm.mkv" 4 -- "${a[@]}" >"$work/farm.log" 2>&1 ||
      { cat "$work/farm.log"; fail "capture-farm"; }
    for f in jobs farm; do
      ffmpeg -v error -i "$work/$f.mkv" -map 0:v -f framemd5 - | grep -v '^#' >"$work/$f.frames"
      ffmpeg -v error -i "$work/$f.mkv" -map 0:a -f md5 - >"$work/$f.sound"
    done
    [ "$(wc -l <"$work/jobs.frames")" -eq 40 ] || fail "--jobs 4 has $(wc -l <"$work/jobs.frames") frames"
    diff "$work/jobs.frames" "$work/farm.frames" || fail "capture-farm decodes to other frames than --jobs 4"
    cmp -s "$work/jobs.sound" "$work/farm.sound" || fail "capture-farm has other sound than --jobs 4"
    ;;
  edit_jobs)
    # --edit with --jobs compiles the source once into a scratch show folder for the segments,
    # gives the frames of the single --edit run, and removes the folder at the end.
    a=(--edit "$src/examples/three-scenes" --resolution 96x72 --fps 10 --frames 24)
    "$player" "${a[@]}" --capture "$work/single" >"$work/single.log" 2>&1 || { cat "$work/single.log"; fail "--edit capture"; }
    mkdir "$work/tmp"
    TMPDIR=$work/tmp "$player" "${a[@]}" --capture "$work/jobs" --jobs 2 >"$work/jobs.log" 2>&1 ||
      { cat "$work/jobs.log"; fail "--edit capture --jobs 2"; }
    diff -r "$work/single" "$work/jobs" || fail "--edit --jobs 2 gives other frames than --edit"
    [ -z "$(ls "$work/tmp")" ] || fail "left in TMPDIR: $(ls "$work/tmp")"
    ;;
  segment_killed)
    # A segment's process killed: the capture fails naming the segment, no OUT and nothing
    # half-joined is left, only whole parts of segments that finished.
    "$player" --capture "$work/show.mkv" --resolution 96x72 --fps 30 --frames 600 --jobs 2 >"$work/jobs.log" 2>&1 &
    parent=$!
    child=
    for _ in $(seq 1 400); do
      child=$(pgrep -P "$parent" | head -1 || true)
      [ -n "$child" ] && break
      sleep 0.025
    done
    [ -n "$child" ] || { wait "$parent"; fail "no segment process appeared"; }
    kill -KILL "$child"
    code=0
    wait "$parent" || code=$?
    [ "$code" -eq 1 ] || { cat "$work/jobs.log"; fail "exit code $code, not 1"; }
    grep -q "segment [12] of 2 (frames .*) failed, killed by signal 9" "$work/jobs.log" ||
      { cat "$work/jobs.log"; fail "no message naming the killed segment"; }
    [ ! -e "$work/show.mkv" ] || fail "a half-joined show.mkv is left"
    left=$(ls "$work" | grep -v -E '^(jobs\.log|show\.part[12]\.mkv)$' || true)
    [ -z "$left" ] || fail "left behind: $left"
    for part in "$work"/show.part*.mkv; do
      [ -e "$part" ] || continue
      ffprobe -v error "$part" || fail "$part is kept but not whole"
    done
    # SIGTERM to the capture itself stops every segment the same way, with 128 + 15.
    rm -f "$work"/show.part*.mkv
    "$player" --capture "$work/show.mkv" --resolution 96x72 --fps 30 --frames 600 --jobs 2 >"$work/term.log" 2>&1 &
    parent=$!
    for _ in $(seq 1 400); do
      [ -n "$(pgrep -P "$parent" | head -1 || true)" ] && break
      sleep 0.025
    done
    kill -TERM "$parent"
    code=0
    wait "$parent" || code=$?
    [ "$code" -eq 143 ] || { cat "$work/term.log"; fail "exit code $code after SIGTERM, not 143"; }
    grep -q "stopped by signal 15" "$work/term.log" || { cat "$work/term.log"; fail "no 'stopped by signal 15'"; }
    left=$(ls "$work" | grep -v -E '^(jobs\.log|term\.log|show\.part[12]\.mkv)$' || true)
    [ -z "$left" ] || fail "left behind after SIGTERM: $left"
    [ -z "$(pgrep -P "$parent" || true)" ] || fail "segments still running"
    ;;
  golden_*)
    # A frame of the default show at a chosen moment against its golden picture (320 x 240).
    # Tolerance: mean channel difference <= 2 and at most 1 % of pixels off by more than 32.
    t=${case_name#golden_}
    "$player" --capture "$work/frames" --resolution 320x240 --from "$t" --frames 2 >"$work/out" 2>&1 ||
      { cat "$work/out"; fail "capture at $t s failed"; }
    golden="$src/tests/e2e/goldens/t$t.png"
    [ -f "$golden" ] || fail "no golden $golden (scripts/update-goldens makes it)"
    # A folder of this run's own: runs of the same case at once never share it.
    keep=$(mktemp -d "${TMPDIR:-/tmp}/kelvo-golden-$t.XXXXXX")
    cp "$work/frames/000001.png" "$keep/new.png"
    if ! python3 "$src/tests/e2e/pngdiff.py" "$golden" "$keep/new.png" "$keep/diff.png"; then
      fail "frame at $t s differs from $golden; look at $keep/new.png and $keep/diff.png (difference x4). If the change is intended, run scripts/update-goldens and review the new pictures before committing them."
    fi
    rm -rf "$keep"
    ;;
  *) fail "unknown case $case_name" ;;
esac
echo "ok: $case_name"
