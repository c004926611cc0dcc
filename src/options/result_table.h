#pragma once
// A table of results (the class summary, the validation report, the ROC curve) of
// the command-line programs: written to a file as CSV, or shown as aligned text
// columns.
#include <string>
#include <vector>

#include "grid/pending_outputs.h"

namespace options {

struct ResultTable {
  std::vector<std::string> header;
  std::vector<std::vector<std::string>> rows;

  // Comma-separated, one line a row after the header; cells holding a comma or a
  // quote are quoted.
  std::string csv() const;
  // Columns two spaces apart, numbers right-aligned and text left-aligned.
  std::string aligned() const;
};

// A number as the tables show it: %.15g (inf, -inf, nan for those).
std::string tableNumber(double v);

// Writes `text` to the file `name` whole (a previous file becomes NAME.old), a
// device or a pipe in place; false, with a message naming the file on standard
// error, when it fails. With `group`, the new file is placed with the run's other
// outputs.
bool writeResultFile(const std::string& name, const std::string& text, textfile::PendingOutputs* group = nullptr);

// Shows `text` on standard output: exit status 0, or that of GRID_CANT_CREATE when
// standard output does not take it.
int printResults(const std::string& text);

}  // namespace options
