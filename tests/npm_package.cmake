# Uses the release's npm package as a Node project would: checks that npm
# packs its folder into the same files, installs it from its tarball into a
# new project with no network (an empty npm cache of its own, --offline),
# runs the Node example through the package's `path`, imports the same names
# into an ES module, reads the version from both modules and package.json,
# loads both modules where the package has no program, runs the command
# through npx and checks what it passes through, checks that `binaryPath`
# gives every target's program, each one for its machine, and names the
# supported pairs where it has none, runs binaryPath('win32', 'x64') (and
# 'ia32') under Wine and binaryPath('win32', 'arm64') under arm64 Wine in
# qemu, and type-checks TypeScript users, CommonJS and ES module, against
# the package's declarations. `path` on a Node that says
# ppc64 must be the program of its byte order. The targets are those of
# SOURCE_DIR's targets.txt.
#   cmake -DPACKAGE=....tgz -DNODE=... -DNPM=... -DNPX=... -DTSC=... -DSOURCE_DIR=... -DWORK_DIR=...
#         -P npm_package.cmake

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
include(${CMAKE_CURRENT_LIST_DIR}/script_commands.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/program_header.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/program_answers.cmake)
set(project ${WORK_DIR}/project)
make_npm_project(${project} ${PACKAGE})

# npm itself packs the package's folder into the same files, so that
# its package.json is one npm reads as meant.
file(MAKE_DIRECTORY ${WORK_DIR}/unpacked)
run(${CMAKE_COMMAND} -E chdir ${WORK_DIR}/unpacked ${CMAKE_COMMAND} -E tar xf ${PACKAGE})
file(READ ${WORK_DIR}/unpacked/package/package.json packed_manifest)
run(${CMAKE_COMMAND} -E chdir ${WORK_DIR}/unpacked/package ${NPM} pack --dry-run --json)
string(JSON packed_count LENGTH "${output}" 0 files)
math(EXPR last "${packed_count} - 1")
set(packed "")
foreach(index RANGE ${last})
  string(JSON file GET "${output}" 0 files ${index} path)
  list(APPEND packed package/${file})
endforeach()
list(SORT packed)
execute_process(COMMAND ${CMAKE_COMMAND} -E tar tf ${PACKAGE} OUTPUT_VARIABLE listed COMMAND_ERROR_IS_FATAL ANY)
string(REGEX MATCHALL "[^\n]+" listed "${listed}")
list(FILTER listed EXCLUDE REGEX "/$")
list(SORT listed)
if(NOT packed STREQUAL listed)
  message(FATAL_ERROR "npm pack would pack\n  ${packed}\nthe package holds\n  ${listed}")
endif()

# What a line of Node code run in the project prints, in `output` (its
# statements end with line ends: a semicolon would split the CMake argument).
function(node code)
  run(${CMAKE_COMMAND} -E chdir ${project} ${NODE} -e "const echoChild = require('echo-child')\n${code}")
  set(output "${output}" PARENT_SCOPE)
endfunction()

node("process.stdout.write(echoChild.path)")
set(path ${output})
string(FIND "${path}" "${project}/node_modules/echo-child/" at)
if(NOT at EQUAL 0)
  message(FATAL_ERROR "the package's path is not in the project's node_modules: ${path}")
endif()
run(${NODE} ${SOURCE_DIR}/examples/node/echo_parent.js ${path})
run(${CMAKE_COMMAND} -E chdir ${project} ${NODE} --input-type=module
    -e "import { path, binaryPath } from 'echo-child'\nprocess.stdout.write(path + ' ' + binaryPath('win32', 'x64'))")
if(NOT output STREQUAL "${path} ${project}/node_modules/echo-child/bin/win32-x64/echo_child.exe")
  message(FATAL_ERROR "import { path, binaryPath } from 'echo-child' gives ${output}")
endif()
message(STATUS "examples/node/echo_parent.js through require('echo-child').path (${path}): ${output}")

# The version, from both modules and from package.json.
node("process.stdout.write(echoChild.version + ' ' + require('echo-child/package.json').version)")
set(versions "${output}")
run(${CMAKE_COMMAND} -E chdir ${project} ${NODE} --input-type=module
    -e "import echoChild, { version } from 'echo-child'
process.stdout.write(version + ' ' + echoChild.version)")
string(JSON version GET "${packed_manifest}" version)
if(NOT versions STREQUAL "${version} ${version}" OR NOT output STREQUAL "${version} ${version}")
  message(FATAL_ERROR "the version should be ${version} from both modules and package.json; "
                      "require gives '${versions}', import '${output}'")
endif()

# On a machine the package has no program for (Node told it is macOS on
# arm64), both modules load, binaryPath answers, and `path` says there is
# none when it is read: the ES module's named `path` is undefined.
file(WRITE ${project}/elsewhere.cjs [[
Object.defineProperty(process, "platform", { value: "darwin" });
Object.defineProperty(process, "arch", { value: "arm64" });
]])
set(elsewhere ${CMAKE_COMMAND} -E chdir ${project} ${NODE} --require ./elsewhere.cjs)
set(read_path "try {\n echoChild.path\n process.stdout.write('no error')\n} catch (error) {\n process.stdout.write(error.message)\n}")
run(${elsewhere} --input-type=module
    -e "import echoChild, { binaryPath, path } from 'echo-child'
process.stdout.write(binaryPath('linux', 'x64') + ' ' + path + ' ')
${read_path}")
set(from_import "${output}")
run(${elsewhere} -e "const echoChild = require('echo-child')
process.stdout.write(echoChild.binaryPath('linux', 'x64') + ' ')
${read_path}")
set(expected "${project}/node_modules/echo-child/bin/linux-x64/echo_child ")
set(no_program "echo-child has no program for darwin arm64; it has one for: ")
if(NOT from_import MATCHES "^${expected}undefined ${no_program}.*linux x64" OR NOT output MATCHES "^${expected}${no_program}.*linux x64")
  message(FATAL_ERROR "on darwin arm64, import should give binaryPath, an undefined path and the error when "
                      "the default export's path is read: '${from_import}'; require: '${output}'")
endif()
message(STATUS "on darwin arm64: import gives '${from_import}'")

# The command, as npx finds it in the project; what it passes through.
set(problems "")
check_answers("npx echo-child" ${CMAKE_COMMAND} -E chdir ${project} ${NPX} --offline echo-child)
if(problems)
  message(FATAL_ERROR "${problems}")
endif()
run(${NODE} ${CMAKE_CURRENT_LIST_DIR}/npm_command.js ${project}/node_modules/.bin/echo-child)
message(STATUS "${output}")

include(${SOURCE_DIR}/cmake/targets.cmake)
echo_child_target_keys(legs)
set(pairs "")
foreach(leg ${legs})
  echo_child_target(${leg} target)
  if(NOT target_node_platform)
    continue()
  endif()
  set(arguments "'${target_node_platform}', '${target_node_arch}'")
  set(pair "${target_node_platform} ${target_node_arch}")
  if(target_node_endianness)
    string(APPEND arguments ", '${target_node_endianness}'")
    string(APPEND pair " ${target_node_endianness}")
  endif()
  set(header ${target_format} ${target_bits} ${target_byte_order} ${target_machine})
  node("process.stdout.write(echoChild.binaryPath(${arguments}))")
  check_header(${output} ${header})
  list(APPEND pairs "${pair}")
  if(target_node_platform STREQUAL "win32")
    set(windows_${target_node_arch} ${output})
  endif()
  # Node says ppc64 on both byte orders, and os.endianness() which: `path`
  # on such a Node, as Node on that machine would say it, is the program of
  # the machine's byte order, and binaryPath without a byte order the same.
  if(target_node_endianness)
    set(as_that_machine "Object.defineProperty(process, 'platform', { value: '${target_node_platform}' })
Object.defineProperty(process, 'arch', { value: '${target_node_arch}' })
require('node:os').endianness = () => '${target_node_endianness}'
")
    node("${as_that_machine}process.stdout.write(echoChild.path)")
    check_header(${output} ${header})
    node("${as_that_machine}process.stdout.write(echoChild.binaryPath('${target_node_platform}', '${target_node_arch}'))")
    check_header(${output} ${header})
    message(STATUS "a Node that says ${pair} gets the ${target_byte_order}-endian program: ${output}")
  endif()
endforeach()

node("try { echoChild.binaryPath('linux', 'x64', 'little') } catch (error) { process.stdout.write(error.message) }")
if(NOT output MATCHES "\"BE\" or \"LE\".*\"little\"")
  message(FATAL_ERROR "binaryPath('linux', 'x64', 'little') should fail naming the byte orders it takes; it said: ${output}")
endif()

node("try { echoChild.binaryPath('darwin', 'arm64') } catch (error) { process.stdout.write(error.message) }")
foreach(pair ${pairs} "darwin arm64")
  string(FIND "${output}" "${pair}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "binaryPath('darwin', 'arm64') should fail naming darwin arm64 and every supported pair; "
                        "it said: ${output}")
  endif()
endforeach()
message(STATUS "binaryPath('darwin', 'arm64'): ${output}")

file(WRITE ${project}/uses.ts [[
import { path, binaryPath } from "echo-child";
const here: string = path;
const windows: string = binaryPath("win32", "x64");
export const programs: string[] = [here, windows];
]])
run(${CMAKE_COMMAND} -E chdir ${project} ${TSC} --strict --noEmit --moduleResolution node uses.ts)
# An ES module finds its declarations through the package's exports: there
# `path` may be undefined, and the default export's is a string.
file(WRITE ${project}/uses.mts [[
import echoChild, { path, binaryPath, version } from "echo-child";
type Same<A, B> = [A] extends [B] ? ([B] extends [A] ? true : false) : false;
const maybe: Same<typeof path, string | undefined> = true;
const here: string = echoChild.path;
export const programs: string[] = [here, binaryPath("win32", "x64"), version];
export const checked = maybe;
]])
run(${CMAKE_COMMAND} -E chdir ${project} ${TSC} --strict --noEmit --module node16 --moduleResolution node16 uses.mts)
message(STATUS "uses.ts and uses.mts type-check against the package's declarations")

set(problems "")
start_wine()
check_answers("binaryPath('win32', 'x64') under Wine" ${wine64} ${windows_x64})
if(DEFINED windows_ia32)
  check_answers("binaryPath('win32', 'ia32') under 32-bit Wine" ${wine32} ${windows_ia32})
endif()
if(DEFINED windows_arm64)
  check_answers("binaryPath('win32', 'arm64') under arm64 Wine in qemu" ${wine_arm64} ${windows_arm64})
endif()
stop_wine()
if(problems)
  message(FATAL_ERROR "${problems}")
endif()
