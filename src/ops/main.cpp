/*
 * Passes the process arguments unchanged to runCommandLine, whose result becomes the exit status.
 */
#include "ops/command_line.h"

int main(int argc, char** argv) { return runCommandLine(argc, argv); }
