#include "workbench/engine/shape_open.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <limits>
#include <new>
#include <optional>
#include <string>

#include "platform/core/files.h"

namespace rice {
namespace {

// A file shapelib reads: read with ReadFully at a position of its own, so that a read the
// system fails is told from the end of the file (and the read seam reaches it), and
// remembered with the name shapelib gave.
struct ReadingFile {
    std::FILE* file;
    std::string name;
    std::uint64_t at = 0;
    bool failed = false;
};

// The file whose read failed first during one open on this thread.
thread_local std::string failedRead;
// Whether an open during one open of shapelib's on this thread could not have its memory:
// shapelib only sees a file that cannot be opened, the caller must hear of the memory.
thread_local bool openHadNoMemory = false;

ReadingFile* Of(SAFile f) { return reinterpret_cast<ReadingFile*>(f); }

SAFile OpenForShapelib(const char* name, const char* access) {
    // Read-only opens ("rb", and "r" for a table's code page file) of regular files only;
    // these hooks never write.
    if (access[0] != 'r' || std::strchr(access, '+')) return nullptr;
    std::FILE* f = OpenRegularFile(name);
    if (!f) return nullptr;
    try {  // nothing may be thrown through shapelib
        return reinterpret_cast<SAFile>(new ReadingFile{f, name});
    } catch (const std::exception&) {
        std::fclose(f);
        openHadNoMemory = true;
        return nullptr;
    }
}

SAOffset ReadForShapelib(void* p, SAOffset size, SAOffset count, SAFile f) {
    ReadingFile& r = *Of(f);
    if (size == 0 || count == 0) return 0;
    if (count > std::numeric_limits<std::size_t>::max() / size) return 0;
    const std::optional<std::size_t> got =
        ReadFully(::fileno(r.file), static_cast<std::uint8_t*>(p), size * count, r.at);
    if (!got) {
        if (!r.failed && failedRead.empty()) {
            try {
                failedRead = r.name;
            } catch (const std::exception&) {
                failedRead = "?";  // short enough to need no memory
            }
        }
        r.failed = true;
        return 0;
    }
    r.at += *got;
    return *got / size;
}

SAOffset WriteForShapelib(void*, SAOffset, SAOffset, SAFile) { return 0; }

SAOffset SeekForShapelib(SAFile f, SAOffset offset, int whence) {
    ReadingFile& r = *Of(f);
    // SAOffset is unsigned: a step back arrives wrapped, and wraps back here.
    switch (whence) {
        case SEEK_SET: r.at = offset; return 0;
        case SEEK_CUR: r.at += offset; return 0;
        case SEEK_END: {
            struct stat st {};
            if (::fstat(::fileno(r.file), &st) != 0) return static_cast<SAOffset>(-1);
            r.at = static_cast<std::uint64_t>(st.st_size) + offset;
            return 0;
        }
        default: return static_cast<SAOffset>(-1);
    }
}

SAOffset TellForShapelib(SAFile f) { return static_cast<SAOffset>(Of(f)->at); }

int FlushForShapelib(SAFile) { return 0; }

int CloseForShapelib(SAFile f) {
    ReadingFile* r = Of(f);
    const int result = std::fclose(r->file);
    delete r;
    return result;
}

// A damaged file makes shapelib print a line per bad record (megabytes for a bogus index);
// the caller reports the file once instead.
void Quiet(const char*) {}

SAHooks ReadingHooks() {
    SAHooks hooks;
    SASetupDefaultHooks(&hooks);
    hooks.FOpen = OpenForShapelib;
    hooks.FRead = ReadForShapelib;
    hooks.FWrite = WriteForShapelib;
    hooks.FSeek = SeekForShapelib;
    hooks.FTell = TellForShapelib;
    hooks.FFlush = FlushForShapelib;
    hooks.FClose = CloseForShapelib;
    hooks.Error = Quiet;
    return hooks;
}

std::string FailedReadOf(SAFile f) {
    return f && Of(f)->failed ? Of(f)->name : std::string();
}

// Every record of the index lies inside the .shp, and the table beside it (when there is
// one) holds as many records.
bool IndexIsSound(SHPHandle h, const std::string& path, SAHooks& hooks) {
    if (h->sHooks.FSeek(h->fpSHP, 0, SEEK_END) != 0) return false;
    const unsigned long long shpSize = h->sHooks.FTell(h->fpSHP);
    for (int i = 0; i < h->nRecords; ++i) {
        const unsigned long long offset = h->panRecOffset[i], size = h->panRecSize[i];
        if (offset < 100 || offset + 8 + size > shpSize) return false;
    }
    DBFHandle table = DBFOpenLL(path.c_str(), "rb", &hooks);
    if (!table) return true;  // the table's own readers say what is wrong with it
    const bool same = DBFGetRecordCount(table) == h->nRecords;
    DBFClose(table);
    return same;
}

// A regular file at stem + one of the two spellings of an extension, as shapelib looks.
bool RegularFileAt(const std::string& stem, const char* lower, const char* upper) {
    for (const char* ext : {lower, upper})
        if (std::FILE* f = OpenRegularFile(stem + ext)) {
            std::fclose(f);
            return true;
        }
    return false;
}

}  // namespace

SHPHandle OpenShapesForReading(const std::string& path, bool* damaged, std::string* unreadFile) {
    if (damaged) *damaged = false;
    if (unreadFile) unreadFile->clear();
    SAHooks hooks = ReadingHooks();
    failedRead.clear();
    openHadNoMemory = false;
    SHPHandle h = SHPOpenLL(path.c_str(), "rb", &hooks);
    const bool sound = h && IndexIsSound(h, path, hooks);
    if (openHadNoMemory) {
        if (h) SHPClose(h);
        throw std::bad_alloc();
    }
    if (sound) return h;
    std::string unread = h ? UnreadFileOf(h) : failedRead;
    failedRead.clear();
    if (h) SHPClose(h);
    if (!unread.empty()) {
        // Not damaged: the system failed to read it.
        if (unreadFile) *unreadFile = std::move(unread);
        return nullptr;
    }
    // Both files there and readable, yet refused (a header announcing more than the file
    // holds, say): damaged, not missing.
    const std::string stem = ShapefileStem(path);
    if (damaged) *damaged = h || (RegularFileAt(stem, ".shp", ".SHP") && RegularFileAt(stem, ".shx", ".SHX"));
    return nullptr;
}

DBFHandle OpenTableForReading(const std::string& path, std::string* unreadFile) {
    if (unreadFile) unreadFile->clear();
    SAHooks hooks = ReadingHooks();
    failedRead.clear();
    openHadNoMemory = false;
    DBFHandle h = DBFOpenLL(path.c_str(), "rb", &hooks);
    if (openHadNoMemory) {
        if (h) DBFClose(h);
        throw std::bad_alloc();
    }
    if (!h && unreadFile) *unreadFile = failedRead;
    failedRead.clear();
    return h;
}

std::string UnreadFileOf(SHPHandle h) {
    std::string shp = FailedReadOf(h->fpSHP);
    return shp.empty() ? FailedReadOf(h->fpSHX) : shp;
}

std::string UnreadFileOf(DBFHandle h) { return FailedReadOf(h->fp); }

std::string ShapefileStem(const std::string& path) {
    const std::size_t slash = path.rfind('/'), dot = path.rfind('.');
    return dot != std::string::npos && (slash == std::string::npos || dot > slash) ? path.substr(0, dot) : path;
}

std::string DamagedParcelFileMessage(const std::string& shpPath) {
    return "坵塊檔已損壞（.shx 的紀錄與 .shp 或 .dbf 不符），不處理此坵塊檔: " + shpPath;
}

}  // namespace rice
