#!/usr/bin/env bash
# The Standalone opens its window on a real X server (Xvfb) and keeps running:
# without a settings file, and with each kind of damaged one in
# ~/.config/"Tavrin Morvex.settings" (it starts with defaults then, whatever
# the file holds; a file it cannot read is moved aside as ".damaged").
set -euo pipefail
app=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cases=()
settings() { # case name, then the file's content as a printf format
    cases+=("$1")
    mkdir -p "$work/$1/.config"
    printf -- "$2" > "$work/$1/.config/Tavrin Morvex.settings"
}
repeat() { local s=$1 n=$2 out=""; for ((k = 0; k < n; ++k)); do out+=$s; done; printf '%s' "$out"; }
head='<?xml version="1.0" encoding="UTF-8"?>'

mkdir -p "$work/no-settings"
cases+=(no-settings)
# Settings as the framework writes them stay where they are.
settings sound-settings "$head\n\n<PROPERTIES>\n  <VALUE name=\"audioSetup\">\n    <DEVICESETUP deviceType=\"ALSA\" audioOutputDeviceName=\"\" audioDeviceRate=\"48000.0\">\n      <MIDIINPUT identifier=\"x\"/>\n    </DEVICESETUP>\n  </VALUE>\n  <VALUE name=\"shouldMuteInput\" val=\"1\"/>\n  <VALUE name=\"windowX\" val=\"10\"/>\n</PROPERTIES>\n"
# The holder allocates the saved state's claimed size before decoding it:
# a negative one threw std::bad_alloc at every start.
settings negative-state-size "$head<PROPERTIES><VALUE name=\"filterState\" val=\"-16.AAAA\"/><VALUE name=\"shouldMuteInput\" val=\"0\"/></PROPERTIES>"
settings state-size-beyond-its-text "$head<PROPERTIES><VALUE name=\"filterState\" val=\"2000000000.AAAA\"/></PROPERTIES>"
settings state-that-is-no-state "$head<PROPERTIES><VALUE name=\"filterState\" val=\"5.AAAAAAAA\"/></PROPERTIES>"
# The framework's XML reader recurses once per level, for the file and for a
# value that reads as XML (the device set-up).
settings deep-nesting "$head<PROPERTIES>$(repeat '<a>' 100000)</PROPERTIES>"
settings deep-device-setup "$head<PROPERTIES><VALUE name=\"audioSetup\" val=\"$(repeat '&lt;a&gt;' 100000)\"/></PROPERTIES>"
settings not-xml 'PROP\001\000\000\000\377\377\377\177garbage'

status=0
xvfb-run -a bash -c '
    app=$1 work=$2; shift 2
    for name in "$@"; do
        status=0
        HOME="$work/$name" TNMX_TEST_USER_DATA="$work/$name" timeout 4 "$app" >/dev/null 2>&1 || status=$?
        echo "$name $status"
    done' _ "$app" "$work" "${cases[@]}" > "$work/results" || status=$?

failed=0
while read -r name code; do
    # 124: still running when the timeout stopped it, which is what we want.
    if [ "$code" -ne 124 ]; then
        echo "Standalone with settings \"$name\" exited early with status $code"
        failed=1
    fi
done < "$work/results"
[ "$(wc -l < "$work/results")" -eq "${#cases[@]}" ] || { echo "xvfb-run failed ($status)"; exit 1; }
for name in deep-nesting not-xml; do
    if [ ! -f "$work/$name/.config/Tavrin Morvex.settings.damaged" ]; then
        echo "the unreadable settings of \"$name\" were not moved aside"
        failed=1
    fi
done
if [ -e "$work/sound-settings/.config/Tavrin Morvex.settings.damaged" ]; then
    echo "sound settings were moved aside"
    failed=1
fi
[ "$failed" -eq 0 ] || exit 1
echo "Standalone ran for 4 s under Xvfb with each of ${#cases[@]} settings files (none, sound, damaged)"
