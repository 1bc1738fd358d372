/*
 * Tests a maximum-likelihood classifier for multi-band images, along with the matrix and
 * exponential helpers it relies on. Fixtures write small images and statistics text into a
 * temporary folder, then run the same inputs through the reference path, the fast path under each
 * kernel this machine offers, and the path that writes several threshold outputs. Each run is
 * checked by its classified-cell count, the exact output bytes and the messages collected in a
 * RecordingSink. Scoped fault objects make file reads, thread starts or large allocations fail, so
 * the error paths can be checked to write nothing and to name the failing file.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <set>
#include <sstream>

#include "platform/core/files.h"
#include "platform/core/parallel.h"
#include "platform/testing/allocation_faults/allocation_faults.h"
#include "workbench/engine/classifier.h"
#include "workbench/tests/engine/test_util.h"

namespace rice {
namespace {

using test::MakeHeader;
using test::MakeImage;
using test::ReadBytes;

// Plain cofactor expansion with a fresh minor per term.
double NaiveDeterminant(const Matrix& a, int n) {
    // A size of zero or below gives 0, the same result the test below expects from
    // MatrixDeterminant on an empty matrix.
    if (n <= 0) return 0;
    if (n == 1) return a[0][0];
    // The order of the products and the subtraction matters here, because the test compares this
    // result with MatrixDeterminant bit for bit.
    if (n == 2) return a[1][1] * a[0][0] - a[0][1] * a[1][0];
    double det = 0;
    for (int i = 0; i < n; ++i) {
        // Each minor drops row 0 and column i and reads only the leading n x n block, so a may be
        // larger than n, as the test below passes it.
        Matrix minor(n - 1, std::vector<double>(n - 1));
        for (int r = 1; r < n; ++r)
            for (int c = 0, mc = 0; c < n; ++c)
                if (c != i) minor[r - 1][mc++] = a[r][c];
        // pow(-1, i + 2) is +1 for even i and -1 for odd i, so the signs alternate along the first
        // row: for n = 3 they are +, -, +.
        det += std::pow(-1.0, i + 2) * a[0][i] * NaiveDeterminant(minor, n - 1);
    }
    return det;
}

// For m3 the expansion along the first row is 6·(−14−40) − 1·(28−10) + 1·(32+4) = −324 − 18 + 36 =
// −306.
TEST(Matrix, DeterminantByCofactors) {
    EXPECT_EQ(MatrixDeterminant({{3}}, 1), 3);
    EXPECT_EQ(MatrixDeterminant({{1, 2}, {3, 4}}, 2), -2);
    Matrix m3 = {{6, 1, 1}, {4, -2, 5}, {2, 8, 7}};
    EXPECT_EQ(MatrixDeterminant(m3, 3), -306);
    // The matrix passed in must come back unchanged.
    EXPECT_EQ(m3, (Matrix{{6, 1, 1}, {4, -2, 5}, {2, 8, 7}}));
    EXPECT_EQ(MatrixDeterminant({{1, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 3, 0}, {0, 0, 0, 4}}, 4), 24);
    EXPECT_EQ(MatrixDeterminant({}, 0), 0);
    // Leading block only, and the very same rounding as expanding every minor anew.
    std::uint32_t seed = 12345;
    // Sizes 3 to 7 take the cofactor path in both functions rather than the closed forms for 1 and
    // 2.
    for (int n = 3; n <= 7; ++n) {
        // The matrix is one row and one column larger than n, so only its leading n x n block may
        // be read.
        Matrix a(n + 1, std::vector<double>(n + 1));
        for (auto& row : a)
            for (double& v : row) {
                // A linear congruential step keeps the random entries the same on every run and
                // platform.
                seed = seed * 1664525u + 1013904223u;
                // The top 24 bits divided by 2^24 give a value in [0, 1), which is then mapped to
                // [-100, 100).
                v = static_cast<double>(seed >> 8) / 16777216.0 * 200.0 - 100.0;
            }
        double fast = MatrixDeterminant(a, n), naive = NaiveDeterminant(a, n);
        // memcmp demands identical bits, which is stricter than ==: == would also accept 0.0
        // against -0.0.
        EXPECT_EQ(std::memcmp(&fast, &naive, sizeof fast), 0) << n << ": " << fast << " " << naive;
    }
}

TEST(Matrix, InverseByGaussJordanWithoutRowExchanges) {
    // The determinant is 4·6 − 7·2 = 10, so the inverse is {{6, −7}, {−2, 4}} / 10, the values
    // listed in want.
    auto inv = MatrixInverse({{4, 7}, {2, 6}}, 2);
    ASSERT_TRUE(inv);
    const double want[2][2] = {{0.6, -0.7}, {-0.2, 0.4}};
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) EXPECT_NEAR((*inv)[i][j], want[i][j], 1e-15);
    Matrix a = {{6, 1, 1}, {4, -2, 5}, {2, 8, 7}};
    auto ai = MatrixInverse(a, 3);
    ASSERT_TRUE(ai);
    // The product a · a⁻¹ must be the identity to within 1e-14 in each entry.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            double s = 0;
            for (int k = 0; k < 3; ++k) s += a[i][k] * (*ai)[k][j];
            EXPECT_NEAR(s, i == j ? 1 : 0, 1e-14);
        }
    // 1/2 is exact in binary, so exact equality is expected.
    EXPECT_EQ(MatrixInverse({{2}}, 1), (Matrix{{0.5}}));
    EXPECT_FALSE(MatrixInverse({{0, 1}, {1, 0}}, 2));  // invertible, but the first pivot is 0
    EXPECT_FALSE(MatrixInverse({{1, 2}, {2, 4}}, 2));  // singular
}

TEST(ClassifierExp, CloseToExpAndExactWhereItMatters) {
    // exp(0) must be exactly 1.
    EXPECT_EQ(ClassifierExp(0.0), 1.0);
    // −746.5 is below the point where exp drops under half of the smallest subnormal, so the
    // result must be exactly 0.
    EXPECT_EQ(ClassifierExp(-746.5), 0.0);
    EXPECT_EQ(ClassifierExp(-1e300), 0.0);
    EXPECT_TRUE(std::isnan(ClassifierExp(std::numeric_limits<double>::quiet_NaN())));
    // The step of 0.37 walks from the subnormal range up to values near 0.
    for (double x = -745.0; x <= 0; x += 0.37) {
        double want = std::exp(x), got = ClassifierExp(x);
        // Where the true value is subnormal, relative error means little, so the tolerance is two
        // of the smallest subnormals.
        if (want < std::numeric_limits<double>::min()) {
            EXPECT_NEAR(got, want, 2 * std::numeric_limits<double>::denorm_min()) << x;
        } else {
            // Elsewhere the error must stay under about two machine epsilons relative to exp(x).
            EXPECT_NEAR(got, want, 4e-16 * want) << x;
        }
    }
}

// One class: a mean per band and a bands x bands covariance block.
struct Cls {
    std::vector<double> mean;
    std::vector<std::vector<double>> cov;
};

// Statistics text: the class count, the band count, then for each class its means followed by its
// covariance rows. Lines end in CRLF. Numbers are written at the stream's default precision of six
// significant digits, so every path reads the same rounded values. classes must not be empty.
std::string StatsText(const std::vector<Cls>& classes) {
    std::ostringstream t;
    t << classes.size() << "\r\n" << classes[0].mean.size() << "\r\n";
    for (const auto& c : classes) {
        for (double m : c.mean) t << m << " \r\n";
        for (const auto& row : c.cov) {
            for (double v : row) t << v << " ";
            t << "\r\n";
        }
    }
    return t.str();
}

// Each pair (mean, variance) becomes a one-band class, for example {50, 100} becomes mean 50 with
// covariance {{100}}.
std::vector<Cls> OneBand(std::initializer_list<std::pair<double, double>> meanVar) {
    std::vector<Cls> out;
    for (auto [m, v] : meanVar) out.push_back({{m}, {{v}}});
    return out;
}

// The kernels this machine runs; each must give the reference's bytes.
const std::vector<ClassifierKernel> kKernels = [] {
    std::vector<ClassifierKernel> out;
    // Kernels the machine cannot run are left out, so the tests that loop over this list cover
    // only the kernels that can be run here.
    for (auto k : {ClassifierKernel::kPortable, ClassifierKernel::kAvx2, ClassifierKernel::kAvx512})
        if (ClassifierKernelAvailable(k)) out.push_back(k);
    return out;
}();

// Fixture that writes one-line images and statistics files under unique names in the temporary
// folder.
class ClassifyTest : public testing::TempFolderTest {
protected:
    // A one-band, one-line image of the given cells.
    std::string OneLine(const std::vector<int>& cells, int nbands = 1) {
        // One row of cells.size() columns.
        LanHeader h = MakeHeader(nbands, static_cast<int>(cells.size()), 1, 500, 900, 10, 10);
        // A nonzero reserved field lets the header comparison in OneBandTable check that reserved
        // fields are copied to the output.
        h.reserved32[0] = 0x77;
        // Band 0 holds the given cells; any extra band holds 200 + column, which is never zero.
        LanImage img = MakeImage(h, [&](int, int b, int c) { return b == 0 ? cells[c] : 200 + c; });
        // The counter makes every file name distinct, so cases never overwrite one another's
        // inputs.
        std::string path = Path("in" + std::to_string(n_++) + ".lan");
        EXPECT_TRUE(WriteLanImage(path, img));
        return path;
    }
    // Writes the text as a statistics file and returns its path.
    std::string Stats(const std::string& text) {
        std::string path = Path("stats" + std::to_string(n_++) + ".txt");
        EXPECT_TRUE(WriteFileAtomic(path, text));
        return path;
    }
    // Shared by OneLine and Stats, so their numbering never repeats within a test.
    int n_ = 0;
};

// Each case classifies a single cell and checks all nine output bytes on the reference and on
// every kernel.
TEST_F(ClassifyTest, OneBandTable) {
    using Bytes = std::vector<int>;
    struct Case {
        const char* what;
        std::vector<Cls> stats;
        int cell;
        double v, u;
        Bytes want;  // the nine bands
    };
    // A: two classes, 100 apart, with variance 100.
    const auto A = OneBand({{50, 100}, {150, 100}});
    // B: three narrow classes; a cell at one mean leaves the other probabilities at zero.
    const auto B = OneBand({{50, 1}, {150, 1}, {250, 1}});      // odd K: one rice class
    // C: four identical classes, so every cell is an exact four-way tie with probability 0.25
    // each.
    const auto C = OneBand({{100, 100}, {100, 100}, {100, 100}, {100, 100}});
    // In these rows the first byte is the winning class number counted from 1, the second its
    // probability times 255 truncated, and the last the threshold flag. In ties the higher class
    // number comes first (4, 3, 2 in the four-way tie). For "truncated": at cell 75, A's
    // log-likelihoods differ by (56.25 − 6.25)/2 = 25, so p = 1/(1+e^−25) ≈ 1 − 1.4e-11, and 255·p
    // is just under 255 and truncates to 254. With p = 0.25, 255·0.25 = 63.75 gives 63.
    const Case cases[] = {
        {"background", A, 0, 0.6, 0.5, {0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"at a mean", A, 50, 0.6, 0.5, {1, 255, 2, 0, 2, 0, 255, 0, 0}},
        {"truncated, not rounded", A, 75, 0.6, 0.5, {1, 254, 2, 0, 2, 0, 254, 0, 0}},
        {"exact tie of two", A, 100, 0.6, 0.5, {2, 127, 1, 127, 2, 0, 127, 127, 2}},
        {"tie below v is 2 before u", A, 100, 0.6, 0.9, {2, 127, 1, 127, 2, 0, 127, 127, 2}},
        {"tie at v, inside u", A, 100, 0.5, 0.5, {2, 127, 1, 127, 2, 0, 127, 127, 1}},
        {"runner-up barely there", A, 150, 0.6, 0.5, {2, 255, 1, 0, 2, 0, 0, 255, 0}},
        {"others underflow: K second and third", B, 150, 0.5, 0.5, {2, 255, 3, 0, 3, 0, 0, 255, 0}},
        {"last class alone", B, 250, 0.5, 0.5, {3, 255, 3, 0, 3, 0, 0, 255, 0}},
        {"rice class alone", B, 50, 0.5, 0.5, {1, 255, 3, 0, 3, 0, 255, 0, 0}},
        {"four-way tie", C, 100, 0.25, 0, {4, 63, 3, 63, 2, 63, 63, 63, 0}},
        {"four-way tie just below v", C, 100, 0.2500001, 0, {4, 63, 3, 63, 2, 63, 63, 63, 2}},
        {"four-way tie, u above the difference", C, 100, 0.25, 1e-9, {4, 63, 3, 63, 2, 63, 63, 63, 1}},
        {"preview thresholds", A, 100, 0, 0, {2, 127, 1, 127, 2, 0, 127, 127, 0}},
    };
    // Each case writes its own image and statistics file, since OneLine and Stats number their
    // files.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string in = OneLine({c.cell});
        std::string stats = Stats(StatsText(c.stats));
        // Path 0 is the reference; path i > 0 uses kKernels[i − 1].
        for (int path = 0; path <= static_cast<int>(kKernels.size()); ++path) {
            RecordingSink sink;
            std::string out = Path("out.lan");
            ClassifyOptions opt;
            if (path > 0) opt.kernel = kKernels[path - 1];
            int count = path == 0 ? ClassifyMaximumLikelihoodReference(in, stats, out, c.v, c.u, sink)
                                  : ClassifyMaximumLikelihood(in, stats, out, c.v, c.u, sink, opt);
            EXPECT_TRUE(sink.messages.empty());
            // A cell of 0 is background and is not counted; any other single cell counts as 1.
            EXPECT_EQ(count, c.cell == 0 ? 0 : 1);
            std::string bytes = ReadBytes(out);
            // A 128-byte header followed by nine bytes for the single cell.
            ASSERT_EQ(bytes.size(), 128u + 9);
            Bytes got;
            // Bytes are read as unsigned, so 255 stays 255 instead of −1.
            for (int b = 0; b < 9; ++b) got.push_back(static_cast<std::uint8_t>(bytes[128 + b]));
            EXPECT_EQ(got, c.want) << (path == 0 ? "reference" : "kernel " + std::to_string(path));
            // The header is the input's with only the band count changed.
            std::string inBytes = ReadBytes(in);
            std::string header = inBytes.substr(0, 128);
            // Byte 8 of the header carries the band count, which becomes 9 in the output.
            header[8] = 9;
            EXPECT_EQ(bytes.substr(0, 128), header);
        }
    }
}

// Finds the exact computed probabilities for one cell, then checks that the flags change at those
// values and not one representable step away.
TEST_F(ClassifyTest, FlagBoundariesAtTheComputedProbabilities) {
    auto model = PrepareClassifier(*ReadClassStatistics(StatsText(OneBand({{50, 100}, {150, 100}}))), 1);
    ASSERT_TRUE(model);
    // At 80 the log-likelihoods are −900/200 = −4.5 and −4900/200 = −24.5, so pBest = 1/(1+e^−20)
    // ≈ 1 − 2e-9, strictly between 0.5 and 1 as asserted.
    const std::uint8_t cell[] = {80};
    LineClassification line;
    ClassifyLine(*model, cell, 1, line);
    // This difference is what u is compared against for flag 1.
    const double pb = line.pBest[0], diff = std::fabs(line.pRice[0] - line.pNonrice[0]);
    ASSERT_GT(pb, 0.5);
    ASSERT_LT(pb, 1.0);
    struct Case { double v, u; int flag; };
    // Flag 2 needs pBest below v and flag 1 needs the difference below u; both comparisons are
    // strict.
    const Case cases[] = {
        {pb, 0, 0},                       // p equal to v is not flagged
        {std::nextafter(pb, 1.0), 0, 2},
        {0, diff, 0},                     // a difference equal to u is not flagged
        {0, std::nextafter(diff, 1.0), 1},
        {std::nextafter(pb, 1.0), 1, 2},  // 2 is tested first
    };
    std::string in = OneLine({80});
    std::string stats = Stats(StatsText(OneBand({{50, 100}, {150, 100}})));
    for (const auto& c : cases) {
        // The same cases are checked both on ThresholdFlag and on the flag byte written by the
        // reference path.
        EXPECT_EQ(ThresholdFlag(line.pBest[0], line.pRice[0], line.pNonrice[0], c.v, c.u), c.flag);
        RecordingSink sink;
        ASSERT_EQ(ClassifyMaximumLikelihoodReference(in, stats, Path("o.lan"), c.v, c.u, sink), 1);
        // Offset 128 + 8 is the ninth and last byte of the only cell: the flag.
        EXPECT_EQ(ReadBytes(Path("o.lan"))[128 + 8], c.flag) << c.v << " " << c.u;
    }
}

// The band count used is the smaller of the image's and the statistics'.
TEST_F(ClassifyTest, UsesTheSmallerBandCount) {
    // Four cells are nonzero in band 0, so each run counts 4.
    const std::vector<int> cells = {0, 40, 90, 130, 255};
    // Extra image bands are skipped (and do not make band 1's zero cells classified).
    std::string one = OneLine(cells, 1), three = OneLine(cells, 3);
    std::string stats1 = Stats(StatsText(OneBand({{50, 100}, {150, 100}})));
    RecordingSink sink;
    EXPECT_EQ(ClassifyMaximumLikelihood(one, stats1, Path("one.lan"), 0.5, 0.2, sink), 4);
    // The second and third bands hold 200 + column, so if they were read, the first cell would not
    // be background and the count would differ.
    EXPECT_EQ(ClassifyMaximumLikelihood(three, stats1, Path("three.lan"), 0.5, 0.2, sink), 4);
    EXPECT_EQ(ReadBytes(Path("one.lan")), ReadBytes(Path("three.lan")));
    // Statistics with more bands use their leading means and covariance entries only; the
    // full 3 x 3 blocks here are singular.
    std::vector<Cls> wide = {
        {{50, 1, 2}, {{100, 0, 0}, {0, 0, 0}, {0, 0, 0}}},
        {{150, 3, 4}, {{100, 0, 0}, {0, 0, 0}, {0, 0, 0}}},
    };
    // The leading 1 x 1 blocks are 100, the same as in stats1, so the output must match one.lan
    // byte for byte.
    EXPECT_EQ(ClassifyMaximumLikelihood(one, Stats(StatsText(wide)), Path("wide.lan"), 0.5, 0.2, sink), 4);
    EXPECT_EQ(ReadBytes(Path("wide.lan")), ReadBytes(Path("one.lan")));
    EXPECT_TRUE(sink.messages.empty());
}

TEST_F(ClassifyTest, RefusedInputsShowTheirCodeAndWriteNothing) {
    // Two classes of one band: means 50 and 150, variances 100.
    const std::string good = "2 1 50 100 150 100";
    struct Case { const char* what; std::string stats; int notPositiveDefinite = 0; };
    // Every case must give the statistics code; the two not-positive-definite cases add a message
    // naming the file and the refused class (1 in both).
    const Case statsCases[] = {
        {"empty", ""},
        {"no class", "0 1"},
        {"too many classes", "256 1 " + good.substr(4)},
        {"negative classes", "-2 1 50 100 150 100"},
        {"no band", "2 0 50 100 150 100"},
        {"counts not integers", "2.5 1 50 100 150 100"},
        {"counts not numbers", "two 1 50 100 150 100"},
        {"ends early", "2 1 50 100 150"},
        {"counts far beyond the text", "255 2000000000 1 2 3"},
        {"not a number", "2 1 50 100 150 abc"},
        {"half a number", "2 1 50 100 150 100x"},
        {"not finite", "2 1 50 nan 150 100"},
        {"infinite", "2 1 50 inf 150 100"},
        {"overflowing number", "2 1 50 1e999 150 100"},
        {"singular block", "2 1 50 0 150 100", 1},
        {"zero pivot", "2 2 50 50 0 1 1 0 150 150 100 0 0 100", 1},
    };
    // Both cells are nonzero, so a statistics file that is accepted would classify 2.
    std::string in = OneLine({60, 140});
    for (const auto& c : statsCases) {
        RecordingSink sink;
        const std::string stats = Stats(c.stats);
        EXPECT_EQ(ClassifyMaximumLikelihood(in, stats, Path("o.lan"), 0.5, 0.5, sink), 0) << c.what;
        // Bad statistics give one code message, plus the not-positive-definite message when the
        // case says so.
        std::vector<std::string> want = {"錯誤類型0002"};
        if (c.notPositiveDefinite) want.push_back(NotPositiveDefiniteMessage(stats, c.notPositiveDefinite));
        EXPECT_EQ(sink.messages, want) << c.what;
        EXPECT_FALSE(FileExists(Path("o.lan"))) << c.what;
    }
    std::string stats = Stats(good);
    // The header declares 0 bands, which makes the input unreadable.
    LanHeaderBytes bad = EncodeLanHeader(MakeHeader(0, 2, 1));
    ASSERT_TRUE(WriteFileAtomic(Path("bad.lan"), std::string(bad.begin(), bad.end()) + "ab"));
    struct FileCase { const char* what; std::string in, stats, out, message; };
    // Input failures give one code; a missing output folder gives another code followed by the
    // output path.
    const FileCase fileCases[] = {
        {"missing input", Path("none.lan"), stats, Path("o.lan"), "錯誤類型0001"},
        {"unreadable header", Path("bad.lan"), stats, Path("o.lan"), "錯誤類型0001"},
        {"missing statistics", in, Path("none.txt"), Path("o.lan"), "錯誤類型0002"},
        {"missing output folder", in, stats, Path("no/o.lan"), "錯誤類型0003" + Path("no/o.lan")},
    };
    for (const auto& c : fileCases) {
        RecordingSink sink;
        EXPECT_EQ(ClassifyMaximumLikelihood(c.in, c.stats, c.out, 0.5, 0.5, sink), 0) << c.what;
        EXPECT_EQ(sink.messages, std::vector<std::string>{c.message}) << c.what;
        EXPECT_FALSE(FileExists(c.out)) << c.what;
    }
    // Numbers after the last class are ignored; a short image classifies as background.
    RecordingSink sink;
    // Extra numbers after the last class change nothing: both cells are classified.
    EXPECT_EQ(ClassifyMaximumLikelihood(in, Stats(good + " 7 8 9"), Path("o.lan"), 0.5, 0.5, sink), 2);
    // The header declares 1 band, 2 columns and 3 rows, but only three data bytes follow.
    LanHeaderBytes tall = EncodeLanHeader(MakeHeader(1, 2, 3));
    ASSERT_TRUE(WriteFileAtomic(Path("short.lan"), std::string(tall.begin(), tall.end()) + "\x3C\x8C\x3C"));
    // The three bytes present are classified, and the cells past the end of the file are written
    // as background.
    EXPECT_EQ(ClassifyMaximumLikelihood(Path("short.lan"), stats, Path("s.lan"), 0.5, 0.5, sink), 3);
    // The output is still complete: 3 rows × 9 bands × 2 columns after the header.
    EXPECT_EQ(ReadBytes(Path("s.lan")).size(), 128u + 3 * 9 * 2);
    EXPECT_TRUE(sink.messages.empty());
}

// A covariance block that is not positive definite has directions where its quadratic form
// is below zero: its class would take those cells with probability 1. Such statistics are
// refused on every path, naming the file and the class, however the determinant's sign looks.
TEST_F(ClassifyTest, CovarianceNotPositiveDefiniteIsRefused) {
    // Class 2's block {{1, o}, {o, 1}} has eigenvalues 1 + o and 1 − o, so it stops being positive
    // definite at o = 1.
    auto twoBands = [](double offDiagonal) {
        return std::vector<Cls>{{{60, 60}, {{1, 0.5}, {0.5, 1}}},
                                {{140, 140}, {{1, offDiagonal}, {offDiagonal, 1}}}};
    };
    // Eigenvectors (1, 1, 1, 1) / 2, (1, 1, -1, -1) / 2, (1, -1, 1, -1) / 2, (1, -1, -1, 1) / 2
    // with eigenvalues 5, 3, -0.5, -0.25: the determinant 1.875 is positive.
    const Matrix twoNegative = {{1.8125, 2.1875, 0.4375, 0.5625},
                                {2.1875, 1.8125, 0.5625, 0.4375},
                                {0.4375, 0.5625, 1.8125, 2.1875},
                                {0.5625, 0.4375, 2.1875, 1.8125}};
    // The product of the eigenvalues is 5·3·0.5·0.25 = 1.875, so a check on the determinant's sign
    // alone would accept this block.
    ASSERT_EQ(MatrixDeterminant(twoNegative, 4), 1.875);
    const Matrix identity4 = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    struct Case {
        const char* what;
        std::vector<Cls> classes;
        int refusedClass;  // 0: classifies
    };
    // refusedClass is the class number, counted from 1, that the refusal must name.
    const Case cases[] = {
        {"off-diagonal 0.9999", twoBands(0.9999), 0},
        {"off-diagonal 1: singular", twoBands(1.0), 2},
        {"off-diagonal 1.0001: one negative eigenvalue", twoBands(1.0001), 2},
        {"two negative eigenvalues, positive determinant",
         {{{60, 60, 60, 60}, twoNegative}, {{140, 140, 140, 140}, identity4}}, 1},
        {"negative variance", {{{60, 60}, {{1, 0}, {0, 1}}}, {{140, 140}, {{1, 0}, {0, -1}}}}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The band count follows the statistics, so the image and the model agree.
        const int bands = static_cast<int>(c.classes[0].mean.size());
        // All ten cells (5 × 2) are nonzero, so a run that is accepted counts 10.
        LanImage img = MakeImage(MakeHeader(bands, 5, 2), [](int r, int b, int col) { return 50 + 20 * col + r + b; });
        ASSERT_TRUE(WriteLanImage(Path("in.lan"), img));
        const std::string stats = Stats(StatsText(c.classes));

        ClassifierRefusal refusal;
        // PrepareClassifier reports the refused class through refusal.notPositiveDefinite, which
        // stays 0 when the model is built.
        auto model = PrepareClassifier(*ReadClassStatistics(*ReadWholeFile(stats)), bands, &refusal);
        EXPECT_EQ(model.has_value(), c.refusedClass == 0);
        EXPECT_EQ(refusal.notPositiveDefinite, c.refusedClass);

        // Two outputs for ClassifyMaximumLikelihoodMany, one with thresholds 0.5/0.1 and one with
        // 0/0.
        const std::vector<ThresholdOutput> outs = {{Path("a.lan"), 0.5, 0.1}, {Path("b.lan"), 0, 0}};
        std::vector<std::string> once;
        if (c.refusedClass) once = {"錯誤類型0002", NotPositiveDefiniteMessage(stats, c.refusedClass)};
        RecordingSink single, reference, many;
        // A refusal classifies nothing and writes no output file.
        const int cells = c.refusedClass ? 0 : 10;
        EXPECT_EQ(ClassifyMaximumLikelihood(Path("in.lan"), stats, Path("a.lan"), 0.5, 0.1, single), cells);
        EXPECT_EQ(single.messages, once);
        EXPECT_EQ(FileExists(Path("a.lan")), c.refusedClass == 0);
        EXPECT_EQ(ClassifyMaximumLikelihoodReference(Path("in.lan"), stats, Path("r.lan"), 0.5, 0.1, reference), cells);
        EXPECT_EQ(reference.messages, once);
        EXPECT_EQ(FileExists(Path("r.lan")), c.refusedClass == 0);
        // The messages of two separate calls, in order.
        EXPECT_EQ(ClassifyMaximumLikelihoodMany(Path("in.lan"), stats, outs, many), std::vector<int>(2, cells));
        // The Many run reports the refusal once for each output, as two separate calls would.
        std::vector<std::string> twice = once;
        twice.insert(twice.end(), once.begin(), once.end());
        EXPECT_EQ(many.messages, twice);
        EXPECT_EQ(FileExists(Path("b.lan")), c.refusedClass == 0);
        // Outputs are removed so the next case's FileExists checks start from nothing.
        for (const char* f : {"a.lan", "r.lan", "b.lan"}) std::remove(Path(f).c_str());
    }
}

// CovarianceInverse refuses pivots at or below zero as not positive definite, and refuses an
// overflowing inverse without that mark.
TEST(Matrix, CovarianceInverseRefusesPivotsUpToZero) {
    struct Case { const char* what; Matrix a; bool inverted, notPositiveDefinite; };
    // In {{1, 2}, {2, 1}} the second pivot is 1 − 2·2 = −3. In the 1e-310 case the pivot is
    // positive, but its inverse 1e310 overflows a double.
    const Case cases[] = {
        {"positive definite", {{4, 2}, {2, 3}}, true, false},
        {"negative pivot first", {{-1, 0}, {0, 1}}, false, true},
        {"negative pivot later", {{1, 2}, {2, 1}}, false, true},
        {"zero pivot", {{0, 1}, {1, 0}}, false, true},
        {"overflowing inverse", {{1e-310, 0}, {0, 1}}, false, false},
    };
    for (const auto& c : cases) {
        // The flag starts at the opposite of the expected value, so the test sees whether the
        // function writes it in both directions.
        bool notPositiveDefinite = !c.notPositiveDefinite;
        auto inv = CovarianceInverse(c.a, 2, &notPositiveDefinite);
        EXPECT_EQ(inv.has_value(), c.inverted) << c.what;
        EXPECT_EQ(notPositiveDefinite, c.notPositiveDefinite) << c.what;
        // When the inverse succeeds it must equal MatrixInverse's bit for bit.
        if (inv) {
            EXPECT_EQ(*inv, *MatrixInverse(c.a, 2)) << c.what;  // the same elimination
        }
    }
}

// Classes spread over the value range with varied, correlated covariances.
std::vector<Cls> ManyClasses(int K, int B, std::uint32_t seed) {
    // Builds K classes of B bands, deterministic for a given seed.
    std::vector<Cls> out;
    // Gives uniform values in [0, 1) using the same generator as the determinant test.
    auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<double>(seed >> 8) / 16777216.0;
    };
    for (int k = 0; k < K; ++k) {
        Cls c;
        c.cov.assign(B, std::vector<double>(B, 0));
        // Means fall in [20, 220), inside the byte range of the cells.
        for (int b = 0; b < B; ++b) c.mean.push_back(20 + 200 * next());
        // Rows filled in place: GCC 12 at -O3 takes the delete of a copied temporary row for a
        // free of a pointer into the heap block (-Wfree-nonheap-object).
        std::vector<std::vector<double>> l(B);
        for (auto& row : l) row.assign(B, 0);
        for (int i = 0; i < B; ++i)
            for (int j = 0; j <= i; ++j) l[i][j] = i == j ? 2 + 12 * next() : 6 * next() - 3;
        // The covariance is L·Lᵀ; L's diagonal is nonzero, so the block is positive definite and
        // PrepareClassifier accepts it.
        for (int i = 0; i < B; ++i)
            for (int j = 0; j < B; ++j)
                for (int m = 0; m < B; ++m) c.cov[i][j] += l[i][m] * l[j][m];
        out.push_back(c);
    }
    return out;
}

// A sector of the input that cannot be read is no background: the classifier names the input,
// returns 0 and writes nothing, and an earlier output stays as it was; on every path, and for
// every output of a run with several.
TEST_F(ClassifyTest, AnInputThatCannotBeReadIsNamedAndNothingIsWritten) {
    // Two bands of 50 columns: each line takes 100 bytes after the 128-byte header.
    LanImage img = MakeImage(MakeHeader(2, 50, 20), [](int r, int b, int c) { return 40 + r * 5 + b * 30 + c; });
    ASSERT_TRUE(WriteLanImage(Path("in.lan"), img));
    const std::string stats = Stats(StatsText(ManyClasses(4, 2, 3)));
    const std::string earlier = "an earlier output";
    // The single message expected for each output when the input cannot be read.
    const std::string read = "無法讀取檔案 " + Path("in.lan") + "。";
    ClassifyOptions blocks;
    blocks.linesPerBlock = 3;
    struct Case {
        const char* what;
        std::uint64_t bad;  // the byte whose read fails
        std::function<std::vector<int>(RecordingSink&)> run;
        int outputs;
    };
    const Case cases[] = {
        {"fast, a middle line", 128 + 11 * 100 + 7,
         [&](RecordingSink& s) { return std::vector<int>{ClassifyMaximumLikelihood(Path("in.lan"), stats, Path("o0.lan"), 0.5, 0.1, s, blocks)}; }, 1},
        {"fast, the first line", 128,
         [&](RecordingSink& s) { return std::vector<int>{ClassifyMaximumLikelihood(Path("in.lan"), stats, Path("o0.lan"), 0.5, 0.1, s)}; }, 1},
        {"reference, the last line", 128 + 19 * 100 + 99,
         [&](RecordingSink& s) { return std::vector<int>{ClassifyMaximumLikelihoodReference(Path("in.lan"), stats, Path("o0.lan"), 0.5, 0.1, s)}; }, 1},
        {"the header", 9,
         [&](RecordingSink& s) { return std::vector<int>{ClassifyMaximumLikelihood(Path("in.lan"), stats, Path("o0.lan"), 0.5, 0.1, s)}; }, 1},
        {"several outputs", 128 + 11 * 100 + 7,
         [&](RecordingSink& s) {
             return ClassifyMaximumLikelihoodMany(Path("in.lan"), stats, {{Path("o0.lan"), 0.5, 0.1}, {Path("o1.lan"), 0, 0}}, s, blocks);
         }, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // o0.lan is rewritten before each case so the test can see whether a failed run touched
        // it.
        ASSERT_TRUE(WriteFileAtomic(Path("o0.lan"), earlier));
        // o1.lan must not exist before the run, so the later check shows that the failed run did
        // not create it.
        std::filesystem::remove(Path("o1.lan"));
        RecordingSink sink;
        std::vector<int> counts;
        {
            // The read fault applies only inside this block, which ends before the output checks.
            ScopedReadFaults sector(ScopedReadFaults::At(Path("in.lan"), c.bad));
            counts = c.run(sink);
        }
        // Every output reports 0 and gets its own copy of the message.
        EXPECT_EQ(counts, std::vector<int>(static_cast<std::size_t>(c.outputs), 0));
        EXPECT_EQ(sink.messages, std::vector<std::string>(static_cast<std::size_t>(c.outputs), read));
        EXPECT_EQ(ReadBytes(Path("o0.lan")), earlier);
        EXPECT_FALSE(FileExists(Path("o1.lan")));
        // No temporary left: in.lan, the statistics and o0.lan.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder()), {}), 3);
    }
}

// Statistics the system fails to read: the code first, then the file named, never taken for
// a text that is short or empty; nothing is written.
TEST_F(ClassifyTest, StatisticsThatCannotBeReadAreNamedAfterTheCode) {
    // Two bands of 10 columns and 4 rows, all cells nonzero.
    LanImage img = MakeImage(MakeHeader(2, 10, 4), [](int r, int b, int c) { return 40 + r * 5 + b * 30 + c; });
    ASSERT_TRUE(WriteLanImage(Path("in.lan"), img));
    const std::string stats = Stats(StatsText(ManyClasses(4, 2, 3)));
    // The statistics code comes first, then the message naming the unreadable statistics file.
    const std::vector<std::string> once = {"錯誤類型0002", "無法讀取檔案 " + stats + "。"};
    const std::string earlier = "an earlier output";
    struct Case {
        const char* what;
        std::function<std::vector<int>(RecordingSink&)> run;
        int outputs;
    };
    const Case cases[] = {
        {"fast", [&](RecordingSink& s) { return std::vector<int>{ClassifyMaximumLikelihood(Path("in.lan"), stats, Path("o0.lan"), 0.5, 0.1, s)}; }, 1},
        {"reference", [&](RecordingSink& s) { return std::vector<int>{ClassifyMaximumLikelihoodReference(Path("in.lan"), stats, Path("o0.lan"), 0.5, 0.1, s)}; }, 1},
        {"several outputs", [&](RecordingSink& s) {
             return ClassifyMaximumLikelihoodMany(Path("in.lan"), stats, {{Path("o0.lan"), 0.5, 0.1}, {Path("o1.lan"), 0, 0}}, s);
         }, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(WriteFileAtomic(Path("o0.lan"), earlier));
        RecordingSink sink;
        std::vector<int> counts;
        {
            // Byte 3 of the statistics file fails to read, so the failure cannot pass for a short
            // or empty text.
            ScopedReadFaults sector(ScopedReadFaults::At(stats, 3));
            counts = c.run(sink);
        }
        EXPECT_EQ(counts, std::vector<int>(static_cast<std::size_t>(c.outputs), 0));
        std::vector<std::string> want;
        // Each output gets the two messages in order.
        for (int i = 0; i < c.outputs; ++i) want.insert(want.end(), once.begin(), once.end());
        EXPECT_EQ(sink.messages, want);
        EXPECT_EQ(ReadBytes(Path("o0.lan")), earlier);
        EXPECT_FALSE(FileExists(Path("o1.lan")));
    }
}

// The threaded, blocked fast path and the Many path must reproduce the reference's bytes and
// counts.
TEST_F(ClassifyTest, ParallelBlocksAndManyThresholdsMatchTheReference) {
    struct Case { int bands, classes, cols, rows, threads; };
    // Each row gives bands, classes, columns, rows and threads; the last has one class.
    const Case cases[] = {{4, 40, 333, 61, 4}, {7, 9, 130, 23, 3}, {2, 1, 50, 5, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bands);
        std::uint32_t seed = 99;
        auto rnd = [&] {
            // A second generator, seeded fresh for each case, adds noise to the cells.
            seed = seed * 1103515245u + 12345u;
            return static_cast<int>((seed >> 16) % 256);
        };
        LanHeader h = MakeHeader(c.bands, c.cols, c.rows);
        // Smooth fields, some noise and a background corner.
        LanImage img = MakeImage(h, [&](int r, int b, int col) {
            // A 3 × 10 corner of zeros in every band.
            if (r < 3 && col < 10) return 0;
            return (40 * b + r * 3 + col + rnd() % 24) % 256;
        });
        ASSERT_TRUE(WriteLanImage(Path("img.lan"), img));
        std::string stats = Stats(StatsText(ManyClasses(c.classes, c.bands, 7)));
        RecordingSink sink;
        int ref = ClassifyMaximumLikelihoodReference(Path("img.lan"), stats, Path("ref.lan"), 0.6, 0.3, sink);
        ClassifyOptions opt;
        opt.threads = c.threads;
        opt.linesPerBlock = 7;  // several blocks, the last one short
        int fast = ClassifyMaximumLikelihood(Path("img.lan"), stats, Path("fast.lan"), 0.6, 0.3, sink, opt);
        // The test expects every cell outside the 30-cell zero corner to be classified.
        EXPECT_EQ(ref, c.cols * c.rows - 30);
        EXPECT_EQ(fast, ref);
        EXPECT_EQ(ReadBytes(Path("fast.lan")), ReadBytes(Path("ref.lan")));

        std::vector<ThresholdOutput> outs = {{Path("m0.lan"), 0.6, 0.3}, {Path("m1.lan"), 0, 0},
                                             {Path("m2.lan"), 0.9, 0.05}};
        // The first output uses the same thresholds as ref.lan; the others are checked against
        // single reference runs.
        auto counts = ClassifyMaximumLikelihoodMany(Path("img.lan"), stats, outs, sink, opt);
        EXPECT_EQ(counts, std::vector<int>(3, ref));
        EXPECT_EQ(ReadBytes(Path("m0.lan")), ReadBytes(Path("ref.lan")));
        for (int i = 1; i < 3; ++i) {
            // Each single run overwrites single.lan before its comparison.
            ClassifyMaximumLikelihoodReference(Path("img.lan"), stats, Path("single.lan"), outs[i].v, outs[i].u, sink);
            EXPECT_EQ(ReadBytes(outs[i].path), ReadBytes(Path("single.lan"))) << i;
        }
        EXPECT_TRUE(sink.messages.empty());
    }
}

// Class sets that reach every shortcut of the kernels and every case where they must give
// way: exact ties between identical classes, classes so far apart that every other
// probability underflows, fewer than three classes, an odd count, band counts without a
// kernel of their own, cells far from every class and discriminants that overflow.
TEST_F(ClassifyTest, EveryKernelGivesTheReferencesBytes) {
    // Twenty classes: halves of ten each.
    auto twins = ManyClasses(20, 4, 5);
    // For k = 0, 3, …, 18, class k + 1 copies class k, making pairs of identical classes.
    for (int k = 0; k < 20; k += 3) twins[k + 1] = twins[k];  // ties within a half
    // Class 12 copies class 2, across the two halves.
    twins[12] = twins[2];                                   // and across the halves
    std::vector<Cls> apart;
    // Six three-band classes with means 20, 60, …, 220 in every band and covariances shrunk by 40,
    // so each cell near one mean leaves the other probabilities underflowing.
    for (int k = 0; k < 6; ++k) {
        Cls c = ManyClasses(1, 3, 40 + k)[0];
        for (double& m : c.mean) m = 20 + 40 * k;
        for (auto& row : c.cov)
            for (double& v : row) v /= 40;
        apart.push_back(c);
    }
    struct Case { const char* what; std::vector<Cls> classes; int bands; };
    const Case cases[] = {
        {"forty classes", ManyClasses(40, 4, 3), 4},
        {"identical classes", twins, 4},
        {"classes far apart", apart, 3},
        {"one class", ManyClasses(1, 2, 8), 2},
        {"two classes", ManyClasses(2, 2, 9), 2},
        {"three classes", ManyClasses(3, 5, 10), 5},
        {"odd count", ManyClasses(7, 6, 11), 6},
        {"nine bands", ManyClasses(12, 9, 12), 9},
        // Variances so small that far cells' discriminants overflow to minus infinity, for some
        // classes and for all of them (the reference then meets probabilities that are not
        // numbers).
        {"some discriminants infinite", OneBand({{50, 1e-305}, {120, 100}, {60, 1e-305}, {200, 100}}), 1},
        {"every discriminant infinite", OneBand({{50, 1e-305}, {51, 1e-305}, {60, 1e-305}}), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::uint32_t seed = 5;
        auto rnd = [&] {
            seed = seed * 1103515245u + 12345u;
            return static_cast<int>((seed >> 16) % 256);
        };
        const int cols = 203, rows = 9;  // not a multiple of any lane count
        LanHeader h = MakeHeader(c.bands, cols, rows);
        LanImage img = MakeImage(h, [&](int r, int b, int col) {
            if (r == 0 && col % 5 == 0) return 0;                     // background among cells
            if (r == 1) return (col * 37 + b * 91) % 256;             // anywhere in the cube
            // Column col is placed near the mean of class col mod K, within ±4 and clamped to
            // 1…255, so such cells are never background.
            const Cls& near = c.classes[static_cast<std::size_t>(col) % c.classes.size()];
            return std::clamp(static_cast<int>(near.mean[b]) + rnd() % 9 - 4, 1, 255);
        });
        ASSERT_TRUE(WriteLanImage(Path("img.lan"), img));
        std::string stats = Stats(StatsText(c.classes));
        RecordingSink sink;
        ClassifyMaximumLikelihoodReference(Path("img.lan"), stats, Path("ref.lan"), 0.6, 0.1, sink);
        const std::string want = ReadBytes(Path("ref.lan"));
        // Nine output bytes for each of the 203 × 9 cells, after the header.
        ASSERT_EQ(want.size(), 128u + 9u * cols * rows);
        // Every available kernel runs on two threads against the same reference bytes.
        for (ClassifierKernel k : kKernels) {
            ClassifyOptions opt;
            opt.kernel = k;
            opt.threads = 2;
            ClassifyMaximumLikelihood(Path("img.lan"), stats, Path("fast.lan"), 0.6, 0.1, sink, opt);
            EXPECT_EQ(ReadBytes(Path("fast.lan")), want) << static_cast<int>(k);
        }
        EXPECT_TRUE(sink.messages.empty());
    }
}

// The Many path gives each output the count and messages that a separate call with that output
// would give.
TEST_F(ClassifyTest, ManyShowsWhatSeparateCallsWould) {
    std::string in = OneLine({60, 140});
    std::string stats = Stats("2 1 50 100 150 100");
    std::vector<ThresholdOutput> outs = {{Path("a.lan"), 0.5, 0.5}, {Path("no/b.lan"), 0.5, 0.5},
                                         {Path("c.lan"), 0.1, 0.1}};
    RecordingSink sink;
    // Only the output in the missing folder fails, and only it reports a message.
    EXPECT_EQ(ClassifyMaximumLikelihoodMany(in, stats, outs, sink), (std::vector<int>{2, 0, 2}));
    EXPECT_EQ(sink.messages, std::vector<std::string>{"錯誤類型0003" + Path("no/b.lan")});
    RecordingSink missing;
    // A missing input fails every output, with one code message each.
    EXPECT_EQ(ClassifyMaximumLikelihoodMany(Path("none.lan"), stats, outs, missing), (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(missing.messages, std::vector<std::string>(3, "錯誤類型0001"));
}

// Where no thread or only some can be started, the calling thread classifies what the
// workers cannot, once it has written one block and read the next: the same bytes.
TEST_F(ClassifyTest, ThreadsThatCannotStartChangeNoByte) {
    // Same image size and class count as the first parallel case.
    LanHeader h = MakeHeader(4, 333, 61);
    LanImage img = MakeImage(h, [](int r, int b, int col) { return (40 * b + r * 3 + col * 7) % 256; });
    ASSERT_TRUE(WriteLanImage(Path("img.lan"), img));
    std::string stats = Stats(StatsText(ManyClasses(40, 4, 7)));
    RecordingSink sink;
    ClassifyOptions opt;
    opt.threads = 4;
    opt.linesPerBlock = 7;
    // A normal threaded run gives the bytes the faulted runs must match.
    const int ref = ClassifyMaximumLikelihood(Path("img.lan"), stats, Path("ref.lan"), 0.6, 0.3, sink, opt);
    // Covers the case where no worker starts and the case where only one does.
    for (unsigned starts : {0u, 1u}) {
        SCOPED_TRACE(starts);
        // The thread-start faults end with each loop pass.
        ScopedThreadStartFaults faults(starts);
        EXPECT_EQ(ClassifyMaximumLikelihood(Path("img.lan"), stats, Path("fast.lan"), 0.6, 0.3, sink, opt), ref);
        EXPECT_EQ(ReadBytes(Path("fast.lan")), ReadBytes(Path("ref.lan")));
        const std::vector<ThresholdOutput> outs = {{Path("m0.lan"), 0.6, 0.3}, {Path("m1.lan"), 0.6, 0.3}};
        EXPECT_EQ(ClassifyMaximumLikelihoodMany(Path("img.lan"), stats, outs, sink, opt), std::vector<int>(2, ref));
        EXPECT_EQ(ReadBytes(Path("m1.lan")), ReadBytes(Path("ref.lan")));
    }
    EXPECT_TRUE(sink.messages.empty());
}

// The workers' scratch lines cannot be had: one message naming the image, and not a byte of any
// output on the disk, neither the files nor the writer's temporaries.
TEST_F(ClassifyTest, MemoryThatCannotBeHadIsAMessageAndWritesNothing) {
    // Lines of 20 000 cells: a scratch line's probabilities take 160 000 bytes, more than any
    // other allocation of the run through operator new (the writer's buffer is 64 KiB).
    LanHeader h = MakeHeader(2, 20000, 12);
    // Every cell is nonzero, so no line is skipped as background.
    ASSERT_TRUE(WriteLanImage(Path("img.lan"), MakeImage(h, [](int r, int b, int c) { return (r + b + c) % 200 + 20; })));
    std::string stats = Stats(StatsText(ManyClasses(4, 2, 3)));
    for (int outputs : {1, 3}) {
        SCOPED_TRACE(outputs);
        RecordingSink sink;
        // Only allocations above 100 000 bytes should fail: the 160 000-byte scratch lines, as the
        // comment above reasons.
        testing::ScopedAllocationFaults faults(100000);
        if (outputs == 1) {
            EXPECT_EQ(ClassifyMaximumLikelihood(Path("img.lan"), stats, Path("out.lan"), 0.6, 0.3, sink), 0);
        } else {
            const std::vector<ThresholdOutput> outs = {{Path("m0.lan"), 0.6, 0.3}, {Path("m1.lan"), 0, 0},
                                                       {Path("m2.lan"), 0.9, 0.1}};
            EXPECT_EQ(ClassifyMaximumLikelihoodMany(Path("img.lan"), stats, outs, sink), std::vector<int>(3, 0));
        }
        // At least one allocation was refused, so the failure path was actually reached.
        EXPECT_GT(faults.Refused(), 0);
        EXPECT_EQ(sink.messages, std::vector<std::string>{OutOfMemoryMessage(Path("img.lan"))});
    }
    // Only the image and the statistics file may remain: no output and no temporary file from the
    // writer.
    std::set<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(folder())) left.insert(e.path().string());
    EXPECT_EQ(left, (std::set<std::string>{Path("img.lan"), stats}));
}

}  // namespace
}  // namespace rice
