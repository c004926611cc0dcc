#pragma once
// The text grid files of an exported operation as a run's files: inputs read with
// readGrid in the operation's input format, outputs written with writeGrid in its
// output format (or listed on standard output when an output has no name), with
// the operation's messages around each.
#include <string>
#include <vector>

#include "grid/run_io.h"

namespace runio {

class TextRunIO : public RunIO {
 public:
  TextRunIO(std::vector<std::string> inputs, int inputFormat, int outputFormat)
      : inputs_(std::move(inputs)), inputFormat_(inputFormat), outputFormat_(outputFormat) {}
  TextRunIO(std::vector<std::string> inputs, int format) : TextRunIO(std::move(inputs), format, format) {}

  const std::string& inputName(std::size_t k) const override { return inputs_[k]; }

 protected:
  GridStatus readInput(Grid& grid, int field, std::size_t input, const char* errorText, int verbose) override;
  GridStatus writeOutput(Grid& grid, int field, const char* name, const char* errorText, int verbose) override;

 private:
  std::vector<std::string> inputs_;
  int inputFormat_;
  int outputFormat_;
};

// An input name of an exported operation as text (a null name reads as "", which
// no file has).
inline std::string inputText(const char* name) { return name != nullptr ? std::string(name) : std::string(); }

}  // namespace runio
