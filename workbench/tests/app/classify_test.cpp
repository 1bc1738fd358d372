/*
 * Tests the CML classification dialog and the run behind it. Each dialog test drives the dialog
 * through a script::Operator that plays clicks, picked files and folders, slider settings and
 * answers. The boxes that come up are captured in out_ as "[caption] text" lines. The dialog tests
 * cover validation on OK, the Cancel confirmation, the parcel list with its merge-info paths, the
 * browse buttons, the slider texts, and histogram loading and painting. The remaining tests check
 * ClassifiedName and whole workbench runs through RunWorkbench: the clips, the classified outputs
 * and the appended erlog.er.
 */
#include <gtest/gtest.h>
#include <shapefil.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "platform/core/command.h"
#include "platform/core/exit.h"
#include "platform/core/files.h"
#include "platform/core/paths.h"
#include "platform/script/operator.h"
#include "platform/testing/temp_folder.h"
#include "samples/lan_samples.h"
#include "workbench/app/KorvaneApp.h"
#include "workbench/dialogs/CML.h"
#include "workbench/tests/app/workbench_run.h"
#include "workbench/doc/KorvaneDoc.h"
#include "workbench/doc/classify_run.h"
#include "workbench/engine/lan_image.h"
#include "workbench/tests/engine/test_util.h"

namespace {

namespace fs = std::filesystem;

// A temporary folder per test, current during it.
class ClassifyTest : public rice::testing::InTempFolderTest {
protected:
    // Sets the app title so that every captured box line starts with "[Korvane]", which all
    // expected strings rely on.
    void SetUp() override { ui::SetAppTitle("Korvane"); }
    // Expected paths are built with the same P as the scripted ones, so comparisons hold character
    // for character.
    std::string P(const std::string& rel) { return (dir_ / rel).string(); }
    // Creates parent folders before the empty file. An empty .lan is what the broken-image test
    // opens.
    void Touch(const std::string& rel) {
        fs::create_directories(fs::path(P(rel)).parent_path());
        std::ofstream(P(rel)) << "";
    }
    // Runs the dialog modally under a script; returns the status.
    int RunDialog(CML& dlg, const std::string& script) {
        // Both streams are emptied so a second RunDialog on the same dialog sees only its own
        // boxes and errors.
        out_.str("");
        err_.str("");
        script::Operator op(script, "c.script", out_, err_);
        ui::ScopedUi scope(op);
        // The status is 0 when the modal run returns normally. Otherwise it is whatever status
        // ended the run. result_ receives the dialog's own result, kOK or kCancel.
        return rice::RunUntilExit([&] {
            result_ = op.RunModal(dlg);
            return 0;
        });
    }

    const fs::path dir_ = folder();
    std::ostringstream out_, err_;
    // Starts at -1 and is not reset between RunDialog calls on one fixture.
    int result_ = -1;
};

TEST_F(ClassifyTest, ValidationCollectsEveryMissingInput) {
    struct Case {
        const char* image;
        const char* folder;
        const char* output;
        // An empty message means OK is accepted and no box is expected.
        const char* message;  // "" = accepted
    };
    // Each missing input adds its own line to a single box. The expected text holds backslash-n
    // character pairs, not line breaks; only the newline added below ends the captured line.
    const Case cases[] = {
        {"", "", "", "[Korvane] \\n請重新選擇原始影像檔!!\\n請重新選擇分類資訊檔!!\\n請重新選擇分類後影像儲存位置!!\\n"},
        {"a.lan", "", "", "[Korvane] \\n請重新選擇分類資訊檔!!\\n請重新選擇分類後影像儲存位置!!\\n"},
        {"", "/c", "/o", "[Korvane] \\n請重新選擇原始影像檔!!\\n"},
        {"a.lan", "/c", "", "[Korvane] \\n請重新選擇分類後影像儲存位置!!\\n"},
        {"a.lan", "/c", "/o", ""},  // an empty parcel list is accepted
    };
    for (const auto& c : cases) {
        CML dlg;
        dlg.m_sourceImageName = c.image;
        dlg.m_sourceImagePath = c.image;
        dlg.m_classInfoFolder = c.folder;
        dlg.m_outputFolder = c.output;
        // A refused OK keeps the dialog open: Cancel, confirmed, ends it.
        int status = RunDialog(dlg, "click 1\nanswer yes\nclick 2\n");
        // Each captured box ends with one newline, so the refusal box is followed by the leave
        // confirmation on its own line.
        std::string expected = *c.message ? std::string(c.message) + "\n" : "";
        if (*c.message) {
            EXPECT_EQ(status, 0) << err_.str();
            EXPECT_EQ(result_, ui::kCancel);
            EXPECT_EQ(out_.str(), expected + "[Korvane] 確定離開程式?\n");
            EXPECT_EQ(dlg.m_sourceImageName, "");  // Cancel empties the three paths
            EXPECT_EQ(dlg.m_classInfoFolder, "");
            EXPECT_EQ(dlg.m_outputFolder, "");
        } else {
            EXPECT_EQ(result_, ui::kOK);
            EXPECT_EQ(out_.str(), "");
        }
    }
}

TEST_F(ClassifyTest, CancelAnsweredNoKeepsTheDialog) {
    CML dlg;
    dlg.m_outputFolder = "/o";
    // Click 2 takes the queued "no" and the dialog stays open. The later close asks again, takes
    // "yes", and ends with kCancel, so two confirmation lines are captured.
    EXPECT_EQ(RunDialog(dlg, "answer no\nclick 2\nanswer yes\nclose\n"), 0) << err_.str();
    EXPECT_EQ(out_.str(), "[Korvane] 確定離開程式?\n[Korvane] 確定離開程式?\n");
    EXPECT_EQ(result_, ui::kCancel);
}

// Traced: a and b are added while the info folder is still empty, so their merge paths are
// "/infoa_Merge.gsg" and "/infob_Merge.gsg". c and the second a are added after cls is chosen.
// Selecting row 1 (b) and removing it leaves a, c, a in both lists, which stay index-aligned.
TEST_F(ClassifyTest, ParcelListAndMergeInfoPathsStayInStep) {
    for (const char* f : {"maps/a.shp", "maps/b.shp", "maps/c.shp"}) Touch(f);
    fs::create_directories(P("cls"));
    CML dlg;
    std::string script =
        "click 1056\n"                                              // nothing selected
        "file " + P("maps/a.shp") + " ; " + P("maps/b.shp") + "\n"  // before any folder
        "click 1055\n"
        "folder " + P("cls") + "\nclick 1010\n"
        "file cancel\nclick 1055\n"                                 // adds nothing
        "file c.shp\nclick 1055\n"                                  // the picker left us in maps
        "file a.shp\nclick 1055\n"                                  // the same file twice
        "select 1077 1\nclick 1056\n"
        "answer yes\nclick 2\n";
    ASSERT_EQ(RunDialog(dlg, script), 0) << err_.str();
    EXPECT_EQ(out_.str(), "[Korvane] 請選取要移除的檔案!!\n[Korvane] 確定離開程式?\n");
    // Relative picks such as "c.shp" resolve under maps, the folder the earlier multi-file pick
    // made current. Duplicates are kept.
    EXPECT_EQ(dlg.m_parcelFiles, (std::vector<std::string>{P("maps/a.shp"), P("maps/c.shp"), P("maps/a.shp")}));
    EXPECT_EQ(dlg.m_mergeInfoFiles,
              (std::vector<std::string>{"/infoa_Merge.gsg", P("cls") + "/infoc_Merge.gsg",
                                        P("cls") + "/infoa_Merge.gsg"}));
    // The list control shows only file names, while m_parcelFiles keeps full paths.
    EXPECT_EQ(dlg.Item(CML::IDC_PARCEL_LIST).items, (std::vector<std::string>{"a.shp", "c.shp", "a.shp"}));
    // m_lastSelection holds only the most recent pick, not the whole list.
    EXPECT_EQ(dlg.m_lastSelection, (std::vector<std::string>{P("maps/a.shp")}));
    // The merge path is the info folder, then "/info", then the parcel's stem without its
    // extension, then "_Merge.gsg".
    EXPECT_EQ(CML::MergeInfoPath("D:/cls", "E:/maps/s12.shp"), "D:/cls/infos12_Merge.gsg");
}

TEST_F(ClassifyTest, FolderAndImageButtons) {
    Touch("img/src.lan");
    fs::create_directories(P("out"));
    {
        // A cancelled browser leaves the field and the folder empty.
        CML dlg;
        dlg.m_classInfoFolder = "/before";
        dlg.m_sourceImageName = "a.lan";
        dlg.m_outputFolder = "/o";
        // The image and output are already set, so the refused OK lists only the class-info line.
        ASSERT_EQ(RunDialog(dlg, "folder cancel\nclick 1010\nclick 1\nanswer yes\nclick 2\n"), 0) << err_.str();
        EXPECT_EQ(out_.str(), "[Korvane] \\n請重新選擇分類資訊檔!!\\n\n[Korvane] 確定離開程式?\n");
        EXPECT_EQ(dlg.Item(CML::IDC_INFO_EDIT).text, "");
    }
    CML dlg;
    // Buttons 1012, 1010 and 1011 set the output folder, the class-info folder and the source
    // image in turn. OK is then accepted because an empty parcel list passes validation.
    std::string script = "folder " + P("out") + "\nclick 1012\n"
                         "folder " + P("out") + "\nclick 1010\n"
                         "file " + P("img/src.lan") + "\nclick 1011\n"
                         "click 1\n";
    ASSERT_EQ(RunDialog(dlg, script), 0) << err_.str();
    EXPECT_EQ(result_, ui::kOK);
    EXPECT_EQ(dlg.m_outputFolder, P("out"));
    EXPECT_EQ(dlg.Item(CML::IDC_OUTPUT_EDIT).text, P("out"));
    EXPECT_EQ(dlg.m_classInfoFolder, P("out"));
    // The name keeps only the file name, while the path and the edit keep the full picked path.
    EXPECT_EQ(dlg.m_sourceImageName, "src.lan");
    EXPECT_EQ(dlg.m_sourceImagePath, P("img/src.lan"));
    EXPECT_EQ(dlg.Item(CML::IDC_IMAGE_EDIT).text, P("img/src.lan"));
    // The picker's result is not tested: a cancel empties the name and the edit.
    EXPECT_EQ(RunDialog(dlg, "file cancel\nclick 1011\nanswer yes\nclick 2\n"), 0) << err_.str();
    EXPECT_EQ(dlg.Item(CML::IDC_IMAGE_EDIT).text, "");
}

TEST_F(ClassifyTest, SliderTexts) {
    struct Case {
        int pos;
        const char* text;
    };
    // A slider position p shows as p/100 with two decimals. For example, 37 gives "0.37" and 100
    // gives "1.00".
    for (const Case c : {Case{0, "0.00"}, Case{37, "0.37"}, Case{100, "1.00"}}) {
        CML dlg;
        std::string p = std::to_string(c.pos);
        // Sets both sliders to the same position, so one expected text serves both panes.
        ASSERT_EQ(RunDialog(dlg, "set 1005 " + p + "\nset 1006 " + p + "\nanswer yes\nclick 2\n"), 0);
        EXPECT_EQ(dlg.Item(CML::IDC_PROB_TEXT).text, c.text);
        EXPECT_EQ(dlg.Item(CML::IDC_DIFF_TEXT).text, c.text);
        EXPECT_EQ(dlg.m_probSliderPos, c.pos);
        EXPECT_EQ(dlg.m_diffSliderPos, c.pos);
    }
    CML fresh;  // the statics start blank
    ASSERT_EQ(RunDialog(fresh, "answer yes\nclick 2\n"), 0);
    EXPECT_EQ(fresh.Item(CML::IDC_PROB_TEXT).text, "");
}

// A nine-band classified image whose cells carry the given bands 2, 7 and 8.
void WriteClassified(const std::string& path, const std::vector<std::array<int, 3>>& cells) {
    rice::LanHeader h;
    h.nbands = 9;
    h.icols = int(cells.size());
    h.irows = 1;
    h.xcell = h.ycell = 1;
    rice::LanImage img = rice::LanImage::Blank(h);
    for (size_t c = 0; c < cells.size(); ++c) {
        img.lines[0][1 * cells.size() + c] = std::uint8_t(cells[c][0]);
        img.lines[0][6 * cells.size() + c] = std::uint8_t(cells[c][1]);
        img.lines[0][7 * cells.size() + c] = std::uint8_t(cells[c][2]);
    }
    ASSERT_TRUE(rice::WriteLanImage(path, img));
}

TEST_F(ClassifyTest, HistogramBinning) {
    // band 2 / band 7 / band 8; the last cell is background.
    WriteClassified(P("base.lan"), {{25, 25, 0}, {26, 0, 26}, {51, 102, 51}, {153, 0, 153}, {255, 255, 0},
                                    {0, 10, 10}, {0, 0, 0}});
    CML dlg;
    ASSERT_TRUE(dlg.LoadHistograms(P("base.lan")));
    EXPECT_EQ(dlg.m_baseCols, 7);
    EXPECT_EQ(dlg.m_baseRows, 1);
    EXPECT_EQ(dlg.m_probHistogram, (std::array<int, 10>{1, 1, 1, 0, 0, 0, 1, 0, 0, 0}));  // 255: no bin
    // |b7 - b8|: 25, 26, 51, 153, 255 (no bin), 0 (counted: a band is non-zero)
    EXPECT_EQ(dlg.m_diffHistogram, (std::array<int, 10>{2, 1, 1, 0, 0, 0, 1, 0, 0, 0}));
    // Bins are tenths of [0, 1): 25/255 ≈ 0.098 falls in bin 0, 26/255 ≈ 0.102 in bin 1, and 1.0
    // gets -1 (no bin).
    EXPECT_EQ(CML::BinOf(25 / 255.0), 0);
    EXPECT_EQ(CML::BinOf(26 / 255.0), 1);
    EXPECT_EQ(CML::BinOf(1.0), -1);
}

TEST_F(ClassifyTest, BaseImageThatCannotBeOpenedKeepsTheDialog) {
    Touch("broken.lan");  // shorter than a header
    CML dlg;
    ASSERT_EQ(RunDialog(dlg, "answer yes\nclick 2\n"), 0);
    // A separate Operator with an empty script captures the boxes LoadHistograms shows outside a
    // modal run.
    std::ostringstream out, err;
    script::Operator op("", "x", out, err);
    ui::ScopedUi scope(op);
    EXPECT_FALSE(dlg.LoadHistograms(P("broken.lan")));
    // An empty path returns true without opening anything or showing a box.
    EXPECT_TRUE(dlg.LoadHistograms(""));  // nothing chosen: nothing to do
    EXPECT_EQ(out.str(), "[Korvane] 分類基礎影像開啟錯誤! - " + P("broken.lan") + "\n");
    // A sector the system cannot read is said first; nothing is counted from the image.
    WriteClassified(P("base.lan"), {{25, 25, 0}, {26, 0, 26}});
    out.str("");
    {
        // The read fault is placed inside the pixel data. LoadHistograms fails after first
        // reporting the unreadable file, and m_baseCols stays 0.
        rice::ScopedReadFaults sector(rice::ScopedReadFaults::At(P("base.lan"), 128 + 2 + 1));
        EXPECT_FALSE(dlg.LoadHistograms(P("base.lan")));
    }
    EXPECT_EQ(out.str(), "[Korvane] 無法讀取檔案 " + P("base.lan") + "。\n[Korvane] 分類基礎影像開啟錯誤! - " +
                             P("base.lan") + "\n");
    EXPECT_EQ(dlg.m_baseCols, 0);
}

TEST_F(ClassifyTest, PanesDrawLabelsAxesAndPolyline) {
    std::array<int, 10> counts{0, 30, 0, 0, 0, 0, 0, 0, 0, 600};
    // Heights are 300 minus the count divided by the second argument. With 2, a count of 30 gives
    // 285 and 600 gives 0.
    EXPECT_EQ(CML::HistogramPolyline(counts, 2),
              (std::vector<ui::Point>{{0, 300}, {60, 285}, {60, 300}, {90, 300}, {120, 300}, {150, 300},
                                      {180, 300}, {210, 300}, {240, 300}, {300, 0}}));
    // With 299 cells the count labels run from 29 to 290. With 600 they run from 60 to 600. The
    // first label sits at y 270 and the last at y 0.
    for (int cells : {299, 600}) {
        CML dlg;
        dlg.m_baseCols = cells;
        dlg.m_baseRows = 1;
        dlg.m_probHistogram = counts;
        dlg.OnPaint();
        const ui::Raster& pane = *dlg.Item(CML::IDC_PROB_PANE).surface;
        EXPECT_EQ(pane.Pixel(0, 150), ui::kBlack);    // axis
        EXPECT_EQ(pane.Pixel(150, 300), ui::kBlack);  // axis
        // The polyline only when there are at least 300 cells: its point (60, 285).
        EXPECT_EQ(pane.Pixel(60, 285), cells >= 300 ? ui::kBlack : ui::kWhite) << cells;
        const auto& counts17 = dlg.Item(CML::IDC_PROB_COUNTS).surface->texts;
        ASSERT_EQ(counts17.size(), 10u);
        EXPECT_EQ(counts17[0].text, std::to_string(cells / 10));
        EXPECT_EQ(counts17[0].y, 270);
        EXPECT_EQ(counts17[9].text, std::to_string(10 * (cells / 10)));
        EXPECT_EQ(counts17[9].y, 0);
        const auto& labels = dlg.Item(CML::IDC_DIFF_LABELS).surface->texts;
        ASSERT_EQ(labels.size(), 11u);
        EXPECT_EQ(labels[0].text, "0.0");
        EXPECT_EQ(labels[10].text, "1.0");
        EXPECT_EQ(labels[10].x, 300);
        // A repaint clears the earlier label texts, so the count stays at 11 rather than growing
        // to 22.
        dlg.OnPaint();  // repainting starts afresh
        EXPECT_EQ(dlg.Item(CML::IDC_DIFF_LABELS).surface->texts.size(), 11u);
    }
}

TEST(ClassifiedName, ThresholdsBeforeTheExtension) {
    // Both thresholds are written with two decimals and inserted before the last four characters,
    // so "s12.lan" keeps ".lan" at its end.
    EXPECT_EQ(ClassifiedName("s12.lan", 0.5, 0.3), "s12_0.50_0.30.lan");
    EXPECT_EQ(ClassifiedName("s12.lan", 0.37, 1.0), "s12_0.37_1.00.lan");
    EXPECT_EQ(ClassifiedName("s.lan", 0, 0), "s_0.00_0.00.lan");
    EXPECT_EQ(ClassifiedName("abc", 0, 0), "abc_0.00_0.00");  // shorter than four: at the end
    // An empty name yields only the threshold suffix.
    EXPECT_EQ(ClassifiedName("", 0.1, 0.2), "_0.10_0.20");
}

constexpr auto WriteBox = rice::test::WriteBoxShapefile;

TEST_F(ClassifyTest, ScriptedRunEndToEnd) {
    // 60 x 50 cells of 10 units from (250000, 2655000); two rice and two other classes.
    auto classes = samples::MakeSpectralClasses(4, 2, 2, 7);
    samples::FieldImageSpec spec;
    spec.icols = 60;
    spec.irows = 50;
    spec.fieldCols = 10;
    spec.fieldRows = 10;
    fs::create_directories(P("img"));
    fs::create_directories(P("maps"));
    fs::create_directories(P("cls"));
    fs::create_directories(P("out"));
    ASSERT_TRUE(rice::WriteLanImage(P("img/src.lan"), samples::MakeFieldImage(spec, classes).image));
    // The p1 box spans 200 by 300 units; at 10 units per cell its classified clip is 20 columns by
    // 30 rows.
    WriteBox(P("maps/p1.shp"), 250100, 2654600, 250300, 2654900);
    WriteBox(P("maps/p2.shp"), 250000, 2654500, 250200, 2654800);
    WriteBox(P("maps/P3.shp"), 250000, 2654500, 250200, 2654800);
    // The .shp and .shx are renamed to upper case to see the clip refuse P3.SHP.
    fs::rename(P("maps/P3.shp"), P("maps/P3.SHP"));
    fs::rename(P("maps/P3.shx"), P("maps/P3.SHX"));
    ASSERT_TRUE(rice::WriteFileAtomic(P("cls/infop1_Merge.gsg"), samples::ClassStatisticsText(classes)));

    // The image is picked in one folder, the parcel files in another.
    std::string script =
        "answer no\nmenu 32774\nmenu 32777\n"
        "file " + P("img/src.lan") + "\nclick 1011\n"
        "folder " + P("cls") + "\nclick 1010\n"
        "folder " + P("out") + "\nclick 1012\n"
        "file " + P("maps/p1.shp") + " ; " + P("maps/p2.shp") + " ; " + P("maps/P3.SHP") + "\nclick 1055\n"
        "set 1005 37\nset 1006 100\nclick 1\n";
    rice::RecordingInterpreter starts;
    // Copies the shown boxes out, requires an empty error stream, and returns the run's status.
    auto run = [&](std::string& out) {
        rice::testing::WorkbenchRun r = rice::testing::RunWorkbench(script, P("config"), &starts);
        out = r.shown;
        EXPECT_EQ(r.errors, "");
        return r.status;
    };
    std::string out;
    EXPECT_EQ(run(out), 0);
    // The clip refuses the upper-case parcel file; nothing is classified over it.
    EXPECT_EQ(out, "[詢問] 是否先進行紋理影像處理？\n[Korvane] 錯誤類型0005" + P("maps/P3.SHP") + "\n");
    EXPECT_TRUE(rice::IsRegularFile(P("maps/p1.lan")));
    // Each clip is written beside its shapefile. p2 is clipped, but its missing merge info stops
    // its classification.
    EXPECT_TRUE(rice::IsRegularFile(P("maps/p2.lan")));  // clipped though never classified
    auto classified = rice::ReadLanImage(P("out/p1_0.37_1.00.lan"));
    ASSERT_TRUE(classified);
    EXPECT_EQ(classified->header.nbands, 9);
    EXPECT_EQ(classified->header.icols, 20);
    EXPECT_EQ(classified->header.irows, 30);
    EXPECT_FALSE(fs::exists(P("out/p2_0.37_1.00.lan")));
    std::vector<std::string> outputs;
    for (auto& e : fs::directory_iterator(P("out"))) outputs.push_back(e.path().filename().string());
    // Only p1 is classified. Its output name carries the slider thresholds 0.37 and 1.00.
    EXPECT_EQ(outputs, (std::vector<std::string>{"p1_0.37_1.00.lan"}));
    // The log is in the current folder, which the parcel picker left in maps.
    const std::string line = "Open " + P("cls") + "/infop2_Merge.gsg Fail\r\n";
    EXPECT_EQ(rice::ReadWholeFile(P("maps/erlog.er")).value_or(""), line);
    // Exactly one external start is recorded for the whole run.
    EXPECT_EQ(starts.commands, (std::vector<std::string>{"arcgis.mxd"}));

    // A second run appends to the log.
    rice::SetCurrentFolder(folder());
    EXPECT_EQ(run(out), 0);
    // The second run appends its line to the existing log, so the file holds the line twice.
    EXPECT_EQ(rice::ReadWholeFile(P("maps/erlog.er")).value_or(""), line + line);
}

TEST_F(ClassifyTest, MissingSourceImageEndsTheProgram) {
    // The source image is empty, so opening it fails.
    Touch("img/src.lan");
    fs::create_directories(P("out"));
    std::string script = "answer no\nmenu 32774\nmenu 32777\n"
                         "file " + P("img/src.lan") + "\nclick 1011\n"
                         "folder " + P("out") + "\nclick 1010\nfolder " + P("out") + "\nclick 1012\nclick 1\n";
    rice::RecordingInterpreter starts;
    const rice::testing::WorkbenchRun run = rice::testing::RunWorkbench(script, P("config"), &starts);
    // A source image that cannot be opened ends the whole process with status 1. The box names
    // only the image's file name, and no log is written.
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.shown, "[詢問] 是否先進行紋理影像處理？\n[Korvane] 原始Lan檔開啟錯誤! - src.lan\n");
    EXPECT_FALSE(fs::exists(P("out/erlog.er")));
}

}  // namespace
