// Drives echo_child from Node's child_process: a few lines in lockstep, then
// a bulk of lines at once, then the exit status.  Usage: node echo_parent.js CHILD
"use strict";
const { spawn } = require("node:child_process");
const { once } = require("node:events");
const readline = require("node:readline");

const TIMEOUT_MS = 10000; // no wait on the child lasts longer

const child = spawn(process.argv[2], ["one", "two"], { stdio: ["pipe", "pipe", "pipe"] });
const exited = once(child, "exit");
const lines = (stream) => readline.createInterface({ input: stream })[Symbol.asyncIterator]();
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
  for (const text of ["hello", "two  spaces [and brackets]", "", "100% sure"]) {
    child.stdin.write(text + "\n");
    await expect(output, `Child echoing [${text}]`);
  }

  // Bulk: far more than a pipe holds; Node queues the write and reads on.
  const texts = Array.from({ length: 20000 }, (_, number) => `line ${number}`).concat("exit");
  child.stdin.end(texts.map((text) => text + "\n").join(""));
  for (const text of texts) await expect(output, `Child echoing [${text}]`);
  await expect(output, "Child stopping");

  const [code] = await within(exited, "the exit");
  if (code !== 0) fail(`exit status ${code}, expected 0`);
  console.log("echo_parent: echo_child answered every line");
}

main();
