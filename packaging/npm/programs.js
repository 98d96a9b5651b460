"use strict";
// Where the package's programs are: those it carries, listed in
// programs.json, and the one its install builds from its sources with the
// machine's C++ compiler where it carries none for the machine. A machine is
// named by what Node says of it: process.platform, process.arch and
// os.endianness(). programs.json keys PLATFORM-ARCH-ENDIANNESS the programs
// of an arch that Node uses for both byte orders (ppc64), the others
// PLATFORM-ARCH.
const nodePath = require("node:path");
const carried = require("./programs.json");

// The carried program's path, or undefined.
function carriedProgram(platform, arch, endianness) {
  const program = carried[`${platform}-${arch}-${endianness}`] ?? carried[`${platform}-${arch}`];
  return program === undefined ? undefined : nodePath.join(__dirname, program);
}

// Where the install puts the program it builds for a machine.
function builtProgram(platform, arch, endianness) {
  return nodePath.join(__dirname, "built", `${platform}-${arch}-${endianness}`, "echo_child");
}

// The machines it carries a program for, as "PLATFORM ARCH[ ENDIANNESS]".
const carriedMachines = Object.keys(carried).map((key) => key.split("-").join(" "));

module.exports = { carriedProgram, builtProgram, carriedMachines };
