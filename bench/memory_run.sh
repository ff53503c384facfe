#!/usr/bin/env bash
# A long saver run on the virtual clock, measured from outside: resident
# memory (VmRSS) and open descriptors, sampled while it runs. The display is
# lost every LOSE frames, so every restore path runs again and again.
#   bench/memory_run.sh [PROGRAM] [FRAMES] [LOSE] [SCREEN]
# Defaults: build/tolvi05.scr, 100000 frames, a loss every 100, 1920x1080x32.
# Prints one line per sample (seconds, VmRSS in KiB, descriptors) and a
# summary; fails when memory grew by more than 5 % between the first tenth of
# the run and its end, or when the descriptors changed.
set -euo pipefail
cd "$(dirname "$0")/.."
program=$(realpath "${1:-build/tolvi05.scr}")
frames=${2:-100000}
lose=${3:-100}
screen=${4:-1920x1080x32}
interval=${SAMPLE_SECONDS:-2}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$program" "$work/tolvi05.scr"
bits=${screen##*x}
printf '[tolvi]\r\nFORCESIZE=0\r\nCOLORBIT=%s\r\n' "$bits" >"$work/tolvi.ini"

start=$(date +%s)
TOLVI_BACKEND=headless TOLVI_CLOCK=virtual TOLVI_SEED=1 TOLVI_SCREEN="$screen" TOLVI_MAX_FRAMES="$frames" \
  TOLVI_LOSE_SURFACES="$lose" "$work/tolvi05.scr" /s &
pid=$!
samples="$work/samples"
: >"$samples"
while kill -0 "$pid" 2>/dev/null; do
  rss=$(awk '/^VmRSS:/ {print $2}' "/proc/$pid/status" 2>/dev/null || true)
  fds=$(ls "/proc/$pid/fd" 2>/dev/null | wc -l || true)
  [ -n "$rss" ] && echo "$(( $(date +%s) - start )) $rss $fds" | tee -a "$samples"
  sleep "$interval"
done
wait "$pid"
status=$?
seconds=$(( $(date +%s) - start ))

python3 - "$samples" "$frames" "$lose" "$screen" "$seconds" "$status" <<'EOF'
import sys
path, frames, lose, screen, seconds, status = sys.argv[1:]
rows = [tuple(map(int, line.split())) for line in open(path) if line.strip()]
if len(rows) < 10:
    sys.exit("too few samples (%d): the run was too short to judge" % len(rows))
tenth = rows[len(rows) // 10]
last = rows[-1]
peak = max(r[1] for r in rows)
fds = sorted({r[2] for r in rows[1:]})
growth = (last[1] - tenth[1]) / tenth[1] * 100
print("run: %s frames at %s, surfaces lost every %s frames, %s s, exit %s" % (frames, screen, lose, seconds, status))
print("VmRSS KiB: first %d, at a tenth (%d s) %d, last (%d s) %d, peak %d; growth %.2f %%"
      % (rows[0][1], tenth[0], tenth[1], last[0], last[1], peak, growth))
print("descriptors while running: %s" % ", ".join(map(str, fds)))
ok = int(status) == 0 and growth <= 5 and len(fds) == 1
print("memory flat and no descriptor opened: %s" % ("yes" if ok else "NO"))
sys.exit(0 if ok else 1)
EOF
