#!/usr/bin/env bash
# scripts/check-package.sh [--unpack] [TEST_BUILD_DIR]
# Builds the Debian package (scripts/package.sh), has lintian check it, installs it and checks
# the installed program as a user gets it: the package's files, version and dependencies, the
# desktop entry and software-centre data, the icon at every size, a demo call recorded by the installed program
# against the installed skype-sim, and the autostart entry the installed program writes when a
# user turns it on in its options (played by a plugin from TEST_BUILD_DIR, default build).
# As root, with no copy of the package installed yet, the package goes in with dpkg and is
# removed again at the end, also on failure; otherwise (or with --unpack) it is unpacked into
# a throw-away root.
set -euo pipefail
cd "$(dirname "$0")/.."
unpack=false
if [ "${1:-}" = --unpack ]; then
    unpack=true
    shift
fi
test_build=$(realpath "${1:-build}")

deb=$(scripts/package.sh build-package | tail -n 1)
work=$(mktemp -d /tmp/ovento-package.XXXXXX)
installed_by_dpkg=false
failures=0

fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
pass() { echo "ok:   $*"; }

clean_up() {
    if $installed_by_dpkg; then
        dpkg -r ovento-recorder >/dev/null || true
    fi
    rm -rf "$work"
}
trap clean_up EXIT

# A copy the machine's owner installed is never touched.
known=$(dpkg-query -W -f='${db:Status-Status}' ovento-recorder 2>/dev/null || true)
if ! $unpack && [ "$(id -u)" -eq 0 ] && [ "${known:-not-installed}" = not-installed ]; then
    installed_by_dpkg=true
    dpkg -i "$deb" >/dev/null
    root=""
    echo "Installed $(basename "$deb") with dpkg."
else
    root=$work/root
    dpkg-deb -x "$deb" "$root"
    echo "Unpacked $(basename "$deb") into $root."
fi
prefix=$root/usr
recorder=$prefix/bin/ovento-recorder
sim=$prefix/libexec/ovento-recorder/skype-sim
doc=$prefix/share/doc/ovento-recorder
sizes=(16 32 48 64 128 256)

# Every shared library the installed programs link comes from a package the package depends on.
check_package_metadata() {
    local depends section program library path file owner missing=0
    local multiarch
    multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
    depends=", $(dpkg-deb -f "$deb" Depends),"
    section=$(dpkg-deb -f "$deb" Section)
    for program in "$recorder" "$sim"; do
        for library in $(objdump -p "$program" | awk '$1 == "NEEDED" { print $2 }'); do
            path=$(ldd "$program" | awk -v l="$library" '$1 == l && $2 == "=>" { print $3 }')
            [ -n "$path" ] || continue # the dynamic loader itself
            file=/$multiarch/$(basename "$(readlink -f "$path")")
            owner=$({ dpkg -S "*$file" 2>/dev/null || true; } | awk -v f="$file" '
                substr($2, length($2) - length(f) + 1) == f { sub(/:.*/, "", $1); print $1; exit }')
            if [ -z "$owner" ] || [[ $depends != *", $owner "* && $depends != *", $owner,"* ]]; then
                fail "$library (package ${owner:-unknown}) is not among the dependencies: $depends"
                missing=1
            fi
        done
    done
    [ "$missing" -eq 0 ] && pass "the package depends on every library it links"
    [ "$section" = sound ] && pass "section sound" || fail "section is '$section', not sound"
}

# One version everywhere: the project's, in the package, its changelog and the metainfo.
check_version() {
    local version changelog metainfo
    version=$(sed -n 's/^project(OventoRecorder VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)
    changelog=$(dpkg-deb --fsys-tarfile "$deb" |
        tar -xO ./usr/share/doc/ovento-recorder/changelog.gz | gzip -dc | dpkg-parsechangelog -l- -S Version)
    metainfo=$(dpkg-deb --fsys-tarfile "$deb" |
        tar -xO ./usr/share/metainfo/ovento-recorder.metainfo.xml |
        xmllint --xpath 'string(//release[1]/@version)' -)
    if [ "$(dpkg-deb -f "$deb" Version)" = "$version" ] && [ "$changelog" = "$version" ] &&
        [ "$metainfo" = "$version" ]; then
        pass "package, changelog and metainfo all say $version"
    else
        fail "versions: project $version, package $(dpkg-deb -f "$deb" Version)," \
            "changelog $changelog, metainfo $metainfo"
    fi
}

# Info tags accepted, each for its reason; any other tag, or any error or warning, fails.
accepted_lintian_tags=(
    # The strip CPack runs keeps the compiler's version note; it costs a few hundred bytes.
    binary-has-unneeded-section
    # "abitrate" is the name of a stored setting (the audio bit rate), not a misspelling.
    spelling-error-in-binary
    # The program opens its help page from here at run time (the Help button); it is part of
    # the program, not documentation one may leave out.
    package-contains-documentation-outside-usr-share-doc
)

check_lintian() {
    local output unexpected
    output=$(lintian --allow-root --display-info --fail-on error,warning "$deb" 2>&1) ||
        fail "lintian reports errors or warnings"
    unexpected=$(grep -E '^[EWIXP]: ' <<<"$output" | awk '{ print $3 }' | grep -vxF -f <(
        printf '%s\n' "${accepted_lintian_tags[@]}") || true)
    if [ -z "$unexpected" ]; then
        pass "lintian: no errors or warnings, only the accepted info tags"
    else
        fail "lintian tags not accepted: $(sort -u <<<"$unexpected" | tr '\n' ' ')"
    fi
    [ -z "$output" ] || echo "$output"
}

# Exactly these files, nothing else (no libraries, tests or benchmarks).
check_file_list() {
    local expected actual
    expected=$(
        {
            echo ./usr/bin/ovento-recorder
            echo ./usr/libexec/ovento-recorder/skype-sim
            echo ./usr/share/doc/ovento-recorder/changelog.gz
            echo ./usr/share/doc/ovento-recorder/copyright
            echo ./usr/share/man/man1/ovento-recorder.1.gz
            echo ./usr/share/applications/ovento-recorder.desktop
            echo ./usr/share/metainfo/ovento-recorder.metainfo.xml
            echo ./usr/share/ovento-recorder/help.htm
            echo ./usr/share/icons/hicolor/scalable/apps/ovento-recorder.svg
            for size in "${sizes[@]}"; do
                echo "./usr/share/icons/hicolor/${size}x${size}/apps/ovento-recorder.png"
            done
        } | sort
    )
    actual=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $NF }' | sort)
    if [ "$expected" = "$actual" ]; then
        pass "the package holds exactly the program, skype-sim, their data and documents"
    else
        fail "package files differ from the expected list:"
        diff <(echo "$expected") <(echo "$actual") || true
    fi
}

check_installed_files() {
    local desktop=$prefix/share/applications/ovento-recorder.desktop
    local metainfo=$prefix/share/metainfo/ovento-recorder.metainfo.xml
    [ -x "$recorder" ] && [ -x "$sim" ] || fail "programs missing: $recorder, $sim"
    desktop-file-validate "$desktop" && pass "desktop entry validates" || fail "desktop entry"
    appstreamcli validate --no-net "$metainfo" >/dev/null && pass "metainfo validates" ||
        fail "metainfo: $(appstreamcli validate --no-net "$metainfo" 2>&1)"
    grep -qx 'Exec=ovento-recorder' "$desktop" || fail "menu entry does not start ovento-recorder"
    if [ -z "$root" ]; then
        [ "$(command -v ovento-recorder)" = /usr/bin/ovento-recorder ] ||
            fail "ovento-recorder is not found on PATH"
        ! command -v skype-sim >/dev/null || fail "skype-sim is on PATH: $(command -v skype-sim)"
    fi
    grep -q '<title>Ovento Recorder Help</title>' "$prefix/share/ovento-recorder/help.htm" ||
        fail "help page missing"
    for size in "${sizes[@]}"; do
        local png=$prefix/share/icons/hicolor/${size}x${size}/apps/ovento-recorder.png
        file "$png" | grep -q "PNG image data, $size x $size," || fail "icon at $size: $(file "$png")"
    done
    [ -s "$prefix/share/icons/hicolor/scalable/apps/ovento-recorder.svg" ] || fail "scalable icon"
    pass "help page and icons at ${sizes[*]} and scalable"
}

# Runs a command that starts the recorder while holding the lock under which the recording
# tests take the fixed audio ports, once nothing listens on them any more.
with_audio_ports() {
    flock -w 600 "${TMPDIR:-/tmp}/ovento-test-audio-ports.lock" bash -c '
        for _ in $(seq 1 1200); do
            { (: <>/dev/tcp/127.0.0.1/58376) || (: <>/dev/tcp/127.0.0.1/58377); } 2>/dev/null ||
                break
            sleep 0.1
        done
        exec "$@"' ports "$@"
}

check_demo_call() {
    local output length
    if output=$(with_audio_ports env -u DISPLAY -u WAYLAND_DISPLAY -u DBUS_SESSION_BUS_ADDRESS \
        scripts/demo.sh "$prefix" 3 2>&1); then
        length=$(sed -n 's/^Decoded length: *\([0-9.]*\) s$/\1/p' <<<"$output")
        if awk -v l="${length:-0}" 'BEGIN { exit !(l >= 2.5) }'; then
            pass "the installed program recorded the installed skype-sim's call: $length s"
        else
            fail "demo recording too short: ${length:-none}"
            echo "$output"
        fi
    else
        fail "demo call with the installed programs"
        echo "$output"
    fi
}

# Runs on a private bus in a throw-away profile: the plugin opens the options, ticks the log-in
# start and applies; the entry must then validate and, launched as a session launches it, start
# the installed program.
autostart_in_profile() {
    local profile=$work/autostart
    export HOME=$profile/home XDG_CONFIG_HOME=$profile/home/.config
    export XDG_DATA_HOME=$profile/home/.local/share XDG_RUNTIME_DIR=$profile/run
    export QT_QPA_PLATFORM=offscreen
    mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$HOME/Documents"
    mkdir -m 700 -p "$XDG_RUNTIME_DIR"
    local entry=$XDG_CONFIG_HOME/autostart/ovento-recorder.desktop pid
    QT_PLUGIN_PATH=$test_build/tests/support/plugins QT_QPA_GENERIC_PLUGINS=ovento-options-driver \
        "$recorder" 2>"$profile/recorder.log" &
    pid=$!
    for _ in $(seq 1 300); do
        [ -f "$entry" ] && break
        sleep 0.1
    done
    kill -TERM "$pid" 2>/dev/null || true
    wait "$pid" || true
    if ! [ -f "$entry" ]; then
        echo "no autostart entry was written; the program said:"
        cat "$profile/recorder.log"
        return 1
    fi
    desktop-file-validate "$entry" || return 1
    gio launch "$entry" 2>"$profile/launch.log" || { cat "$profile/launch.log"; return 1; }
    local started=""
    for _ in $(seq 1 100); do
        started=$(launched_recorder "$HOME")
        [ -n "$started" ] && break
        sleep 0.1
    done
    if [ -z "$started" ]; then
        echo "the entry did not start $(realpath "$recorder"):"
        grep '^Exec=' "$entry"
        return 1
    fi
    kill -TERM "$started"
    for _ in $(seq 1 100); do
        grep -q '^State:[[:space:]]*[RSD]' "/proc/$started/status" 2>/dev/null || break
        sleep 0.1
    done
    echo "$(grep '^Exec=' "$entry") started process $started"
}

# The process of this profile running the installed program's file.
launched_recorder() {
    local proc program
    program=$(realpath "$recorder")
    for proc in /proc/[0-9]*; do
        [ "$(readlink "$proc/exe" 2>/dev/null)" = "$program" ] || continue
        tr '\0' '\n' <"$proc/environ" 2>/dev/null | grep -qx "HOME=$1" && basename "$proc" && return
    done
    return 0
}

check_autostart_entry() {
    local output
    cmake --build "$test_build" --target options_driver >/dev/null
    export -f autostart_in_profile launched_recorder
    export work recorder test_build
    if output=$(with_audio_ports env -u DISPLAY -u WAYLAND_DISPLAY \
        dbus-run-session -- bash -c "autostart_in_profile 2>&1" 2>/dev/null); then
        pass "the autostart entry starts the installed program: $output"
    else
        fail "autostart entry: $output"
    fi
}

check_lintian
check_package_metadata
check_version
check_file_list
check_installed_files
check_demo_call
check_autostart_entry

# Removing the package takes every one of its files along.
if $installed_by_dpkg; then
    dpkg -r ovento-recorder >/dev/null
    installed_by_dpkg=false
    left=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print substr($NF, 2) }' | while read -r f; do
        [ ! -e "$f" ] || echo "$f"
    done)
    [ -z "$left" ] && pass "dpkg -r removes every installed file" || fail "left after removal: $left"
fi

if [ "$failures" -ne 0 ]; then
    echo "$failures package check(s) failed."
    exit 1
fi
echo "Package checks passed."
