#pragma once
// The one way to spread independent pieces of work over threads. A piece's exception stops the
// handing out of further pieces and is rethrown in the caller once every thread has stopped, so
// an out-of-memory in a worker is the caller's to report, never the end of the program.
//
// A thread that cannot be started (a pids limit, `ulimit -u`, no address space left for its
// stack) costs speed, never work: the pieces go to the threads that did start, and to the
// calling thread, so every piece still runs exactly once.
#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>

namespace rice {

// The CPUs this process may run on: its affinity mask (taskset, a container's cpuset), lowered
// to the CPU quota of its cgroup where one is set (quota / period rounded up). At least 1;
// worked out once per process.
unsigned UsableCpus();

// The threads to use when `asked` is 0 (UsableCpus) or more than `pieces` (no idle threads).
unsigned ThreadCount(unsigned asked, std::size_t pieces);

// Calls body(i) once for every i in [0, count), spread over up to `threads` threads (0: one per
// usable CPU), the caller's among them.
void ParallelFor(std::size_t count, unsigned threads, const std::function<void(std::size_t)>& body);

// As above, where each thread keeps state of its own (scratch buffers): makeWorker() is called
// once on each thread that takes pieces and returns the body that thread runs.
//
// When `alongside` is given, the calling thread runs it while up to `threads` workers take the
// pieces (reading and writing files beside the work). `alongside` must never wait for a piece:
// when fewer workers could be started than asked, the calling thread takes the pieces left once
// `alongside` has returned, and with no worker at all it runs every piece itself after
// `alongside`.
void ParallelFor(std::size_t count, unsigned threads,
                 const std::function<std::function<void(std::size_t)>()>& makeWorker,
                 const std::function<void()>& alongside = {});

// The parts of UsableCpus, for tests: the CPUs of the calling thread's affinity mask (0 when the
// system does not say), and the smallest CPU quota of the cgroups named by the texts of
// /proc/self/cgroup and /proc/self/mountinfo, the cgroups above included (nullopt: none set).
unsigned AffinityCpus();
std::optional<unsigned> CgroupCpuQuota(std::string_view selfCgroup, std::string_view mountInfo);
// How UsableCpus puts them together: the affinity's CPUs (0: the hardware's), lowered to the
// quota. At least 1.
unsigned UsableCpusOf(unsigned affinity, unsigned hardware, std::optional<unsigned> quota);

// Test seam: while one lives, the first `succeeding` thread starts succeed and every later one
// fails as if the system refused it.
class ScopedThreadStartFaults {
public:
    explicit ScopedThreadStartFaults(unsigned succeeding);
    ~ScopedThreadStartFaults();
    ScopedThreadStartFaults(const ScopedThreadStartFaults&) = delete;
    ScopedThreadStartFaults& operator=(const ScopedThreadStartFaults&) = delete;

private:
    long previous_;
};

}  // namespace rice
