#include "workbench/doc/KorvaneDoc.h"

#include <map>
#include <new>
#include <optional>

#include "platform/core/command.h"
#include "platform/ui/ui.h"
#include "workbench/app/resource.h"
#include "workbench/engine/clip.h"

namespace {
ui::AppMessageSink g_appSink;
}

CKorvaneDoc::CKorvaneDoc() : m_sink(&g_appSink) {}

void CKorvaneDoc::SetSink(rice::MessageSink* sink) { m_sink = sink ? sink : &g_appSink; }

const std::vector<CKorvaneDoc::Command>& CKorvaneDoc::CommandTable() {
    static const std::vector<Command> table = {
        {ID_CLASS_INFO_FORMAT, "分類資訊格式化", "分類資訊格式化", &CKorvaneDoc::OnClassInfoFormat},
        {ID_MERGE_CLASS_INFO, "分類資訊批次格式化", "合併分類資訊", &CKorvaneDoc::OnMergeClassInfo},
        {ID_THRESHOLD_CALC, "分類前處理-閾值計算", "閾值計算", &CKorvaneDoc::OnThresholdCalc},
        {ID_IMAGE_CLASSIFY, "影像分類", "影像分類", &CKorvaneDoc::OnImageClassify},
        {ID_OVERLAP, "圖資套疊暨誤差分析", "影像套疊", &CKorvaneDoc::OnOverlap},
        {ID_RENAME, "ReName", nullptr, &CKorvaneDoc::OnReName},
        {ID_TESSMAR, "Tessmar", "Tessmar", &CKorvaneDoc::OnTessmar},
        {ID_RUSKEL, "RUSKEL", "Ruskel", &CKorvaneDoc::OnRuskel},
        {ID_TOLVEX, "tolvex", "TOLVEX", &CKorvaneDoc::OnTolvex},
        {ID_YARNEL, "Yarnel", "Yarnel", &CKorvaneDoc::OnYarnel},
        {ID_DRAVIK, "Dravik", "Dravik", &CKorvaneDoc::OnDravik},
        {ID_KAPPA, "Kappa", nullptr, &CKorvaneDoc::OnKappa},
    };
    return table;
}

const CKorvaneDoc::Command* CKorvaneDoc::FindCommand(int id) {
    for (const auto& c : CommandTable())
        if (c.id == id) return &c;
    return nullptr;
}

bool CKorvaneDoc::OnCmdMsg(int id) {
    const Command* c = FindCommand(id);
    if (!c) return false;
    // Memory that cannot be had in a command (its dialog, its run) ends that command with a
    // message; the program goes on. The runs name their files where they can.
    try {
        (this->*(c->handler))();
    } catch (const std::bad_alloc&) {
        Sink().ShowMessage(std::string("記憶體不足，無法完成「") + c->menuText + "」。");
    }
    return true;
}

// Runs the cover batch tool with no arguments and no dialog.
void CKorvaneDoc::OnTessmar() { rice::System("Tessmar"); }

bool CKorvaneDoc::ClipLanToParcels(const rice::LanImage& source, const std::string& parcelPath,
                                   const rice::RunInputs* inputs) {
    return rice::ClipLanToParcels(source, parcelPath, Sink(), inputs);
}

std::vector<CKorvaneDoc::ClipOutcome> CKorvaneDoc::ClipEveryParcel(const rice::LanImage& source,
                                                                   const std::vector<std::string>& parcels,
                                                                   const rice::RunInputs& inputs,
                                                                   rice::RunWrites& writes) {
    // Clip paths that are inputs are the clip's own refusals to name; the others are decided
    // before any is cut.
    std::vector<std::size_t> checked;  // indices of parcels
    std::vector<std::optional<std::string>> clips;
    for (std::size_t i = 0; i < parcels.size(); ++i) {
        clips.push_back(rice::ClippedLanPath(parcels[i]));
        if (clips.back() && !inputs.Holds(*clips.back())) checked.push_back(i);
    }
    const std::map<std::size_t, std::string> refusals = writes.Admit(checked.size(), [&](std::size_t k) {
        return rice::PlannedOutput{rice::RunOutput::kClip, *clips[checked[k]], parcels[checked[k]]};
    });
    // Memory that cannot be had for a parcel file names it; nothing more is done for it (its
    // clip, written whole or not at all, is not classified) and the run goes on with the next.
    std::vector<ClipOutcome> outcomes(parcels.size(), ClipOutcome::kNotWritten);
    for (std::size_t i = 0, k = 0; i < parcels.size(); ++i) {
        const bool isChecked = k < checked.size() && checked[k] == i;
        const auto refusal = isChecked ? refusals.find(k++) : refusals.end();
        try {
            if (refusal != refusals.end()) {
                Sink().ShowMessage(refusal->second);
                outcomes[i] = ClipOutcome::kRefused;
                continue;
            }
            const bool written = ClipLanToParcels(source, parcels[i], &inputs);
            if (isChecked) writes.Record({rice::RunOutput::kClip, *clips[i], parcels[i]});
            outcomes[i] = written ? ClipOutcome::kWritten : ClipOutcome::kNotWritten;
        } catch (const std::bad_alloc&) {
            Sink().ShowMessage(rice::OutOfMemoryMessage(parcels[i]));
        }
    }
    return outcomes;
}
