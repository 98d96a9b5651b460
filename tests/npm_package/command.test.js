"use strict";
// The package's command, as npx finds it in a project, run as a parent
// would: `npx echo-child` answers; node_modules/.bin/echo-child passes
// through the arguments and the program's exit status, a program ended by
// a signal ends the command by the same signal, and each signal the
// command forwards, sent to it, ends the program too. A case ends once the command has exited and its
// output has ended, which it does once every writer has gone: the program
// as well as the command, so that none is left behind.
const assert = require("node:assert/strict");
const { spawn } = require("node:child_process");
const fs = require("node:fs");
const nodePath = require("node:path");
const { describe, before, test } = require("node:test");
const { settings, npmEnvironment, makeProject, checkAnswers } = require("./helpers.js");

const HANG_MS = 120000; // ends a hang only
const greeting = "argc=3\nExit to exit\n";
let project;

// The child processes of PID.
function childrenOf(pid) {
  return fs.readFileSync(`/proc/${pid}/task/${pid}/children`, "utf8").trim().split(" ").filter(Boolean).map(Number);
}

// The program the command started: its one child.
function programOf(command) {
  const children = childrenOf(command);
  if (children.length !== 1) throw new Error(`the command has children '${children}'`);
  return children[0];
}

// Starts COMMAND with two arguments, sends SIGNAL to TARGET, the program or
// the command itself, once the program has greeted, and resolves to how the
// command ended and what it wrote.
function runCase({ command, stdin = () => "pipe", target, signal }) {
  return new Promise((resolve, reject) => {
    const child = spawn(command, ["one", "two"], { cwd: project, env: npmEnvironment(project), stdio: [stdin(), "pipe", "ignore"] });
    const timer = setTimeout(() => {
      child.kill("SIGKILL");
      reject(new Error(`no end in ${HANG_MS} ms`));
    }, HANG_MS);
    let output = "";
    let signalled = false;
    let exit = null;
    let outputEnded = false;
    const finish = () => {
      if (exit === null || !outputEnded) return;
      clearTimeout(timer);
      resolve({ ...exit, output });
    };
    child.stdout.setEncoding("utf8");
    child.stdout.on("data", (text) => {
      output += text;
      if (signal && !signalled && output.endsWith(greeting)) {
        signalled = true;
        process.kill(target === "program" ? programOf(child.pid) : child.pid, signal);
      }
    });
    child.stdout.on("end", () => {
      outputEnded = true;
      finish();
    });
    child.on("exit", (code, ended) => {
      exit = { code, signal: ended };
      finish();
    });
    child.on("error", reject);
  });
}

describe("the package's command", () => {
  before(async () => {
    project = await makeProject("command");
  });

  test("npx echo-child answers", async () => {
    await checkAnswers("npx echo-child", settings.NPX, ["--offline", "echo-child"], { cwd: project, env: npmEnvironment(project) });
  });

  const bin = () => nodePath.join(project, "node_modules", ".bin", "echo-child");
  // [what is sent the signal, the signal, how the command ends]
  const cases = [
    ["program", "SIGKILL", "SIGKILL"],
    ["program", "SIGTERM", "SIGTERM"],
    ...["SIGTERM", "SIGINT", "SIGHUP", "SIGUSR2"].map((signal) => ["command", signal, signal]),
  ];
  for (const [target, signal, ending] of cases) {
    test(`${signal} sent to the ${target} ends the command by ${ending}`, async () => {
      assert.deepEqual(await runCase({ command: bin(), target, signal }), { code: null, signal: ending, output: greeting });
    });
  }

  // A folder as standard input: the program's read fails, and its status is 1.
  test("the program's status is the command's", async () => {
    assert.deepEqual(await runCase({ command: bin(), stdin: () => fs.openSync("/", "r") }), { code: 1, signal: null, output: greeting });
  });
});
