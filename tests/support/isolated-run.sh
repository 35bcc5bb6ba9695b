#!/bin/sh
# Runs one test in a throw-away home: its own HOME, config, data, cache and runtime folders
# (and an empty system config folder standing in for the local machine's settings).
# With --xvfb the test gets a real X server instead of the offscreen platform; with --xvfb-wm
# also a window manager on it.
set -u
here=$(cd "$(dirname "$0")" && pwd)
root=$(mktemp -d "${TMPDIR:-/tmp}/halvo-test.XXXXXX") || exit 1
xvfb=""
trap '[ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null; rm -rf "$root"' EXIT INT TERM
export HOME="$root/home"
export XDG_CONFIG_HOME="$HOME/.config"
export XDG_DATA_HOME="$HOME/.local/share"
export XDG_CACHE_HOME="$HOME/.cache"
export XDG_RUNTIME_DIR="$root/run"
export XDG_CONFIG_DIRS="$root/etc-xdg"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR" "$XDG_CONFIG_DIRS" "$HOME/Documents"
chmod 700 "$XDG_RUNTIME_DIR"
unset XDG_DOCUMENTS_DIR
cd "$root" || exit 1

# Runs the command on an X server of its own. Xvfb picks a free display itself and names it
# (-displayfd), so that servers which tests running alongside start never share a number
# (xvfb-run -a could give two of them the same one, and one test's windows then went to the
# other's server or to none). Only this user's local clients reach it (no TCP).
on_xvfb() {
  : >"$root/display"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$root/display" >"$root/xvfb.log" 2>&1 &
  xvfb=$!
  tries=0
  until [ "$(wc -l <"$root/display")" -ge 1 ]; do
    tries=$((tries + 1))
    if [ "$tries" -gt 600 ] || ! kill -0 "$xvfb" 2>/dev/null; then
      echo "isolated-run: Xvfb did not start" >&2
      cat "$root/xvfb.log" >&2
      return 1
    fi
    sleep 0.05
  done
  DISPLAY=":$(head -n 1 "$root/display")"
  export DISPLAY
  "$@"
  ran=$?
  kill "$xvfb" 2>/dev/null
  wait "$xvfb" 2>/dev/null
  xvfb=""
  return $ran
}

if [ "${1:-}" = "--xvfb" ]; then
  shift
  export QT_QPA_PLATFORM=xcb
  on_xvfb "$@"
  status=$?
elif [ "${1:-}" = "--xvfb-wm" ]; then
  shift
  export QT_QPA_PLATFORM=xcb
  on_xvfb "$here/window-manager-run.sh" "$@"
  status=$?
else
  export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
  "$@"
  status=$?
fi
exit $status
