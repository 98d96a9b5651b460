"use strict";
// npm's install of the package: where it carries no program for this
// machine (macOS, the BSDs, any other POSIX system), builds one from its
// sources in src/ with the machine's C++ compiler (CXX, else the first of
// src/program_sources.txt's compilers on the PATH, with the environment's
// CXXFLAGS and LDFLAGS), where index.js finds it. Statically linked where
// the system has a static C library (macOS has none).
const { spawnSync } = require("node:child_process");
const fs = require("node:fs");
const os = require("node:os");
const nodePath = require("node:path");
const { carriedProgram, builtProgram } = require("./programs.js");
const { version } = require("./package.json");

const machine = [process.platform, process.arch, os.endianness()];

function fail(message) {
  process.stderr.write(`echo-child: ${message}\n`);
  process.exit(1);
}

// src/program_sources.txt: each key's words, by key.
function programBuild(src) {
  const keys = {};
  for (const line of fs.readFileSync(nodePath.join(src, "program_sources.txt"), "utf8").split("\n")) {
    const words = line.split(/\s+/).filter((word) => word !== "");
    if (words.length > 0 && !words[0].startsWith("#")) keys[words[0]] = words.slice(1);
  }
  return keys;
}

function words(variable) {
  return (process.env[variable] ?? "").split(/\s+/).filter((word) => word !== "");
}

function onPath(name) {
  for (const folder of (process.env.PATH ?? "").split(nodePath.delimiter)) {
    const file = nodePath.join(folder || ".", name);
    try {
      fs.accessSync(file, fs.constants.X_OK);
      if (fs.statSync(file).isFile()) return file;
    } catch {
      // not in this folder
    }
  }
  return undefined;
}

function compiler(build) {
  if (words("CXX").length > 0) return words("CXX");
  for (const name of build.compilers) {
    const found = onPath(name);
    if (found !== undefined) return [found];
  }
  return fail(`no C++ compiler found to build the program for ${machine.join(" ")} from source: install one `
    + "(Debian: apt-get install g++; macOS: xcode-select --install) "
    + "or name it in CXX, then run `npm rebuild echo-child`");
}

function buildProgram() {
  if (process.platform === "win32") {
    // No source build on Windows: index.js says what the package has.
    process.stderr.write(`echo-child: no program for ${machine.join(" ")}; the package builds one from source on POSIX systems only\n`);
    return;
  }
  const src = nodePath.join(__dirname, "src");
  const build = programBuild(src);
  const out = builtProgram(...machine);
  const folder = nodePath.dirname(out);
  fs.rmSync(folder, { recursive: true, force: true });
  fs.mkdirSync(folder, { recursive: true });
  // The version header, written from its template as the CMake build
  // writes it, beside the program.
  const template = fs.readFileSync(nodePath.join(src, "project_version.hpp.in"), "utf8");
  fs.writeFileSync(nodePath.join(folder, "project_version.hpp"), template.replace("@PROJECT_VERSION@", version));
  const [program, ...first] = compiler(build);
  const command = [...first, `-std=c++${build.standard[0]}`, ...build.flags, `-I${src}`, `-I${folder}`,
    ...words("CXXFLAGS"), ...build.posix.map((name) => nodePath.join(src, name)), ...words("LDFLAGS"), "-o", out];
  const attempts = process.platform === "darwin" ? [command] : [[...command, "-static"], command];
  for (const attempt of attempts) {
    process.stderr.write(`${[program, ...attempt].join(" ")}\n`);
    const result = spawnSync(program, attempt, { stdio: ["ignore", "inherit", "inherit"] });
    if (result.error) fail(`cannot run the C++ compiler ${program}: ${result.error.message}`);
    if (result.status === 0) return;
  }
  fs.rmSync(out, { force: true });
  fail("the C++ compiler could not build the program (above); it needs C++17");
}

if (carriedProgram(...machine) === undefined) buildProgram();
