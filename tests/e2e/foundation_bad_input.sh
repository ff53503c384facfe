#!/usr/bin/env bash
# Broken controls and a broken settings file never stop a run.
source "$(dirname "$0")/foundation_common.bash"

TOLVI_SCREEN=banana TOLVI_CLOCK=sideways TOLVI_SEED=-1 TOLVI_HOSTS=x TOLVI_MAX_FRAMES=3 run bad-env /s
[ "$rc" -eq 0 ] || fail "bad controls: exit $rc"
for name in TOLVI_SCREEN TOLVI_CLOCK TOLVI_SEED TOLVI_HOSTS; do
  grep -q "$name" "$work/bad-env.err" || fail "$name was not reported on standard error"
done
has_line "frames 3" || fail "bad controls: the run did not go on with the defaults"

printf 'not a script line\n100 key NoSuchKey\n' >"$work/input.txt"
TOLVI_INPUT="$work/input.txt" TOLVI_MAX_FRAMES=3 run bad-script /s
[ "$rc" -eq 0 ] && has_line "frames 3" || fail "a bad input script stopped the run"
[ -s "$work/bad-script.err" ] || fail "a bad input script was not reported"

# Binary garbage as tolvi.ini and as win.ini (the same bytes on every run).
RANDOM=20240601
garbage=""
for _ in $(seq 1 3000); do garbage+=$(printf '\\%03o' $((RANDOM % 256))); done
printf "$garbage" >"$work/tolvi.ini"
printf '[tolvi]\n' >>"$work/tolvi.ini"
printf "$garbage" >>"$work/tolvi.ini"
cp "$work/tolvi.ini" "$work/win.ini"
before=$(cksum <"$work/tolvi.ini")
for line in /s /c "/p 77"; do
  printf '100 hostclose 77\n' >"$work/host.txt"
  TOLVI_HOSTS=77:152x112 TOLVI_INPUT="$work/host.txt" TOLVI_MAX_FRAMES=20 run garbage $line
  [ "$rc" -eq 0 ] && has_line "exit 0" || fail "garbage settings, '$line': exit $rc"
done
[ "$(cksum <"$work/tolvi.ini")" = "$before" ] || fail "a run changed the garbage tolvi.ini"

# A tolvi.ini that is a folder.
rm -f "$work/tolvi.ini"; mkdir "$work/tolvi.ini"
TOLVI_MAX_FRAMES=3 run ini-folder /s
[ "$rc" -eq 0 ] && has_line "frames 3" || fail "tolvi.ini as a folder: exit $rc"
echo ok
