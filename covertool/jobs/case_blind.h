#pragma once
// The covers were kept on a case-blind file system: "C01.SML" and "c01.sml" name one file.
#include <map>
#include <optional>
#include <string>
#include <unordered_map>

namespace cover {

// The path of folder/relative on disk, each component of `relative` matched without regard
// to the case of ASCII letters (an exact match wins; among several others the first by name).
// A component that matches nothing is kept as written, so the result names the file that
// would be created. `relative` uses "/" (a "\" in it is taken as "/"); empty components
// (as in "a//b" or an empty name) are skipped, leaving the folder itself.
std::string FindCaseBlind(const std::string& folder, const std::string& relative);

// FindCaseBlind for many names, as a job looks up every cover's files in one folder: each
// folder is read at most once, when a name is first not found as written, so a job's time
// grows linearly with its covers. An exact name is still asked of the disk every time; the
// names that differ only in case are those of the first read, so a lookup serves one job.
class CaseBlindLookup {
public:
    std::string Find(const std::string& folder, const std::string& relative);

private:
    // Per folder, the first name by byte order of each set of names alike but for case, under
    // their common lower-case form; nullopt when the folder cannot be read.
    using Names = std::optional<std::unordered_map<std::string, std::string>>;
    const Names& NamesIn(const std::string& folder);
    std::string MatchIn(const std::string& folder, const std::string& name);

    std::map<std::string, Names> folders_;
};

}  // namespace cover
