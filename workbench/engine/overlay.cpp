/*
 * Samples a classified image under each painted parcel, decides every parcel's leading classes and
 * rice verdict against its ground truth, and writes the results. AnalyseOverlayPair runs the steps
 * in order: name and vet the outputs, load the image, read each parcel's CULTURE, open the five
 * output files, copy the parcel shape and index files, sample into ParcelCounts while writing the
 * trace, decide and write both tables, commit, and append the report rows. Band 0 of a cell holds
 * the class code, band 1 its probability and band 8 its flag. ParcelCounts carries the counts from
 * sampling to DecideParcel, and PairTally totals the decisions for the reports.
 */
#include "workbench/engine/overlay.h"

#include <shapefil.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>
#include <optional>
#include <streambuf>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/core/atomic_dbf.h"
#include "platform/core/encoding.h"
#include "platform/core/exit.h"
#include "platform/core/files.h"
#include "platform/core/paths.h"
#include "workbench/engine/overlay_image.h"
#include "workbench/engine/shape_open.h"

namespace rice {

namespace {

// The flag band is the ninth band; LoadImage refuses an image with fewer bands, so this band
// always exists.
constexpr int kFlagBand = 8;

// Codes 1 to 20 count as rice and 21 to 40 as non-rice; code 0 and codes above 40 are neither.
bool IsRice(int code) { return code >= 1 && code <= 20; }
bool IsNonRice(int code) { return code >= 21 && code <= 40; }

// Division in C++ truncates toward zero, so a negative quotient with a remainder is lowered by
// one: -7 / 2 gives -3 with remainder -1, the signs differ, and the result is -4.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

// Appends "c," for every class code, fast: the trace holds one entry per sample.
struct CodeText {
    // Each entry holds up to three digits and a comma, with no terminating null; `size` gives the
    // length to copy.
    char text[256][5];
    unsigned char size[256];
    // to_chars writes the digits into the first four bytes and the comma goes right after them:
    // code 17 gives "17," with size 3, and code 200 gives "200," with size 4.
    CodeText() {
        for (int c = 0; c < 256; ++c) {
            auto r = std::to_chars(text[c], text[c] + 4, c);
            *r.ptr = ',';
            size[c] = static_cast<unsigned char>(r.ptr - text[c] + 1);
        }
    }
};
// Built once, on the first call, as a function-local static.
const CodeText& Codes() {
    static const CodeText codes;
    return codes;
}

// Adds one sample of cell (row, col) to parcel j. It reads the class from band 0, the probability
// from band 1 and the flag from band 8. The class code indexes the 256-entry trace table.
void Count(const OverlayImage& image, ParcelCounts& counts, std::uint32_t j, int row, int col,
           std::string* line) {
    int c = image.Cell(row, 0, col);
    int p = image.Cell(row, 1, col);
    int f = image.Cell(row, kFlagBand, col);
    if (line) line->append(Codes().text[c], Codes().size[c]);
    counts.sum[j] += 1;
    // Codes above 40 have no slot: they count in SUM (and the trace) only.
    if (c >= kClassSlots) return;
    counts.histogram[j][c] += 1;
    counts.probabilitySum[j][c] += p;
    // Only flags 1 and 2 are counted, and only for rice or non-rice codes; code 0 is in the
    // histogram but in neither flag count.
    if (f == 1) {
        if (IsRice(c)) counts.sum1er1[j] += 1;
        else if (IsNonRice(c)) counts.sum0er1[j] += 1;
    } else if (f == 2) {
        if (IsRice(c)) counts.sum1er2[j] += 1;
        else if (IsNonRice(c)) counts.sum0er2[j] += 1;
    }
}

// False when the line could not be written.
bool EndLine(std::string& line, std::ostream* trace) {
    // With no trace nothing was appended to the line, so there is nothing to write.
    if (!trace) return true;
    // Each image row ends a trace line with CRLF, even when no sample on it fell in a parcel.
    line += "\r\n";
    trace->write(line.data(), static_cast<std::streamsize>(line.size()));
    // Flushing per row makes a failed write show in good() at once, so sampling stops on the row
    // that failed.
    trace->flush();
    line.clear();
    return trace->good();
}

// The cell of one axis that holds a logical value v, floor((v + h) / cs), in exact integers.
// A whole size takes h = cs / 2 by integer division. A size with a fraction is a float32,
// M / 2^e with M odd and 1 <= e <= 23 (cs is at least 1), so that
// (v + cs / 2) / cs = (2^(e+1) v + M) / 2M: no rounding shifts a cell boundary.
class CellLookup {
public:
    // Worked case for 2.5: frexp gives 0.625 and exponent 2, so m = 10485760 and e = 22. Halving
    // to an odd m gives 5 and e = 1. Then scale 4, half 5 and divisor 10, and Of(v) = floor((4v +
    // 5) / 10) = floor((v + 1.25) / 2.5).
    explicit CellLookup(double cellSize) {
        // The loader refuses sizes below 1 and caps the large ones; a divisor stays above 0.
        double cs = static_cast<float>(cellSize);
        // Clamping to [1, 2^31 - 1] keeps the divisor positive and lets the whole branch cast to
        // int64 without overflow.
        cs = std::min(2147483647.0, std::max(1.0, cs));
        // Whole case, cs = 3: half 1 and divisor 3, with scale left at 1, so Of(v) = floor((v + 1)
        // / 3).
        if (cs == std::trunc(cs)) {
            divisor_ = static_cast<std::int64_t>(cs);
            half_ = divisor_ / 2;
            return;
        }
        int exponent = 0;
        const double fraction = std::frexp(cs, &exponent);  // cs = fraction 2^exponent
        // The fraction lies in [0.5, 1) and carries at most 24 significant bits after the float
        // cast, so scaling by 2^24 gives an exact integer.
        std::int64_t m = static_cast<std::int64_t>(std::ldexp(fraction, 24));
        int e = 24 - exponent;
        // Removing the factors of two makes m odd. Because cs is not whole, e stays at least 1
        // here.
        while (m % 2 == 0) {
            m /= 2;
            --e;
        }
        scale_ = std::int64_t{1} << (e + 1);
        half_ = m;
        divisor_ = 2 * m;
    }
    // |v| stays below 2^33 (an offset and an extent of int), so v 2^24 fits.
    std::int64_t Of(std::int64_t v) const { return FloorDiv(v * scale_ + half_, divisor_); }
    // Values t in [0, extent) whose cell Of(offset + t) lies in [0, cells).
    std::pair<std::int64_t, std::int64_t> Sampled(std::int64_t offset, std::int64_t cells,
                                                  std::int64_t extent) const {
        const std::int64_t first = -FloorDiv(half_, scale_);  // least v of cell 0
        const std::int64_t end = -FloorDiv(half_ - cells * divisor_, scale_);  // of cell `cells`
        // For cs = 3, first is -1 and end is 3·cells - 1, since Of(-1) = 0 and Of(3·cells - 1) =
        // cells. Subtracting the offset and clipping to [0, extent) leaves the painted values
        // whose cell is in the image. An empty range comes back as [lo, lo).
        const std::int64_t lo = std::max<std::int64_t>(0, first - offset);
        const std::int64_t hi = std::min<std::int64_t>(extent, end - offset);
        return {lo, std::max(lo, hi)};
    }

private:
    // Of computes floor((v·scale_ + half_) / divisor_); scale_ stays 1 for whole sizes.
    std::int64_t scale_ = 1;
    std::int64_t half_ = 0;
    std::int64_t divisor_ = 1;
};

// Lets Dbf close a table when it leaves scope or is reset.
struct DbfCloser {
    void operator()(DBFInfo* h) const { DBFClose(h); }
};
using Dbf = std::unique_ptr<DBFInfo, DbfCloser>;

// Trims spaces only; a string of nothing but spaces gives "".
std::string TrimBlanks(const std::string& s) {
    size_t b = s.find_first_not_of(' ');
    if (b == std::string::npos) return "";
    size_t e = s.find_last_not_of(' ');
    return s.substr(b, e - b + 1);
}

// Puts "_info" before the last four characters: "out/a.dbf" gives "out/a_info.dbf". A string
// shorter than four characters gets it at the front.
std::string InsertInfo(const std::string& dbf) {
    size_t at = dbf.size() >= 4 ? dbf.size() - 4 : 0;
    return dbf.substr(0, at) + "_info" + dbf.substr(at);
}

}  // namespace

// One slot per record in every counter, each starting at zero.
ParcelCounts::ParcelCounts(int records)
    : histogram(static_cast<size_t>(records)),
      probabilitySum(static_cast<size_t>(records)),
      sum(static_cast<size_t>(records)),
      sum1er1(static_cast<size_t>(records)),
      sum0er1(static_cast<size_t>(records)),
      sum1er2(static_cast<size_t>(records)),
      sum0er2(static_cast<size_t>(records)) {
    for (auto& h : histogram) h.fill(0);
    for (auto& p : probabilitySum) p.fill(0);
}

// Fast path. Sampled limits the rows and columns to those whose image cell lies inside the image,
// so the inner loop needs no bounds checks. Of is monotone, so the columns form one run that
// ReadRow fetches in a single call per row. colOf maps each of them to its image column once.
bool SampleOverlay(const OverlayImage& image, const PaintGeometry& g, ParcelIndexReader& reader,
                   ParcelCounts& counts, std::ostream* trace) {
    const CellLookup cell(image.cellSize);
    const std::int64_t ox = TruncToInt(g.originOffsetX);
    const std::int64_t oy = TruncToInt(g.originOffsetY);
    auto [y0, y1] = cell.Sampled(oy, image.rows, g.paintedHeight);
    auto [x0, x1] = cell.Sampled(ox, image.cols, g.paintedWidth);
    const int n = static_cast<int>(x1 - x0);
    std::vector<std::uint32_t> records(static_cast<size_t>(n));
    std::vector<int> colOf(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) colOf[i] = static_cast<int>(cell.Of(ox + x0 + i));
    // A record number at or past recordCount means no parcel was painted there; it puts "*," in
    // the trace and counts nowhere.
    const std::uint32_t count = static_cast<std::uint32_t>(g.recordCount);
    std::string line;
    std::string* tl = trace ? &line : nullptr;
    for (std::int64_t y = y0; y < y1; ++y) {
        int row = static_cast<int>(cell.Of(oy + y));
        if (n > 0) reader.ReadRow(static_cast<int>(oy + y), static_cast<int>(ox + x0), n,
                                  records.data());
        for (int i = 0; i < n; ++i) {
            std::uint32_t j = records[i];
            if (j >= count) {
                if (tl) line += "*,";
                continue;
            }
            Count(image, counts, j, row, colOf[i], tl);
        }
        // Only rows in [y0, y1) end a trace line, the same rows SampleOverlayReference ends.
        if (!EndLine(line, trace)) return false;
    }
    return true;
}

// Visits every painted pixel one at a time and reads one record number per call. It skips a row or
// column whose image cell is out of range, without a trace mark; a skipped row ends no trace line.
bool SampleOverlayReference(const OverlayImage& image, const PaintGeometry& g,
                            ParcelIndexReader& reader, ParcelCounts& counts,
                            std::ostream* trace) {
    // In doubles, as the rule reads: exact for the sizes and extents it is compared on.
    const double cs = image.cellSize;
    // Same half as CellLookup: 1 for a size of 3, and 1.25 for 2.5.
    const double h = cs == std::floor(cs) ? std::floor(cs / 2) : cs / 2;
    const double ox = TruncToInt(g.originOffsetX);
    const double oy = TruncToInt(g.originOffsetY);
    std::string line;
    std::string* tl = trace ? &line : nullptr;
    for (int y = 0; y < g.paintedHeight; ++y) {
        const double row = std::floor((oy + h + y) / cs);
        if (row < 0 || row >= image.rows) continue;
        for (int x = 0; x < g.paintedWidth; ++x) {
            const double col = std::floor((ox + h + x) / cs);
            if (col < 0 || col >= image.cols) continue;
            std::uint32_t j = 0;
            reader.ReadRow(static_cast<int>(oy + y), static_cast<int>(ox + x), 1, &j);
            if (j >= static_cast<std::uint32_t>(g.recordCount)) {
                if (tl) line += "*,";
                continue;
            }
            Count(image, counts, j, static_cast<int>(row), static_cast<int>(col), tl);
        }
        if (!EndLine(line, trace)) return false;
    }
    return true;
}

// Parcel r gets SUM from its samples, then its three most frequent codes, then two verdicts
// against truth. Each verdict adds to its own counts in tally.
ParcelResult DecideParcel(const ParcelCounts& counts, int r, const std::string& truth,
                          PairTally& tally) {
    ParcelResult out;
    out.culture = truth;
    // A parcel with no samples gets 999 in every class field and counts as not overlapping.
    if (counts.sum[r] <= 0) {
        tally.nonOverlap += 1;
        out.classify = out.firstClass = out.riceFlag = out.classify1 = 999;
        out.statsClass = 999;
        return out;
    }
    std::array<std::int64_t, kClassSlots> hist = counts.histogram[r];
    const std::int64_t none = hist[0];
    std::int64_t rice = 0, nonRice = 0;
    for (int c = 1; c <= 20; ++c) rice += hist[c];
    for (int c = 21; c <= 40; ++c) nonRice += hist[c];
    // Strictly larger only: the lowest code wins a tie, and nothing left gives code 0.
    auto take = [&hist](std::int64_t& found) {
        int best = 0;
        std::int64_t bestCount = 0;
        for (int c = 0; c < kClassSlots; ++c)
            if (hist[c] > bestCount) { best = c; bestCount = hist[c]; }
        hist[best] = 0;
        found = bestCount;
        return best == 0 ? 99 : best;
    };
    std::int64_t n1 = 0, n2 = 0, n3 = 0;
    int first = take(n1);
    int second = take(n2);
    int third = take(n3);
    // The mean of band 1 over the n samples of that code, divided by 255.
    auto mean = [&](int code, std::int64_t n) {
        return static_cast<double>(counts.probabilitySum[r][code]) / static_cast<double>(n) /
               255.0;
    };
    out.classify = out.firstClass = out.statsClass = first;
    // A leading code 0, or no counted sample at all, counts as cloud and leaves firstProb unset.
    if (first == 99) tally.cloud += 1;
    else out.firstProb = mean(first, n1);
    out.secondClass = second;
    if (second != 99) out.secondProb = mean(second, n2);
    out.thirdClass = third;
    if (third != 99) out.thirdProb = mean(third, n3);
    out.riceFlag = IsRice(first) ? 1 : IsNonRice(first) ? 0 : 99;
    // Class 0 has to outnumber both groups strictly; otherwise the larger group gives 1 or 0, and
    // a tie gives 5.
    if (none > rice && none > nonRice) {
        out.classify1 = 99;
        tally.class0Majority += 1;
    } else {
        out.classify1 = rice > nonRice ? 1 : rice < nonRice ? 0 : 5;
    }
    const bool truthKnown = truth == "0" || truth == "1";
    // New rule. Flagged samples of the winning group are part of that group's count, so a + b
    // reaches n only when every sample of the winner carries flag 1 or 2. Only then is the parcel
    // checked against truth and given an error type: 1 or 2 for the flag with more samples, 5 on a
    // tie.
    if ((out.classify1 == 0 || out.classify1 == 1) && truthKnown) {
        tally.validNew += 1;
        const bool riceWon = out.classify1 == 1;
        std::int64_t a = riceWon ? counts.sum1er1[r] : counts.sum0er1[r];
        std::int64_t b = riceWon ? counts.sum1er2[r] : counts.sum0er2[r];
        std::int64_t n = riceWon ? rice : nonRice;
        if (a + b >= n) {
            if ((riceWon && truth == "0") || (!riceWon && truth == "1"))
                tally.misclassifiedNew += 1;
            out.erType1 = out.erType = a > b ? 1 : a < b ? 2 : 5;
        }
    }
    // Old rule. It uses the leading code and needs at least half of SUM flagged, by integer
    // division: SUM 5 needs 2 flagged samples.
    if (first >= 1 && first <= 40 && truthKnown) {
        tally.validOld += 1;
        std::int64_t flagged =
            counts.sum1er1[r] + counts.sum0er1[r] + counts.sum1er2[r] + counts.sum0er2[r];
        if (flagged >= counts.sum[r] / 2) {
            if ((IsRice(first) && truth == "0") || (IsNonRice(first) && truth == "1"))
                tally.misclassifiedOld += 1;
        }
    }
    return out;
}

// Fixed notation with six decimals, 0.25 giving "0.250000". NaN and infinities are spelled out, as
// a zero denominator in ReportRow gives them. 400 bytes hold the longest fixed double.
std::string FormatRate(double rate) {
    if (std::isnan(rate)) return "nan";
    if (std::isinf(rate)) return rate > 0 ? "inf" : "-inf";
    char buf[400];
    auto r = std::to_chars(buf, buf + sizeof buf, rate, std::chars_format::fixed, 6);
    return std::string(buf, r.ptr);
}

// Nine columns, one for each field that ReportRow writes.
const char* const kReportHeader =
    "Lan影像檔案名稱,坵塊檔案名稱,誤推坵塊數,總坵塊數,坵塊數-雲,坵塊數-非疊合,誤推率,"
    "有效總坵塊數,誤推率(new)\n";

// newRule chooses the new rule's tallies, with class0Majority in the third count column; otherwise
// the old rule's, with cloud there. Both rates are double divisions, so a zero denominator gives
// inf or nan rather than a fault.
std::string ReportRow(const std::string& lanPath, const std::string& parcelPath, int records,
                      const PairTally& t, bool newRule) {
    const double rec = records;
    std::string row = lanPath + "," + parcelPath + ",";
    if (!newRule) {
        double rate1 = t.misclassifiedOld / (rec - t.nonOverlap - t.cloud);
        double rate3 = t.misclassifiedOld / static_cast<double>(t.validOld);
        row += std::to_string(t.misclassifiedOld) + "," + std::to_string(records) + "," +
               std::to_string(t.cloud) + "," + std::to_string(t.nonOverlap) + "," +
               FormatRate(rate1) + "," + std::to_string(t.validOld) + "," + FormatRate(rate3);
    } else {
        double rate2 = t.misclassifiedNew / (rec - t.class0Majority - t.nonOverlap);
        double rate4 = t.misclassifiedNew / static_cast<double>(t.validNew);
        row += std::to_string(t.misclassifiedNew) + "," + std::to_string(records) + "," +
               std::to_string(t.class0Majority) + "," + std::to_string(t.nonOverlap) + "," +
               FormatRate(rate2) + "," + std::to_string(t.validNew) + "," + FormatRate(rate4);
    }
    return row;
}

std::string DbfFileOf(const std::string& path) { return ShapefileStem(path) + ".dbf"; }

// The match is case-sensitive. A path without lowercase "lan" or "shp" leaves its names empty, and
// PairPathsOf refuses the pair for that.
OverlayNames OverlayNamesOf(const std::string& lanPath, const std::string& parcelPath) {
    OverlayNames n;
    if (lanPath.find("lan") != std::string::npos) {
        n.resultShp = ReplaceAll(lanPath, "lan", "shp");
        n.resultShx = ReplaceAll(lanPath, "lan", "shx");
        n.resultDbf = ReplaceAll(lanPath, "lan", "dbf");
        n.infoDbf = InsertInfo(n.resultDbf);
    }
    if (parcelPath.find("shp") != std::string::npos) {
        n.parcelShx = ReplaceAll(parcelPath, "shp", "shx");
        n.parcelDbf = ReplaceAll(parcelPath, "shp", "dbf");
    }
    return n;
}


namespace {

// The two dBASE tables, field by field in file order.
struct FieldDef {
    const char* name;
    DBFFieldType type;
    int width, decimals;
};

// The enum values are field indexes, so their order must match kInfoFields; CreateTable rejects a
// table whose field lands at any other index.
enum InfoField {
    kInfoSum, kInfoSum1Er1, kInfoSum0Er1, kInfoSum1Er2, kInfoSum0Er2,
    kInfoCulture, kInfoClass, kInfoErrorType, kInfoFieldCount
};
constexpr FieldDef kInfoFields[kInfoFieldCount] = {
    {"SUM", FTInteger, 10, 0},      {"SUM_1ER1", FTInteger, 10, 0},
    {"SUM_0ER1", FTInteger, 10, 0}, {"SUM_1ER2", FTInteger, 10, 0},
    {"SUM_0ER2", FTInteger, 10, 0}, {"CULTURE", FTInteger, 1, 0},
    {"CLASS", FTInteger, 3, 0},     {"ErrorType", FTInteger, 1, 0},
};

// Indexes into kResultFields, in the same order.
enum ResultField {
    kClassify, kErType, kFirstClass, kFirstProb, kSecondClass, kSecondProb, kThirdClass,
    kThirdProb, kRiceFlag, kClassify1, kErType1, kCulture, kResultFieldCount
};
constexpr FieldDef kResultFields[kResultFieldCount] = {
    {"classify", FTInteger, 3, 0},  {"ER_TYPE", FTInteger, 1, 0},
    {"1ST_CLASS", FTInteger, 3, 0}, {"1ST_PROB", FTDouble, 10, 3},
    {"2ND_CLASS", FTInteger, 3, 0}, {"2ND_PROB", FTDouble, 10, 3},
    {"3RD_CLASS", FTInteger, 3, 0}, {"3RD_PROB", FTDouble, 10, 3},
    {"RiceFlag", FTInteger, 3, 0},  {"classify1", FTInteger, 3, 0},
    {"ER_TYPE1", FTInteger, 1, 0},  {"CULTURE", FTString, 1, 0},
};

// The paths of one pair: its inputs and its outputs.
struct PairPaths {
    OverlayNames names;
    std::string trace, report, reportNew;
};

// Names the outputs and refuses, before anything is written, a pair whose outputs could land
// on an input of the run.
std::optional<PairPaths> PairPathsOf(const OverlayPair& pair, MessageSink& sink) {
    PairPaths p;
    p.names = OverlayNamesOf(pair.lanPath, pair.parcelPath);
    if (p.names.resultShp.empty()) {
        sink.ShowMessage("分類後影像檔路徑中沒有小寫的 lan，無法命名輸出檔: " + pair.lanPath);
        return std::nullopt;
    }
    if (p.names.parcelDbf.empty()) {
        sink.ShowMessage("坵塊檔路徑中沒有小寫的 shp，無法找到其 shx 與 dbf: " + pair.parcelPath);
        return std::nullopt;
    }
    p.trace = JoinPath(pair.reportFolder, "recordPix.txt");
    p.report = JoinPath(pair.reportFolder, "Report.csv");
    p.reportNew = JoinPath(pair.reportFolder, "Report_new.csv");
    // Each output is checked against this pair's own inputs and, when given, against every input
    // of the run.
    const RunInputs own({pair.lanPath}, {pair.parcelPath});
    const std::string outputs[] = {p.names.resultShp, p.names.resultShx,
                                   DbfFileOf(p.names.resultDbf), DbfFileOf(p.names.infoDbf),
                                   p.trace, p.report, p.reportNew};
    for (const auto& o : outputs)
        if (own.Holds(o) || (pair.runInputs && pair.runInputs->Holds(o))) {
            sink.ShowMessage("輸出檔會覆蓋輸入檔，此組不處理: " + o);
            return std::nullopt;
        }
    return p;
}

// A read error shows the system's message and then the general one; the other failures each show
// one message.
bool LoadImage(const std::string& lan, OverlayImage& image, MessageSink& sink) {
    switch (LoadOverlayImage(lan, image)) {
        case OverlayImageLoad::kOk: return true;
        case OverlayImageLoad::kReadError:
            sink.ShowMessage(CannotReadFileMessage(lan));
            [[fallthrough]];
        case OverlayImageLoad::kCannotRead:
            sink.ShowMessage("無法讀取分類後影像檔: " + lan);
            return false;
        case OverlayImageLoad::kTooFewBands:
            sink.ShowMessage("分類後影像檔的波段數少於 9: " + lan);
            return false;
        case OverlayImageLoad::kCellTooSmall:
            sink.ShowMessage("分類後影像檔的格網大小小於 1: " + lan);
            return false;
    }
    // Reached only for a value outside the listed cases.
    return false;
}

// CULTURE of every parcel from the parcel file's own table. A table that cannot be opened
// ends the process, as it always has, and so does one the system fails to read (named after
// the usual message): a value it lost is never taken for an empty one. It is read before any
// output is begun, so nothing is left behind.
std::vector<std::string> ReadGroundTruth(const std::string& parcelDbf, int records,
                                         MessageSink& sink) {
    // Records past the table's own count keep "".
    std::vector<std::string> truth(static_cast<size_t>(records));
    auto cannotOpen = [&](const std::string& unread) {
        sink.ShowMessage("DBF Source FILE OPEN FAIL!");
        if (!unread.empty()) sink.ShowMessage(CannotReadFileMessage(unread));
        EndProcess(1);
    };
    std::string unread;
    Dbf source(OpenTableForReading(parcelDbf, &unread));  // a pipe in its place never blocks
    if (!source) cannotOpen(unread);
    // The shapelib field lookup ignores case.
    int field = DBFGetFieldIndex(source.get(), "culture");
    if (field < 0) {
        sink.ShowMessage("找不到地真資料欄位!");
        return truth;
    }
    const int stored = DBFGetRecordCount(source.get());
    for (int r = 0; r < records && r < stored; ++r) {
        // The library reuses its buffer on the next read: copy at once.
        const char* raw = DBFReadStringAttribute(source.get(), r, field);
        std::string value = TrimBlanks(raw ? std::string(raw) : std::string());
        // The one-byte field keeps a one-byte character only; half of a double-byte
        // character would be corrupt text.
        if (!value.empty() && static_cast<unsigned char>(value[0]) < 0x80)
            truth[r] = value.substr(0, 1);
    }
    // Checked after all the reads, so a read the system failed ends the process instead of passing
    // as blank values.
    if (unread = UnreadFileOf(source.get()); !unread.empty()) cannotOpen(unread);
    return truth;
}

// The trace written through the pair's writer.
class FileStreamBuf : public std::streambuf {
public:
    // No buffer is set, so every character or block goes straight to the file. A failed Write
    // returns eof or 0, the ostream sets badbit, and EndLine sees it.
    explicit FileStreamBuf(AtomicFile& file) : file_(file) {}

protected:
    int_type overflow(int_type c) override {
        // Flushing with eof has nothing to write, and returning not_eof reports success.
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        char ch = traits_type::to_char_type(c);
        return file_.Write(&ch, 1) ? c : traits_type::eof();
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        return file_.Write(s, static_cast<size_t>(n)) ? n : 0;
    }

private:
    AtomicFile& file_;
};

// Every file of a pair but the reports. They are built in temporaries and put in place
// together at the end, so a failure or a kill leaves each one as it was before the pair.
struct PairFiles {
    // all lists the five files in the order that Error checks them and that CommitTogether
    // receives them.
    AtomicFile shp, shx, info, result, trace;
    AtomicFile* all[5] = {&shp, &shx, &info, &result, &trace};

    // Stops at the first file that fails to open, which leaves its message for Error.
    bool Open(const PairPaths& p) {
        return shp.Open(p.names.resultShp) && shx.Open(p.names.resultShx) &&
               info.Open(DbfFileOf(p.names.infoDbf)) &&
               result.Open(DbfFileOf(p.names.resultDbf)) && trace.Open(p.trace);
    }
    // The message of the first file that failed.
    std::string Error() const {
        // Falls back to a general write message naming the shape file when no file recorded an
        // error.
        for (const AtomicFile* f : all)
            if (!f->Error().empty()) return f->Error();
        return CannotWriteFileMessage(shp.Path());
    }
};

// Copies `from` into `to`: "" when done, else the message naming the file that failed.
std::string CopyInto(AtomicFile& to, const std::string& from) {
    // Returns a message when the file cannot be opened, and closes it on every path after that.
    std::FILE* in = OpenRegularFile(from);
    if (!in) return CannotOpenFileMessage(from);
    std::vector<std::uint8_t> buf(65536);
    std::string error;
    for (std::uint64_t at = 0;;) {
        const std::optional<std::size_t> got = ReadFully(::fileno(in), buf.data(), buf.size(), at);
        if (!got) {
            error = CannotReadFileMessage(from);
            break;
        }
        if (*got > 0 && !to.Write(buf.data(), *got)) {
            error = to.Error().empty() ? CannotWriteFileMessage(to.Path()) : to.Error();
            break;
        }
        // A short read ends the copy. A file that is an exact multiple of 64 KiB takes one more
        // read of 0 bytes.
        if (*got < buf.size()) break;  // the end of the file
        at += *got;
    }
    std::fclose(in);
    return error;
}

// Returns an empty Dbf if the table cannot be made or a field lands at an index other than its
// place in `fields`.
Dbf CreateTable(AtomicFile& file, const FieldDef* fields, int count) {
    Dbf table(CreateDbfIn(file));
    if (!table) return table;
    for (int i = 0; i < count; ++i)
        if (DBFAddField(table.get(), fields[i].name, fields[i].type, fields[i].width,
                        fields[i].decimals) != i)
            return Dbf();
    return table;
}

void WriteParcelRecord(DBFInfo* info, DBFInfo* result, int r, const ParcelCounts& counts,
                       const ParcelResult& p) {
    // The SUM counters are int64 and are narrowed to int for the table.
    DBFWriteIntegerAttribute(info, r, kInfoSum, static_cast<int>(counts.sum[r]));
    DBFWriteIntegerAttribute(info, r, kInfoSum1Er1, static_cast<int>(counts.sum1er1[r]));
    DBFWriteIntegerAttribute(info, r, kInfoSum0Er1, static_cast<int>(counts.sum0er1[r]));
    DBFWriteIntegerAttribute(info, r, kInfoSum1Er2, static_cast<int>(counts.sum1er2[r]));
    DBFWriteIntegerAttribute(info, r, kInfoSum0Er2, static_cast<int>(counts.sum0er2[r]));
    // CULTURE and ErrorType in the info table are always written as 0; the ground truth goes only
    // to the result table.
    DBFWriteIntegerAttribute(info, r, kInfoCulture, 0);
    DBFWriteIntegerAttribute(info, r, kInfoClass, p.statsClass);
    DBFWriteIntegerAttribute(info, r, kInfoErrorType, 0);
    DBFWriteIntegerAttribute(result, r, kClassify, p.classify);
    DBFWriteIntegerAttribute(result, r, kErType, p.erType);
    DBFWriteIntegerAttribute(result, r, kFirstClass, p.firstClass);
    DBFWriteDoubleAttribute(result, r, kFirstProb, p.firstProb);
    DBFWriteIntegerAttribute(result, r, kSecondClass, p.secondClass);
    DBFWriteDoubleAttribute(result, r, kSecondProb, p.secondProb);
    DBFWriteIntegerAttribute(result, r, kThirdClass, p.thirdClass);
    DBFWriteDoubleAttribute(result, r, kThirdProb, p.thirdProb);
    DBFWriteIntegerAttribute(result, r, kRiceFlag, p.riceFlag);
    DBFWriteIntegerAttribute(result, r, kClassify1, p.classify1);
    DBFWriteIntegerAttribute(result, r, kErType1, p.erType1);
    DBFWriteStringAttribute(result, r, kCulture, p.culture.c_str());
}

// Decides every parcel and writes both tables; false when a table could not be written.
bool WriteTables(PairFiles& files, const ParcelCounts& counts,
                 const std::vector<std::string>& truth, int records, PairTally& tally) {
    Dbf info = CreateTable(files.info, kInfoFields, kInfoFieldCount);
    if (!info) return false;
    Dbf result = CreateTable(files.result, kResultFields, kResultFieldCount);
    if (!result) return false;
    for (int r = 0; r < records; ++r) {
        // A write that failed loses the pair: no use deciding the other parcels.
        if (!files.info.Ok() || !files.result.Ok()) return false;
        WriteParcelRecord(info.get(), result.get(), r, counts,
                          DecideParcel(counts, r, truth[r], tally));
    }
    // Closing the tables writes out what is still pending, so Ok() is checked only after both are
    // closed.
    info.reset();
    result.reset();
    return files.info.Ok() && files.result.Ok();
}

// One row to each report; a new or empty report gets its header with the row.
void AppendReports(const OverlayPair& pair, const PairPaths& p, int records,
                   const PairTally& tally, MessageSink& sink) {
    // The first report takes the old rule's row and the second the new rule's, as k == 1 selects.
    const std::string* files[] = {&p.report, &p.reportNew};
    for (int k = 0; k < 2; ++k) {
        struct stat st {};
        // A report that is missing, or cannot be stat'ed, or is empty, gets the header first.
        const bool fresh = ::stat(files[k]->c_str(), &st) != 0 || st.st_size == 0;
        std::string bytes;
        const std::string text = (fresh ? std::string(kReportHeader) : std::string()) +
                                 ReportRow(pair.lanPath, pair.parcelPath, records, tally, k == 1) +
                                 "\n";
        // A row that cannot be converted to CP950 skips only that report; the other still gets its
        // row.
        if (!TryUtf8ToCp950(text, bytes)) {
            sink.ShowMessage("報表的路徑無法以 Big5 寫入: " + *files[k]);
            continue;
        }
        std::string error;
        if (!AppendToFile(*files[k], bytes, &error)) sink.ShowMessage(error);
    }
}

}  // namespace

// Names the five files that are committed together, joined by "、", after the cause.
std::string OverlayPairFailedMessage(const std::string& lanPath, const std::string& parcelPath,
                                     const std::string& reportFolder, const std::string& cause) {
    const OverlayNames n = OverlayNamesOf(lanPath, parcelPath);
    std::string files;
    for (const std::string& f : {n.resultShp, n.resultShx, DbfFileOf(n.infoDbf), DbfFileOf(n.resultDbf),
                                 JoinPath(reportFolder, "recordPix.txt")})
        files += (files.empty() ? "" : "、") + f;
    return cause + "此組 " + lanPath + " 與 " + parcelPath + " 的檔案都沒有寫入（" + files +
           "），報表也未加入此組。";
}

OverlayOutcome AnalyseOverlayPair(const OverlayPair& pair, const PaintGeometry& g,
                                  ParcelIndexReader& reader, MessageSink& sink) {
    // Returned with analysed unset on every failure.
    OverlayOutcome out;
    std::optional<PairPaths> paths = PairPathsOf(pair, sink);
    // Path and image problems show their own message and leave no file behind, since nothing is
    // opened before this.
    if (!paths) return out;
    OverlayImage image;
    if (!LoadImage(pair.lanPath, image, sink)) return out;
    out.lanRows = image.rows;
    out.lanCols = image.cols;
    // The loader refused lines beyond 2^31 - 1 bytes, so the product fits.
    out.lanRowBytes = static_cast<int>(static_cast<std::int64_t>(image.bands) * image.cols);
    out.cellSize = static_cast<int>(image.cellSize);
    out.resultDbfFile = paths->names.resultDbf;
    const int records = g.recordCount;
    // Read before any output is opened, since a table that cannot be read ends the process.
    const std::vector<std::string> truth = ReadGroundTruth(paths->names.parcelDbf, records, sink);

    PairFiles files;
    auto failWith = [&](const std::string& cause) {
        sink.ShowMessage(OverlayPairFailedMessage(pair.lanPath, pair.parcelPath, pair.reportFolder, cause));
        return out;
    };
    auto fail = [&] { return failWith(files.Error()); };
    if (!files.Open(*paths)) return fail();
    const std::pair<AtomicFile*, const std::string*> copies[] = {
        {&files.shp, &pair.parcelPath}, {&files.shx, &paths->names.parcelShx}};
    for (auto [to, from] : copies)
        if (std::string error = CopyInto(*to, *from); !error.empty()) return failWith(error);

    ParcelCounts counts(records);
    bool traced = false;
    {
        FileStreamBuf buffer(files.trace);
        std::ostream trace(&buffer);
        traced = SampleOverlay(image, g, reader, counts, &trace);
    }
    if (!traced || !files.trace.Ok()) return fail();
    // Frees the image lines before the tables are built, since sampling no longer needs them.
    image.lines.clear();
    image.lines.shrink_to_fit();

    PairTally tally;
    if (!WriteTables(files, counts, truth, records, tally)) return fail();
    // Frees the counts before the commit and the reports.
    counts = ParcelCounts();
    std::string error;
    // The five files are committed together; a failure here shows the combined message and appends
    // no report row.
    if (!CommitTogether({std::begin(files.all), std::end(files.all)}, &error)) return failWith(error);

    out.analysed = true;
    out.tally = tally;
    out.misclassified = tally.misclassifiedOld;
    // Reports are appended only after the commit succeeds, so a report row exists only for a pair
    // whose files were written.
    AppendReports(pair, *paths, records, tally, sink);
    return out;
}

}  // namespace rice
