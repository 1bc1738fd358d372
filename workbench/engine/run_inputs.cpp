/*
 * Tells files apart by what the filesystem reports rather than by their spelling, so a run can
 * refuse an output that lands on one of its inputs or on another output. FileKeyOf gives an
 * existing file its device, inode, size and modification time. A file not yet there gets its
 * folder's inode and its name, and otherwise only a canonical path. SameFile compares these keys
 * and FileKeyHash buckets them, so keys that SameFile holds equal always hash alike. RunInputs
 * gathers the inputs with their shapefile companions, RunWrites keeps the outputs already claimed,
 * and Admit checks a batch of planned outputs against both and against one another.
 */
#include "workbench/engine/run_inputs.h"

#include <sys/stat.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <filesystem>
#include <string_view>
#include <utility>

#include "platform/core/paths.h"
#include "workbench/engine/shape_open.h"

namespace rice {
namespace {

// The path the writer ends up writing: links followed, even to a file not there yet.
std::string FollowLinks(std::string path) {
    // At most 40 hops are followed, so a cycle of links still ends. A relative target is resolved
    // from the link's own folder.
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
        std::error_code ec;
        std::filesystem::path target = std::filesystem::read_symlink(path, ec);
        if (ec) break;
        std::string folder = FolderOf(path);
        // When FolderOf gives nothing for a rooted path, the root is used as the folder.
        if (folder.empty() && path[0] == '/') folder = "/";
        path = target.is_absolute() ? target.string() : JoinPath(folder, target.string());
    }
    return path;
}

std::string CanonicalName(const std::string& path) {
    std::error_code ec;
    std::filesystem::path p = std::filesystem::weakly_canonical(std::filesystem::path(FollowLinks(path)), ec);
    // On any error the path is kept as given.
    return ec ? path : p.string();
}

FileKey KeyOfStat(const struct stat& st) {
    FileKey key;
    key.kind = FileKey::Kind::kFile;
    key.dev = static_cast<std::uint64_t>(st.st_dev);
    key.ino = static_cast<std::uint64_t>(st.st_ino);
    // Size and time are kept so that SameFile can match one file seen under two device numbers.
    key.size = static_cast<std::uint64_t>(st.st_size);
    key.mtimeSec = static_cast<std::int64_t>(st.st_mtim.tv_sec);
    key.mtimeNsec = static_cast<std::int64_t>(st.st_mtim.tv_nsec);
    return key;
}

std::uint64_t Mix(std::uint64_t h, std::uint64_t v) {
    // Equal inputs always give equal results; the shifts and multiplies spread keys that differ in
    // one field across the hash.
    std::uint64_t z = h ^ (v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2));
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

// Every kind except kClip is labelled as the classified image.
const char* OutputKindName(RunOutput kind) { return kind == RunOutput::kClip ? "裁切影像 " : "分類影像 "; }

// What the messages say is not done for a refused output.
std::string RefusedTail(RunOutput kind, const std::string& parcelPath) {
    switch (kind) {
        case RunOutput::kClip: return "不裁切此坵塊檔: " + parcelPath;
        case RunOutput::kClassified: return "不分類此坵塊檔: " + parcelPath;
        // The grid image falls through to the generic not-written tail.
        case RunOutput::kGridImage: break;
    }
    return "不寫入此影像（坵塊檔: " + parcelPath + "）";
}

// Two outputs that write the same bytes into the same place: one parcel file listed twice.
bool SamePlace(const PlannedOutput& a, const FileKey& aParcel, const PlannedOutput& b, const FileKey& bParcel) {
    // When the kind, file name and parcel file all match, the later output would write identical
    // bytes, so it is not refused.
    return a.kind == b.kind && FileNameOf(a.path) == FileNameOf(b.path) && SameFile(aParcel, bParcel);
}

std::string TakenMessage(const PlannedOutput& o, const FileKey& parcel, const PlannedOutput& owner,
                         const FileKey& ownerParcel) {
    // Same parcel but not the same place means the parcel's own two outputs are one file.
    if (SameFile(parcel, ownerParcel)) return OutputIsOwnOutputMessage(o.kind, o.path, owner.kind, owner.path, o.parcel);
    return OutputTakenMessage(o.kind, o.path, owner.parcel, o.parcel);
}

}  // namespace

RunInputs::RunInputs(const std::vector<std::string>& images,
                     const std::vector<std::string>& parcelPaths,
                     const std::vector<std::string>& others) {
    // Add keeps the first spelling of a file, so the order (images, then others, then parcels)
    // decides which name Find reports.
    for (const auto& image : images) Add(image);
    for (const auto& other : others) Add(other);
    for (const auto& parcel : parcelPaths) {
        Add(parcel);
        // The files shapelib opens beside the .shp, in either case of their extension.
        const std::string stem = ShapefileStem(parcel);
        for (const char* ext : {".shp", ".shx", ".dbf", ".SHP", ".SHX", ".DBF"}) Add(stem + ext);
        // And the names the overlay derives from the parcel path.
        if (parcel.find("shp") == std::string::npos) continue;
        // ReplaceAll changes every "shp", so "/shpdata/a.shp" also yields "/shxdata/a.shx" and
        // "/dbfdata/a.dbf".
        Add(ReplaceAll(parcel, "shp", "shx"));
        const std::string dbf = ReplaceAll(parcel, "shp", "dbf");
        Add(dbf);
        Add(ShapefileStem(dbf) + ".dbf");  // the table shapelib opens for that name
    }
}

void RunInputs::Add(const std::string& path) {
    FileKey key = FileKeyOf(path);
    // A path that SameFile holds equal to an earlier one is dropped.
    if (Find(key)) return;
    byHash_.emplace(FileKeyHash(key), inputs_.size());
    inputs_.emplace_back(std::move(key), path);
}

std::optional<std::string> RunInputs::Find(const FileKey& key) const {
    std::optional<std::size_t> first;
    auto [from, to] = byHash_.equal_range(FileKeyHash(key));
    // A hash bucket may hold other files; SameFile filters them out and the lowest index wins.
    for (auto it = from; it != to; ++it)
        if (SameFile(inputs_[it->second].first, key) && (!first || it->second < *first)) first = it->second;
    if (!first) return std::nullopt;
    return inputs_[*first].second;
}

FileKey FileKeyOf(const std::string& path, bool* link) {
    struct stat st {};
    // lstat comes first to tell a link; the link's target is then stat'ed, and a dangling link
    // counts as not there.
    bool there = ::lstat(path.c_str(), &st) == 0;
    const bool isLink = there && S_ISLNK(st.st_mode);
    if (link) *link = isLink;
    if (isLink) there = ::stat(path.c_str(), &st) == 0;
    if (there) return KeyOfStat(st);
    // Not there yet: its folder, reached by whatever spelling or mount, and its name.
    const std::string target = isLink ? FollowLinks(path) : path;
    std::string folder = FolderOf(target);
    // A bare name is taken to live in ".".
    if (folder.empty()) folder = (!target.empty() && target[0] == '/') ? "/" : ".";
    FileKey key;
    // The folder's dev is stored, but SameFile compares only its inode and the name.
    if (::stat(folder.c_str(), &st) == 0) {
        key.kind = FileKey::Kind::kInFolder;
        key.dev = static_cast<std::uint64_t>(st.st_dev);
        key.ino = static_cast<std::uint64_t>(st.st_ino);
        key.name = FileNameOf(target);
        return key;
    }
    // With no folder either, the key holds only the canonical name.
    key.name = CanonicalName(path);
    return key;
}

bool SameFile(const FileKey& a, const FileKey& b) {
    if (a.kind != b.kind) return false;
    switch (a.kind) {
        case FileKey::Kind::kFile:
            // Two keys match when the inode is the same and either the device is the same or the
            // size and nanosecond modification time are the same.
            return a.ino == b.ino && (a.dev == b.dev || (a.size == b.size && a.mtimeSec == b.mtimeSec &&
                                                         a.mtimeNsec == b.mtimeNsec));
        case FileKey::Kind::kInFolder: return a.ino == b.ino && a.name == b.name;
        case FileKey::Kind::kPath: break;
    }
    return a.name == b.name;
}

std::uint64_t FileKeyHash(const FileKey& key) {
    const std::uint64_t name = std::hash<std::string_view>()(key.name);
    switch (key.kind) {
        // The device is left out of the hash because SameFile can match keys whose devices differ.
        // The seeds 1, 2 and 3 keep the three kinds apart.
        case FileKey::Kind::kFile: return Mix(1, key.ino);
        case FileKey::Kind::kInFolder: return Mix(Mix(2, key.ino), name);
        case FileKey::Kind::kPath: break;
    }
    return Mix(3, name);
}

std::optional<std::size_t> RunWrites::Recorded(const FileKey& key) const {
    std::optional<std::size_t> first;
    auto [from, to] = byHash_.equal_range(FileKeyHash(key));
    // The lowest-numbered matching claim is the owner.
    for (auto it = from; it != to; ++it)
        if (SameFile(claims_[it->second].key, key) && (!first || it->second < *first)) first = it->second;
    return first;
}

void RunWrites::Record(const PlannedOutput& output) {
    FileKey key = FileKeyOf(output.path);
    // Record makes no duplicate check: Recorded always returns the earliest claim.
    byHash_.emplace(FileKeyHash(key), claims_.size());
    claims_.push_back({std::move(key), output, FileKeyOf(output.parcel)});
}

std::map<std::size_t, std::string> RunWrites::Admit(std::size_t count,
                                                    const std::function<PlannedOutput(std::size_t)>& at,
                                                    const RunInputs* inputs) const {
    std::map<std::size_t, std::string> refusals;
    std::unordered_map<std::string, FileKey> parcels;  // by the path as given: a few for many outputs
    // Parcel keys are cached by path, since many outputs share a few parcels.
    auto parcelKey = [&](const std::string& parcel) -> const FileKey& {
        auto it = parcels.find(parcel);
        if (it == parcels.end()) it = parcels.emplace(parcel, FileKeyOf(parcel)).first;
        return it->second;
    };
    // The outputs to compare with one another: the high bits of each are its key's hash, the
    // low ones its index, so that sorting brings the outputs that may share a file together in
    // order. Only those are looked at again.
    const int bits = std::max(1, static_cast<int>(std::bit_width(count)));
    // For count 5, bits is 3 and index is 0b111, so each entry is its hash with the low 3 bits
    // cleared, ORed with i. Equal keys share a hash and therefore sort next to each other, in
    // index order. Keys that merely collide are told apart later by SameFile.
    const std::uint64_t index = bits >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << bits) - 1;
    std::vector<std::uint64_t> pending;
    pending.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const PlannedOutput o = at(i);
        const FileKey key = FileKeyOf(o.path);
        // An output over an input is refused outright and compared with nothing else.
        if (inputs)
            if (auto over = inputs->Find(key)) {
                refusals.emplace(i, OutputOverInputMessage(o.kind, o.path, *over, o.parcel));
                continue;
            }
        // The output is checked against outputs recorded earlier: it is refused unless it writes
        // the same place, and either way it leaves the batch. Admit records nothing itself.
        if (auto c = Recorded(key)) {
            const Claim& owner = claims_[*c];
            if (!SamePlace(o, parcelKey(o.parcel), owner.output, owner.parcelKey))
                refusals.emplace(i, TakenMessage(o, parcelKey(o.parcel), owner.output, owner.parcelKey));
            continue;
        }
        pending.push_back((FileKeyHash(key) & ~index) | i);
    }
    std::sort(pending.begin(), pending.end());
    struct Member {
        std::size_t i;
        PlannedOutput output;
        FileKey key;
        bool link = false;
        bool settled = false;
    };
    std::vector<Member> group;
    for (std::size_t from = 0; from < pending.size();) {
        // A run of equal high bits forms one group of candidates.
        std::size_t to = from + 1;
        while (to < pending.size() && (pending[to] & ~index) == (pending[from] & ~index)) ++to;
        // A lone entry cannot collide with another member of the batch.
        if (to - from > 1) {
            group.clear();
            for (std::size_t k = from; k < to; ++k) {
                const auto i = static_cast<std::size_t>(pending[k] & index);
                Member m{i, at(i), {}};
                // The key is taken again, this time noting whether the path is a link.
                m.key = FileKeyOf(m.output.path, &m.link);
                group.push_back(std::move(m));
            }
            for (std::size_t a = 0; a < group.size(); ++a) {
                if (group[a].settled) continue;
                // Those of the group on a's file; the first named without a link owns it.
                std::vector<std::size_t> same{a};
                for (std::size_t b = a + 1; b < group.size(); ++b)
                    if (!group[b].settled && SameFile(group[a].key, group[b].key)) same.push_back(b);
                std::size_t owner = a;
                // The owner is the first member named directly, or the first member when all are
                // links. A direct name therefore beats an earlier link to the same file.
                for (std::size_t m : same)
                    if (!group[m].link) {
                        owner = m;
                        break;
                    }
                const Member& o = group[owner];
                // Every member is settled here so none is compared again; the others are refused
                // unless SamePlace holds with the owner.
                for (std::size_t m : same) {
                    group[m].settled = true;
                    const Member& x = group[m];
                    if (m != owner && !SamePlace(x.output, parcelKey(x.output.parcel), o.output, parcelKey(o.output.parcel)))
                        refusals.emplace(x.i, TakenMessage(x.output, parcelKey(x.output.parcel), o.output,
                                                           parcelKey(o.output.parcel)));
                }
            }
        }
        from = to;
    }
    return refusals;
}

std::string OutputOverInputMessage(RunOutput kind, const std::string& output,
                                   const std::string& input, const std::string& parcelPath) {
    // The output would overwrite an input of this run; the tail says what is skipped.
    return OutputKindName(kind) + output + " 會覆蓋此次執行的輸入檔 " + input + "，" + RefusedTail(kind, parcelPath);
}

std::string OutputTakenMessage(RunOutput kind, const std::string& output,
                               const std::string& earlierParcel, const std::string& parcelPath) {
    std::string m = OutputKindName(kind) + output + " 已是此次執行的另一坵塊檔 " + earlierParcel + " 的輸出，";
    // For the grid image the message says it is not written; for other kinds it says the parcel
    // file is not processed.
    if (kind == RunOutput::kGridImage) return m + "不寫入此影像（坵塊檔: " + parcelPath + "）";
    return m + "不處理此坵塊檔: " + parcelPath;
}

std::string OutputIsOwnOutputMessage(RunOutput kind, const std::string& output, RunOutput earlierKind,
                                     const std::string& earlierOutput, const std::string& parcelPath) {
    // Used when two outputs of one parcel file turn out to be the same file.
    return OutputKindName(kind) + output + " 與此坵塊檔的" + OutputKindName(earlierKind) + earlierOutput +
           " 是同一檔案，" + RefusedTail(kind, parcelPath);
}

}  // namespace rice
