#include "cli/ops_cli.h"

int main(int argc, char** argv) { return runOps(argc, argv); }
