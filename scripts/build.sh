#!/usr/bin/env bash
# Installs what is missing, builds everything in Release into build/, renders a
# demo through the plug-in in 7.1.4 and says where the plug-ins are.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

jobs=$(nproc)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DTNMX_BUILD_TESTS=OFF
cmake --build build --parallel "$jobs"

# Demo: a click train, one click every 0.75 s, through the plug-in on a 7.1.4 bus.
demo_in=build/demo/clicks.wav
demo_out=build/demo/clicks-7.1.4.wav
mkdir -p build/demo
build/bin/morvex-generate clicks "$demo_in" --seconds 3 --interval 0.75
build/bin/morvex-render "$demo_in" "$demo_out" --layout 7.1.4 --tail 2

artefacts="build/TavrinMorvex_artefacts/Release"
cat <<TXT

Demo render: $demo_out (mono clicks in, 7.1.4 out)

Plug-ins:
  VST3        $artefacts/VST3/Tavrin Morvex.vst3
  LV2         $artefacts/LV2/Tavrin Morvex.lv2
  Standalone  $artefacts/Standalone/Tavrin Morvex

Install for this user:
  mkdir -p ~/.vst3 ~/.lv2 && cp -r "$artefacts/VST3/Tavrin Morvex.vst3" ~/.vst3/ && cp -r "$artefacts/LV2/Tavrin Morvex.lv2" ~/.lv2/
TXT
