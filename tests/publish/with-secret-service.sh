#!/bin/sh
# Runs a command with gnome-keyring's secret service on the session bus of
# dbus-run-session, its login keyring created and unlocked with a password of
# the tests. HOME and the XDG folders are the caller's scratch folders, so no
# keyring of the user is touched. The service ends with the command.
set -eu
printf '%s' quillo-test-keyring |
    gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null &
keyring=$!
trap 'kill "$keyring" 2>/dev/null || true' EXIT

# The service owns its bus name once it answers; 100 tries of 0.1 s bound the wait.
tries=0
until dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null |
    grep -q 'boolean true'; do
    tries=$((tries + 1))
    if [ "$tries" -ge 100 ]; then
        echo "gnome-keyring-daemon did not take org.freedesktop.secrets" >&2
        exit 1
    fi
    sleep 0.1
done

status=0
"$@" || status=$?
exit "$status"
