#!/usr/bin/env bash
# The saver under openbox (tests/e2e/desktop_wm.bash).
wm=openbox
source "$(dirname "$0")/desktop_wm.bash"
