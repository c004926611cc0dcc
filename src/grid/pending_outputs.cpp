/*
 * Takes the entries out of the member before running any callback, so a later call, or the
 * destructor after placeAll(), finds nothing left to do.
 */
#include "grid/pending_outputs.h"

#include <utility>

namespace textfile {

PendingOutputs::~PendingOutputs() { discardAll(); }

void PendingOutputs::add(std::function<bool(std::string&)> place, std::function<void()> discard) {
  entries_.push_back({std::move(place), std::move(discard)});
}

bool PendingOutputs::placeAll(std::string& error) {
  std::vector<Entry> entries = std::move(entries_);
  entries_.clear();
  for (std::size_t k = 0; k < entries.size(); ++k) {
    if (entries[k].place(error)) continue;
    // Starts at k itself, so the output that failed is discarded too; those before k stay placed.
    for (std::size_t j = k; j < entries.size(); ++j) entries[j].discard();
    return false;
  }
  return true;
}

void PendingOutputs::discardAll() {
  std::vector<Entry> entries = std::move(entries_);
  entries_.clear();
  for (Entry& e : entries) e.discard();
}

}  // namespace textfile
