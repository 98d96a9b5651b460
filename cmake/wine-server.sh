#!/bin/sh
# Starts or stops the Wine that runs the Windows tests:
#   wine-server.sh start|stop WINE_PROGRAM
# The server is started detached, with its streams on /dev/null: started by
# the first test instead, it and Wine's services would inherit that test's
# pipes and make CTest wait on them. It puts itself in the background once
# it takes connections, and start waits for that; stop waits until it has
# gone, so that a server on its way out never meets the next start. The
# prefix is made here once, so that no test sees what a new prefix prints;
# if that fails, what Wine said is shown.
set -eu
wine=$2
wineserver=$(dirname "$wine")/wineserver
case "$1" in
start)
    if [ ! -x "$wine" ] || [ ! -x "$wineserver" ]; then
        echo "Wine is not installed (no $wine or $wineserver), so the Windows tests cannot run:" \
             "run tools/install-dependencies all (Debian), or install wine64." >&2
        exit 1
    fi
    mkdir -p "$WINEPREFIX"
    # One already running for this prefix serves as well; any other failure
    # shows in wineboot's words below.
    setsid -w "$wineserver" -p </dev/null >/dev/null 2>&1 || true
    log="$WINEPREFIX/wineboot.log"
    if ! "$wine" wineboot </dev/null >"$log" 2>&1; then
        echo "Wine did not start ($wine wineboot failed); it said:" >&2
        cat "$log" >&2
        exit 1
    fi
    ;;
stop)
    "$wineserver" -k </dev/null >/dev/null 2>&1 || true
    "$wineserver" -w </dev/null >/dev/null 2>&1 || true
    ;;
esac
