const char *dvrEmulatorVersion() { return "0.1"; }
