/*
 * Runs the cover jobs: each reads the folder's covlist.txt and decodes each line from code page
 * 950 to find that cover's files. The text jobs append fixed-format numbers from a bnd or tic
 * table, or lines of a .SML or .doc, to one output that is written atomically at the end. The edit
 * jobs change the culture field of a pat table inside a transaction. ForEachCover drives the
 * per-cover lambdas, and OpenCover replaces dd_ and sd_ for each cover. RunJob turns a thrown
 * error into one message.
 */
#include "covertool/jobs/cover_jobs.h"

#include <new>

#include "covertool/jobs/case_blind.h"
#include "covertool/jobs/number_text.h"
#include "platform/core/encoding.h"
#include "platform/core/exit.h"
#include "platform/core/files.h"

namespace cover {
namespace {

// The cover lists and the covers' .doc and .SML texts: 64 MiB is far beyond any real one.
constexpr std::uint64_t kMaxCoverTextBytes = std::uint64_t{64} << 20;

std::string ReadTextFile(const std::string& path) {
    std::optional<std::string> bytes = rice::ReadWholeFile(path, kMaxCoverTextBytes);
    // When ReadWholeFile gives nothing, the job stops with FileNotFound naming the path, which the
    // tests expect for a missing list, .SML or .doc.
    if (!bytes) throw FileNotFound(path);
    return *bytes;
}

std::string Decode(const std::string& cp950, const std::string& file) {
    std::string utf8;
    // Bytes that are not valid code page 950 stop the job with BadText naming the list file; the
    // tests expect type mismatch here.
    if (!rice::TryCp950ToUtf8(cp950, utf8)) throw BadText(file);
    return utf8;
}

// Writes the job's bytes under a temporary name, then renames it. The text is already code
// page 950: names and lines come from the input files as they stand, numbers are ASCII.
void WriteOutput(CaseBlindLookup& names, const std::string& folder, const char* name,
                 const std::string& bytes) {
    // An existing output whose name differs only in case is replaced under its own spelling, e.g.
    // Coord.Txt for "coord.txt".
    std::string path = names.Find(folder, name);
    if (!rice::WriteFileAtomic(path, bytes)) throw CannotWrite(path);
}

}  // namespace

std::vector<std::string> SplitLines(const std::string& bytes) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < bytes.size()) {
        size_t end = bytes.find_first_of("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back(bytes.substr(start));
            break;
        }
        lines.push_back(bytes.substr(start, end - start));
        start = end + 1;
        // A CR followed directly by LF ends a single line, so "a\r\nb" gives two lines; a lone CR
        // or LF each ends a line, so "a\n\rb" gives three.
        if (bytes[end] == '\r' && start < bytes.size() && bytes[start] == '\n') ++start;
    }
    return lines;
}

void CoverJobs::ForEachCover(CaseBlindLookup& names, const std::string& folder,
                             const PerCover& perCover) {
    std::string listPath = names.Find(folder, "covlist.txt");
    try {
        // Empty lines are passed on as covers too; an empty name makes Find return the folder
        // itself.
        for (const std::string& raw : SplitLines(ReadTextFile(listPath)))
            perCover(Cover{raw, Decode(raw, listPath)});
    } catch (...) {
        // The stopped cover's edits are never committed.
        if (engine_) engine_->Rollback();
        throw;
    }
}

void CoverJobs::OpenCover(CaseBlindLookup& names, const std::string& folder,
                          const std::string& covnam, const char* table) {
    // The engine outlives covers and jobs; the database and table are reopened for each cover, and
    // assigning them releases the previous ones.
    if (!engine_) engine_ = std::make_unique<DbEngine>();
    dd_ = engine_->OpenDatabase(names.Find(folder, covnam));
    sd_ = dd_->OpenRecordset(table);
}

void CoverJobs::Extents(const std::string& folder) {
    CaseBlindLookup names;
    std::string outtxt;
    ForEachCover(names, folder, [&](const Cover& covnam) {
        OpenCover(names, folder, covnam.name, "bnd");
        outtxt += covnam.bytes;
        // Reads fields 0 to 3 of the first record only and adds CR LF after the fourth; an empty
        // table stops with no current record.
        for (int i = 0; i <= 3; ++i) {
            std::string codn = BndNumberText(sd_->Field(i).Number(sd_->Path()));
            outtxt += codn;
            if (i == 3) outtxt += kWrap;
        }
    });
    WriteOutput(names, folder, "coord.txt", outtxt + kWrap);
}

void CoverJobs::TicPoints(const std::string& folder) {
    CaseBlindLookup names;
    std::string outtxt;
    ForEachCover(names, folder, [&](const Cover& covnam) {
        OpenCover(names, folder, covnam.name, "tic");
        outtxt += covnam.bytes + kWrap;
        while (!sd_->Eof()) {
            for (int i = 0; i <= 2; ++i) {
                double v = sd_->Field(i).Number(sd_->Path());
                // Field 0 uses the plain format and fields 1 and 2 the tic format, e.g. 1, 100,
                // 200.5 give " 1 100.00 200.50".
                outtxt += i == 0 ? NumberText(v) : TicNumberText(v);
                if (i == 2) outtxt += kWrap;
            }
            sd_->MoveNext();
        }
    });
    WriteOutput(names, folder, "tic.txt", outtxt + kWrap);
}

void CoverJobs::SmlList(const std::string& folder) {
    CaseBlindLookup names;
    std::string outtxt;
    ForEachCover(names, folder, [&](const Cover& covnam) {
        outtxt += covnam.bytes;
        std::string path = names.Find(folder, covnam.name + ".SML");
        std::vector<std::string> lines = SplitLines(ReadTextFile(path));
        // Only the first four lines are taken; a file with fewer stops the job with InputPastEnd
        // naming the .SML.
        for (size_t i = 0; i < 4; ++i) {
            if (i >= lines.size()) throw InputPastEnd(path);
            outtxt += ' ';
            outtxt += lines[i];
        }
        outtxt += kWrap;
    });
    WriteOutput(names, folder, "arcsml.txt", outtxt + kWrap);
}

void CoverJobs::DocCopy(const std::string& folder) {
    CaseBlindLookup names;
    ForEachCover(names, folder, [&](const Cover& covnam) {
        std::string outtxt;
        std::string path = names.Find(folder, covnam.name + ".doc");
        // Each cover writes tem.txt anew, so the file ends up holding only the last cover's text;
        // with an empty list it is never written.
        for (const std::string& docline : SplitLines(ReadTextFile(path))) outtxt += docline + kWrap;
        WriteOutput(names, folder, "tem.txt", outtxt + kWrap);
    });
}

void CoverJobs::RecodeCulture(const std::string& folder) {
    CaseBlindLookup names;
    ForEachCover(names, folder, [&](const Cover& covnam) {
        OpenCover(names, folder, covnam.name, "pat");
        Recordset& rs = *sd_;
        const std::string& file = rs.Path();
        rs.MoveFirst();
        // The first record becomes 3 inside the transaction before either pass runs, so the 2 -> 4
        // pass sees 3 there; e.g. {2,2} becomes {3,4}.
        engine_->BeginTrans();
        rs.Edit();
        rs.SetField("culture", 3);
        rs.Update();
        // 2 -> 4 runs first, so a 0 turned into 2 below stays 2 in this run.
        while (!rs.Eof()) {
            if (rs.Field("culture").Equals(2, file)) {
                rs.Edit();
                rs.SetField("culture", 4);
                rs.Update();
            }
            rs.MoveNext();
        }
        rs.MoveFirst();
        // Second pass: 0 -> 2 and null -> 3. A record changed here is not revisited, so running
        // the job again turns those 2s into 4.
        while (!rs.Eof()) {
            FieldValue culture = rs.Field("culture");
            if (culture.Equals(0, file)) {
                rs.Edit();
                rs.SetField("culture", 2);
                rs.Update();
            } else if (culture.IsNull()) {
                rs.Edit();
                rs.SetField("culture", 3);
                rs.Update();
            }
            rs.MoveNext();
        }
        engine_->CommitTrans();
    });
}

void CoverJobs::SystemValue(const std::string& folder) {
    CaseBlindLookup names;
    ForEachCover(names, folder, [&](const Cover& covnam) {
        OpenCover(names, folder, covnam.name, "pat");
        sd_->MoveFirst();
        engine_->BeginTrans();
        sd_->Edit();
        sd_->SetField("culture", 3);
        sd_->Update();
        engine_->CommitTrans();
    });
}

void RunJob(rice::MessageSink& done, rice::MessageSink& errors, const std::function<void()>& job) {
    std::string report;
    try {
        job();
    } catch (const RunTimeError& e) {
        report = RunTimeErrorMessage(e);
    } catch (const std::bad_alloc&) {
        // Running out of memory is reported as error 7; any other std exception as error 5 with
        // its own text.
        report = RunTimeErrorMessage(RunTimeError(7, "記憶體不足", ""));
    } catch (const std::exception& e) {
        report = RunTimeErrorMessage(RunTimeError(5, e.what(), ""));
    }
    if (!report.empty()) {
        errors.ShowMessage(report);
        // A failed job gives one message here; the tests expect status 1 and no done message after
        // it.
        rice::EndProcess(1);
    }
    done.ShowMessage(kJobDone);
}

}  // namespace cover
