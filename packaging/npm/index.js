"use strict";
// Where echo_child is: `path`, the program for this machine, and
// `binaryPath(platform, arch, endianness)`, the one for any platform this
// package carries, named as Node's process.platform, process.arch and
// os.endianness() name them. The byte order, this machine's by default,
// chooses between the programs of an arch that Node uses for both byte
// orders (ppc64); programs.json keys those PLATFORM-ARCH-ENDIANNESS, the
// others PLATFORM-ARCH.
const os = require("node:os");
const nodePath = require("node:path");
const programs = require("./programs.json");
const { version } = require("./package.json");

const byteOrders = ["BE", "LE"];

function binaryPath(platform, arch, endianness = os.endianness()) {
  if (!byteOrders.includes(endianness)) {
    throw new TypeError(`echo-child: the byte order is "BE" or "LE", as os.endianness() names it, not ${JSON.stringify(endianness)}`);
  }
  const program = programs[`${platform}-${arch}-${endianness}`] ?? programs[`${platform}-${arch}`];
  if (program === undefined) {
    const supported = Object.keys(programs).map((key) => key.split("-").join(" "));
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
