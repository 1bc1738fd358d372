/*
 * Tests the number formats, line splitting, case-blind lookup and every cover job against folders
 * built by the CoverFolder fixture, comparing output bytes and table columns. The Jobs fixture
 * holds one CoverJobs, so later calls in a test reuse its engine and its last open table. The
 * error test rebuilds the fixture for each case with TearDown and SetUp. It runs the job through
 * RunJob inside RunUntilExit, then checks the status, the single message, the file that message
 * names and that the earlier outputs were left untouched.
 */
#include <gtest/gtest.h>

#include "covertool/jobs/case_blind.h"
#include "covertool/jobs/cover_jobs.h"
#include "covertool/jobs/number_text.h"
#include "covertool/tests/fixture.h"
#include "platform/core/exit.h"

namespace cover::test {
namespace {

TEST(NumberText, SuffixesAndSigns) {
    struct Case { double v; const char* bnd; const char* tic; const char* plain; };
    // As the cases show, bnd keeps at least three decimals and two more than the value needs, tic
    // at least two and one more, and plain exactly those needed; e.g. 12.25 needs two, giving
    // 12.2500 and 12.250. A leading space stands for a non-negative sign, and -0.0 prints like 0.
    const Case cases[] = {
        {250, " 250.000", " 250.00", " 250"},
        {12.5, " 12.500", " 12.50", " 12.5"},
        {12.25, " 12.2500", " 12.250", " 12.25"},
        {-3, "-3.000", "-3.00", "-3"},
        {0, " 0.000", " 0.00", " 0"},
        {-0.0, " 0.000", " 0.00", " 0"},
        {0.5, " .500", " .50", " .5"},
        {-0.25, "-.2500", "-.250", "-.25"},
        {0.1 + 0.2, " .300", " .30", " .3"},  // shown to 15 significant digits
        {305123.456, " 305123.45600", " 305123.4560", " 305123.456"},
        {2767890, " 2767890.000", " 2767890.00", " 2767890"},
        {1e20, " 100000000000000000000.000", " 100000000000000000000.00",
         " 100000000000000000000"},
        {1e-5, " .0000100", " .000010", " .00001"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BndNumberText(c.v), c.bnd) << c.v;
        EXPECT_EQ(TicNumberText(c.v), c.tic) << c.v;
        EXPECT_EQ(NumberText(c.v), c.plain) << c.v;
    }
}

TEST(SplitLines, LineEnds) {
    using V = std::vector<std::string>;
    EXPECT_EQ(SplitLines(""), V{});
    EXPECT_EQ(SplitLines("a\r\nb\r\n"), (V{"a", "b"}));
    EXPECT_EQ(SplitLines("a\nb"), (V{"a", "b"}));
    EXPECT_EQ(SplitLines("a\r\n\r\nb\r\n"), (V{"a", "", "b"}));
    // A lone line break yields one empty line, not two.
    EXPECT_EQ(SplitLines("\r\n"), (V{""}));
    // A line ends at CR, LF or CR LF, as the runtime's line input ends it.
    EXPECT_EQ(SplitLines(" a \r"), (V{" a "}));
    EXPECT_EQ(SplitLines("a\rb\rc"), (V{"a", "b", "c"}));
    EXPECT_EQ(SplitLines("a\r\rb\r"), (V{"a", "", "b"}));
    EXPECT_EQ(SplitLines("a\n\rb"), (V{"a", "", "b"}));
    // The final "\r\r\n" ends "b" at the first CR and then one empty line at the CR LF.
    EXPECT_EQ(SplitLines("a\r\n\nb\r\r\n"), (V{"a", "", "b", ""}));
    EXPECT_EQ(SplitLines(" a\tb "), (V{" a\tb "}));  // names are verbatim
}

class Jobs : public CoverFolder {
protected:
    // Shared by all calls in a test, so the engine and table left open by one job are still there
    // for the next.
    CoverJobs jobs;
};

TEST_F(Jobs, TextOutputsOfTwoCovers) {
    TwoCovers();
    jobs.Extents(root);
    // A negative value has no leading space, so c02's last two fields run together as
    // "12.2500-3.000".
    EXPECT_EQ(Bytes(At("coord.txt")),
              "c01 100.000 200.500 300.000 400.000\r\n"
              "c02 250.000 12.500 12.2500-3.000\r\n\r\n");
    jobs.TicPoints(root);
    EXPECT_EQ(Bytes(At("tic.txt")),
              "c01\r\n 1 100.00 200.50\r\n 2 300.00 400.00\r\n"
              "c02\r\n-1 12.250-3.00\r\n\r\n");
    jobs.SmlList(root);
    EXPECT_EQ(Bytes(At("arcsml.txt")), "c01 L1 L2 L3 L4\r\nc02 a b c d e\r\n\r\n");
    jobs.DocCopy(root);
    // This text comes from c02's .doc, the last cover in the list; c01's text, written first, was
    // replaced.
    EXPECT_EQ(Bytes(At("tem.txt")), "\xA4\xA4\xA4\xE5\r\nline 2\r\n\r\n");
}

TEST_F(Jobs, EmptyCoverListWritesOneEmptyLineAndChangesNothing) {
    TwoCovers();
    Write(At("covlist.txt"), "");
    std::string pat = Bytes(At("c01/pat.dbf"));
    jobs.Extents(root);
    jobs.TicPoints(root);
    jobs.SmlList(root);
    jobs.DocCopy(root);
    jobs.RecodeCulture(root);
    jobs.SystemValue(root);
    // Only the CR LF that each text job appends after its loop is written.
    for (const char* out : {"coord.txt", "tic.txt", "arcsml.txt"}) EXPECT_EQ(Bytes(At(out)), "\r\n");
    // DocCopy writes inside the per-cover loop, so no covers means no tem.txt.
    EXPECT_FALSE(rice::FileExists(At("tem.txt")));
    // The edit jobs open no table, so the pat bytes stay exactly the same.
    EXPECT_EQ(Bytes(At("c01/pat.dbf")), pat);
}

TEST_F(Jobs, EmptyLineInListOpensTheWorkingFolder) {
    TwoCovers();
    WriteTable(At("bnd.dbf"), kBnd, {{1, 2, 3, 4.5}});
    // The empty middle line names the root itself as the cover, so the bnd.dbf written at the root
    // gives the middle row.
    Write(At("covlist.txt"), "c01\r\n\r\nc02");
    jobs.Extents(root);
    EXPECT_EQ(Bytes(At("coord.txt")),
              "c01 100.000 200.500 300.000 400.000\r\n"
              " 1.000 2.000 3.000 4.500\r\n"
              "c02 250.000 12.500 12.2500-3.000\r\n\r\n");
}

TEST_F(Jobs, RecodingOrderAndSecondRun) {
    Write(At("covlist.txt"), "c01\r\n");
    using C = std::vector<Cell>;
    struct Case { C before, once, twice; };
    // First case traced: the first record 7 becomes 3, the 2 -> 4 pass turns the 2 into 4, and the
    // second pass turns 0 into 2 and null into 3; a second run then turns that 2 into 4.
    const Case cases[] = {
        {{7, 0, 1, 2, Cell(), 4}, {3, 2, 1, 4, 3, 4}, {3, 4, 1, 4, 3, 4}},
        // the first record is 3 before the 2 -> 4 pass reads it
        {{2, 2}, {3, 4}, {3, 4}},
        {{0}, {3}, {3}},
        {{Cell(), 0}, {3, 2}, {3, 4}},
    };
    for (const Case& c : cases) {
        // Each case starts from its own culture column rather than the result of the case before.
        PatWithCulture("c01", c.before);
        jobs.RecodeCulture(root);
        EXPECT_EQ(ReadColumn(At("c01/pat.dbf"), "culture"), c.once);
        jobs.RecodeCulture(root);
        EXPECT_EQ(ReadColumn(At("c01/pat.dbf"), "culture"), c.twice);
    }
}

TEST_F(Jobs, SystemValueSetsOnlyTheFirstRecordAndRepeats) {
    TwoCovers();
    for (int run = 0; run < 2; ++run) {
        jobs.SystemValue(root);
        // Only the first record changes, to 3, and a second run leaves the same column.
        EXPECT_EQ(ReadColumn(At("c01/pat.dbf"), "culture"), (std::vector<Cell>{3, 2, 0}));
        EXPECT_EQ(ReadColumn(At("c02/pat.dbf"), "culture"), (std::vector<Cell>{3, 1, Cell()}));
    }
}

TEST_F(Jobs, RecodingKeepsOtherFieldsAndRecords) {
    TwoCovers();
    jobs.RecodeCulture(root);
    EXPECT_EQ(ReadColumn(At("c01/pat.dbf"), "area"), (std::vector<Cell>{10, 20, 30}));
    EXPECT_EQ(ReadColumn(At("c01/pat.dbf"), "culture"), (std::vector<Cell>{3, 4, 2}));
    EXPECT_EQ(ReadColumn(At("c02/pat.dbf"), "culture"), (std::vector<Cell>{3, 1, 3}));
    // No file whose name starts with ".tessmar" may remain in the cover folder after the commits.
    for (const auto& e : fs::directory_iterator(At("c01")))
        EXPECT_EQ(e.path().filename().string().rfind(".tessmar", 0), std::string::npos)
            << "left behind: " << e.path();
}

TEST_F(Jobs, FailurePartWayKeepsEarlierCoversAndLeavesTheFailingOneUntouched) {
    TwoCovers();
    Write(At("covlist.txt"), "c01\r\nc03\r\nc02\r\n");
    // c03 has a folder but no pat table, so the job stops at c03 after c01 was committed and
    // before c02 is opened.
    fs::create_directories(At("c03"));  // a cover without its pat table
    std::string c02 = Bytes(At("c02/pat.dbf"));
    EXPECT_THROW(jobs.RecodeCulture(root), RunTimeError);
    EXPECT_EQ(ReadColumn(At("c01/pat.dbf"), "culture"), (std::vector<Cell>{3, 4, 2}));
    EXPECT_EQ(Bytes(At("c02/pat.dbf")), c02);

    // A stop in the middle of a table (text where a code should be) commits none of its edits,
    // and the next job does not pick them up.
    WriteTable(At("c03/pat.dbf"), {{"CULTURE", FTString, 4, 0}}, {{}, {}, {}, {}},
               {{"0"}, {"2"}, {"x"}, {""}});
    std::string c03 = Bytes(At("c03/pat.dbf"));
    Write(At("covlist.txt"), "c03\r\n");
    try {
        // The codes here are stored as text. The first pass turns "2" into 4 and then meets "x",
        // which cannot compare as a number, so the whole transaction, first record included, must
        // roll back.
        jobs.RecodeCulture(root);
        ADD_FAILURE() << "no error";
    } catch (const RunTimeError& e) {
        EXPECT_EQ(e.number, kTypeMismatch);
        EXPECT_EQ(e.file, At("c03/pat.dbf"));
    }
    // The rollback left the file's bytes exactly as they were.
    EXPECT_EQ(Bytes(At("c03/pat.dbf")), c03);
    Write(At("covlist.txt"), "c02\r\n");
    // A later job on another cover must not commit c03's abandoned edits.
    jobs.SystemValue(root);
    EXPECT_EQ(Bytes(At("c03/pat.dbf")), c03);
}

TEST_F(Jobs, TextCultureCodesAreWrittenAsText) {
    Write(At("covlist.txt"), "c01\r\n");
    // Text codes are written back as text: the first record "9" becomes "3", "0" becomes "2" and
    // "2" becomes "4", and the empty "" is treated like null and becomes "3".
    WriteTable(Cover("c01") + "/pat.dbf", {{"CULTURE", FTString, 4, 0}}, {{}, {}, {}, {}},
               {{"9"}, {"0"}, {"2"}, {""}});
    jobs.RecodeCulture(root);
    DBFHandle h = DBFOpen(At("c01/pat.dbf").c_str(), "rb");
    ASSERT_NE(h, nullptr);
    std::vector<std::string> got;
    for (int r = 0; r < 4; ++r) got.push_back(DBFReadStringAttribute(h, r, 0));
    DBFClose(h);
    EXPECT_EQ(got, (std::vector<std::string>{"3", "2", "4", "3"}));
}

TEST_F(Jobs, NamesAreMatchedCaseBlind) {
    WriteTable(Cover("C01") + "/bnd.dbf", kBnd, {{1, 2, 3, 4}});
    // These files on disk differ only in case from the names the jobs ask for.
    fs::rename(At("C01/bnd.dbf"), At("C01/BND.DBF"));
    WriteTable(Cover("C01") + "/Tic.dbf", kTic, {{1, 5, 6}});
    PatWithCulture("C01", {0, 2});
    fs::rename(At("C01/pat.dbf"), At("C01/Pat.Dbf"));
    Write(At("C01.sml"), "1\n2\n3\n4\n");
    Write(At("c01.DOC"), "d\n");
    Write(At("COVLIST.TXT"), "c01\r\n");
    // An existing output in another case is overwritten in place, and no lower-case coord.txt is
    // created.
    Write(At("Coord.Txt"), "old");
    jobs.Extents(root);
    EXPECT_EQ(Bytes(At("Coord.Txt")), "c01 1.000 2.000 3.000 4.000\r\n\r\n");
    EXPECT_FALSE(rice::FileExists(At("coord.txt")));
    jobs.TicPoints(root);
    EXPECT_EQ(Bytes(At("tic.txt")), "c01\r\n 1 5.00 6.00\r\n\r\n");
    jobs.SmlList(root);
    EXPECT_EQ(Bytes(At("arcsml.txt")), "c01 1 2 3 4\r\n\r\n");
    jobs.DocCopy(root);
    EXPECT_EQ(Bytes(At("tem.txt")), "d\r\n\r\n");
    jobs.RecodeCulture(root);
    EXPECT_EQ(ReadColumn(At("C01/Pat.Dbf"), "culture"), (std::vector<Cell>{3, 4}));

    // An exact match wins over a case-blind one.
    Write(At("c01.SML"), "A\nB\nC\nD\n");
    // Both c01.SML and C01.sml now exist: the exact spelling wins, and any other spelling gets
    // C01.sml, the lower of the two by byte order.
    EXPECT_EQ(FindCaseBlind(root, "c01.SML"), At("c01.SML"));
    EXPECT_EQ(FindCaseBlind(root, "C01.Sml"), At("C01.sml"));
    EXPECT_EQ(FindCaseBlind(root, "c01\\bnd.dbf"), At("C01/BND.DBF"));
    EXPECT_EQ(FindCaseBlind(root, "none.txt"), At("none.txt"));
    // An empty relative path has no components, so the folder comes back unchanged.
    EXPECT_EQ(FindCaseBlind(root, ""), root);
}

// A job reads its folder once for all its covers; which file each name finds stays the same:
// the exact name first, else the first by byte order of those alike but for case.
TEST_F(Jobs, OneLookupForManyNamesFindsWhatEachAloneWould) {
    Write(At("exact.SML"), "e1\ne2\ne3\ne4\n");
    Write(At("EXACT.sml"), "x\nx\nx\nx\n");
    Write(At("only.sml"), "o1\no2\no3\no4\n");
    Write(At("two.Sml"), "t1\nt2\nt3\nt4\n");
    Write(At("TWO.sml"), "T1\nT2\nT3\nT4\n");
    fs::create_directories(At("Sub"));
    Write(At("Sub/Inner.dbf"), "");
    // "only" appears twice, so a repeated lookup from the cached folder must find the same file
    // again.
    Write(At("covlist.txt"), "only\r\nexact\r\ntwo\r\nonly\r\n");
    struct Case { const char* name; std::string found; };
    const Case cases[] = {
        {"only.SML", At("only.sml")},     // only a name in other case
        {"exact.SML", At("exact.SML")},   // the exact name beside another spelling
        {"two.SML", At("TWO.sml")},       // two other spellings: the first by byte order
        {"Exact.Sml", At("EXACT.sml")},
        {"none.SML", At("none.SML")},     // nothing: as written
        {"sub\\inner.DBF", At("Sub/Inner.dbf")},
        {"", root},
    };
    // One lookup shared across all cases is compared with a fresh FindCaseBlind each time, so the
    // caching must not change any result.
    CaseBlindLookup names;
    for (const Case& c : cases) {
        EXPECT_EQ(names.Find(root, c.name), c.found) << c.name;
        EXPECT_EQ(FindCaseBlind(root, c.name), c.found) << c.name;
    }
    jobs.SmlList(root);
    EXPECT_EQ(Bytes(At("arcsml.txt")),
              "only o1 o2 o3 o4\r\nexact e1 e2 e3 e4\r\ntwo T1 T2 T3 T4\r\nonly o1 o2 o3 o4\r\n\r\n");
}

TEST_F(Jobs, CoverNamesAreBig5InTheListAndTheOutputs) {
    WriteTable(Cover("水田") + "/bnd.dbf", kBnd, {{1, 2, 3, 4}});
    Write(At("水田.SML"), "1\n2\n3\n4\n");
    // The list holds the cover name in code page 950; the folder and .SML are found through its
    // decoded form, while the outputs copy the list's bytes.
    Write(At("covlist.txt"), "\xA4\xF4\xA5\xD0\r\n");  // 水田
    jobs.Extents(root);
    EXPECT_EQ(Bytes(At("coord.txt")), "\xA4\xF4\xA5\xD0 1.000 2.000 3.000 4.000\r\n\r\n");
    jobs.SmlList(root);
    EXPECT_EQ(Bytes(At("arcsml.txt")), "\xA4\xF4\xA5\xD0 1 2 3 4\r\n\r\n");
}

// Every error the jobs let end the program, with the file it names; the outputs written
// before the job stay as they were.
TEST_F(Jobs, RunTimeErrorsNameTheErrorAndTheFile) {
    // spoil damages the two-cover folder, job picks the job to run, and number and file are what
    // the message must contain.
    struct Case {
        const char* what;
        std::function<void(Jobs&)> spoil;
        std::function<void(CoverJobs&, const std::string&)> job;
        int number;
        const char* file;
    };
    auto extents = [](CoverJobs& j, const std::string& f) { j.Extents(f); };
    auto tics = [](CoverJobs& j, const std::string& f) { j.TicPoints(f); };
    auto sml = [](CoverJobs& j, const std::string& f) { j.SmlList(f); };
    auto doc = [](CoverJobs& j, const std::string& f) { j.DocCopy(f); };
    auto recode = [](CoverJobs& j, const std::string& f) { j.RecodeCulture(f); };
    const Case cases[] = {
        {"no cover list", [](Jobs& t) { fs::remove(t.At("covlist.txt")); }, extents,
         kFileNotFound, "covlist.txt"},
        {"no cover folder", [](Jobs& t) { fs::remove_all(t.At("c02")); }, tics, kNotValidPath,
         "c02"},
        {"no table", [](Jobs& t) { fs::remove(t.At("c02/tic.dbf")); }, tics, kTableNotFound,
         "c02/tic.dbf"},
        {"three bnd fields",
         [](Jobs& t) {
             WriteTable(t.At("c02/bnd.dbf"), {kBnd[0], kBnd[1], kBnd[2]}, {{1, 2, 3}});
         },
         extents, kItemNotFound, "c02/bnd.dbf"},
        {"no culture field",
         [](Jobs& t) { WriteTable(t.At("c02/pat.dbf"), {kPat[0]}, {{1}}); }, recode,
         kItemNotFound, "c02/pat.dbf"},
        {"empty bnd", [](Jobs& t) { WriteTable(t.At("c02/bnd.dbf"), kBnd, {}); }, extents,
         kNoCurrentRecord, "c02/bnd.dbf"},
        {"empty pat", [](Jobs& t) { WriteTable(t.At("c02/pat.dbf"), kPat, {}); }, recode,
         kNoCurrentRecord, "c02/pat.dbf"},
        {"null extent",
         [](Jobs& t) { WriteTable(t.At("c02/bnd.dbf"), kBnd, {{1, Cell(), 3, 4}}); }, extents,
         kInvalidUseOfNull, "c02/bnd.dbf"},
        {"no SML", [](Jobs& t) { fs::remove(t.At("c02.SML")); }, sml, kFileNotFound, "c02.SML"},
        {"SML of three lines", [](Jobs& t) { Write(t.At("c02.SML"), "1\r\n2\r\n3\r\n"); }, sml,
         kInputPastEnd, "c02.SML"},
        {"no .doc", [](Jobs& t) { fs::remove(t.At("c02.doc")); }, doc, kFileNotFound,
         "c02.doc"},
        {"cover name not Big5", [](Jobs& t) { Write(t.At("covlist.txt"), "c01\r\n\xFF\xFF\r\n"); },
         doc, kTypeMismatch, "covlist.txt"},
        {"not a table", [](Jobs& t) { Write(t.At("c02/tic.dbf"), "garbage"); }, tics,
         kCannotOpenTable, "c02/tic.dbf"},
        {"table shorter than its header says",
         [](Jobs& t) {
             std::string b = Bytes(t.At("c02/tic.dbf"));
             b[4] = b[5] = b[6] = '\x7f';  // record count near 2^31
             Write(t.At("c02/tic.dbf"), b);
         },
         tics, kCannotOpenTable, "c02/tic.dbf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The fixture is rebuilt for each case so that one case's damage cannot reach the next.
        TearDown();
        SetUp();
        TwoCovers();
        // Marks the earlier outputs so the check below can tell whether any was replaced.
        for (const char* out : {"coord.txt", "tic.txt", "arcsml.txt"}) Write(At(out), "before");
        std::string c01 = Bytes(At("c01/pat.dbf"));
        c.spoil(*this);
        CoverJobs fresh;
        rice::RecordingSink sink;
        // The job's end of process is caught here, and its status, 1 after an error, is returned.
        int status = rice::RunUntilExit([&] {
            RunJob(sink, [&] { c.job(fresh, root); });
            return 0;
        });
        EXPECT_EQ(status, 1);
        ASSERT_EQ(sink.messages.size(), 1u);
        const std::string& m = sink.messages[0];
        // The error number is looked for between single quotes.
        std::string number = "'";
        number += std::to_string(c.number) + "'";
        EXPECT_NE(m.find(number), std::string::npos) << m;
        EXPECT_NE(m.find(At(c.file)), std::string::npos) << m;
        for (const char* out : {"coord.txt", "tic.txt", "arcsml.txt"})
            EXPECT_EQ(Bytes(At(out)), "before") << out;
        // For the recode cases, c01, listed before the failing c02, must already have been
        // committed.
        if (c.job.target_type() == typeid(recode)) {
            EXPECT_NE(Bytes(At("c01/pat.dbf")), c01) << "the first cover was committed";
        }
        // DocCopy failed at c02, so tem.txt still holds c01's text.
        if (c.job.target_type() == typeid(doc)) {
            EXPECT_EQ(Bytes(At("tem.txt")), "first\r\n\r\n") << "the last cover done";
        }
    }
}

TEST_F(Jobs, RunJobShowsTheDoneMessage) {
    TwoCovers();
    rice::RecordingSink sink;
    // The one sink serves as both the done and the error sink; a job without error adds only the
    // done message.
    RunJob(sink, [&] { jobs.Extents(root); });
    EXPECT_EQ(sink.messages, std::vector<std::string>{"作業完成...."});
}

}  // namespace
}  // namespace cover::test
