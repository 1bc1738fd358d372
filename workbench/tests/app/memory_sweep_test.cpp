// Every allocation of a small classification run and of a small threshold grid, clips
// included, refused in turn: each run ends, with the out-of-memory message naming a file of the
// run, every output whole or as it was, and no hidden file left behind.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "platform/core/atomic_file.h"
#include "platform/core/exit.h"
#include "platform/core/files.h"
#include "platform/core/message_sink.h"
#include "platform/script/operator.h"
#include "platform/testing/allocation_faults/allocation_faults.h"
#include "platform/testing/temp_folder.h"
#include "platform/ui/ui.h"
#include "workbench/dialogs/BatchMLDlg.h"
#include "workbench/dialogs/CML.h"
#include "workbench/doc/KorvaneDoc.h"
#include "workbench/doc/classify_run.h"
#include "workbench/engine/lan_image.h"
#include "workbench/tests/engine/test_util.h"

namespace {

namespace fs = std::filesystem;
using rice::testing::ScopedAllocationFaults;

// Room of its own for the messages a run shows, so that no allocation of the test's stream is
// counted among the run's, nor refused in their place.
class FixedBuffer : public std::streambuf {
public:
    FixedBuffer() { setp(bytes_, bytes_ + sizeof bytes_); }
    std::string Text() const { return std::string(pbase(), pptr()); }

private:
    char bytes_[1 << 16];
};

// How a run with one allocation refused ended, as its child process told.
struct Ending {
    bool hung = false;
    int signal = 0;         // the child was killed by this signal
    bool escaped = false;   // an exception left the run, or the child ended otherwise than it should
    long refused = 0;
    int status = 0;         // the run's exit status (EndProcess), 0 when it returned
    std::string shown;      // the message boxes, one "[caption] text" line each
};

constexpr auto kChildTime = std::chrono::seconds(30);

// Runs `run` in a child process with the k-th allocation from its start refused (k = 0: none).
Ending RunRefusing(long k, const std::function<void(CKorvaneDoc&)>& run) {
    int pipeFds[2];
    Ending ending;
    if (::pipe(pipeFds) != 0) {
        ending.escaped = true;
        return ending;
    }
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipeFds[0]);
        FixedBuffer outBuffer, errBuffer;
        std::ostream out(&outBuffer), err(&errBuffer);
        script::Operator op("", "sweep.script", out, err);
        ui::ScopedUi scope(op);
        ui::SetAppTitle("Korvane");
        CKorvaneDoc doc;
        long refused = 0;
        int status = 0;
        bool escaped = false;
        {
            // k = 0 counts only allocations of SIZE_MAX bytes: none.
            ScopedAllocationFaults faults(k > 0 ? 0 : SIZE_MAX, k > 0 ? k - 1 : 0, ScopedAllocationFaults::kOne);
            try {
                status = rice::RunUntilExit([&] {
                    run(doc);
                    return 0;
                });
            } catch (...) {
                escaped = true;
            }
            refused = faults.Refused();
        }
        const std::string report = std::to_string(refused) + " " + std::to_string(status) + " " +
                                   std::to_string(escaped) + "\n" + outBuffer.Text();
        for (std::size_t at = 0; at < report.size();) {
            const ssize_t w = ::write(pipeFds[1], report.data() + at, report.size() - at);
            if (w <= 0) ::_exit(2);
            at += static_cast<std::size_t>(w);
        }
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    std::string report;
    const auto deadline = std::chrono::steady_clock::now() + kChildTime;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd p{pipeFds[0], POLLIN, 0};
        const int ready = left.count() <= 0 ? 0 : ::poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready == 0) {
            ::kill(pid, SIGKILL);
            ending.hung = true;
            break;
        }
        char chunk[4096];
        const ssize_t r = ::read(pipeFds[0], chunk, sizeof chunk);
        if (r <= 0) break;
        report.append(chunk, static_cast<std::size_t>(r));
    }
    ::close(pipeFds[0]);
    int wstatus = 0;
    ::waitpid(pid, &wstatus, 0);
    if (ending.hung) return ending;
    if (WIFSIGNALED(wstatus)) {
        ending.signal = WTERMSIG(wstatus);
        return ending;
    }
    // A sanitizer's report ends the child with a status of its own.
    if (!WIFEXITED(wstatus) || WEXITSTATUS(wstatus) != 0) {
        ending.escaped = true;
        ending.shown = report;
        return ending;
    }
    std::istringstream in(report);
    int escaped = 0;
    in >> ending.refused >> ending.status >> escaped;
    ending.escaped = escaped != 0 || !in;
    ending.shown = report.substr(std::min(report.size(), report.find('\n') + 1));
    return ending;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

class MemorySweep : public rice::testing::InTempFolderTest {
protected:
    std::string P(const std::string& f) const { return dir_ + "/" + f; }

    void SetUp() override {
        for (const char* f : {"shp", "lan", "cls", "out"}) fs::create_directories(P(f));
        ASSERT_TRUE(rice::WriteLanImage(P("src.lan"), rice::test::FieldsImage(10)));
        rice::test::WriteBoxShapefile(P("shp/a.shp"), 1000, 1800, 1200, 2000);
        rice::test::WriteBoxShapefile(P("shp/b.shp"), 1100, 1750, 1350, 1950);
        for (const char* s : {"cls/infoa_Merge.gsg", "cls/infob_Merge.gsg"})
            ASSERT_TRUE(rice::WriteFileAtomic(P(s), rice::test::FieldsStatistics()));
    }

    // What the outputs hold before each run: nullopt for none.
    using State = std::map<std::string, std::optional<std::string>>;

    void Restore(const State& before) {
        for (const auto& [path, bytes] : before) {
            fs::remove(path);
            if (bytes) {
                ASSERT_TRUE(rice::WriteFileAtomic(path, *bytes));
            }
        }
    }

    static State Now(const State& before) {
        State now;
        for (const auto& [path, bytes] : before) now[path] = rice::ReadWholeFile(path);
        return now;
    }

    std::vector<std::string> HiddenFiles() const {
        std::vector<std::string> hidden;
        for (const auto& e : fs::recursive_directory_iterator(dir_))
            if (rice::WriterOfHiddenFile(e.path().filename().string())) hidden.push_back(e.path().string());
        return hidden;
    }

    // Refuses the 1st, 2nd, ... allocation of `run` until a run makes fewer; checks each ending
    // against the run without a refusal. `files` are the files an out-of-memory message may
    // name; `endsProcess`, one whose refusal may end the run with status 1 (the source image).
    void Sweep(const char* what, const std::function<void(CKorvaneDoc&)>& run, const State& before,
               const std::set<std::string>& files, const std::string& endsProcess) {
        Restore(before);
        const Ending plain = RunRefusing(0, run);
        ASSERT_FALSE(plain.hung || plain.signal || plain.escaped || plain.status != 0) << plain.shown;
        const State reference = Now(before);
        for (const auto& [path, bytes] : reference) ASSERT_TRUE(bytes) << path;
        const std::vector<std::string> plainLines = Lines(plain.shown);
        const std::string end = "。";
        std::string oomPrefix = "[Korvane] " + rice::OutOfMemoryMessage("");
        oomPrefix.resize(oomPrefix.size() - end.size());

        int absorbed = 0, nothingWritten = 0, someWritten = 0, allWritten = 0, broken = 0;
        long k = 1;
        for (;; ++k) {
            SCOPED_TRACE(std::string(what) + ", allocation " + std::to_string(k) + " refused");
            Restore(before);
            const Ending e = RunRefusing(k, run);
            if (e.hung || e.signal != 0 || e.escaped) {
                ADD_FAILURE() << (e.hung ? "no end in time" : e.signal ? "killed by a signal" : "an exception left the run")
                              << "\n" << e.shown;
                if (++broken == 5) break;  // enough to go by; each hang costs kChildTime
                continue;
            }
            const std::vector<std::string> hidden = HiddenFiles();
            EXPECT_EQ(hidden, std::vector<std::string>{});
            for (const std::string& h : hidden) fs::remove(h);
            // Each output is the plain run's, or as it was before.
            const State now = Now(before);
            int written = 0;
            for (const auto& [path, bytes] : now) {
                if (bytes == reference.at(path)) ++written;
                else if (bytes != before.at(path)) ADD_FAILURE() << path << " is neither the plain run's nor as it was";
            }
            if (e.refused == 0) {
                EXPECT_EQ(e.shown, plain.shown);
                EXPECT_EQ(written, static_cast<int>(now.size()));
                break;
            }
            ASSERT_EQ(e.refused, 1);
            bool named = false;
            for (const std::string& line : Lines(e.shown)) {
                if (line.compare(0, oomPrefix.size(), oomPrefix) == 0) {
                    EXPECT_TRUE(files.count(line.substr(oomPrefix.size(), line.size() - oomPrefix.size() - end.size())))
                        << line;
                    named = true;
                    continue;
                }
                // Besides the plain run's messages, only what follows from a file not processed:
                // a classification finding no clip, the source's own refusal.
                const bool plainLine = std::find(plainLines.begin(), plainLines.end(), line) != plainLines.end();
                EXPECT_TRUE(plainLine || (named && line == "[Korvane] 錯誤類型0001") ||
                            (named && line.find("原始Lan檔開啟錯誤!") != std::string::npos) ||
                            (named && line.find("開啟失敗敗敗敗!") != std::string::npos))
                    << line << "\n" << e.shown;
            }
            if (e.status != 0) {
                EXPECT_TRUE(!endsProcess.empty() && e.status == 1 &&
                            e.shown.find(rice::OutOfMemoryMessage(endsProcess)) != std::string::npos)
                    << e.shown;
            }
            if (!named) {
                // A refusal the run makes up for (a thread it does without) changes nothing.
                EXPECT_EQ(e.shown, plain.shown);
                EXPECT_EQ(written, static_cast<int>(now.size()));
                ++absorbed;
            } else if (written == 0) {
                ++nothingWritten;
            } else if (written < static_cast<int>(now.size())) {
                ++someWritten;
            } else {
                ++allWritten;
            }
        }
        std::printf("%s: %ld allocations; %d made up for, %d named with nothing written, %d named after some "
                    "outputs written whole, %d named after every output written\n",
                    what, k - 1, absorbed, nothingWritten, someWritten, allWritten);
    }

    const std::string dir_ = folder();
};

TEST_F(MemorySweep, ClassificationRunEndsWithTheMessageAtEveryAllocation) {
    CML dlg;
    dlg.m_sourceImagePath = P("src.lan");
    dlg.m_sourceImageName = "src.lan";
    dlg.m_outputFolder = P("out");
    dlg.m_probSliderPos = 50;
    dlg.m_diffSliderPos = 10;
    dlg.m_parcelFiles = {P("shp/a.shp"), P("shp/b.shp")};
    dlg.m_mergeInfoFiles = {P("cls/infoa_Merge.gsg"), P("cls/infob_Merge.gsg")};
    const State before = {{P("lan/a.lan"), std::nullopt},
                          {P("lan/b.lan"), "an older clip"},
                          {P("out/a_0.50_0.10.lan"), "an older image"},
                          {P("out/b_0.50_0.10.lan"), std::nullopt},
                          {P("erlog.er"), std::nullopt}};
    Sweep("classification run", [&](CKorvaneDoc& doc) { RunImageClassification(doc, dlg); }, before,
          {P("src.lan"), P("shp/a.shp"), P("shp/b.shp"), P("lan/a.lan"), P("lan/b.lan")}, P("src.lan"));
}

TEST_F(MemorySweep, ThresholdGridEndsWithTheMessageAtEveryAllocation) {
    CBatchMLDlg dlg;
    dlg.m_imagePath = P("src.lan");
    dlg.m_lo1Text = "0.50";
    dlg.m_hi1Text = "0.55";
    dlg.m_lo2Text = dlg.m_hi2Text = "0.10";
    dlg.m_parcelPaths = {P("shp/a.shp"), P("shp/b.shp")};
    dlg.m_mergeInfoPaths = {P("cls/infoa_Merge.gsg"), P("cls/infob_Merge.gsg")};
    const State before = {{P("lan/a.lan"), std::nullopt},
                          {P("lan/b.lan"), "an older clip"},
                          {P("shp/a_0.50_0.10.lan"), std::nullopt},
                          {P("shp/a_0.55_0.10.lan"), "an older image"},
                          {P("shp/b_0.50_0.10.lan"), std::nullopt},
                          {P("shp/b_0.55_0.10.lan"), std::nullopt}};
    Sweep("threshold grid", [&](CKorvaneDoc& doc) { doc.RunThresholdCalc(dlg); }, before,
          {P("src.lan"), P("shp/a.shp"), P("shp/b.shp"), P("lan/a.lan"), P("lan/b.lan")}, "");
}

}  // namespace
