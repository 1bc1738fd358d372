#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <set>

#include "platform/core/atomic_file.h"
#include "platform/core/files.h"
#include "platform/testing/temp_folder.h"

namespace rice {
namespace {

namespace fs = std::filesystem;

class AtomicWriter : public testing::TempFolderTest {
protected:
    std::string P(const std::string& name) const { return Path(name); }
    std::set<std::string> Names() const {
        std::set<std::string> out;
        for (const auto& e : fs::directory_iterator(folder())) out.insert(e.path().filename().string());
        return out;
    }
    static mode_t ModeOf(const std::string& path) {
        struct stat st {};
        ::stat(path.c_str(), &st);
        return st.st_mode & 07777;
    }
};

// Fails `step` for every file, and the unnamed temporary too when `named` (the fallback).
ScopedWriteFaults::Rule Failing(WriteStep step, bool named) {
    return [step, named](WriteStep s, const std::string&) {
        return s == step || (named && s == WriteStep::kUnnamedTemp);
    };
}

TEST_F(AtomicWriter, AFailingStepLeavesTheTargetAndNoTemporary) {
    const std::string big(200000, 'n');  // more than the writer holds back
    for (bool named : {false, true})
        for (WriteStep step : {WriteStep::kWrite, WriteStep::kFlush, WriteStep::kClose,
                               WriteStep::kPlace}) {
            const std::string what = std::string(named ? "named " : "unnamed ") +
                                     std::to_string(static_cast<int>(step));
            ASSERT_TRUE(WriteFileAtomic(P("out.txt"), "old"));
            std::string error;
            {
                ScopedWriteFaults faults(Failing(step, named));
                EXPECT_FALSE(WriteFileAtomic(P("out.txt"), big, &error)) << what;
            }
            EXPECT_EQ(error, CannotWriteFileMessage(P("out.txt"))) << what;
            EXPECT_EQ(ReadWholeFile(P("out.txt")), "old") << what;
            EXPECT_EQ(Names(), std::set<std::string>{"out.txt"}) << what;
        }
}

// A new file gets what an ordinary create gives, 0666 less the umask, through either temporary;
// the named one reads the umask, and must leave it as it was for every create after it (the
// unnamed one, next, takes it from the process).
TEST_F(AtomicWriter, BothTemporariesGiveTheSameFileAndMode) {
    const mode_t mask = ::umask(027);
    for (bool named : {true, false}) {
        ScopedWriteFaults fallback([named](WriteStep s, const std::string&) {
            return named && s == WriteStep::kUnnamedTemp;
        });
        fs::remove_all(P("new.txt"));
        ASSERT_TRUE(WriteFileAtomic(P("new.txt"), "abc"));
        EXPECT_EQ(ModeOf(P("new.txt")), 0640u) << named;  // as an ordinary create
        EXPECT_EQ(::umask(027), 027u) << named;            // left as it was
        ::chmod(P("new.txt").c_str(), 0604);
        ASSERT_TRUE(WriteFileAtomic(P("new.txt"), "defg"));
        EXPECT_EQ(ModeOf(P("new.txt")), 0604u) << named;  // a replaced file keeps its mode
        EXPECT_EQ(ReadWholeFile(P("new.txt")), "defg");
        EXPECT_EQ(Names(), std::set<std::string>{"new.txt"});
    }
    ::umask(mask);
}

TEST_F(AtomicWriter, AKilledWriteLeavesNothing) {
    ASSERT_TRUE(WriteFileAtomic(P("out.txt"), "old"));
    pid_t pid = ::fork();
    if (pid == 0) {
        // Killed with its content written and made durable, before it is placed.
        AtomicFile file;
        if (file.Open(P("out.txt")) && file.Write(std::string(300000, 'x'))) file.Finish();
        ::raise(SIGKILL);
    }
    ASSERT_GT(pid, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(Names(), std::set<std::string>{"out.txt"});
    EXPECT_EQ(ReadWholeFile(P("out.txt")), "old");
}

// A run killed between two steps of the writer leaves hidden files, named after its process;
// the next write into that folder (by a later run) removes them, and never those of a writer
// that still runs. The kills happen in a child process, at the fault seam.
TEST_F(AtomicWriter, HiddenFilesOfAKilledRunGoWithTheNextWriteInTheFolder) {
    using Rule = ScopedWriteFaults::Rule;
    auto killedAt = [](WriteStep step, const char* name, bool named) -> Rule {
        return [=](WriteStep s, const std::string& path) {
            if (s == step && path.find(name) != std::string::npos) ::_exit(0);
            return named && s == WriteStep::kUnnamedTemp;
        };
    };
    struct Case {
        const char* what;
        Rule rule;
        bool group;  // a.txt and b.txt committed together, else a.txt alone
    };
    const Case cases[] = {
        {"between the link and the rename", killedAt(WriteStep::kPlace, "a.txt", false), false},
        {"writing a named temporary", killedAt(WriteStep::kWrite, "a.txt", true), false},
        // a.txt is in place, the old a.txt and b.txt kept by hidden links, the new b.txt linked.
        {"placing the second of a group", killedAt(WriteStep::kPlace, "b.txt", false), true},
    };
    int n = 0;
    for (const Case& c : cases) {
        // A folder this process has not written into yet, as for a later run.
        const std::string sheet = P("sheet" + std::to_string(n++));
        fs::create_directories(sheet);
        const std::string a = sheet + "/a.txt", b = sheet + "/b.txt";
        pid_t pid = ::fork();
        if (pid == 0) {
            WriteFileAtomic(a, "old a");
            WriteFileAtomic(b, "old b");
            ScopedWriteFaults kill(c.rule);
            AtomicFile fa, fb;
            const std::string big(300000, 'x');
            if (c.group) {
                if (fa.Open(a) && fa.Write(big) && fb.Open(b) && fb.Write(big)) CommitTogether({&fa, &fb});
            } else {
                WriteFileAtomic(a, big);
            }
            ::_exit(1);  // the kill did not come
        }
        ASSERT_GT(pid, 0);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.what;
        std::set<std::string> left;
        for (const auto& e : fs::directory_iterator(sheet)) {
            const std::string name = e.path().filename().string();
            if (name == "a.txt" || name == "b.txt") continue;
            EXPECT_EQ(WriterOfHiddenFile(name), pid) << c.what << ": " << name;
            left.insert(name);
        }
        EXPECT_EQ(left.size(), c.group ? 3u : 1u) << c.what;
        ASSERT_TRUE(WriteFileAtomic(sheet + "/next.txt", "next")) << c.what;
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(sheet)) names.insert(e.path().filename().string());
        EXPECT_EQ(names, (std::set<std::string>{"a.txt", "b.txt", "next.txt"})) << c.what;
        EXPECT_EQ(ReadWholeFile(b), "old b") << c.what;
    }

    // A writer that still runs, stopped between its link and its rename, keeps its file.
    const std::string live = P("live");
    fs::create_directories(live);
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t pid = ::fork();
    if (pid == 0) {
        ScopedWriteFaults stop([&](WriteStep s, const std::string&) {
            if (s == WriteStep::kPlace) {
                (void)!::write(ready[1], "x", 1);
                for (;;) ::pause();
            }
            return false;
        });
        WriteFileAtomic(live + "/a.txt", "new");
        ::_exit(1);
    }
    ASSERT_GT(pid, 0);
    char x = 0;
    ASSERT_EQ(::read(ready[0], &x, 1), 1);
    ASSERT_TRUE(WriteFileAtomic(live + "/next.txt", "next"));
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(live)) names.insert(e.path().filename().string());
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);
    ASSERT_EQ(names.size(), 2u) << ::testing::PrintToString(names);
    EXPECT_EQ(WriterOfHiddenFile(*names.begin()), pid);  // "." sorts before "n"
}

int ExitStatusOf(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Two pipes between the test and a child: `ready` from the child, `go` to it. Each side closes
// the other's ends, so that either sees the other end when it goes.
struct Signals {
    int ready[2] = {-1, -1};
    int go[2] = {-1, -1};
    Signals() {
        if (::pipe2(ready, O_CLOEXEC) != 0 || ::pipe2(go, O_CLOEXEC) != 0) std::abort();
    }
    ~Signals() {
        for (int* fd : {&ready[0], &ready[1], &go[0], &go[1]}) Close(*fd);
    }
    static void Close(int& fd) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
    void CloseTestEnds() { Close(ready[0]), Close(go[1]); }
    void CloseChildEnds() { Close(ready[1]), Close(go[0]); }
    void Ready() { (void)!::write(ready[1], "r", 1); }
    void AwaitGo() { char c; (void)!::read(go[0], &c, 1); }  // or the test's end
    bool AwaitReady() { char c; return ::read(ready[0], &c, 1) == 1; }  // false: the child ended
    void Go() { (void)!::write(go[1], "g", 1); }
};

// Exit statuses of a child that could not be put in a pid namespace of its own.
constexpr int kNoNamespace = 77;
constexpr int kNoPidChoice = 78;

// Runs `body` in a child process that sits in a pid namespace of its own, where its pid is
// `pid`; returns the child's pid here. Its exit status is the body's.
pid_t StartInOwnPidNamespace(pid_t pid, Signals& signals, const std::function<int()>& body) {
    const pid_t child = ::fork();
    if (child != 0) {
        signals.CloseChildEnds();
        return child;
    }
    signals.CloseTestEnds();
    if (::unshare(CLONE_NEWPID) != 0) ::_exit(kNoNamespace);
    // The namespace's first process (its init) has pid 1; it places the next on `pid`.
    const pid_t init = ::fork();
    if (init == 0) {
        const std::string last = std::to_string(pid - 1);
        const int fd = ::open("/proc/sys/kernel/ns_last_pid", O_WRONLY | O_CLOEXEC);
        if (fd < 0 || ::write(fd, last.data(), last.size()) != static_cast<ssize_t>(last.size()))
            ::_exit(kNoPidChoice);
        ::close(fd);
        const pid_t writer = ::fork();
        if (writer == 0) ::_exit(::getpid() == pid ? body() : kNoPidChoice);
        signals.CloseChildEnds();
        ::_exit(ExitStatusOf(writer));
    }
    signals.CloseChildEnds();
    ::_exit(ExitStatusOf(init));
}

// A pid that no process has here (one that has just ended).
pid_t APidNotRunning() {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(0);
    ExitStatusOf(pid);
    return pid;
}

// A writer in another pid namespace (a container, or another machine sharing the folder) names
// its hidden files after a process that does not run here. Stopped with them in the folder, it
// loses none to a later writer's sweep, and commits afterwards.
TEST_F(AtomicWriter, TheSweepLeavesTheFilesOfAWriterInAnotherPidNamespace) {
    struct Case {
        const char* what;
        WriteStep step;  // the writer stops before this step of
        const char* at;  // this file
        bool named;      // through named temporaries
        bool group;      // a.txt and b.txt committed together, else a.txt alone
        std::size_t hidden;
    };
    const Case cases[] = {
        {"writing a named temporary", WriteStep::kWrite, "a.txt", true, false, 1},
        {"a named temporary before its rename", WriteStep::kPlace, "a.txt", true, false, 1},
        {"between the link and the rename", WriteStep::kPlace, "a.txt", false, false, 1},
        // a.txt is in place, the old a.txt and b.txt kept by hidden links, the new b.txt hidden.
        {"placing the second of a group", WriteStep::kPlace, "b.txt", false, true, 3},
        {"placing the second of a named group", WriteStep::kPlace, "b.txt", true, true, 3},
    };
    int n = 0;
    for (const Case& c : cases) {
        // A folder this process has not written into yet: its first write there sweeps it.
        const std::string sheet = P("sheet" + std::to_string(n++));
        fs::create_directories(sheet);
        const std::string a = sheet + "/a.txt", b = sheet + "/b.txt";
        auto names = [&] {
            std::set<std::string> out;
            for (const auto& e : fs::directory_iterator(sheet)) out.insert(e.path().filename().string());
            return out;
        };
        const pid_t pid = APidNotRunning();
        Signals signals;
        const pid_t child = StartInOwnPidNamespace(pid, signals, [&] {
            WriteFileAtomic(a, "old a");
            WriteFileAtomic(b, "old b");
            bool stopped = false;
            ScopedWriteFaults stop([&](WriteStep s, const std::string& path) {
                if (!stopped && s == c.step && path.ends_with(c.at)) {
                    stopped = true;
                    signals.Ready();
                    signals.AwaitGo();
                }
                return c.named && s == WriteStep::kUnnamedTemp;
            });
            AtomicFile fa, fb;
            const bool ok = fa.Open(a) && fa.Write(std::string("new a")) &&
                            (c.group ? fb.Open(b) && fb.Write(std::string("new b")) &&
                                           CommitTogether({&fa, &fb})
                                     : fa.Commit());
            return ok ? 0 : 1;
        });
        ASSERT_GT(child, 0);
        if (!signals.AwaitReady()) {
            const int status = ExitStatusOf(child);
            if (status == kNoNamespace) GTEST_SKIP() << "no pid namespace may be made here";
            if (status == kNoPidChoice) GTEST_SKIP() << "no pid may be chosen in a new pid namespace";
            FAIL() << c.what << ": the writer ended with status " << status;
        }
        std::set<std::string> held = names();
        for (const std::string& name : held) {
            if (name == "a.txt" || name == "b.txt") continue;
            EXPECT_EQ(WriterOfHiddenFile(name), pid) << c.what;  // a process not running here
        }
        EXPECT_EQ(held.size(), 2 + c.hidden) << c.what;
        ASSERT_TRUE(WriteFileAtomic(sheet + "/next.txt", "next")) << c.what;  // the sweep
        held.insert("next.txt");
        EXPECT_EQ(names(), held) << c.what;
        signals.Go();
        EXPECT_EQ(ExitStatusOf(child), 0) << c.what;
        EXPECT_EQ(names(), (std::set<std::string>{"a.txt", "b.txt", "next.txt"})) << c.what;
        EXPECT_EQ(ReadWholeFile(a), "new a") << c.what;
        EXPECT_EQ(ReadWholeFile(b), c.group ? "new b" : "old b") << c.what;
    }
}

// The hidden name fits the folder's name limit however long the target's name: 250 and 255
// bytes, in ASCII and in three-byte characters, new and replaced, through both temporaries
// and the kept copy of a group.
TEST_F(AtomicWriter, TargetNamesUpToTheLimitAreWritable) {
    std::string chinese;
    while (chinese.size() + 3 <= 246) chinese += "稻";  // 246 bytes, then ".lan"
    const std::string names[] = {std::string(250, 'n'), std::string(255, 'm'), chinese + ".lan"};
    for (const std::string& name : names)
        for (bool named : {false, true}) {
            ScopedWriteFaults fallback([named](WriteStep s, const std::string&) {
                return named && s == WriteStep::kUnnamedTemp;
            });
            const std::string path = P(name);
            std::string error;
            ASSERT_TRUE(WriteFileAtomic(path, "new", &error)) << name.size() << " " << error;
            AtomicFile again;
            ASSERT_TRUE(again.Open(path) && again.Write(std::string("again")));
            ASSERT_TRUE(CommitTogether({&again}, &error)) << name.size() << " " << error;
            EXPECT_EQ(ReadWholeFile(path), "again");
            EXPECT_EQ(Names(), std::set<std::string>{name});
            fs::remove(path);
        }
}

TEST_F(AtomicWriter, ReadOnlyTargetsAreRefusedAndLinksWrittenThrough) {
    ASSERT_TRUE(WriteFileAtomic(P("grid.txt"), "kept"));
    ::chmod(P("grid.txt").c_str(), 0444);
    std::string error;
    EXPECT_FALSE(WriteFileAtomic(P("grid.txt"), "new", &error));
    EXPECT_EQ(error, CannotOpenFileMessage(P("grid.txt")));
    EXPECT_FALSE(AppendToFile(P("grid.txt"), "line\n", &error));
    EXPECT_EQ(error, CannotOpenFileMessage(P("grid.txt")));
    EXPECT_EQ(ReadWholeFile(P("grid.txt")), "kept");
    EXPECT_FALSE(WriteFileAtomic(folder(), "x", &error));  // a folder is no file to replace
    EXPECT_EQ(error, CannotOpenFileMessage(folder()));

    // out.txt -> sub/hop.txt -> real.txt (each link relative to its own folder).
    fs::create_directories(P("sub"));
    ASSERT_TRUE(WriteFileAtomic(P("sub/real.txt"), "old"));
    ::chmod(P("sub/real.txt").c_str(), 0640);
    fs::create_symlink("real.txt", P("sub/hop.txt"));
    fs::create_symlink("sub/hop.txt", P("out.txt"));
    ASSERT_TRUE(WriteFileAtomic(P("out.txt"), "through"));
    ASSERT_TRUE(AppendToFile(P("out.txt"), "+line\n"));
    EXPECT_TRUE(fs::is_symlink(P("out.txt")));
    EXPECT_TRUE(fs::is_symlink(P("sub/hop.txt")));
    EXPECT_EQ(ReadWholeFile(P("sub/real.txt")), "through+line\n");
    EXPECT_EQ(ModeOf(P("sub/real.txt")), 0640u);
    // A dangling link gets its file created where it points.
    fs::create_symlink("sub/later.txt", P("dangling.txt"));
    ASSERT_TRUE(WriteFileAtomic(P("dangling.txt"), "made"));
    EXPECT_EQ(ReadWholeFile(P("sub/later.txt")), "made");
    EXPECT_TRUE(fs::is_symlink(P("dangling.txt")));
}

TEST_F(AtomicWriter, AFailedAppendIsCutBackToWholeLines) {
    struct Case {
        const char* name;
        bool existed;
        WriteStep step;
    };
    const Case cases[] = {
        {"disk full", true, WriteStep::kWrite},
        {"not flushed", true, WriteStep::kFlush},
        {"close fails", true, WriteStep::kClose},
        {"disk full on a new file", false, WriteStep::kWrite},
    };
    for (const auto& c : cases) {
        fs::remove_all(P("Report.csv"));
        if (c.existed) {
            ASSERT_TRUE(AppendToFile(P("Report.csv"), "header\nrow 1\n"));
        }
        std::string error;
        {
            ScopedWriteFaults faults(Failing(c.step, false));
            EXPECT_FALSE(AppendToFile(P("Report.csv"), "row 2\n", &error)) << c.name;
        }
        EXPECT_EQ(error, CannotWriteFileMessage(P("Report.csv"))) << c.name;
        if (c.existed)
            EXPECT_EQ(ReadWholeFile(P("Report.csv")), "header\nrow 1\n") << c.name;
        else
            EXPECT_FALSE(FileExists(P("Report.csv"))) << c.name;
    }
    ASSERT_TRUE(AppendToFile(P("Report.csv"), "row 3\n"));
    EXPECT_EQ(ReadWholeFile(P("Report.csv")), "row 3\n");
}

}  // namespace
}  // namespace rice
