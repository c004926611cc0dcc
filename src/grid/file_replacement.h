#pragma once
// A new version of a file, written beside it under a temporary name and put in
// place whole: the name never holds a partly written file, and a failure at any
// step leaves the previous file where it was.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "grid/pending_outputs.h"
#include "grid/text_file.h"

namespace textfile {

class Replacement {
 public:
  // Creates the temporary file NAME.tmp-PID-N in the folder of name.
  explicit Replacement(const char* name);
  // Removes the temporary file unless commit() put it in place.
  ~Replacement();
  Replacement(const Replacement&) = delete;
  Replacement& operator=(const Replacement&) = delete;

  // False when the temporary file could not be created.
  bool created() const { return sink_.has_value(); }
  // The new file's text goes here (only when created()).
  Sink& sink() { return *sink_; }

  enum class Outcome {
    Done,
    WriteFailed,   // a write, the flush or the close of the new file failed
    BackupFailed,  // the previous file could not be renamed to the backup name
    RenameFailed,  // the new file could not be renamed to name
  };
  // Finishes the new file (every write, the flush and the close checked). Then,
  // when name is a regular file, renames it to `backup` (replacing an earlier
  // file of that name, never a folder), and renames the new file to name. On
  // any failure the temporary file is removed and the previous file is under
  // name again.
  Outcome commit(const std::string& backup);
  // commit() in two steps, for outputs put in place together: finish() completes
  // the new file under its temporary name (WriteFailed or Done), place() renames
  // it (BackupFailed, RenameFailed or Done). place() never replaces anything but
  // a regular file: a device, a pipe or a socket of the name is RenameFailed.
  Outcome finish();
  Outcome place(const std::string& backup);

  // Removes the temporary file unless it was placed.
  void discard();

  const std::string& temporaryName() const { return temp_; }

 private:
  std::string name_;
  std::string temp_;
  std::optional<Sink> sink_;
  bool finished_ = false;
  bool committed_ = false;
};

// Hands a finished replacement to a group of outputs: placed with the others (a
// previous file becoming `backup`), or removed with them. `failed` gives the
// message of an outcome that is not Done.
void placeWithGroup(std::shared_ptr<Replacement> next, std::string backup, PendingOutputs& group,
                    std::function<std::string(Replacement::Outcome, const Replacement&)> failed);

}  // namespace textfile
