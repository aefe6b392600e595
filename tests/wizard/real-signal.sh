#!/usr/bin/env bash
# Runs the real tarnwick on a project inside the X server xvfb-run started, starts its export
# from the go-to dialog with the keyboard (Tab to the choices, Down to the last one, "start
# the export at once", Space, Return), waits for the run's working folder in <out>, keeps a
# screenshot, then sends SIGTERM. Exits with tarnwick's exit code.
# Usage (under xvfb-run): real-signal.sh <tarnwick> <project> <out> <screenshot.png>
set -u
program=$1 project=$2 out=$3 shot=$4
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
xdotool windowfocus --sync "$dialog" key Tab
for _ in $(seq 1 12); do xdotool key Down; done
xdotool key space Return
working=""
for _ in $(seq 1 300); do
    working=$(find "$out" -maxdepth 1 -name '.*.tarnwick-*' | head -1)
    [ -n "$working" ] && break
    sleep 0.1
done
[ -n "$working" ] || { echo "no run started"; import -window root "$shot"; kill -9 $pid; exit 93; }
sleep 1
import -window root "$shot"
kill -TERM $pid
wait $pid
