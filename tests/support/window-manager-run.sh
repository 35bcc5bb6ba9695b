#!/bin/sh
# Runs a command on the X server of $DISPLAY under a window manager (openbox), which maps,
# stacks and focuses the windows the way a desktop does. Without openbox the command runs
# alone, and what it checks of a window manager is skipped.
set -u
manager=""
if command -v openbox >/dev/null 2>&1; then
  openbox --sm-disable >"${HOME:-/tmp}/openbox.log" 2>&1 &
  manager=$!
  # The manager announces itself on the root window once it manages the screen.
  tries=0
  until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do
    tries=$((tries + 1))
    if [ "$tries" -gt 200 ] || ! kill -0 "$manager" 2>/dev/null; then
      echo "window-manager-run: openbox did not start" >&2
      break
    fi
    sleep 0.05
  done
fi
"$@"
status=$?
if [ -n "$manager" ]; then
  kill "$manager" 2>/dev/null
  wait "$manager" 2>/dev/null
fi
exit $status
