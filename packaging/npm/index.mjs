// index.js for ES modules. Named exports are read once, on import, so that
// importing works on every machine: `path` is undefined where the package
// has no program for this one, and the default export's `path`, read when
// used, then throws binaryPath's error naming the pairs it has.
import echoChild from "./index.js";

export default echoChild;
export const { binaryPath, version } = echoChild;

function programOrUndefined() {
  try {
    return echoChild.path;
  } catch (error) {
    if (error.code === "ECHO_CHILD_NO_PROGRAM") return undefined;
    throw error;
  }
}
export const path = programOrUndefined();
