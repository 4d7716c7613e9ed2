#!/usr/bin/env bash
# An LV2 bundle as an LV2 host reads it: lilv finds the plug-in under its URI,
# with its name, its audio ports (inputs plus outputs), the state extension,
# the ten factory presets under their names, and a maker described without
# any file path.
#   lv2-describes.sh BUNDLE_DIR URI NAME AUDIO_PORTS
set -euo pipefail
bundle_parent=$(dirname "$1")
uri=$2
name=$3
ports=$4

info=$(LV2_PATH="$bundle_parent" lv2info "$uri")
# Here-strings, not pipes: grep -q stops reading at its first match, and with
# pipefail the writer's broken pipe would fail the check.
grep -q "Name: *$name\$" <<< "$info" || { echo "name '$name' missing"; echo "$info"; exit 1; }
[ "$(grep -c 'lv2core#AudioPort' <<< "$info")" -eq "$ports" ] || { echo "expected $ports audio ports"; echo "$info"; exit 1; }
grep -q "ext/state#interface" <<< "$info" || { echo "no state interface"; exit 1; }
# The presets, one name per line after "Presets:", up to the first blank line.
presets=$(awk '/^\tPresets:/ { on = 1; sub(/^\tPresets: */, ""); if ($0 != "") print; next } on && /^[[:space:]]*$/ { exit } on { sub(/^[[:space:]]+/, ""); if ($0 != "") print }' <<< "$info" | sort)
expected=$(printf '%s\n' "Wide Stereo Echo" "ATMOS Tap Cloud" "Particle Halo" "Rotating Cathedral" "Up-Down Bounce" \
    "Distant Rain" "Tight Doubler" "Sub Drone Delay" "Quad Orbit" "7.1.4 Slap Wall" | sort)
[ "$presets" == "$expected" ] || { echo "expected the ten factory presets, found:"; echo "$presets"; exit 1; }
if grep -E '^\s*Author' <<< "$info" | grep 'file:' > /dev/null; then
    echo "the maker's description names a file"; grep -E '^\s*Author' <<< "$info"; exit 1
fi
echo "LV2 plug-in '$name' found under $uri"
