#!/bin/sh
# Starts or stops the Wine that runs the Windows tests. The server is started
# detached, with its streams on /dev/null: started by the first test instead,
# it and Wine's services would inherit that test's pipes and make CTest wait
# on them. The prefix is made here once, so that no test sees what a new
# prefix prints.
set -eu
case "$1" in
start)
    mkdir -p "$WINEPREFIX"
    setsid /usr/lib/wine/wineserver -p </dev/null >/dev/null 2>&1 &
    /usr/lib/wine/wine64 wineboot </dev/null >/dev/null 2>&1
    ;;
stop)
    /usr/lib/wine/wineserver -k </dev/null >/dev/null 2>&1 || true
    ;;
esac
