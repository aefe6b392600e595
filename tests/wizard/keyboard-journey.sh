#!/usr/bin/env bash
# A user's journey through the real tarnwick with the keyboard alone, inside the X server
# xvfb-run started, under a window manager (openbox): the project opens on the go-to dialog,
# the arrows choose "Start export process immediately", the query parameter is typed once,
# the report is closed, the proposed save dialog gets a new path typed into its field, and
# the program is left with Alt+X. Every window is found by its title; a parameter dialog that
# comes a second time fails the journey. Screenshots of the screen go to <shots>/.
# Usage (under xvfb-run): keyboard-journey.sh <tarnwick> <project> <since> <saved> <shots>
set -u
program=$1 project=$2 since=$3 saved=$4 shots=$5
mkdir -p "$shots"

openbox --sm-disable &
wm=$!
for _ in $(seq 1 100); do
    [ "$(xdotool get_num_desktops 2>/dev/null || echo 0)" -gt 0 ] && break
    sleep 0.1
done

"$program" "$project" &
pid=$!
fail() { echo "$1"; import -window root "$shots/failed.png" 2>/dev/null; kill $pid $wm 2>/dev/null; exit "$2"; }
find_window() {
    for _ in $(seq 1 300); do
        w=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1)
        [ -n "$w" ] && { echo "$w"; return 0; }
        sleep 0.2
    done
    return 1
}
shot() { sleep 0.4; import -window root "$shots/$1.png"; }
keys() { local w=$1; shift; xdotool windowactivate --sync "$w" 2>/dev/null; xdotool key --delay 60 "$@"; }

dialog=$(find_window "^Go to Wizard Page$") || fail "no go-to dialog" 90
shot 1-goto
# The first choice is chosen; the last one starts the run at once.
keys "$dialog" Down Down Down Down Down Down Down Down
shot 2-goto-start
keys "$dialog" Return

# The demo's export folder does not exist yet: Return says yes, make it.
folder=$(find_window "^Confirm$") || fail "no folder question" 98
shot 2-folder-question
keys "$folder" Return

params=$(find_window "^Input Parameters$") || fail "no parameter dialog" 91
shot 3-parameters
# The value has the focus, all of it selected: typing replaces it.
xdotool windowactivate --sync "$params" 2>/dev/null
xdotool type --delay 40 "$since"
keys "$params" Return

report=$(find_window "^Information$") || fail "no report" 92
shot 4-report
keys "$report" Return

save=$(find_window "^Save Current Project$") || fail "no save proposal" 93
shot 5-save-proposal
xdotool windowactivate --sync "$save" 2>/dev/null
xdotool type --delay 20 "$saved"
shot 6-save-typed
keys "$save" Return
for _ in $(seq 1 50); do [ -f "$saved" ] && break; sleep 0.2; done
[ -f "$saved" ] || fail "the project was not saved at the typed path" 94
# Asked once: no second parameter dialog for the save.
sleep 1
if xdotool search --onlyvisible --name "^Input Parameters$" >/dev/null 2>&1; then
    fail "the parameters were asked again" 95
fi

main=$(find_window "^Norvalis Tarnwick") || fail "no main window" 96
shot 7-progress
keys "$main" alt+x
question=$(find_window "^Confirm$") || fail "no quit question" 97
keys "$question" Return
wait $pid
code=$?
kill $wm 2>/dev/null
wait $wm 2>/dev/null
exit $code
