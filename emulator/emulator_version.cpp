// Version of the emulator, printed by --version and in its first log line: the project's.
const char *dvrEmulatorVersion() { return DVR_EMULATOR_VERSION; }
