// Run by machine_runtimes.cmake with the machine's own Node, from a project
// that has the npm package installed: writes the program's path, which the
// package gives by import and by require alike, and tells its machine on
// stderr.
import { path } from "echo-child"
import { createRequire } from "node:module"
import { endianness } from "node:os"
console.error(process.platform, process.arch, endianness())
const required = createRequire(import.meta.url)("echo-child").path
process.stdout.write(required === path ? path : `require('echo-child').path ${required}, import ${path}`)
