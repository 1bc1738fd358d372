// Damaged inputs through the classification run and the threshold grid, driven by the
// scripted operator: each names the file, and the run goes on with the next parcel file
// where it may.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <vector>

#include "platform/core/exit.h"
#include "platform/core/files.h"
#include "platform/core/paths.h"
#include "platform/script/operator.h"
#include "platform/testing/allocation_faults/allocation_faults.h"
#include "platform/testing/temp_folder.h"
#include "workbench/app/resource.h"
#include "workbench/doc/KorvaneDoc.h"
#include "workbench/tests/app/workbench_run.h"
#include "workbench/engine/lan_image.h"
#include "workbench/engine/run_inputs.h"
#include "workbench/tests/engine/test_util.h"

namespace {

namespace fs = std::filesystem;

class BadRunInputs : public rice::testing::InTempFolderTest {
protected:
    void SetUp() override { EmptyFolders(); }
    void EmptyFolders() {
        for (const char* f : {"shp", "lan", "cls", "out"}) {
            fs::remove_all(P(f));
            fs::create_directories(P(f));
        }
    }
    std::string P(const std::string& f) const { return dir_ + "/" + f; }
    // 40 x 30 cells of four bands from (1000, 2000).
    void Source(float xcell) {
        ASSERT_TRUE(rice::WriteLanImage(P("src.lan"), rice::test::FieldsImage(xcell)));
    }
    // Runs one document command under the script ("@" stands for the test's folder).
    std::string Run(void (CKorvaneDoc::*handler)(), std::string script, int* status = nullptr) {
        CKorvaneDoc doc;
        const rice::testing::WorkbenchRun r = rice::testing::RunDocumentCommand(doc, handler, std::move(script), dir_);
        if (status) *status = r.status;
        else EXPECT_EQ(r.status, 0) << r.errors;
        return r.shown;
    }
    const std::string dir_ = folder();
    const std::string stats_ = rice::test::FieldsStatistics();
};

// The first parcel file is damaged or its statistics are; the second is sound and must still
// be clipped and classified, by the classification run and by the threshold grid.
TEST_F(BadRunInputs, DamagedParcelFileIsNamedAndTheNextIsStillClassified) {
    struct Case {
        const char* what;
        float xcell;
        double box[4];        // the first parcel file's box
        double goodBox[4];    // the second one's
        bool statsFolder;     // the first one's merge-info path is a folder
        std::string classify;  // messages of the classification run
        std::string grid;      // messages of the threshold grid
    };
    const std::string bad = P("shp/bad.shp");
    const std::string tooLarge = "[Korvane] 裁切影像 7999992128 位元組，超過原始影像的 16 倍，不裁切此坵塊檔: " + bad + "\n";
    // 200 units of 0.001 (0.0010000000475 in float32) are 200000 cells on each axis.
    const std::string tiny = "[Korvane] 裁切影像 160000000128 位元組，超過原始影像的 16 倍，不裁切此坵塊檔: " + bad + "\n";
    // No clip: the classifier then finds no input, as after any failed clip.
    const std::string noInput = "[Korvane] 錯誤類型0001\n";
    const Case cases[] = {
        {"box reaching x = 1e9", 10, {1000, 1800, 1e9, 2000}, {1100, 1750, 1350, 1950}, false,
         tooLarge + noInput, tooLarge + noInput},
        {"cells of 0.001", 0.001f, {1000, 1800, 1200, 2000}, {1000.004, 1999.984, 1000.02, 1999.996}, false,
         tiny + noInput, tiny + noInput},
        // A box narrower than a cell: a clip and classified images of the header alone.
        {"zero-column clip", 10, {1021, 1900, 1029, 1950}, {1100, 1750, 1350, 1950}, false, "", ""},
        {"merge-info path is a folder", 10, {1000, 1800, 1200, 2000}, {1100, 1750, 1350, 1950}, true, "",
         "[Korvane] Open " + P("cls/infobad_Merge.gsg") + " Fail\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EmptyFolders();
        Source(c.xcell);
        rice::test::WriteBoxShapefile(bad, c.box[0], c.box[1], c.box[2], c.box[3]);
        rice::test::WriteBoxShapefile(P("shp/good.shp"), c.goodBox[0], c.goodBox[1], c.goodBox[2], c.goodBox[3]);
        // An earlier run's clip of the damaged file: never classified when this run's clip
        // of it is refused.
        fs::copy_file(P("src.lan"), P("lan/bad.lan"));
        const bool refused = !c.classify.empty() && c.classify.find("0001") != std::string::npos;
        if (c.statsFolder) fs::create_directories(P("cls/infobad_Merge.gsg"));
        else ASSERT_TRUE(rice::WriteFileAtomic(P("cls/infobad_Merge.gsg"), stats_));
        ASSERT_TRUE(rice::WriteFileAtomic(P("cls/infogood_Merge.gsg"), stats_));

        EXPECT_EQ(Run(&CKorvaneDoc::OnImageClassify,
                      "file @src.lan\nclick 1011\nfolder @cls\nclick 1010\nfolder @out\nclick 1012\n"
                      "file @shp/bad.shp ; @shp/good.shp\nclick 1055\nclick 1\n"),
                  c.classify);
        auto good = rice::ReadLanImage(P("out/good_0.00_0.00.lan"));
        ASSERT_TRUE(good);
        EXPECT_EQ(good->header.nbands, 9);
        EXPECT_EQ(rice::FileExists(P("out/bad_0.00_0.00.lan")), !refused && !c.statsFolder);
        EXPECT_GT(good->header.icols, 0);
        // The picker left the current folder in shp: the log is there.
        EXPECT_EQ(rice::ReadWholeFile(P("shp/erlog.er")).value_or(""),
                  c.statsFolder ? "Open " + P("cls/infobad_Merge.gsg") + " Fail\r\n" : "");

        int status = 0;
        EXPECT_EQ(Run(&CKorvaneDoc::OnThresholdCalc,
                      "file @src.lan\nclick 1010\nfolder @cls\nclick 1011\n"
                      "file @shp/good.shp ; @shp/bad.shp\nclick 1076\nclick 1\n",
                      &status),
                  c.grid);
        EXPECT_TRUE(rice::IsRegularFile(P("shp/good_0.10_0.10.lan")));
        if (refused) {
            EXPECT_FALSE(rice::FileExists(P("shp/bad_0.10_0.10.lan")));
        }
        // The grid ends the program at a merge-info file it cannot open, as it always did.
        EXPECT_EQ(status, c.statsFolder ? 1 : 0);
    }
}

// Operator files that a run's outputs could land on, two parcel files of a run whose outputs
// share a path, and outputs that cannot be written. In each case the first parcel file (p1) is
// refused or its image not written, with a message naming the files; the good one is still
// clipped and classified, and no input changes.
TEST_F(BadRunInputs, RunsNeverReplaceTheirInputsNorWriteOnePathTwice) {
    const std::string p1 = P("shp/p1.shp");
    const std::string clip = P("lan/p1.lan");
    const std::string stats = P("cls/infop1_Merge.gsg");
    auto shown = [](const std::string& m) { return "[Korvane] " + m + "\n"; };
    auto clipOver = [&](const std::string& input) {
        return shown(rice::OutputOverInputMessage(rice::RunOutput::kClip, clip, input, p1));
    };
    const std::string damaged = "[Korvane] 坵塊檔已損壞（.shx 的紀錄與 .shp 或 .dbf 不符），不處理此坵塊檔: " + p1 + "\n";
    const std::string noInput = "[Korvane] 錯誤類型0001\n";
    struct Case {
        const char* what;
        std::string source;                           // the source image the run picks
        std::function<void()> make;                   // after the source and the parcel files
        std::string classify, grid;                   // messages of each run
        std::string parcels = "@shp/p1.shp ; @shp/good.shp";
        std::string outFolder = "@out";
    };
    const Case cases[] = {
        // The layout of D/lan/p1.lan beside D/shp/p1.shp: the clip's path is the source.
        {"source at the clip's path", clip, [] {}, clipOver(clip) + noInput, clipOver(clip) + noInput},
        {"clip path a link to the source", P("src.lan"), [&] { fs::create_symlink(P("src.lan"), clip); },
         clipOver(P("src.lan")) + noInput, clipOver(P("src.lan")) + noInput},
        {"clip path a link to the statistics", P("src.lan"), [&] { fs::create_symlink(stats, clip); },
         clipOver(stats) + noInput, clipOver(stats) + noInput},
        {"clip path a link to the other parcel file", P("src.lan"),
         [&] { fs::create_symlink(P("shp/good.shp"), clip); }, clipOver(P("shp/good.shp")) + noInput,
         clipOver(P("shp/good.shp")) + noInput},
        // The source named as p1's classified image, the output folder reached through "..".
        {"source named as the classified image", P("out/p1_0.00_0.00.lan"), [] {},
         shown(rice::OutputOverInputMessage(rice::RunOutput::kClassified, P("lan/../out/p1_0.00_0.00.lan"),
                                            P("out/p1_0.00_0.00.lan"), p1)),
         "", "@shp/p1.shp ; @shp/good.shp", "@lan/../out"},
        {"source named as a grid image", P("shp/p1_0.10_0.10.lan"), [] {}, "",
         shown(rice::OutputOverInputMessage(rice::RunOutput::kGridImage, P("shp/p1_0.10_0.10.lan"),
                                            P("shp/p1_0.10_0.10.lan"), p1))},
        {"output paths links to the statistics and to the parcel table", P("src.lan"),
         [&] {
             fs::create_symlink(stats, P("out/p1_0.00_0.00.lan"));
             fs::create_symlink(P("shp/p1.dbf"), P("shp/p1_0.10_0.10.lan"));
         },
         shown(rice::OutputOverInputMessage(rice::RunOutput::kClassified, P("out/p1_0.00_0.00.lan"), stats, p1)),
         shown(rice::OutputOverInputMessage(rice::RunOutput::kGridImage, P("shp/p1_0.10_0.10.lan"),
                                            P("shp/p1.dbf"), p1))},
        // D/shp/p1.shp and D/lan/p1.shp both clip to D/lan/p1.lan: the second sheet is refused
        // rather than cut over the first one's clip.
        {"two parcel files sharing a clip path", P("src.lan"),
         [&] { rice::test::WriteBoxShapefile(P("lan/p1.shp"), 1250, 1800, 1350, 1900); },
         shown(rice::OutputTakenMessage(rice::RunOutput::kClip, clip, p1, P("lan/p1.shp"))),
         shown(rice::OutputTakenMessage(rice::RunOutput::kClip, clip, p1, P("lan/p1.shp"))),
         "@shp/p1.shp ; @lan/p1.shp ; @shp/good.shp"},
        // Two sheets of one name in two folders classify into one output name.
        {"two parcel files of one name", P("src.lan"),
         [&] {
             fs::create_directories(P("shp2"));
             fs::create_directories(P("lan2"));
             rice::test::WriteBoxShapefile(P("shp2/p1.shp"), 1250, 1800, 1350, 1900);
         },
         shown(rice::OutputTakenMessage(rice::RunOutput::kClassified, P("out/p1_0.00_0.00.lan"), p1,
                                        P("shp2/p1.shp"))),
         "", "@shp/p1.shp ; @shp2/p1.shp ; @shp/good.shp"},
        // Two sheets of one stem in one folder: every grid image of one is the other's.
        {"two parcel files of one stem", P("src.lan"),
         [&] { fs::copy_file(p1, P("shp/p1.Shp")); },
         "", shown(rice::OutputTakenMessage(rice::RunOutput::kClassified, P("shp/p1_0.10_0.10.lan"), p1,
                                             P("shp/p1.Shp"))),
         "@shp/p1.shp ; @shp/p1.Shp ; @shp/good.shp"},
        // The same parcel file listed twice is classified twice into the same name.
        {"one parcel file listed twice", P("src.lan"), [] {}, "", "", "@shp/p1.shp ; @shp/p1.shp ; @shp/good.shp"},
        // A record of the index beyond the end of the .shp.
        {"damaged index", P("src.lan"),
         [&] {
             std::string shx = rice::test::ReadBytes(P("shp/p1.shx"));
             shx[100] = '\x7f';  // the first record's offset, big-endian words
             ASSERT_TRUE(rice::WriteFileAtomic(P("shp/p1.shx"), shx));
         },
         damaged + noInput, damaged + noInput},
        // An index shorter than its header says, which shapelib itself refuses.
        {"truncated index", P("src.lan"),
         [&] { ASSERT_TRUE(rice::WriteFileAtomic(P("shp/p1.shx"), rice::test::ReadBytes(P("shp/p1.shx")).substr(0, 100))); },
         damaged + noInput, damaged + noInput},
        // A folder in the place of p1's classified images: the message names the file.
        {"output cannot be written", P("src.lan"),
         [&] {
             fs::create_directories(P("out/p1_0.00_0.00.lan"));
             fs::create_directories(P("shp/p1_0.10_0.10.lan"));
         },
         "[Korvane] 錯誤類型0003" + P("out/p1_0.00_0.00.lan") + "\n",
         "[Korvane] 錯誤類型0003" + P("shp/p1_0.10_0.10.lan") + "\n"},
    };
    // Every operator file of the layout, by path: none may change.
    auto inputs = [&](const Case& c) {
        std::map<std::string, std::string> all{{c.source, rice::test::ReadBytes(c.source)}};
        for (const auto& e : fs::recursive_directory_iterator(dir_)) {
            const std::string path = e.path().string(), ext = e.path().extension().string();
            if (path.starts_with(P("cls/")) || ext == ".shp" || ext == ".shx" || ext == ".dbf")
                all[path] = rice::test::ReadBytes(path);
        }
        return all;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EmptyFolders();
        for (const char* f : {"src.lan", "shp2", "lan2"}) fs::remove_all(P(f));
        ASSERT_TRUE(rice::WriteLanImage(c.source, rice::test::FieldsImage(10)));
        rice::test::WriteBoxShapefile(p1, 1000, 1800, 1200, 2000);
        rice::test::WriteBoxShapefile(P("shp/good.shp"), 1100, 1750, 1350, 1950);
        ASSERT_TRUE(rice::WriteFileAtomic(stats, stats_));
        ASSERT_TRUE(rice::WriteFileAtomic(P("cls/infogood_Merge.gsg"), stats_));
        c.make();
        const auto before = inputs(c);

        EXPECT_EQ(Run(&CKorvaneDoc::OnImageClassify,
                      "file @" + c.source.substr(dir_.size() + 1) +
                          "\nclick 1011\nfolder @cls\nclick 1010\nfolder " + c.outFolder + "\nclick 1012\n"
                          "file " + c.parcels + "\nclick 1055\nclick 1\n"),
                  c.classify);
        EXPECT_TRUE(inputs(c) == before) << "an input changed";
        auto good = rice::ReadLanImage(P("out/good_0.00_0.00.lan"));
        ASSERT_TRUE(good);
        EXPECT_EQ(good->header.nbands, 9);

        EXPECT_EQ(Run(&CKorvaneDoc::OnThresholdCalc,
                      "file @" + c.source.substr(dir_.size() + 1) +
                          "\nclick 1010\nfolder @cls\nclick 1011\n"
                          "file " + c.parcels + "\nclick 1076\nclick 1\n"),
                  c.grid);
        EXPECT_TRUE(inputs(c) == before) << "an input changed";
        EXPECT_TRUE(rice::IsRegularFile(P("shp/good_0.10_0.10.lan")));
        // The first sheet's clip and images are its own, whatever came after it.
        if (c.source == P("src.lan") && rice::IsRegularFile(clip) && !fs::is_symlink(clip)) {
            auto own = rice::ReadLanImage(clip);
            ASSERT_TRUE(own);
            EXPECT_EQ(own->header.icols, 20);
            EXPECT_EQ(own->header.irows, 20);
        }
        const std::string image = P("shp/p1_0.10_0.10.lan");
        if (image != c.source && rice::IsRegularFile(image) && !fs::is_symlink(image)) {
            auto own = rice::ReadLanImage(image);
            ASSERT_TRUE(own);
            EXPECT_EQ(own->header.icols, 20);
        }
    }
}

// A sector that cannot be read is never read as zero cells: the source image of either run and
// the clip the classifier reads back are named, and nothing is made from what was read; an
// earlier classified image stays as it was.
TEST_F(BadRunInputs, AFileThatCannotBeReadIsNamedAndNothingIsMadeOfIt) {
    struct Case {
        const char* what;
        std::string bad;  // the file with a bad sector, and the byte that cannot be read
        std::uint64_t at;
        std::string classify;              // messages of the classification run
        int status;                        // and its exit status
        std::vector<std::string> lan;      // what the lan folder then holds
        std::optional<std::string> grid;   // messages of the threshold grid, when it is run
    };
    const std::string src = P("src.lan"), clip = P("lan/s1.lan");
    const Case cases[] = {
        // 40 x 4 cells a line: a line the clip takes cells from.
        {"source", src, 128 + 15 * 160 + 5,
         "[Korvane] 無法讀取檔案 " + src + "。\n[Korvane] 原始Lan檔開啟錯誤! - src.lan\n", 1, {},
         "[Korvane] 無法讀取檔案 " + src + "。\n[Korvane] " + src + "開啟失敗敗敗敗!\n"},
        // 20 x 4 cells a line.
        {"clip", clip, 128 + 10 * 80 + 3, "[Korvane] 無法讀取檔案 " + clip + "。\n", 0, {"s1.lan"},
         "[Korvane] 無法讀取檔案 " + clip + "。\n"},
    };
    const std::string earlier = "an earlier classified image";
    auto contents = [&](const std::string& folder) {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(P(folder))) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EmptyFolders();
        Source(10);
        rice::test::WriteBoxShapefile(P("shp/s1.shp"), 1000, 1800, 1200, 2000);
        ASSERT_TRUE(rice::WriteFileAtomic(P("cls/infos1_Merge.gsg"), stats_));
        ASSERT_TRUE(rice::WriteFileAtomic(P("out/s1_0.00_0.00.lan"), earlier));
        rice::ScopedReadFaults sector(rice::ScopedReadFaults::At(c.bad, c.at));
        int status = -1;
        EXPECT_EQ(Run(&CKorvaneDoc::OnImageClassify,
                      "file @src.lan\nclick 1011\nfolder @cls\nclick 1010\nfolder @out\nclick 1012\n"
                      "file @shp/s1.shp\nclick 1055\nclick 1\n",
                      &status),
                  c.classify);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(contents("lan"), c.lan);
        EXPECT_EQ(contents("out"), std::vector<std::string>{"s1_0.00_0.00.lan"});
        EXPECT_EQ(rice::test::ReadBytes(P("out/s1_0.00_0.00.lan")), earlier);
        if (!c.grid) continue;
        fs::remove(clip);
        EXPECT_EQ(Run(&CKorvaneDoc::OnThresholdCalc,
                      "file @src.lan\nclick 1010\nfolder @cls\nclick 1011\nfile @shp/s1.shp\nclick 1076\nclick 1\n"),
                  *c.grid);
        EXPECT_EQ(contents("lan"), c.lan);
        EXPECT_FALSE(rice::FileExists(P("shp/s1_0.10_0.10.lan")));
    }
}

// A source image whose header announces far more than its 128 bytes is refused as any
// unreadable source is: nothing clipped, no memory taken for the cells it claims.
TEST_F(BadRunInputs, SourceAnnouncingFarMoreCellsThanItHoldsIsRefused) {
    rice::LanHeader h;
    h.nbands = 2;
    h.icols = 100000;
    h.irows = 100000;
    h.xmap = 1000;
    h.ymap = 2000;
    h.xcell = h.ycell = 10;
    rice::LanHeaderBytes bytes = rice::EncodeLanHeader(h);
    ASSERT_TRUE(rice::WriteFileAtomic(P("src.lan"), std::string(bytes.begin(), bytes.end())));
    rice::test::WriteBoxShapefile(P("shp/s1.shp"), 1000, 1800, 1200, 2000);
    ASSERT_TRUE(rice::WriteFileAtomic(P("cls/infos1_Merge.gsg"), stats_));
    EXPECT_EQ(Run(&CKorvaneDoc::OnThresholdCalc,
                  "file @src.lan\nclick 1010\nfolder @cls\nclick 1011\nfile @shp/s1.shp\nclick 1076\nclick 1\n"),
              "[Korvane] " + P("src.lan") + "開啟失敗敗敗敗!\n");
    int status = 0;
    EXPECT_EQ(Run(&CKorvaneDoc::OnImageClassify,
                  "file @src.lan\nclick 1011\nfolder @cls\nclick 1010\nfolder @out\nclick 1012\n"
                  "file @shp/s1.shp\nclick 1055\nclick 1\n",
                  &status),
              "[Korvane] 原始Lan檔開啟錯誤! - src.lan\n");
    EXPECT_EQ(status, 1);
    EXPECT_FALSE(rice::FileExists(P("lan/s1.lan")));
}

// The memory for the first parcel file's clip cannot be had: it is named, and the run goes on
// to clip and classify the next one.
TEST_F(BadRunInputs, ClipWithoutMemoryIsNamedAndTheRunGoesOn) {
    // 400 x 300 cells of four bands: the first clip gathers some 450 000 bytes of lines at a
    // time, more than any other allocation of the run through operator new (the dialog's
    // picture takes 270 000); the second, 100.
    ASSERT_TRUE(rice::WriteLanImage(P("src.lan"), rice::test::MakeImage(rice::test::MakeHeader(4, 400, 300, 1000, 2000, 10, 10),
                                                                      [](int r, int b, int c) { return 40 + (r + b + c) % 90; })));
    rice::test::WriteBoxShapefile(P("shp/big.shp"), 1010, 2000 - 2900, 4900, 2000);
    rice::test::WriteBoxShapefile(P("shp/good.shp"), 1100, 1900, 1150, 1950);
    ASSERT_TRUE(rice::WriteFileAtomic(P("cls/infobig_Merge.gsg"), stats_));
    ASSERT_TRUE(rice::WriteFileAtomic(P("cls/infogood_Merge.gsg"), stats_));
    std::string shown;
    {
        rice::testing::ScopedAllocationFaults faults(400000);
        shown = Run(&CKorvaneDoc::OnImageClassify,
                    "file @src.lan\nclick 1011\nfolder @cls\nclick 1010\nfolder @out\nclick 1012\n"
                    "file @shp/big.shp ; @shp/good.shp\nclick 1055\nclick 1\n");
        EXPECT_GT(faults.Refused(), 0);
    }
    // No clip: the classifier then finds no input, as after any failed clip.
    EXPECT_EQ(shown, "[Korvane] " + rice::OutOfMemoryMessage(P("shp/big.shp")) + "\n[Korvane] 錯誤類型0001\n");
    EXPECT_FALSE(rice::FileExists(P("lan/big.lan")));
    EXPECT_FALSE(rice::FileExists(P("out/big_0.00_0.00.lan")));
    auto good = rice::ReadLanImage(P("out/good_0.00_0.00.lan"));
    ASSERT_TRUE(good);
    EXPECT_EQ(good->header.icols, 5);
    EXPECT_EQ(good->header.irows, 5);
}

}  // namespace

namespace {

// Memory that a command's dialog cannot have ends that command with a message, not the program.
TEST(CommandWithoutMemory, EndsWithAMessageNotAnAbort) {
    std::ostringstream out, err;
    {
        script::Operator op("", "cmd.script", out, err);
        ui::ScopedUi scope(op);
        ui::SetAppTitle("Korvane");
        CKorvaneDoc doc;
        // The classification dialog's picture takes some 270 000 bytes.
        rice::testing::ScopedAllocationFaults faults(200000);
        EXPECT_TRUE(doc.OnCmdMsg(ID_IMAGE_CLASSIFY));
        EXPECT_GT(faults.Refused(), 0);
    }
    EXPECT_EQ(out.str(), "[Korvane] 記憶體不足，無法完成「影像分類」。\n");
}

}  // namespace
