#include "grid/file_replacement.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "grid/temporary_names.h"

namespace textfile {

namespace {
// Names already taken (an earlier writer's leftover, another thread) are skipped;
// after this many the folder is treated as unwritable.
constexpr int kAttempts = 100;
}  // namespace

Replacement::Replacement(const char* name) : name_(name) {
  const std::string stem = name_ + temporaryMarker();
  for (int n = 0; n < kAttempts; ++n) {
    std::string candidate = stem + std::to_string(n);
    // Created afresh with the usual mode, as a new file of the final name would be.
    const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      temp_ = std::move(candidate);
      sink_.emplace(Sink::adopt(fd));
      return;
    }
    if (errno != EEXIST) return;
  }
}

Replacement::~Replacement() { discard(); }

void Replacement::discard() {
  if (committed_ || !sink_) return;
  sink_->finish();
  ::unlink(temp_.c_str());
  sink_.reset();
}

Replacement::Outcome Replacement::commit(const std::string& backup) {
  const Outcome finished = finish();
  return finished == Outcome::Done ? place(backup) : finished;
}

Replacement::Outcome Replacement::finish() {
  if (!sink_) return Outcome::WriteFailed;
  if (finished_) return Outcome::Done;
  if (!sink_->finish()) return Outcome::WriteFailed;  // the destructor removes the temporary file
  finished_ = true;
  return Outcome::Done;
}

Replacement::Outcome Replacement::place(const std::string& backup) {
  if (!finished_) return Outcome::WriteFailed;
  if (isOtherThanRegularFile(name_.c_str())) return Outcome::RenameFailed;  // a device, pipe, socket or folder
  // rename() replaces an earlier backup file in one step and refuses a folder.
  const bool hadPrevious = isRegularFile(name_.c_str());
  if (hadPrevious && std::rename(name_.c_str(), backup.c_str()) != 0) return Outcome::BackupFailed;
  if (std::rename(temp_.c_str(), name_.c_str()) != 0) {
    if (hadPrevious) std::rename(backup.c_str(), name_.c_str());
    return Outcome::RenameFailed;
  }
  committed_ = true;
  return Outcome::Done;
}

void placeWithGroup(std::shared_ptr<Replacement> next, std::string backup, PendingOutputs& group,
                    std::function<std::string(Replacement::Outcome, const Replacement&)> failed) {
  group.add(
      [next, backup = std::move(backup), failed = std::move(failed)](std::string& error) {
        const Replacement::Outcome outcome = next->place(backup);
        if (outcome == Replacement::Outcome::Done) return true;
        error = failed(outcome, *next);
        return false;
      },
      [next] { next->discard(); });
}

}  // namespace textfile
