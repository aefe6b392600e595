#!/usr/bin/env bash
# Runs the real tarnwick on a project inside the X server xvfb-run started: waits for the
# go-to dialog, keeps a screenshot of the screen, then answers with the keyboard: Escape
# (close the dialog), Alt+X (Exit), Return (yes, quit). Exits with tarnwick's exit code.
# Usage (under xvfb-run): real-window.sh <tarnwick> <project> <screenshot.png>
set -u
program=$1 project=$2 shot=$3
"$program" "$project" &
pid=$!
find_window() {
    for _ in $(seq 1 150); do
        w=$(xdotool search --name "$1" 2>/dev/null | head -1)
        [ -n "$w" ] && { echo "$w"; return 0; }
        sleep 0.2
    done
    return 1
}
dialog=$(find_window "^Go to Wizard Page$") || { echo "no go-to dialog"; kill $pid; exit 90; }
sleep 0.5
import -window root "$shot"
xdotool windowfocus --sync "$dialog" key Escape
main=$(find_window "^Norvalis Tarnwick$") || { echo "no main window"; kill $pid; exit 91; }
sleep 0.3
xdotool windowfocus --sync "$main" key alt+x
question=$(find_window "^Confirm$") || { echo "no quit question"; kill $pid; exit 92; }
xdotool windowfocus --sync "$question" key Return
wait $pid
