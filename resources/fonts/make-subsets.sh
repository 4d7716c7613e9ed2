#!/usr/bin/env bash
# Regenerates the embedded fonts of this folder from the npm packages of the
# two families. The build only ever reads the committed files; run this by
# hand after changing the guide texts or adding Japanese text to the editor,
# then commit the results.
#
# Needs npm and fonttools (Debian: apt-get install fonttools).
#
#   resources/fonts/make-subsets.sh [folder with unpacked npm packages]
#
# Noto Sans JP is cut down to printable ASCII, the symbols the editor draws,
# every character of guide-texts.txt and every non-ASCII character found in
# the editor's sources (so the control guide's table is covered once it lives
# there). Space Grotesk is small and copied whole: it draws button labels and
# typed values, which may hold any Latin text.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"

noto_package="@expo-google-fonts/noto-sans-jp@0.4.3"
grotesk_package="@expo-google-fonts/space-grotesk@0.4.1"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

if [ $# -ge 1 ]; then
    packages="$(cd "$1" && pwd)"
else
    packages="$work/packages"
    mkdir -p "$packages"
    (cd "$work" && npm pack --silent "$noto_package" "$grotesk_package" >/dev/null)
    for tarball in "$work"/*.tgz; do
        name="$(basename "$tarball" .tgz)"
        mkdir -p "$packages/$name"
        tar xzf "$tarball" -C "$packages/$name"
    done
fi

find_font() { find "$packages" -name "$1" -print -quit; }

noto_regular="$(find_font NotoSansJP_400Regular.ttf)"
noto_bold="$(find_font NotoSansJP_700Bold.ttf)"
grotesk_medium="$(find_font SpaceGrotesk_500Medium.ttf)"
grotesk_bold="$(find_font SpaceGrotesk_700Bold.ttf)"
for f in "$noto_regular" "$noto_bold" "$grotesk_medium" "$grotesk_bold"; do
    [ -n "$f" ] || { echo "font files not found under $packages" >&2; exit 1; }
done

# The characters to keep: the guide texts plus whatever non-ASCII text the
# editor's sources hold.
text="$work/text.txt"
cat "$here/guide-texts.txt" > "$text"
find "$root/source" \( -name '*.h' -o -name '*.cpp' \) -print0 \
    | xargs -0 grep -hoP '[^\x00-\x7F]+' >> "$text" || true

# Printable ASCII; Latin-1 punctuation and signs (middle dot, degree, plus-minus,
# micro, multiplication, quotes); dashes, curly quotes, bullet, ellipsis;
# arrows; minus and infinity; the triangles of menus; and the fullwidth and
# CJK punctuation that Japanese text uses around Latin words.
unicodes="U+0020-007E,U+00A0-00BF,U+00D7,U+00F7,U+2010-2015,U+2018-201F,U+2022,U+2026,U+2030,U+2032,U+2033,U+2039,U+203A,U+2190-2193,U+2212,U+221E,U+2248,U+2260,U+2264,U+2265,U+25B2,U+25B6,U+25BC,U+25C0,U+3000-3003,U+3008-3011,U+301C,U+30FB,U+30FC,U+FF01-FF0F,U+FF1A-FF20,U+FF3B-FF40,U+FF5B-FF5E"

subset() {
    # Kerning and the other layout features stay; hinting goes (the framework
    # renders unhinted outlines); .notdef keeps its box so that a character
    # missing from the subset shows as a box instead of vanishing.
    pyftsubset "$1" \
        --output-file="$2" \
        --text-file="$text" \
        --unicodes="$unicodes" \
        --layout-features='*' \
        --name-IDs='*' \
        --notdef-outline \
        --no-hinting
}

subset "$noto_regular" "$here/NotoSansJP-Regular.ttf"
subset "$noto_bold" "$here/NotoSansJP-Bold.ttf"
cp "$grotesk_medium" "$here/SpaceGrotesk-Medium.ttf"
cp "$grotesk_bold" "$here/SpaceGrotesk-Bold.ttf"

{
    echo "Noto Sans JP (NotoSansJP-Regular.ttf, NotoSansJP-Bold.ttf; subsets)"
    echo "======================================================================"
    echo
    cat "$(dirname "$noto_regular")/../LICENSE_FONT"
    echo
    echo
    echo "Space Grotesk (SpaceGrotesk-Medium.ttf, SpaceGrotesk-Bold.ttf)"
    echo "======================================================================"
    echo
    cat "$(dirname "$grotesk_medium")/../LICENSE_FONT"
} > "$here/OFL.txt"

ls -l "$here"/*.ttf
