/*
 * Settles whether two names mean one file by comparing what stat reports, and words the first
 * conflict found. checkRunFiles first gathers the identities of the inputs, then holds each output
 * against the earlier outputs and the inputs, and the side files against the inputs last. The
 * answers describe the file system at the moment of the call.
 */
#include "grid/run_files.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <utility>

namespace textfile {

namespace {

// An existing file has an empty entry; a file still to be created has its folder's device and
// inode plus its own name, so the two kinds never compare equal.
struct Identity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::string entry;  // the last name component of a file that does not exist yet
  bool operator==(const Identity& o) const {
    return device == o.device && inode == o.inode && entry == o.entry;
  }
};

// The file a name stands for; nullopt when neither it nor its folder exists.
std::optional<Identity> identityOf(const std::string& name) {
  struct stat st {};
  if (::stat(name.c_str(), &st) == 0) return Identity{st.st_dev, st.st_ino, ""};
  // For a missing "out/a.asc" the folder is "out" and the entry "a.asc"; a bare "a.asc" gets ".",
  // and "/a.asc" gets "/".
  std::string folder = ".", entry = name;
  const std::size_t slash = name.rfind('/');
  if (slash != std::string::npos) {
    folder = slash == 0 ? "/" : name.substr(0, slash);
    entry = name.substr(slash + 1);
  }
  if (entry.empty() || ::stat(folder.c_str(), &st) != 0) return std::nullopt;
  return Identity{st.st_dev, st.st_ino, entry};
}

}  // namespace

const char* specialFileKind(const char* name) {
  struct stat st {};
  if (name == nullptr || ::stat(name, &st) != 0) return nullptr;
  if (S_ISCHR(st.st_mode)) return "a character device";
  if (S_ISBLK(st.st_mode)) return "a block device";
  if (S_ISFIFO(st.st_mode)) return "a FIFO";
  if (S_ISSOCK(st.st_mode)) return "a socket";
  return nullptr;
}

std::string checkRunFiles(const std::vector<std::string>& inputs, const std::vector<std::string>& outputs,
                          const std::vector<std::string>& sideFiles) {
  // The pointers refer to the strings in the caller's vectors and serve only to quote a name as it
  // was spelled.
  std::vector<std::pair<Identity, const std::string*>> seenInputs, seenOutputs;
  // An input that does not exist is left out here, so it takes no part in the conflicts.
  for (const std::string& in : inputs)
    if (std::optional<Identity> id = identityOf(in); id && id->entry.empty()) seenInputs.emplace_back(*id, &in);
  for (const std::string& out : outputs) {
    const std::optional<Identity> id = identityOf(out);
    // Without a folder there is nothing to compare; missingOutputFolder words that case.
    if (!id) continue;
    for (const auto& [other, name] : seenOutputs)
      if (other == *id) {
        if (*name == out) return "the output " + out + " is named twice";
        return "the outputs " + *name + " and " + out + " are the same file";
      }
    for (const auto& [other, name] : seenInputs)
      if (other == *id) {
        if (*name == out) return "the output " + out + " is also an input: write it to another file";
        return "the output " + out + " is the input " + *name + " (the same file): write it to another file";
      }
    seenOutputs.emplace_back(*id, &out);
  }
  for (const std::string& side : sideFiles) {
    const std::optional<Identity> id = identityOf(side);
    if (!id) continue;
    for (const auto& [other, name] : seenInputs)
      if (other == *id)
        return "writing the outputs would replace " + side + ", which is the input " + *name +
               ": write them to other names";
  }
  return {};
}

std::string missingOutputFolder(const std::vector<std::string>& outputs) {
  for (const std::string& out : outputs) {
    const std::size_t slash = out.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : out.substr(0, slash));
    struct stat st {};
    // The errno of stat is kept before the message is built, since building strings may change it.
    // A path that exists but is no folder gives ENOTDIR.
    const int problem = ::stat(folder.c_str(), &st) != 0 ? errno : S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
    if (problem != 0)
      return out + ": cannot create a file in the folder " + folder + " (" + std::strerror(problem) + ")";
  }
  return {};
}

}  // namespace textfile
