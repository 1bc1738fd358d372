#include "platform/core/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <system_error>
#include <utility>

namespace rice {

namespace {

// The seam costs the readers one relaxed load per pread while no rule is set.
std::atomic<bool> readFaultsSet{false};

ScopedReadFaults::Rule& ReadFaultRule() {
    static ScopedReadFaults::Rule rule;
    return rule;
}

bool ReadFaulted(int fd, std::uint64_t offset, std::size_t size) {
    if (!readFaultsSet.load(std::memory_order_relaxed)) return false;
    const ScopedReadFaults::Rule& rule = ReadFaultRule();
    std::error_code ec;
    const std::filesystem::path file =
        std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), ec);
    if (!rule || ec || !rule(file.string(), offset, size)) return false;
    errno = EIO;
    return true;
}

}  // namespace

std::FILE* OpenRegularFile(const std::string& path, std::uint64_t* size, ReadRefusal* why) {
    auto refuse = [&](ReadRefusal r) -> std::FILE* {
        if (why) *why = r;
        return nullptr;
    };
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return refuse(ReadRefusal::kCannotOpen);
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int err = errno;
        ::close(fd);
        errno = err;
        return refuse(ReadRefusal::kCannotOpen);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return refuse(ReadRefusal::kNotRegular);
    }
    // Regular files never block; clearing the flag keeps stdio's reads plain.
    int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    std::FILE* f = ::fdopen(fd, "rb");
    if (!f) {
        const int err = errno;
        ::close(fd);
        errno = err;
        return refuse(ReadRefusal::kCannotOpen);
    }
    if (size) *size = static_cast<std::uint64_t>(st.st_size);
    if (why) *why = ReadRefusal::kNone;
    return f;
}

std::optional<std::string> ReadWholeFile(const std::string& path, std::uint64_t maxBytes,
                                         ReadRefusal* why) {
    std::uint64_t size = 0;
    std::FILE* f = OpenRegularFile(path, &size, why);
    if (!f) return std::nullopt;
    // Closed however the read ends, a lack of memory included.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> closing(f, &std::fclose);
    auto refuse = [&](ReadRefusal r) -> std::optional<std::string> {
        const int err = errno;  // the cause of a failed read outlives the close
        closing.reset();
        errno = err;
        if (why) *why = r;
        return std::nullopt;
    };
    if (size > maxBytes) return refuse(ReadRefusal::kTooLarge);
    // Read to the end whatever the size said: files of /proc say 0, and a file may grow. One
    // byte more than the cap allows tells a file that grew past it.
    constexpr std::size_t kChunk = 65536;
    std::string data;
    for (;;) {
        const std::uint64_t done = data.size();
        std::uint64_t want = done < size ? size - done + 1 : kChunk;
        if (maxBytes - done < want) want = maxBytes - done + 1;
        // A size the string cannot take is too large; memory that cannot be had for a file
        // within the limit is no refusal of the file (std::bad_alloc, the caller's to report).
        if (want > data.max_size() - done) return refuse(ReadRefusal::kTooLarge);
        data.resize(static_cast<std::size_t>(done + want));
        const std::optional<std::size_t> got =
            ReadFully(::fileno(f), reinterpret_cast<std::uint8_t*>(data.data() + done),
                      static_cast<std::size_t>(want), done);
        if (!got) return refuse(ReadRefusal::kReadError);
        data.resize(static_cast<std::size_t>(done + *got));
        if (data.size() > maxBytes) return refuse(ReadRefusal::kTooLarge);
        if (*got < want) break;  // the end of the file
    }
    return data;
}

std::optional<std::size_t> ReadFully(int fd, std::uint8_t* data, std::size_t size,
                                     std::uint64_t offset) {
    // The kernel moves at most about 2 GiB a call.
    constexpr std::size_t kMostPerCall = std::size_t{1} << 30;
    std::size_t done = 0;
    while (done < size) {
        const std::size_t ask = std::min(size - done, kMostPerCall);
        if (ReadFaulted(fd, offset + done, ask)) return std::nullopt;
        const ssize_t r = ::pread(fd, data + done, ask, static_cast<off_t>(offset + done));
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return std::nullopt;
        if (r == 0) break;  // the end of the file
        done += static_cast<std::size_t>(r);
    }
    return done;
}

std::string CannotReadFileMessage(const std::string& path) {
    return "無法讀取檔案 " + path + "。";
}

ScopedReadFaults::ScopedReadFaults(Rule fails) : previous_(std::move(ReadFaultRule())) {
    ReadFaultRule() = std::move(fails);
    readFaultsSet.store(static_cast<bool>(ReadFaultRule()));
}

ScopedReadFaults::~ScopedReadFaults() {
    ReadFaultRule() = std::move(previous_);
    readFaultsSet.store(static_cast<bool>(ReadFaultRule()));
}

ScopedReadFaults::Rule ScopedReadFaults::At(const std::string& path, std::uint64_t at) {
    std::error_code absoluteFailed;
    std::filesystem::path given = std::filesystem::absolute(path, absoluteFailed);
    return [given, at](const std::string& file, std::uint64_t offset, std::size_t size) {
        // Resolved at each read: the file may be made after the rule.
        std::error_code ec;
        const std::filesystem::path wanted = std::filesystem::weakly_canonical(given, ec);
        return file == (ec ? given : wanted).string() && offset <= at && at - offset < size;
    };
}

bool FileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

bool IsRegularFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace rice
