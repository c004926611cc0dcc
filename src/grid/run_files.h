#pragma once
// The files of one run, checked before it starts: no output named twice, no output
// that is one of the run's inputs. Files are told apart by what they are (device
// and inode, symbolic links followed), not by how they are spelled: "dem.asc",
// "./dem.asc", a hard link and a symbolic link to it are one file. An output that
// does not exist yet is known by its folder (device and inode) and its name.
#include <optional>
#include <string>
#include <vector>

namespace textfile {

// What a name that is not a regular file is, for messages: "a character device",
// "a block device", "a FIFO", "a socket"; nullptr for a regular file, a folder,
// or a name that does not exist.
const char* specialFileKind(const char* name);

// The message of the first conflict among the names (empty when there is none):
// an output named twice, or an output that is an input. `sideFiles` are further
// files the run would replace beside its outputs (a text grid's .prj): one that
// is an input is a conflict too.
std::string checkRunFiles(const std::vector<std::string>& inputs, const std::vector<std::string>& outputs,
                          const std::vector<std::string>& sideFiles = {});

// "OUT: cannot create a file in the folder F (reason)" for the first output whose
// folder does not exist or is no folder (as the writer would say it once the work
// is done); empty when every folder is there.
std::string missingOutputFolder(const std::vector<std::string>& outputs);

}  // namespace textfile
