#!/usr/bin/env bash
# The virtual display mode on a larger real screen: the default 640 x 480 x 16
# picture on a 1280 x 1024 server is shown doubled with its aspect kept, black
# bars above and below: exactly the headless picture scaled by the nearest
# pixel. Once scaled by the server (XRender), once in software.
source "$(dirname "$0")/desktop_common.bash"
start_x 1280x1024x24
make_desktop 1280x1024
printf '[tolvi]\nSNOWNUM=0\n[Snow]\nFRAME=0\n' >"$work/tolvi.ini"

(cd "$work" && TOLVI_BACKEND=headless TOLVI_SCREEN=1280x1024x32 TOLVI_DESKTOP="$work/desk.png" \
   TOLVI_MAX_FRAMES=150 TOLVI_SNAPSHOT="$work/headless.png" timeout 60 ./tolvi05.scr /s 2>"$work/headless.err") ||
  fail "the headless run failed"
[ "$(identify -format %wx%h "$work/headless.png")" = "640x480" ] || fail "the headless picture is not 640x480"
convert "$work/headless.png" -scale 200% -background black -gravity center -extent 1280x1024 "$work/want.png"

for way in render software; do
  if [ "$way" = software ]; then export TOLVI_NO_RENDER=1; fi
  saver_shows "$way" "$work/want.png" "$work/$way.png" "the headless picture doubled between bars"
  [ -n "${DESKTOP_TEST_SHOTS:-}" ] && cp "$work/$way.png" "$DESKTOP_TEST_SHOTS/scaled-$way.png"
  echo "$way: the 640x480 picture fills 1280x960 between two black bars"
done
