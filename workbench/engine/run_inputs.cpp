#include "workbench/engine/run_inputs.h"

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <utility>

#include "platform/core/paths.h"
#include "workbench/engine/shape_open.h"

namespace rice {
namespace {

// The path the writer ends up writing: links followed, even to a file not there yet.
std::string FollowLinks(std::string path) {
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
        std::error_code ec;
        std::filesystem::path target = std::filesystem::read_symlink(path, ec);
        if (ec) break;
        std::string folder = FolderOf(path);
        if (folder.empty() && path[0] == '/') folder = "/";
        path = target.is_absolute() ? target.string() : JoinPath(folder, target.string());
    }
    return path;
}

std::string CanonicalName(const std::string& path) {
    std::error_code ec;
    std::filesystem::path p = std::filesystem::weakly_canonical(std::filesystem::path(FollowLinks(path)), ec);
    return ec ? path : p.string();
}

std::optional<std::pair<std::uint64_t, std::uint64_t>> FileId(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return std::make_pair(static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino));
}

const char* OutputKindName(RunOutput kind) { return kind == RunOutput::kClip ? "裁切影像 " : "分類影像 "; }

}  // namespace

RunInputs::RunInputs(const std::vector<std::string>& images,
                     const std::vector<std::string>& parcelPaths,
                     const std::vector<std::string>& others) {
    for (const auto& image : images) Add(image);
    for (const auto& other : others) Add(other);
    for (const auto& parcel : parcelPaths) {
        Add(parcel);
        // The files shapelib opens beside the .shp, in either case of their extension.
        const std::string stem = ShapefileStem(parcel);
        for (const char* ext : {".shp", ".shx", ".dbf", ".SHP", ".SHX", ".DBF"}) Add(stem + ext);
        // And the names the overlay derives from the parcel path.
        if (parcel.find("shp") == std::string::npos) continue;
        Add(ReplaceAll(parcel, "shp", "shx"));
        const std::string dbf = ReplaceAll(parcel, "shp", "dbf");
        Add(dbf);
        Add(ShapefileStem(dbf) + ".dbf");  // the table shapelib opens for that name
    }
}

void RunInputs::Add(const std::string& path) { inputs_.emplace(FileKey(path), path); }

std::optional<std::string> RunInputs::FindKey(const std::string& key) const {
    auto it = inputs_.find(key);
    if (it == inputs_.end()) return std::nullopt;
    return it->second;
}

std::string FileKey(const std::string& path) {
    if (auto id = FileId(path)) return std::to_string(id->first) + ":" + std::to_string(id->second);
    // Not there yet: its folder, reached by whatever spelling or mount, and its name.
    const std::string target = FollowLinks(path);
    std::string folder = FolderOf(target);
    if (folder.empty()) folder = (!target.empty() && target[0] == '/') ? "/" : ".";
    if (auto id = FileId(folder))
        return std::to_string(id->first) + ":" + std::to_string(id->second) + "/" + FileNameOf(target);
    return CanonicalName(path);
}

std::optional<std::string> RunWrites::OtherOwnerOfKey(const std::string& key, const std::string& parcelPath) const {
    auto it = owners_.find(key);
    if (it == owners_.end() || it->second.key == FileKey(parcelPath)) return std::nullopt;
    return it->second.parcel;
}

void RunWrites::Record(const std::string& path, const std::string& parcelPath) {
    owners_.emplace(FileKey(path), Owner{parcelPath, FileKey(parcelPath)});
}

std::string OutputOverInputMessage(RunOutput kind, const std::string& output,
                                   const std::string& input, const std::string& parcelPath) {
    std::string m = OutputKindName(kind) + output + " 會覆蓋此次執行的輸入檔 " + input + "，";
    switch (kind) {
        case RunOutput::kClip: return m + "不裁切此坵塊檔: " + parcelPath;
        case RunOutput::kClassified: return m + "不分類此坵塊檔: " + parcelPath;
        case RunOutput::kGridImage: break;
    }
    return m + "不寫入此影像（坵塊檔: " + parcelPath + "）";
}

std::string OutputTakenMessage(RunOutput kind, const std::string& output,
                               const std::string& earlierParcel, const std::string& parcelPath) {
    std::string m = OutputKindName(kind) + output + " 已是此次執行的另一坵塊檔 " + earlierParcel + " 的輸出，";
    if (kind == RunOutput::kGridImage) return m + "不寫入此影像（坵塊檔: " + parcelPath + "）";
    return m + "不處理此坵塊檔: " + parcelPath;
}

}  // namespace rice
