/** The echo_child program for this machine's process.platform, process.arch and os.endianness(); reading it throws, naming the supported ones, where the package has none. */
export declare const path: string;
/**
 * The echo_child program for a platform and architecture as Node names them (e.g. "linux", "x64"); throws, naming the
 * supported ones, where the package has none. The byte order, as os.endianness() names it and this machine's by default,
 * chooses between the programs of an architecture Node names alike for both byte orders: "linux", "ppc64", "BE" is
 * big-endian POWER, "LE" little-endian (ppc64le).
 */
export declare function binaryPath(platform: string, arch: string, endianness?: "BE" | "LE"): string;
/** The package's version, as in its package.json. */
export declare const version: string;
