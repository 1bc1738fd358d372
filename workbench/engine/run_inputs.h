#pragma once
// The files of a run, so that no output of the run lands on one of its inputs, nor two parcel
// files of the run on one output.
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace rice {

// What stands at a path, the same for every spelling of it: the device and inode of what it
// names once links are followed, or, for a file not there yet, of its folder with its name.
std::string FileKey(const std::string& path);

// Every input of a run: its images, its parcel files with their .shx and .dbf, and any other
// file it reads (the merge-info statistics). An output is refused when it is one of them,
// whatever the spelling, mount or link that reaches it (FileKey).
class RunInputs {
public:
    RunInputs(const std::vector<std::string>& images, const std::vector<std::string>& parcelPaths,
              const std::vector<std::string>& others = {});
    // The input (as the run was given it) that `path` would land on, or nullopt.
    std::optional<std::string> Find(const std::string& path) const { return FindKey(FileKey(path)); }
    // The same for an output whose FileKey is already known.
    std::optional<std::string> FindKey(const std::string& key) const;
    bool Holds(const std::string& path) const { return Find(path).has_value(); }

private:
    void Add(const std::string& path);
    std::map<std::string, std::string> inputs_;  // by FileKey
};

// The outputs a run has given its parcel files so far. A path is one parcel file's: a second
// parcel file of the run whose clip or classified image falls on it is refused, so that no
// sheet's image is cut from or replaced by another sheet's. The same parcel file listed twice
// writes the same bytes again, as it always did.
class RunWrites {
public:
    // The other parcel file whose output `path` already is, or nullopt.
    std::optional<std::string> OtherOwner(const std::string& path, const std::string& parcelPath) const {
        return OtherOwnerOfKey(FileKey(path), parcelPath);
    }
    std::optional<std::string> OtherOwnerOfKey(const std::string& key, const std::string& parcelPath) const;
    void Record(const std::string& path, const std::string& parcelPath);

private:
    struct Owner {
        std::string parcel;  // as given
        std::string key;     // the parcel file itself, whatever its spelling
    };
    std::map<std::string, Owner> owners_;  // by the output's FileKey
};


// The outputs these checks guard, as the messages name them.
enum class RunOutput { kClip, kClassified, kGridImage };
// An output of `parcelPath` refused because it would replace the run's input `input`.
std::string OutputOverInputMessage(RunOutput kind, const std::string& output,
                                   const std::string& input, const std::string& parcelPath);
// An output of `parcelPath` refused because it is already the output of `earlierParcel`.
std::string OutputTakenMessage(RunOutput kind, const std::string& output,
                               const std::string& earlierParcel, const std::string& parcelPath);

}  // namespace rice
