#pragma once
// Fields in memory as a run's files (grid/run_io.h), so the in-memory interface
// runs the operations' own sequences: inputs are the caller's views, read in place
// where their rows are contiguous and the sequence only reads them (copied
// otherwise); outputs are named by the caller and handed over as Fields without a
// copy of the cells the sequence computed.
#include <map>
#include <string>
#include <vector>

#include "grid/run_io.h"
#include "terrastab/core.h"

namespace terrastab::detail {

class MemoryRunIO : public runio::RunIO {
 public:
  struct Input {
    FieldView view;
    // The sequence changes the field it reads this input into (a soil grid is
    // rounded in place): it gets a copy.
    bool copy = false;
  };
  explicit MemoryRunIO(std::vector<Input> inputs) : inputs_(std::move(inputs)) {}

  const std::string& inputName(std::size_t) const override { return name_; }
  // Nothing is read from or written to a file: no such messages.
  void announce(const char*, int) override {}

  // The output written under `name`, taken out of the run (empty when none was).
  Field take(const std::string& name);

 protected:
  // The error text after a failure.
  GridStatus readInput(Grid& grid, int field, std::size_t input, const char* errorText, int verbose) override;
  // `name` names the output; a null name (a listing) is refused.
  GridStatus writeOutput(Grid& grid, int field, const char* name, const char* errorText, int verbose) override;
  // Fields are taken and handed over at once: no read or write steps.
  bool hasFiles() const override { return false; }

 private:
  std::vector<Input> inputs_;
  std::map<std::string, Field> outputs_;
  std::string name_ = "in memory";
};

}  // namespace terrastab::detail
