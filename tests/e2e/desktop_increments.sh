#!/usr/bin/env bash
# Frame by frame, the desktop back end puts only the blocks of the picture
# that changed: after frames of small changes (and one without any, one of
# all), the screen holds exactly what a presentation of the whole picture
# gives. Unscaled in 32 bits, scaled by XRender and in software from 16 bits,
# through MIT-SHM and without it.
source "$(dirname "$0")/desktop_common.bash"
check=$(dirname "$1")/present_check
[ -x "$check" ] || { echo "SKIP: no present_check beside the program"; exit 0; }
start_x 1280x1024x24
for way in "" "TOLVI_NO_RENDER=1" "TOLVI_NO_SHM=1"; do
  for mode in "1280 1024 32" "640 480 16" "800 600 32"; do
    env $way "$check" $mode 60 >"$work/check.out" 2>"$work/check.err" ||
      fail "${way:-MIT-SHM, XRender}, $mode: $(cat "$work/check.out" "$work/check.err")"
    cat "$work/check.out"
  done
done
