#!/usr/bin/env bash
# scripts/screenshots.sh BUILD_DIR
# Pictures of what the user sees, for the README: the recorder beside the simulated Skype in a
# throw-away profile, on a private X server, in the middle of a recorded call. Writes
# docs/screenshots/main-window.png at scale 1, main-window@1.5x.png and main-window@2x.png with
# QT_SCALE_FACTOR=1.5 and 2, the main window before any call (Record and Pause disabled,
# main-window-idle*.png), the three pages of the options dialog (options-general,
# options-recording, options-quality), the About box (about-box*.png) and the history window,
# as wide as the main window, with a few sample recordings (history-window*.png), also with the
# keyboard focus on a group row (history-keyboard*.png), and the main window with its history
# open during a call in a browser on a private sound server (desktop-call*.png).
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "$1")
out=$PWD/docs/screenshots
mkdir -p "$out"

if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
    exec dbus-run-session -- "$0" "$@"
fi

# The recorder listens on fixed ports; tests on this machine hold this lock while they use them.
exec 9>"${TMPDIR:-/tmp}/ovento-test-audio-ports.lock"
flock -w 900 9 || echo "The audio ports stay busy; pictures may show the port message" >&2

source scripts/sound-server.sh
work=$(mktemp -d /tmp/ovento-shots.XXXXXX)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# A display number nobody uses; Xvfb tells when it is ready through -displayfd.
Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
for _ in $(seq 1 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=:$(cat "$work/display")
export QT_QPA_PLATFORM=xcb

# A fresh profile with automatic recording, and the recorder started in it ($recorder).
start_recorder() {
    local profile=$1
    export HOME=$profile/home XDG_CONFIG_HOME=$profile/home/.config
    export XDG_DATA_HOME=$profile/home/.local/share XDG_RUNTIME_DIR=$profile/run
    mkdir -p "$XDG_CONFIG_HOME/Ovento" "$XDG_DATA_HOME" "$HOME/Documents"
    mkdir -m 700 -p "$XDG_RUNTIME_DIR"
    printf '[software\\Ovento\\config]\nrectype = binary:01\n' >"$XDG_CONFIG_HOME/Ovento/registry.conf"

    "$build/app/ovento-recorder" >"$profile/recorder.log" 2>&1 &
    recorder=$!
    pids+=($recorder)
}

# The first shown window with this title, once it is there.
find_window() {
    local title=$1 window=""
    for _ in $(seq 1 100); do
        window=$(xwininfo -root -tree | awk -v t="\"$title\"" 'index($0, t) && / [0-9]+x[0-9]+\+/ && !/ 1x1\+/ {print $1; exit}')
        [ -n "$window" ] && break
        sleep 0.1
    done
    echo "$window"
}

# One recorder run; the picture is taken once the call's MP3 file has grown for a while, so the
# meters and the status line show the recording.
shoot() {
    local name=$1 profile=$work/$1
    start_recorder "$profile"
    "$build/tools/skype-sim/skype-sim" --demo-call 30 >"$profile/skype-sim.log" 2>&1 &
    local sim=$!
    pids+=($sim)

    local mp3=""
    for _ in $(seq 1 300); do
        mp3=$(find "$HOME" -name '*.mp3' -size +8k 2>/dev/null | head -n 1)
        [ -n "$mp3" ] && break
        sleep 0.1
    done
    if [ -z "$mp3" ]; then
        echo "No recording started for $name; the simulated Skype said:" >&2
        cat "$profile/skype-sim.log" >&2
        exit 1
    fi
    sleep 1
    local window
    window=$(find_window "Ovento Recorder")
    import -window "$window" "$out/$name.png"
    echo "Wrote $out/$name.png"
    kill -TERM "$recorder" "$sim" 2>/dev/null || true
    wait "$recorder" "$sim" 2>/dev/null || true
}

# The recorder alone, before Skype is found: Record and Pause are disabled.
shoot_idle() {
    local name=$1 profile=$work/$1
    start_recorder "$profile"
    local window
    window=$(find_window "Ovento Recorder")
    sleep 1
    import -window "$window" "$out/$name.png"
    echo "Wrote $out/$name.png"
    kill -TERM "$recorder" 2>/dev/null || true
    wait "$recorder" 2>/dev/null || true
}

# A call in another program: a browser stand-in (call-sim named "Firefox") on a private sound
# server. A short first call leaves an entry in the history; during the second, the History
# button (centred at 259,49 of the window in unscaled pixels) opens the history docked under the
# window, and the picture takes both.
shoot_desktop_call() {
    local name=$1 scale=$2 profile=$work/$1
    start_sound_server "$profile/pulse"
    pids+=($sound_server)
    start_recorder "$profile"
    "$build/tools/call-sim/call-sim" --name Firefox --tone 440 --sink speaker --record-from mic \
        --seconds 2 >/dev/null 2>&1
    wait_for_file "$HOME/.local/share/Ovento/record.xml"
    "$build/tools/call-sim/call-sim" --name voice --tone 1000 --sink voice --seconds 30 \
        >/dev/null 2>&1 &
    pids+=($!)
    "$build/tools/call-sim/call-sim" --name Firefox --tone 440 --sink speaker --record-from mic \
        --seconds 30 >/dev/null 2>&1 &
    pids+=($!)
    wait_for_file "$(ls -d "$HOME"/Documents/Ovento)" 2
    sleep 2
    local window history
    window=$(find_window "Ovento Recorder")
    xdotool mousemove --window "$window" $((259 * scale)) $((49 * scale)) click 1
    history=$(find_window "History")
    sleep 1
    import -window root -crop "$(both_windows "$window" "$history")" +repage "$out/$name.png"
    echo "Wrote $out/$name.png"
    kill -TERM "$recorder" 2>/dev/null || true
    wait "$recorder" 2>/dev/null || true
    kill "$sound_server" 2>/dev/null || true
    unset PULSE_SERVER
}

# Waits until PATH exists (a folder: until it holds COUNT MP3 files).
wait_for_file() {
    local path=$1 count=${2:-0}
    for _ in $(seq 1 300); do
        if [ -d "$path" ]; then
            [ "$(find "$path" -name '*.mp3' -size +8k | wc -l)" -ge "$count" ] && return 0
        elif [ -e "$path" ]; then
            return 0
        fi
        sleep 0.1
    done
    echo "Waited in vain for $path" >&2
    exit 1
}

# The screen rectangle (WxH+X+Y) that holds both windows.
both_windows() {
    local geometry
    geometry=$(for w in "$@"; do
        xwininfo -id "$w" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
            /Width:/ {w=$NF} /Height:/ {h=$NF} END {print x, y, x + w, y + h}'
    done)
    awk 'NR == 1 || $1 < l {l=$1} NR == 1 || $2 < t {t=$2} $3 > r {r=$3} $4 > b {b=$4}
        END {printf "%dx%d+%d+%d", r - l, b - t, l, t}' <<<"$geometry"
}

# The Options button (centred at 289,49 of the window in unscaled pixels) opens the dialog with its tab
# row focused; the arrow key brings up the next page.
shoot_options() {
    local suffix=$1 scale=$2 profile=$work/options$1
    start_recorder "$profile"
    local window options
    window=$(find_window "Ovento Recorder")
    sleep 1
    xdotool mousemove --window "$window" $((289 * scale)) $((49 * scale)) click 1
    options=$(find_window "Options")
    if [ -z "$options" ]; then
        echo "The options dialog did not open" >&2
        exit 1
    fi
    sleep 0.5
    xdotool windowfocus "$options"
    for page in general recording quality; do
        import -window "$options" "$out/options-$page$suffix.png"
        echo "Wrote $out/options-$page$suffix.png"
        xdotool key Right
        sleep 0.5
    done
    kill -TERM "$recorder" 2>/dev/null || true
    wait "$recorder" 2>/dev/null || true
}

for scale in 1 1.5 2; do
    suffix=$(case $scale in 1) ;; 2) echo @2x ;; *) echo "@${scale}x" ;; esac)
    QT_SCALE_FACTOR=$scale shoot "main-window$suffix"
    QT_SCALE_FACTOR=$scale shoot_idle "main-window-idle$suffix"
    for shot in about:about-box history:history-window history-keyboard:history-keyboard; do
        name=${shot#*:}$suffix
        QT_SCALE_FACTOR=$scale "$build/tools/window-shot/window-shot" "${shot%%:*}" "$out/$name.png"
        echo "Wrote $out/$name.png"
    done
done
QT_SCALE_FACTOR=1 shoot_desktop_call desktop-call 1
QT_SCALE_FACTOR=2 shoot_desktop_call desktop-call@2x 2
QT_SCALE_FACTOR=1 shoot_options "" 1
QT_SCALE_FACTOR=2 shoot_options @2x 2
