"""Drives echo_child from Python's subprocess: a few lines in lockstep, then a
bulk of lines at once, then the exit status.  Usage: python3 echo_parent.py CHILD"""
import queue
import subprocess
import sys
import threading

TIMEOUT = 10  # seconds; no wait on the child lasts longer
LONE_CR = "a lone\rCR is text"

# Bytes, not text=True: text mode would end a line at a lone CR as well.
child = subprocess.Popen([sys.argv[1], "one", "two"], stdin=subprocess.PIPE,
                         stdout=subprocess.PIPE, stderr=subprocess.PIPE)


def fail(message):
    child.kill()
    sys.exit(f"echo_parent: {message}")


def text_of(line):
    # A line ends at LF, with the CR before it where there is one (Windows).
    return line.removesuffix(b"\n").removesuffix(b"\r").decode()


def expect(stream, line):
    # readline() has no timeout of its own: a thread waits in it instead.
    arrived = queue.Queue()
    threading.Thread(target=lambda: arrived.put(stream.readline()), daemon=True).start()
    try:
        got = text_of(arrived.get(timeout=TIMEOUT))
    except queue.Empty:
        fail(f'timed out after {TIMEOUT} s waiting for "{line}"')
    if got != line:
        fail(f'expected "{line}", got "{got}"')


expect(child.stderr, "stderr output")
expect(child.stdout, "argc=3")
expect(child.stdout, "Exit to exit")

# Lockstep: each reply is there before the next line is sent.
for text in ["hello", "two  spaces [and brackets]", "", "100% sure", LONE_CR]:
    child.stdin.write(text.encode() + b"\n")
    child.stdin.flush()
    expect(child.stdout, f"Child echoing [{text}]")

# Bulk: far more than a pipe holds; communicate() writes and reads at once,
# then waits for the exit. The lines after the stop word go unread.
texts = [f"line {number}" for number in range(20000)] + [LONE_CR, "exit"]
unread = b"never read\n" * 30000
try:
    output, errors = child.communicate(b"".join(t.encode() + b"\n" for t in texts) + unread, timeout=TIMEOUT)
except subprocess.TimeoutExpired:
    fail(f"timed out after {TIMEOUT} s in the bulk run")
replies = [text_of(reply) for reply in output.split(b"\n")[:-1]]
expected = [f"Child echoing [{t}]" for t in texts] + ["Child stopping"]
for got, line in zip(replies, expected):
    if got != line:
        fail(f'expected "{line}", got "{got}"')
if len(replies) != len(expected):
    fail(f"expected {len(expected)} replies, got {len(replies)}")
if child.returncode != 0:
    fail(f"exit status {child.returncode}, expected 0")
print("echo_parent: echo_child answered every line")
