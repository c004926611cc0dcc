/*
 * Reads whole files into memory and writes text through a buffer, on raw descriptors. load() fills
 * a buffer, doubling it while it comes back full, and hands it over only on success. Sink collects
 * small texts and passes them to writeOut; its first failure clears ok_ for good, later text is
 * dropped, and finish() reports the outcome.
 */
#include "grid/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "grid/huge_pages.h"

namespace textfile {

namespace {
// Stops short of `want` only at end of file, since read may return less than asked, as pipes often
// do. load() relies on this to recognise the end.
bool readAll(int fd, char* dst, std::size_t want, std::size_t& got) {
  got = 0;
  while (got < want) {
    ssize_t r = ::read(fd, dst + got, want - got);
    if (r < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (r == 0) break;
    got += static_cast<std::size_t>(r);
  }
  return true;
}
}  // namespace

LoadResult load(const char* name, Contents& out) {
  if (name == nullptr) return LoadResult::CantOpen;
  int fd = ::open(name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return LoadResult::CantOpen;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    return LoadResult::CantOpen;
  }
  // Regular files are read in one go at their size; pipes and devices grow a buffer.
  std::size_t cap = S_ISREG(st.st_mode) ? static_cast<std::size_t>(st.st_size) + 1 : std::size_t{1} << 16;
  std::size_t size = 0;
  std::unique_ptr<char[]> buf(new (std::nothrow) char[cap]);
  hugepages::advise(buf.get(), cap);
  LoadResult result = LoadResult::Ok;
  while (buf) {
    std::size_t got = 0;
    if (!readAll(fd, buf.get() + size, cap - size, got)) {
      result = LoadResult::CantOpen;
      break;
    }
    size += got;
    // The spare byte in cap lets a regular file finish in one pass: 100 bytes in a buffer of 101
    // leave it short. A full buffer may have more behind it.
    if (size < cap) break;  // end of file
    std::size_t bigger = cap * 2;
    std::unique_ptr<char[]> grown(new (std::nothrow) char[bigger]);
    hugepages::advise(grown.get(), bigger);
    if (grown) std::memcpy(grown.get(), buf.get(), size);
    // When the allocation failed this makes buf null, which ends the loop and leads to NoMemory
    // after the descriptor is closed.
    buf = std::move(grown);
    cap = bigger;
  }
  ::close(fd);
  if (!buf) return LoadResult::NoMemory;
  if (result != LoadResult::Ok) return result;
  out.bytes = std::move(buf);
  out.size = size;
  return LoadResult::Ok;
}

bool isRegularFile(const char* name) {
  struct stat st {};
  return name != nullptr && ::stat(name, &st) == 0 && S_ISREG(st.st_mode);
}

bool isOtherThanRegularFile(const char* name) {
  struct stat st {};
  return name != nullptr && ::stat(name, &st) == 0 && !S_ISREG(st.st_mode);
}

// A failed open arrives as a negative fd and leaves ok_ false, so it surfaces at finish().
Sink::Sink(int fd, bool owned) : fd_(fd), owned_(owned), ok_(fd >= 0), buf_(new char[kCapacity]) {}

// The source loses its buffer and descriptor, so its destructor neither writes nor closes.
Sink::Sink(Sink&& o) noexcept
    : fd_(o.fd_), owned_(o.owned_), ok_(o.ok_), buf_(std::move(o.buf_)), cap_(o.cap_), len_(o.len_) {
  o.fd_ = -1;
  o.owned_ = false;
  o.len_ = 0;
}

Sink::~Sink() {
  // The result is dropped here; a caller who must know whether the text arrived calls finish()
  // first.
  if (buf_) finish();
}

Sink Sink::create(const char* name) {
  int fd = ::open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  return Sink(fd, true);
}

Sink Sink::adopt(int fd) { return Sink(fd, true); }

Sink Sink::standardOutput() {
  std::fflush(stdout);  // keep anything stdio holds ahead of this text
  return Sink(STDOUT_FILENO, false);
}

Sink Sink::standardError() {
  std::fflush(stderr);
  return Sink(STDERR_FILENO, false);
}

void Sink::writeOut(const char* text, std::size_t n) {
  std::size_t off = 0;
  while (ok_ && off < n) {
    ssize_t w = ::write(fd_, text + off, n - off);
    if (w < 0) {
      if (errno == EINTR) continue;
      ok_ = false;
      break;
    }
    off += static_cast<std::size_t>(w);
  }
}

void Sink::flushBuffer() {
  writeOut(buf_.get(), len_);
  // Emptied even after a failed write, otherwise the loop in put() would find no room and never
  // end.
  len_ = 0;
}

void Sink::put(const char* text, std::size_t n) {
  if (n >= cap_ / 2) {  // a large block goes out as it is, without a copy
    // Text buffered earlier must go out first to keep the order.
    if (len_ > 0) flushBuffer();
    writeOut(text, n);
    return;
  }
  while (n > 0) {
    if (len_ == cap_) flushBuffer();
    std::size_t k = std::min(n, cap_ - len_);
    std::memcpy(buf_.get() + len_, text, k);
    len_ += k;
    text += k;
    n -= k;
  }
}

void Sink::put(const char* text) { put(text, std::strlen(text)); }

bool Sink::finish() {
  if (len_ > 0) flushBuffer();
  if (owned_ && fd_ >= 0) {
    // close can report an error of an earlier write, so it counts towards the result. A second
    // finish() finds nothing to do and returns the same answer.
    if (::close(fd_) != 0) ok_ = false;
    fd_ = -1;
    owned_ = false;
  }
  return ok_;
}

}  // namespace textfile
