/*
 * Lets a dedicated thread wait for the terminating signals and delete this run's temporary files
 * before the process dies. The constructor collects the folders to clean, blocks the signals and
 * starts the watcher. The destructor wakes the watcher with a signal of its own, joins it and
 * unblocks the signals. The folder list is complete before the thread starts and is not changed
 * afterwards, so it needs no lock.
 */
#include "options/termination_cleanup.h"

#include <dirent.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "grid/temporary_names.h"

namespace options {

namespace {

// The one set used for blocking, waiting and unblocking; the three must agree, as sigwait needs
// its signals blocked.
sigset_t terminatingSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  return set;
}

// "a.tif" gives ".", "/a.tif" gives "/" and "out/a.tif" gives "out".
std::string folderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

TerminationCleanup::TerminationCleanup(int argc, char** argv) {
  folders_.push_back(".");
  for (int k = 1; k < argc; ++k) {
    const std::string arg = argv[k];
    // --option=PATH as well as PATH.
    const std::size_t eq = arg.rfind('=');
    // For --output=out/a.tif the second form yields the folder "out". The first yields
    // "--output=out", which normally does not exist and is then skipped when cleaning.
    for (const std::string& path : {arg, eq == std::string::npos ? std::string() : arg.substr(eq + 1)}) {
      if (path.find('/') != std::string::npos) folders_.push_back(folderOf(path));
      // A folder named itself (terrastab-ops' --temporary-folder) holds temporaries too.
      struct stat st {};
      if (!path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) folders_.push_back(path);
    }
  }
  // Sorted first because unique drops only neighbouring duplicates.
  std::sort(folders_.begin(), folders_.end());
  folders_.erase(std::unique(folders_.begin(), folders_.end()), folders_.end());
  const sigset_t set = terminatingSignals();
  // Must come before the thread starts, so that it inherits the blocked mask. If blocking fails no
  // watcher runs, and the destructor has nothing to undo.
  if (pthread_sigmask(SIG_BLOCK, &set, nullptr) != 0) return;
  active_ = true;
  watcher_ = std::thread([this] { watch(); });
}

TerminationCleanup::~TerminationCleanup() {
  if (!active_) return;
  // Set before the wake-up signal, so the watcher sees it and returns without cleaning.
  finished_.store(true);
  // Wakes the watcher, which takes this one as its cue to end.
  pthread_kill(watcher_.native_handle(), SIGTERM);
  watcher_.join();
  const sigset_t set = terminatingSignals();
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

void TerminationCleanup::watch() {
  const sigset_t set = terminatingSignals();
  int signal = 0;
  while (sigwait(&set, &signal) != 0) {
  }
  if (finished_.load()) return;
  removeTemporaries();
  // Ended by the signal itself, as without this thread: a shell sees 128 + its number
  // and a script that ran the program stops too.
  struct sigaction plain {};
  plain.sa_handler = SIG_DFL;
  sigemptyset(&plain.sa_mask);
  sigaction(signal, &plain, nullptr);
  sigset_t one;
  sigemptyset(&one);
  sigaddset(&one, signal);
  // The signal is still blocked in this thread; without unblocking it, raise would leave it
  // pending instead of ending the process.
  pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
  raise(signal);
  _exit(128 + signal);  // not reached: the signal ends the process
}

void TerminationCleanup::removeTemporaries() const {
  std::vector<std::string> markers = {textfile::temporaryMarker()};
  // The job stays at -1 until watchStripes is called, and then only the process's own marker
  // counts.
  if (const long long job = job_.load(); job >= 0) markers.push_back(textfile::stripeMarker(job));
  for (const std::string& folder : folders_) {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) continue;
    // Names are collected first and removed after the folder is closed, so it does not change
    // while being read.
    std::vector<std::string> doomed;
    while (const dirent* e = ::readdir(dir)) {
      const std::string name = e->d_name;
      for (const std::string& marker : markers)
        if (name.find(marker) != std::string::npos) {
          doomed.push_back((folder == "/" ? "" : folder) + "/" + name);
          break;
        }
    }
    ::closedir(dir);
    for (const std::string& path : doomed) {
      struct stat st {};
      // lstat does not follow links, so a symbolic link whose name holds a marker is left alone.
      if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(path.c_str());
    }
  }
}

}  // namespace options
