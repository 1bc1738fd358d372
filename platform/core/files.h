#pragma once
// Whole-file helpers. File names are the platform's own and never converted.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <limits>
#include <optional>
#include <string>

#include "platform/core/atomic_file.h"  // the writers

namespace rice {

// Why a read of an operator's file was refused.
enum class ReadRefusal { kNone, kCannotOpen, kNotRegular, kTooLarge, kReadError };

// Opens `path` for binary reading only when it is a regular file: the open does not block on
// a named pipe, and the kind is checked on the opened descriptor, so what is read is what was
// checked. `size` gets the file's length at the open. nullptr when refused (`why` says why).
std::FILE* OpenRegularFile(const std::string& path, std::uint64_t* size = nullptr,
                           ReadRefusal* why = nullptr);

// The whole of a regular file of at most maxBytes bytes (a file growing past the cap while it
// is read is refused too), read through ReadFully to its end whatever its size said at the
// open. Devices, pipes and folders are refused, never read. After kCannotOpen or kReadError,
// errno holds the system's cause. Memory that cannot be had for it throws std::bad_alloc: no
// refusal of the file.
std::optional<std::string> ReadWholeFile(
    const std::string& path,
    std::uint64_t maxBytes = std::numeric_limits<std::uint64_t>::max(),
    ReadRefusal* why = nullptr);
// Reads up to `size` bytes of descriptor `fd` from `offset` on with pread(2) straight into
// `data`, through interruptions and short reads. The bytes read, fewer only where the file
// ends (the rest of `data` is left as it was); nullopt when the system fails a read (errno
// says why), and then `data` holds nothing to go by.
std::optional<std::size_t> ReadFully(int fd, std::uint8_t* data, std::size_t size,
                                     std::uint64_t offset);

// The message of a file that the system failed to read, naming it as the operator gave it.
std::string CannotReadFileMessage(const std::string& path);

// Test seam: while one lives, `fails(file, offset, size)` decides whether a read of ReadFully
// fails with EIO, as a bad sector would. `file` is the path the system names the descriptor
// by (absolute, links resolved).
class ScopedReadFaults {
public:
    using Rule = std::function<bool(const std::string& file, std::uint64_t offset, std::size_t size)>;
    explicit ScopedReadFaults(Rule fails);
    ~ScopedReadFaults();
    ScopedReadFaults(const ScopedReadFaults&) = delete;
    ScopedReadFaults& operator=(const ScopedReadFaults&) = delete;

    // A rule failing every read of `path` that covers byte `at`.
    static Rule At(const std::string& path, std::uint64_t at);

private:
    Rule previous_;
};

bool FileExists(const std::string& path);
bool IsRegularFile(const std::string& path);
bool IsFolder(const std::string& path);

}  // namespace rice
