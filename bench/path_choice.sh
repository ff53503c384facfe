#!/usr/bin/env bash
# How steadily the calibration picks its paths: the scene benchmark RUNS times
# (default 15), each a fresh start with its own six calibration frames, and
# per screen how often each choice came out (copy path, back surface cleaned
# by rectangles, work buffer restored by rectangles), with the frame's cost
# beside a cold memcpy of one frame.
#
#   bench/path_choice.sh [build/tolvi_bench] [RUNS]
set -euo pipefail
bench=${1:-build/tolvi_bench}
runs=${2:-15}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
for ((i = 0; i < runs; ++i)); do
    "$bench" --benchmark_filter='SceneFrame' --benchmark_format=json >"$out/run$i.json" 2>/dev/null
done
python3 - "$out" <<'EOF'
import collections, glob, json, sys
choices = collections.defaultdict(collections.Counter)
ratios = collections.defaultdict(list)
for path in sorted(glob.glob(sys.argv[1] + "/run*.json")):
    for b in json.load(open(path))["benchmarks"]:
        name = b["name"].split("/min_time")[0].replace("SceneFrame/", "")
        key = "copy_path=%d back_by_rects=%d work_by_rects=%d" % (b["copy_path"], b["back_by_rects"], b["work_by_rects"])
        choices[name][key] += 1
        ratios[name].append(b["x_cold"])
for name, counts in choices.items():
    r = sorted(ratios[name])
    for key, n in counts.most_common():
        print(f"{name:28} {n:2} of {sum(counts.values())}: {key}")
    print(f"{name:28} x cold memcpy: median {r[len(r) // 2]:.2f}, range {r[0]:.2f}-{r[-1]:.2f}")
EOF
