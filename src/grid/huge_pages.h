#pragma once
// Large blocks (fields, file text, the weight table) are touched once from end to
// end right after they are allocated. Backing them with huge pages where the
// system offers them replaces hundreds of page faults per megabyte by one per
// 2 MiB; on virtual machines, where every fault is a trip to the hypervisor, that
// is often the largest single cost of reading or computing a grid. The advice
// changes nothing else: the memory is the same, and a system without huge pages
// ignores it.
#include <cstddef>

namespace hugepages {

// Advises huge pages for the whole pages inside [p, p + bytes) when the block is
// large enough to hold some; does nothing otherwise.
void advise(void* p, std::size_t bytes);

// Scratch memory of its own mapping, advised to huge pages: unlike a large heap
// block, whose release the allocator may put off, it goes back to the system when
// the Scratch is destroyed, so a buffer used for one step never adds to the peak
// memory of a later one. Throws std::bad_alloc when the memory cannot be had.
class Scratch {
 public:
  explicit Scratch(std::size_t bytes);
  ~Scratch();
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  char* data() const { return data_; }

 private:
  char* data_ = nullptr;
  std::size_t bytes_ = 0;
};

}  // namespace hugepages
