#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "platform/core/files.h"
#include "workbench/engine/classifier.h"
#include "workbench/engine/lan_image.h"
#include "workbench/engine/threshold_grid.h"
#include "workbench/tests/engine/test_util.h"

namespace rice {
namespace {

TEST(ThresholdGrid, SizesForEveryComboPair) {
    // The combos offer 0.1 ... 1.0; each accepted pair gives (hi - lo) / 0.05 + 1 values.
    const char* items[] = {"0.1", "0.2", "0.3", "0.4", "0.5", "0.6", "0.7", "0.8", "0.9", "1.0"};
    for (int a = 0; a < 10; ++a) {
        for (int b = a; b < 10; ++b) {
            double lo = std::stod(items[a]), hi = std::stod(items[b]);
            EXPECT_EQ(ThresholdGridCount(lo, hi), (b - a) * 2 + 1) << items[a] << " " << items[b];
        }
    }
}

TEST(ThresholdGrid, NamesAndValues) {
    struct Case { double lo1, hi1, lo2, hi2; int count; const char* first; const char* last; };
    const Case cases[] = {
        {0.1, 0.1, 0.1, 0.1, 1, "/m/s12_0.10_0.10.lan", "/m/s12_0.10_0.10.lan"},
        {0.1, 1.0, 0.1, 0.1, 19, "/m/s12_0.10_0.10.lan", "/m/s12_1.00_0.10.lan"},
        {0.3, 0.7, 0.3, 0.7, 81, "/m/s12_0.30_0.30.lan", "/m/s12_0.70_0.70.lan"},
        {0.1, 1.0, 0.1, 1.0, 361, "/m/s12_0.10_0.10.lan", "/m/s12_1.00_1.00.lan"},
    };
    for (const auto& c : cases) {
        GridPlan plan{{"/m/s12.shp"}, {"/cls/infos12_Merge.gsg"}, c.lo1, c.lo2,
                      ThresholdGridCount(c.lo1, c.hi1), ThresholdGridCount(c.lo2, c.hi2)};
        std::vector<GridStep> steps = GridSteps(plan);
        ASSERT_EQ(static_cast<int>(steps.size()), c.count);
        EXPECT_EQ(steps.front().output, c.first);
        EXPECT_EQ(steps.back().output, c.last);
        EXPECT_EQ(steps.front().input, "/m/s12.lan");
        EXPECT_EQ(steps.front().stats, "/cls/infos12_Merge.gsg");
    }
    std::vector<std::string> names;
    for (int k = 0; k < 19; ++k) names.push_back(ThresholdSuffix(ThresholdGridValue(0.1, k), 0));
    EXPECT_EQ(names[1], "_0.15_0.00");
    EXPECT_EQ(names[9], "_0.55_0.00");
    EXPECT_EQ(names[18], "_1.00_0.00");
    EXPECT_EQ(GridOutputPath("E:/maps/s12.shp", 0.15, 0.30), "E:/maps/s12_0.15_0.30.lan");
}

TEST(ThresholdGrid, OrderForTwoParcelFiles) {
    GridPlan plan{{"/a/shp/x.shp", "/b/y.shp", "/c/Z.SHP"}, {"/i/infox_Merge.gsg", "/i/infoy_Merge.gsg", "/i/infoZ_Merge.gsg"},
                  0.3, 0.3, 2, 2};
    std::vector<std::string> got;
    for (const GridStep& s : GridSteps(plan)) got.push_back(s.input + " > " + s.output);
    // Z.SHP has no clipped image of its own: it is left out of the whole grid.
    EXPECT_EQ(got, (std::vector<std::string>{
                       "/a/lan/x.lan > /a/shp/x_0.30_0.30.lan", "/b/y.lan > /b/y_0.30_0.30.lan",
                       "/a/lan/x.lan > /a/shp/x_0.30_0.35.lan", "/b/y.lan > /b/y_0.30_0.35.lan",
                       "/a/lan/x.lan > /a/shp/x_0.35_0.30.lan", "/b/y.lan > /b/y_0.35_0.30.lan",
                       "/a/lan/x.lan > /a/shp/x_0.35_0.35.lan", "/b/y.lan > /b/y_0.35_0.35.lan"}));
}

// Six classes over four bands, spread so that the flags change across the grid.
std::string GridStatistics() {
    std::string t = "6\r\n4\r\n";
    for (int k = 0; k < 6; ++k) {
        for (int b = 0; b < 4; ++b) t += std::to_string(60 + 15 * k + 4 * b) + "\r\n";
        for (int r = 0; r < 4; ++r) {
            for (int c = 0; c < 4; ++c) t += (r == c ? std::to_string(90 + 20 * k) : std::string("7.5")) + " ";
            t += "\r\n";
        }
    }
    return t;
}

class GridRunTest : public testing::TempFolderTest {
protected:
    // Runs the plan's steps; returns every message and every step seen, in order.
    std::vector<std::string> Run(const GridPlan& plan, bool fast, size_t stopAt = SIZE_MAX) {
        RecordingSink sink;
        std::vector<std::string> seen;
        std::vector<GridStep> steps = GridSteps(plan);
        GridHooks hooks{[&](const GridStep& s) { seen.push_back("step " + s.output); },
                        [&](const GridStep& s) { return &s != &steps[std::min(stopAt, steps.size() - 1)] || stopAt == SIZE_MAX; }};
        size_t stopped = RunGridSteps(steps, sink, hooks, {fast, fast ? 3 : 1});
        seen.push_back("stopped at " + std::to_string(stopped));
        for (auto& m : sink.messages) seen.push_back(m);
        return seen;
    }
};

TEST_F(GridRunTest, FastRunGivesThePlainRunsBytesAndMessages) {
    LanImage img = test::MakeImage(test::MakeHeader(4, 37, 23), [](int r, int b, int c) {
        if ((r * 37 + c) % 11 == 0) return 0;  // background
        return 50 + (r * 7 + c * 13 + b * 29) % 110;
    });
    ASSERT_TRUE(WriteLanImage(Path("a.lan"), img));
    ASSERT_TRUE(WriteLanImage(Path("c.lan"), img));
    ASSERT_TRUE(WriteFileAtomic(Path("stats.gsg"), GridStatistics()));
    ASSERT_TRUE(WriteFileAtomic(Path("bad.gsg"), "2 4 1 2"));
    ASSERT_TRUE(WriteLanImage(Path("d.lan"), img));
    const std::string identity = " 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1\n";
    ASSERT_TRUE(WriteFileAtomic(Path("indefinite.gsg"), "2 4\n90 90 90 90\n-1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1\n"
                                                        "120 120 120 120\n" + identity));
    // a: fine; b: no clipped image (every pair "錯誤類型0001"); c: unusable statistics;
    // a again: classified twice into the same names, as listed; d: a class whose covariance is
    // not positive definite (0002 and the class named).
    GridPlan plan{{Path("a.shp"), Path("b.shp"), Path("c.shp"), Path("a.shp"), Path("d.shp")},
                  {Path("stats.gsg"), Path("stats.gsg"), Path("bad.gsg"), Path("stats.gsg"), Path("indefinite.gsg")},
                  0.2, 0.0, 9, 5};
    std::vector<std::string> plain = Run(plan, false);
    std::vector<std::string> plainFiles;
    std::vector<std::string> plainBytes;
    for (const GridStep& s : GridSteps(plan)) {
        plainFiles.push_back(s.output);
        plainBytes.push_back(test::ReadBytes(s.output));
    }
    for (const std::string& f : plainFiles) std::remove(f.c_str());
    std::vector<std::string> fast = Run(plan, true);
    EXPECT_EQ(fast, plain);
    size_t differing = 0;
    for (size_t i = 0; i < plainFiles.size(); ++i) {
        EXPECT_TRUE(test::ReadBytes(plainFiles[i]) == plainBytes[i]) << plainFiles[i];
        if (i > 0 && plainBytes[i] != plainBytes[0]) ++differing;
    }
    EXPECT_EQ(plainBytes[0].size(), 128u + 9 * 37 * 23);
    EXPECT_GT(differing, 20u);  // the thresholds do change the flags
    EXPECT_EQ(std::count(plain.begin(), plain.end(), "錯誤類型0001"), 45);
    EXPECT_EQ(std::count(plain.begin(), plain.end(), "錯誤類型0002"), 90);
    EXPECT_EQ(std::count(plain.begin(), plain.end(), NotPositiveDefiniteMessage(Path("indefinite.gsg"), 1)), 45);

    // Stopped before step 13: the same steps are written either way.
    for (const std::string& f : plainFiles) std::remove(f.c_str());
    std::vector<std::string> plainStop = Run(plan, false, 13);
    std::vector<std::string> onDisk;
    for (const std::string& f : plainFiles) onDisk.push_back(test::ReadBytes(f));
    for (const std::string& f : plainFiles) std::remove(f.c_str());
    EXPECT_EQ(Run(plan, true, 13), plainStop);
    EXPECT_NE(std::find(plainStop.begin(), plainStop.end(), "stopped at 13"), plainStop.end());
    for (size_t i = 0; i < plainFiles.size(); ++i)
        EXPECT_TRUE(test::ReadBytes(plainFiles[i]) == onDisk[i]) << plainFiles[i];
    EXPECT_FALSE(FileExists(plainFiles[20]));  // a.shp at the fifth pair
}

// Images whose cells vary with `seed`, for runs over several images.
LanImage GridImage(int icols, int irows, int seed) {
    return test::MakeImage(test::MakeHeader(4, icols, irows), [&](int r, int b, int c) {
        if ((r * icols + c + seed) % 13 == 0) return 0;  // background
        return 50 + (r * 7 + c * (13 + seed) + b * 29) % 110;
    });
}

TEST_F(GridRunTest, OutputsWrittenInPiecesAreThePlainRunsBytes) {
    // a and c have the same size, so a thread's piece goes from one to the other; w is wider.
    ASSERT_TRUE(WriteLanImage(Path("a.lan"), GridImage(37, 23, 0)));
    ASSERT_TRUE(WriteLanImage(Path("c.lan"), GridImage(37, 23, 5)));
    ASSERT_TRUE(WriteLanImage(Path("w.lan"), GridImage(61, 9, 2)));
    ASSERT_TRUE(WriteFileAtomic(Path("stats.gsg"), GridStatistics()));
    const GridPlan plan{{Path("a.shp"), Path("c.shp"), Path("w.shp")},
                        {Path("stats.gsg"), Path("stats.gsg"), Path("stats.gsg")}, 0.2, 0.0, 3, 3};
    const std::vector<GridStep> steps = GridSteps(plan);
    RecordingSink sink;
    ASSERT_EQ(RunGridSteps(steps, sink, {}, {false, 1}), steps.size());
    ASSERT_TRUE(sink.messages.empty());
    std::vector<std::string> plain;
    for (const GridStep& s : steps) plain.push_back(test::ReadBytes(s.output));
    ASSERT_NE(plain[0], plain[3]);  // the pairs differ

    const std::size_t line = 9 * 37;
    struct Case { std::size_t pieceBytes; int threads; const char* what; };
    const Case cases[] = {
        {1, 1, "one line a piece"},
        {5 * line + 1, 3, "five lines a piece, the last of three"},
        {23 * line, 2, "a and c in one piece, w in one"},
        {0, 3, "the default"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const GridStep& s : steps) std::remove(s.output.c_str());
        RecordingSink fast;
        EXPECT_EQ(RunGridSteps(steps, fast, {}, {true, c.threads, c.pieceBytes}), steps.size());
        EXPECT_TRUE(fast.messages.empty());
        for (std::size_t i = 0; i < steps.size(); ++i)
            EXPECT_TRUE(test::ReadBytes(steps[i].output) == plain[i]) << steps[i].output;
    }
}

// The fast run holds a threshold's index in a byte: a grid with more distinct values than that
// is run the plain way, never with the values past the byte's reach left out.
TEST_F(GridRunTest, GridOfMoreValuesThanABytesIndexGivesThePlainRunsBytes) {
    // Every cell value 0 to 255 in each band, so the cells' probabilities spread over the grid,
    // and a strip of background, which no threshold flags.
    ASSERT_TRUE(WriteLanImage(Path("a.lan"), test::MakeImage(test::MakeHeader(4, 36, 16), [](int r, int b, int c) {
                                  return c < 32 ? (r * 32 + c + 83 * b) % 256 : 0;
                              })));
    ASSERT_TRUE(WriteFileAtomic(Path("stats.gsg"), GridStatistics()));
    struct Case { const char* what; bool sweepV; };
    for (const Case& c : {Case{"256 values of the first threshold", true}, Case{"256 of the second", false}}) {
        SCOPED_TRACE(c.what);
        std::vector<GridStep> steps;
        for (int k = 0; k < 256; ++k) {
            const double swept = k / 255.0;
            steps.push_back({Path("a.lan"), Path("stats.gsg"), Path("out" + std::to_string(k) + ".lan"),
                             c.sweepV ? swept : 0.0, c.sweepV ? 0.3 : swept});
        }
        RecordingSink plainSink;
        ASSERT_EQ(RunGridSteps(steps, plainSink, {}, {false, 1}), steps.size());
        ASSERT_TRUE(plainSink.messages.empty());
        std::vector<std::string> plain;
        for (const GridStep& s : steps) {
            plain.push_back(test::ReadBytes(s.output));
            std::remove(s.output.c_str());
        }
        // The thresholds change the flags all along the grid.
        EXPECT_GT(std::set<std::string>(plain.begin(), plain.end()).size(), 50u);
        RecordingSink fastSink;
        ASSERT_EQ(RunGridSteps(steps, fastSink, {}, {true, 2}), steps.size());
        EXPECT_TRUE(fastSink.messages.empty());
        for (std::size_t i = 0; i < steps.size(); ++i)
            EXPECT_TRUE(test::ReadBytes(steps[i].output) == plain[i]) << steps[i].output;
    }
}

TEST_F(GridRunTest, RefusedStepShowsItsMessageInItsPlaceAndWritesNothing) {
    ASSERT_TRUE(WriteLanImage(Path("a.lan"), GridImage(37, 23, 0)));
    ASSERT_TRUE(WriteFileAtomic(Path("stats.gsg"), GridStatistics()));
    // a, then b without a clipped image, at two pairs; a's second output is refused.
    std::vector<GridStep> steps = GridSteps(
        {{Path("a.shp"), Path("b.shp")}, {Path("stats.gsg"), Path("stats.gsg")}, 0.2, 0.2, 1, 2});
    ASSERT_EQ(steps.size(), 4u);
    steps[2].refusal = "refused: " + steps[2].output;
    for (bool fast : {false, true}) {
        SCOPED_TRACE(fast ? "fast" : "plain");
        std::remove(steps[0].output.c_str());
        ASSERT_TRUE(WriteFileAtomic(steps[2].output, "older"));
        RecordingSink sink;
        EXPECT_EQ(RunGridSteps(steps, sink, {}, {fast, 2}), steps.size());
        EXPECT_EQ(sink.messages, (std::vector<std::string>{"錯誤類型0001", steps[2].refusal, "錯誤類型0001"}));
        EXPECT_EQ(test::ReadBytes(steps[0].output).size(), 128u + 9 * 37 * 23);
        EXPECT_EQ(test::ReadBytes(steps[2].output), "older");
    }
}

// A sanitizer that reserves the address space up front leaves no room for a limit on it.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define GRID_TEST_ADDRESS_SPACE_RESERVED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define GRID_TEST_ADDRESS_SPACE_RESERVED 1
#endif
#endif

TEST_F(GridRunTest, ImageThatCannotBeHeldIsNamedAndTheRunGoesOn) {
#ifdef GRID_TEST_ADDRESS_SPACE_RESERVED
    GTEST_SKIP() << "the sanitizer reserves the address space that the limit would bound";
#endif
    namespace fs = std::filesystem;
    fs::create_directories(Path("shp"));
    fs::create_directories(Path("lan"));
    // One-band images of zeros, as holes: "clip" (120 MB) cannot be read into memory; "cells"
    // (4 MB) can, but its classification (40 MB) cannot be held. "held" is small.
    auto holes = [&](const std::string& path, int icols, int irows) {
        const LanHeaderBytes h = EncodeLanHeader(test::MakeHeader(1, icols, irows));
        ASSERT_TRUE(WriteFileAtomic(path, std::string(h.begin(), h.end())));
        fs::resize_file(path, h.size() + static_cast<std::uintmax_t>(icols) * static_cast<std::uintmax_t>(irows));
    };
    holes(Path("lan/clip.lan"), 10000, 12000);
    holes(Path("lan/cells.lan"), 2000, 2000);
    ASSERT_TRUE(WriteLanImage(Path("lan/held.lan"), GridImage(37, 23, 0)));
    ASSERT_TRUE(WriteFileAtomic(Path("stats.gsg"), GridStatistics()));
    const std::vector<GridStep> steps = GridSteps({{Path("shp/clip.shp"), Path("shp/held.shp"), Path("shp/cells.shp")},
                                                   {Path("stats.gsg"), Path("stats.gsg"), Path("stats.gsg")},
                                                   0.2, 0.2, 2, 1});
    ASSERT_EQ(steps.size(), 6u);

    // The run in a child whose address space may grow by 24 MiB, on one thread (a thread's
    // stack would take some of it); its messages come back through a pipe.
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::close(fds[0]);
        long pages = 0;
        std::ifstream("/proc/self/statm") >> pages;
        const rlim_t limit = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + (rlim_t{24} << 20);
        const struct rlimit bound = {limit, limit};
        if (pages <= 0 || ::setrlimit(RLIMIT_AS, &bound) != 0) ::_exit(4);
        RecordingSink sink;
        const std::size_t ran = RunGridSteps(steps, sink, {}, {true, 1});
        std::string said;
        for (const std::string& m : sink.messages) said += m + "\n";
        const bool sent = ::write(fds[1], said.data(), said.size()) == static_cast<ssize_t>(said.size());
        ::_exit(ran == steps.size() && sent ? 0 : 3);
    }
    ::close(fds[1]);
    std::string said;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) said.append(buffer, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // Each image that cannot be held is named once, at its first step; nothing of it is written.
    EXPECT_EQ(said, OutOfMemoryMessage(Path("shp/clip.shp")) + "\n" +
                        OutOfMemoryMessage(Path("shp/cells.shp")) + "\n");
    for (std::size_t i : {0u, 2u, 3u, 5u}) EXPECT_FALSE(FileExists(steps[i].output)) << steps[i].output;
    // The image after the first goes on as the plain run writes it.
    for (std::size_t i : {1u, 4u}) {
        const std::string fast = test::ReadBytes(steps[i].output);
        RecordingSink sink;
        ASSERT_EQ(RunGridSteps({steps[i]}, sink, {}, {false, 1}), 1u);
        EXPECT_TRUE(sink.messages.empty());
        EXPECT_EQ(fast.size(), 128u + 9 * 37 * 23);
        EXPECT_TRUE(test::ReadBytes(steps[i].output) == fast) << steps[i].output;
    }
}

}  // namespace
}  // namespace rice
