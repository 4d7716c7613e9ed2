#!/usr/bin/env bash
# Regenerates HrirKemar.cpp, the head-related impulse responses the headphone
# preview embeds, from the MIT KEMAR set (Gardner and Martin, MIT Media Lab,
# 1994) that Debian's libmysofa1 ships. The build only ever reads the
# committed file; run this by hand after changing the loudspeaker directions
# (make-hrir.c lists them; a test checks they cover the loudspeaker table) or
# the cut, then commit the result.
#
# Needs a C compiler and libmysofa (Debian: apt-get install libmysofa-dev libmysofa1).
#
#   source/engine/hrir/make-hrir.sh [path/to/MIT_KEMAR_normal_pinna.sofa]
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
sofa="${1:-$(dpkg -L libmysofa1 2>/dev/null | grep -m1 'MIT_KEMAR_normal_pinna.sofa$' || true)}"
[ -n "$sofa" ] && [ -f "$sofa" ] || { echo "MIT_KEMAR_normal_pinna.sofa not found (install libmysofa1 or name the file)" >&2; exit 1; }

# The length kept at the set's 44.1 kHz and the samples faded at its end.
length=256
fade=32

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cc -std=c99 -O2 -Wall -Wextra -o "$work/make-hrir" "$here/make-hrir.c" $(pkg-config --cflags --libs libmysofa) -lm
"$work/make-hrir" "$sofa" "$length" "$fade" > "$work/HrirKemar.cpp"
mv "$work/HrirKemar.cpp" "$here/HrirKemar.cpp"
echo "wrote $here/HrirKemar.cpp" >&2
