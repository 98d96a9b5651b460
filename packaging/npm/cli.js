#!/usr/bin/env node
"use strict";
// The command echo-child (`npx echo-child`): this machine's program, with
// the arguments and standard streams given to the command. Its exit status
// is the program's; a program ended by a signal ends the command by the
// same signal; the signals a user sends the command go on to the program.
const { spawn } = require("node:child_process");
const { constants } = require("node:os");
const echoChild = require("./index.js");

let program;
try {
  program = echoChild.path;
} catch (error) {
  process.stderr.write(`${error.message}\n`);
  process.exit(1);
}

// Listening before the program starts, so that no signal finds the command
// without: its handlers run from the event loop, once `child` is set.
const forwarded = ["SIGHUP", "SIGINT", "SIGQUIT", "SIGTERM", "SIGUSR2"];
function forward(signal) {
  child.kill(signal);
}
for (const signal of forwarded) process.on(signal, forward);
const child = spawn(program, process.argv.slice(2), { stdio: "inherit" });

child.on("error", (error) => {
  process.stderr.write(`echo-child: cannot start ${program}: ${error.message}\n`);
  process.exit(1);
});
child.on("exit", (code, signal) => {
  if (signal === null) process.exit(code);
  for (const name of forwarded) process.removeListener(name, forward);
  process.kill(process.pid, signal);
  // Node ignores a few signals (SIGPIPE) itself: the status a shell gives.
  process.exit(128 + constants.signals[signal]);
});
