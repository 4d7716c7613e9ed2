#!/usr/bin/env bash
# Every built plug-in binary keeps the engine and the embedded fonts to itself:
# none exports a tnmx or TnFontData symbol, so that two builds (or two
# versions) loaded into one host process, even with global symbol binding,
# never call into each other's copy or share its statics.
#   bundles-keep-their-symbols.sh ARTEFACTS_DIR
set -euo pipefail
found=0
while IFS= read -r -d '' binary; do
    found=$((found + 1))
    exported=$(nm -D --defined-only "$binary" | c++filt | grep -E ' (tnmx::|TnFontData::)' || true)
    if [ -n "$exported" ]; then
        echo "$binary exports:"; head -5 <<< "$exported"; exit 1
    fi
done < <(find "$1" \( -path '*.vst3/*' -o -path '*.lv2/*' \) -name '*.so' -print0)
[ "$found" -gt 0 ] || { echo "no plug-in binary under $1"; exit 1; }
echo "$found plug-in binaries export nothing of ours"
