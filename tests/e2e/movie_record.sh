#!/usr/bin/env bash
# Recording runs of the built program, headless, read back with ffprobe and
# ffmpeg: Escape after one second gives a movie of as many frames as the saver
# composed, at 30 per second and the screen's size; the uncompressed and the
# lossless movies hold exactly the composed picture (snow off, a white
# desktop in sepia: every pixel 143, 110, 76), so the on-screen notice is not
# in them. SIGTERM finishes the movie too; an unknown compressor is reported
# and records nothing.
source "$(dirname "$0")/foundation_common.bash"

python3 - "$work/white.bmp" <<'PY'
import struct, sys
w, h = 320, 240
data = b"\xff" * (w * 3) * h
open(sys.argv[1], "wb").write(b"BM" + struct.pack("<IHHI", 54 + len(data), 0, 0, 54)
    + struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(data), 2835, 2835, 0, 0) + data)
PY
export TOLVI_DESKTOP="$work/white.bmp"
printf '[tolvi]\r\nSAVEAVI=1\r\nSNOWNUM=0\r\nFORCESIZE=1\r\nWIDTH=640\r\nHEIGHT=480\r\nCOLORBIT=32\r\n[Snow]\r\nFRAME=0\r\nDIAMONDDUST=0\r\n' >"$work/tolvi.ini"
printf '1000 key ESCAPE\n' >"$work/escape.txt"
movie="$work/tolvi.avi"

composed() { sed -n 's/^[0-9]* frames \([0-9]*\)$/\1/p' "$work/trace.txt"; }
probe() {
  ffprobe -v error -count_frames -show_entries stream=codec_type,width,height,r_frame_rate,nb_read_frames \
    -of csv=p=0 "$movie" 2>/dev/null
}
# Prints the number of pixels that are not 143, 110, 76 in every decoded frame.
off_pixels() {
  ffmpeg -v error -i "$movie" -f rawvideo -pix_fmt rgb24 - 2>/dev/null |
    python3 -c 'import sys; d = sys.stdin.buffer.read(); print(len(d) // 3 - d.count(bytes((143, 110, 76))))'
}

for compressor in uncompressed lossless mjpeg; do
  rm -f "$movie"
  TOLVI_COMPRESSOR=$compressor TOLVI_INPUT="$work/escape.txt" TOLVI_SNAPSHOT="$work/shown.png" run "$compressor" /s
  [ "$rc" -eq 0 ] || fail "$compressor: exit code $rc"
  [ -f "$movie" ] || fail "$compressor: no tolvi.avi beside the program"
  frames=$(composed)
  [ -n "$frames" ] && [ "$frames" -ge 25 ] && [ "$frames" -le 35 ] || fail "$compressor: $frames frames in one second"
  got=$(probe)
  [ "$got" = "video,640,480,30/1,$frames" ] || fail "$compressor: ffprobe says '$got', the saver composed $frames"
  if [ "$compressor" != mjpeg ]; then
    off=$(off_pixels)
    [ "$off" = 0 ] || fail "$compressor: $off pixels differ from the composed picture"
  fi
  # The notice's green was on the screen all along.
  green=$(ffmpeg -v error -i "$work/shown.png" -f rawvideo -pix_fmt rgb24 - 2>/dev/null |
    python3 -c 'import sys; print(sys.stdin.buffer.read().count(bytes((0, 255, 127))))')
  [ "$green" -gt 50 ] || fail "$compressor: no recording notice on the screen ($green green pixels)"
done

# At 16 bits with snow falling: the movie's last frame is the last picture
# shown, pixel for pixel (the channels widened alike), but for the notice's
# two lines, which only the screen has.
printf '[tolvi]\r\nSAVEAVI=1\r\nFORCESIZE=1\r\nWIDTH=640\r\nHEIGHT=480\r\nCOLORBIT=16\r\n' >"$work/tolvi.ini"
rm -f "$movie"
TOLVI_SEED=5 TOLVI_COMPRESSOR=lossless TOLVI_INPUT="$work/escape.txt" TOLVI_SNAPSHOT="$work/shown.png" run snow16 /s
ffmpeg -v error -i "$movie" -f rawvideo -pix_fmt rgb24 - >"$work/frames.raw" 2>/dev/null
ffmpeg -v error -i "$work/shown.png" -f rawvideo -pix_fmt rgb24 - >"$work/shown.raw" 2>/dev/null
verdict=$(python3 - "$work/frames.raw" "$work/shown.raw" <<'PY'
import sys
frames, shown = open(sys.argv[1], "rb").read(), open(sys.argv[2], "rb").read()
w, h = 640, 480
n = w * h * 3
if len(shown) != n or len(frames) < n or len(frames) % n:
    print("sizes", len(frames), len(shown)); sys.exit()
last = frames[-n:]
notice = lambda y: abs(y - h // 2) <= 12 or abs(y - h * 3 // 4) <= 12
outside = inside = 0
for y in range(h):
    row = slice(y * w * 3, (y + 1) * w * 3)
    if last[row] != shown[row]:
        if notice(y): inside += 1
        else: outside += 1
print("ok" if outside == 0 and inside > 0 else "rows differing: %d outside the notice, %d inside" % (outside, inside))
PY
)
[ "$verdict" = ok ] || fail "16 bits: the movie is not the picture shown: $verdict"

# A signal that ends the program finishes the movie.
rm -f "$movie"
TOLVI_COMPRESSOR=lossless "$prog" /s 2>"$work/term.err" &
pid=$!
# Once the movie has a few frames (a slow machine may take a while to get there).
for _ in $(seq 600); do
  [ "$(stat -c %s "$movie" 2>/dev/null || echo 0)" -gt 200000 ] && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.05
done
kill -TERM "$pid"
for _ in $(seq 300); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$pid" 2>/dev/null; then kill -KILL "$pid"; fail "SIGTERM: the program did not end"; fi
set +e
wait "$pid"
rc=$?
set -e
[ "$rc" -eq 0 ] || fail "SIGTERM: exit code $rc"
frames=$(composed)
got=$(probe)
[ "$got" = "video,640,480,30/1,$frames" ] || fail "SIGTERM: ffprobe says '$got', the saver composed $frames"

# An unknown compressor: said on standard error, no movie, the run goes on to Escape.
rm -f "$movie"
TOLVI_COMPRESSOR=h264-please TOLVI_INPUT="$work/escape.txt" run unknown /s
[ "$rc" -eq 0 ] || fail "unknown compressor: exit code $rc"
grep -q 'TOLVI_COMPRESSOR' "$work/unknown.err" || fail "unknown compressor: nothing on standard error"
[ ! -e "$movie" ] || fail "unknown compressor: a movie was written"
has_line "exit 0" || fail "unknown compressor: the run did not end on Escape"

# Without the codec module beside the program a compressed movie does not
# start: said once on standard error, no movie, the run goes on to Escape; an
# uncompressed one needs no module.
mv "$work/tolvi-codecs.so" "$work/tolvi-codecs.so.away"
rm -f "$movie"
TOLVI_COMPRESSOR=mjpeg TOLVI_INPUT="$work/escape.txt" run nomodule /s
[ "$rc" -eq 0 ] || fail "no codec module: exit code $rc"
[ "$(grep -c 'movie codecs cannot be loaded' "$work/nomodule.err")" -eq 1 ] ||
  fail "no codec module: not said once on standard error: $(cat "$work/nomodule.err")"
[ ! -s "$movie" ] || fail "no codec module: a movie was written"
has_line "exit 0" || fail "no codec module: the run did not end on Escape"
TOLVI_COMPRESSOR=uncompressed TOLVI_INPUT="$work/escape.txt" run nomodule-raw /s
[ -s "$movie" ] || fail "no codec module: the uncompressed movie was not written"
mv "$work/tolvi-codecs.so.away" "$work/tolvi-codecs.so"
echo "movie recording: ok"
