"""Runs tests of the Windows suite under Wine with a serial port to use.

  serial_port.py TEST[:TEST...] COMMAND...

Wine has no serial port of its own here, but takes any terminal device that
the prefix's dosdevices names COMn for one. So a pseudo-terminal, in raw
mode, becomes the first free COMn of the Wine prefix (WINEPREFIX); what is
written to it is collected into a file, and what a test puts into a second
file is sent to it, once, as the bytes the port receives. COMMAND, the
suite, runs with ECHO_CHILD_TEST_SERIAL_PORT (the port's device path,
\\\\.\\COMn), ECHO_CHILD_TEST_SERIAL_CAPTURE and ECHO_CHILD_TEST_SERIAL_INPUT
(the two files, as Windows paths; the test makes the second one appear
whole, by a rename) set, and must report every gtest test TEST as passed,
neither skipped nor missing.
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


def send(terminal, sent, stop):
    # Sends the file once it is there, while the run lasts.
    while not stop.wait(0.01):
        if os.path.exists(sent):
            with open(sent, "rb") as file:
                data = file.read()
            os.remove(sent)
            while data:
                data = data[os.write(terminal, data):]


def windows_path(path):
    return "Z:" + path.replace("/", "\\")


def main():
    tests, command = sys.argv[1].split(":"), sys.argv[2:]
    dosdevices = os.path.join(os.environ["WINEPREFIX"], "dosdevices")
    terminal, device = pty.openpty()
    tty.setraw(device)  # the bytes as written: no line-end translation, no echo
    number = free_port(dosdevices)
    link = os.path.join(dosdevices, f"com{number}")
    os.symlink(os.ttyname(device), link)
    with tempfile.TemporaryDirectory() as directory:
        capture = os.path.join(directory, "serial-port-capture")
        open(capture, "wb").close()
        sent = os.path.join(directory, "serial-port-input")
        collector = threading.Thread(target=collect, args=(terminal, capture), daemon=True)
        collector.start()
        stop_sending = threading.Event()
        sender = threading.Thread(target=send, args=(terminal, sent, stop_sending), daemon=True)
        sender.start()
        environment = dict(os.environ, ECHO_CHILD_TEST_SERIAL_PORT=f"\\\\.\\COM{number}",
                           ECHO_CHILD_TEST_SERIAL_CAPTURE=windows_path(capture),
                           ECHO_CHILD_TEST_SERIAL_INPUT=windows_path(sent))
        try:
            run = subprocess.run(command + ["--gtest_filter=" + ":".join(tests)], env=environment,
                                 stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, errors="replace")
        finally:
            stop_sending.set()
            sender.join(10)
            os.remove(link)
            os.close(device)
            collector.join(10)
            os.close(terminal)
    sys.stdout.write(run.stdout)
    if run.returncode != 0:
        sys.exit(run.returncode)
    for test in tests:
        if f"[       OK ] {test} " not in run.stdout:
            sys.exit(f"serial_port.py: the test {test} did not run and pass")


main()
