// Reading operator files: only regular files, never blocking, never beyond a cap.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/core/files.h"
#include "platform/core/settings.h"
#include "platform/testing/temp_folder.h"

namespace rice {
namespace {

namespace fs = std::filesystem;

TEST(Files, WholeFileReadsRefuseSpecialAndOversizedFiles) {
    testing::TempFolder folder("read");
    const fs::path dir = folder.path();
    std::ofstream(dir / "ten.txt", std::ios::binary) << "0123456789";
    fs::create_symlink("/dev/zero", dir / "zero.txt");
    ASSERT_EQ(::mkfifo((dir / "pipe.txt").c_str(), 0600), 0);
    fs::create_directories(dir / "folder.txt");

    struct Case {
        const char* name;
        std::uint64_t cap;
        ReadRefusal why;
    };
    const Case cases[] = {
        {"ten.txt", 10, ReadRefusal::kNone},
        {"ten.txt", 9, ReadRefusal::kTooLarge},
        {"missing.txt", 10, ReadRefusal::kCannotOpen},
        {"zero.txt", 10, ReadRefusal::kNotRegular},  // would never end
        {"pipe.txt", 10, ReadRefusal::kNotRegular},  // would block with no writer
        {"folder.txt", 10, ReadRefusal::kNotRegular},
    };
    for (const auto& c : cases) {
        ReadRefusal why = ReadRefusal::kReadError;
        std::optional<std::string> bytes = ReadWholeFile((dir / c.name).string(), c.cap, &why);
        EXPECT_EQ(why, c.why) << c.name << " cap " << c.cap;
        EXPECT_EQ(bytes.has_value(), c.why == ReadRefusal::kNone) << c.name;
        if (bytes) {
            EXPECT_EQ(*bytes, "0123456789");
        }
    }
    // The same refusals for readers that stream the file themselves.
    std::uint64_t size = 0;
    std::FILE* f = OpenRegularFile((dir / "ten.txt").string(), &size);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(size, 10u);
    std::fclose(f);
    ReadRefusal why = ReadRefusal::kNone;
    EXPECT_EQ(OpenRegularFile((dir / "pipe.txt").string(), nullptr, &why), nullptr);
    EXPECT_EQ(why, ReadRefusal::kNotRegular);
}

// A read the system fails is never taken for the end of the file: the bytes up to the end of
// a short file, nothing at all for a failed read.
TEST(Files, ReadFullyTellsAFailedReadFromTheEndOfTheFile) {
    testing::TempFolder folder("pread");
    const std::string ten = folder / "ten.bin", other = folder / "other.bin";
    ASSERT_TRUE(WriteFileAtomic(ten, "0123456789"));
    ASSERT_TRUE(WriteFileAtomic(other, "abcdefghij"));
    struct Case {
        const char* what;
        std::uint64_t offset;
        std::size_t size;
        ScopedReadFaults::Rule fault;
        std::optional<std::size_t> got;
    };
    const Case cases[] = {
        {"whole", 0, 10, nullptr, 10},
        {"past the end", 4, 20, nullptr, 6},
        {"at the end", 10, 5, nullptr, 0},
        {"a bad byte inside", 2, 6, ScopedReadFaults::At(ten, 7), std::nullopt},
        {"a bad byte after the span", 2, 5, ScopedReadFaults::At(ten, 7), 5},
        {"a bad byte of another file", 0, 10, ScopedReadFaults::At(other, 7), 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::FILE* f = OpenRegularFile(ten);
        ASSERT_NE(f, nullptr);
        std::string data(c.size, '-');
        std::optional<std::size_t> got;
        {
            ScopedReadFaults faults(c.fault);
            got = ReadFully(::fileno(f), reinterpret_cast<std::uint8_t*>(data.data()), c.size, c.offset);
        }
        std::fclose(f);
        ASSERT_EQ(got, c.got);
        if (got) {
            EXPECT_EQ(data, std::string("0123456789").substr(c.offset, *got) + std::string(c.size - *got, '-'));
        }
    }
}

// A read the system itself fails: a descriptor open for writing only gives EBADF. The seam
// above stops before pread, so only this shows that a failing pread is not taken for the end.
TEST(Files, ReadFullyReportsAFailingPread) {
    testing::TempFolder folder("pread");
    const std::string ten = folder / "ten.bin";
    ASSERT_TRUE(WriteFileAtomic(ten, "0123456789"));
    const int fd = ::open(ten.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    std::uint8_t data[10] = {};
    errno = 0;
    const std::optional<std::size_t> got = ReadFully(fd, data, sizeof data, 0);
    const int err = errno;
    ::close(fd);
    EXPECT_EQ(got, std::nullopt);
    EXPECT_EQ(err, EBADF);
}

// Whole-file reads go through ReadFully, so the seam reaches them, and they read to the end
// whatever size the file gave at the open: files of /proc say 0.
TEST(Files, WholeFileReadsFollowTheReadSeamAndTheEndOfTheFile) {
    testing::TempFolder folder("whole");
    const std::string big = folder / "big.bin";
    std::string bytes(200000, 'x');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>('a' + i % 26);
    ASSERT_TRUE(WriteFileAtomic(big, bytes));
    struct Case {
        const char* what;
        std::string path;
        std::uint64_t cap;
        ScopedReadFaults::Rule fault;
        ReadRefusal why;
    };
    const Case cases[] = {
        {"whole", big, 200000, nullptr, ReadRefusal::kNone},
        {"a bad first byte", big, 200000, ScopedReadFaults::At(big, 0), ReadRefusal::kReadError},
        {"a bad last byte", big, 200000, ScopedReadFaults::At(big, 199999), ReadRefusal::kReadError},
        {"a size of 0", "/proc/self/mountinfo", 1 << 20, nullptr, ReadRefusal::kNone},
        {"a size of 0, more than the cap", "/proc/self/mountinfo", 10, nullptr, ReadRefusal::kTooLarge},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedReadFaults faults(c.fault);
        ReadRefusal why = ReadRefusal::kNone;
        errno = 0;
        const std::optional<std::string> got = ReadWholeFile(c.path, c.cap, &why);
        EXPECT_EQ(why, c.why);
        ASSERT_EQ(got.has_value(), c.why == ReadRefusal::kNone);
        if (c.why == ReadRefusal::kReadError) {
            EXPECT_EQ(errno, EIO);
        }
        if (got && c.path == big) {
            EXPECT_EQ(*got, bytes);
        }
        if (got && c.path != big) {
            ASSERT_FALSE(got->empty());
            EXPECT_EQ(got->back(), '\n');
        }
    }
}

TEST(Files, SettingsFileThatIsADeviceOrAPipeHoldsNothing) {
    testing::TempFolder folder("settings");
    const fs::path dir = folder.path();
    fs::create_symlink("/dev/zero", dir / "zero.ini");
    ASSERT_EQ(::mkfifo((dir / "pipe.ini").c_str(), 0600), 0);
    for (const char* name : {"zero.ini", "pipe.ini"}) {
        Settings s((dir / name).string());
        s.WriteString("Recent File List", "File1", "/kept");
        s.Load();  // returns at once, with nothing read
        EXPECT_EQ(s.GetString("Recent File List", "File1"), "") << name;
    }
}

// A settings file that is there but cannot be read is never written over: its recent files
// and other sections may be all the operator has. Only a file that is not there is made.
TEST(Files, SettingsFileThatCannotBeReadIsNeverWrittenOver) {
    testing::TempFolder folder("settings");
    const fs::path dir = folder.path();
    const std::string held =
        "[Recent File List]\nFile1=/a.kv\nFile2=/b.kv\nFile3=/c.kv\n[Other]\nKept=1\n";
    struct Case {
        const char* what;
        std::string name;
        std::string bytes;  // "" = no regular file made here
        bool faulted;
        bool unreadable;
    };
    const Case cases[] = {
        {"readable", "ok.ini", held, false, false},
        {"a read error", "bad.ini", held, true, true},
        {"over the cap", "big.ini", held + ";" + std::string(1 << 20, 'x') + "\n", false, true},
        {"a folder", "folder.ini", "", false, true},
        {"a device", "zero.ini", "", false, true},
        {"missing", "missing.ini", "", false, false},
        {"missing with its folder", "new/missing.ini", "", false, false},
    };
    fs::create_directories(dir / "folder.ini");
    fs::create_symlink("/dev/zero", dir / "zero.ini");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = (dir / c.name).string();
        if (!c.bytes.empty()) {
            ASSERT_TRUE(WriteFileAtomic(path, c.bytes));
        }
        Settings s(path);
        {
            ScopedReadFaults faults(c.faulted ? ScopedReadFaults::At(path, 0) : nullptr);
            s.Load();
        }
        EXPECT_EQ(s.Unreadable(), c.unreadable);
        RecentFileList mru(4);
        mru.Load(s);
        EXPECT_EQ(mru.Entries().size(), c.bytes == held && !c.unreadable ? 3u : 0u);
        mru.Add("/new.kv");
        mru.Save(s);
        EXPECT_EQ(s.Save(), !c.unreadable);
        if (!c.bytes.empty()) {
            EXPECT_EQ(ReadWholeFile(path).value_or("<none>"),
                      c.unreadable ? c.bytes : s.Serialise());
        }
        if (c.bytes.empty() && !c.unreadable) {
            EXPECT_EQ(ReadWholeFile(path).value_or("<none>"), "[Recent File List]\nFile1=/new.kv\n");
        }
    }
    EXPECT_TRUE(fs::is_directory(dir / "folder.ini"));
    EXPECT_TRUE(fs::is_symlink(dir / "zero.ini"));
}

}  // namespace
}  // namespace rice
