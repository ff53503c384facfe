#!/usr/bin/env bash
# xscreensaver's command line on the headless back end: its options override
# tolvi.ini for the run only, and SIGTERM ends a run through its usual exit.
source "$(dirname "$0")/foundation_common.bash"

printf '[tolvi]\r\nFPSLIMITFRAME=30\r\nSNOWNUM=2\r\n' >"$work/tolvi.ini"
before=$(cksum <"$work/tolvi.ini")
end_time() { sed -n 's/^\([0-9]*\) frames 30$/\1/p' "$work/trace.txt"; }

# 30 frames: about a second at the file's 30 per second, three at --delay
# 100000 (10 per second), far less with --delay 0 (no limit).
TOLVI_MAX_FRAMES=30 run file /s
file_ms=$(end_time)
TOLVI_MAX_FRAMES=30 run slow --root --delay 100000 --snow 0
slow_ms=$(end_time)
TOLVI_MAX_FRAMES=30 XSCREENSAVER_WINDOW=0x400007 run unlimited -root -delay 0 -fps
fast_ms=$(end_time)
[ -n "$file_ms" ] && [ -n "$slow_ms" ] && [ -n "$fast_ms" ] || fail "a run did not reach 30 frames"
[ "$file_ms" -ge 900 ] && [ "$file_ms" -le 1200 ] || fail "30 frames from the file's limit took $file_ms ms"
[ "$slow_ms" -ge 2900 ] && [ "$slow_ms" -le 3300 ] || fail "30 frames at --delay 100000 took $slow_ms ms"
[ "$fast_ms" -lt 500 ] || fail "30 frames at --delay 0 took $fast_ms ms"
[ "$(cksum <"$work/tolvi.ini")" = "$before" ] || fail "a hack run wrote tolvi.ini"

# A command line that is not wholly xscreensaver's keeps the saver's meaning:
# "--root /s" is a saver run with the file's limit.
TOLVI_MAX_FRAMES=30 run mixed --root --delay 100000 /s
[ "$(end_time)" -le 1200 ] || fail "'--root --delay 100000 /s' took the hack's delay"

# SIGTERM while the saver runs on the real clock: the run ends as if closed
# from outside, with its exit line.
rm -f "$work/trace.txt"
TOLVI_CLOCK=real "$prog" --root 2>"$work/term.err" &
pid=$!
for _ in $(seq 1 100); do grep -q "window show" "$work/trace.txt" 2>/dev/null && break; sleep 0.05; done
kill -TERM "$pid"
for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
if kill -0 "$pid" 2>/dev/null; then kill -KILL "$pid"; fail "SIGTERM did not end the run"; fi
wait "$pid" || fail "exit code $? after SIGTERM"
has_line "exit 0" || fail "the run did not end through its exit path"
echo ok
