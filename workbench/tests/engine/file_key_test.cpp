// When two looks at a path during a run name one file: the rule on the values stat gives.
#include <gtest/gtest.h>

#include "workbench/engine/run_inputs.h"

namespace rice {
namespace {

using Kind = FileKey::Kind;

FileKey File(std::uint64_t dev, std::uint64_t ino, std::uint64_t size, std::int64_t sec, std::int64_t nsec) {
    return FileKey{Kind::kFile, dev, ino, size, sec, nsec};
}

FileKey InFolder(std::uint64_t dev, std::uint64_t ino, const std::string& name, std::uint64_t size = 4096,
                 std::int64_t sec = 0) {
    return FileKey{Kind::kInFolder, dev, ino, size, sec, 0, name};
}

TEST(FileKeyRule, SameFileAcrossDevicesByInodeSizeAndTime) {
    const FileKey file = File(41, 7, 1000, 1797100291, 300142997);
    struct Case {
        const char* what;
        FileKey a, b;
        bool same;
    };
    const Case cases[] = {
        {"same device and inode", file, file, true},
        // One file seen before and after it was written.
        {"same device and inode, other size and time", file, File(41, 7, 2000, 1797100295, 1), true},
        // A second mount of the folder: another device number, the same inode.
        {"other device, same inode, size and time", file, File(42, 7, 1000, 1797100291, 300142997), true},
        {"other device, time differing in its nanoseconds", file, File(42, 7, 1000, 1797100291, 300142998), false},
        {"other device, other second", file, File(42, 7, 1000, 1797100292, 300142997), false},
        {"other device, other size", file, File(42, 7, 1001, 1797100291, 300142997), false},
        {"same device, other inode", file, File(41, 8, 1000, 1797100291, 300142997), false},
        {"other device, other inode", file, File(42, 8, 1000, 1797100291, 300142997), false},
        // A file not there yet: its folder and its name. The folder's size and time change as
        // the run writes into it, so on another device its inode alone tells it.
        {"not there: same folder, same name", InFolder(41, 2, "a.lan"), InFolder(41, 2, "a.lan"), true},
        {"not there: folder on another device", InFolder(41, 2, "a.lan"),
         InFolder(42, 2, "a.lan", 8192, 1797100295), true},
        {"not there: other name", InFolder(41, 2, "a.lan"), InFolder(42, 2, "b.lan"), false},
        {"not there: other folder", InFolder(41, 2, "a.lan"), InFolder(41, 3, "a.lan"), false},
        {"not there: other folder on another device", InFolder(41, 2, "a.lan"), InFolder(42, 3, "a.lan"), false},
        // A file and a name in a folder of the same inode number are never taken for one.
        {"a file against a name", File(41, 2, 4096, 0, 0), InFolder(41, 2, ""), false},
        {"no folder: same canonical path", FileKey{Kind::kPath, 0, 0, 0, 0, 0, "/x/a.lan"},
         FileKey{Kind::kPath, 0, 0, 0, 0, 0, "/x/a.lan"}, true},
        {"no folder: other path", FileKey{Kind::kPath, 0, 0, 0, 0, 0, "/x/a.lan"},
         FileKey{Kind::kPath, 0, 0, 0, 0, 0, "/y/a.lan"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(SameFile(c.a, c.b), c.same);
        EXPECT_EQ(SameFile(c.b, c.a), c.same);
        // The lookups find a file by its hash first.
        if (c.same) {
            EXPECT_EQ(FileKeyHash(c.a), FileKeyHash(c.b));
        }
    }
}

}  // namespace
}  // namespace rice
