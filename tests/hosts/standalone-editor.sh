#!/usr/bin/env bash
# The Standalone's editor in a real window on a real X server (Xvfb), driven
# with real X events: for each screen size it opens at the compact size inside
# the screen; in compact TAPS with TEMPO SYNC on, a click on the BPM value
# selects no tap; DETAIL resizes it to fit the screen whole (its banner
# counted), TAPS lights its button and a click in a tap cell selects that tap;
# where the detail page scrolls, COMPACT after scrolling it right shows the
# compact page unscrolled; the preset and routing menus are shot open, the
# former listing an unreadable file of the preset folder greyed; HEADPHONES
# lights with its footer badge and is still on after the Standalone was
# killed and started again. Screenshots of every step go to the folder given
# as the second argument.
#
#   standalone-editor.sh <Standalone binary> <screenshot folder>
set -euo pipefail
app=$1
shots=$2
mkdir -p "$shots"

fail() { echo "FAIL ($screen): $*"; exit 1; }
. "$(dirname "$0")/xvfb-session.sh"

# The whole window, banner and all, lies on the screen.
check_inside() {
    geometry
    [ "$win_x" -ge 0 ] && [ "$win_y" -ge 0 ] && [ $((win_x + win_w)) -le "$screen_w" ] \
        && [ $((win_y + win_h)) -le "$screen_h" ] \
        || fail "window $win_w x $win_h at $win_x,$win_y is not inside the $screen screen"
}

detail_size_reached() {
    geometry
    [ $((win_w - frame_w)) -eq "$detail_w" ] && [ $((win_h - frame_h)) -eq "$detail_h" ]
}

compact_size_reached() {
    geometry
    [ $((win_w - frame_w)) -eq 980 ] && [ $((win_h - frame_h)) -eq 508 ]
}

# Whether the editor pixel (x, y) is ink: a lit page button or toggle.
lit() {
    [ "$(pixel $((editor_x + $1)) $((editor_y + $2)))" = "23211E" ]
}
taps_lit() { lit 392 74; }                 # detail bounds 388, 70, 120, 28
compact_taps_lit() { lit 382 70; }         # compact bounds 378, 66, 110, 26
sync_lit() { lit 266 104; }                # compact bounds 262, 100, 112, 26
sync_unlit() { ! sync_lit; }
lit_channels_150() { lit $((266 * 3 / 2)) $((70 * 3 / 2)); }   # compact CHANNELS (262, 66, 110, 26) at 150 %

# The compact HEADPHONES toggle and the footer's badge are plum while the preview is on.
headphones_lit() { [ "$(pixel $((editor_x + 672)) $((editor_y + 20)))" = "6B5B75" ]; }
headphones_unlit() { ! headphones_lit; }
badge_lit() { [ "$(pixel $((editor_x + 436)) $((editor_y + 427)))" = "6B5B75" ]; }

# Which compact tap cells are drawn selected (plum): 1 and not 7.
tap1_still_selected() {
    [ "$(pixel $((editor_x + 302)) $((editor_y + 188)))" = "6B5B75" ] \
        && [ "$(pixel $((editor_x + 806)) $((editor_y + 188)))" != "6B5B75" ]
}

# The compact page unscrolled: the brand panel's right edge at x = 236.
compact_unscrolled() {
    geometry
    read -r editor_x editor_y < <(find_editor "$win_x" "$win_y" "$win_w" "$win_h") || return 1
    [ "$(pixel $((editor_x + 232)) $((editor_y + 300)))" = "6B5B75" ] \
        && [ "$(pixel $((editor_x + 240)) $((editor_y + 300)))" != "6B5B75" ]
}

tap_controls_changed() {
    "$convert_bin" "$work/shot.png" -crop "110x30+$((editor_x + 262))+$((editor_y + 484))" +repage "$work/after.png"
    ! "$convert_bin" "$work/before.png" "$work/after.png" -compose difference -composite -format '%[fx:maxima]' info: \
        | grep -qx '0'
}

for case in "1440x900 1200" "1024x700 984"; do
    read -r screen detail_w <<< "$case"
    shot_prefix="standalone-$screen"
    screen_w=${screen%x*}
    screen_h=${screen#*x}

    start_xvfb "$screen"

    mkdir -p "$work/home"
    # A file in the preset folder that is no preset: the menu lists it greyed.
    presets="$work/home/.config/Tavrin Plugins/Tavrin Morvex/Presets"
    mkdir -p "$presets"
    echo "notes, not a preset" > "$presets/Broken Copy.tmvpreset"
    start_app() {
        HOME="$work/home" TNMX_TEST_USER_DATA="$work/home/.config" "$app" >/dev/null 2>&1 &
        app_pid=$!

        find_window

        settle "$1" window_painted || fail "the editor was not painted"
        check_inside
        read -r editor_x editor_y < <(find_editor "$win_x" "$win_y" "$win_w" "$win_h") || fail "editor not found in the window"
    }
    start_app compact
    # The window's frame around the editor, from the compact editor's 980 x 508.
    frame_w=$((win_w - 980))
    frame_h=$((win_h - 508))
    [ "$frame_w" -ge 0 ] && [ "$frame_h" -ge 0 ] || fail "compact window $win_w x $win_h is smaller than 980 x 508"
    # The detail editor: 818 high with its strip, or what the screen leaves beside the window's banner.
    detail_h=$((screen_h - frame_h < 818 ? screen_h - frame_h : 818))

    if [ "$screen_w" -ge 1440 ]; then
        # HEADPHONES (compact 668, 16, 92, 32) lights, and so does the footer's
        # badge (432, 424, 84, 16). The Standalone remembers it at once: killed
        # (its window never closed, so no plug-in state was saved), it starts
        # with the preview on again; a click turns it off.
        click_until 714 32 headphones-on headphones_lit || fail "HEADPHONES is not lit"
        badge_lit || fail "no HEADPHONES badge in the footer"
        kill "$app_pid"; wait "$app_pid" 2>/dev/null || true; app_pid=""
        start_app restarted-headphones-on
        settle restarted-headphones-on headphones_lit || fail "HEADPHONES was not remembered"
        badge_lit || fail "no HEADPHONES badge after the restart"
        click_until 714 32 headphones-off headphones_unlit || fail "HEADPHONES stays lit"
        ! badge_lit || fail "the HEADPHONES badge stays"
    fi

    # The preset menu (the box at page 262, 16, 206 x 32), for people to look at.
    click 365 32
    sleep 0.7
    shoot preset-menu
    xdotool key Escape
    sleep 0.3

    # Compact TAPS with TEMPO SYNC on: BPM and Swing show, and a click on the
    # BPM value (the knob at 700, 306, 72, 104) opens it for typing and selects no tap.
    click_until 433 79 compact-taps compact_taps_lit || fail "compact TAPS is not lit"
    click_until 318 113 compact-sync sync_lit || fail "TEMPO SYNC is not lit"
    click 736 381
    settle compact-bpm-value tap1_still_selected || fail "a click on the BPM value selected a tap"
    xdotool key Escape
    click_until 318 113 compact-unsynced sync_unlit || fail "TEMPO SYNC stays lit"

    if [ "$screen_w" -ge 1440 ]; then
        # Zoom: Ctrl + twice is 150 % (the window 1.5 times the compact page,
        # as far as the screen allows); TAPS takes a click where the zoom
        # draws it, and Ctrl 0 is back at 100 %.
        zoom_150() { geometry; [ $((win_w - frame_w)) -eq 1400 ] && [ $((win_h - frame_h)) -eq $((723 + 26)) ]; }
        zoom_100() { geometry; [ $((win_w - frame_w)) -eq 980 ] && [ $((win_h - frame_h)) -eq 508 ]; }
        xdotool mousemove --sync $((editor_x + 700)) $((editor_y + 250)) click 1
        xdotool key ctrl+plus; sleep 0.3; xdotool key ctrl+plus
        settle zoom-150 zoom_150 || fail "Ctrl + twice did not zoom to 150 % ($win_w x $win_h)"
        check_inside
        # The larger window was pulled inside the screen: the editor moved.
        read -r editor_x editor_y < <(find_editor "$win_x" "$win_y" "$win_w" "$win_h") || fail "editor not found at 150 %"
        click_until 475 118 zoom-150-channels lit_channels_150 || fail "CHANNELS at 150 % is not lit"
        xdotool key ctrl+0
        settle zoom-100 zoom_100 || fail "Ctrl 0 did not return to 100 % ($win_w x $win_h)"
        read -r editor_x editor_y < <(find_editor "$win_x" "$win_y" "$win_w" "$win_h") || fail "editor not found at 100 %"

        # The resize corner dragged a quarter larger snaps to 125 % (1225 x 629), then back to 100 %.
        zoom_125() { geometry; [ $((win_w - frame_w)) -eq 1225 ] && [ $((win_h - frame_h)) -eq 629 ]; }
        xdotool mousemove --sync $((editor_x + 975)) $((editor_y + 503)) mousedown 1
        for step in 1 2 3 4 5; do xdotool mousemove_relative --sync 50 24; sleep 0.1; done
        xdotool mouseup 1
        settle corner-125 zoom_125 || fail "the resize corner did not snap to 125 % ($win_w x $win_h)"
        xdotool mousemove --sync $((editor_x + 1220)) $((editor_y + 624)) mousedown 1
        for step in 1 2 3 4 5; do xdotool mousemove_relative --sync -- -50 -24; sleep 0.1; done
        xdotool mouseup 1
        settle corner-100 zoom_100 || fail "the resize corner did not snap back to 100 % ($win_w x $win_h)"
    fi

    # DETAIL (compact bounds of the detail button: the top bar's right end).
    click_until 908 32 detail detail_size_reached \
        || fail "detail editor is $((win_w - frame_w)) x $((win_h - frame_h)), expected $detail_w x $detail_h"
    settle detail window_painted || fail "the detail editor was not painted"
    check_inside
    read -r editor_x editor_y < <(find_editor "$win_x" "$win_y" "$win_w" "$win_h") || fail "editor not found after DETAIL"

    # TAPS lights (detail bounds 388, 70, 120, 28: its fill is ink).
    click_until 448 84 taps taps_lit || fail "TAPS is not lit"

    # The second tap cell: the tap controls show tap 2 (375 ms) instead of tap 1 (250 ms).
    "$convert_bin" "$work/shot.png" -crop "110x30+$((editor_x + 262))+$((editor_y + 484))" +repage "$work/before.png"
    # Away from TAPS first, so that no tooltip is pending where the cell is.
    xdotool mousemove --sync $((editor_x + 700)) $((editor_y + 320))
    click_until 459 195 tap2 tap_controls_changed || fail "a click in the second tap cell changed nothing"

    # The routing list (262, 548, 220, 26) offers the stereo bus's two channels, by name.
    click 372 561
    sleep 0.7
    shoot routing-menu
    xdotool key Escape
    sleep 0.3

    if [ "$detail_w" -lt 1200 ]; then
        # Scrolled right to the end (a click in the horizontal bar's track,
        # 5 pixels above the viewport's bottom), COMPACT (page 1128, 32) is
        # 1200 - (detail_w - 10) further left; the compact page starts unscrolled.
        click $((detail_w - 40)) $((detail_h - 26 - 5))
        sleep 0.5
        shoot scrolled
        click_until $((1128 - (1200 - (detail_w - 10)))) 32 compact-again compact_size_reached \
            || fail "COMPACT after scrolling did not give the compact size"
        settle compact-unscrolled compact_unscrolled || fail "the compact page keeps the detail page's scroll offset"
        check_inside
    fi

    kill "$app_pid"; wait "$app_pid" 2>/dev/null || true; app_pid=""
    stop_xvfb
    echo "$screen: compact inside the screen, BPM value clicked without selecting a tap, detail $detail_w x $detail_h inside the screen, TAPS and a tap cell clicked"
done
