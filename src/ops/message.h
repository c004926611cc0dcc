#pragma once
// Progress and error messages of the operations: written to standard error,
// verbatim, only when the call's verbose flag is non-zero.
void printMessage(const char* text, int verbose);
