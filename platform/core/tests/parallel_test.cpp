/*
 * Tests the parallel helpers and the CPU count they rest on. ParallelFor runs pieces 0 to count-1
 * across threads, either with one function for every piece or with a factory that each thread
 * calls once for a function of its own, plus an optional `alongside` task; exceptions from either
 * must come out of the call. ScopedThreadStartFaults limits how many thread starts succeed, to
 * show that the calling thread takes over the pieces of threads that never started. The CPU tests
 * check that the counts follow the affinity mask and are lowered to a cgroup quota, read from
 * given /proc texts against a folder tree made here.
 */
#include "platform/core/parallel.h"

#include <gtest/gtest.h>

#include <sched.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <mutex>
#include <new>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/atomic_file.h"
#include "platform/testing/temp_folder.h"

namespace rice {
namespace {

TEST(ParallelFor, VisitsEveryPieceOnceForAnyThreadCount) {
    // A thread count of 0 and a piece count of 0 must both work; 64 threads for a single piece
    // leaves at least 63 threads with nothing to do.
    for (unsigned threads : {0u, 1u, 3u, 64u}) {
        for (std::size_t count : {std::size_t{0}, std::size_t{1}, std::size_t{1000}}) {
            // Atomic counters, since several threads bump them at once; a piece run twice would
            // show as 2, and one skipped as 0.
            std::vector<std::atomic<int>> seen(count);
            ParallelFor(count, threads, [&](std::size_t i) { ++seen[i]; });
            for (std::size_t i = 0; i < count; ++i) EXPECT_EQ(seen[i].load(), 1) << threads << " " << i;
        }
    }
}

TEST(ParallelFor, WorkerExceptionReachesTheCallerAndStopsTheRest) {
    for (unsigned threads : {1u, 4u}) {
        std::atomic<std::size_t> done{0};
        // The bad_alloc thrown by piece 10 must leave ParallelFor as that same type, on the
        // caller's thread.
        EXPECT_THROW(ParallelFor(100000, threads,
                                 [&](std::size_t i) {
                                     if (i == 10) throw std::bad_alloc();
                                     ++done;
                                 }),
                     std::bad_alloc);
        // Fewer than all 100000 pieces done shows that the other pieces stop once one has thrown.
        EXPECT_LT(done.load(), 100000u);
    }
}

TEST(ParallelFor, EachThreadKeepsItsOwnStateAndAlongsideRunsOnTheCaller) {
    std::atomic<int> workers{0};
    std::atomic<long> sum{0};
    bool ranAlongside = false;
    std::thread::id alongsideOn;
    ParallelFor(
        500, 3,
        [&] {
            ++workers;
            return [&, local = std::vector<int>(4)](std::size_t i) mutable {
                local[0] += 1;
                sum += static_cast<long>(i);
            };
        },
        [&] {
            ranAlongside = true;
            alongsideOn = std::this_thread::get_id();
        });
    EXPECT_TRUE(ranAlongside);
    EXPECT_EQ(alongsideOn, std::this_thread::get_id());
    EXPECT_EQ(workers.load(), 3);
    // The sum 0+1+...+499 = 124750 holds only if every piece ran exactly once.
    EXPECT_EQ(sum.load(), 499L * 500 / 2);

    // An exception thrown by `alongside` reaches the caller as well.
    EXPECT_THROW(ParallelFor(10, 2, [] { return [](std::size_t) {}; },
                             [] { throw std::runtime_error("disk"); }),
                 std::runtime_error);
}

// Threads that cannot be started cost no piece: those that did start and the calling thread do
// them all, once each, and `alongside` still runs on the calling thread.
TEST(ParallelFor, ThreadsThatCannotStartLoseNoPiece) {
    // `starts` is how many thread starts succeed; `alongside` is left empty when false, so an
    // empty std::function must be accepted.
    struct Case { unsigned starts; bool alongside; };
    const Case cases[] = {{0, false}, {1, false}, {0, true}, {1, true}, {2, true}};
    const std::size_t count = 2000;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.starts) + (c.alongside ? " alongside" : ""));
        ScopedThreadStartFaults faults(c.starts);
        std::vector<std::atomic<int>> seen(count);
        std::mutex idsMutex;
        std::set<std::thread::id> ids;
        std::thread::id alongsideOn;
        std::function<void()> alongside;
        if (c.alongside) alongside = [&] { alongsideOn = std::this_thread::get_id(); };
        ParallelFor(
            count, 4,
            [&]() -> std::function<void(std::size_t)> {
                std::lock_guard<std::mutex> lock(idsMutex);
                ids.insert(std::this_thread::get_id());
                // The factory locks `ids` because it may run on several threads at once; the
                // pieces need no lock, as `seen` is atomic.
                return [&](std::size_t i) { ++seen[i]; };
            },
            alongside);
        for (std::size_t i = 0; i < count; ++i) ASSERT_EQ(seen[i].load(), 1) << i;
        // Only threads that started, plus the caller, call the factory: 4 threads asked for with 1
        // start gives at most 2 ids.
        EXPECT_LE(ids.size(), c.starts + 1);
        if (c.starts == 0) {
            EXPECT_EQ(ids, std::set<std::thread::id>{std::this_thread::get_id()});
        }
        if (c.alongside) {
            EXPECT_EQ(alongsideOn, std::this_thread::get_id());
        }
    }
    // With no start succeeding, the throw at piece 10 comes from the caller's own run of pieces,
    // with or without `alongside`.
    ScopedThreadStartFaults none(0);
    for (bool alongside : {false, true}) {
        EXPECT_THROW(ParallelFor(
                         100, 4,
                         [] {
                             return [](std::size_t i) {
                                 if (i == 10) throw std::bad_alloc();
                             };
                         },
                         alongside ? std::function<void()>([] {}) : std::function<void()>()),
                     std::bad_alloc);
    }
}

TEST(UsableCpus, FollowTheAffinityMask) {
    const unsigned all = AffinityCpus();
    ASSERT_GE(all, 1u);
    EXPECT_LE(UsableCpus(), all);
    // A thread count of 0 asks for one thread per usable CPU, while a nonzero count is kept as
    // asked.
    EXPECT_EQ(ThreadCount(0, 1000), UsableCpus());
    EXPECT_EQ(ThreadCount(5, 1000), 5u);  // asked for, whatever the CPUs
    // The mask is the calling thread's: narrowed on a thread of our own.
    unsigned one = 0;
    // The mask is narrowed on a separate thread, so the test's own thread keeps its mask for the
    // tests after it.
    std::thread([&] {
        cpu_set_t set;
        CPU_ZERO(&set);
        ASSERT_EQ(::sched_getaffinity(0, sizeof set, &set), 0);
        int first = 0;
        while (!CPU_ISSET(first, &set)) ++first;
        CPU_ZERO(&set);
        CPU_SET(first, &set);
        ASSERT_EQ(::sched_setaffinity(0, sizeof set, &set), 0);
        one = AffinityCpus();
    }).join();
    EXPECT_EQ(one, 1u);
}

TEST(UsableCpus, AffinityLoweredToTheQuota) {
    struct Case { const char* what; unsigned affinity, hardware; std::optional<unsigned> quota; unsigned cpus; };
    const Case cases[] = {
        {"a quota below the affinity", 8, 16, 2u, 2},
        {"a quota above the affinity", 4, 16, 6u, 4},
        {"no quota", 4, 16, std::nullopt, 4},
        {"no affinity: the hardware's", 0, 6, std::nullopt, 6},
        {"no affinity, a quota below the hardware", 0, 6, 2u, 2},
        {"nothing known but the quota", 0, 0, 3u, 3},
        {"nothing known", 0, 0, std::nullopt, 1},
    };
    // The result is the smaller of quota and affinity; an affinity of 0 falls back to the hardware
    // count, and 1 is given when nothing is known: affinity 8 with quota 2 gives 2.
    for (const auto& c : cases) EXPECT_EQ(UsableCpusOf(c.affinity, c.hardware, c.quota), c.cpus) << c.what;
}

// A cgroup tree in a temporary folder, with the texts of /proc/self/cgroup and mountinfo that
// point into it.
TEST(UsableCpus, CgroupQuota) {
    struct Case {
        const char* what;
        const char* cgroup;                                      // /proc/self/cgroup
        const char* mounts;                                      // mount root, point, type, options
        std::vector<std::pair<std::string, std::string>> files;  // under the folder
        std::optional<unsigned> quota;
    };
    // Quotas round up to whole CPUs: 150000/100000 = 1.5 gives 2, and 10000/100000 = 0.1 gives 1.
    // The lowest quota on the path wins, so a parent's 3 beats the child's 4. With mount root
    // /docker/abc, the cgroup /docker/abc/child maps to cg/child, and files above the mount point
    // are not read. /docker/abcdef is not below /docker/abc, so it gives no quota. "\040" in the
    // mount point stands for a blank, and 200000/50000 gives 4.
    const Case cases[] = {
        {"v2, none", "0::/user.slice/job\n", "/ cg cgroup2 rw", {{"cg/user.slice/job/cpu.max", "max 100000\n"}}, std::nullopt},
        {"v2, 1.5 CPUs", "0::/user.slice/job\n", "/ cg cgroup2 rw",
         {{"cg/user.slice/job/cpu.max", "150000 100000\n"}}, 2u},
        {"v2, a tenth", "0::/job\n", "/ cg cgroup2 rw", {{"cg/job/cpu.max", "10000 100000\n"}}, 1u},
        {"v2, the parent's is lower", "0::/user.slice/job\n", "/ cg cgroup2 rw",
         {{"cg/user.slice/job/cpu.max", "400000 100000\n"}, {"cg/user.slice/cpu.max", "300000 100000\n"}}, 3u},
        {"v2, a container's own tree", "0::/docker/abc\n", "/docker/abc cg cgroup2 rw",
         {{"cg/cpu.max", "200000 100000\n"}}, 2u},
        {"v2, a cgroup below a container's own tree", "0::/docker/abc/child\n", "/docker/abc cg cgroup2 rw",
         {{"cg/child/cpu.max", "300000 100000\n"}, {"cg/cpu.max", "500000 100000\n"},
          {"cpu.max", "100000 100000\n"}},  // above the mount point: not the cgroup's
         3u},
        {"v2, the tree above the child limits it", "0::/docker/abc/child\n", "/docker/abc cg cgroup2 rw",
         {{"cg/child/cpu.max", "max 100000\n"}, {"cg/cpu.max", "200000 100000\n"}}, 2u},
        {"v2, a cgroup beside the mounted tree", "0::/docker/abcdef\n", "/docker/abc cg cgroup2 rw",
         {{"cgdef/cpu.max", "100000 100000\n"}, {"cg/cpu.max", "200000 100000\n"}}, std::nullopt},
        {"v1, a cgroup below a container's own tree", "4:cpu,cpuacct:/docker/abc/child\n",
         "/docker/abc cg cgroup rw,cpu,cpuacct",
         {{"cg/child/cpu.cfs_quota_us", "150000\n"}, {"cg/child/cpu.cfs_period_us", "100000\n"}}, 2u},
        {"v2, a blank in the mount point", "0::/job\n", "/ c\\040g cgroup2 rw",
         {{"c g/job/cpu.max", "200000 50000\n"}}, 4u},
        {"v1 cpu,cpuacct", "4:cpu,cpuacct:/job\n1:name=systemd:/\n", "/ cg cgroup rw,cpu,cpuacct",
         {{"cg/job/cpu.cfs_quota_us", "250000\n"}, {"cg/job/cpu.cfs_period_us", "100000\n"}}, 3u},
        {"v1, none", "4:cpu:/job\n", "/ cg cgroup rw,cpu",
         {{"cg/job/cpu.cfs_quota_us", "-1\n"}, {"cg/job/cpu.cfs_period_us", "100000\n"}}, std::nullopt},
        {"v1 hierarchy without cpu", "4:memory:/job\n", "/ cg cgroup rw,memory",
         {{"cg/job/cpu.cfs_quota_us", "100000\n"}, {"cg/job/cpu.cfs_period_us", "100000\n"}}, std::nullopt},
        {"no cgroup file system", "0::/job\n", "/ cg ext4 rw", {{"cg/job/cpu.max", "100000 100000\n"}}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testing::TempFolder dir("cgroup");
        for (const auto& [name, text] : c.files) {
            // Each file's folder is made first, since the atomic write needs its folder to exist.
            std::filesystem::create_directories(std::filesystem::path(dir / name).parent_path());
            ASSERT_TRUE(WriteFileAtomic(dir / name, text));
        }
        // "id parent major:minor root point options optional - type source super-options"
        std::string root, point, type, options;
        // Splits the case's mount text into the four fields that the mountinfo line needs.
        std::istringstream(c.mounts) >> root >> point >> type >> options;
        // The proc line before it must be passed over. The cgroup line, with " - " between the
        // optional fields and the type, has its mount point inside the temporary folder, so the
        // quota is read from the files made above.
        const std::string mountInfo = "22 1 0:21 / /proc rw,nosuid - proc proc rw\n"
                                      "35 22 0:30 " + root + " " + dir.path() + "/" + point +
                                      " rw,nosuid shared:9 - " + type + " cgroup " + options + "\n";
        EXPECT_EQ(CgroupCpuQuota(c.cgroup, mountInfo), c.quota);
    }
}

}  // namespace
}  // namespace rice
