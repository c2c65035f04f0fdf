#!/bin/sh
# Runs a command on a private X server, for tests that need real window placement (the
# offscreen platform has no window system to place windows). Usage: with-xvfb.sh COMMAND...
set -u
work=$(mktemp -d)
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/log" &
server=$!
trap 'kill $server 2>/dev/null; wait $server 2>/dev/null; rm -rf "$work"' EXIT
tries=0
while [ ! -s "$work/display" ] && [ $tries -lt 200 ] && kill -0 $server 2>/dev/null; do
    sleep 0.05
    tries=$((tries + 1))
done
if [ ! -s "$work/display" ]; then
    echo "with-xvfb.sh: the X server did not start" >&2
    cat "$work/log" >&2
    exit 1
fi
DISPLAY=:$(head -n 1 "$work/display") QT_QPA_PLATFORM=xcb "$@"
