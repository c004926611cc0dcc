/*
 * Owns one temporary file through its descriptor: fd_ >= 0 means the file exists under name_ and
 * is this object's to close and unlink. create() must succeed before reading or writing. Both
 * transfers pass explicit offsets, so they may come in any order, and loop until every byte is
 * handled or an error sets message_.
 */
#include "grid/scratch_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <utility>

#include "grid/temporary_names.h"

namespace textfile {

ScratchFile::~ScratchFile() { remove(); }

// The source is left with -1, so its destructor does not unlink the file that now belongs to this
// object.
ScratchFile::ScratchFile(ScratchFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), name_(std::move(other.name_)), message_(std::move(other.message_)) {}

ScratchFile& ScratchFile::operator=(ScratchFile&& other) noexcept {
  if (this != &other) {
    // The file held so far goes first; once name_ is overwritten it could no longer be unlinked.
    remove();
    fd_ = std::exchange(other.fd_, -1);
    name_ = std::move(other.name_);
    message_ = std::move(other.message_);
  }
  return *this;
}

void ScratchFile::remove() {
  if (fd_ < 0) return;
  ::close(fd_);
  ::unlink(name_.c_str());
  fd_ = -1;
}

GridStatus ScratchFile::create(const std::string& folder, const std::string& what) {
  remove();
  std::random_device device;
  const std::string base = (folder.empty() ? std::string(".") : folder) + "/" + what + temporaryMarker();
  for (int attempt = 0; attempt < 100; ++attempt) {
    name_ = base + std::to_string(device() % 1000000000u) + ".scratch";
    // O_EXCL makes open fail on a name already taken instead of opening that file, and the loop
    // then draws another number. Any other error ends the attempts at once.
    fd_ = ::open(name_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd_ >= 0) return GRID_OK;
    if (errno != EEXIST) break;
  }
  message_ = name_ + ": cannot create a scratch file (" + std::strerror(errno) + ")";
  return GRID_CANT_CREATE;
}

GridStatus ScratchFile::write(std::uint64_t offset, const void* data, std::size_t bytes) {
  const char* at = static_cast<const char*>(data);
  while (bytes > 0) {
    const ssize_t n = ::pwrite(fd_, at, bytes, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    // A write of 0 bytes makes no progress and would repeat forever, so it is reported as a full
    // disk.
    if (n <= 0) {
      message_ = name_ + ": cannot write the scratch file (" + std::strerror(n < 0 ? errno : ENOSPC) + ")";
      return GRID_CANT_CREATE;
    }
    at += n;
    offset += static_cast<std::uint64_t>(n);
    bytes -= static_cast<std::size_t>(n);
  }
  return GRID_OK;
}

GridStatus ScratchFile::read(std::uint64_t offset, void* data, std::size_t bytes) const {
  char* at = static_cast<char*>(data);
  while (bytes > 0) {
    const ssize_t n = ::pread(fd_, at, bytes, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      message_ = name_ + ": cannot read the scratch file (" + std::strerror(errno) + ")";
      return GRID_CANT_OPEN;
    }
    if (n == 0) {  // beyond the end: never written
      // Only the remainder is cleared: reading 40 bytes at offset 80 of a 100-byte file gets 20
      // from the file and 20 zeros.
      std::memset(at, 0, bytes);
      return GRID_OK;
    }
    at += n;
    offset += static_cast<std::uint64_t>(n);
    bytes -= static_cast<std::size_t>(n);
  }
  return GRID_OK;
}

}  // namespace textfile
