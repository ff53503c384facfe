#!/usr/bin/env bash
# Each run mode starts and ends cleanly with exit code 0.
source "$(dirname "$0")/foundation_common.bash"

TOLVI_MAX_FRAMES=3 run saver /s
[ "$rc" -eq 0 ] || fail "/s exited $rc"
has_line "frames 3" || fail "/s: no 'frames 3' in the trace"
has_line "exit 0" || fail "/s: no 'exit 0' in the trace"
[ ! -e "$work/tolvi.ini" ] || fail "a saver run wrote tolvi.ini"

for line in "/S" "x" "/a"; do
  TOLVI_MAX_FRAMES=2 run saver-other "$line"
  [ "$rc" -eq 0 ] && has_line "frames 2" || fail "'$line' did not run the saver"
done

TOLVI_MAX_FRAMES=50 run settings /c
[ "$rc" -eq 0 ] || fail "/c exited $rc"
has_line "exit 0" || fail "/c: no 'exit 0' in the trace"
TOLVI_MAX_FRAMES=50 run settings-empty
[ "$rc" -eq 0 ] && has_line "exit 0" || fail "the empty command line did not end cleanly"

# A preview runs until its host window goes away.
printf '200 hostclose 77\n' >"$work/input.txt"
TOLVI_HOSTS=77:152x112 TOLVI_INPUT="$work/input.txt" TOLVI_MAX_FRAMES=100000 run preview /p 77
[ "$rc" -eq 0 ] || fail "/p 77 exited $rc"
has_line "exit 0" || fail "/p: no 'exit 0' in the trace"
frames=$(sed -n 's/^[0-9]* frames \([0-9]*\)$/\1/p' "$work/trace.txt")
[ -n "$frames" ] && [ "$frames" -gt 0 ] && [ "$frames" -lt 100000 ] || fail "/p: ran $frames frames, not until the host closed"

# A preview of a window that does not exist ends at once.
TOLVI_MAX_FRAMES=100000 run preview-missing /p 1234
[ "$rc" -eq 0 ] && has_line "exit 0" || fail "/p 1234 without the host did not end cleanly"

# A preview on an 8-bit desktop ends without a message; the settings run says why.
TOLVI_SCREEN=640x480x8 TOLVI_HOSTS=77:152x112 TOLVI_MAX_FRAMES=100 run preview-8bit /p 77
[ "$rc" -eq 0 ] || fail "8-bit preview exited $rc"
! grep -q ' box ' "$work/trace.txt" || fail "8-bit preview showed a box"
TOLVI_SCREEN=640x480x8 TOLVI_MAX_FRAMES=100 run settings-8bit /c
[ "$rc" -eq 0 ] || fail "8-bit settings exited $rc"
grep -q ' box メッセージ | デスクトップが ハイカラー 以下の時は設定できません' "$work/trace.txt" ||
  fail "8-bit settings run did not show its message"
echo ok
