// The image classification run: CML, then every parcel file's clip, then the classification
// of every clip with its merge-info statistics.
#include <cstdio>
#include <map>
#include <new>

#include "platform/core/encoding.h"
#include "platform/core/exit.h"
#include "platform/core/files.h"
#include "platform/core/paths.h"
#include "platform/ui/ui.h"
#include "workbench/dialogs/CML.h"
#include "workbench/doc/KorvaneDoc.h"
#include "workbench/doc/classify_run.h"
#include "workbench/engine/classifier.h"
#include "workbench/engine/clip.h"
#include "workbench/engine/run_inputs.h"

std::string ClassifiedName(const std::string& inputFileName, double v, double u) {
    std::string thresholds = ui::Format("_%1.2f_%1.2f", v, u);
    std::string name = inputFileName;
    // Inserted before the last four characters (".lan"); a shorter name gets it at its end.
    size_t at = name.size() >= 4 ? name.size() - 4 : name.size();
    name.insert(at, thresholds);
    return name;
}

bool AppendErlog(const std::string& mergeInfoPath, bool failed) {
    // Opened in append mode for every parcel file the run reaches, written only on failure.
    std::string line;
    if (failed) {
        // Paths go in as code page 950 where it can hold them; a name it cannot hold keeps
        // the platform's own bytes rather than being altered.
        std::string path;
        if (!rice::TryUtf8ToCp950(mergeInfoPath, path)) path = mergeInfoPath;
        line = "Open " + path + " Fail\r\n";
    }
    return rice::AppendToFile("erlog.er", line);
}

void RunImageClassification(CKorvaneDoc& doc, const CML& dlg) {
    const std::vector<std::string>& parcels = dlg.m_parcelFiles;
    // The image is opened by the full path the operator picked; one that cannot be held in
    // memory cannot be read.
    bool readError = false, noMemory = false;
    std::optional<rice::LanImage> image;
    try {
        image = rice::ReadLanImage(dlg.m_sourceImagePath, nullptr, &readError);
    } catch (const std::bad_alloc&) {
        image.reset();
        noMemory = true;
    }
    if (!image) {
        // A read the system failed, or memory that could not be had, names the file and why
        // before the usual message.
        if (readError) ui::AppMessageBox(rice::CannotReadFileMessage(dlg.m_sourceImagePath));
        if (noMemory) ui::AppMessageBox(rice::OutOfMemoryMessage(dlg.m_sourceImagePath));
        ui::AppMessageBox("原始Lan檔開啟錯誤! - " + dlg.m_sourceImageName);
        rice::EndProcess(1);
    }
    // Memory that cannot be had for a parcel file names it, and the run goes on with the next;
    // for the run as a whole (before any parcel file) it names the source image.
    try {
        // No output replaces the source, a parcel file or a statistics file of the run, nor
        // another output of the run.
        const rice::RunInputs inputs({dlg.m_sourceImagePath}, parcels, dlg.m_mergeInfoFiles);
        rice::RunWrites writes;
        const std::vector<CKorvaneDoc::ClipOutcome> clipped = doc.ClipEveryParcel(*image, parcels, inputs, writes);
        image.reset();

        const double v = unsigned(dlg.m_probSliderPos) / 100.0;
        const double u = unsigned(dlg.m_diffSliderPos) / 100.0;
        // The classified images of the parcel files clipped or tried, decided against the
        // inputs, the clips and one another before any is written.
        std::vector<std::optional<std::string>> outputs(parcels.size());
        std::vector<std::size_t> planned;
        for (size_t i = 0; i < parcels.size(); ++i) {
            std::optional<std::string> input = rice::ClippedLanPath(parcels[i]);
            if (!input || clipped[i] == CKorvaneDoc::ClipOutcome::kRefused) continue;
            outputs[i] = rice::JoinPath(dlg.m_outputFolder, ClassifiedName(rice::FileNameOf(*input), v, u));
            planned.push_back(i);
        }
        const std::map<std::size_t, std::string> refusals = writes.Admit(
            planned.size(),
            [&](std::size_t k) {
                return rice::PlannedOutput{rice::RunOutput::kClassified, *outputs[planned[k]], parcels[planned[k]]};
            },
            &inputs);
        for (size_t i = 0, k = 0; i < parcels.size(); ++i) {
            const auto refusal = outputs[i] ? refusals.find(k++) : refusals.end();
            try {
                const std::string& stats = dlg.m_mergeInfoFiles[i];
                // A path with no lower-case "shp" has no clip of its own: the clip refused it.
                // The run still reached it, so the log is opened as for any other.
                if (!outputs[i]) {
                    AppendErlog(stats, false);
                    continue;
                }
                const std::string& output = *outputs[i];
                // A folder, device or pipe is as unreadable as a missing file.
                FILE* statsFile = rice::OpenRegularFile(stats);
                AppendErlog(stats, statsFile == nullptr);
                if (!statsFile) continue;
                std::fclose(statsFile);
                if (refusal != refusals.end()) {
                    doc.Sink().ShowMessage(refusal->second);
                    continue;
                }
                // A clip refused or failed now may have left an older image at its path: the
                // classifier gets no input, as when nothing is left.
                const bool clipWritten = clipped[i] == CKorvaneDoc::ClipOutcome::kWritten;
                rice::ClassifyMaximumLikelihood(clipWritten ? *rice::ClippedLanPath(parcels[i]) : std::string(),
                                                stats, output, v, u, doc.Sink());
                writes.Record({rice::RunOutput::kClassified, output, parcels[i]});
            } catch (const std::bad_alloc&) {
                doc.Sink().ShowMessage(rice::OutOfMemoryMessage(parcels[i]));
            }
        }
    } catch (const std::bad_alloc&) {
        doc.Sink().ShowMessage(rice::OutOfMemoryMessage(dlg.m_sourceImagePath));
    }
}

void CKorvaneDoc::OnImageClassify() {
    CML dlg;
    if (ui::DoModal(dlg) != ui::kOK) return;
    ui::WaitCursor busy;  // the run holds the user-interface thread
    RunImageClassification(*this, dlg);
}
