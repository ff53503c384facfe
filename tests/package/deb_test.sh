#!/usr/bin/env bash
# The Debian package as a user gets it: built from this build folder, its
# contents and control fields, lintian, and the program run from the unpacked
# package in a read-only tree by a user with a home of their own (never
# installed into this machine). The settings must be written and read under
# that home; the tree must not change.
set -euo pipefail
build=${1:?usage: deb_test.sh BUILD_DIR}
build=$(cd "$build" && pwd)
work=$(mktemp -d)
chmod 755 "$work"
trap 'chmod -R u+w "$work" 2>/dev/null; rm -rf "$work"' EXIT
for name in $(env | sed -n 's/^\(TOLVI_[A-Za-z0-9_]*\)=.*/\1/p'); do unset "$name"; done

fail() { echo "FAIL: $*" >&2; exit 1; }

# --- build ------------------------------------------------------------------
(cd "$build" && cpack -G DEB -B "$work/cpack" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log" >&2; fail "cpack"; }
deb=$(ls "$work"/cpack/*.deb)
[ "$(dpkg-deb -f "$deb" Package)" = tolvi ] || fail "package name"
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libc6 libgdk-pixbuf libpango libcairo2 libfontconfig1; do
  grep -q "$lib" <<<"$depends" || fail "Depends lacks $lib: $depends"
done

# --- contents ---------------------------------------------------------------
dpkg-deb --contents "$deb" | awk '{ $1=$2=$3=$4=$5=""; sub(/^ +/, ""); print }' >"$work/contents"
expect=(
  "./usr/bin/tolvi05.scr"
  "./usr/bin/tolvi -> tolvi05.scr"
  "./usr/lib/tolvi/tolvi-codecs.so"
  "./usr/libexec/xscreensaver/tolvi -> ../../bin/tolvi05.scr"
  "./usr/share/xscreensaver/config/tolvi.xml"
  "./usr/share/applications/tolvi.desktop"
  "./usr/share/applications/tolvi-settings.desktop"
  "./usr/share/man/man6/tolvi05.scr.6.gz"
  "./usr/share/man/man6/tolvi.6.gz -> tolvi05.scr.6.gz"
  "./usr/share/doc/tolvi/copyright"
  "./usr/share/doc/tolvi/changelog.gz"
)
for size in 16 22 24 32 48 64 128 256; do expect+=("./usr/share/icons/hicolor/${size}x${size}/apps/tolvi.png"); done
for entry in "${expect[@]}"; do
  grep -qxF "$entry" "$work/contents" || { cat "$work/contents" >&2; fail "the package lacks $entry"; }
done

# --- lintian: no errors -----------------------------------------------------
lintian --tag-display-limit 0 "$deb" >"$work/lintian" 2>&1 || true

if grep -q '^E:' "$work/lintian"; then cat "$work/lintian" >&2; fail "lintian reports errors"; fi

# --- unpacked, read-only, run by a user with a home of their own -------------
tree="$work/tree"
dpkg-deb -x "$deb" "$tree"
home="$work/home"
mkdir -p "$home"
as_user=()
if [ "$(id -u)" -eq 0 ]; then
  chown 65534:65534 "$home"
  as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
fi
snapshot() { (cd "$tree" && find . -printf '%p %y %m %s %l\n' | sort && find . -type f -exec md5sum {} + | sort); }
chmod -R a-w "$tree"
snapshot >"$work/before"

# run NAME ARGS...: the installed program as that user, headless.
run() {
  local name=$1; shift
  set +e
  env -i PATH=/usr/bin:/bin HOME="$home" TOLVI_BACKEND=headless TOLVI_TRACE="$home/$name.trace" \
    TOLVI_WININI="$home/win.ini" ${input:+TOLVI_INPUT=$input} ${dialog:+TOLVI_DIALOG=$dialog} TOLVI_COMPRESSOR=mjpeg \
    TOLVI_MAX_FRAMES="${frames:-40}" \
    timeout 60 "${as_user[@]}" "$tree/usr/bin/tolvi" "$@" 2>"$work/$name.err"
  rc=$?
  set -e
  [ "$rc" -eq 0 ] || { cat "$work/$name.err" >&2; fail "$name: exit $rc"; }
}
frames_of() { sed -n 's/^[0-9]* frames \([0-9]*\)$/\1/p' "$home/$1.trace"; }

# Writes: the settings dialog's OK saves into the user's folder, made for it.
ini="$home/.config/tolvi/tolvi.ini"
printf 'slider 1010 7\npress 1\n' >"$work/ok.txt"
chmod 644 "$work/ok.txt"
dialog="$work/ok.txt" run settings-ok /c
[ -f "$ini" ] || fail "OK wrote no tolvi.ini under the home"
grep -q '^SNOWNUM=' "$ini" && grep -q '^CHECKMOUSE=1' "$ini" || fail "the saved tolvi.ini lacks its keys: $(cat "$ini")"
[ "$(stat -c %a "$home/.config/tolvi")" = 700 ] || fail "the settings folder is not the user's alone"

# Reads: the mouse ends a run, unless the user's tolvi.ini says otherwise.
printf '10 mousemove 5 5\n20 mousemove 40 40\n30 mousemove 90 90\n' >"$work/mouse.txt"
chmod 644 "$work/mouse.txt"
input="$work/mouse.txt" run mouse-ends /s
[ "$(frames_of mouse-ends)" -lt 40 ] || fail "the mouse did not end the run"
"${as_user[@]}" sed -i 's/^CHECKMOUSE=1/CHECKMOUSE=0/; s/^SHOWCAUTION=1/SHOWCAUTION=0/' "$ini"
input="$work/mouse.txt" run mouse-kept /s
[ "$(frames_of mouse-kept)" -eq 40 ] || fail "the user's tolvi.ini was not read"

# The movie goes to the user's videos folder, as user-dirs.dirs names it.
printf 'XDG_VIDEOS_DIR="$HOME/Filme"\n' | "${as_user[@]}" tee "$home/.config/user-dirs.dirs" >/dev/null
"${as_user[@]}" sed -i 's/^SAVEAVI=0/SAVEAVI=1/' "$ini"
printf '500 key Escape\n' >"$work/escape.txt"
chmod 644 "$work/escape.txt"
input="$work/escape.txt" frames=200 run movie /s
[ -s "$home/Filme/tolvi.avi" ] || fail "no movie in the user's videos folder"
[ ! -e "$home/Videos" ] || fail "the movie went to ~/Videos despite user-dirs.dirs"
if command -v ffprobe >/dev/null; then
  [ "$(ffprobe -v error -show_entries stream=codec_type -of csv=p=0 "$home/Filme/tolvi.avi")" = video ] ||
    fail "the movie in the videos folder does not read back"
fi

snapshot >"$work/after"
diff "$work/before" "$work/after" >&2 || fail "a run changed the installed tree"
echo ok
