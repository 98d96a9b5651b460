// Runs the npm package's command (node_modules/.bin/echo-child, which npx
// runs) as a parent would, and checks what it passes through: arguments
// and the program's exit status; a program ended by a signal ends the
// command by the same signal; a signal sent to the command ends the program
// too (its output ends, so no program is left behind).
//   node npm_command.js COMMAND
"use strict";
const { spawn } = require("node:child_process");
const fs = require("node:fs");

const command = process.argv[2];
const HANG_MS = 120000; // ends a hang only

// A folder as standard input: the program's read fails, and its status is 1.
const failedInput = {
  what: "a failed input",
  stdin: () => fs.openSync("/", "r"),
  expected: { code: 1, signal: null, output: "argc=3\nExit to exit\n" },
};
// [what is sent the signal, the signal, how the command ends]
const signalCases = [
  ["program", "SIGKILL", "SIGKILL"],
  ["program", "SIGTERM", "SIGTERM"],
  ["command", "SIGTERM", "SIGTERM"],
  ["command", "SIGINT", "SIGINT"],
  ["command", "SIGHUP", "SIGHUP"],
].map(([target, signal, ending]) => ({
  what: `${signal} sent to the ${target}`,
  stdin: () => "pipe",
  target,
  signal,
  expected: { code: null, signal: ending, output: "argc=3\nExit to exit\n" },
}));

function programOf(wrapper) {
  const children = fs.readFileSync(`/proc/${wrapper}/task/${wrapper}/children`, "utf8").trim().split(" ");
  if (children.length !== 1 || children[0] === "") throw new Error(`the command has children '${children}'`);
  return Number(children[0]);
}

function run(testCase) {
  return new Promise((resolve, reject) => {
    const child = spawn(command, ["one", "two"], { stdio: [testCase.stdin(), "pipe", "ignore"] });
    const timer = setTimeout(() => reject(new Error(`${testCase.what}: no end in ${HANG_MS} ms`)), HANG_MS);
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
      if (testCase.signal && !signalled && output.endsWith("Exit to exit\n")) {
        signalled = true;
        process.kill(testCase.target === "program" ? programOf(child.pid) : child.pid, testCase.signal);
      }
    });
    // Ends once every writer has gone: the program as well as the command.
    child.stdout.on("end", () => {
      outputEnded = true;
      finish();
    });
    child.on("exit", (code, signal) => {
      exit = { code, signal };
      finish();
    });
    child.on("error", reject);
  });
}

async function main() {
  const failures = [];
  for (const testCase of [failedInput, ...signalCases]) {
    const result = await run(testCase);
    const expected = testCase.expected;
    if (result.code !== expected.code || result.signal !== expected.signal || result.output !== expected.output) {
      failures.push(`${testCase.what}: expected ${JSON.stringify(expected)}, got ${JSON.stringify(result)}`);
    } else {
      console.log(`${testCase.what}: the command ends with ${expected.signal || `status ${expected.code}`}`);
    }
  }
  if (failures.length) {
    console.error(failures.join("\n"));
    process.exit(1);
  }
}

main().catch((error) => {
  console.error(error.message);
  process.exit(1);
});
