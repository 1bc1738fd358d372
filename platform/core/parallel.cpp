#include "platform/core/parallel.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/core/files.h"

namespace rice {
namespace {

// ---- the CPUs the process may use -----------------------------------------------------

// A /proc or cgroup text, "" when it cannot be read. mountinfo lists every mount, which in a
// container runs long; past the cap nothing is read and no quota is found.
std::string ReadSystemText(const std::string& path) {
    constexpr std::uint64_t kMostBytes = std::uint64_t{16} << 20;
    return ReadWholeFile(path, kMostBytes).value_or(std::string());
}

std::vector<std::string_view> Split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    for (std::size_t at = 0;;) {
        const std::size_t end = text.find(separator, at);
        parts.push_back(text.substr(at, end == std::string_view::npos ? end : end - at));
        if (end == std::string_view::npos) return parts;
        at = end + 1;
    }
}

bool Lists(std::string_view commaList, std::string_view item) {
    for (std::string_view part : Split(commaList, ','))
        if (part == item) return true;
    return false;
}

std::optional<unsigned long long> Number(std::string_view text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
    unsigned long long v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return v;
}

// A cgroup file system as /proc/self/mountinfo shows it.
struct CgroupMount {
    std::string root;   // the folder of the hierarchy mounted
    std::string point;  // where
    bool v2 = false;
    bool cpu = false;  // a v1 hierarchy with the cpu controller
};

// mountinfo writes blanks and backslashes of paths as octal escapes.
std::string Unescape(std::string_view field) {
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            const std::string_view digits = field.substr(i + 1, 3);
            if (std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '7'; })) {
                out += static_cast<char>((digits[0] - '0') * 64 + (digits[1] - '0') * 8 + (digits[2] - '0'));
                i += 3;
                continue;
            }
        }
        out += field[i];
    }
    return out;
}

std::vector<CgroupMount> CgroupMounts(std::string_view mountInfo) {
    std::vector<CgroupMount> mounts;
    for (std::string_view line : Split(mountInfo, '\n')) {
        std::vector<std::string_view> f;
        for (std::string_view part : Split(line, ' '))
            if (!part.empty()) f.push_back(part);
        // id parent major:minor root point options [optional...] - type source super-options
        auto dash = std::find(f.begin(), f.end(), std::string_view("-"));
        if (f.size() < 6 || dash == f.end() || f.end() - dash < 4) continue;
        const std::string_view type = dash[1], options = dash[3];
        if (type != "cgroup2" && type != "cgroup") continue;
        mounts.push_back({Unescape(f[3]), Unescape(f[4]), type == "cgroup2", Lists(options, "cpu")});
    }
    return mounts;
}

// The folder of cgroup `path` under `m`, when the mount holds it.
std::optional<std::string> FolderOf(const CgroupMount& m, const std::string& path) {
    if (m.root == "/") return m.point + (path == "/" ? "" : path);
    if (path == m.root) return m.point;
    if (path.compare(0, m.root.size() + 1, m.root + "/") == 0) return m.point + path.substr(m.root.size());
    return std::nullopt;
}

unsigned CpusOf(unsigned long long quota, unsigned long long period) {
    const unsigned long long cpus = quota / period + (quota % period != 0);
    return static_cast<unsigned>(std::clamp<unsigned long long>(cpus, 1, std::numeric_limits<unsigned>::max()));
}

// The quota set on one cgroup folder, if any.
std::optional<unsigned> QuotaIn(const std::string& folder, bool v2) {
    if (v2) {
        // "max 100000" (none) or "quota period"
        const std::string text = ReadSystemText(folder + "/cpu.max");
        const std::size_t blank = text.find(' ');
        if (blank == std::string::npos) return std::nullopt;
        const auto quota = Number(std::string_view(text).substr(0, blank));
        const auto period = Number(std::string_view(text).substr(blank + 1));
        if (!quota || !period || *quota == 0 || *period == 0) return std::nullopt;
        return CpusOf(*quota, *period);
    }
    // cpu.cfs_quota_us is -1 where none is set, which is no number here.
    const auto quota = Number(ReadSystemText(folder + "/cpu.cfs_quota_us"));
    const auto period = Number(ReadSystemText(folder + "/cpu.cfs_period_us"));
    if (!quota || !period || *quota == 0 || *period == 0) return std::nullopt;
    return CpusOf(*quota, *period);
}

// ---- the test seam ----------------------------------------------------------------------

std::atomic<long> g_startsLeft{-1};  // thread starts that may still succeed; -1: no seam

bool ThreadStartRefused() {
    long left = g_startsLeft.load();
    while (left >= 0) {
        if (left == 0) return true;
        if (g_startsLeft.compare_exchange_weak(left, left - 1)) return false;
    }
    return false;
}

}  // namespace

unsigned AffinityCpus() {
    // The set is as large as the kernel's CPU numbers need; it says EINVAL while it is not.
    for (int cpus = 1024; cpus <= (1 << 22); cpus *= 2) {
        std::unique_ptr<cpu_set_t, void (*)(cpu_set_t*)> set(CPU_ALLOC(cpus), [](cpu_set_t* s) { CPU_FREE(s); });
        if (!set) return 0;
        const std::size_t size = CPU_ALLOC_SIZE(cpus);
        CPU_ZERO_S(size, set.get());
        if (::sched_getaffinity(0, size, set.get()) == 0) return static_cast<unsigned>(CPU_COUNT_S(size, set.get()));
        if (errno != EINVAL) return 0;
    }
    return 0;
}

std::optional<unsigned> CgroupCpuQuota(std::string_view selfCgroup, std::string_view mountInfo) {
    const std::vector<CgroupMount> mounts = CgroupMounts(mountInfo);
    std::optional<unsigned> least;
    for (std::string_view line : Split(selfCgroup, '\n')) {
        // hierarchy:controllers:path; the v2 hierarchy is "0::path"
        const std::size_t first = line.find(':');
        const std::size_t second = first == std::string_view::npos ? first : line.find(':', first + 1);
        if (second == std::string_view::npos) continue;
        const bool v2 = line.substr(0, first) == "0" && second == first + 1;
        if (!v2 && !Lists(line.substr(first + 1, second - first - 1), "cpu")) continue;
        const std::string path(line.substr(second + 1));
        for (const CgroupMount& m : mounts) {
            if (m.v2 != v2 || (!v2 && !m.cpu)) continue;
            std::optional<std::string> folder = FolderOf(m, path);
            if (!folder) continue;
            // The cgroups above limit this one too.
            for (std::string at = *folder;;) {
                if (std::optional<unsigned> quota = QuotaIn(at, v2)) least = std::min(least.value_or(*quota), *quota);
                if (at.size() <= m.point.size()) break;
                at.resize(at.rfind('/'));
            }
            break;
        }
    }
    return least;
}

unsigned UsableCpusOf(unsigned affinity, unsigned hardware, std::optional<unsigned> quota) {
    unsigned n = affinity != 0 ? affinity : hardware;
    if (quota) n = n == 0 ? *quota : std::min(n, *quota);
    return std::max(1u, n);
}

unsigned UsableCpus() {
    static const unsigned cpus =
        UsableCpusOf(AffinityCpus(), std::thread::hardware_concurrency(),
                     CgroupCpuQuota(ReadSystemText("/proc/self/cgroup"), ReadSystemText("/proc/self/mountinfo")));
    return cpus;
}

unsigned ThreadCount(unsigned asked, std::size_t pieces) {
    unsigned n = asked ? asked : UsableCpus();
    if (pieces < n) n = static_cast<unsigned>(std::max<std::size_t>(pieces, 1));
    return n;
}

void ParallelFor(std::size_t count, unsigned threads, const std::function<void(std::size_t)>& body) {
    ParallelFor(count, threads, [&body] { return body; });
}

void ParallelFor(std::size_t count, unsigned threads,
                 const std::function<std::function<void(std::size_t)>()>& makeWorker,
                 const std::function<void()>& alongside) {
    std::atomic<std::size_t> next{0};
    std::exception_ptr failure;
    std::mutex failureMutex;
    auto fail = [&] {
        std::lock_guard<std::mutex> lock(failureMutex);
        if (!failure) failure = std::current_exception();
        next.store(count);
    };
    auto run = [&] {
        try {
            std::function<void(std::size_t)> body = makeWorker();
            for (std::size_t i; (i = next.fetch_add(1)) < count;) body(i);
        } catch (...) {
            fail();
        }
    };

    const unsigned n = ThreadCount(threads, count);
    const unsigned wanted = alongside ? n : n - 1;
    std::vector<std::thread> pool;
    try {
        pool.reserve(wanted);
        while (pool.size() < wanted) {
            if (ThreadStartRefused()) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
            pool.emplace_back(run);
        }
    } catch (...) {
        // The system gives no more threads (std::system_error) or no memory for one: the
        // threads that started, and this one, do the work.
    }
    if (alongside) {
        try {
            alongside();
        } catch (...) {
            fail();
        }
    }
    // With `alongside` this thread stands in for the workers that could not start.
    if (!alongside || (pool.size() < wanted && next.load() < count)) run();
    for (auto& t : pool) t.join();
    if (failure) std::rethrow_exception(failure);
}

ScopedThreadStartFaults::ScopedThreadStartFaults(unsigned succeeding)
    : previous_(g_startsLeft.exchange(static_cast<long>(succeeding))) {}

ScopedThreadStartFaults::~ScopedThreadStartFaults() { g_startsLeft.store(previous_); }

}  // namespace rice
