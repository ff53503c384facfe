#!/usr/bin/env bash
# A 16-bit X screen (5-6-5): the saver in a 32-bit and in a 16-bit mode, and
# the preview, show exactly the headless pictures of the same desktop as the
# screen holds them (each channel cut to its top 5, 6 and 5 bits).
source "$(dirname "$0")/desktop_common.bash"
start_x 640x480x16

# A picture as a 5-6-5 screen holds it: the low bits of each channel dropped
# (ImageMagick keeps 16 bits a channel: the 8-bit value v is v * 257).
cut565() { convert "$1" -channel RB -evaluate And 63488 -channel G -evaluate And 64512 +channel -depth 16 "$2"; }
differing565() {
  cut565 "$1" "$work/cut-a.png"
  cut565 "$2" "$work/cut-b.png"
  differing "$work/cut-a.png" "$work/cut-b.png"
}

convert -size 640x480 -depth 8 gradient:'#608040'-'#c0a0e0' -fill '#d0d0d0' \
  -draw 'rectangle 100,80 420,360' -draw 'rectangle 380,260 740,540' "$work/desk.png"
"$xtool" root "$work/desk.png" || fail "the root picture cannot be set"
import -window root "$work/root.png"
[ "$(differing565 "$work/desk.png" "$work/root.png")" = "0" ] || fail "the root window does not show the test desktop"
# The headless runs start from the screen's own pixels.
cp "$work/root.png" "$work/desk16.png"

for bits in 32 16; do
  printf '[tolvi]\nFORCESIZE=0\nFORCECOLORBIT=1\nCOLORBIT=%s\nSNOWNUM=0\n[Snow]\nFRAME=0\n' "$bits" >"$work/tolvi.ini"
  (cd "$work" && TOLVI_BACKEND=headless TOLVI_SCREEN=640x480x16 TOLVI_DESKTOP="$work/desk16.png" \
     TOLVI_MAX_FRAMES=150 TOLVI_SNAPSHOT="$work/headless$bits.png" timeout 60 ./tolvi05.scr /s 2>"$work/headless$bits.err") ||
    fail "the headless run in $bits bits failed"
  saver_shows "mode$bits" "$work/headless$bits.png" "$work/screen$bits.png" "the headless picture in 5-6-5" differing565
  [ "$(differing565 "$work/desk16.png" "$work/screen$bits.png")" != "0" ] || fail "$bits-bit mode: the desktop is shown untreated"
  [ -n "${DESKTOP_TEST_SHOTS:-}" ] && cp "$work/screen$bits.png" "$DESKTOP_TEST_SHOTS/depth16-mode$bits.png"
  echo "$bits-bit mode on a 16-bit screen: the headless picture exactly"
done

# The preview: a 152 x 112 host window at (50, 40); the desktop the preview
# starts from holds the host window itself.
rm -f "$work/tolvi.ini"
printf '[tolvi]\nSNOWNUM=0\n' >"$work/tolvi.ini"
"$xtool" window 152x112 "control panel" >"$work/host.id" &
hostpid=$!
for _ in $(seq 100); do [ -s "$work/host.id" ] && break; sleep 0.05; done
host=$(head -n1 "$work/host.id")
[ -n "$host" ] || fail "no host window"
import -window root "$work/before.png"
(cd "$work" && TOLVI_BACKEND=headless TOLVI_SCREEN=640x480x16 TOLVI_DESKTOP="$work/before.png" TOLVI_HOSTS=77:152x112 \
   TOLVI_MAX_FRAMES=150 TOLVI_SNAPSHOT="$work/headless-preview.png" timeout 60 ./tolvi05.scr /p 77 2>"$work/headless-preview.err") ||
  fail "the headless preview failed"
start_saver preview /p "$host"
matched=0
for _ in $(seq 40); do
  import -window root "$work/preview.png"
  convert "$work/preview.png" -crop 152x112+50+40 +repage "$work/in-preview.png"
  [ "$(differing565 "$work/headless-preview.png" "$work/in-preview.png")" = "0" ] && { matched=1; break; }
  sleep 0.5
done
n=$(differing565 "$work/headless-preview.png" "$work/in-preview.png")
[ "$matched" -eq 1 ] || fail "the preview: $n of 17024 pixels differ from the headless preview in 5-6-5"
convert "$work/before.png" -fill black -draw 'rectangle 50,40 201,151' "$work/out-before.png"
convert "$work/preview.png" -fill black -draw 'rectangle 50,40 201,151' "$work/out-preview.png"
n=$(differing "$work/out-before.png" "$work/out-preview.png")
[ "$n" = "0" ] || fail "the preview drew $n pixels outside its host window"
[ -n "${DESKTOP_TEST_SHOTS:-}" ] && cp "$work/preview.png" "$DESKTOP_TEST_SHOTS/depth16-preview.png"
kill "$hostpid"; wait "$hostpid" 2>/dev/null || true
wait_saver 8
[ "$rc" -eq 0 ] || fail "the preview did not end with its window (exit code $rc)"
echo "the preview on a 16-bit screen: the headless preview exactly, inside its host only"
