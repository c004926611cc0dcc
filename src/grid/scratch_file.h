#pragma once
// A file of raw bytes a run keeps its state in between the passes of a run within
// a memory budget (terrain/striped_runs.h): the fields of the whole grid, row
// after row, and the parts' own marks. It lives in a folder the caller chooses,
// under a name that carries the process's marker (grid/temporary_names.h), so the
// cleanup after a signal finds it too, and it is removed when the object goes.
//
// Every write and read is checked: a full disk or a short read is a status with a
// message that names the file and the system's reason (GRID_CANT_CREATE for a
// write, GRID_CANT_OPEN for a read), never a silent gap.
#include <cstddef>
#include <cstdint>
#include <string>

#include "grid/status.h"

namespace textfile {

class ScratchFile {
 public:
  ScratchFile() = default;
  ~ScratchFile();
  ScratchFile(ScratchFile&& other) noexcept;
  ScratchFile& operator=(ScratchFile&& other) noexcept;
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;

  // Creates an empty file in `folder` whose name says what it holds; on failure
  // the status, and `message()` says why.
  GridStatus create(const std::string& folder, const std::string& what);

  GridStatus write(std::uint64_t offset, const void* data, std::size_t bytes);
  // Bytes never written read as zeros (the file's holes).
  GridStatus read(std::uint64_t offset, void* data, std::size_t bytes) const;

  // Rows of doubles, `ncols` a row: rows first .. first + count - 1.
  GridStatus writeRows(int ncols, int first, int count, const double* rows) {
    return write(rowOffset(ncols, first), rows, rowBytes(ncols, count));
  }
  GridStatus readRows(int ncols, int first, int count, double* rows) const {
    return read(rowOffset(ncols, first), rows, rowBytes(ncols, count));
  }

  const std::string& name() const { return name_; }
  const std::string& message() const { return message_; }

 private:
  static std::uint64_t rowOffset(int ncols, int row) {
    return static_cast<std::uint64_t>(row) * static_cast<std::uint64_t>(ncols) * sizeof(double);
  }
  static std::size_t rowBytes(int ncols, int count) {
    return static_cast<std::size_t>(count) * static_cast<std::size_t>(ncols) * sizeof(double);
  }
  void remove();

  int fd_ = -1;
  std::string name_;
  mutable std::string message_;
};

}  // namespace textfile
