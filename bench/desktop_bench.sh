#!/usr/bin/env bash
# The desktop back end under Xvfb 1920 x 1080 x 24, all figures from one run:
# the presentation alone (with MIT-SHM and without, scaled by XRender and in
# software), a default saver run (30 frames a second, SNOWNUM 5, the
# 640 x 480 x 16 mode shown scaled) beside xsnow showing snow only, both for
# SECONDS (default 60), processor time of the program and of the X server;
# and frames a second of SNOWNUM 100 at 1920 x 1080 x 32 without the limiter.
#
#   bench/desktop_bench.sh [BUILD_DIR] [SECONDS]
set -euo pipefail
build=$(realpath "${1:-build}")
seconds=${2:-60}
work=$(mktemp -d)
xpid=""
trap '[ -n "$xpid" ] && kill "$xpid" 2>/dev/null; rm -rf "$work"' EXIT
exec 5>"$work/display"
Xvfb -displayfd 5 -screen 0 1920x1080x24 -noreset -nolisten tcp >/dev/null 2>&1 &
xpid=$!
exec 5>&-
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
export DISPLAY=":$(head -n1 "$work/display")"
for _ in $(seq 100); do xwininfo -root >/dev/null 2>&1 && break; sleep 0.05; done
convert -size 1920x1080 -depth 8 gradient:'#608040'-'#c0a0e0' "$work/desk.png"
"$build/xtool" root "$work/desk.png"

echo "== presentation alone (300 frames each)"
for mode in "640 480 16" "1920 1080 32"; do
  for way in "" "TOLVI_NO_RENDER=1" "TOLVI_NO_SHM=1"; do
    [ "$mode" = "1920 1080 32" ] && [ "$way" = "TOLVI_NO_RENDER=1" ] && continue
    env $way "$build/desktop_present_bench" $mode 300 "$xpid"
  done
done

# measure NAME SECONDS COMMAND...: runs COMMAND for SECONDS (then SIGTERM),
# prints its processor time and the X server's over the wall time.
measure() {
  python3 - "$xpid" "$@" <<'PY'
import os, resource, signal, subprocess, sys, time
xpid, name, seconds, command = int(sys.argv[1]), sys.argv[2], float(sys.argv[3]), sys.argv[4:]
def server_cpu():
    fields = open(f"/proc/{xpid}/stat").read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")
x0, start = server_cpu(), time.monotonic()
child = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
time.sleep(seconds)
child.send_signal(signal.SIGTERM)
child.wait()
wall, x = time.monotonic() - start, server_cpu() - x0
use = resource.getrusage(resource.RUSAGE_CHILDREN)
own = use.ru_utime + use.ru_stime
print(f"{name}: {100 * own / wall:.2f} % of a core + X server {100 * x / wall:.2f} % = {100 * (own + x) / wall:.2f} %")
PY
}

echo "== a minute of snow: the default saver run beside xsnow (snow only)"
mkdir -p "$work/saver"
cp "$build/tolvi05.scr" "$work/saver/"
measure "tolvi05.scr /s (defaults)" "$seconds" "$work/saver/tolvi05.scr" /s
measure "xsnow (snow only)" "$seconds" /usr/games/xsnow -nosanta -norudolph -notrees -nowind -nometeors -moon 0 \
  -aurora 0 -showbirds 0 -stars 0 -noblowsnow -nomenu -noconfig

echo "== SNOWNUM 100 at 1920 x 1080 x 32, no limiter"
mkdir -p "$work/many"
cp "$build/tolvi05.scr" "$work/many/"
printf '[tolvi]\nFORCESIZE=0\nFORCECOLORBIT=0\nSNOWNUM=10\nSNOWNUMMULTI=10\nFPSLIMITER=0\n' >"$work/many/tolvi.ini"
# Two runs of different lengths: their difference leaves out the start-up.
python3 - "$work/many/tolvi05.scr" <<'PY'
import os, subprocess, sys, time
def run(frames):
    start = time.monotonic()
    subprocess.run([sys.argv[1], "/s"], env=dict(os.environ, TOLVI_MAX_FRAMES=str(frames)),
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    return time.monotonic() - start
short, long = run(300), run(1500)
print(f"SNOWNUM 100, 1920x1080x32: {1200 / (long - short):.0f} frames a second (1200 frames in {long - short:.2f} s)")
PY
