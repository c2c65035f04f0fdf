#!/usr/bin/env bash
# scripts/demo.sh BUILD_DIR|INSTALL_PREFIX [CALL_SECONDS]
# Runs the recorder beside the simulated Skype in a throw-away profile (its own HOME and XDG
# folders, automatic recording on), lets the simulated Skype place one call, and reports what
# was recorded. Then a stand-in call program (call-sim) makes a call on a private sound server
# (PulseAudio), which the recorder records too. The user's own settings and recordings, and the
# user's sound server, are not touched.
set -euo pipefail
build=$(realpath "$1")
seconds=${2:-5}
if [ -x "$build/bin/ovento-recorder" ]; then
    # An installed tree: skype-sim lives in the package's private folder, off the PATH.
    recorder_program=$build/bin/ovento-recorder
    sim_program=$build/libexec/ovento-recorder/skype-sim
    call_program=$build/libexec/ovento-recorder/call-sim
else
    recorder_program=$build/app/ovento-recorder sim_program=$build/tools/skype-sim/skype-sim
    call_program=$build/tools/call-sim/call-sim
fi

if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
    echo "No session bus: starting a private one."
    # Run as root in a container, the bus daemon cannot raise its file limit and says so,
    # harmlessly: that one line is left out.
    exec dbus-run-session -- "$0" "$@" 2> >(grep --line-buffered -v 'Failed to set fd limit' >&2)
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display: the recorder runs offscreen (its window is not shown)."
    export QT_QPA_PLATFORM=offscreen
fi

profile=$(mktemp -d /tmp/ovento-demo.XXXXXX)
export HOME=$profile/home XDG_CONFIG_HOME=$profile/home/.config
export XDG_DATA_HOME=$profile/home/.local/share XDG_RUNTIME_DIR=$profile/run
# No Documents folder: the recorder makes the folders it needs, parents included.
mkdir -p "$XDG_CONFIG_HOME/Ovento" "$XDG_DATA_HOME"
mkdir -m 700 -p "$XDG_RUNTIME_DIR"
cat > "$XDG_CONFIG_HOME/Ovento/registry.conf" <<'CONF'
[software\Ovento\config]
rectype = binary:01
CONF

# A private sound server for the call in another program.
source "$(dirname "$0")/sound-server.sh"
sound_server=""
if [ -x "$call_program" ] && command -v pulseaudio > /dev/null; then
    start_sound_server "$profile/pulse" || echo "The private sound server did not start."
fi

record_xml=$XDG_DATA_HOME/Ovento/record.xml
"$recorder_program" &
recorder=$!
"$sim_program" --demo-call "$seconds" > "$profile/skype-sim.log" 2>&1 &
sim=$!
trap 'kill $sim $recorder $sound_server 2>/dev/null || true' EXIT

# Waits until the history holds COUNT recordings; false when the recorder ended or time ran out.
wait_for_recordings() {
    for _ in $(seq 1 $((seconds * 10 + 300))); do
        [ -f "$record_xml" ] && [ "$(grep -c '<rec' "$record_xml")" -ge "$1" ] && return 0
        kill -0 $recorder 2>/dev/null || { echo "The recorder ended early."; exit 1; }
        sleep 0.1
    done
    return 1
}

# The recording's file, its format, its decoded length and the length its history entry gives.
print_recording() {
    local mp3 entry info rate channels bytes
    mp3=$1 entry=$2
    info=$(mpg123 -t -v "$mp3" 2>&1 | grep -m1 -E '^MPEG' || true)
    rate=$(awk '{print $6}' <<<"$info")
    channels=$([ "$(awk '{print $7}' <<<"$info")" = mono ] && echo 1 || echo 2)
    bytes=$(mpg123 -q -s "$mp3" 2>/dev/null | wc -c)
    echo
    echo "Recorded file:  $mp3"
    echo "Format:         $info"
    echo "Decoded length: $(awk -v b="$bytes" -v r="$rate" -v c="$channels" 'BEGIN { printf "%.2f s", b / (2 * r * c) }')"
    echo "Entry's length: $entry s"
}

echo "Recorder and simulated Skype running; the simulated call lasts $seconds s."
if ! wait_for_recordings 1; then
    echo "No recording was entered in the history; the simulated Skype said:"
    cat "$profile/skype-sim.log"
    exit 1
fi
recordings=1
if [ -n "$sound_server" ]; then
    echo "Now a call in another program (call-sim \"Talkie\") on a private sound server; it lasts $seconds s."
    "$call_program" --name voice --tone 1000 --sink voice --seconds "$seconds" &
    call_start=$(date +%s.%N)
    "$call_program" --name Talkie --tone 440 --sink speaker --record-from mic --seconds "$seconds"
    call_length=$(awk -v a="$call_start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.2f", b - a }')
    if wait_for_recordings 2; then
        recordings=2
    else
        echo "The call in another program was not recorded."
    fi
else
    echo "No call-sim or pulseaudio here: the call in another program is left out."
fi
[ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && sleep 3
kill -TERM $recorder
wait $recorder || true

paste <(sed -n 's:.*<file>\(.*\)</file>.*:\1:p' "$record_xml") \
    <(sed -n 's:.*<duration>\(.*\)</duration>.*:\1:p' "$record_xml") | head -n $recordings |
    while IFS=$'\t' read -r mp3 entry; do
        print_recording "$mp3" "$entry"
    done
[ -n "${call_length:-}" ] && echo && echo "The call in another program lasted $call_length s (from call-sim's start to its end)."
echo "History ($record_xml):"
cat "$record_xml"
echo
