/** The echo_child program for this machine's process.platform, process.arch and os.endianness(); undefined where the package has none, where the default export's `path` throws, naming the supported pairs. */
export declare const path: string | undefined;
export { binaryPath, version } from "./index.js";
import { binaryPath } from "./index.js";
declare const echoChild: {
  /** The echo_child program for this machine; reading it throws, naming the supported pairs, where the package has none. */
  readonly path: string;
  binaryPath: typeof binaryPath;
  readonly version: string;
};
export default echoChild;
