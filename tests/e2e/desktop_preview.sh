#!/usr/bin/env bash
# The preview in another program's window (made here by xtool): snow inside
# it and nowhere else; the preview ends when the window is destroyed, and
# when a saver starts in another process.
source "$(dirname "$0")/desktop_common.bash"
start_x 640x480x24
make_desktop 640x480

# host NAME: a 152 x 112 window at (50, 40); its id in $host, its client in $hostpid.
host() {
  # The last window's id must not be read for this one's before the new client
  # has written it (the redirection below happens in the background).
  rm -f "$work/host.id"
  "$xtool" window 152x112 "$1" >"$work/host.id" &
  hostpid=$!
  for _ in $(seq 100); do [ -s "$work/host.id" ] && break; sleep 0.05; done
  host=$(head -n1 "$work/host.id")
  [ -n "$host" ] || fail "no host window"
}

host "control panel"
import -window root "$work/before.png"
start_saver preview /p "$host"
sleep 3
import -window root "$work/preview.png"
kill -0 "$spid" 2>/dev/null || fail "the preview ended by itself"
[ -n "${DESKTOP_TEST_SHOTS:-}" ] && cp "$work/preview.png" "$DESKTOP_TEST_SHOTS/preview.png"
# Inside the window: the preview's picture, not the window's own blue.
convert "$work/before.png" -crop 152x112+50+40 +repage "$work/in-before.png"
convert "$work/preview.png" -crop 152x112+50+40 +repage "$work/in-preview.png"
n=$(differing "$work/in-before.png" "$work/in-preview.png")
[ "$n" -gt 10000 ] || fail "the host window does not show the preview ($n of 17024 pixels changed)"
# Outside it, nothing changed.
convert "$work/before.png" -fill black -draw 'rectangle 50,40 201,151' "$work/out-before.png"
convert "$work/preview.png" -fill black -draw 'rectangle 50,40 201,151' "$work/out-preview.png"
n=$(differing "$work/out-before.png" "$work/out-preview.png")
[ "$n" = "0" ] || fail "the preview drew $n pixels outside its host window"
# Snow: bright pixels inside the window, which the darkened picture lacks.
bright=$(convert "$work/in-preview.png" -colorspace gray -threshold 70% -format '%[fx:mean*w*h]' info: | awk '{ printf "%d", $1 }')
[ "$bright" -gt 5 ] || fail "no snow in the preview ($bright bright pixels)"

# The host window goes: the preview ends.
kill "$hostpid"; wait "$hostpid" 2>/dev/null || true
wait_saver 8
[ "$rc" -eq 0 ] || fail "the preview did not end when its window went (exit code $rc)"
echo "the preview drew into its host window only, and ended with it"

# A saver starting in another process ends a running preview.
host "control panel"
start_saver preview2 /p "$host"
preview=$spid
sleep 2
kill -0 "$preview" 2>/dev/null || fail "the second preview did not start"
start_saver saver /s
saver=$spid
spid=$preview
wait_saver 8
[ "$rc" -eq 0 ] || fail "the preview did not end when a saver started (exit code $rc)"
spid=$saver
wait_drawing
xdotool key Escape
wait_saver 8
[ "$rc" -eq 0 ] || fail "the saver after the preview did not end on Escape (exit code $rc)"
kill "$hostpid" 2>/dev/null || true
echo "a saver starting ended the running preview"
