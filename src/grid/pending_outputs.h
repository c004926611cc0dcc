#pragma once
// The outputs of one run, put in place together. Each writer completes its file
// under a temporary name and hands over how to move it into place and how to
// remove it; placeAll() moves them all once every one is complete. A run that
// fails before then (or a group destroyed without placeAll()) removes every
// temporary file, side files included, so the previous outputs all stay and no
// mix of old and new outputs is left.
#include <functional>
#include <string>
#include <vector>

namespace textfile {

class PendingOutputs {
 public:
  PendingOutputs() = default;
  ~PendingOutputs();
  PendingOutputs(const PendingOutputs&) = delete;
  PendingOutputs& operator=(const PendingOutputs&) = delete;

  // place: moves the output into place, false with a message in `error`;
  // discard: removes its temporary files.
  void add(std::function<bool(std::string& error)> place, std::function<void()> discard);
  // Places the outputs in the order added; false, with the message, at the first
  // that cannot be placed (the rest are removed).
  bool placeAll(std::string& error);
  // Removes every output not yet placed.
  void discardAll();
  bool empty() const { return entries_.empty(); }

 private:
  struct Entry {
    std::function<bool(std::string&)> place;
    std::function<void()> discard;
  };
  std::vector<Entry> entries_;
};

}  // namespace textfile
