#!/bin/sh
# Runs one test in a throw-away home: its own HOME, config, data, cache and runtime folders
# (and an empty system config folder standing in for the local machine's settings).
# With --xvfb the test gets a real X server instead of the offscreen platform; with --xvfb-wm
# also a window manager on it.
set -u
root=$(mktemp -d "${TMPDIR:-/tmp}/halvo-test.XXXXXX") || exit 1
trap 'rm -rf "$root"' EXIT INT TERM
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
if [ "${1:-}" = "--xvfb" ]; then
  shift
  export QT_QPA_PLATFORM=xcb
  xvfb-run -a -s "-screen 0 1280x1024x24" "$@"
  status=$?
elif [ "${1:-}" = "--xvfb-wm" ]; then
  shift
  export QT_QPA_PLATFORM=xcb
  xvfb-run -a -s "-screen 0 1280x1024x24" "$(dirname "$0")/window-manager-run.sh" "$@"
  status=$?
else
  export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
  "$@"
  status=$?
fi
exit $status
