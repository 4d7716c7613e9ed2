#!/usr/bin/env bash
# The Standalone opens its window on a real X server (Xvfb) and keeps running.
set -euo pipefail
app=$1
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
status=0
HOME="$home" TNMX_TEST_USER_DATA="$home" xvfb-run -a timeout 6 "$app" >/dev/null 2>&1 || status=$?
# 124: still running when the timeout stopped it, which is what we want.
if [ "$status" -ne 124 ]; then
    echo "Standalone exited early with status $status"
    exit 1
fi
echo "Standalone ran for 6 s under Xvfb"
