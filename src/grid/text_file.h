#pragma once
// Whole-file input and large-buffer output for the grid text formats.
#include <cstddef>
#include <memory>
#include <string>

namespace textfile {

// The bytes of one input file, read in large blocks.
struct Contents {
  std::unique_ptr<char[]> bytes;
  std::size_t size = 0;
  const char* begin() const { return bytes.get(); }
  const char* end() const { return bytes.get() + size; }
};

enum class LoadResult { Ok, CantOpen, NoMemory };

// Reads the whole file. A directory, or anything that cannot be opened or read,
// gives CantOpen.
LoadResult load(const char* name, Contents& out);

// True when name exists as a regular file (only those are moved to a backup).
bool isRegularFile(const char* name);
// True when name exists and is not a regular file: a device, a pipe, a folder.
// Outputs of such names are written in place, never replaced.
bool isOtherThanRegularFile(const char* name);

// Buffered writer over a file descriptor that remembers the first failure.
class Sink {
 public:
  // Creates (or truncates) a file; ok() is false when it cannot be created.
  static Sink create(const char* name);
  // Takes over a descriptor opened for writing; finish() closes it.
  static Sink adopt(int fd);
  static Sink standardOutput();
  static Sink standardError();

  Sink(Sink&& other) noexcept;
  Sink& operator=(Sink&&) = delete;
  Sink(const Sink&) = delete;
  ~Sink();

  bool ok() const { return ok_; }
  // Room for at least n more bytes at reserve(n); commit the bytes written.
  char* reserve(std::size_t n) {
    if (static_cast<std::size_t>(cap_ - len_) < n) flushBuffer();
    return buf_.get() + len_;
  }
  void commit(char* end) { len_ = static_cast<std::size_t>(end - buf_.get()); }
  void put(const char* text, std::size_t n);
  void put(const std::string& s) { put(s.data(), s.size()); }
  void put(const char* text);
  // Writes out everything and, for a file this sink opened, closes it.
  // Returns false when any write or the close failed.
  bool finish();

 private:
  Sink(int fd, bool owned);
  void flushBuffer();
  void writeOut(const char* text, std::size_t n);

  static constexpr std::size_t kCapacity = std::size_t{1} << 20;
  int fd_ = -1;
  bool owned_ = false;
  bool ok_ = true;
  std::unique_ptr<char[]> buf_;
  std::size_t cap_ = kCapacity;
  std::size_t len_ = 0;
};

}  // namespace textfile
