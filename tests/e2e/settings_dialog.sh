#!/usr/bin/env bash
# A settings run driven by dialog actions: OK writes tolvi.ini, Cancel and the
# close button leave it alone, a bad action line is reported by its number,
# and the trace ends with the controls' states.
source "$(dirname "$0")/foundation_common.bash" "$@"

cat >"$work/ok.txt" <<'ACTIONS'
slider 1010 7
select 1014 x3
wiggle 3
check 1001 0
check 1008 1
slider 1005 2
press 1
ACTIONS
TOLVI_DIALOG="$work/ok.txt" run ok /c
[ "$rc" -eq 0 ] || fail "OK run exited $rc"
grep -q "TOLVI_DIALOG line 3: unknown action 'wiggle'; skipped" "$work/ok.err" || fail "bad line not reported: $(cat "$work/ok.err")"
ini=$(tr -d '\r' <"$work/tolvi.ini")
for kv in SNOWNUM=7 SNOWNUMMULTI=3 USEDESKTOP=0 GRAYSCALE=0 CPUUSE=2; do
  grep -qx "$kv" <<<"$ini" || fail "tolvi.ini lacks $kv"
done
grep -q '^res00=' <<<"$ini" || fail "the display's mode list was not written"
has_line "control 1010 position 7" || fail "no trace line for the amount slider"
has_line "control 1014 selected x3" || fail "no trace line for the multiplier"
has_line "control 1008 checked 0" || fail "a greyed box took a click"

cp "$work/tolvi.ini" "$work/before.ini"
for end in "press 2" "key Escape" "close"; do
  printf 'slider 1005 9\n%s\n' "$end" >"$work/end.txt"
  TOLVI_DIALOG="$work/end.txt" run cancel /c
  [ "$rc" -eq 0 ] || fail "'$end' exited $rc"
  cmp -s "$work/tolvi.ini" "$work/before.ini" || fail "'$end' changed tolvi.ini"
  has_line "control 1005 position 9" || fail "'$end': no trace line for the processor slider"
done
echo "settings dialog: ok"
