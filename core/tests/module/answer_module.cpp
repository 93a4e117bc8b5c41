// A module for the tests of opening modules: one entry, answering 42.
extern "C" __attribute__((visibility("default"))) int MosaroTestAnswer() { return 42; }
