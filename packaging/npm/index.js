"use strict";
// Where echo_child is: `path`, the program for this machine, and
// `binaryPath(platform, arch)`, the one for any platform this package
// carries (named as Node's process.platform and process.arch name them).
const nodePath = require("node:path");
const programs = require("./programs.json");
const { version } = require("./package.json");

function binaryPath(platform, arch) {
  const program = programs[`${platform}-${arch}`];
  if (program === undefined) {
    const supported = Object.keys(programs).map((key) => key.replace("-", " "));
    const error = new Error(`echo-child has no program for ${platform} ${arch}; it has one for: ${supported.join(", ")}`);
    error.code = "ECHO_CHILD_NO_PROGRAM";
    throw error;
  }
  return nodePath.join(__dirname, program);
}

// This machine's program.
function machineProgram() {
  return binaryPath(process.platform, process.arch);
}

module.exports = {
  binaryPath,
  version,
  // Read when used, so that requiring the package works on any machine.
  get path() {
    return machineProgram();
  },
};
