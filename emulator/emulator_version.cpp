// Version of the emulator, printed in its first log line.
const char *dvrEmulatorVersion() { return "1.0"; }
