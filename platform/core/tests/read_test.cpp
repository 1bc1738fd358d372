// Reading operator files: only regular files, never blocking, never beyond a cap.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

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

}  // namespace
}  // namespace rice
