#pragma once
// A table of results (the class summary, the validation report, the ROC curve):
// written to a file as CSV, or shown as aligned text columns.
#include <string>
#include <vector>

namespace ops_cli {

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

// Writes `text` to the file `name` whole (a previous file becomes NAME.old);
// false, with a message naming the file on standard error, when it fails.
bool writeResultFile(const std::string& name, const std::string& text);

// Shows `text` on standard output: exit status 0, or that of GRID_CANT_CREATE when
// standard output does not take it.
int printResults(const std::string& text);

}  // namespace ops_cli
