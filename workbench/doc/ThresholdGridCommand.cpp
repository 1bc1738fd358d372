// Threshold grid run (32838).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <new>
#include <set>
#include <utility>

#include "platform/core/exit.h"
#include "platform/core/files.h"
#include "platform/ui/ui.h"
#include "workbench/dialogs/BatchMLDlg.h"
#include "workbench/doc/KorvaneDoc.h"
#include "workbench/engine/clip.h"
#include "workbench/engine/lan_image.h"
#include "workbench/engine/run_inputs.h"
#include "workbench/engine/threshold_grid.h"

namespace {

bool CanOpen(const std::string& path) {
    FILE* f = rice::OpenRegularFile(path);
    if (!f) return false;
    std::fclose(f);
    return true;
}

// The source image with only the lines the parcel files' clips take cells from: an operator's
// parcels cover a small part of a large scene. `readError` tells a read the system failed.
std::optional<rice::LanImage> ReadClipSource(const std::string& path, const std::vector<std::string>& parcels,
                                             bool& readError) {
    std::optional<rice::LanHeader> header = rice::ReadLanHeader(path, nullptr, &readError);
    if (!header) return std::nullopt;
    std::int64_t first = header->irows, last = 0;
    for (const std::string& parcel : parcels)
        if (auto lines = rice::ClipSourceLines(*header, parcel)) {
            first = std::min(first, lines->first);
            last = std::max(last, lines->second);
        }
    return rice::ReadLanImageLines(path, first, last, nullptr, &readError);
}

}  // namespace

void CKorvaneDoc::OnThresholdCalc() {
    CBatchMLDlg dlg;
    if (ui::DoModal(dlg) != ui::kOK) return;
    ui::WaitCursor busy;  // the run holds the user-interface thread
    RunThresholdCalc(dlg);
}

// Memory that cannot be had for the run as a whole (its plan, the source image's lines) names
// the source image and ends the run; the grid names a parcel file whose image it cannot hold.
void CKorvaneDoc::RunThresholdCalc(const CBatchMLDlg& dlg) try {
    // No output replaces the source, a parcel file or a statistics file of the run, nor another
    // output of the run.
    const rice::RunInputs inputs({dlg.m_imagePath}, dlg.m_parcelPaths, dlg.m_mergeInfoPaths);
    rice::RunWrites writes;
    // Two parcel files of one stem in one folder would write each other's every image: the later
    // one is refused before it is clipped. A link at an image's path is not such a pair: the
    // steps it reaches are refused one by one.
    std::vector<std::string> listed, listedStats;
    {
        const double lo1 = CBatchMLDlg::BoundValue(dlg.m_lo1Text), lo2 = CBatchMLDlg::BoundValue(dlg.m_lo2Text);
        std::vector<std::size_t> named;  // the parcel files whose first image is compared
        for (std::size_t i = 0; i < dlg.m_parcelPaths.size(); ++i) {
            bool link = false;
            if (rice::ClippedLanPath(dlg.m_parcelPaths[i]))
                if (rice::FileKeyOf(rice::GridOutputPath(dlg.m_parcelPaths[i], lo1, lo2), &link); !link)
                    named.push_back(i);
        }
        const std::map<std::size_t, std::string> families = rice::RunWrites().Admit(named.size(), [&](std::size_t k) {
            const std::string& parcel = dlg.m_parcelPaths[named[k]];
            return rice::PlannedOutput{rice::RunOutput::kClassified, rice::GridOutputPath(parcel, lo1, lo2), parcel};
        });
        for (std::size_t i = 0, k = 0; i < dlg.m_parcelPaths.size(); ++i) {
            if (k < named.size() && named[k] == i)
                if (auto r = families.find(k++); r != families.end()) {
                    Sink().ShowMessage(r->second);
                    continue;
                }
            listed.push_back(dlg.m_parcelPaths[i]);
            listedStats.push_back(i < dlg.m_mergeInfoPaths.size() ? dlg.m_mergeInfoPaths[i] : std::string());
        }
    }
    std::vector<std::string> parcels, statistics;  // the parcel files the grid goes on with
    std::set<std::string> notClipped;
    {
        bool readError = false;
        std::optional<rice::LanImage> source = ReadClipSource(dlg.m_imagePath, dlg.m_parcelPaths, readError);
        if (!source) {
            if (readError) Sink().ShowMessage(rice::CannotReadFileMessage(dlg.m_imagePath));
            Sink().ShowMessage(dlg.m_imagePath + "開啟失敗敗敗敗!");
            return;
        }
        // A parcel path without "shp" has no clip of its own: the clip says so, and the grid
        // leaves that file out. A clip refused or failed now may have left an older image at
        // its path: the grid finds no input there, as when nothing is left.
        const std::vector<ClipOutcome> clipped = ClipEveryParcel(*source, listed, inputs, writes);
        for (std::size_t i = 0; i < clipped.size(); ++i) {
            if (clipped[i] == ClipOutcome::kRefused) continue;
            parcels.push_back(listed[i]);
            statistics.push_back(listedStats[i]);
            if (clipped[i] == ClipOutcome::kNotWritten)
                if (auto clip = rice::ClippedLanPath(listed[i])) notClipped.insert(*clip);
        }
    }
    m_thr1Lower = CBatchMLDlg::BoundValue(dlg.m_lo1Text);
    m_thr1Upper = CBatchMLDlg::BoundValue(dlg.m_hi1Text);
    m_thr2Lower = CBatchMLDlg::BoundValue(dlg.m_lo2Text);
    m_thr2Upper = CBatchMLDlg::BoundValue(dlg.m_hi2Text);
    rice::GridPlan plan{parcels, statistics, m_thr1Lower, m_thr2Lower,
                        rice::ThresholdGridCount(m_thr1Lower, m_thr1Upper),
                        rice::ThresholdGridCount(m_thr2Lower, m_thr2Upper)};
    m_thresholdPairCount = plan.p * plan.q;
    // The steps are made one at a time as the run asks for them: held together they would grow
    // with the sheets times the pairs. Only the few refused ones are kept.
    const rice::GridStepList list(std::move(plan));
    const std::map<std::size_t, std::string> refusals = writes.Admit(
        list.size(),
        [&](std::size_t i) {
            rice::GridStep s = list[i];
            return rice::PlannedOutput{rice::RunOutput::kGridImage, std::move(s.output), std::move(s.parcel)};
        },
        &inputs);
    auto step = [&](std::size_t i) {
        rice::GridStep s = list[i];
        if (notClipped.count(s.input)) s.input.clear();
        if (auto r = refusals.find(i); r != refusals.end()) s.refusal = r->second;
        return s;
    };
    rice::GridHooks hooks;
    hooks.record = [this](const rice::GridStep& s) {
        m_gridInputImage = s.input;
        m_gridStatsFile = s.stats;
        m_gridOutputPath = s.output;
    };
    hooks.canRun = [](const rice::GridStep& s) { return CanOpen(s.stats); };
    std::size_t stopped = rice::RunGridSteps(list.size(), step, Sink(), hooks);
    if (stopped < list.size()) {
        // What was written until here stays on disk.
        Sink().ShowMessage("Open " + step(stopped).stats + " Fail");
        rice::EndProcess(1);
    }
} catch (const std::bad_alloc&) {
    Sink().ShowMessage(rice::OutOfMemoryMessage(dlg.m_imagePath));
}
