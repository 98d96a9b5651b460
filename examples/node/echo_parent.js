// Drives echo_child from Node's child_process: a few lines in lockstep, then
// a bulk of lines at once, then the exit status.  Usage: node echo_parent.js CHILD
"use strict";
const { spawn } = require("node:child_process");
const { once } = require("node:events");

const TIMEOUT_MS = 10000; // no wait on the child lasts longer
const LONE_CR = "a lone\rCR is text";

const child = spawn(process.argv[2], ["one", "two"], { stdio: ["pipe", "pipe", "pipe"] });
const exited = once(child, "exit");
// The child stops reading at the stop word: writes still queued then fail
// with EPIPE, which is no fault of the child's.
child.stdin.on("error", (error) => {
  if (error.code !== "EPIPE") fail(`writing to the child: ${error.message}`);
});

// A line ends at LF, with the CR before it where there is one (Windows);
// readline would end one at a lone CR as well.
async function* lines(stream) {
  stream.setEncoding("utf8");
  let unended = "";
  for await (const chunk of stream) {
    const parts = (unended + chunk).split("\n");
    unended = parts.pop();
    for (const line of parts) yield line.endsWith("\r") ? line.slice(0, -1) : line;
  }
}
const output = lines(child.stdout);
const errors = lines(child.stderr);

function fail(message) {
  console.error(`echo_parent: ${message}`);
  child.kill();
  process.exit(1);
}

// Each wait has a timer of its own.
async function within(promise, what) {
  const timer = setTimeout(() => fail(`timed out after ${TIMEOUT_MS} ms waiting for ${what}`), TIMEOUT_MS);
  try {
    return await promise;
  } finally {
    clearTimeout(timer);
  }
}

async function expect(stream, line) {
  const { value } = await within(stream.next(), `"${line}"`);
  if (value !== line) fail(`expected "${line}", got "${value}"`);
}

async function main() {
  await expect(errors, "stderr output");
  await expect(output, "argc=3");
  await expect(output, "Exit to exit");

  // Lockstep: each reply is there before the next line is sent.
  for (const text of ["hello", "two  spaces [and brackets]", "", "100% sure", LONE_CR]) {
    child.stdin.write(text + "\n");
    await expect(output, `Child echoing [${text}]`);
  }

  // Bulk: far more than a pipe holds; Node queues the write and reads on.
  // The lines after the stop word go unread.
  const texts = Array.from({ length: 20000 }, (_, number) => `line ${number}`).concat(LONE_CR, "exit");
  child.stdin.end(texts.map((text) => text + "\n").join("") + "never read\n".repeat(30000));
  for (const text of texts) await expect(output, `Child echoing [${text}]`);
  await expect(output, "Child stopping");

  const [code] = await within(exited, "the exit");
  if (code !== 0) fail(`exit status ${code}, expected 0`);
  console.log("echo_parent: echo_child answered every line");
}

main();
