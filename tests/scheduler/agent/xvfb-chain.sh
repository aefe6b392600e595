#!/usr/bin/env bash
# Runs under xvfb-run on the test's private session bus (DBUS_SESSION_BUS_ADDRESS): a console
# NvService, then "Trellic 4 demo/demo-project.xml", which has the bus start
# "NvAgent --automation"; its editor is found, photographed and accepted by keys. Then the
# standalone agent's window is photographed, minimised, and shown again by a second NvAgent
# that ends. Prints "key=value" lines for the test.
set -u
cd "$WORK"
unset QT_QPA_PLATFORM
# Programs the bus starts see this display.
dbus-update-activation-environment DISPLAY XAUTHORITY QT_QPA_PLATFORM=xcb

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

"$NVSERVICE" -c > service.out 2>&1 &
service=$!
wait_for org.orrivane.NorvalisScheduler true 30 || echo "service=not-started"

"$TRELLIC" 4 demo/demo-project.xml 2> trellic.err &
trellic=$!
win=$(timeout 60 xdotool search --sync --name "Add Scheduled Task" | head -1)
echo "editor=${win:-none}"
if [ -n "$win" ]; then
    wait_for org.orrivane.NorvalisTaskSchedulerAgent true 10 && echo "agent=automation"
    sleep 1
    import -window "$win" "$SHOTS/agent-xvfb-editor.png" && echo "shot=editor"
    xdotool windowfocus --sync "$win"
    xdotool key --clearmodifiers Return
fi
timeout 60 tail --pid=$trellic -f /dev/null
wait $trellic
echo "trellic=$?"
cat trellic.err
dbus-send --session --print-reply --dest=org.orrivane.NorvalisScheduler \
    /NorvalisSchedulerCOMServer org.orrivane.INorvalisSchedulerCOMServer.GetTasks \
    | grep -q "New task" && echo "task=added"
wait_for org.orrivane.NorvalisTaskSchedulerAgent false 30 && echo "agent=ended"

# The standalone agent under a window manager (minimising and raising are the manager's).
openbox > openbox.out 2>&1 &
wm=$!
sleep 1
title="^Norvalis Task Scheduler Agent"
"$NVAGENT" > agent.out 2>&1 &
agent=$!
main=$(timeout 60 xdotool search --sync --onlyvisible --name "$title" | head -1)
if [ -n "$main" ]; then
    sleep 1
    import -window "$main" "$SHOTS/agent-xvfb-window.png" && echo "shot=window"
    # A second agent shows the first one's window again and ends.
    xdotool windowminimize --sync "$main"
    xdotool search --onlyvisible --name "$title" | grep -qx "$main" || echo "first=minimized"
    "$NVAGENT" > agent2.out 2>&1 &
    second=$!
    timeout 30 tail --pid=$second -f /dev/null
    wait $second
    echo "second=$?"
    for _ in $(seq 1 50); do
        if xdotool search --onlyvisible --name "$title" | grep -qx "$main"; then
            echo "first=shown"
            break
        fi
        sleep 0.1
    done
    echo "windows=$(xdotool search --onlyvisible --name "$title" | wc -l)"
    [ "$(xdotool getactivewindow 2>/dev/null)" = "$main" ] && echo "first=active"
    sleep 0.5
    import -window "$main" "$SHOTS/agent-xvfb-raised.png" && echo "shot=raised"
fi
kill "$wm" 2>/dev/null
kill "$agent" 2>/dev/null
wait "$agent" 2>/dev/null
kill "$service"
wait "$service"
echo "service=$?"
