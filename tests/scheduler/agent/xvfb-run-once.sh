#!/usr/bin/env bash
# Runs under xvfb-run with openbox on the test's private session bus: no scheduler and no
# agent run. "Trellic 4 demo/demo-project.xml" has the bus start "NvAgent --automation"; in
# its editor a run-once task is chosen and its time typed whole by keys, two minutes ahead,
# and saved with Alt+O. The agent ends, the scheduler the bus started stays for the task,
# runs it at its time (its files appear) and then ends. Prints "key=value" lines for the test.
set -u
cd "$WORK"
unset QT_QPA_PLATFORM
export LANG=en_US.UTF-8
dbus-update-activation-environment DISPLAY XAUTHORITY QT_QPA_PLATFORM=xcb LANG=en_US.UTF-8

has_owner() {
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner "string:$1" 2>/dev/null | grep -q "boolean true"
}
wait_for() {   # name, want (true|false), seconds
    for _ in $(seq 1 $(( $3 * 10 ))); do
        if has_owner "$1"; then [ "$2" = true ] && return 0; else [ "$2" = false ] && return 0; fi
        sleep 0.1
    done
    return 1
}

openbox > openbox.out 2>&1 &
wm=$!
sleep 1
has_owner org.orrivane.NorvalisScheduler && echo "service=already"
has_owner org.orrivane.NorvalisTaskSchedulerAgent && echo "agent=already"

"$TRELLIC" 4 demo/demo-project.xml 2> trellic.err &
trellic=$!
win=$(timeout 60 xdotool search --sync --onlyvisible --name "Add Scheduled Task" | head -1)
echo "editor=${win:-none}"
if [ -n "$win" ]; then
    sleep 1
    xdotool windowactivate --sync "$win" 2>/dev/null || xdotool windowfocus --sync "$win"
    # Two minutes ahead, the whole time typed as the en_US box shows it ("6:05:00 PM").
    at=$(date -d "+2 minutes" "+%-I:%M:%S %p")
    echo "typed=$at"
    date -d "+2 minutes" "+%s" > run-at.txt
    xdotool key --clearmodifiers alt+r        # Start once
    sleep 0.3
    xdotool key --clearmodifiers alt+i        # Start time
    xdotool key --clearmodifiers ctrl+a
    xdotool type --delay 60 "$at"
    sleep 0.5
    import -window "$win" "$SHOTS/agent-xvfb-run-once-typed.png" && echo "shot=typed"
    xdotool key --clearmodifiers alt+o        # OK
fi
timeout 60 tail --pid=$trellic -f /dev/null
wait $trellic
echo "trellic=$?"
cat trellic.err
wait_for org.orrivane.NorvalisTaskSchedulerAgent false 30 && echo "agent=ended"
has_owner org.orrivane.NorvalisScheduler && echo "service=stays"
dbus-send --session --print-reply --dest=org.orrivane.NorvalisScheduler \
    /NorvalisSchedulerCOMServer org.freedesktop.DBus.Properties.Get \
    string:org.orrivane.INorvalisSchedulerCOMServer string:StartMode \
    | grep -q '"automation"' && echo "mode=automation"
for _ in $(seq 1 200); do
    [ -s demo/out/customers.csv ] && break
    sleep 1
done
if [ -s demo/out/customers.csv ]; then
    echo "files=written"
    # Not before the typed moment.
    [ "$(stat -c %Y demo/out/customers.csv)" -ge "$(( $(cat run-at.txt) - 1 ))" ] && echo "files=on-time"
fi
wait_for org.orrivane.NorvalisScheduler false 60 && echo "service=ended"
kill "$wm" 2>/dev/null
exit 0
