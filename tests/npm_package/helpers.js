"use strict";
// What the npm package's tests share. They use the release's npm package
// as a Node project would: each installs it from its tarball into a new
// project with no network (an empty npm cache of its own, --offline). The
// build hands them, in the environment: PACKAGE (the tarball), PROGRAMS (a
// line per program the package carries: Node's platform, arch and
// endianness, "-" for none, then the program's format, bits, byte order
// and machine, as tests/program_header.cmake names them), NPM, NPX, TSC,
// SOURCE_DIR (the project's sources), WORK_DIR (a folder of their own) and,
// where the package carries Windows programs, WINE64 and WINE32 (a Wine
// session already running), and WINE_ARM64, arm64 Wine under qemu, with
// its prefix WINE_ARM64_PREFIX (its session running too).
const assert = require("node:assert/strict");
const { spawn } = require("node:child_process");
const fs = require("node:fs");
const nodePath = require("node:path");

const settings = process.env;
const HANG_MS = 240000; // ends a hang only

// Runs a command to its end; resolves to its status, signal and output
// (standard output and error apart), rejects on a hang.
function run(command, args, { cwd = settings.WORK_DIR, env = process.env, input = "" } = {}) {
  return new Promise((resolve, reject) => {
    const child = spawn(command, args, { cwd, env, stdio: ["pipe", "pipe", "pipe"] });
    let stdout = "";
    let stderr = "";
    child.stdout.setEncoding("utf8").on("data", (text) => { stdout += text; });
    child.stderr.setEncoding("utf8").on("data", (text) => { stderr += text; });
    const timer = setTimeout(() => {
      child.kill("SIGKILL");
      reject(new Error(`${command} ${args.join(" ")}: no end in ${HANG_MS} ms`));
    }, HANG_MS);
    child.on("error", (error) => {
      clearTimeout(timer);
      reject(error);
    });
    child.on("close", (status, signal) => {
      clearTimeout(timer);
      resolve({ status, signal, stdout, stderr });
    });
    child.stdin.on("error", () => {}); // a command that reads no input
    child.stdin.end(input);
  });
}

// Runs a command that must succeed; resolves to its standard output.
async function succeed(command, args, options) {
  const result = await run(command, args, options);
  assert.equal(result.status, 0, `failed (${result.status} ${result.signal}): ${command} ${args.join(" ")}\n${result.stdout}${result.stderr}`);
  return result.stdout;
}

// A new folder WORK_DIR/NAME.
function newFolder(name) {
  const folder = nodePath.join(settings.WORK_DIR, name);
  fs.rmSync(folder, { recursive: true, force: true });
  fs.mkdirSync(folder, { recursive: true });
  return folder;
}

// The environment of npm in the project FOLDER: its own cache, no notices.
function npmEnvironment(folder, extra = {}) {
  return { ...process.env, npm_config_cache: `${folder}-npm-cache`, npm_config_update_notifier: "false", ...extra };
}

// Makes the Node project WORK_DIR/NAME and runs `npm install` of the
// package in it, with ARGS and the environment ENV; resolves to the
// project's folder and npm's result.
async function installInProject(name, { args = [], env = {} } = {}) {
  const project = newFolder(name);
  fs.rmSync(`${project}-npm-cache`, { recursive: true, force: true });
  fs.writeFileSync(nodePath.join(project, "package.json"), '{ "name": "uses-echo-child", "version": "1.0.0", "private": true }\n');
  const result = await run(settings.NPM, ["install", "--offline", "--no-audit", "--no-fund", ...args, settings.PACKAGE],
    { cwd: project, env: npmEnvironment(project, env) });
  return { project, result };
}

// As installInProject, but the install must succeed; resolves to the project.
async function makeProject(name, options) {
  const { project, result } = await installInProject(name, options);
  assert.equal(result.status, 0, `npm install failed (${result.status}):\n${result.stdout}${result.stderr}`);
  return project;
}

// Runs COMMAND ARGS... with two lines and checks the whole answer; a
// Windows program's line ends are CR LF.
const ANSWER = "argc=3\nExit to exit\nChild echoing [hello]\nChild echoing [exit]\nChild stopping\n";
async function checkAnswers(what, command, args = [], { lineEnd = "\n", ...options } = {}) {
  const result = await run(command, [...args, "one", "two"], { input: "hello\nexit\n", ...options });
  assert.deepEqual({ status: result.status, signal: result.signal, stdout: result.stdout, stderr: result.stderr },
    { status: 0, signal: null, stdout: ANSWER.replaceAll("\n", lineEnd), stderr: `stderr output${lineEnd}` }, `${what}: the program's answer`);
}

// The programs the package carries, from PROGRAMS.
function carriedPrograms() {
  return fs.readFileSync(settings.PROGRAMS, "utf8").split("\n").filter((line) => line.trim() && !line.startsWith("#"))
    .map((line) => {
      const [platform, arch, endianness, format, bits, byteOrder, machine] = line.trim().split(/\s+/);
      return { platform, arch, endianness: endianness === "-" ? undefined : endianness,
        header: { format, bits: Number(bits), byteOrder, machine: Number(machine) } };
    });
}

// PROGRAM's header, read from the file itself as the system that loads it
// does: format (elf, pe), bits, byte order and machine (ELF's e_machine,
// PE's Machine).
function header(program) {
  const bytes = fs.readFileSync(program);
  if (bytes.readUInt32BE(0) === 0x7f454c46) {
    const byteOrder = { 1: "little", 2: "big" }[bytes[5]];
    return { format: "elf", bits: { 1: 32, 2: 64 }[bytes[4]], byteOrder,
      machine: byteOrder === "big" ? bytes.readUInt16BE(18) : bytes.readUInt16LE(18) };
  }
  if (bytes.readUInt16BE(0) === 0x4d5a) {
    const pe = bytes.readUInt32LE(60);
    assert.equal(bytes.readUInt32BE(pe), 0x50450000, `${program} has an MZ header but no PE header`);
    return { format: "pe", bits: { 0x10b: 32, 0x20b: 64 }[bytes.readUInt16LE(pe + 24)], byteOrder: "little",
      machine: bytes.readUInt16LE(pe + 4) };
  }
  throw new Error(`${program} is neither an ELF nor a PE program`);
}

module.exports = { settings, run, succeed, newFolder, npmEnvironment, installInProject, makeProject, checkAnswers,
  carriedPrograms, header };
