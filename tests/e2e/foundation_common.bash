# Shared by the foundation end-to-end scripts: a private copy of the program
# (so tolvi.ini is read and written beside it) and a clean environment.
set -euo pipefail
[ $# -ge 1 ] || { echo "usage: $0 PROGRAM" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$1" "$work/tolvi05.scr"
# Its codec module goes with it, as it lies beside it in the build folder.
if [ -f "$(dirname "$1")/tolvi-codecs.so" ]; then cp "$(dirname "$1")/tolvi-codecs.so" "$work/"; fi
prog="$work/tolvi05.scr"
for name in $(env | sed -n 's/^\(TOLVI_[A-Za-z0-9_]*\)=.*/\1/p'); do unset "$name"; done
export TOLVI_BACKEND=headless
export TOLVI_WININI="$work/win.ini"
export TOLVI_TRACE="$work/trace.txt"

fail() { echo "FAIL: $*" >&2; [ -f "$work/trace.txt" ] && sed 's/^/  trace: /' "$work/trace.txt" >&2; exit 1; }

# run NAME ARGS...: runs the program, keeps its exit code in $rc and its
# standard error in $work/NAME.err; a run that takes over 60 s is a failure.
run() {
  local name=$1; shift
  rm -f "$work/trace.txt"
  set +e
  timeout 60 "$prog" "$@" 2>"$work/$name.err"
  rc=$?
  set -e
  [ "$rc" -ne 124 ] || fail "$name: the program did not end"
}

has_line() { grep -Eq "^[0-9]+ $1\$" "$work/trace.txt"; }
