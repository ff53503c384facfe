#!/usr/bin/env bash
# The saver under metacity (tests/e2e/desktop_wm.bash).
wm=metacity
source "$(dirname "$0")/desktop_wm.bash"
