#!/bin/bash
# find_game_window.sh SECONDS: prints the id of the game's visible window (titled Ravonik) on
# $DISPLAY once there is one, waiting SECONDS at most; status 1 if none came.
# Each look is a search of its own: xdotool's search ends at an X error when a window it walks
# past goes away meanwhile (a window manager's frame, a window remade for another visual, a
# browser's short-lived windows), so one search that waits with --sync can die at a window that
# comes and goes, long before the game's is up.
set -u
for _ in $(seq $(($1 * 10))); do
  found=$(xdotool search --onlyvisible --name '^Ravonik$' 2>/dev/null | head -1)
  [ -n "$found" ] && echo "$found" && exit 0
  sleep 0.1
done
exit 1
