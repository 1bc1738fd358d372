// Outputs of the classification run and the threshold grid that reach one file: by two
// spellings of one parcel file, by links at an output's path, and through a second mount of
// a folder. Driven by the scripted operator; each layout lies in a folder of its own under the
// test's folder, so that a run with a link can be set against the same run without it.
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "platform/core/files.h"
#include "platform/testing/temp_folder.h"
#include "workbench/doc/KorvaneDoc.h"
#include "workbench/engine/lan_image.h"
#include "workbench/engine/run_inputs.h"
#include "workbench/tests/app/workbench_run.h"
#include "workbench/tests/engine/test_util.h"

namespace {

namespace fs = std::filesystem;
using rice::RunOutput;

class RunOutputs : public rice::testing::InTempFolderTest {
protected:
    std::string P(const std::string& f) const { return dir_ + "/" + f; }
    // In `root` (relative to the test's folder): the source image, the parcel files p1 and good
    // in shp, their statistics in cls, and empty lan and out folders.
    void Layout(const std::string& root) {
        for (const char* f : {"shp", "lan", "cls", "out"}) fs::create_directories(P(root + "/" + f));
        ASSERT_TRUE(rice::WriteLanImage(P(root + "/src.lan"), rice::test::FieldsImage(10)));
        rice::test::WriteBoxShapefile(P(root + "/shp/p1.shp"), 1000, 1800, 1200, 2000);
        rice::test::WriteBoxShapefile(P(root + "/shp/good.shp"), 1100, 1750, 1350, 1950);
        for (const char* stem : {"p1", "good"})
            ASSERT_TRUE(rice::WriteFileAtomic(P(root + "/cls/info" + stem + "_Merge.gsg"), stats_));
    }
    // The classification run over `parcels` ("@" stands for the test's folder and a slash).
    std::string Classify(const std::string& root, const std::string& parcels, const std::string& source = "") {
        return Run(&CKorvaneDoc::OnImageClassify,
                   "file " + (source.empty() ? "@" + root + "/src.lan" : source) + "\nclick 1011\nfolder @" + root +
                       "/cls\nclick 1010\nfolder @" + root + "/out\nclick 1012\nfile " + parcels +
                       "\nclick 1055\nclick 1\n");
    }
    // The threshold grid over `parcels`; `bounds` sets the dialog's ranges.
    std::string Grid(const std::string& root, const std::string& parcels, const std::string& bounds = "",
                     const std::string& source = "") {
        return Run(&CKorvaneDoc::OnThresholdCalc, "file " + (source.empty() ? "@" + root + "/src.lan" : source) +
                                                      "\nclick 1010\nfolder @" + root +
                                                      "/cls\nclick 1011\n" + bounds + "file " + parcels +
                                                      "\nclick 1076\nclick 1\n");
    }
    std::string Run(void (CKorvaneDoc::*handler)(), const std::string& script) {
        CKorvaneDoc doc;
        const rice::testing::WorkbenchRun r = rice::testing::RunDocumentCommand(doc, handler, script, dir_);
        EXPECT_EQ(r.status, 0) << r.errors;
        return r.shown;
    }
    // Every file under `root` but links, with its bytes, by its path from `root`.
    std::map<std::string, std::string> Files(const std::string& root) const {
        std::map<std::string, std::string> files;
        for (const auto& e : fs::recursive_directory_iterator(P(root)))
            if (!e.is_symlink() && e.is_regular_file())
                files[fs::relative(e.path(), P(root)).string()] = rice::test::ReadBytes(e.path().string());
        return files;
    }
    static std::string Shown(const std::string& m) { return "[Korvane] " + m + "\n"; }

    const std::string dir_ = folder();
    const std::string stats_ = rice::test::FieldsStatistics();
};

// One parcel file listed under two spellings is classified twice into the same files, without
// a refusal, and leaves what listing it once leaves.
TEST_F(RunOutputs, OneParcelFileUnderTwoSpellingsWritesWhatListingItOnceWrites) {
    Layout("once");
    Layout("twice");
    const std::string twice = "@twice/shp/p1.shp ; @twice/shp/./p1.shp ; @twice/lan/../shp/p1.shp ; @twice/shp/good.shp";
    EXPECT_EQ(Classify("once", "@once/shp/p1.shp ; @once/shp/good.shp"), "");
    EXPECT_EQ(Classify("twice", twice), "");
    const std::string bounds = "set 1071 0.3\nset 1072 0.4\n";
    EXPECT_EQ(Grid("once", "@once/shp/p1.shp ; @once/shp/good.shp", bounds), "");
    EXPECT_EQ(Grid("twice", twice, bounds), "");
    const auto once = Files("once");
    EXPECT_TRUE(once.count("out/p1_0.00_0.00.lan") && once.count("shp/p1_0.35_0.10.lan") && once.count("lan/p1.lan"));
    EXPECT_TRUE(Files("twice") == once);
}

// A parcel file whose clip path is that of a clip refused before it is refused too, naming the
// input the clip would replace or the parcel file whose clip it is; the good one goes on.
TEST_F(RunOutputs, ALaterClipOnARefusedClipsPathIsRefusedToo) {
    const std::string p1 = P("r/shp/p1.shp"), other = P("r/lan/p1.shp"), linked = P("r/shp3/p1.shp");
    const std::string clip = P("r/lan/p1.lan");
    const std::string noInput = "[Korvane] 錯誤類型0001\n";
    struct Case {
        const char* what;
        bool sourceAtClip;    // the source image lies at p1's clip path
        std::string parcels;  // besides good, listed last
        std::string classify, grid;
    };
    auto over = [&](const std::string& parcel, const std::string& at) {
        return Shown(rice::OutputOverInputMessage(RunOutput::kClip, at, clip, parcel));
    };
    auto taken = [&](const std::string& parcel, const std::string& at) {
        return Shown(rice::OutputTakenMessage(RunOutput::kClip, at, p1, parcel));
    };
    const Case cases[] = {
        // Both clips would replace the source: each is refused naming it, and neither sheet
        // is classified from an image it did not cut.
        {"over the source", true, "@r/shp/p1.shp ; @r/lan/p1.shp",
         over(p1, clip) + over(other, clip) + noInput +
             Shown(rice::OutputTakenMessage(RunOutput::kClassified, P("r/out/p1_0.00_0.00.lan"), p1, other)),
         over(p1, clip) + over(other, clip) + noInput + noInput},
        // lan/p1.shp clips onto p1's clip, and shp3/p1.shp through a link at its own clip path:
        // both are p1's, whichever order they come in.
        {"taken by p1", false, "@r/shp/p1.shp ; @r/lan/p1.shp ; @r/shp3/p1.shp",
         taken(other, clip) + taken(linked, P("r/lan3/p1.lan")), taken(other, clip) + taken(linked, P("r/lan3/p1.lan"))},
        {"taken by p1, link listed first", false, "@r/shp3/p1.shp ; @r/shp/p1.shp ; @r/lan/p1.shp",
         taken(linked, P("r/lan3/p1.lan")) + taken(other, clip), taken(linked, P("r/lan3/p1.lan")) + taken(other, clip)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(P("r"));
        Layout("r");
        for (const char* f : {"r/shp3", "r/lan3"}) fs::create_directories(P(f));
        rice::test::WriteBoxShapefile(other, 1250, 1800, 1350, 1900);
        rice::test::WriteBoxShapefile(linked, 1150, 1800, 1250, 1900);
        fs::create_symlink("../lan/p1.lan", P("r/lan3/p1.lan"));
        if (c.sourceAtClip) fs::copy_file(P("r/src.lan"), clip);
        const std::string source = c.sourceAtClip ? "@r/lan/p1.lan" : "";
        const std::string parcels = c.parcels + " ; @r/shp/good.shp";

        EXPECT_EQ(Classify("r", parcels, source), c.classify);
        // p1's clip is the source, or p1's own: 20 x 20 cells.
        auto own = rice::ReadLanImage(clip);
        ASSERT_TRUE(own);
        EXPECT_EQ(own->header.icols, c.sourceAtClip ? 40 : 20);
        EXPECT_TRUE(rice::IsRegularFile(P("r/out/good_0.00_0.00.lan")));
        EXPECT_EQ(Grid("r", parcels, "", source), c.grid);
        own = rice::ReadLanImage(clip);
        ASSERT_TRUE(own);
        EXPECT_EQ(own->header.icols, c.sourceAtClip ? 40 : 20);
        EXPECT_TRUE(rice::IsRegularFile(P("r/shp/good_0.10_0.10.lan")));
    }
}

// An output path that is a link to another output of the run: the output reached through the
// link is refused naming the other, the linked-to file keeps what the run writes there, and
// every other file is what the same run without the link leaves.
TEST_F(RunOutputs, AnOutputLinkedToAnotherOutputOfTheRunIsRefused) {
    struct Case {
        const char* what;
        bool grid;
        std::string bounds;
        std::string parcels;     // under the layout's folder
        std::string link, to;    // the link's path under the layout's folder, and where it points
        std::function<std::string(const std::string&)> message;  // given the layout's folder
    };
    const Case cases[] = {
        {"grid image to another sheet's image of its pair", true, "", "shp/good.shp ; shp/p1.shp",
         "shp/good_0.10_0.10.lan", "p1_0.10_0.10.lan",
         [](const std::string& r) {
             return rice::OutputTakenMessage(RunOutput::kGridImage, r + "shp/good_0.10_0.10.lan", r + "shp/p1.shp",
                                             r + "shp/good.shp");
         }},
        {"grid image to its sheet's image of another pair", true,
         "set 1071 0.3\nset 1072 0.5\nset 1073 0.1\nset 1074 0.2\n", "shp/p1.shp ; shp/good.shp",
         "shp/p1_0.30_0.10.lan", "p1_0.50_0.20.lan",
         [](const std::string& r) {
             return rice::OutputIsOwnOutputMessage(RunOutput::kGridImage, r + "shp/p1_0.30_0.10.lan",
                                                   RunOutput::kGridImage, r + "shp/p1_0.50_0.20.lan", r + "shp/p1.shp");
         }},
        {"grid image to its sheet's clip", true, "", "shp/p1.shp ; shp/good.shp", "shp/p1_0.10_0.10.lan",
         "../lan/p1.lan",
         [](const std::string& r) {
             return rice::OutputIsOwnOutputMessage(RunOutput::kGridImage, r + "shp/p1_0.10_0.10.lan", RunOutput::kClip,
                                                   r + "lan/p1.lan", r + "shp/p1.shp");
         }},
        {"classified image to its sheet's clip", false, "", "shp/p1.shp ; shp/good.shp", "out/p1_0.00_0.00.lan",
         "../lan/p1.lan",
         [](const std::string& r) {
             return rice::OutputIsOwnOutputMessage(RunOutput::kClassified, r + "out/p1_0.00_0.00.lan",
                                                   RunOutput::kClip, r + "lan/p1.lan", r + "shp/p1.shp");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* root : {"plain", "linked"}) {
            fs::remove_all(P(root));
            Layout(root);
        }
        fs::create_symlink(c.to, P("linked/" + c.link));
        auto run = [&](const std::string& root) {
            std::string parcels;
            for (std::size_t at = 0, next; at != std::string::npos; at = next == std::string::npos ? next : next + 3) {
                next = c.parcels.find(" ; ", at);
                parcels += (parcels.empty() ? "@" : " ; @") + root + "/" + c.parcels.substr(at, next - at);
            }
            return c.grid ? Grid(root, parcels, c.bounds) : Classify(root, parcels);
        };
        EXPECT_EQ(run("plain"), "");
        EXPECT_EQ(run("linked"), Shown(c.message(P("linked/"))));
        EXPECT_TRUE(fs::is_symlink(P("linked/" + c.link)));
        std::map<std::string, std::string> plain = Files("plain");
        ASSERT_EQ(plain.erase(c.link), 1u);
        EXPECT_TRUE(Files("linked") == plain);
    }
}

// A second mount of a folder shows its files under another device number with the same inodes.
// An overlay whose upper layer is the folder itself is such a mount, writable through; it is
// made in a mount namespace of this test's own on a tmpfs. Returns why it could not be made.
const char* const kNoNamespace = "no mount namespace of its own";

std::string MountSecondView(const std::string& root) {
    if (::unshare(CLONE_NEWNS) != 0) return kNoNamespace;
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return "mounts cannot be made private";
    if (::mount("rice-test", root.c_str(), "tmpfs", 0, nullptr) != 0) return "no tmpfs";
    for (const char* f : {"data", "lower", "work", "mnt"}) fs::create_directories(root + "/" + f);
    const std::string options = "lowerdir=" + root + "/lower,upperdir=" + root + "/data,workdir=" + root + "/work";
    if (::mount("overlay", (root + "/mnt").c_str(), "overlay", 0, options.c_str()) != 0) return "no overlay";
    struct stat a {}, b {};
    if (::stat((root + "/data").c_str(), &a) != 0 || ::stat((root + "/mnt").c_str(), &b) != 0 || a.st_dev == b.st_dev ||
        a.st_ino != b.st_ino)
        return "the overlay does not show the folder's inodes under another device";
    return "";
}

class SecondMount : public RunOutputs {
protected:
    void SetUp() override {
        fs::create_directories(P("m"));
        why_ = MountSecondView(P("m"));
    }
    void TearDown() override {
        if (why_ == kNoNamespace) return;  // nothing was mounted, and not in a namespace of its own
        ::umount2(P("m/mnt").c_str(), MNT_DETACH);
        ::umount2(P("m").c_str(), MNT_DETACH);
    }
    std::string why_;
};

// The source image reached through one mount, the parcel files through the other: the clip
// would replace the source. Two parcel files of one stem in one folder, one listed through each
// mount: the later one would replace every grid image of the first.
TEST_F(SecondMount, OutputsReachingAnotherOutputOrAnInputThroughIt) {
    if (!why_.empty()) GTEST_SKIP() << "cannot mount a second view of a folder here: " << why_;
    Layout("m/data");
    fs::copy_file(P("m/data/src.lan"), P("m/data/lan/p1.lan"));
    const std::string source = P("m/data/lan/p1.lan"), clip = P("m/mnt/lan/p1.lan");
    const std::string sourceBytes = rice::test::ReadBytes(source);
    EXPECT_EQ(Classify("m/mnt", "@m/mnt/shp/p1.shp ; @m/mnt/shp/good.shp", "@m/data/lan/p1.lan"),
              Shown(rice::OutputOverInputMessage(RunOutput::kClip, clip, source, P("m/mnt/shp/p1.shp"))) +
                  "[Korvane] 錯誤類型0001\n");
    EXPECT_EQ(rice::test::ReadBytes(source), sourceBytes);
    EXPECT_TRUE(rice::IsRegularFile(P("m/data/out/good_0.00_0.00.lan")));

    fs::remove(P("m/data/lan/p1.lan"));
    fs::copy_file(P("m/data/shp/good.shp"), P("m/data/shp/p1.Shp"));
    EXPECT_EQ(Grid("m/data", "@m/data/shp/p1.shp ; @m/mnt/shp/p1.Shp"),
              Shown(rice::OutputTakenMessage(RunOutput::kClassified, P("m/mnt/shp/p1_0.10_0.10.lan"),
                                             P("m/data/shp/p1.shp"), P("m/mnt/shp/p1.Shp"))));
    auto image = rice::ReadLanImage(P("m/data/shp/p1_0.10_0.10.lan"));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->header.icols, 20);  // p1's, not the 25 columns of the other file's box
}

}  // namespace
