#pragma once
// The files of a run, so that no output of the run lands on one of its inputs, nor on another
// of its outputs.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace rice {

// What stands at a path once links are followed, as stat tells it: the file itself, or for a
// file not there yet its folder and its name (or, without a folder either, the path's canonical
// spelling).
struct FileKey {
    enum class Kind : std::uint8_t { kFile, kInFolder, kPath };
    Kind kind = Kind::kPath;
    std::uint64_t dev = 0, ino = 0;  // of the file, or (kInFolder) of its folder
    std::uint64_t size = 0;          // kFile
    std::int64_t mtimeSec = 0;       // kFile: st_mtim
    std::int64_t mtimeNsec = 0;
    std::string name = {};  // kInFolder: the file's name; kPath: the canonical path
};

// The key of `path`, every spelling of it alike. `link`, when given, tells whether the path's
// own name is a link.
FileKey FileKeyOf(const std::string& path, bool* link = nullptr);

// Whether two keys taken during one run name one file. On one device that is one inode. A
// second mount of a folder (network or user-space file systems) shows the same inodes under
// another device number, so a file on another device with the same inode, size and modification
// time is taken for the same. A folder is taken for the same on another device by its inode
// alone: its size and time change as the run writes into it, and a network mount's view of
// them lags. Taking two files for one costs a refusal; missing it would lose a file.
bool SameFile(const FileKey& a, const FileKey& b);
// Equal for every two keys SameFile takes for one file.
std::uint64_t FileKeyHash(const FileKey& key);

// Every input of a run: its images, its parcel files with their .shx and .dbf, and any other
// file it reads (the merge-info statistics). An output is refused when it is one of them,
// whatever the spelling, mount or link that reaches it.
class RunInputs {
public:
    RunInputs(const std::vector<std::string>& images, const std::vector<std::string>& parcelPaths,
              const std::vector<std::string>& others = {});
    // The input (as the run was given it) that `path` would land on, or nullopt.
    std::optional<std::string> Find(const std::string& path) const { return Find(FileKeyOf(path)); }
    // The same for an output whose key is already known.
    std::optional<std::string> Find(const FileKey& key) const;
    bool Holds(const std::string& path) const { return Find(path).has_value(); }

private:
    void Add(const std::string& path);
    std::vector<std::pair<FileKey, std::string>> inputs_;  // in the order given
    std::unordered_multimap<std::uint64_t, std::size_t> byHash_;
};

// The outputs these checks guard, as the messages name them.
enum class RunOutput { kClip, kClassified, kGridImage };

// One output a run means to write for one of its parcel files.
struct PlannedOutput {
    RunOutput kind;
    std::string path;
    std::string parcel;
};

// The outputs of a run. An output's place is its parcel file (whatever its spelling), its kind
// and its file name: the same parcel file listed twice writes the same places again, as it
// always did. Any other output that reaches a file already given to one place, by a link, a
// spelling or a mount, is refused, so that no sheet's image is cut from or replaced by another
// sheet's or by another image of its own.
class RunWrites {
public:
    // Decides for the outputs of one stage of the run, before any of them is written, which
    // must not be written: those landing on an input (when `inputs` is given), on an output the
    // run recorded, or on the file of another output of the stage. A file that several outputs
    // of the stage reach goes to the first that names it without a link at its own name (a link
    // there is the one pointing elsewhere), else to the first. Returns the refusal message of
    // each refused output by its index. Memory: 8 bytes an output, and the refusals.
    std::map<std::size_t, std::string> Admit(std::size_t count, const std::function<PlannedOutput(std::size_t)>& at,
                                             const RunInputs* inputs = nullptr) const;
    // Records an output once the run wrote it (or tried): its file, as it is now, is that
    // output's for the rest of the run.
    void Record(const PlannedOutput& output);

private:
    struct Claim {
        FileKey key;
        PlannedOutput output;
        FileKey parcelKey;
    };
    std::optional<std::size_t> Recorded(const FileKey& key) const;
    std::vector<Claim> claims_;
    std::unordered_multimap<std::uint64_t, std::size_t> byHash_;
};

// An output of `parcelPath` refused because it would replace the run's input `input`.
std::string OutputOverInputMessage(RunOutput kind, const std::string& output,
                                   const std::string& input, const std::string& parcelPath);
// An output of `parcelPath` refused because it is already the output of `earlierParcel`.
std::string OutputTakenMessage(RunOutput kind, const std::string& output,
                               const std::string& earlierParcel, const std::string& parcelPath);
// An output of `parcelPath` refused because it is the same file as another output of that
// parcel file, `earlierOutput` of kind `earlierKind`.
std::string OutputIsOwnOutputMessage(RunOutput kind, const std::string& output, RunOutput earlierKind,
                                     const std::string& earlierOutput, const std::string& parcelPath);

}  // namespace rice
