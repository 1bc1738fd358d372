#include <gtest/gtest.h>

#include <shapefil.h>

#include <filesystem>

#include "platform/core/files.h"
#include "platform/testing/temp_folder.h"
#include "workbench/engine/clip.h"
#include "workbench/tests/engine/test_util.h"

namespace rice {
namespace {

using test::MakeHeader;
using test::MakeImage;
using test::ReadBytes;

using test::WriteBoxShapefile;

int SourceCell(int r, int b, int c) { return 1 + r * 16 + c + b * 60; }

// The source's header as a clip carries it over: 10-unit cells, ycell different on purpose.
LanHeader CarriedHeader(int nbands, int cols, int lines, float xmap, float ymap) {
    LanHeader h = MakeHeader(nbands, cols, lines, xmap, ymap, 10, 7);
    h.packType = 3;
    h.startColumn = 5;
    h.startRow = 6;
    h.mapType = 2;
    h.headerClassCount = 9;
    h.areaUnitType = 1;
    h.areaPerCell = 100;
    return h;
}

class ClipTest : public testing::TempFolderTest {
protected:
    // 10 columns x 8 lines, origin (1000, 2000).
    LanImage Source(int nbands) {
        LanHeader h = CarriedHeader(nbands, 10, 8, 1000, 2000);
        h.reserved32[3] = 0x55;  // not carried into the clip
        return MakeImage(h, SourceCell);
    }
};

TEST_F(ClipTest, BoxesOnAndOffTheImage) {
    struct Case {
        const char* what;
        int nbands;
        double minX, minY, maxX, maxY;
        int firstCol, firstLine, cols, lines;
    };
    const Case cases[] = {
        {"on cell boundaries", 1, 1020, 1950, 1060, 1980, 2, 2, 4, 3},
        {"partial edge cells dropped", 1, 1020, 1944.5, 1065.5, 1980, 2, 2, 4, 3},
        {"box corner off the cell grid", 1, 1023, 1951, 1043, 1977, 2, 2, 2, 2},
        {"narrower than a cell", 1, 1021, 1950, 1029, 1980, 2, 2, 0, 3},
        {"reaches past the left and top", 1, 980, 1985, 1020, 2010, -2, -1, 4, 2},
        {"truncated toward zero left of the origin", 1, 985, 1985, 1015, 1995, -1, 0, 3, 1},
        {"reaches past the right and bottom", 1, 1080, 1910, 1120, 1930, 8, 7, 4, 2},
        {"entirely outside", 1, 3000, 500, 3020, 520, 200, 148, 2, 2},
        {"four-band source", 4, 1010, 1960, 1040, 1990, 1, 1, 3, 3},
        {"whole lines", 2, 1000, 1940, 1100, 1980, 0, 2, 10, 4},
        {"whole lines past the bottom", 2, 1000, 1900, 1100, 1940, 0, 6, 10, 4},
        {"the whole image", 4, 1000, 1920, 1100, 2000, 0, 0, 10, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LanImage src = Source(c.nbands);
        std::filesystem::create_directories(Path("shpmaps"));
        std::filesystem::create_directories(Path("lanmaps"));
        WriteBoxShapefile(Path("shpmaps/9420.shp"), c.minX, c.minY, c.maxX, c.maxY);
        RecordingSink sink;
        ClipLanToParcels(src, Path("shpmaps/9420.shp"), sink);
        EXPECT_TRUE(sink.messages.empty());
        auto clip = ReadLanImage(Path("lanmaps/9420.lan"));
        ASSERT_TRUE(clip);

        EXPECT_EQ(clip->header, CarriedHeader(c.nbands, c.cols, c.lines, static_cast<float>(c.minX),
                                              static_cast<float>(c.maxY)));
        std::string bytes = ReadBytes(Path("lanmaps/9420.lan"));
        EXPECT_EQ(bytes.size(), 128u + static_cast<std::size_t>(c.nbands * c.cols * c.lines));
        for (int r = 0; r < c.lines; ++r)
            for (int b = 0; b < c.nbands; ++b)
                for (int col = 0; col < c.cols; ++col) {
                    int sr = c.firstLine + r, sc = c.firstCol + col;
                    int expect = (sr >= 0 && sr < 8 && sc >= 0 && sc < 10) ? static_cast<std::uint8_t>(SourceCell(sr, b, sc)) : 0;
                    EXPECT_EQ(clip->Cell(r, b, col), expect) << r << " " << b << " " << col;
                }

        // Cut again from the source read with only the lines this clip takes: the same bytes.
        ASSERT_TRUE(WriteLanImage(Path("src.lan"), src));
        auto lines = ClipSourceLines(src.header, Path("shpmaps/9420.shp"));
        auto part = ReadLanImageLines(Path("src.lan"), lines ? lines->first : 0, lines ? lines->second : 0);
        ASSERT_TRUE(part);
        ClipLanToParcels(*part, Path("shpmaps/9420.shp"), sink);
        EXPECT_EQ(ReadBytes(Path("lanmaps/9420.lan")), bytes);
        std::filesystem::remove(Path("lanmaps/9420.lan"));
    }
}

// Real cell sizes are not exact in float32: a grid of 28.4999999993 m cells has 28.5 in its
// header. A box on that grid keeps every column and line; one a visible fraction of a cell
// short still loses it.
TEST_F(ClipTest, BoxOnTheTrueGridOfAFloat32CellSize) {
    const double trueCell = 28.4999999993;
    const float xmap = 250000.0f, ymap = 2650000.0f;
    LanImage src = MakeImage(MakeHeader(2, 100, 90, xmap, ymap, 28.5f, 28.5f), SourceCell);
    ASSERT_TRUE(WriteLanImage(Path("src.lan"), src));
    struct Case {
        const char* what;
        double left, top, right, bottom;  // in true cells from the origin, rightwards and down
        int firstCol, firstLine, cols, lines;
    };
    const Case cases[] = {
        {"on the grid", 5, 3, 92, 83, 5, 3, 87, 80},
        {"ending 0.01 cell short", 5, 3, 91.99, 82.99, 5, 3, 86, 79},
        {"starting 0.01 cell in", 5.01, 3.01, 92, 83, 5, 3, 86, 79},
        {"left of and above the origin, on the grid", -2, -4, 10, 6, -2, -4, 12, 10},
        {"reaching past the right and bottom, on the grid", 95, 85, 102, 93, 95, 85, 7, 8},
    };
    std::filesystem::create_directories(Path("shpmaps"));
    std::filesystem::create_directories(Path("lanmaps"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const double minX = xmap + c.left * trueCell, maxX = xmap + c.right * trueCell;
        const double maxY = ymap - c.top * trueCell, minY = ymap - c.bottom * trueCell;
        WriteBoxShapefile(Path("shpmaps/s.shp"), minX, minY, maxX, maxY);
        RecordingSink sink;
        ASSERT_TRUE(ClipLanToParcels(src, Path("shpmaps/s.shp"), sink));
        EXPECT_TRUE(sink.messages.empty());
        auto clip = ReadLanImage(Path("lanmaps/s.lan"));
        ASSERT_TRUE(clip);
        EXPECT_EQ(clip->header.icols, c.cols);
        EXPECT_EQ(clip->header.irows, c.lines);
        EXPECT_EQ(clip->header.xmap, static_cast<float>(minX));
        EXPECT_EQ(clip->header.ymap, static_cast<float>(maxY));
        for (int r = 0; r < c.lines; ++r)
            for (int b = 0; b < 2; ++b)
                for (int col = 0; col < c.cols; ++col) {
                    const int sr = c.firstLine + r, sc = c.firstCol + col;
                    const int want = (sr >= 0 && sr < 90 && sc >= 0 && sc < 100) ? static_cast<std::uint8_t>(SourceCell(sr, b, sc)) : 0;
                    ASSERT_EQ(clip->Cell(r, b, col), want) << r << " " << b << " " << col;
                }
        // The lines a reader of the clip alone needs are the same ones.
        auto lines = ClipSourceLines(src.header, Path("shpmaps/s.shp"));
        ASSERT_TRUE(lines);
        EXPECT_EQ(lines->first, std::max(c.firstLine, 0));
        EXPECT_EQ(lines->second, std::min(c.firstLine + c.lines, 90));
        std::filesystem::remove(Path("lanmaps/s.lan"));
    }
}

// What float32 storage of the header can move a box by is all the clip forgives: a box on the
// true grid keeps its first column or line however far from the origin and whatever origin
// float32 cannot hold, and one 0.002 cell off a boundary is truncated alike near the origin and
// thousands of cells away.
TEST_F(ClipTest, OnlyFloat32StorageIsForgivenAtAnyDistance) {
    struct Case {
        const char* what;
        double trueOrigin;  // ymap for a line case, xmap for a column case
        double trueCell;
        bool lines;         // the offset is on the first line, else on the first column
        int at;             // the boundary, in cells from the origin
        double off;         // cells the box starts before it (towards the origin)
        int first;          // the first column or line the clip must take
    };
    const Case cases[] = {
        {"column 10, on the grid", 200000, 10, false, 10, 0, 10},
        {"column 10, 0.002 cell before", 200000, 10, false, 10, 0.002, 9},
        {"column 4 999, 0.002 cell before", 200000, 10, false, 4999, 0.002, 4998},
        {"column 5 001, on the grid", 200000, 10, false, 5001, 0, 5001},
        {"column 5 001, 0.002 cell before", 200000, 10, false, 5001, 0.002, 5000},
        {"line 1, origin 5000.3 kept as 5000.2998, on the grid", 5000.3, 10, true, 1, 0, 1},
        {"line 1, origin 5000.3, 0.002 cell before", 5000.3, 10, true, 1, 0.002, 0},
        {"line 48, origin 5000.3, 0.002 cell before", 5000.3, 10, true, 48, 0.002, 47},
        {"line 49, origin 5000.3, on the grid", 5000.3, 10, true, 49, 0, 49},
        {"line 49, origin 5000.3, 0.002 cell before", 5000.3, 10, true, 49, 0.002, 48},
        // Kept as 2750000.25: an eighth of a unit, 0.0044 of a 28.5 cell.
        {"line 3, northing 2750000.3 and cells of 28.4999999993, on the grid", 2750000.3, 28.4999999993, true, 3, 0, 3},
        {"line 3, northing 2750000.3, 0.01 cell before", 2750000.3, 28.4999999993, true, 3, 0.01, 2},
    };
    std::filesystem::create_directories(Path("shpmaps"));
    std::filesystem::create_directories(Path("lanmaps"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const int cols = c.lines ? 4 : 5010, rows = c.lines ? 60 : 2;
        const double xorigin = c.lines ? 200000 : c.trueOrigin, yorigin = c.lines ? c.trueOrigin : 200000;
        const float cell = static_cast<float>(c.trueCell);
        LanImage src = MakeImage(MakeHeader(1, cols, rows, static_cast<float>(xorigin),
                                            static_cast<float>(yorigin), cell, cell),
                                 [](int r, int, int col) { return (r * 7 + col) % 251; });
        // Three cells wide and two high, on the true grid but for the offset.
        const double start = c.at - c.off;
        const double minX = xorigin + (c.lines ? 0 : start) * c.trueCell;
        const double maxY = yorigin - (c.lines ? start : 0) * c.trueCell;
        WriteBoxShapefile(Path("shpmaps/s.shp"), minX, maxY - 2 * c.trueCell, minX + 3 * c.trueCell, maxY);
        RecordingSink sink;
        ASSERT_TRUE(ClipLanToParcels(src, Path("shpmaps/s.shp"), sink));
        auto clip = ReadLanImage(Path("lanmaps/s.lan"));
        ASSERT_TRUE(clip);
        ASSERT_EQ(clip->header.icols, 3);
        ASSERT_EQ(clip->header.irows, 2);
        const int firstCol = c.lines ? 0 : c.first, firstLine = c.lines ? c.first : 0;
        for (int r = 0; r < 2; ++r)
            for (int col = 0; col < 3; ++col)
                EXPECT_EQ(clip->Cell(r, 0, col), ((firstLine + r) * 7 + firstCol + col) % 251) << r << " " << col;
        std::filesystem::remove(Path("lanmaps/s.lan"));
    }
}

TEST_F(ClipTest, OutputPathAndFailures) {
    LanImage src = Source(1);
    EXPECT_EQ(ClippedLanPath("/d/shp/9420.shp"), "/d/lan/9420.lan");
    EXPECT_EQ(ClippedLanPath("/d/shpshp/a.shp"), "/d/lanlan/a.lan");
    EXPECT_EQ(ClippedLanPath("/d/SHP/a.SHP"), std::nullopt);

    // The parcel file's own folder has "shp" in it, the renamed one does not exist.
    std::filesystem::create_directories(Path("shp"));
    WriteBoxShapefile(Path("shp/a.shp"), 1000, 1950, 1030, 2000);
    RecordingSink missingFolder;
    ClipLanToParcels(src, Path("shp/a.shp"), missingFolder);
    EXPECT_EQ(missingFolder.messages, std::vector<std::string>{"錯誤類型0005" + Path("lan/a.lan")});
    EXPECT_FALSE(FileExists(Path("lan")));

    // Upper-case extension: nothing to rename, so the shapefile must stay untouched.
    std::filesystem::create_directories(Path("maps"));
    WriteBoxShapefile(Path("maps/b.shp"), 1000, 1950, 1030, 2000);
    std::filesystem::rename(Path("maps/b.shp"), Path("maps/b.SHP"));
    std::filesystem::rename(Path("maps/b.shx"), Path("maps/b.SHX"));
    std::string before = ReadBytes(Path("maps/b.SHP"));
    RecordingSink upper;
    ClipLanToParcels(src, Path("maps/b.SHP"), upper);
    EXPECT_EQ(upper.messages, std::vector<std::string>{"錯誤類型0005" + Path("maps/b.SHP")});
    EXPECT_EQ(ReadBytes(Path("maps/b.SHP")), before);

    RecordingSink missing;
    ClipLanToParcels(src, Path("maps/none.shp"), missing);
    EXPECT_EQ(missing.messages, std::vector<std::string>{"錯誤類型0004" + Path("maps/none.shp")});
    EXPECT_FALSE(FileExists(Path("maps/none.lan")));

    // A box in other map units, so far off that no header could hold the counts.
    WriteBoxShapefile(Path("maps/far.shp"), -1e12, 0, 1e12, 1);
    RecordingSink far;
    ClipLanToParcels(src, Path("maps/far.shp"), far);
    EXPECT_EQ(far.messages, std::vector<std::string>{"錯誤類型0004" + Path("maps/far.shp")});
    EXPECT_FALSE(FileExists(Path("maps/far.lan")));
}

// A parcel file the system fails to read is no damaged one: the clip's own message, then the
// file that could not be read; no clip is written and an earlier one stays.
TEST_F(ClipTest, AParcelFileThatCannotBeReadIsNamedAfterTheCode) {
    LanImage src = Source(1);
    std::filesystem::create_directories(Path("shp"));
    std::filesystem::create_directories(Path("lan"));
    WriteBoxShapefile(Path("shp/c.shp"), 1000, 1950, 1030, 2000);
    const std::string earlier = "an earlier clip";
    struct Case {
        const char* what;
        std::string file;
        std::uint64_t bad;
    };
    const Case cases[] = {
        {".shp header", Path("shp/c.shp"), 0},
        {".shx header", Path("shp/c.shx"), 40},
        {".shx records", Path("shp/c.shx"), 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(WriteFileAtomic(Path("lan/c.lan"), earlier));
        RecordingSink sink;
        {
            ScopedReadFaults sector(ScopedReadFaults::At(c.file, c.bad));
            EXPECT_FALSE(ClipLanToParcels(src, Path("shp/c.shp"), sink));
        }
        EXPECT_EQ(sink.messages, (std::vector<std::string>{"錯誤類型0004" + Path("shp/c.shp"), CannotReadFileMessage(c.file)}));
        EXPECT_EQ(ReadBytes(Path("lan/c.lan")), earlier);
    }
    RecordingSink sound;
    EXPECT_TRUE(ClipLanToParcels(src, Path("shp/c.shp"), sound));
    EXPECT_TRUE(sound.messages.empty());
}

}  // namespace
}  // namespace rice
