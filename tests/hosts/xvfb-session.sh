# Sourced by the scripts that drive the Standalone's window on Xvfb with real
# X events: the tools they need, a work folder and a clean-up, an X server of
# its own, screenshots and their pixels, and where the editor is on screen.
#
# The sourcing script sets `shots` (the screenshot folder) and `shot_prefix`
# (the start of each screenshot's name) first, and defines `fail`.

for tool in Xvfb xdotool import python3; do
    command -v "$tool" >/dev/null || { echo "needs $tool (scripts/install-deps.sh installs it)"; exit 1; }
done
convert_bin=/usr/bin/convert
[ -x "$convert_bin" ] || convert_bin=convert

work=$(mktemp -d)
xvfb_pid=""
app_pid=""
cleanup() {
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# An X server of a screen WIDTHxHEIGHT on a free display, made DISPLAY.
start_xvfb() {
    : > "$work/display"
    Xvfb -displayfd 3 -screen 0 "$1x24" -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 50); do
        [ -s "$work/display" ] && break
        sleep 0.2
    done
    [ -s "$work/display" ] || fail "Xvfb did not start"
    export DISPLAY=":$(head -1 "$work/display")"
}

stop_xvfb() {
    kill "$xvfb_pid"; wait "$xvfb_pid" 2>/dev/null || true; xvfb_pid=""
}

# The first window named "Tavrin Morvex", into `window` (within 20 s).
find_window() {
    window=""
    for _ in $(seq 100); do
        window=$(xdotool search --name "Tavrin Morvex" 2>/dev/null | head -1 || true)
        [ -n "$window" ] && return 0
        sleep 0.2
    done
    fail "no window"
}

shoot() {
    import -window root "$work/shot.png"
    cp "$work/shot.png" "$shots/$shot_prefix-$1.png"
}

# Runs a check on fresh screenshots until it holds (up to 10 s: a loaded
# machine may be slow to repaint). The first is taken a moment after the call,
# so that what was just sent has reached the window.
settle() {
    local name=$1
    shift
    for _ in $(seq 40); do
        sleep 0.25
        shoot "$name"
        if "$@"; then
            return 0
        fi
    done
    return 1
}

geometry() {
    eval "$(xdotool getwindowgeometry --shell "$window")"
    win_x=$X win_y=$Y win_w=$WIDTH win_h=$HEIGHT
}

# The colour of one screen pixel of the last screenshot as RRGGBB.
pixel() {
    "$convert_bin" "$work/shot.png" -crop "1x1+$1+$2" +repage -depth 8 txt:- | grep -o '#[0-9A-Fa-f]\{6\}' | head -1 | tr -d '#'
}

# Where the editor's top-left corner is on the screen: the top-left pixel of
# the brand panel's plum (6B5B75) inside the window.
find_editor() {
    geometry
    "$convert_bin" "$work/shot.png" -depth 8 ppm:- | python3 -c '
import sys
data = sys.stdin.buffer.read()
parts = data.split(b"\n", 3)
w, h = map(int, parts[1].split())
px = parts[3]
x0, y0, ww, wh = map(int, sys.argv[1:5])
def at(x, y):
    i = 3 * (y * w + x)
    return px[i:i + 3]
plum = bytes.fromhex("6B5B75")
for y in range(max(y0, 0), min(y0 + wh, h)):
    for x in range(max(x0, 0), min(x0 + ww, w)):
        if at(x, y) == plum and at(x, y + 1) == plum and at(x + 1, y) == plum:
            print(x, y)
            sys.exit(0)
sys.exit(1)
' "$win_x" "$win_y" "$win_w" "$win_h"
}

window_painted() { find_editor >/dev/null; }

# Clicks at a point of the editor (editor coordinates).
click() {
    xdotool mousemove --sync $((editor_x + $1)) $((editor_y + $2)) click 1
}

# Clicks at a point of the editor until a check holds (at most three clicks).
# On a bare X server without a window manager a synthetic click now and then
# never reaches the window at all, so one lost click is tried again; a click
# that arrives and does nothing fails the check every time.
click_until() {
    local x=$1 y=$2 name=$3
    shift 3
    for _ in 1 2 3; do
        click "$x" "$y"
        if settle "$name" "$@"; then
            return 0
        fi
    done
    return 1
}
