#pragma once
// Work shared between the cores: the text readers and writers parse and format
// rows on several threads, and some whole-grid loops split their rows. Every such
// split gives results, outputs and messages identical to one thread: the work is
// cut into pieces whose results do not depend on each other, and everything that
// is printed is printed by the calling thread, in order, after the pieces are done.
#include <cstddef>
#include <functional>

namespace parallel {

// The number of threads a split may use (the calling thread included). It follows
// the machine (std::thread::hardware_concurrency) unless set.
//
// This is the one process-wide setting of the library, kept as an atomic in
// parallel.cpp: a host program or a command-line option sets it once (1 turns
// every split off), and the operations, which take no such argument, read it.
// It changes how fast results come, never what they are.
// A call of the in-memory interface sets its own count for its length instead
// (grid/run_scope.h); threadCount() answers that one inside such a call.
unsigned threadCount();
// 0 returns to the machine's count.
void setThreadCount(unsigned n);

// The default of an in-memory call: TERRASTAB_THREADS when it holds a whole number
// of 1 or more, else the CPUs the process may run on (sched_getaffinity: a taskset,
// a cgroup's cpuset, an MPI or batch system's binding), else the machine's count.
unsigned availableCpus();

// Runs task(k) for every k in [0, tasks), on up to threadCount() threads, and
// returns when all have run. Tasks must not depend on each other's order. The
// calling thread takes part; with one thread (or one task) everything runs on it.
// An exception thrown by a task is rethrown here after the others have stopped.
void forEach(std::size_t tasks, const std::function<void(std::size_t)>& task);

// Splits [0, n) into about `pieces` consecutive ranges of at least `minimum`
// elements and runs body(first, last) on each through forEach.
void forRanges(std::size_t n, std::size_t pieces, std::size_t minimum,
               const std::function<void(std::size_t, std::size_t)>& body);

}  // namespace parallel
