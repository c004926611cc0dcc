/*
 * Turns a table of text cells into CSV or aligned columns and delivers the result to a file or to
 * standard output. A regular file is written through a replacement that is first finished and then
 * put in place, either at once or together with a group of outputs. Devices and pipes are written
 * directly. Failures are reported on standard error and returned to the caller.
 */
#include "options/result_table.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "grid/file_replacement.h"
#include "grid/status.h"

namespace options {

namespace {

// Quotes inside a quoted cell are doubled: a"b becomes "a""b". A line break also forces quoting,
// since it would otherwise end the row.
std::string csvCell(const std::string& cell) {
  if (cell.find_first_of(",\"\n") == std::string::npos) return cell;
  std::string quoted = "\"";
  for (char c : cell) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

// Decides alignment only. The last character must be a digit unless the cell is inf, -inf or nan,
// so a lone "-" counts as text, and so does an empty cell.
bool numeric(const std::string& cell) {
  return !cell.empty() && std::strspn(cell.c_str(), "0123456789+-.eEinfa") == cell.size() &&
         (std::isdigit(static_cast<unsigned char>(cell.back())) || cell == "inf" || cell == "-inf" || cell == "nan");
}

}  // namespace

std::string ResultTable::csv() const {
  std::string out;
  auto line = [&out](const std::vector<std::string>& cells) {
    for (std::size_t k = 0; k < cells.size(); ++k) {
      if (k > 0) out += ',';
      out += csvCell(cells[k]);
    }
    out += '\n';
  };
  line(header);
  for (const auto& row : rows) line(row);
  return out;
}

std::string ResultTable::aligned() const {
  std::vector<std::size_t> width(header.size(), 0);
  // A column starts as right-aligned and loses that at its first cell that is not numeric. The
  // header's own text has no say in it.
  std::vector<bool> right(header.size(), true);
  for (std::size_t c = 0; c < header.size(); ++c) width[c] = header[c].size();
  for (const auto& row : rows)
    for (std::size_t c = 0; c < row.size() && c < width.size(); ++c) {
      width[c] = std::max(width[c], row[c].size());
      if (!numeric(row[c])) right[c] = false;
    }
  std::string out;
  auto line = [&](const std::vector<std::string>& cells) {
    std::string text;
    for (std::size_t c = 0; c < cells.size() && c < width.size(); ++c) {
      // Cannot go below zero, because the widths were taken from these same cells. Cells beyond
      // the header's columns are left out in both passes.
      const std::string pad(width[c] - cells[c].size(), ' ');
      if (c > 0) text += "  ";
      text += right[c] ? pad + cells[c] : cells[c] + pad;
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    out += text + '\n';
  };
  line(header);
  for (const auto& row : rows) line(row);
  return out;
}

std::string tableNumber(double v) {
  if (std::isnan(v)) return "nan";  // whatever its sign bit (0/0 has it set)
  char text[64];
  // Fifteen digits hide the last binary rounding: 0.1 + 0.2 shows as 0.3. The longest result, such
  // as -1.23456789012345e-308, fits the buffer easily.
  std::snprintf(text, sizeof text, "%.15g", v);
  return text;
}

bool writeResultFile(const std::string& name, const std::string& text, textfile::PendingOutputs* group) {
  // Something like /dev/stdout cannot be swapped for a new file, so it is written in place and
  // `group` plays no part.
  if (textfile::isOtherThanRegularFile(name.c_str())) {
    textfile::Sink out = textfile::Sink::create(name.c_str());
    out.put(text);
    if (out.finish()) return true;
    std::fprintf(stderr, "%s: the file could not be written\n", name.c_str());
    return false;
  }
  auto file = std::make_shared<textfile::Replacement>(name.c_str());
  if (!file->created()) {
    std::fprintf(stderr, "%s: cannot create the file (%s)\n", name.c_str(), std::strerror(errno));
    return false;
  }
  file->sink().put(text);
  // Captures the name by value, so the message can still be built after this function has
  // returned.
  const auto failed = [name](textfile::Replacement::Outcome o, const textfile::Replacement&) {
    return o == textfile::Replacement::Outcome::BackupFailed
               ? name + ": the existing file could not be kept as " + name + ".old"
               : name + ": the new file could not be moved into place";
  };
  textfile::Replacement::Outcome outcome = file->finish();
  // With a group, true means that the text was written; moving it into place is left to the group,
  // which gets `failed` to word a later error.
  if (outcome == textfile::Replacement::Outcome::Done && group != nullptr) {
    textfile::placeWithGroup(file, name + ".old", *group, failed);
    return true;
  }
  // The outcome is reused, so a failed finish and a failed placing both end in the messages below.
  if (outcome == textfile::Replacement::Outcome::Done) outcome = file->place(name + ".old");
  if (outcome == textfile::Replacement::Outcome::Done) return true;
  if (outcome == textfile::Replacement::Outcome::WriteFailed)
    std::fprintf(stderr, "%s: the file could not be written\n", name.c_str());
  else
    std::fprintf(stderr, "%s\n", failed(outcome, *file).c_str());
  return false;
}

int printResults(const std::string& text) {
  std::fputs(text.c_str(), stdout);
  // Buffered text may meet its write error only at the flush, so that is the result tested.
  return std::fflush(stdout) == 0 ? 0 : -GRID_CANT_CREATE;
}

}  // namespace options
