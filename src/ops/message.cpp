#include "ops/message.h"

#include <cstdio>

void printMessage(const char* text, int verbose) {
  if (verbose != 0 && text != nullptr) std::fputs(text, stderr);  // never a format string
}
