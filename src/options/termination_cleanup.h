#pragma once
// A command-line program stopped by SIGINT (Ctrl-C), SIGTERM (kill, a batch
// system's cancel, mpirun ending a job whose rank died) or SIGHUP leaves no
// temporary file behind. Every temporary a run writes beside an output carries a
// marker of the process or the MPI job (grid/temporary_names.h). While a
// TerminationCleanup lives, those signals are taken by a
// thread of its own rather than by whatever the program is doing: it removes the
// regular files carrying this process's markers from the folders the run can write
// (the working folder, the folder of every argument and every argument that is a
// folder), then ends the process by
// the same signal, as it would have ended without it. Outputs already put in place
// stay; the previous outputs of the rest stay as they were.
#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace options {

class TerminationCleanup {
 public:
  // Takes the signals from now on: construct it before any other thread starts
  // (threads inherit the calling thread's signal mask). The folders named in the
  // program's arguments, and the working folder, are the ones cleaned.
  TerminationCleanup(int argc, char** argv);
  ~TerminationCleanup();
  TerminationCleanup(const TerminationCleanup&) = delete;
  TerminationCleanup& operator=(const TerminationCleanup&) = delete;

  // The MPI job whose stripe files are removed too (all ranks of it alike).
  void watchStripes(long long job) { job_.store(job); }

 private:
  void watch();
  void removeTemporaries() const;

  std::vector<std::string> folders_;
  std::atomic<long long> job_{-1};
  std::atomic<bool> finished_{false};
  bool active_ = false;
  std::thread watcher_;
};

}  // namespace options
