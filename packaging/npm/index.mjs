// index.js for ES modules, whose named exports are read once, on import:
// on a machine without a program, importing `path` fails with
// binaryPath's error; the default export reads it only when used.
import echoChild from "./index.js";

export default echoChild;
export const { binaryPath } = echoChild;
export const path = echoChild.path;
