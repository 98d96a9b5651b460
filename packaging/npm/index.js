"use strict";
// Where echo_child is: `path`, the program for this machine, and
// `binaryPath(platform, arch, endianness)`, the one for any platform this
// package carries, named as Node's process.platform, process.arch and
// os.endianness() name them. The byte order, this machine's by default,
// chooses between the programs of an arch that Node uses for both byte
// orders (ppc64). On a POSIX machine the package carries no program for,
// `path` is the one its install built (install.js).
const fs = require("node:fs");
const os = require("node:os");
const { carriedProgram, builtProgram, carriedMachines } = require("./programs.js");
const { version } = require("./package.json");

const byteOrders = ["BE", "LE"];

function binaryPath(platform, arch, endianness = os.endianness()) {
  if (!byteOrders.includes(endianness)) {
    throw new TypeError(`echo-child: the byte order is "BE" or "LE", as os.endianness() names it, not ${JSON.stringify(endianness)}`);
  }
  const program = carriedProgram(platform, arch, endianness);
  if (program !== undefined) return program;
  const built = builtProgram(platform, arch, endianness);
  if (fs.existsSync(built)) return built;
  let message = `echo-child has no program for ${platform} ${arch}; it has one for: ${carriedMachines.join(", ")}`;
  if (platform === process.platform && arch === process.arch && endianness === os.endianness() && platform !== "win32") {
    message += "; on this machine its install builds one with the C++ compiler, and has not (installed with "
      + "--ignore-scripts, or its build failed): run `npm rebuild echo-child` in the project to build it";
  }
  const error = new Error(message);
  error.code = "ECHO_CHILD_NO_PROGRAM";
  throw error;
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
