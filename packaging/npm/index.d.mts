/** The echo_child program for this machine's process.platform and process.arch; undefined where the package has none, where the default export's `path` throws, naming the supported pairs. */
export declare const path: string | undefined;
/** The echo_child program for a platform and architecture as Node names them (e.g. "linux", "x64"); throws, naming the supported pairs, where the package has none. */
export declare function binaryPath(platform: string, arch: string): string;
/** The package's version, as in its package.json. */
export declare const version: string;
declare const echoChild: {
  /** The echo_child program for this machine; reading it throws, naming the supported pairs, where the package has none. */
  readonly path: string;
  binaryPath: typeof binaryPath;
  readonly version: string;
};
export default echoChild;
