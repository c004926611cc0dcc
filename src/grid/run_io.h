#pragma once
// The files (or fields in memory) of one run, as the operations' recipes
// (terrain/terrain_runs.h, stability/stability_runs.h, ops/utility_runs.h) see them: inputs read into fields of the run's Grid, outputs
// written from its fields, with the messages the operations print around each.
// A recipe is written once against this interface; each front end brings its back
// end: the text grid files of the exported operations (grid/text_run_io.h), GDAL
// rasters beside the text formats (terrastab-ops' GridFiles), fields in memory
// (the C++ interface and the Python package).
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "grid/grid.h"
#include "grid/status.h"

namespace runio {

// A 3 x 3 computation on a window of rows of input 0: field 0 holds rows
// firstRow - 1 .. firstRow + rows of the whole grid (the halo included), field 1
// receives the result for the `rows` rows from firstRow on.
using NeighbourhoodStep = std::function<GridStatus(Grid& window, int firstRow, int rows)>;

class RunIO {
 public:
  virtual ~RunIO() = default;

  // Reads input k into `field` after printing `announce`; prints `errorText` when
  // that fails. Input 0 gives the Grid its header (field 0); a later input must
  // describe the same cells. With files behind it, a step of its own ("read").
  GridStatus read(Grid& grid, int field, std::size_t input, const char* announce, const char* errorText,
                  int verbose);
  // Writes `field` to the output `name`, or lists it when name is null; prints
  // `errorText` when that fails. With files behind it, a step of its own ("write").
  GridStatus write(Grid& grid, int field, const char* name, const char* errorText, int verbose);
  // A message about reading or writing a file, printed as the operation prints its
  // messages; a back end without files (fields in memory) leaves them out.
  virtual void announce(const char* text, int verbose);
  // An intermediate output: written after `announce` only when it is named.
  GridStatus writeIfNamed(Grid& grid, int field, const char* name, const char* announce, const char* errorText,
                          int verbose);

  // The name of input k as given (for messages).
  virtual const std::string& inputName(std::size_t k) const = 0;

  // The messages of a run that derives one grid from input 0: announced before
  // reading it, after a failure to read it (or a refusal of its cells), before
  // computing, before writing, after a failure to write.
  struct DeriveTexts {
    const char* announce;
    const char* readError;
    const char* computing;
    const char* writing;
    const char* writeError;
    // The step it makes (grid/run_steps.h), reading and writing included.
    const char* step;
  };
  // A back end that can run `step` over input 0 a stripe of rows at a time into the
  // output `name` does so, with the messages, statuses and files of the whole
  // grid's way, and returns the status; nullopt: the recipe reads the whole grid.
  virtual std::optional<GridStatus> streamNeighbourhood(const char* name, const DeriveTexts& texts,
                                                        const NeighbourhoodStep& step, int verbose);

  // A run about to read input 0 that will want its largest finite magnitude
  // afterwards (for the warnings about filled grids written as text).
  virtual void measureFirstLargest() {}

 protected:
  // The back end's reading and writing, as read and write describe them (read's
  // announcement already printed).
  virtual GridStatus readInput(Grid& grid, int field, std::size_t input, const char* errorText, int verbose) = 0;
  virtual GridStatus writeOutput(Grid& grid, int field, const char* name, const char* errorText, int verbose) = 0;
  // Whether reading and writing go to files, and so are steps a person waits for;
  // fields in memory are taken and handed over at once.
  virtual bool hasFiles() const { return true; }
};

}  // namespace runio
