#!/usr/bin/env bash
# The orbit view played by hand in the Standalone, with real X events on a real
# X server (Xvfb): in detail TAPS, tap 1 is dragged to the right of the view
# and then Shift-dragged upward; in detail PARTICLES, the cloud's centre
# handle is dragged to the right, half-way in. The window is then closed with
# its close button, which saves the plug-in's state into the settings file,
# and the parameters are read back from there: tap 1 at +90 degrees and 20
# degrees higher than it was, the cloud at +90 degrees and 60 degrees up.
# Screenshots of every step go to the folder given as the second argument.
#
#   standalone-orbit-drag.sh <Standalone binary> <screenshot folder>
set -euo pipefail
app=$1
shots=$2
mkdir -p "$shots"

shot_prefix=standalone-orbit
fail() { echo "FAIL: $*"; exit 1; }
. "$(dirname "$0")/xvfb-session.sh"

# Whether any pixel within a pixel of the editor point (x, y) is RRGGBB.
colour_near() {
    local x=$((editor_x + $1)) y=$((editor_y + $2))
    "$convert_bin" "$work/shot.png" -crop "3x3+$((x - 1))+$((y - 1))" +repage -depth 8 txt:- | grep -qi "#$3"
}
lit() { colour_near "$1" "$2" 23211E; }
accent_at() { colour_near "$1" "$2" 6B5B75; }

# Presses at editor point (x, y), moves the pointer by each (dx, dy) step in
# turn and lets go, holding the keys given after the steps ("-- shift").
drag() {
    local x=$1 y=$2
    shift 2
    local steps=() keys=()
    while [ $# -gt 0 ] && [ "$1" != "--" ]; do steps+=("$1"); shift; done
    [ $# -gt 0 ] && shift
    keys=("$@")
    xdotool mousemove --sync $((editor_x + x)) $((editor_y + y))
    for k in "${keys[@]}"; do xdotool keydown "$k"; done
    xdotool mousedown 1
    for s in "${steps[@]}"; do
        x=$((x + ${s%,*})) y=$((y + ${s#*,}))
        xdotool mousemove --sync $((editor_x + x)) $((editor_y + y))
    done
    xdotool mouseup 1
    for k in "${keys[@]}"; do xdotool keyup "$k"; done
}

# Drags until a check holds (at most three drags; a lost press moves nothing).
drag_until() {
    local name=$1 check=$2
    shift 2
    for _ in 1 2 3; do
        drag "$@"
        if settle "$name" "$check"; then
            return 0
        fi
    done
    return 1
}

start_xvfb 1440x900

home="$work/home"
mkdir -p "$home/.config"
HOME="$home" TNMX_TEST_USER_DATA="$home/.config" "$app" >/dev/null 2>&1 &
app_pid=$!

find_window
settle compact window_painted || fail "the editor was not painted"
read -r editor_x editor_y < <(find_editor) || fail "editor not found"

# DETAIL (the top bar's right end in compact mode): 1200 wide on this screen.
detail_width() { geometry; [ "$win_w" -ge 1200 ] && window_painted; }
click_until 908 32 detail detail_width || fail "DETAIL did not open the detail page ($win_w wide)"
read -r editor_x editor_y < <(find_editor) || fail "editor not found after DETAIL"

# The orbit view of a 1200-wide page: its top-left corner at (808, 140), the
# listener 179, 123 inside it, the outer ring 84 pixels out.
cx=987 cy=263

# Tap 1 (selected, on at -45 degrees, 45 up, 20 % out) is drawn 39.4 pixels
# up-left of the listener; it is taken to 50 pixels right of the listener (63 %
# out at its height), then with Shift 40 pixels up, which raises it 20 degrees
# to 65 degrees, where it is drawn 30 pixels right of the listener.
click_until 448 84 taps lit 392 74 || fail "TAPS is not lit"
tap_right() { accent_at $((cx + 50)) $cy; }
tap_raised() { accent_at $((cx + 30)) $cy; }
drag_until tap-dragged tap_right $((cx - 28)) $((cy - 28)) "20,0" "30,10" "20,10" "8,8" \
    || fail "tap 1 is not drawn where it was dragged"
drag_until tap-raised tap_raised $((cx + 50)) $cy "0,-10" "0,-10" "0,-10" "0,-10" -- shift \
    || fail "tap 1 is not drawn where Shift raised it"

# The cloud's handle (azimuth 0, ear level: the top of the outer ring) to
# 42 pixels right of the listener: azimuth 90, 60 degrees up.
click_until 574 84 particles lit 518 74 || fail "PARTICLES is not lit"
handle_moved() { accent_at $((cx + 42)) $cy; }
drag_until cloud-dragged handle_moved $cx $((cy - 84)) "10,20" "12,20" "10,22" "10,22" \
    || fail "the cloud's handle is not drawn where it was dragged"

# The close button (the title bar's right end) saves the state and quits.
geometry
xdotool mousemove --sync $((win_x + win_w - 32)) $((win_y + 16)) click 1
for _ in $(seq 50); do
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 0.2
done
if kill -0 "$app_pid" 2>/dev/null; then
    shoot close
    fail "the close button did not quit the Standalone"
fi
wait "$app_pid" 2>/dev/null || true
app_pid=""

# The saved state: the settings file's "filterState" is the framework's
# "size.base64" text of the binary XML (magic, size, the XML text).
python3 - "$home/.config/Tavrin Morvex.settings" <<'EOF'
import sys
import xml.etree.ElementTree as ET

settings = ET.parse(sys.argv[1]).getroot()
text = next(v.get("val") for v in settings.iter("VALUE") if v.get("name") == "filterState")
size, encoded = text.split(".", 1)
table = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"
bits = 0
for k, c in enumerate(encoded):
    bits |= table.index(c) << (6 * k)
data = (bits & ((1 << (8 * int(size))) - 1)).to_bytes(int(size), "little")
state = ET.fromstring(data[8:].split(b"\0", 1)[0])
values = {p.get("id"): float(p.get("value")) for p in state.iter("PARAM")}

failed = False
def expect(param, value, tolerance):
    global failed
    got = values[param]
    ok = abs(got - value) <= tolerance and got == round(got)
    print(f"{param} = {got:g} (expected {value:g}, whole, within {tolerance:g})" + ("" if ok else "  FAIL"))
    failed = failed or not ok

expect("tap1Azimuth", 90, 1)
expect("tap1Elevation", 65, 0)
expect("tap1Distance", 63, 2)
expect("particleAzimuth", 90, 1)
expect("particleElevation", 60, 1.5)
sys.exit(1 if failed else 0)
EOF
echo "tap 1 and the cloud's centre dragged with X events; the saved state holds where they were let go"
