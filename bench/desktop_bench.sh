#!/usr/bin/env bash
# The desktop back end under Xvfb 1920 x 1080 x 24, all figures from one run:
# the presentation alone (with MIT-SHM and without, scaled by XRender and in
# software), a default saver run (30 frames a second, SNOWNUM 5, the
# 640 x 480 x 16 mode shown scaled) beside xsnow showing snow only, both for
# SECONDS (default 60), processor time of the program and of the X server;
# and frames a second of SNOWNUM 100 (and 0) at 1920 x 1080 x 32 without the
# limiter.
#
# The two programs' figures move together with the machine's load (both are
# mostly the X server's memory traffic), so they take ROUNDS (default 3)
# turns of SECONDS each, saver and xsnow one after the other, each start-up
# included: the ratio of each turn's pair and their median are printed, and
# the sums over all turns.
#
#   bench/desktop_bench.sh [BUILD_DIR] [SECONDS] [ROUNDS]
set -euo pipefail
build=$(realpath "${1:-build}")
seconds=${2:-60}
rounds=${3:-3}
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
    # Unscaled, only what changed is put: a band of the picture, or all of it.
    for change in band whole; do
      [ "$mode" = "640 480 16" ] && [ "$change" = whole ] && continue
      env $way "$build/desktop_present_bench" $mode 300 "$xpid" $change
    done
  done
done

echo "== a minute of snow: the default saver run beside xsnow (snow only), $rounds turns of each"
mkdir -p "$work/saver"
cp "$build/tolvi05.scr" "$work/saver/"
# Each program runs for its share of the time (then SIGTERM), start-up
# included; its processor time and the X server's over the wall time.
python3 - "$xpid" "$seconds" "$rounds" "$work/saver/tolvi05.scr" <<'PY'
import os, signal, statistics, subprocess, sys, time
xpid, seconds, rounds, saver = int(sys.argv[1]), float(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
xsnow = ["/usr/games/xsnow", "-nosanta", "-norudolph", "-notrees", "-nowind", "-nometeors", "-moon", "0",
         "-aurora", "0", "-showbirds", "0", "-stars", "0", "-noblowsnow", "-nomenu", "-noconfig"]
def server_cpu():
    fields = open(f"/proc/{xpid}/stat").read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")
def measure(command, length):
    x0, start = server_cpu(), time.monotonic()
    child = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(length)
    child.send_signal(signal.SIGTERM)
    _, _, use = os.wait4(child.pid, 0)
    return time.monotonic() - start, use.ru_utime + use.ru_stime, server_cpu() - x0
totals = {"saver": [0.0, 0.0, 0.0], "xsnow": [0.0, 0.0, 0.0]}
ratios = []
for turn in range(rounds):
    shares = {}
    for name, command in (("saver", [saver, "/s"]), ("xsnow", xsnow)):
        wall, own, x = measure(command, seconds)
        totals[name] = [a + b for a, b in zip(totals[name], (wall, own, x))]
        shares[name] = (own + x) / wall
        print(f"turn {turn + 1}, {name}: {100 * own / wall:.2f} % + X server {100 * x / wall:.2f} % = "
              f"{100 * shares[name]:.2f} %")
    ratios.append(shares["saver"] / shares["xsnow"])
for name, label in (("saver", "tolvi05.scr /s (defaults)"), ("xsnow", "xsnow (snow only)")):
    wall, own, x = totals[name]
    print(f"{label}: {100 * own / wall:.2f} % of a core + X server {100 * x / wall:.2f} % = "
          f"{100 * (own + x) / wall:.2f} %")
print("saver against xsnow, each turn: " + ", ".join(f"{r:.2f}" for r in ratios) +
      f"; median {statistics.median(ratios):.2f}")
PY

echo "== SNOWNUM 100 and 0 at 1920 x 1080 x 32, no limiter"
for count in "10 10" "0 1"; do
  set -- $count
  flakes=$(( $1 * $2 ))
  mkdir -p "$work/many$flakes"
  cp "$build/tolvi05.scr" "$work/many$flakes/"
  printf '[tolvi]\nFORCESIZE=0\nFORCECOLORBIT=0\nSNOWNUM=%s\nSNOWNUMMULTI=%s\nFPSLIMITER=0\n' "$1" "$2" \
    >"$work/many$flakes/tolvi.ini"
  # Two runs of different lengths: their difference leaves out the start-up;
  # processor time of the program and of the X server over those frames.
  python3 - "$work/many$flakes/tolvi05.scr" "$xpid" "$flakes" <<'PY'
import os, resource, subprocess, sys, time
def server_cpu():
    fields = open(f"/proc/{sys.argv[2]}/stat").read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")
def run(frames):
    use0, x0, start = resource.getrusage(resource.RUSAGE_CHILDREN), server_cpu(), time.monotonic()
    subprocess.run([sys.argv[1], "/s"], env=dict(os.environ, TOLVI_MAX_FRAMES=str(frames)),
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    use1 = resource.getrusage(resource.RUSAGE_CHILDREN)
    own = use1.ru_utime + use1.ru_stime - use0.ru_utime - use0.ru_stime
    return time.monotonic() - start, own, server_cpu() - x0
short, long = run(300), run(1500)
wall, own, x = (long[i] - short[i] for i in range(3))
print(f"SNOWNUM {sys.argv[3]}, 1920x1080x32: {1200 / wall:.0f} frames a second (1200 frames in {wall:.2f} s), "
      f"cpu {1000 * own / 1200:.2f} ms + X server {1000 * x / 1200:.2f} ms a frame")
PY
done
