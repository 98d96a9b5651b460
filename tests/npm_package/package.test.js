"use strict";
// The npm package in a project: npm packs its folder into the same files;
// `path` is in the project's node_modules and runs the Node example; the ES
// module gives the same names; the version is the same from both modules
// and package.json; both modules load where the package has no program;
// `binaryPath` gives every program the package carries, each for its
// machine, and names the supported machines where it has none; `path` on a
// Node that says ppc64 is the program of its byte order; TypeScript users,
// CommonJS and ES module, type-check against its declarations; its Windows
// programs answer under Wine.
const assert = require("node:assert/strict");
const fs = require("node:fs");
const nodePath = require("node:path");
const { describe, before, test } = require("node:test");
const { settings, run, succeed, newFolder, makeProject, checkAnswers, carriedPrograms, header } = require("./helpers.js");

const programs = carriedPrograms();
let project;
let installed;

// What Node code run in the project prints; REQUIRES preloaded.
function node(code, { module = false, requires = [] } = {}) {
  const preload = requires.flatMap((file) => ["--require", file]);
  return module
    ? succeed(process.execPath, [...preload, "--input-type=module", "-e", code], { cwd: project })
    : succeed(process.execPath, [...preload, "-e", `const echoChild = require("echo-child");\n${code}`], { cwd: project });
}

const argumentsOf = (program) => [program.platform, program.arch, ...(program.endianness ? [program.endianness] : [])];
const call = (program) => `binaryPath(${argumentsOf(program).map((word) => JSON.stringify(word)).join(", ")})`;

describe("the npm package in a project", () => {
  before(async () => {
    project = await makeProject("package");
    installed = nodePath.join(project, "node_modules", "echo-child");
  });

  test("npm packs the package's folder into the same files", async () => {
    const unpacked = newFolder("unpacked");
    await succeed("tar", ["xzf", settings.PACKAGE], { cwd: unpacked });
    const packed = JSON.parse(await succeed(settings.NPM, ["pack", "--dry-run", "--json"], { cwd: nodePath.join(unpacked, "package") }))[0]
      .files.map((file) => `package/${file.path}`).sort();
    const listed = (await succeed("tar", ["tzf", settings.PACKAGE])).split("\n").filter((name) => name && !name.endsWith("/")).sort();
    assert.deepEqual(packed, listed);
  });

  test("path is in the project's node_modules and runs the Node example", async () => {
    const path = await node("process.stdout.write(echoChild.path)");
    assert.ok(path.startsWith(`${installed}/`), path);
    await succeed(process.execPath, [nodePath.join(settings.SOURCE_DIR, "examples", "node", "echo_parent.js"), path]);
  });

  test("the ES module gives the same path and binaryPath", async () => {
    const required = await node(`process.stdout.write([echoChild.path, ${programs.map((program) => `echoChild.${call(program)}`).join(", ")}].join(" "))`);
    const imported = await node(`import { path, binaryPath } from "echo-child";\nprocess.stdout.write([path, ${programs.map(call).join(", ")}].join(" "))`, { module: true });
    assert.equal(imported, required);
  });

  test("the version is package.json's, from both modules", async () => {
    const { version } = JSON.parse(fs.readFileSync(nodePath.join(installed, "package.json"), "utf8"));
    assert.equal(await node('process.stdout.write(echoChild.version + " " + require("echo-child/package.json").version)'), `${version} ${version}`);
    assert.equal(await node('import echoChild, { version } from "echo-child";\nprocess.stdout.write(version + " " + echoChild.version)', { module: true }),
      `${version} ${version}`);
  });

  // Node told it is macOS on arm64, where the package carries no program
  // (and none was built): both modules load, binaryPath answers, and `path`
  // says there is none when it is read; the ES module's named `path` is
  // undefined.
  test("on a machine it has no program for, both modules load and path says so when read", async () => {
    const elsewhere = nodePath.join(project, "elsewhere.cjs");
    fs.writeFileSync(elsewhere, 'Object.defineProperty(process, "platform", { value: "darwin" });\n'
      + 'Object.defineProperty(process, "arch", { value: "arm64" });\n');
    const some = programs[0];
    const readPath = 'try {\n  echoChild.path;\n  process.stdout.write("no error");\n} catch (error) {\n  process.stdout.write(error.message);\n}';
    const imported = await node(`import echoChild, { binaryPath, path } from "echo-child";\nprocess.stdout.write(${call(some)} + " " + path + " ");\n${readPath}`,
      { module: true, requires: [elsewhere] });
    const required = await node(`process.stdout.write(echoChild.${call(some)} + " ");\n${readPath}`, { requires: [elsewhere] });
    const path = await node(`process.stdout.write(echoChild.${call(some)})`);
    assert.ok(path.startsWith(nodePath.join(installed, "bin", `${some.platform}-${some.arch}`)), path);
    const noProgram = "echo-child has no program for darwin arm64; it has one for: ";
    for (const [said, expected] of [[imported, `${path} undefined ${noProgram}`], [required, `${path} ${noProgram}`]]) {
      assert.ok(said.startsWith(expected) && said.slice(expected.length).includes(argumentsOf(some).join(" ")), said);
    }
  });

  test("binaryPath gives each program the package carries, for its machine", async () => {
    for (const program of programs) {
      assert.deepEqual(header(await node(`process.stdout.write(echoChild.${call(program)})`)), program.header, call(program));
    }
  });

  // Node says ppc64 on both byte orders, and os.endianness() which: `path`
  // on such a Node is the program of the machine's byte order, and
  // binaryPath without a byte order the same.
  test("a Node that says ppc64 gets the program of its byte order", async (t) => {
    const ppc64 = programs.filter((program) => program.endianness);
    if (ppc64.length === 0) t.skip("the package carries no program of an arch Node names for both byte orders");
    for (const program of ppc64) {
      const asThatMachine = `Object.defineProperty(process, "platform", { value: "${program.platform}" });\n`
        + `Object.defineProperty(process, "arch", { value: "${program.arch}" });\n`
        + `require("node:os").endianness = () => "${program.endianness}";\n`;
      assert.deepEqual(header(await node(`${asThatMachine}process.stdout.write(echoChild.path)`)), program.header);
      assert.deepEqual(header(await node(`${asThatMachine}process.stdout.write(echoChild.binaryPath("${program.platform}", "${program.arch}"))`)),
        program.header);
    }
  });

  test("binaryPath names the byte orders it takes", async () => {
    const said = await node('try { echoChild.binaryPath("linux", "x64", "little") } catch (error) { process.stdout.write(error.message) }');
    assert.match(said, /"BE" or "LE".*"little"/);
  });

  test("binaryPath names every machine it has a program for where it has none", async () => {
    const said = await node('try { echoChild.binaryPath("darwin", "arm64") } catch (error) { process.stdout.write(error.message) }');
    for (const pair of [...programs.map((program) => argumentsOf(program).join(" ")), "darwin arm64"]) assert.ok(said.includes(pair), `${pair}: ${said}`);
  });

  test("TypeScript users type-check against its declarations", async () => {
    fs.writeFileSync(nodePath.join(project, "uses.ts"), 'import { path, binaryPath } from "echo-child";\n'
      + "const here: string = path;\n"
      + 'const windows: string = binaryPath("win32", "x64");\n'
      + "export const programs: string[] = [here, windows];\n");
    await succeed(settings.TSC, ["--strict", "--noEmit", "--moduleResolution", "node", "uses.ts"], { cwd: project });
    // An ES module finds its declarations through the package's exports:
    // there `path` may be undefined, and the default export's is a string.
    fs.writeFileSync(nodePath.join(project, "uses.mts"), 'import echoChild, { path, binaryPath, version } from "echo-child";\n'
      + "type Same<A, B> = [A] extends [B] ? ([B] extends [A] ? true : false) : false;\n"
      + "const maybe: Same<typeof path, string | undefined> = true;\n"
      + "const here: string = echoChild.path;\n"
      + 'export const programs: string[] = [here, binaryPath("win32", "x64"), version];\n'
      + "export const checked = maybe;\n");
    await succeed(settings.TSC, ["--strict", "--noEmit", "--module", "node16", "--moduleResolution", "node16", "uses.mts"], { cwd: project });
  });

  test("its Windows programs answer under Wine", async (t) => {
    const windows = programs.filter((program) => program.platform === "win32");
    if (windows.length === 0) t.skip("the package carries no Windows program");
    // Each program's Wine: 32-bit Wine for ia32, arm64 Wine in its own prefix for arm64.
    const wines = {
      x64: [settings.WINE64],
      ia32: [settings.WINE32],
      arm64: ["env", `WINEPREFIX=${settings.WINE_ARM64_PREFIX}`, settings.WINE_ARM64],
    };
    for (const program of windows) {
      const [wine, ...before] = wines[program.arch];
      const path = await node(`process.stdout.write(echoChild.${call(program)})`);
      await checkAnswers(`${call(program)} under Wine`, wine, [...before, path], { lineEnd: "\r\n" });
    }
  });
});
