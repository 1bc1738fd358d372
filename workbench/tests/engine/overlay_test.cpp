/*
 * Checks the overlay engine end to end: how parcel records map to device colours, how parcel
 * shapes are loaded relative to an image origin and painted into a banded raster, how one
 * image/parcel pair is sampled and decided, and what the pair writes (trace, result and statistics
 * tables, shapefile copy, appended reports). Helpers render the raster as text, run a pair from
 * its paths and snapshot a folder, so refused or failed pairs can be shown to leave every file as
 * it was. Scoped fault rules make chosen reads or write steps fail, and RunUntilExit captures the
 * status of paths that end the process. Decision, report and naming rules are tested on built
 * counts without files, and the banded sampling is compared with a pixel-by-pixel reference.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <limits>
#include <sstream>

#include "platform/core/atomic_file.h"
#include "platform/core/encoding.h"
#include "platform/core/exit.h"
#include "platform/core/files.h"
#include "workbench/engine/overlay.h"
#include "workbench/engine/overlay_image.h"
#include "workbench/engine/parcel_raster.h"
#include "workbench/tests/engine/overlay_fixtures.h"

namespace rice {
namespace {

using namespace rice::testing;

// A record's colour is its number as a 24-bit value, e.g. 70000 = 0x011170 and back. White
// (0xFFFFFF) and the off-device value 0xFFFFFFFF both read as no parcel, so 16777214 is the
// highest record that round-trips here.
TEST(ParcelColours, RoundTripAndNoParcelValues) {
    struct Case { int record; std::uint32_t colour; };
    const Case cases[] = {{0, 0x000000},       {255, 0x0000FF},      {256, 0x000100},
                          {65535, 0x00FFFF},   {65536, 0x010000},    {70000, 0x011170},
                          {16777214, 0xFFFFFE}};
    for (const auto& c : cases) {
        EXPECT_EQ(ParcelColour(c.record), c.colour) << c.record;
        EXPECT_EQ(RecordFromColour(c.colour), static_cast<std::uint32_t>(c.record));
    }
    EXPECT_EQ(RecordFromColour(0xFFFFFF), kNoParcel);    // white background
    EXPECT_EQ(RecordFromColour(0xFFFFFFFF), kNoParcel);  // outside the device
}

// Rounding goes half away from zero (2.5 to 3, -2.5 to -3, -0.5 to -1), while truncation goes
// toward zero (-0.5 to 0). Both bring ±1e12 to ±1000000000 and NaN to 0.
TEST(ParcelColours, RoundingOfVerticesAndOrigins) {
    struct Case { double v; int rounded; int truncated; };
    const Case cases[] = {{2.5, 3, 2},   {-2.5, -3, -2},  {0.0, 0, 0},       {0.49, 0, 0},
                          {-0.49, 0, 0}, {-0.5, -1, 0},   {1234.9, 1235, 1234},
                          {1e12, 1000000000, 1000000000}, {-1e12, -1000000000, -1000000000},
                          {std::numeric_limits<double>::quiet_NaN(), 0, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(RoundHalfAwayFromZero(c.v), c.rounded) << c.v;
        EXPECT_EQ(TruncToInt(c.v), c.truncated) << c.v;
    }
}

// The painted device as text: '.' no parcel, 'A' + record otherwise.
std::vector<std::string> Render(const ParcelMap& map, int bandCells) {
    // Reads one device row at a time through ReadRow, starting at the window origin, so the text
    // is the same whatever bandCells is. Record j prints as 'A' + j, so record 0 is 'A' and record
    // 1 is 'B'.
    BandedParcelRaster raster(map, bandCells);
    const PaintGeometry& g = map.geometry;
    std::vector<std::string> out;
    std::vector<std::uint32_t> row(static_cast<size_t>(g.paintedWidth));
    for (int y = 0; y < g.paintedHeight; ++y) {
        raster.ReadRow(g.windowOriginY + y, g.windowOriginX, g.paintedWidth, row.data());
        std::string line;
        for (auto j : row) line += j == kNoParcel ? '.' : static_cast<char>('A' + j);
        out.push_back(line);
    }
    return out;
}

// A closed ring whose first point is repeated as the fifth. It goes up the x0 side, across y1,
// down the x1 side and back along y0.
std::vector<IntPoint> BoxPoints(int x0, int y0, int x1, int y1) {
    return {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}, {x0, y0}};
}
// Concatenates point lists into one; this is how a hole or a second part is given as a single
// polygon in the raster cases.
std::vector<IntPoint> Join(std::vector<IntPoint> a, const std::vector<IntPoint>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// One pair analysed as the document does it: the parcel file painted from the image origin
// (x0, y0), then sampled; reports go to `folder`.
OverlayOutcome AnalysePair(const std::string& lan, const std::string& parcel,
                           const std::string& folder, double x0, double y0, MessageSink& sink,
                           const RunInputs* inputs = nullptr) {
    // The load's status is not checked here, so each caller's expectations rest on what
    // AnalyseOverlayPair returns and sends to the sink.
    ParcelMap map;
    LoadParcelMap(parcel, x0, y0, map);
    // Default band size, as in the pair runs.
    BandedParcelRaster raster(map);
    return AnalyseOverlayPair({lan, parcel, folder, inputs}, map.geometry, raster, sink);
}

// A pixel is painted when its centre lies inside the polygon: BoxPoints(1, 1, 4, 3) covers centres
// 1.5, 2.5 and 3.5 across and 1.5 and 2.5 down, hence columns 1 to 3 of rows 1 and 2. Later
// records overwrite earlier ones, and an empty record paints nothing but still takes its index.
// Shared edges give each pixel to one side only, and parts beyond the 6 by 5 device are clipped.
TEST(ParcelRaster, FillsByTheCentreRuleWhateverTheBands) {
    struct Case {
        const char* name;
        std::vector<std::vector<IntPoint>> polygons;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"square", {BoxPoints(1, 1, 4, 3)},
         {"......", ".AAA..", ".AAA..", "......", "......"}},
        {"hole", {Join(BoxPoints(0, 0, 6, 5), BoxPoints(2, 1, 4, 3))},
         {"AAAAAA", "AA..AA", "AA..AA", "AAAAAA", "AAAAAA"}},
        {"several parts", {Join(BoxPoints(0, 0, 2, 2), BoxPoints(4, 3, 6, 5))},
         {"AA....", "AA....", "......", "....AA", "....AA"}},
        {"overlap, later wins", {BoxPoints(0, 0, 4, 4), BoxPoints(2, 2, 6, 5)},
         {"AAAA..", "AAAA..", "AABBBB", "AABBBB", "..BBBB"}},
        {"null shape", {{}, BoxPoints(1, 1, 3, 3)},
         {"......", ".BB...", ".BB...", "......", "......"}},
        {"shared straight edge", {BoxPoints(0, 0, 3, 5), BoxPoints(3, 0, 6, 5)},
         {"AAABBB", "AAABBB", "AAABBB", "AAABBB", "AAABBB"}},
        {"shared diagonal edge", {{{0, 0}, {6, 0}, {0, 5}}, {{6, 0}, {6, 5}, {0, 5}}},
         {"AAAAAB", "AAAABB", "AAABBB", "AABBBB", "ABBBBB"}},
        {"beyond the device", {BoxPoints(-3, -2, 2, 1), BoxPoints(5, 4, 9, 8)},
         {"AA....", "......", "......", "......", ".....B"}},
    };
    for (const auto& c : cases) {
        ParcelMap map;
        // recordCount matches the polygon list, including the empty shape of the "null shape"
        // case.
        map.geometry.recordCount = static_cast<int>(c.polygons.size());
        map.geometry.paintedWidth = 6;
        map.geometry.paintedHeight = 5;
        map.polygons = c.polygons;
        // bandCells counts cells: 1 << 20 holds the whole 6-wide device in one band, 6 gives one
        // row per band and 13 gives two (13 / 6). Fills that cross band boundaries must therefore
        // match the single band.
        EXPECT_EQ(Render(map, 1 << 20), c.expected) << c.name;
        EXPECT_EQ(Render(map, 6), c.expected) << c.name << " (one row per band)";
        EXPECT_EQ(Render(map, 13), c.expected) << c.name << " (two rows per band)";
    }
}

// Logical coordinates are x - x0 and y0 - y, rounded half away from zero: (97.5, 187.4) becomes
// (-2.5, 12.6) and then (-3, 13), and (102, 184.5) becomes (2, 16). Both parts of record 0 end up
// in one list of six points, with no point added to close either part.
TEST(ParcelRaster, LoadsPartsAsOneRingRoundedFromTheImageOrigin) {
    TempFolder dir("load");
    const double x0 = 100, y0 = 200;
    WriteParcels(dir / "p", {{{{102.5, 190}, {97.5, 190}, {97.5, 187.4}},
                              {{101, 185}, {102, 185}, {102, 184.5}}},
                             {},
                             {Box(99, 180, 103, 181.2)}});
    ParcelMap map;
    ASSERT_EQ(LoadParcelMap(dir / "p.shp", x0, y0, map), ParcelLoad::kOk);
    const PaintGeometry& g = map.geometry;
    EXPECT_EQ(g.recordCount, 3);
    // The bounding box runs from x 97.5 to 103 and from y 180 to 190, so its top-left in logical
    // units is (-2.5, 10). The painted size and the window origin are truncations of these values.
    EXPECT_DOUBLE_EQ(g.originOffsetX, 97.5 - x0);
    EXPECT_DOUBLE_EQ(g.originOffsetY, y0 - 190);
    EXPECT_EQ(g.paintedWidth, 5);    // trunc(103 - 97.5)
    EXPECT_EQ(g.paintedHeight, 10);  // trunc(190 - 180)
    EXPECT_EQ(g.windowOriginX, -2);  // trunc(-2.5)
    EXPECT_EQ(g.windowOriginY, 10);
    ASSERT_EQ(map.polygons.size(), 3u);
    EXPECT_EQ(map.polygons[0], (std::vector<IntPoint>{
                                   {3, 10}, {-3, 10}, {-3, 13}, {1, 15}, {2, 15}, {2, 16}}));
    // The empty record keeps an empty polygon, so later records keep their indices.
    EXPECT_TRUE(map.polygons[1].empty());
    EXPECT_EQ(map.polygons[2].size(), 5u);

    // The top-left of this box in logical units is (1234.9, 812.7). Truncation gives the window
    // origin (1234, 812), where rounding would have given 1235 and 813.
    WriteParcels(dir / "q", {{Box(x0 + 1234.9, y0 - 900.2, x0 + 1300, y0 - 812.7)}});
    ASSERT_EQ(LoadParcelMap(dir / "q.shp", x0, y0, map), ParcelLoad::kOk);
    EXPECT_EQ(map.geometry.windowOriginX, 1234);
    EXPECT_EQ(map.geometry.windowOriginY, 812);
    // The map is reused from the previous load; only the status is checked for the missing file.
    EXPECT_EQ(LoadParcelMap(dir / "missing.shp", x0, y0, map), ParcelLoad::kCannotOpen);
}

// The hand-checked pair: cell size 4 with the image origin X0 = 1000, Y0 = 2000; the parcel
// box starts 3 units left of X0 and 4 above Y0, so the first logical column and the first two
// rows fall before the image and image row 0 and column 0 are sampled.
struct HandPair {
    TempFolder dir{"hand"};
    std::string lan = dir / "img.lan";
    std::string parcel = dir / "sheet.shp";
    // Writes three parcel records (two boxes and an empty shape) with the given culture strings,
    // and a 3 by 3 image with cell size xcell and the given band count. Each cell holds class,
    // probability and flag: cell (0,0) has class 3, probability 200 and flag 1; (0,1) has class
    // 25, probability 100 and flag 2; (1,1) has class 45; (1,0) is all 0.
    HandPair(std::vector<std::string> cultures = {"1", "10", " 1 "}, float xcell = 4.0f,
             int bands = 9) {
        const double X0 = 1000, Y0 = 2000;
        WriteParcels(dir / "sheet",
                     {{Box(X0 - 3, Y0 - 4, X0 + 1, Y0 + 4)},  // logical x -3..1, y -4..4
                      {Box(X0 + 1, Y0 - 4, X0 + 5, Y0)},      // logical x 1..5, y 0..4
                      {}},
                     cultures);
        WriteLan(lan, bands, 3, 3, static_cast<float>(X0), static_cast<float>(Y0), xcell,
                 NineBands([](int r, int c) -> ClassCell {
                     if (r == 0 && c == 0) return {3, 200, 1};
                     if (r == 0 && c == 1) return {25, 100, 2};
                     if (r == 1 && c == 1) return {45, 50, 0};
                     if (r == 1 && c == 0) return {0, 0, 0};
                     return {7, 9, 0};
                 }));
    }
    OverlayOutcome Run(MessageSink& sink) {
        double x0 = 0, y0 = 0;
        // The origin comes from the image header, as in a real run, rather than being passed in.
        EXPECT_TRUE(ReadLanOriginOf(lan, x0, y0));
        ParcelMap map;
        EXPECT_EQ(LoadParcelMap(parcel, x0, y0, map), ParcelLoad::kOk);
        BandedParcelRaster raster(map);
        // dir.path() is the output folder, so the results land beside the inputs.
        return AnalyseOverlayPair({lan, parcel, dir.path()}, map.geometry, raster, sink);
    }
};

TEST(OverlayPairRun, HandCheckedTraceTablesAndReports) {
    HandPair pair;
    RecordingSink sink;
    OverlayOutcome out = pair.Run(sink);
    // No message means the pair was neither refused nor stopped by a failed write.
    EXPECT_TRUE(sink.messages.empty());
    ASSERT_TRUE(out.analysed);
    EXPECT_EQ(out.lanRows, 3);
    EXPECT_EQ(out.lanCols, 3);
    // 27 bytes a line: 3 columns by 9 bands, one byte per cell.
    EXPECT_EQ(out.lanRowBytes, 27);
    EXPECT_EQ(out.cellSize, 4);
    // Parcel 0 has 18 samples (x -2..0 by y -2..3), 12 of them in flagged cell (0,0), all of class
    // 3 except those in row 1. Parcel 1 has 16: 2 of class 3, 2 of class 0, 6 of class 25 and 6 of
    // class 45. Class 25 takes the tie with 45, and its 1ST_PROB is 100 / 255 = 0.392. The empty
    // record has no sample and reads 999.
    EXPECT_EQ(out.resultDbfFile, pair.dir / "img.dbf");
    // Parcel 1, decided non-rice (classify1 0) against culture 1, is the one misclassified.
    EXPECT_EQ(out.misclassified, 1);

    // The trace has seven columns (logical x -2..4) and six rows (y -2..3), each line ending in a
    // comma and CRLF, with '*' where no parcel lies. With cells of 4 centred from the origin, x up
    // to 1 reads column 0 and x 2 to 4 reads column 1. Likewise y -2 to 1 reads row 0 and y 2 to 3
    // reads row 1.
    EXPECT_EQ(Slurp(pair.dir / "recordPix.txt"),
              "3,3,3,*,*,*,*,\r\n3,3,3,*,*,*,*,\r\n"
              "3,3,3,3,25,25,25,\r\n3,3,3,3,25,25,25,\r\n"
              "0,0,0,0,45,45,45,\r\n0,0,0,0,45,45,45,\r\n");

    // SUM, SUM_1ER1, SUM_0ER1, SUM_1ER2, SUM_0ER2, CULTURE, CLASS, ErrorType.
    EXPECT_EQ(DbfRecords(pair.dir / "img_info.dbf"),
              (std::vector<std::string>{
                  std::string(" ") + "        18" + "        12" + "         0" +
                      "         0" + "         0" + "0" + "  3" + "0",
                  std::string(" ") + "        16" + "         2" + "         0" + "         0" +
                      "         6" + "0" + " 25" + "0",
                  std::string(" ") + "         0" + "         0" + "         0" + "         0" +
                      "         0" + "0" + "999" + "0"}));

    // classify ER_TYPE 1ST_CLASS 1ST_PROB 2ND_CLASS 2ND_PROB 3RD_CLASS 3RD_PROB RiceFlag
    // classify1 ER_TYPE1 CULTURE.
    EXPECT_EQ(DbfRecords(pair.dir / "img.dbf"),
              (std::vector<std::string>{
                  std::string(" ") + "  3" + "1" + "  3" + "     0.784" + " 99" + "     0.000" +
                      " 99" + "     0.000" + "  1" + "  1" + "1" + "1",
                  std::string(" ") + " 25" + "2" + " 25" + "     0.392" + " 99" + "     0.000" +
                      "  3" + "     0.784" + "  0" + "  0" + "2" + "1",
                  std::string(" ") + "999" + "0" + "999" + "     0.000" + "  0" + "     0.000" +
                      "  0" + "     0.000" + "999" + "999" + "0" + "1"}));

    // The result shapefile and its index are byte copies of the parcel's.
    EXPECT_EQ(Slurp(pair.dir / "img.shp"), Slurp(pair.parcel));
    EXPECT_EQ(Slurp(pair.dir / "img.shx"), Slurp(pair.dir / "sheet.shx"));

    // The header is stored in code page 950. Its first three bytes are ASCII "Lan", and it
    // converts back to kReportHeader unchanged.
    const std::string header = Utf8ToCp950(kReportHeader);
    // The fields are: misclassified 1, records 3, cloud or background count 0, non-overlap 1 (the
    // empty record), rate 1 / (3 - 1 - 0) = 0.5, valid 2, and rate 1 / 2.
    const std::string row = pair.lan + "," + pair.parcel + ",1,3,0,1,0.500000,2,0.500000\n";
    EXPECT_EQ(Slurp(pair.dir / "Report.csv"), header + row);
    EXPECT_EQ(Slurp(pair.dir / "Report_new.csv"), header + row);
    EXPECT_EQ(header.substr(0, 3), "Lan");
    EXPECT_EQ(Cp950ToUtf8(header), kReportHeader);

    // The same pair again rewrites the tables and the trace and appends one row each.
    const std::string trace = Slurp(pair.dir / "recordPix.txt");
    // Rerunning rewrites the trace and the tables rather than appending to them, while each report
    // gains a second row.
    pair.Run(sink);
    EXPECT_EQ(Slurp(pair.dir / "Report.csv"), header + row + row);
    EXPECT_EQ(Slurp(pair.dir / "Report_new.csv"), header + row + row);
    EXPECT_EQ(Slurp(pair.dir / "recordPix.txt"), trace);
    EXPECT_EQ(DbfRecords(pair.dir / "img.dbf").size(), 3u);
}

TEST(OverlayPairRun, ResultTablesReadBackThroughShapelib) {
    HandPair pair;
    RecordingSink sink;
    pair.Run(sink);
    struct Field { const char* name; char type; int width; int decimals; };
    const Field result[] = {{"classify", 'N', 3, 0},  {"ER_TYPE", 'N', 1, 0},
                            {"1ST_CLASS", 'N', 3, 0}, {"1ST_PROB", 'N', 10, 3},
                            {"2ND_CLASS", 'N', 3, 0}, {"2ND_PROB", 'N', 10, 3},
                            {"3RD_CLASS", 'N', 3, 0}, {"3RD_PROB", 'N', 10, 3},
                            {"RiceFlag", 'N', 3, 0},  {"classify1", 'N', 3, 0},
                            {"ER_TYPE1", 'N', 1, 0},  {"CULTURE", 'C', 1, 0}};
    const Field info[] = {{"SUM", 'N', 10, 0},      {"SUM_1ER1", 'N', 10, 0},
                          {"SUM_0ER1", 'N', 10, 0}, {"SUM_1ER2", 'N', 10, 0},
                          {"SUM_0ER2", 'N', 10, 0}, {"CULTURE", 'N', 1, 0},
                          {"CLASS", 'N', 3, 0},     {"ErrorType", 'N', 1, 0}};
    // Opens a table through shapelib and checks the field count, three records, and each field's
    // native type, name, width and decimals in order.
    auto check = [](const std::string& path, const Field* fields, int n) {
        DBFHandle h = DBFOpen(path.c_str(), "rb");
        ASSERT_NE(h, nullptr) << path;
        ASSERT_EQ(DBFGetFieldCount(h), n);
        EXPECT_EQ(DBFGetRecordCount(h), 3);
        for (int i = 0; i < n; ++i) {
            char name[12];
            int width = 0, decimals = 0;
            DBFGetFieldInfo(h, i, name, &width, &decimals);
            EXPECT_EQ(DBFGetNativeFieldType(h, i), fields[i].type) << i;
            EXPECT_STREQ(name, fields[i].name);
            EXPECT_EQ(width, fields[i].width) << name;
            EXPECT_EQ(decimals, fields[i].decimals) << name;
        }
        DBFClose(h);
    };
    check(pair.dir / "img.dbf", result, 12);
    check(pair.dir / "img_info.dbf", info, 8);

    DBFHandle h = DBFOpen((pair.dir / "img.dbf").c_str(), "rb");
    // Record 1 is parcel 1: field 3 is 1ST_PROB, field 6 is 3RD_CLASS, and field 11 is CULTURE,
    // the truth "10" cut to its first character.
    EXPECT_DOUBLE_EQ(DBFReadDoubleAttribute(h, 1, 3), 0.392);
    EXPECT_EQ(DBFReadIntegerAttribute(h, 1, 6), 3);
    EXPECT_EQ(std::string(DBFReadStringAttribute(h, 1, 11)), "1");
    DBFClose(h);
    SHPHandle s = SHPOpen((pair.dir / "img.shp").c_str(), "rb");
    ASSERT_NE(s, nullptr);
    // The copy keeps all three records, the empty shape included.
    int count = 0;
    SHPGetInfo(s, &count, nullptr, nullptr, nullptr);
    EXPECT_EQ(count, 3);
    SHPClose(s);
}

TEST(OverlayPairRun, RefusedPairsWriteNothing) {
    struct Case {
        const char* name;
        std::string lanName;     // in the folder
        std::string parcelName;  // stem of the parcel file written in the folder
        float xcell;
        int bands;
        const char* message;
    };
    // A pair is refused for any of these: a cell size that truncates to 0 or below (0.9 included),
    // fewer than nine bands, an extension not in lower case on either file, or a parcel file
    // sharing the image's stem, whose result shapefile would be written over it. Each refusal
    // sends one message and leaves the folder's file list as it was.
    const Case cases[] = {
        {"cell size truncating to 0", "img.lan", "sheet", 0.9f, 9, "格網大小"},
        {"cell size 0", "img.lan", "sheet", 0.0f, 9, "格網大小"},
        {"negative cell size", "img.lan", "sheet", -4.0f, 9, "格網大小"},
        {"eight bands", "img.lan", "sheet", 4.0f, 8, "波段數"},
        {"no lower-case lan", "img.LAN", "sheet", 4.0f, 9, "lan"},
        {"no lower-case shp", "img.lan", "SHEET", 4.0f, 9, "shp"},
        {"image and parcel of one stem", "sheet.lan", "sheet", 4.0f, 9, "覆蓋"},
    };
    for (const auto& c : cases) {
        TempFolder dir("refuse");
        WriteParcels(dir / c.parcelName, {{Box(0, 0, 10, 10)}}, {"1"});
        const std::string lan = dir / c.lanName;
        WriteLan(lan, c.bands, 2, 2, 0, 10, c.xcell, [](int, int, int) { return 1; });
        // Only for SHEET does the parcel path take an upper-case ".SHP", made by renaming the
        // ".shp" file that WriteParcels wrote.
        const std::string parcel = dir / (c.parcelName + (c.parcelName == "SHEET" ? ".SHP" : ".shp"));
        if (c.parcelName == "SHEET") std::filesystem::rename(dir / "SHEET.shp", parcel);
        const auto before = FilesIn(dir.path());
        // Both start at -1, so the check below shows the header's origin was read.
        double x0 = -1, y0 = -1;
        EXPECT_TRUE(ReadLanOriginOf(lan, x0, y0)) << c.name;
        EXPECT_EQ(y0, 10) << c.name;
        RecordingSink sink;
        OverlayOutcome out = AnalysePair(lan, parcel, dir.path(), x0, y0, sink);
        EXPECT_FALSE(out.analysed) << c.name;
        ASSERT_EQ(sink.messages.size(), 1u) << c.name;
        EXPECT_NE(sink.messages[0].find(c.message), std::string::npos) << sink.messages[0];
        // Compared by file names only.
        EXPECT_EQ(FilesIn(dir.path()), before) << c.name;
    }
}

TEST(OverlayPairRun, MissingTruthFieldFinishesWithUndefinedRates) {
    TempFolder dir("notruth");
    // The table's field is named "kind", so the truth field is not found.
    WriteParcels(dir / "sheet", {{Box(0, 0, 8, 8)}}, {"1"}, "kind");
    WriteLan(dir / "img.lan", 9, 4, 4, 0, 8, 2,
             NineBands([](int, int) { return ClassCell{5, 255, 0}; }));
    RecordingSink sink;
    AnalysePair(dir / "img.lan", dir / "sheet.shp", dir.path(), 0, 8, sink);
    EXPECT_EQ(sink.messages, std::vector<std::string>{"找不到地真資料欄位!"});
    const std::string header = Utf8ToCp950(kReportHeader);
    // One record with 0 misclassified and 0 non-overlap gives a first rate of 0 / (1 - 0 - 0) = 0.
    // The valid count is 0, so the last rate is 0 / 0, printed nan.
    EXPECT_EQ(Slurp(dir / "Report.csv"),
              header + dir / "img.lan" + "," + dir / "sheet.shp" + ",0,1,0,0,0.000000,0,nan\n");
    // The CULTURE column, last in each record, is left blank.
    EXPECT_EQ(DbfRecords(dir / "img.dbf")[0].back(), ' ');
}

TEST(OverlayPairRun, MissingParcelTableEndsTheProcess) {
    TempFolder dir("nodbf");
    // No cultures are given, and the final file list shows that no table was written beside the
    // shapes.
    WriteParcels(dir / "sheet", {{Box(0, 0, 8, 8)}});
    WriteLan(dir / "img.lan", 9, 4, 4, 0, 8, 2, [](int, int, int) { return 1; });
    RecordingSink sink;
    // RunUntilExit runs the body and returns the status the process would have ended with: 1 here,
    // after the message.
    int status = RunUntilExit([&] {
        AnalysePair(dir / "img.lan", dir / "sheet.shp", dir.path(), 0, 8, sink);
        return 0;
    });
    EXPECT_EQ(status, 1);
    EXPECT_EQ(sink.messages, std::vector<std::string>{"DBF Source FILE OPEN FAIL!"});
    EXPECT_EQ(FilesIn(dir.path()), (std::vector<std::string>{"img.lan", "sheet.shp", "sheet.shx"}));
}

// Every file of a folder with its bytes (a folder within, by its name only).
std::map<std::string, std::string> Snapshot(const std::string& folder) {
    // Names come from FilesIn. A subfolder records only "<folder>", so changes inside it go
    // unseen.
    std::map<std::string, std::string> out;
    for (const auto& name : FilesIn(folder)) {
        const std::string path = folder + "/" + name;
        out[name] = std::filesystem::is_directory(path) ? "<folder>" : Slurp(path);
    }
    return out;
}

// A parcel file the system fails to read is never taken for one with records or values
// missing: its table ends the process with the usual message and then the file's name, its
// shapes are refused as a file that cannot be opened, and a copy that cannot be read fails the
// pair naming it. Nothing is written from what was read.
TEST(OverlayPairRun, ParcelFilesThatCannotBeReadAreNamedAndNothingIsWritten) {
    // bytesOf builds a read-fault rule for one file: a read fails when its path equals file and
    // where accepts its offset and size.
    auto bytesOf = [](std::string file, std::function<bool(std::uint64_t, std::size_t)> where) {
        return [file, where](const std::string& f, std::uint64_t offset, std::size_t size) {
            return f == file && where(offset, size);
        };
    };
    struct Case {
        const char* name;
        const char* file;
        std::function<bool(std::uint64_t offset, std::size_t size)> where;
        int status;  // 0: the pair fails, the run goes on
    };
    // A status of 1 means the process ends: the table cases end it, while the copy cases fail only
    // the pair and the run goes on. In the copy cases, only reads of 65536 bytes or more are
    // failed.
    const Case cases[] = {
        {"table header", "sheet.dbf", [](std::uint64_t o, std::size_t) { return o == 0; }, 1},
        {"table record", "sheet.dbf", nullptr, 1},  // the last record
        {"copy of the shapes", "sheet.shp", [](std::uint64_t, std::size_t n) { return n >= 65536; }, 0},
        {"copy of the index", "sheet.shx", [](std::uint64_t, std::size_t n) { return n >= 65536; }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HandPair pair;
        const std::string file = pair.dir / c.file;
        const auto before = Snapshot(pair.dir.path());
        std::function<bool(std::uint64_t, std::size_t)> where = c.where;
        // A null where stands for the last record, worked out from the table's size once the file
        // exists.
        if (!where) {
            const std::string table = before.at(c.file);
            // A read fails when its range [o, o + n) covers that byte, e.g. o = last - 3 with n =
            // 4, but not o = last + 1.
            const std::uint64_t last = table.size() - 2;  // before the end-of-file byte
            where = [last](std::uint64_t o, std::size_t n) { return o <= last && last - o < n; };
        }
        RecordingSink sink;
        int status = -1;
        {
            // The rule holds the canonical path, so the fixture's path is resolved first. The
            // faults end with the block, before the folder is compared.
            ScopedReadFaults faults(bytesOf(std::filesystem::canonical(file).string(), where));
            status = RunUntilExit([&] {
                EXPECT_FALSE(pair.Run(sink).analysed);
                return 0;
            });
        }
        EXPECT_EQ(status, c.status);
        // When the process ends, the run sends the table message and then the read error naming
        // the file. A failed copy instead reports the pair failed, with the read error as its
        // reason.
        if (c.status) {
            EXPECT_EQ(sink.messages, (std::vector<std::string>{"DBF Source FILE OPEN FAIL!", CannotReadFileMessage(file)}));
        } else {
            EXPECT_EQ(sink.messages, std::vector<std::string>{OverlayPairFailedMessage(
                                         pair.lan, pair.parcel, pair.dir.path(), CannotReadFileMessage(file))});
        }
        // Nothing is written, even when the process ends part way.
        EXPECT_EQ(Snapshot(pair.dir.path()), before);
    }

    HandPair pair;
    // Any read reaching past byte 100, the end of a shapefile header, fails. The load must then
    // report kReadError with the file's path and keep no polygons, and ParcelLoadMessage gives an
    // empty string for this status.
    for (const char* name : {"sheet.shp", "sheet.shx"}) {
        SCOPED_TRACE(name);
        const std::string file = pair.dir / name;
        ParcelMap map;
        std::string unread;
        ScopedReadFaults faults(bytesOf(std::filesystem::canonical(file).string(),
                                        [](std::uint64_t o, std::size_t n) { return o + n > 100; }));
        EXPECT_EQ(LoadParcelMap(pair.parcel, 0, 0, map, &unread), ParcelLoad::kReadError);
        EXPECT_EQ(unread, file);
        EXPECT_TRUE(map.polygons.empty());
        EXPECT_EQ(ParcelLoadMessage(ParcelLoad::kReadError, pair.parcel), "");
    }
}

TEST(OverlayPairRun, AFailedOutputLeavesEveryFileOfThePairAsBefore) {
    // The rule matches one write step on paths ending with suffix; "img.dbf" does not match
    // "img_info.dbf".
    auto at = [](const char* suffix, WriteStep step) {
        return [suffix, step](WriteStep s, const std::string& path) {
            return s == step && path.size() >= std::strlen(suffix) &&
                   path.compare(path.size() - std::strlen(suffix), std::string::npos, suffix) == 0;
        };
    };
    struct Case {
        const char* name;
        bool earlierRun;      // outputs of an earlier run of the pair are there
        bool readOnlyResult;  // ... and the operator made the result table read-only
        ScopedWriteFaults::Rule fault;
        const char* file;     // named by the message
        bool opening;
    };
    // Faults hit the write, flush, close and place steps of the output files, with and without an
    // earlier run's outputs present. The read-only case fails on opening, so its message is the
    // open one.
    const Case cases[] = {
        {"disk full on the statistics table", false, false, at("img_info.dbf", WriteStep::kWrite),
         "img_info.dbf", false},
        {"disk full on the trace", true, false, at("recordPix.txt", WriteStep::kWrite),
         "recordPix.txt", false},
        {"copy not flushed", false, false, at("img.shx", WriteStep::kFlush), "img.shx", false},
        {"close of the result table fails", true, false, at("img.dbf", WriteStep::kClose),
         "img.dbf", false},
        // The first three files are already in place when the fourth cannot be: they go back.
        {"result table cannot be put in place", true, false, at("img.dbf", WriteStep::kPlace),
         "img.dbf", false},
        {"read-only result table", true, true, nullptr, "img.dbf", true},
    };
    for (const auto& c : cases) {
        HandPair pair;
        RecordingSink sink;
        if (c.earlierRun) {
            // The earlier run must succeed without faults, so the outputs present are this same
            // pair's.
            ASSERT_TRUE(pair.Run(sink).analysed) << c.name;
            // Tell this run's bytes from the earlier ones: a different culture.
            WriteParcels(pair.dir / "sheet", {{Box(997, 1996, 1001, 2004)}}, {"0"});
        }
        // Only the owner's read bit stays, so the result table cannot be opened for writing.
        if (c.readOnlyResult) std::filesystem::permissions(pair.dir / "img.dbf",
                                                           std::filesystem::perms::owner_read);
        // Taken after any earlier run, so the comparison shows that this run put everything back,
        // earlier outputs included.
        const auto before = Snapshot(pair.dir.path());
        {
            ScopedWriteFaults faults(c.fault);
            OverlayOutcome out = pair.Run(sink);
            EXPECT_FALSE(out.analysed) << c.name;
        }
        const std::string path = pair.dir / c.file;
        EXPECT_EQ(sink.messages,
                  std::vector<std::string>{OverlayPairFailedMessage(
                      pair.dir / "img.lan", pair.dir / "sheet.shp", pair.dir.path(),
                      c.opening ? CannotOpenFileMessage(path) : CannotWriteFileMessage(path))})
            << c.name;
        EXPECT_EQ(Snapshot(pair.dir.path()), before) << c.name;  // no temporary either
        // Nothing left in the way of the next pair.
        if (c.readOnlyResult) continue;
        // A rerun without the fault must succeed with no message. The read-only table would still
        // stop it, so that case skips this.
        sink.messages.clear();
        EXPECT_TRUE(pair.Run(sink).analysed) << c.name;
        EXPECT_TRUE(sink.messages.empty()) << c.name;
    }
}

// Cells of 28.5 units, classes constant over blocks of four columns, one parcel over the
// middle of each block, 40 blocks: truncated to 28, the cells drifted half a unit per cell, so
// the later parcels read their neighbours' classes and the last ones fell beyond the image.
TEST(OverlayPairRun, FractionalCellSizeKeepsEachParcelInItsBlock) {
    // 160 columns and 2 rows of 28.5-unit cells with class 1 + column / 4, so block b has class b
    // + 1. Each parcel is 28.5 units wide and 24 tall, over its block's middle.
    TempFolder dir("fraction");
    const int kBlocks = 40;
    const double cs = 28.5, X0 = 1000, Y0 = 5000;
    WriteLan(dir / "img.lan", 9, 4 * kBlocks, 2, static_cast<float>(X0), static_cast<float>(Y0),
             static_cast<float>(cs), NineBands([](int, int c) { return ClassCell{1 + c / 4, 200, 0}; }));
    // Block b's middle columns 4b + 1 and 4b + 2, from the centre of one to the centre of the
    // other (the image origin is the centre of its first cell), and well inside row 0.
    std::vector<Parcel> parcels;
    // Parcel b spans from X0 + (4b + 1) × 28.5 to X0 + (4b + 2) × 28.5; for b = 39 that is 1000 +
    // 4474.5 to 1000 + 4503.
    for (int b = 0; b < kBlocks; ++b)
        parcels.push_back({Box(X0 + (4 * b + 1) * cs, Y0 - 12, X0 + (4 * b + 2) * cs, Y0 + 12)});
    WriteParcels(dir / "sheet", parcels, std::vector<std::string>(kBlocks, "1"));

    ParcelMap map;
    ASSERT_EQ(LoadParcelMap(dir / "sheet.shp", X0, Y0, map), ParcelLoad::kOk);
    // Every painted pixel of a parcel lies over the image, so every one is a sample.
    std::vector<int> painted(kBlocks);
    {
        // Counts each record's painted pixels straight from the raster, to serve as the expected
        // SUM of its parcel.
        BandedParcelRaster raster(map);
        const PaintGeometry& g = map.geometry;
        std::vector<std::uint32_t> row(static_cast<size_t>(g.paintedWidth));
        for (int y = 0; y < g.paintedHeight; ++y) {
            raster.ReadRow(g.windowOriginY + y, g.windowOriginX, g.paintedWidth, row.data());
            for (auto j : row)
                if (j != kNoParcel) ++painted[j];
        }
    }
    RecordingSink sink;
    ASSERT_TRUE(AnalysePair(dir / "img.lan", dir / "sheet.shp", dir.path(), X0, Y0, sink).analysed);
    EXPECT_TRUE(sink.messages.empty());
    const auto info = DbfRecords(dir / "img_info.dbf");
    const auto result = DbfRecords(dir / "img.dbf");
    ASSERT_EQ(result.size(), static_cast<size_t>(kBlocks));
    for (int b = 0; b < kBlocks; ++b) {
        // About 28 by 24 pixels each, so more than 500.
        EXPECT_GT(painted[b], 500) << b;
        // In the info record, the deletion flag comes first and SUM fills characters 1 to 10. In
        // the result record, 1ST_CLASS starts at 5, after the flag, classify (3) and ER_TYPE (1).
        // 2ND_CLASS starts at 18, after 1ST_PROB (10), and " 99" there means no second class.
        EXPECT_EQ(std::stoi(info[b].substr(1, 10)), painted[b]) << "SUM of parcel " << b;
        EXPECT_EQ(std::stoi(result[b].substr(5, 3)), 1 + b) << "1ST_CLASS of parcel " << b;
        EXPECT_EQ(result[b].substr(18, 3), " 99") << "2ND_CLASS of parcel " << b;
    }
}

// Counts the rows the sampling asks for.
class CountingReader : public ParcelIndexReader {
public:
    // Forwards each ReadRow unchanged and counts the calls, so a test can see how far sampling
    // went.
    explicit CountingReader(ParcelIndexReader& inner) : inner_(inner) {}
    void ReadRow(int y, int x0, int n, std::uint32_t* out) override {
        ++rows;
        inner_.ReadRow(y, x0, n, out);
    }
    int rows = 0;

private:
    ParcelIndexReader& inner_;
};

// On a full disk the trace fails part of the way down the sheet: the pair ends there, named
// as any failed pair, and the next pair is written.
TEST(OverlayPairRun, ATraceThatCannotBeWrittenEndsThePairAtOnce) {
    // 40 by 40 cells of 10 from origin (0, 400), under a parcel that covers the whole 400 by 400
    // square.
    TempFolder dir("tracefull");
    const int kSide = 400;  // map units; trace lines of about 800 bytes
    WriteLan(dir / "img.lan", 9, kSide / 10, kSide / 10, 0, kSide, 10,
             NineBands([](int, int) { return ClassCell{3, 255, 0}; }));
    WriteParcels(dir / "first", {{Box(0, 0, kSide, kSide)}}, {"1"});
    WriteParcels(dir / "next", {{Box(0, 0, kSide, kSide)}}, {"1"});
    // Cells of 10 taken as centred on the origin: the last half cell lies beyond the image.
    const int kSampled = kSide - 5;
    // Set only while a pair runs, so the fault rule below can read the row count at the moment of
    // the write.
    CountingReader* reader = nullptr;  // the one of the pair running
    auto run = [&](const std::string& parcel, MessageSink& sink) {
        ParcelMap map;
        LoadParcelMap(parcel, 0, kSide, map);
        BandedParcelRaster raster(map);
        CountingReader counting(raster);
        reader = &counting;
        OverlayOutcome out = AnalyseOverlayPair({dir / "img.lan", parcel, dir.path()},
                                                map.geometry, counting, sink);
        reader = nullptr;
        // Returns the outcome with the number of rows the sampling asked for.
        return std::make_pair(out, counting.rows);
    };
    int rowsAtFault = -1;
    // Fails only the first write to the trace and records how many rows had been read by then;
    // later writes, including the next pair's, pass.
    ScopedWriteFaults full([&](WriteStep step, const std::string& path) {
        if (step != WriteStep::kWrite || path.find("recordPix.txt") == std::string::npos ||
            rowsAtFault >= 0)
            return false;
        rowsAtFault = reader->rows;
        return true;  // the first write of the trace only
    });
    RecordingSink sink;
    auto [failed, rowsRead] = run(dir / "first.shp", sink);
    EXPECT_FALSE(failed.analysed);
    EXPECT_EQ(sink.messages,
              std::vector<std::string>{OverlayPairFailedMessage(
                  dir / "img.lan", dir / "first.shp", dir.path(),
                  CannotWriteFileMessage(dir / "recordPix.txt"))});
    // The write failed part of the way down, and no row was sampled after it.
    EXPECT_GT(rowsAtFault, 0);
    // The first write came within the first half of the 395 sampled rows, and the pair read no row
    // after it.
    EXPECT_LT(rowsAtFault, kSampled / 2);
    EXPECT_EQ(rowsRead, rowsAtFault);
    // Neither the trace nor the result table is left behind.
    EXPECT_FALSE(std::filesystem::exists(dir / "recordPix.txt"));
    EXPECT_FALSE(std::filesystem::exists(dir / "img.dbf"));

    sink.messages.clear();
    auto [next, nextRows] = run(dir / "next.shp", sink);
    EXPECT_TRUE(next.analysed);
    EXPECT_TRUE(sink.messages.empty());
    // Each row over the image is read once: 395 rows.
    EXPECT_EQ(nextRows, kSampled);
    // 395 lines, each of 395 "3," entries and a CRLF: 395 × 792 bytes.
    EXPECT_EQ(Slurp(dir / "recordPix.txt").size(),
              static_cast<size_t>(kSampled) * (2 * kSampled + 2));
    // One valid parcel, correctly classified: both 0 / (1 - 0 - 0) and 0 / 1 print 0.000000.
    EXPECT_EQ(Slurp(dir / "Report.csv"),
              Utf8ToCp950(kReportHeader) + dir / "img.lan" + "," + dir / "next.shp" +
                  ",0,1,0,0,0.000000,1,0.000000\n");
}

TEST(OverlayPairRun, ReportsKeepTheirHeaderAndWholeRows) {
    HandPair pair;
    RecordingSink sink;
    const std::string header = Utf8ToCp950(kReportHeader);
    const std::string row = pair.lan + "," + pair.parcel + ",1,3,0,1,0.500000,2,0.500000\n";
    // An empty report, as an earlier run on a full disk left it, gets its header first.
    std::ofstream(pair.dir / "Report.csv").close();
    ASSERT_TRUE(pair.Run(sink).analysed);
    EXPECT_EQ(Slurp(pair.dir / "Report.csv"), header + row);
    {
        // Only Report.csv's writes fail. "Report_new.csv" does not contain that string, so it
        // still gets its row.
        ScopedWriteFaults faults([](WriteStep s, const std::string& path) {
            return s == WriteStep::kWrite && path.find("Report.csv") != std::string::npos;
        });
        // A report that cannot be written does not fail the pair: the pair is still analysed, the
        // failure goes out as a message, and Report.csv keeps its header and one whole row.
        ASSERT_TRUE(pair.Run(sink).analysed);
    }
    EXPECT_EQ(sink.messages,
              std::vector<std::string>{CannotWriteFileMessage(pair.dir / "Report.csv")});
    EXPECT_EQ(Slurp(pair.dir / "Report.csv"), header + row);
    EXPECT_EQ(Slurp(pair.dir / "Report_new.csv"), header + row + row);
}

// Pairs refused for their paths: they write nothing, not even a temporary.
TEST(OverlayPairRun, PairsRefusedForTheirPathsWriteNothing) {
    struct Case {
        const char* name;
        const char* lan;     // the pair's image and parcel file, in the folder
        const char* parcel;
        std::vector<std::string> run;  // the run's images; none: the pair alone
        std::string message;  // "@" stands for the folder
    };
    // Each case sends exactly one message and leaves the folder's files as they were.
    const Case cases[] = {
        // The image named through another spelling of the parcel file's folder.
        {"same file by another spelling", "sub/../b.lan", "b.shp", {},
         "輸出檔會覆蓋輸入檔，此組不處理: @/sub/../b.shp"},
        // Every "lan" of the path becomes "shp" or "dbf": the outputs would go to folders that
        // are not there.
        {"output folder missing", "lan/img.lan", "a.shp", {},
         OverlayPairFailedMessage("@/lan/img.lan", "@/a.shp", "@", CannotOpenFileMessage("@/shp/img.shp"))},
        // Image b.lan with parcel files a.shp and b.shp: the pair (b.lan, a.shp) would write its
        // result shapefile over b.shp, the ground truth of the next pair, here named through a
        // link.
        {"output on another pair's input", "b.lan", "a.shp", {"link.lan"},
         "輸出檔會覆蓋輸入檔，此組不處理: @/b.shp"},
    };
    for (const auto& c : cases) {
        TempFolder dir("refused");
        std::filesystem::create_directories(dir / "sub");
        std::filesystem::create_directories(dir / "lan");
        WriteParcels(dir / "a", {{Box(0, 0, 8, 8)}}, {"1"});
        WriteParcels(dir / "b", {{Box(0, 0, 8, 8)}}, {"0"});
        WriteLan(dir / "b.lan", 9, 4, 4, 0, 8, 2, [](int, int, int) { return 1; });
        WriteLan(dir / "lan/img.lan", 9, 4, 4, 0, 8, 2, [](int, int, int) { return 1; });
        // The link gives b.lan a second name, used as the run's image in the last case.
        std::filesystem::create_symlink(dir / "b.lan", dir / "link.lan");
        std::vector<std::string> images;
        for (const auto& name : c.run) images.push_back(dir / name);
        // The run's images and both parcel files, passed only when a case names images.
        const RunInputs inputs(images, {dir / "a.shp", dir / "b.shp"});
        const auto before = Snapshot(dir.path());
        RecordingSink sink;
        OverlayOutcome out = AnalysePair(dir / c.lan, dir / c.parcel, dir.path(), 0, 8, sink,
                                         c.run.empty() ? nullptr : &inputs);
        EXPECT_FALSE(out.analysed) << c.name;
        // "@" in the expected message becomes the folder path.
        EXPECT_EQ(sink.messages, std::vector<std::string>{ReplaceAll(c.message, "@", dir.path())})
            << c.name;
        EXPECT_EQ(Snapshot(dir.path()), before) << c.name;
    }
}

// Counts of one parcel, by code, with its flagged samples.
struct Samples {
    // Each entry is a class code and its number of samples; at 102 per sample, every listed class
    // has mean probability 102 / 255 = 0.4.
    std::vector<std::pair<int, int>> codes;  // code, count (probability 102 each)
    int s1er1 = 0, s0er1 = 0, s1er2 = 0, s0er2 = 0;
};

// Fills one parcel's counts (index 0) from s. The histogram and sum grow by each code's count, the
// probability sum by 102 per sample, and the four flag sums are set as given.
ParcelCounts CountsOf(const Samples& s) {
    ParcelCounts c(1);
    for (auto [code, n] : s.codes) {
        c.histogram[0][code] += n;
        c.probabilitySum[0][code] += 102 * n;
        c.sum[0] += n;
    }
    c.sum1er1[0] = s.s1er1;
    c.sum0er1[0] = s.s0er1;
    c.sum1er2[0] = s.s1er2;
    c.sum0er2[0] = s.s0er2;
    return c;
}

// Class 0 stands for background: when it takes first place it is reported as 99 and counted as
// cloud, as in the 5-5 tie of codes 0 and 3. Codes tied in count go to the lower one, e.g. 12
// before 30. A parcel with no sample gets 999 and counts only as not overlapping.
TEST(ParcelDecision, ClassesFlagsAndBothRules) {
    struct Case {
        const char* name;
        Samples samples;
        const char* truth;
        int first, second, third, riceFlag, classify1, erType;
        PairTally tally;  // what this parcel adds
    };
    const Case cases[] = {
        {"background wins the tie: cloud", {{{0, 5}, {3, 5}, {25, 2}}}, "1",
         99, 3, 25, 99, 1, 0, {0, 1, 0, 0, 0, 1, 0}},
        {"background second", {{{0, 4}, {3, 5}, {25, 2}}}, "1",
         3, 99, 25, 1, 1, 0, {0, 0, 0, 1, 0, 1, 0}},
        {"one code only", {{{7, 9}}}, "1", 7, 99, 99, 1, 1, 0, {0, 0, 0, 1, 0, 1, 0}},
        {"lowest code wins a tie", {{{30, 4}, {12, 4}}}, "0",
         12, 30, 99, 1, 5, 0, {0, 0, 0, 1, 0, 0, 0}},
        {"rice and non-rice equal", {{{0, 3}, {2, 10}, {22, 10}}}, "1",
         2, 22, 99, 1, 5, 0, {0, 0, 0, 1, 0, 0, 0}},
        {"all rice flagged, truth 0", {{{4, 10}}, 6, 0, 4, 0}, "0",
         4, 99, 99, 1, 1, 1, {0, 0, 0, 1, 1, 1, 1}},
        {"more flag 2 than flag 1", {{{4, 10}}, 4, 0, 6, 0}, "1",
         4, 99, 99, 1, 1, 2, {0, 0, 0, 1, 0, 1, 0}},
        {"flags equal", {{{4, 10}}, 5, 0, 5, 0}, "1", 4, 99, 99, 1, 1, 5, {0, 0, 0, 1, 0, 1, 0}},
        {"not all flagged: no error type", {{{4, 10}}, 4, 0, 5, 0}, "0",
         4, 99, 99, 1, 1, 0, {0, 0, 0, 1, 1, 1, 0}},
        {"half flagged: old rule counts", {{{4, 5}, {30, 6}}, 5, 0, 0, 0}, "1",
         30, 4, 99, 0, 0, 0, {0, 0, 0, 1, 1, 1, 0}},
        {"under half flagged", {{{4, 6}, {30, 7}}, 5, 0, 0, 0}, "1",
         30, 4, 99, 0, 0, 0, {0, 0, 0, 1, 0, 1, 0}},
        {"non-rice all flagged, truth 1", {{{30, 8}}, 0, 3, 0, 5}, "1",
         30, 99, 99, 0, 0, 2, {0, 0, 0, 1, 1, 1, 1}},
        {"truth neither 0 nor 1", {{{30, 8}}, 0, 8, 0, 0}, "",
         30, 99, 99, 0, 0, 0, {0, 0, 0, 0, 0, 0, 0}},
        {"background majority", {{{0, 5}, {3, 4}, {30, 4}}}, "1",
         99, 3, 30, 99, 99, 0, {0, 1, 1, 0, 0, 0, 0}},
        {"no sample", {}, "1", 999, 0, 0, 999, 999, 0, {1, 0, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        ParcelCounts counts = CountsOf(c.samples);
        PairTally t;
        // DecideParcel decides parcel 0 of counts against the given truth string and adds what the
        // parcel contributes to t.
        ParcelResult r = DecideParcel(counts, 0, c.truth, t);
        EXPECT_EQ(r.classify, c.first) << c.name;
        EXPECT_EQ(r.firstClass, c.first) << c.name;
        EXPECT_EQ(r.statsClass, c.first) << c.name;
        EXPECT_EQ(r.secondClass, c.second) << c.name;
        EXPECT_EQ(r.thirdClass, c.third) << c.name;
        EXPECT_EQ(r.riceFlag, c.riceFlag) << c.name;
        EXPECT_EQ(r.classify1, c.classify1) << c.name;
        EXPECT_EQ(r.erType, c.erType) << c.name;
        EXPECT_EQ(r.erType1, c.erType) << c.name;
        EXPECT_EQ(r.culture, c.truth) << c.name;
        // Each listed class has a mean of 102 / 255. The codes 99 and 999, and a missing second or
        // third class (0), carry a probability of 0.
        const double mean = 102 / 255.0;
        EXPECT_EQ(r.firstProb, (c.first == 99 || c.first == 999) ? 0 : mean) << c.name;
        EXPECT_EQ(r.secondProb, (c.second == 99 || c.second == 0) ? 0 : mean) << c.name;
        EXPECT_EQ(r.thirdProb, (c.third == 99 || c.third == 0) ? 0 : mean) << c.name;
        EXPECT_EQ(t.nonOverlap, c.tally.nonOverlap) << c.name;
        EXPECT_EQ(t.cloud, c.tally.cloud) << c.name;
        EXPECT_EQ(t.class0Majority, c.tally.class0Majority) << c.name;
        EXPECT_EQ(t.validOld, c.tally.validOld) << c.name;
        EXPECT_EQ(t.misclassifiedOld, c.tally.misclassifiedOld) << c.name;
        EXPECT_EQ(t.validNew, c.tally.validNew) << c.name;
        EXPECT_EQ(t.misclassifiedNew, c.tally.misclassifiedNew) << c.name;
    }
}

TEST(ParcelDecision, MeanProbabilityIsNotAnIntegerDivision) {
    ParcelCounts c(1);
    c.histogram[0][3] = 3;
    c.probabilitySum[0][3] = 200 + 201 + 255;
    c.sum[0] = 3;
    PairTally t;
    // (200 + 201 + 255) / 3 = 218.67, and / 255 gives 0.8575. An integer mean would give 218 / 255
    // = 0.8549.
    EXPECT_DOUBLE_EQ(DecideParcel(c, 0, "1", t).firstProb, 656.0 / 3 / 255.0);
}

TEST(Reports, RatesAndRows) {
    struct Case { double rate; const char* text; };
    const Case cases[] = {{0.5, "0.500000"},     {1.0 / 3, "0.333333"},
                          {2.0 / 3, "0.666667"}, {0.0, "0.000000"},
                          {1.0 / 0.0, "inf"},    {-1.0 / 0.0, "-inf"},
                          {std::nan(""), "nan"}, {-std::nan(""), "nan"},
                          {0.0 / 0.0, "nan"}};
    // Rates print with six decimals. Infinities keep their sign, while any NaN prints "nan"
    // whatever its sign.
    for (const auto& c : cases) EXPECT_EQ(FormatRate(c.rate), c.text) << c.rate;
    PairTally t;
    t.nonOverlap = 2;
    t.cloud = 1;
    t.class0Majority = 3;
    t.validOld = 4;
    t.misclassifiedOld = 1;
    t.validNew = 0;
    t.misclassifiedNew = 0;
    // The bool picks the rule: false takes cloud, validOld and misclassifiedOld; true takes
    // class0Majority, validNew and misclassifiedNew. The fields are misclassified, records, that
    // cloud or background count, nonOverlap, misclassified / (records - nonOverlap - that count),
    // valid, and misclassified / valid: here 1 / (7 - 2 - 1) = 0.25 and 1 / 4.
    EXPECT_EQ(ReportRow("a.lan", "b.shp", 7, t, false), "a.lan,b.shp,1,7,1,2,0.250000,4,0.250000");
    // 0 / (5 - 2 - 3) and 0 / 0 give nan. Once misclassifiedNew is 1, both become 1 / 0, printed
    // inf.
    EXPECT_EQ(ReportRow("a.lan", "b.shp", 5, t, true), "a.lan,b.shp,0,5,3,2,nan,0,nan");
    t.misclassifiedNew = 1;
    EXPECT_EQ(ReportRow("a.lan", "b.shp", 5, t, true), "a.lan,b.shp,1,5,3,2,inf,0,inf");
}

TEST(OverlayNames, DerivedPaths) {
    // The result paths keep the image's stem: the "lan" folder in the image path becomes "shp",
    // "shx" or "dbf". The parcel's own index and table come from its path with "shp" turned into
    // "shx" or "dbf".
    OverlayNames n = OverlayNamesOf("/d/lan/a.lan", "/d/shp/s.shp");
    EXPECT_EQ(n.resultShp, "/d/shp/a.shp");
    EXPECT_EQ(n.resultShx, "/d/shx/a.shx");
    EXPECT_EQ(n.resultDbf, "/d/dbf/a.dbf");
    EXPECT_EQ(n.infoDbf, "/d/dbf/a_info.dbf");
    EXPECT_EQ(n.parcelShx, "/d/shx/s.shx");
    EXPECT_EQ(n.parcelDbf, "/d/dbf/s.dbf");
    // Appends ".dbf" when the name has none, a dot in a folder name not counting, and gives ".dbf"
    // for an upper-case ".DBF".
    EXPECT_EQ(DbfFileOf("/a.b/c"), "/a.b/c.dbf");
    EXPECT_EQ(DbfFileOf("/a/x.DBF"), "/a/x.dbf");
    // Upper-case extensions yield empty names.
    EXPECT_TRUE(OverlayNamesOf("/d/a.LAN", "/d/s.SHP").resultShp.empty());
    EXPECT_TRUE(OverlayNamesOf("/d/a.LAN", "/d/s.SHP").parcelDbf.empty());
}

// Reads back pixel by pixel, as the view's device does.
class PixelReader : public ParcelIndexReader {
public:
    // Forwards each row as n one-pixel reads, so the reference sampling sees the raster pixel by
    // pixel.
    explicit PixelReader(ParcelIndexReader& inner) : inner_(inner) {}
    void ReadRow(int y, int x0, int n, std::uint32_t* out) override {
        for (int i = 0; i < n; ++i) inner_.ReadRow(y, x0 + i, 1, out + i);
    }

private:
    ParcelIndexReader& inner_;
};

TEST(OverlaySampling, FastPathEqualsThePlainLoop) {
    struct Case { double cellSize; int offsetX, offsetY; int width, height; };
    // Cell sizes include fractions and float-rounded values (28.3f, 1.1f). The window offsets
    // place parcels before, across and past the 8 by 6 image.
    const Case cases[] = {{7, -11, -5, 60, 45}, {4, 3, 9, 30, 30}, {1, -2, -2, 25, 20},
                          {20, 15, 5, 80, 70}, {5, 40, 40, 20, 20},
                          // Sizes with a fraction, the last cells of the image included.
                          {28.5, -20, -30, 260, 200}, {2.5, -3, 1, 25, 18},
                          {1.25, -2, -2, 14, 10}, {7.75, 5, -9, 70, 50},
                          {28.3f, 13, -40, 250, 190}, {1.1f, -4, 2, 12, 9}};
    for (const auto& c : cases) {
        OverlayImage image;
        image.rows = 6;
        image.cols = 8;
        image.bands = 9;
        image.cellSize = c.cellSize;
        for (int r = 0; r < image.rows; ++r) {
            // Each line holds the nine bands one after another, 8 bytes each. Band 0 (class, 0 to
            // 45) sits at 0, band 1 (probability) at 8 and band 8 (flag, 0 to 2) at 64; the other
            // bands stay 0.
            std::vector<std::uint8_t> line(9 * 8);
            for (int col = 0; col < 8; ++col) {
                line[col] = static_cast<std::uint8_t>((r * 7 + col * 5) % 46);
                line[8 + col] = static_cast<std::uint8_t>(r * 31 + col);
                line[64 + col] = static_cast<std::uint8_t>((r + col) % 3);
            }
            image.lines.push_back(line);
        }
        ParcelMap map;
        PaintGeometry& g = map.geometry;
        // The origin offsets carry fractions (0.7 and 0.2) that the integer window origin lacks,
        // so both paths meet an alignment that is not whole.
        g.originOffsetX = c.offsetX + 0.7;
        g.originOffsetY = c.offsetY + 0.2;
        g.windowOriginX = c.offsetX;
        g.windowOriginY = c.offsetY;
        g.paintedWidth = c.width;
        g.paintedHeight = c.height;
        const int x = c.offsetX, y = c.offsetY;
        map.polygons = {BoxPoints(x, y, x + c.width / 2, y + c.height),
                        {{x + 3, y + 2}, {x + c.width, y + c.height / 3}, {x + 5, y + c.height}},
                        BoxPoints(x + c.width / 3, y + c.height / 2, x + c.width, y + c.height)};
        g.recordCount = 3;
        // The fast path reads bands of 50 cells, while the reference reads the default raster one
        // pixel at a time.
        BandedParcelRaster fastRaster(map, 50), plainRaster(map);
        PixelReader plainReader(plainRaster);
        ParcelCounts fast(3), plain(3);
        std::ostringstream fastTrace, plainTrace;
        SampleOverlay(image, g, fastRaster, fast, &fastTrace);
        SampleOverlayReference(image, g, plainReader, plain, &plainTrace);
        EXPECT_EQ(fastTrace.str(), plainTrace.str()) << c.cellSize;
        // With cells of 5, the image spans 40 units, so the case at offset 40 may sample nothing;
        // every other case must leave a trace.
        if (c.offsetX < 40) {
            EXPECT_FALSE(fastTrace.str().empty());
        }
        EXPECT_EQ(fast.histogram, plain.histogram);
        EXPECT_EQ(fast.probabilitySum, plain.probabilitySum);
        EXPECT_EQ(fast.sum, plain.sum);
        EXPECT_EQ(fast.sum1er1, plain.sum1er1);
        EXPECT_EQ(fast.sum0er1, plain.sum0er1);
        EXPECT_EQ(fast.sum1er2, plain.sum1er2);
        EXPECT_EQ(fast.sum0er2, plain.sum0er2);
    }
}

}  // namespace
}  // namespace rice

namespace rice {
namespace {

using namespace rice::testing;

TEST(ParcelRaster, RefusesMoreRecordsThanColoursCanName) {
    TempFolder dir("toomany");
    WriteParcels(dir / "big", {{Box(0, 0, 1, 1)}});
    // An index of 16777215 records, every one naming the file's one shape (so the index itself
    // is sound).
    const long long records = 16777215;
    // A .shx file is a 100-byte header followed by 8 bytes per record.
    const long long bytes = 100 + 8 * records;
    {
        std::string shx = Slurp(dir / "big.shx");
        const std::string record = shx.substr(100, 8);
        shx.resize(100);
        shx.reserve(static_cast<std::size_t>(bytes));
        for (long long r = 0; r < records; ++r) shx += record;
        // The header's file length at byte 24 counts 16-bit words, big-endian: (100 + 8 ×
        // 16777215) / 2 = 67108910.
        const std::uint32_t words = static_cast<std::uint32_t>(bytes / 2);
        const char be[4] = {char(words >> 24), char(words >> 16), char(words >> 8), char(words)};
        shx.replace(24, 4, be, 4);
        std::ofstream(dir / "big.shx", std::ios::binary | std::ios::trunc) << shx;
    }
    ParcelMap map;
    ParcelLoad result = LoadParcelMap(dir / "big.shp", 0, 0, map);
    EXPECT_EQ(result, ParcelLoad::kTooManyRecords);
    EXPECT_NE(ParcelLoadMessage(result, dir / "big.shp").find("16777214"), std::string::npos);
}

}  // namespace
}  // namespace rice

namespace rice {
namespace {

using namespace rice::testing;

TEST(OverlayImageRead, BadHeadersAndShortFiles) {
    TempFolder dir("lanread");
    struct Case {
        const char* name;
        std::function<void(std::string&)> damage;  // applied to the file's bytes
        OverlayImageLoad expected;
        int lines;  // lines held when read
    };
    // Writes a 4-byte little-endian value into the header. Columns sit at byte 16 and rows at 20;
    // the band count takes 2 bytes at 8, and the cell size is a float at 120.
    auto set32 = [](std::string& b, size_t at, std::uint32_t v) { PutLe(b, at, v, 4); };
    // The undamaged file holds 9 bands of 2 columns by 3 rows: a 128-byte header and 3 lines of 18
    // bytes. A header announcing 2 × 10^10 cells, or a line past 2^31 bytes, is refused. A file
    // cut within its last line, or right after the header, loads with what it has.
    const Case cases[] = {
        {"whole", [](std::string&) {}, OverlayImageLoad::kOk, 3},
        {"header cut short", [](std::string& b) { b.resize(60); }, OverlayImageLoad::kCannotRead, 0},
        {"empty file", [](std::string& b) { b.clear(); }, OverlayImageLoad::kCannotRead, 0},
        {"negative rows", [&](std::string& b) { set32(b, 20, 0xFFFFFFFF); },
         OverlayImageLoad::kCannotRead, 0},
        {"negative columns", [&](std::string& b) { set32(b, 16, 0x80000000); },
         OverlayImageLoad::kCannotRead, 0},
        {"band count negative", [](std::string& b) { PutLe(b, 8, 0xFFFF, 2); },
         OverlayImageLoad::kTooFewBands, 0},
        {"cell size not a number", [](std::string& b) { PutFloat(b, 120, std::nanf("")); },
         OverlayImageLoad::kCellTooSmall, 0},
        {"cell size infinite", [](std::string& b) { PutFloat(b, 120, INFINITY); },
         OverlayImageLoad::kOk, 3},
        {"last line cut", [](std::string& b) { b.resize(b.size() - 5); }, OverlayImageLoad::kOk, 3},
        {"no cells", [](std::string& b) { b.resize(128); }, OverlayImageLoad::kOk, 0},
        // Announces 2 x 10^10 cells over 18 cells of file: a damaged header, nothing allocated.
        {"huge announced size", [&](std::string& b) { set32(b, 16, 100000); set32(b, 20, 200000); },
         OverlayImageLoad::kCannotRead, 0},
        {"line beyond 2^31 bytes", [&](std::string& b) { set32(b, 16, 0x7FFFFFFF); set32(b, 20, 0); },
         OverlayImageLoad::kCannotRead, 0},
    };
    for (const auto& c : cases) {
        const std::string path = dir / "img.lan";
        // Each cell holds r × 50 + b × 5 + col + 1, so every cell is non-zero and its place can be
        // read from its value.
        WriteLan(path, 9, 2, 3, 0, 10, 5, [](int r, int b, int col) { return r * 50 + b * 5 + col + 1; });
        std::string bytes = Slurp(path);
        c.damage(bytes);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
        OverlayImage image;
        ASSERT_EQ(LoadOverlayImage(path, image), c.expected) << c.name;
        // Line counts are checked only for loads that succeed.
        if (c.expected != OverlayImageLoad::kOk) continue;
        EXPECT_EQ(static_cast<int>(image.lines.size()), c.lines) << c.name;
    }
    // Cells past the end of a short file read as 0.
    const std::string path = dir / "img.lan";
    WriteLan(path, 9, 2, 3, 0, 10, 5, [](int r, int b, int col) { return r * 50 + b * 5 + col + 1; });
    std::string bytes = Slurp(path);
    // Cutting 5 bytes removes bytes 13 to 17 of the last 18-byte line: band 6 column 1 through
    // band 8 column 1.
    bytes.resize(bytes.size() - 5);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    OverlayImage image;
    ASSERT_EQ(LoadOverlayImage(path, image), OverlayImageLoad::kOk);
    // Row 2 band 6 column 0 survives as 100 + 30 + 1, while its neighbour and the whole of band 8
    // read 0. Row 1 is intact.
    EXPECT_EQ(image.Cell(2, 6, 0), 100 + 30 + 1);
    EXPECT_EQ(image.Cell(2, 6, 1), 0);
    EXPECT_EQ(image.Cell(2, 8, 0), 0);
    EXPECT_EQ(image.Cell(1, 8, 1), 50 + 40 + 2);
}

TEST(OverlayPairRun, NumericTruthIsItsFirstCharacter) {
    TempFolder dir("truths");
    // Three parcels, a numeric culture field.
    WriteParcels(dir / "sheet", {{Box(0, 0, 10, 10)}, {Box(10, 0, 20, 10)}, {Box(20, 0, 30, 10)}});
    // Replaces the table with one whose CULTURE field is numeric, holding 10, 0 and 5.
    DBFHandle d = DBFCreate((dir / "sheet.dbf").c_str());
    DBFAddField(d, "CULTURE", FTInteger, 3, 0);
    DBFWriteIntegerAttribute(d, 0, 0, 10);
    DBFWriteIntegerAttribute(d, 1, 0, 0);
    DBFWriteIntegerAttribute(d, 2, 0, 5);
    DBFClose(d);
    WriteLan(dir / "img.lan", 9, 3, 1, 0, 10, 10,
             NineBands([](int, int c) { return ClassCell{c == 1 ? 30 : 3, 255, 2}; }));
    RecordingSink sink;
    OverlayOutcome out = AnalysePair(dir / "img.lan", dir / "sheet.shp", dir.path(), 0, 10, sink);
    EXPECT_TRUE(sink.messages.empty());
    auto rows = DbfRecords(dir / "img.dbf");
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].back(), '1');  // 10 -> "1"
    EXPECT_EQ(rows[1].back(), '0');
    EXPECT_EQ(rows[2].back(), '5');  // kept, though it is no truth
    // Parcels 0 and 1, with truths 1 and 0, are valid; parcel 2's 5 is not. Parcel 1 spans x 10 to
    // 20, as many pixels in column 1 (class 30) as in column 2 (class 3), and the tie goes to code
    // 3.
    EXPECT_EQ(out.tally.validOld, 2);
    EXPECT_EQ(out.tally.misclassifiedOld, 1);  // parcel 1: rice wins the tie under truth 0
}

}  // namespace
}  // namespace rice
