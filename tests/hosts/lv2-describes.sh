#!/usr/bin/env bash
# The LV2 bundle as an LV2 host reads it: lilv finds the plug-in under our URI,
# with its name, its stereo audio ports and the state extension.
set -euo pipefail
bundle_parent=$(dirname "$1")
uri=$2

info=$(LV2_PATH="$bundle_parent" lv2info "$uri")
echo "$info" | grep -q "Name: *Tavrin Morvex" || { echo "name missing"; echo "$info"; exit 1; }
[ "$(echo "$info" | grep -c 'lv2core#AudioPort')" -eq 4 ] || { echo "expected 2 audio inputs and 2 outputs"; echo "$info"; exit 1; }
echo "$info" | grep -q "ext/state#interface" || { echo "no state interface"; exit 1; }
echo "LV2 plug-in found under $uri"
