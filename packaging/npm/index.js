"use strict";
// Where echo_child is: `path`, the program for this machine, and
// `binaryPath(platform, arch)`, the one for any platform this package
// carries (named as Node's process.platform and process.arch name them).
const nodePath = require("node:path");
const programs = require("./programs.json");

function binaryPath(platform, arch) {
  const program = programs[`${platform}-${arch}`];
  if (program === undefined) {
    const supported = Object.keys(programs).map((key) => key.replace("-", " "));
    throw new Error(`echo-child has no program for ${platform} ${arch}; it has one for: ${supported.join(", ")}`);
  }
  return nodePath.join(__dirname, program);
}

module.exports = {
  binaryPath,
  // Read when used, so that requiring the package works on any machine.
  get path() {
    return binaryPath(process.platform, process.arch);
  },
};
