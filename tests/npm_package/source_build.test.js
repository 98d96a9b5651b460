"use strict";
// Where the package carries no program for the machine, its install builds
// one from its sources with the machine's C++ compiler. Node is told it
// runs on macOS on arm64 (a preload in NODE_OPTIONS, which npm and the
// install script it runs take too); the program built, a Linux one here,
// answers. With no compiler, the install stops saying what to install;
// installed with --ignore-scripts, reading `path` says how to build it, and
// that builds it.
const assert = require("node:assert/strict");
const fs = require("node:fs");
const nodePath = require("node:path");
const { describe, before, test } = require("node:test");
const { settings, run, succeed, newFolder, npmEnvironment, installInProject, makeProject, checkAnswers } = require("./helpers.js");

let elsewhere;
let noCompiler;
const onMacOS = () => ({ NODE_OPTIONS: `--require ${elsewhere}` });

// The program's path in the project, by require or by import, on macOS.
async function pathIn(project, how) {
  const code = how === "import"
    ? 'import { path } from "echo-child";\nprocess.stdout.write(String(path))'
    : 'process.stdout.write(require("echo-child").path)';
  return succeed(process.execPath, [...(how === "import" ? ["--input-type=module"] : []), "-e", code],
    { cwd: project, env: { ...process.env, ...onMacOS() } });
}

describe("the install on a machine the package carries no program for", () => {
  before(() => {
    const folder = newFolder("source-build");
    elsewhere = nodePath.join(folder, "macos-arm64.cjs");
    fs.writeFileSync(elsewhere, 'Object.defineProperty(process, "platform", { value: "darwin" });\n'
      + 'Object.defineProperty(process, "arch", { value: "arm64" });\n');
    // A PATH with Node and a shell, for npm and its scripts, and no compiler.
    noCompiler = nodePath.join(folder, "no-compiler");
    fs.mkdirSync(noCompiler);
    fs.symlinkSync(process.execPath, nodePath.join(noCompiler, "node"));
    fs.symlinkSync("/bin/sh", nodePath.join(noCompiler, "sh"));
  });

  test("builds the program, which path and the ES module's path give", async () => {
    const project = await makeProject("built", { env: onMacOS() });
    const paths = [await pathIn(project, "require"), await pathIn(project, "import")];
    assert.equal(paths[1], paths[0]);
    assert.ok(paths[0].startsWith(nodePath.join(project, "node_modules", "echo-child", "built", "darwin-arm64-")), paths[0]);
    await checkAnswers("the program built at install", paths[0]);
  });

  test("with no C++ compiler, stops saying what to install", async () => {
    const { result } = await installInProject("no-compiler", { env: { ...onMacOS(), CXX: "", PATH: noCompiler } });
    assert.notEqual(result.status, 0);
    assert.match(result.stdout + result.stderr, /no C\+\+ compiler found to build the program for darwin arm64 .*from source: install one \(Debian: apt-get install g\+\+; macOS: xcode-select --install\)/);
  });

  test("installed with --ignore-scripts, path says how to build it, and that builds it", async () => {
    const project = await makeProject("ignore-scripts", { args: ["--ignore-scripts"], env: onMacOS() });
    const read = await run(process.execPath, ["-e", 'require("echo-child").path'], { cwd: project, env: { ...process.env, ...onMacOS() } });
    assert.notEqual(read.status, 0);
    assert.match(read.stderr, /echo-child has no program for darwin arm64; .*run `npm rebuild echo-child` in the project to build it/);
    await succeed(settings.NPM, ["rebuild", "echo-child"], { cwd: project, env: npmEnvironment(project, onMacOS()) });
    await checkAnswers("the program npm rebuild built", await pathIn(project, "require"));
  });
});
