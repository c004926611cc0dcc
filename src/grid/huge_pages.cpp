/*
 * Asks the kernel to back large blocks with huge pages, and maps scratch buffers that get this
 * advice at once.
 */
#include "grid/huge_pages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <new>

namespace hugepages {

void advise(void* p, std::size_t bytes) {
#ifdef MADV_HUGEPAGE
  constexpr std::size_t kHugePage = std::size_t{2} << 20;
  if (p == nullptr || bytes < 2 * kHugePage) return;
  const long page = ::sysconf(_SC_PAGESIZE);
  if (page <= 0) return;
  const auto pageSize = static_cast<std::uintptr_t>(page);
  const auto start = reinterpret_cast<std::uintptr_t>(p);
  // madvise needs a page-aligned start, so the range shrinks inwards: with 4096-byte pages, a
  // start of 5000 becomes 8192.
  const std::uintptr_t first = (start + pageSize - 1) / pageSize * pageSize;
  const std::uintptr_t last = (start + bytes) / pageSize * pageSize;
  if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);  // advice only
#else
  (void)p;
  (void)bytes;
#endif
}

// mmap rejects a length of zero, so an empty request maps one byte, and munmap gets the same
// length.
Scratch::Scratch(std::size_t bytes) : bytes_(bytes == 0 ? 1 : bytes) {
  void* p = ::mmap(nullptr, bytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
  data_ = static_cast<char*>(p);
  advise(data_, bytes_);
}

Scratch::~Scratch() { ::munmap(data_, bytes_); }

}  // namespace hugepages
