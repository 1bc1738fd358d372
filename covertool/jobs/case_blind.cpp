/*
 * Resolves a relative path one component at a time: a part that exists on disk as written is kept,
 * and otherwise the spelling read from the folder's listing is used, cached per folder in
 * folders_. Find splits the path and calls MatchIn, which calls NamesIn only after the exact check
 * fails. FindCaseBlind uses a fresh lookup on each call.
 */
#include "covertool/jobs/case_blind.h"

#include <dirent.h>

#include "platform/core/files.h"
#include "platform/core/paths.h"

namespace cover {
namespace {

// Folds only A to Z, so the bytes of multibyte names pass through unchanged and names that differ
// in any other byte stay distinct.
std::string LowerAscii(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

}  // namespace

const CaseBlindLookup::Names& CaseBlindLookup::NamesIn(const std::string& folder) {
    auto known = folders_.find(folder);
    if (known != folders_.end()) return known->second;
    // The entry is made before the folder is opened, so an unreadable folder is cached as nullopt
    // and not read again.
    Names& names = folders_[folder];
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return names;
    names.emplace();
    while (dirent* e = ::readdir(dir)) {
        std::string entry = e->d_name;
        auto [at, added] = names->try_emplace(LowerAscii(entry), entry);
        // On a clash the lowest name by byte order is kept, whatever order readdir gives; e.g.
        // "TWO.sml" wins over "two.Sml".
        if (!added && entry < at->second) at->second = entry;
    }
    ::closedir(dir);
    return names;
}

std::string CaseBlindLookup::MatchIn(const std::string& folder, const std::string& name) {
    std::string exact = rice::JoinPath(folder, name);
    if (name == "." || name == ".." || rice::FileExists(exact)) return exact;
    const Names& names = NamesIn(folder);
    if (!names) return exact;
    auto hit = names->find(LowerAscii(name));
    return hit == names->end() ? exact : rice::JoinPath(folder, hit->second);
}

std::string CaseBlindLookup::Find(const std::string& folder, const std::string& relative) {
    std::string path = folder;
    std::string rest = rice::ReplaceAll(relative, "\\", "/");
    size_t start = 0;
    while (start <= rest.size()) {
        size_t slash = rest.find('/', start);
        if (slash == std::string::npos) slash = rest.size();
        std::string part = rest.substr(start, slash - start);
        if (!part.empty()) path = MatchIn(path, part);
        start = slash + 1;
    }
    return path;
}

std::string FindCaseBlind(const std::string& folder, const std::string& relative) {
    return CaseBlindLookup().Find(folder, relative);
}

}  // namespace cover
