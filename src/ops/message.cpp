#include "ops/message.h"

#include "grid/run_scope.h"

void printMessage(const char* text, int verbose) {
  if (verbose != 0 && text != nullptr) runscope::write(text);  // never a format string
}
