#!/usr/bin/env bash
# The saver in a Wayland session (WAYLAND_DISPLAY set, on Xvfb standing in for
# XWayland, whose root shows no desktop): the desktop picture comes from a
# stand-in desktop portal on a session bus of the test's own, and the screen
# shows it treated exactly as the headless back end treats the same picture;
# without the portal it is the user's wallpaper, found through GSettings (a
# keyfile back end of the test's own: a WebP picture under a long folder with
# a Japanese name); with neither it is black. One line on standard error says
# which. Last, the same wallpaper painted by the saver itself on X11
# (WALLPAPERONLY=1) matches the headless run.
source "$(dirname "$0")/desktop_common.bash"
for tool in dbus-daemon glib-compile-schemas /usr/bin/python3; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 0; }
done
/usr/bin/python3 -c 'from gi.repository import Gio' 2>/dev/null || { echo "SKIP: no python3-gi"; exit 0; }
convert -list format 2>/dev/null | grep -q '^ *WEBP.* rw' || { echo "SKIP: ImageMagick writes no WebP"; exit 0; }
standin="$(cd "$(dirname "$0")/../support" && pwd)/portal_standin.py"

bus_pid=""
portal_pid=""
stop_portal() {
  if [ -n "$portal_pid" ]; then kill "$portal_pid" 2>/dev/null || true; wait "$portal_pid" 2>/dev/null || true; fi
  portal_pid=""
}
trap 'stop_portal; [ -n "$bus_pid" ] && kill "$bus_pid" 2>/dev/null; cleanup' EXIT

# A bus that can start nothing: no real portal is ever reached.
mkdir -p "$work/bus"
cat >"$work/bus.conf" <<EOF
<busconfig><type>session</type><listen>unix:dir=$work/bus</listen><auth>EXTERNAL</auth>
<policy context="default"><allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/>
<allow own="*"/></policy></busconfig>
EOF
dbus-daemon --config-file="$work/bus.conf" --fork --print-address=1 --print-pid=1 >"$work/bus.out" ||
  fail "dbus-daemon did not start"
export DBUS_SESSION_BUS_ADDRESS=$(sed -n 1p "$work/bus.out")
bus_pid=$(sed -n 2p "$work/bus.out")

# GNOME's background settings from a keyfile and schemas of the test's own.
mkdir -p "$work/schemas" "$work/config/glib-2.0/settings" "$work/home"
cat >"$work/schemas/test.gschema.xml" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<schemalist>
  <schema id="org.gnome.desktop.background" path="/org/gnome/desktop/background/">
    <key name="picture-uri" type="s"><default>''</default></key>
    <key name="picture-uri-dark" type="s"><default>''</default></key>
    <key name="picture-options" type="s"><default>'zoom'</default></key>
    <key name="primary-color" type="s"><default>'#000000'</default></key>
  </schema>
  <schema id="org.gnome.desktop.interface" path="/org/gnome/desktop/interface/">
    <key name="color-scheme" type="s"><default>'default'</default></key>
  </schema>
</schemalist>
EOF
glib-compile-schemas "$work/schemas" || fail "the test's schemas do not compile"
export GSETTINGS_BACKEND=keyfile GSETTINGS_SCHEMA_DIR="$work/schemas" XDG_CONFIG_HOME="$work/config" \
  HOME="$work/home" XDG_CURRENT_DESKTOP=GNOME NO_AT_BRIDGE=1
unset XDG_SESSION_TYPE WAYLAND_DISPLAY
keyfile="$work/config/glib-2.0/settings/keyfile"

start_x 800x600x24
make_desktop 800x600

# The portal's screenshot and the wallpaper: pictures of their own, at half
# the screen's size (both are scaled to it). The wallpaper is lossless WebP,
# so its pixels are those of its PNG.
convert -size 400x300 -depth 8 gradient:'#2050d0'-'#f0e020' -fill '#e04040' -draw 'circle 200,150 260,150' \
  "$work/portal.png"
convert -size 400x300 -depth 8 gradient:'#10a060'-'#d0d0ff' -fill '#303030' -draw 'rectangle 40,40 160,120' \
  "$work/wall.png"
wall_dir="$work/$(printf 'd%.0s' $(seq 150))/冬の壁紙 $(printf 'e%.0s' $(seq 120))"
mkdir -p "$wall_dir"
wall="$wall_dir/雪景色.webp"
convert "$work/wall.png" -define webp:lossless=true "webp:$wall"
[ "${#wall}" -gt 300 ] || fail "the wallpaper's path is not long: ${#wall} bytes"
convert -size 800x600 xc:black -depth 8 "$work/black.png"
uri=$(/usr/bin/python3 -c 'import pathlib, sys; print(pathlib.Path(sys.argv[1]).as_uri())' "$wall")
case "$uri" in *%E5%86%AC*) ;; *) fail "the wallpaper's URI is not escaped as GNOME writes it: $uri" ;; esac

printf '[tolvi]\nFORCESIZE=0\nFORCECOLORBIT=0\nSNOWNUM=0\n[Snow]\nFRAME=0\n' >"$work/tolvi.ini"

headless_picture() {  # NAME DESKTOP-PICTURE
  (cd "$work" && TOLVI_BACKEND=headless TOLVI_SCREEN=800x600x32 TOLVI_DESKTOP="$2" TOLVI_MAX_FRAMES=150 \
     TOLVI_SNAPSHOT="$work/$1-headless.png" timeout 60 ./tolvi05.scr /s 2>"$work/$1-headless.err") ||
    fail "the headless run for $1 failed"
}

# wayland_run NAME ENDING: the saver in the Wayland session; its screen must
# show NAME's headless picture, and its one line about the desktop picture
# end with ENDING.
wayland_run() {
  local name=$1 ending=$2
  WAYLAND_DISPLAY=wayland-tolvi-test saver_shows "$name" "$work/$name-headless.png" "$work/$name-screen.png" \
    "the headless picture"
  [ "$(grep -c '^tolvi: Wayland session' "$work/$name.err")" -eq 1 ] || fail "$name: not one line about the session"
  grep -q "^tolvi: Wayland session.*$ending\$" "$work/$name.err" || fail "$name: the line does not say '$ending'"
  [ -n "${DESKTOP_TEST_SHOTS:-}" ] && cp "$work/$name-screen.png" "$DESKTOP_TEST_SHOTS/"
  echo "$name: the screen shows the headless picture; $(grep '^tolvi: Wayland' "$work/$name.err")"
}

# --- the portal answers: its picture, treated; the file it made is gone -----
mkdir -p "$work/shots"
cp "$work/portal.png" "$work/shots/portal.png"
printf "[org/gnome/desktop/background]\npicture-uri='%s'\npicture-options='stretched'\n" "$uri" >"$keyfile"
coproc PORTAL { DBUS_SESSION_BUS_ADDRESS=$DBUS_SESSION_BUS_ADDRESS exec /usr/bin/python3 "$standin" copy "$work/shots/portal.png" 2>"$work/portal.err"; }
portal_pid=$PORTAL_PID
read -r -t 10 ready <&"${PORTAL[0]}" || true
[ "${ready:-}" = "ready" ] || fail "the stand-in portal did not start"
headless_picture portal "$work/portal.png"
wayland_run portal "comes from the desktop portal"
[ "$(ls "$work/shots")" = "portal.png" ] || fail "the portal's picture was left behind: $(ls "$work/shots")"
[ "$(differing "$work/portal-screen.png" "$work/root.png")" != "0" ] || fail "portal: the root's picture is shown"
stop_portal

# --- no portal: the wallpaper GSettings names, stretched over the screen ----
headless_picture wallpaper "$work/wall.png"
wayland_run wallpaper "the desktop picture is the wallpaper"

# --- neither: black ---------------------------------------------------------
printf "[org/gnome/desktop/background]\npicture-options='none'\n" >"$keyfile"
headless_picture black "$work/black.png"
wayland_run black "the desktop picture is black"

# --- on X11, the saver paints the same wallpaper itself ---------------------
printf "[org/gnome/desktop/background]\npicture-uri='%s'\npicture-options='stretched'\n" "$uri" >"$keyfile"
printf '[tolvi]\nFORCESIZE=0\nFORCECOLORBIT=0\nSNOWNUM=0\nWALLPAPERONLY=1\n[Snow]\nFRAME=0\n' >"$work/tolvi.ini"
headless_picture painted "$work/desk.png"
[ "$(differing "$work/painted-headless.png" "$work/black-headless.png")" -gt 100000 ] ||
  fail "painted: the headless run shows no wallpaper"
saver_shows painted "$work/painted-headless.png" "$work/painted-screen.png" "the headless picture"
! grep -q 'Wayland' "$work/painted.err" || fail "painted: an X11 session taken for a Wayland one"
[ -n "${DESKTOP_TEST_SHOTS:-}" ] && cp "$work/painted-screen.png" "$DESKTOP_TEST_SHOTS/"
echo "painted: the wallpaper of a ${#wall}-byte path, painted on X11 as on the headless back end"
