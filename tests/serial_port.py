"""Runs one test of the Windows suite under Wine with a serial port to use.

  serial_port.py TEST COMMAND...

Wine has no serial port of its own here, but takes any terminal device that
the prefix's dosdevices names COMn for one. So a pseudo-terminal, in raw
mode, becomes the first free COMn of the Wine prefix (WINEPREFIX), and what
is written to it is collected into a file. COMMAND, the suite, runs with
ECHO_CHILD_TEST_SERIAL_PORT (the port's device path, \\\\.\\COMn) and
ECHO_CHILD_TEST_SERIAL_CAPTURE (the file, as a Windows path) set, and must
report the gtest test TEST as passed, neither skipped nor missing.
"""
import os
import pty
import subprocess
import sys
import tempfile
import threading
import tty


def free_port(dosdevices):
    for number in range(10, 256):
        if not os.path.lexists(os.path.join(dosdevices, f"com{number}")):
            return number
    sys.exit("serial_port.py: no free COM port name in " + dosdevices)


def collect(terminal, capture):
    # Ends when the terminal is closed, at the end of the run.
    with open(capture, "wb", buffering=0) as file:
        while True:
            try:
                data = os.read(terminal, 65536)
            except OSError:
                return
            if not data:
                return
            file.write(data)


def main():
    test, command = sys.argv[1], sys.argv[2:]
    dosdevices = os.path.join(os.environ["WINEPREFIX"], "dosdevices")
    terminal, device = pty.openpty()
    tty.setraw(device)  # the bytes as written: no line-end translation, no echo
    number = free_port(dosdevices)
    link = os.path.join(dosdevices, f"com{number}")
    os.symlink(os.ttyname(device), link)
    with tempfile.TemporaryDirectory() as directory:
        capture = os.path.join(directory, "serial-port-capture")
        open(capture, "wb").close()
        collector = threading.Thread(target=collect, args=(terminal, capture), daemon=True)
        collector.start()
        environment = dict(os.environ, ECHO_CHILD_TEST_SERIAL_PORT=f"\\\\.\\COM{number}",
                           ECHO_CHILD_TEST_SERIAL_CAPTURE="Z:" + capture.replace("/", "\\"))
        try:
            run = subprocess.run(command + ["--gtest_filter=" + test], env=environment,
                                 stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, errors="replace")
        finally:
            os.remove(link)
            os.close(device)
            collector.join(10)
            os.close(terminal)
    sys.stdout.write(run.stdout)
    if run.returncode != 0:
        sys.exit(run.returncode)
    if f"[       OK ] {test} " not in run.stdout:
        sys.exit(f"serial_port.py: the test {test} did not run and pass")


main()
