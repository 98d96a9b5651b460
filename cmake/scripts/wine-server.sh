#!/bin/sh
# Starts or stops the Wine that runs the Windows tests, or runs a program in
# it:
#   wine-server.sh start WINE_PROGRAM [PACKAGE]
#   wine-server.sh stop WINE_PROGRAM
#   wine-server.sh run WINE_PROGRAM PROGRAM [ARGUMENT...]
# PACKAGE names what to install where that Wine is missing or fails.
# The server is started detached, with its streams on /dev/null: started by
# the first test instead, it and Wine's services would inherit that test's
# pipes and make CTest wait on them. It puts itself in the background once
# it takes connections, and start waits for that; stop waits until it has
# gone, so that a server on its way out never meets the next start. The
# prefix is made here once, so that no test sees what a new prefix prints;
# if that fails, what Wine said is shown.
#
# Wine's classic console opens a window, so the session gets an X display
# of its own: an Xvfb, started before Wine (the desktop that Wine's first
# program makes keeps the display it found) and stopped with it. Every
# program run in the session gets that display.
set -eu
wine=$2
wineserver=$(dirname "$wine")/wineserver
display_file=$WINEPREFIX/xvfb-display
xvfb_pid_file=$WINEPREFIX/xvfb-pid
# Debian's arm64 Wine, unpacked by tools/install-windows-arm64, has these.
arm64_files=$(dirname "$wine")/../aarch64-linux-gnu/wine/aarch64-windows
case "$1" in
start)
    package=${3:-Wine}
    if [ ! -x "$wine" ] || [ ! -x "$wineserver" ]; then
        echo "Wine is not installed (no $wine or $wineserver), so the Windows tests cannot run:" \
             "run tools/install-dependencies all (Debian), or install $package." >&2
        exit 1
    fi
    mkdir -p "$WINEPREFIX"
    rm -f "$display_file" "$xvfb_pid_file"
    if [ -d "$arm64_files" ]; then
        # arm64 Wine under qemu makes a new prefix's system32 only from
        # Wine's own arm64 Windows files, copied there before wineboot. Its
        # X11 driver does not come up under qemu (its desktop process starts
        # again and again until the X server refuses more clients), so it
        # runs without a display.
        system32=$WINEPREFIX/drive_c/windows/system32
        if [ ! -d "$system32" ]; then
            mkdir -p "$system32"
            cp "$arm64_files"/* "$system32"/
        fi
    elif command -v Xvfb >/dev/null 2>&1; then
        # Xvfb picks a free display and writes its number on descriptor 3.
        setsid Xvfb -displayfd 3 -nolisten tcp -screen 0 1024x768x24 3>"$display_file" </dev/null >/dev/null 2>&1 &
        echo $! >"$xvfb_pid_file"
        tries=0
        while [ ! -s "$display_file" ] && [ $tries -lt 100 ]; do
            sleep 0.1
            tries=$((tries + 1))
        done
    else
        echo "Xvfb not found: the classic-console tests will fail (tools/install-dependencies all installs xvfb)" >&2
    fi
    if [ -s "$display_file" ]; then
        DISPLAY=:$(cat "$display_file")
        export DISPLAY
    fi
    # One already running for this prefix serves as well; any other failure
    # shows in wineboot's words below.
    setsid -w "$wineserver" -p </dev/null >/dev/null 2>&1 || true
    log="$WINEPREFIX/wineboot.log"
    if ! "$wine" wineboot </dev/null >"$log" 2>&1; then
        echo "Wine did not start ($wine wineboot failed; is $package installed?); it said:" >&2
        cat "$log" >&2
        exit 1
    fi
    ;;
run)
    shift 2
    if [ -s "$display_file" ]; then
        DISPLAY=:$(cat "$display_file")
        export DISPLAY
    fi
    exec "$wine" "$@"
    ;;
stop)
    "$wineserver" -k </dev/null >/dev/null 2>&1 || true
    "$wineserver" -w </dev/null >/dev/null 2>&1 || true
    if [ -s "$xvfb_pid_file" ]; then
        kill "$(cat "$xvfb_pid_file")" 2>/dev/null || true
        rm -f "$xvfb_pid_file" "$display_file"
    fi
    ;;
esac
