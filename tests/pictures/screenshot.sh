#!/usr/bin/env bash
# Photographs every named picture on a light and a dark palette under Xvfb, once at device
# pixel ratio 1 and once at 2; then every window of the application in the light and the dark
# appearance, each window on its own (<window>-light.png, <window>-dark.png), and the whole screen
# with one window at a time as the X server shows it (import): in English into windows/, in German
# (as a German desktop session starts it) into windows-de/.
# Usage: tests/pictures/screenshot.sh BUILD_DIR [OUT_DIR]
set -euo pipefail
build=${1:?usage: screenshot.sh BUILD_DIR [OUT_DIR]}
out=${2:-$build/screenshots}
mkdir -p "$out"
sheet="$build/tests/pictures/px_picture_sheet"
shots="$build/tests/pictures/px_window_shots"
export PURVANEX_CONTENTS="$build/Purvanex.app/Contents"
export QT_QPA_PLATFORM=xcb
xvfb-run -a -s "-screen 0 2000x1400x24" "$sheet" "$out/pictures.png"
QT_SCALE_FACTOR=2 xvfb-run -a -s "-screen 0 3000x2000x24" "$sheet" "$out/pictures@2x.png"
echo "$out/pictures.png"
echo "$out/pictures@2x.png"
xvfb-run -a -s "-screen 0 1600x1000x24" "$shots" "$out/windows"
LANG=de_DE.UTF-8 LANGUAGE=de xvfb-run -a -s "-screen 0 1600x1000x24" "$shots" "$out/windows-de" de
