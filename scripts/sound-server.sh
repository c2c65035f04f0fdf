# Sourced by the demo and the screenshots: start_sound_server DIR starts a private PulseAudio
# with its socket in DIR, a speaker, a "voice" sink and a microphone ("mic") that hears the
# voice, points PULSE_SERVER at it and leaves its process id in $sound_server. The user's own
# sound server is not touched.
start_sound_server() {
    local dir=$1
    mkdir -p "$dir"
    export PULSE_SERVER=unix:$dir/native
    cat > "$dir/server.pa" <<PA
load-module module-native-protocol-unix auth-anonymous=1 socket=$dir/native
load-module module-null-sink sink_name=speaker
load-module module-null-sink sink_name=voice
load-module module-remap-source source_name=mic master=voice.monitor
PA
    pulseaudio --daemonize=no -n -F "$dir/server.pa" --exit-idle-time=-1 \
        --use-pid-file=no --log-level=error 2> "$dir/server.log" &
    sound_server=$!
    # Ready once its socket answers.
    for _ in $(seq 1 100); do
        pactl info > /dev/null 2>&1 && return 0
        sleep 0.1
    done
    return 1
}
