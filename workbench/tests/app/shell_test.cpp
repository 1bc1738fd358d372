/*
 * Drives the whole workbench from scripts. A Shell points XDG_CONFIG_HOME at a temp folder, sends
 * process starts to a recording interpreter, feeds a script of answers and menu commands through
 * an operator, and runs the application until it exits. Each test builds a fresh Shell, so no
 * state carries between cases, and it looks at the frame, the output and the recorded starts only
 * after the run has ended. The tests cover the menus and tool bar in each state, the order of
 * process starts, the document command table, the recent-file list and a settings file that cannot
 * be read.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>

#include "platform/core/command.h"
#include "platform/core/exit.h"
#include "platform/core/files.h"
#include "platform/script/operator.h"
#include "platform/testing/temp_folder.h"
#include "workbench/app/KorvaneApp.h"
#include "workbench/app/KorvaneView.h"
#include "workbench/app/MainFrame.h"
#include "workbench/app/resource.h"
#include "workbench/doc/KorvaneDoc.h"

namespace {

namespace fs = std::filesystem;

// Runs the workbench under a script with a recording interpreter; settings in a temp folder.
struct Shell {
    // `before` gets the configuration folder before the program starts.
    explicit Shell(const std::string& script, std::vector<std::string> args = {},
                   const std::function<void(const fs::path&)>& before = {}) {
        ::setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
        // Runs after the environment points at the temp folder but before the program starts, so a
        // test can plant settings that the program reads at start-up.
        if (before) before(config.path());
        // Process starts are recorded in `starts` instead of being run. The pointer is cleared
        // again once the run ends, before `starts` goes away with this object.
        rice::SetInterpreter(&starts);
        // Script lines are reported under the name "s.script", as in "s.script:3:" in
        // TheChoiceCannotBeMadeTwice. Questions go to `out` and script errors go to `err`.
        script::Operator op(script, "s.script", out, err);
        // Declared here so it lasts for the whole run below and ends with the constructor.
        ui::ScopedUi scope(op);
        // A failing InitInstance gives 1, as a missing command-line file does in
        // RecentFilesAndCaptionAfterOpen; otherwise the status is what Run returns. The tests
        // expect 2 when a script line cannot be carried out.
        status = rice::RunUntilExit([&] {
            if (!app.InitInstance(args)) return 1;
            return app.Run();
        });
        rice::SetInterpreter(nullptr);
        ::unsetenv("XDG_CONFIG_HOME");
    }
    // Dereferences without a check, so call it only after a run in which InitInstance succeeded.
    CMainFrame& frame() { return *app.MainFrame(); }

    // Declared before `app`, so the settings folder exists for the program's whole life and, since
    // members are destroyed in reverse order, outlives it.
    rice::testing::TempFolder config{"settings"};
    rice::RecordingInterpreter starts;
    std::ostringstream out, err;
    CKorvaneApp app;
    int status = -1;
};

// Takes only the first level: each top menu's text in order, without its children.
std::vector<std::string> TopMenus(const ui::Menu& m) {
    std::vector<std::string> t;
    for (const auto& i : m.items) t.push_back(i.text);
    return t;
}

// Each case runs a script from a fresh start and checks the state, the menu resource, the top
// menus, the fixed caption and the status bar. It then checks either the startup menu with no tool
// bar, or the chosen method's tool bar and menu.
TEST(Shell, StatesAfterCommandSequences) {
    using S = CMainFrame::State;
    struct Case {
        const char* script;
        S state;
        int menu;
        int toolBar;  // 0 = none
        std::vector<std::string> tops;
        bool toolBarVisible;
    };
    // Expected command ids, one list per method, in an order shared by the tool bar's buttons and
    // the children of the second top menu.
    const std::vector<int> ml = {32810, 32836, 32838, 32777, 32778};
    const std::vector<int> bayes = {32829, 32795, 32796, 32797, 32798, 32799, 32842};
    // menu 32774 asks a question first, so its script needs an answer line before it. One menu
    // 59392 hides the tool bar and a second shows it again.
    const Case cases[] = {
        {"", S::Startup, 128, 0, {"Main(&M)", "檢視(&V)", "說明(&H)"}, false},
        {"answer no\nmenu 32774\n", S::MaximumLikelihood, 130, 131, {"最大相似法", "工具", "檢視"}, true},
        {"menu 32831\n", S::Bayesian, 134, 135, {"貝氏機率", "工具", "檢視"}, true},
        {"menu 32831\nmenu 59392\n", S::Bayesian, 134, 135, {"貝氏機率", "工具", "檢視"}, false},
        {"menu 32831\nmenu 59392\nmenu 59392\n", S::Bayesian, 134, 135, {"貝氏機率", "工具", "檢視"}, true},
    };
    for (const auto& c : cases) {
        Shell sh(c.script);
        ASSERT_EQ(sh.status, 0) << c.script << sh.err.str();
        CMainFrame& f = sh.frame();
        EXPECT_EQ(f.GetState(), c.state) << c.script;
        ASSERT_TRUE(f.menu);
        EXPECT_EQ(f.menu->resourceId, c.menu) << c.script;
        EXPECT_EQ(TopMenus(*f.menu), c.tops) << c.script;
        EXPECT_EQ(f.caption, "Korvane");
        ASSERT_TRUE(f.statusBar);
        EXPECT_EQ(f.statusBar->idleText, "就緒");
        EXPECT_EQ(f.statusBar->id, 59393);
        EXPECT_EQ(f.statusBar->panes.size(), 4u);
        // At start-up there is no tool bar, and both method choices are still offered.
        if (c.toolBar == 0) {
            EXPECT_FALSE(f.toolBar) << c.script;
            EXPECT_TRUE(f.menu->Contains(32774));
            EXPECT_TRUE(f.menu->Contains(32831));
            continue;
        }
        ASSERT_TRUE(f.toolBar);
        EXPECT_EQ(f.toolBar->resourceId, c.toolBar);
        EXPECT_EQ(f.toolBar->id, 59392);
        EXPECT_EQ(f.toolBar->buttons, c.toolBar == 131 ? ml : bayes);
        EXPECT_EQ(f.toolBar->visible, c.toolBarVisible) << c.script;
        EXPECT_EQ(f.toolBar->dock, ui::ToolBar::Dock::Top);
        // The choice is made once: neither method's menu offers it again.
        EXPECT_FALSE(f.menu->Contains(32774));
        EXPECT_FALSE(f.menu->Contains(32831));
        // The first top menu of either method opens with Exit, id 57665.
        const ui::MenuItem& first = f.menu->items[0].children[0];
        EXPECT_EQ(first.text, "Exit");
        EXPECT_EQ(first.id, 57665);
        std::vector<int> tools;
        for (const auto& t : f.menu->items[1].children) tools.push_back(t.id);
        EXPECT_EQ(tools, c.toolBar == 131 ? ml : bayes);
    }
}

// After the Bayesian choice, 32774 is no longer in the menu. The third script line therefore
// fails, giving status 2 and an error that names the line and the window caption.
TEST(Shell, TheChoiceCannotBeMadeTwice) {
    Shell sh("menu 32831\nanswer no\nmenu 32774\n");
    EXPECT_EQ(sh.status, 2);
    EXPECT_EQ(sh.err.str(), "s.script:3: window \"Korvane\" offers no command 32774\n");
}

// Builds the menus directly, without running the program. With an empty argument, the startup menu
// holds a single recent-file item, id 57616.
TEST(Shell, StartupMenuItems) {
    ui::Menu m = CMainFrame::StartupMenu({});
    const auto& main = m.items[0].children;
    ASSERT_EQ(main.size(), 4u);
    EXPECT_EQ(main[0].text, "選擇分類法");
    EXPECT_EQ(main[0].children[0].text, "最大相似法");
    EXPECT_EQ(main[0].children[0].id, 32774);
    EXPECT_EQ(main[0].children[1].text, "貝氏機率");
    EXPECT_EQ(main[0].children[1].id, 32831);
    EXPECT_TRUE(main[1].IsSeparator());
    EXPECT_EQ(main[2].text, "最近使用的檔案");
    EXPECT_EQ(main[2].id, 57616);
    EXPECT_EQ(main[3].text, "結束(&X)");
    EXPECT_EQ(main[3].id, 57665);
    EXPECT_EQ(m.items[1].children[0].text, "狀態列(&S)");
    EXPECT_EQ(m.items[1].children[0].id, 59393);
    EXPECT_EQ(m.items[2].children[0].text, "關於 Korvane(&A)...");
    EXPECT_EQ(m.items[2].children[0].id, 57664);
    // In the maximum likelihood menu the third top menu starts with the tool bar toggle 59392, the
    // same id the tool bar itself carries.
    ui::Menu ml = CMainFrame::MaximumLikelihoodMenu();
    EXPECT_EQ(ml.items[2].children[0].text, "工具列");
    EXPECT_EQ(ml.items[2].children[0].id, 59392);
    EXPECT_EQ(ml.items[2].children[1].text, "狀態列");
}

// Each case lists, in order, the commands passed to the interpreter and everything shown on `out`.
TEST(Shell, ProcessStartsInOrder) {
    struct Case {
        const char* script;
        std::vector<std::string> starts;
        const char* out;
    };
    // Answering yes adds a "main" start before the start both answers share. The Bayesian choice
    // alone starts and asks nothing. Each 32795 command starts "Tessmar" once, so two commands
    // give two starts.
    const Case cases[] = {
        {"answer yes\nmenu 32774\n", {"main", "arcgis.mxd"}, "[詢問] 是否先進行紋理影像處理？\n"},
        {"answer no\nmenu 32774\n", {"arcgis.mxd"}, "[詢問] 是否先進行紋理影像處理？\n"},
        {"menu 32831\n", {}, ""},
        {"menu 32831\nmenu 32795\nmenu 32795\n", {"Tessmar", "Tessmar"}, ""},
    };
    for (const auto& c : cases) {
        Shell sh(c.script);
        EXPECT_EQ(sh.status, 0) << sh.err.str();
        EXPECT_EQ(sh.starts.commands, c.starts) << c.script;
        EXPECT_EQ(sh.out.str(), c.out) << c.script;
    }
    Shell noAnswer("menu 32774\n");  // the question needs an answer
    EXPECT_EQ(noAnswer.status, 2);
}

// Each row ties a command id to its menu text, its prompt (nullptr for none), its CKorvaneDoc
// handler and the menu it belongs to, 130 or 134.
TEST(Shell, CommandRoutingTable) {
    struct Row {
        int id;
        const char* menuText;
        const char* prompt;
        void (CKorvaneDoc::*handler)();
        int menu;
    };
    const Row rows[] = {
        {32810, "分類資訊格式化", "分類資訊格式化", &CKorvaneDoc::OnClassInfoFormat, 130},
        {32836, "分類資訊批次格式化", "合併分類資訊", &CKorvaneDoc::OnMergeClassInfo, 130},
        {32838, "分類前處理-閾值計算", "閾值計算", &CKorvaneDoc::OnThresholdCalc, 130},
        {32777, "影像分類", "影像分類", &CKorvaneDoc::OnImageClassify, 130},
        {32778, "圖資套疊暨誤差分析", "影像套疊", &CKorvaneDoc::OnOverlap, 130},
        {32829, "ReName", nullptr, &CKorvaneDoc::OnReName, 134},
        {32795, "Tessmar", "Tessmar", &CKorvaneDoc::OnTessmar, 134},
        {32796, "RUSKEL", "Ruskel", &CKorvaneDoc::OnRuskel, 134},
        {32797, "tolvex", "TOLVEX", &CKorvaneDoc::OnTolvex, 134},
        {32798, "Yarnel", "Yarnel", &CKorvaneDoc::OnYarnel, 134},
        {32799, "Dravik", "Dravik", &CKorvaneDoc::OnDravik, 134},
        {32842, "Kappa", nullptr, &CKorvaneDoc::OnKappa, 134},
    };
    // Equal sizes, plus a successful lookup for each of the distinct ids, show that the table
    // holds exactly these twelve commands.
    ASSERT_EQ(CKorvaneDoc::CommandTable().size(), std::size(rows));
    ui::Menu ml = CMainFrame::MaximumLikelihoodMenu(), bayes = CMainFrame::BayesianMenu();
    // A frame built straight from a document and a view, without InitInstance, is enough to ask
    // for prompts and enabled states.
    CKorvaneDoc doc;
    CKorvaneView view(&doc);
    CMainFrame frame(doc, view);
    for (const auto& r : rows) {
        const auto* c = CKorvaneDoc::FindCommand(r.id);
        ASSERT_NE(c, nullptr) << r.id;
        EXPECT_STREQ(c->menuText, r.menuText);
        if (r.prompt)
            EXPECT_STREQ(c->prompt, r.prompt);
        else
            EXPECT_EQ(c->prompt, nullptr);
        // A command without a prompt gives an empty string here, not a null.
        EXPECT_EQ(frame.CommandPrompt(r.id), r.prompt ? r.prompt : "");
        // Member-function pointers are compared with == inside EXPECT_TRUE, because EXPECT_EQ
        // would need to print them.
        EXPECT_TRUE(c->handler == r.handler) << r.id;
        const ui::Menu& in = r.menu == 130 ? ml : bayes;
        const ui::Menu& other = r.menu == 130 ? bayes : ml;
        ASSERT_TRUE(in.Contains(r.id)) << r.id;
        EXPECT_EQ(in.Find(r.id)->text, r.menuText);
        // No id appears in both methods' menus.
        EXPECT_FALSE(other.Contains(r.id)) << r.id;
        EXPECT_TRUE(frame.CommandEnabled(r.id)) << r.id;
    }
    // An id that is no document command is not handled.
    EXPECT_FALSE(doc.OnCmdMsg(12345));
}

// Makes five empty documents. The first is opened from the command line and the other four later,
// one more than the list keeps.
TEST(Shell, RecentFilesAndCaptionAfterOpen) {
    rice::testing::TempFolder folder("docs");
    const fs::path dir = folder.path();
    std::vector<std::string> docs;
    for (int i = 0; i < 5; ++i) {
        docs.push_back((dir / ("d" + std::to_string(i) + ".kv")).string());
        std::ofstream(docs.back()) << "";
    }
    {
        Shell sh("", {docs[0]});
        ASSERT_EQ(sh.status, 0) << sh.err.str();
        // Opening d1 to d4 after d0 leaves four entries, newest first: d4 at "&1" down to d1 at
        // "&4", with d0 dropped.
        for (int i = 1; i < 5; ++i) EXPECT_TRUE(sh.app.OpenDocumentFile(docs[size_t(i)]));
        EXPECT_EQ(sh.frame().caption, "Korvane");
        const auto& file = sh.frame().menu->items[0].children;
        // choice, separator, four recent files, exit
        ASSERT_EQ(file.size(), 7u);
        // Index 2 is the first recent slot, after the choice submenu and the separator.
        EXPECT_EQ(file[2].text, "&1 " + docs[4]);
        EXPECT_EQ(file[5].text, "&4 " + docs[1]);
        // Recent-file ids count up from 57616, so the fourth slot is 57616 + 3 = 57619.
        EXPECT_EQ(file[5].id, 57619);
        EXPECT_EQ(sh.app.RecentFiles().Entries().size(), 4u);
    }
    // A file named on the command line that does not exist makes InitInstance fail, so the status
    // is 1.
    Shell missing("", {(dir / "nope.kv").string()});  // the command line cannot be processed
    EXPECT_EQ(missing.status, 1);
}

// A settings file that cannot be read: the program starts with no recent files, says so once,
// naming the file, and never writes over it however many documents are opened.
TEST(Shell, SettingsFileThatCannotBeReadIsSaidOnceAndKept) {
    rice::testing::TempFolder folder("docs");
    const fs::path dir = folder.path();
    std::vector<std::string> docs;
    for (int i = 0; i < 3; ++i) {
        docs.push_back((dir / ("d" + std::to_string(i) + ".kv")).string());
        std::ofstream(docs.back()) << "";
    }
    // Settings with another section and three recent files. Finding these same bytes at the end
    // shows that nothing was written over them.
    const std::string held =
        "[Other]\nKept=1\n[Recent File List]\nFile1=/a.kv\nFile2=/b.kv\nFile3=/c.kv\n";
    struct Case {
        const char* what;
        std::string bytes;  // "" = a folder at the file's path
        bool faulted;
    };
    // Three ways to be unreadable: every read faulted, the same text padded past 1 << 20 = 1048576
    // bytes, and a folder where the file should be.
    const Case cases[] = {
        {"a read error", held, true},
        {"over the cap", held + ";" + std::string(1 << 20, 'x') + "\n", false},
        {"a folder", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every read of any Korvane.ini fails while the program runs.
        std::optional<rice::ScopedReadFaults> faults;
        if (c.faulted)
            faults.emplace([](const std::string& file, std::uint64_t, std::size_t) {
                return fs::path(file).filename() == "Korvane.ini";
            });
        std::string ini;
        Shell sh("", {docs[0]}, [&](const fs::path& config) {
            ini = (config / CKorvaneApp::kRegistryKey / "Korvane.ini").string();
            // The folder case makes the ini path itself a directory. The other cases make only its
            // parent and write the bytes into it.
            fs::create_directories(c.bytes.empty() ? fs::path(ini) : config / CKorvaneApp::kRegistryKey);
            if (!c.bytes.empty()) {
                ASSERT_TRUE(rice::WriteFileAtomic(ini, c.bytes));
            }
        });
        ASSERT_EQ(sh.status, 0) << sh.err.str();
        for (int i = 1; i < 3; ++i) EXPECT_TRUE(sh.app.OpenDocumentFile(docs[size_t(i)]));
        // The notice appears exactly once and names the full ini path, even after two more
        // documents are opened.
        EXPECT_EQ(sh.out.str(), "[Korvane] 無法讀取設定檔 " + ini + "，此次不會儲存設定。\n");
        // Recent files still work in memory, newest first, but none of the three held entries were
        // loaded.
        EXPECT_EQ(sh.app.RecentFiles().Entries(), (std::vector<std::string>{docs[2], docs[1], docs[0]}));
        faults.reset();
        if (c.bytes.empty()) {
            EXPECT_TRUE(fs::is_directory(ini));
        } else {
            EXPECT_EQ(rice::ReadWholeFile(ini).value_or("<none>"), c.bytes);
        }
    }
}

}  // namespace
