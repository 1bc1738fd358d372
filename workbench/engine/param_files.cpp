/*
 * Prepares the text files that external steps read, and the messages shown when a file fails.
 * Parameter lines are converted from UTF-8 to code page 950 with CR LF endings and passed whole to
 * an AtomicFile, which is opened, written and committed in that order. RewriteOutputList reads an
 * output list whole and derives a name from each line. It writes "tempfile.txt" and "ids.dat" in
 * the working folder, and only then renames the first over the list. FileErrorMessage and
 * RefusalMessage turn errno values and reader refusals into messages.
 */
#include "workbench/engine/param_files.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/core/encoding.h"
#include "platform/core/files.h"
#include "platform/core/paths.h"
#include "workbench/engine/lan_image.h"

namespace rice {

namespace {

// First character of code page 950 text: its length in bytes (a lead byte 0x81 to 0xFE takes
// the byte after it).
size_t FirstCharLength(std::string_view s) {
    if (s.empty()) return 0;
    unsigned char c = static_cast<unsigned char>(s[0]);
    // A lead byte counts as two only when a second byte follows: "\xA4\x40 x" gives 2. A lone lead
    // byte at the end gives 1, so the caller never cuts past the string.
    return c >= 0x81 && c <= 0xFE && s.size() >= 2 ? 2 : 1;
}

}  // namespace

std::string FileErrorMessage(const std::string& name, int err) {
    // Errno values are grouped into one message each: not found, access denied, disk full, a
    // folder, too many open files, in use, and disk error. Any other value, 0 included, gets the
    // unexpected-error message.
    switch (err) {
    case ENOENT:
    case ENOTDIR:
    case ENAMETOOLONG:
        return "找不到 " + name + "，或其路徑不正確。";
    case EACCES:
    case EPERM:
    case EROFS:
        return "存取 " + name + " 被拒。";
    case ENOSPC:
    case EDQUOT:
        return "寫入 " + name + " 時磁碟已滿。";
    case EISDIR:
        return name + " 是資料夾，無法當作檔案存取。";
    case EMFILE:
    case ENFILE:
        return "開啟的檔案太多，無法開啟 " + name + "。";
    case ETXTBSY:
    case EBUSY:
        return name + " 正由其他程式使用中，無法存取。";
    case EIO:
        return "存取 " + name + " 時發生磁碟錯誤。";
    default:
        return "存取 " + name + " 時發生未預期的錯誤。";
    }
}

// The message for a file a reader refused: `err` (errno of the open or read) for a file
// that could not be opened or read.
std::string RefusalMessage(const std::string& name, ReadRefusal refusal, int err) {
    switch (refusal) {
    case ReadRefusal::kNotRegular:
        // A folder gets the same message as EISDIR; a device or pipe gets the not-a-regular-file
        // message.
        if (IsFolder(name)) return FileErrorMessage(name, EISDIR);
        return name + " 不是一般檔案，無法讀取。";
    case ReadRefusal::kTooLarge:
        // The limit is shown in whole MiB by a shift of 20, so any bytes beyond a whole MiB drop
        // out of the figure.
        return name + " 超過 " + std::to_string(kMaxOutputListBytes >> 20) + " MiB，不是可讀取的檔案。";
    default:
        return FileErrorMessage(name, err);
    }
}

int WriteBytesReplacing(const std::string& path, const std::string& bytes) {
    AtomicFile file;
    // The chain stops at the first failure: Write is not tried after a failed Open, and Commit
    // runs only after a whole Write. A result of 0 means all three succeeded.
    if (file.Open(path) && file.Write(bytes) && file.Commit()) return 0;
    return file.Errno();
}

std::string WriteParameterFile(const std::string& name, const std::vector<std::string>& lines) {
    std::string bytes;
    // Every line is checked and converted before anything is written, so one bad line leaves the
    // file unwritten. An embedded CR or LF would split one parameter into two lines. An empty list
    // writes an empty file.
    for (const std::string& line : lines) {
        if (line.find_first_of("\r\n") != std::string::npos)
            return "參數不可含換行，" + name + " 未寫入：\n" + line;
        std::string cp;
        if (!TryUtf8ToCp950(line, cp))
            return "文字無法以 Big5 寫入 " + name + "：\n" + line;
        bytes += cp;
        bytes += "\r\n";
    }
    int err = WriteBytesReplacing(name, bytes);
    return err ? FileErrorMessage(name, err) : std::string();
}

// The "1.6" match is on the exact text, so "1.60" passes unchanged; the y size is replaced too,
// whatever it held.
std::vector<std::string> RuskelParameterLines(const std::string& cornerName,
                                              const std::string& tempName,
                                              const std::string& outputName,
                                              std::string xSize, std::string ySize,
                                              double mapX, double mapY) {
    // ruskel takes the fine pixel size just below 1.6.
    if (xSize == "1.6") xSize = ySize = "1.5999999";
    char x[64], y[64];
    // "%f" always gives six decimals: a map x of 250123.4 is written as "250123.400000".
    std::snprintf(x, sizeof x, "%f", mapX);
    std::snprintf(y, sizeof y, "%f", mapY);
    // The five lines come in this order: corner file, temporary file, output file, the two pixel
    // sizes, then the two origin values.
    return {cornerName, tempName, outputName, xSize + " " + ySize,
            std::string(x) + " " + std::string(y)};
}

std::string ReadLanOrigin(const std::string& path, double& mapX, double& mapY) {
    ReadRefusal refusal = ReadRefusal::kNone;
    FILE* f = OpenRegularFile(path, nullptr, &refusal);
    if (!f) return "無法開啟衛星影像檔 " + path + "：\n" + RefusalMessage(path, refusal, errno);
    LanHeaderBytes bytes{};
    const std::optional<std::size_t> n = ReadFully(::fileno(f), bytes.data(), bytes.size(), 0);
    // Errno is taken before fclose, which may change it.
    const int err = errno;
    std::fclose(f);
    // A read the system failed is no short header.
    if (!n) return "無法開啟衛星影像檔 " + path + "：\n" + RefusalMessage(path, ReadRefusal::kReadError, err);
    // A short read means the file ends inside the 128-byte header.
    if (*n != bytes.size())
        return "衛星影像檔 " + path + " 不足 128 位元組的檔頭，無法讀取其座標。";
    LanHeader h = DecodeLanHeader(bytes);
    mapX = h.xmap;
    mapY = h.ymap;
    return {};
}

std::string OutputListNamePart(std::string_view line) {
    size_t blank = line.find(' ');
    // A line with no blank, or one that starts with a blank, is the name itself. Otherwise only
    // its first character is dropped, one or two bytes by FirstCharLength, so "1 abc" gives "
    // abc".
    if (blank == std::string_view::npos || blank == 0) return std::string(line);
    return std::string(line.substr(FirstCharLength(line)));
}

RewriteResult RewriteOutputList(const std::string& mapFolder, const std::string& outputName) {
    // Read the whole list before anything is created, so a list that cannot be read leaves
    // the output file and an earlier "ids.dat" as they were.
    std::string raw;
    {
        errno = 0;
        ReadRefusal refusal = ReadRefusal::kNone;
        std::optional<std::string> bytes = ReadWholeFile(outputName, kMaxOutputListBytes, &refusal);
        if (!bytes) {
            // Errno was cleared before the read, so a refusal that sets none still yields a
            // nonzero code, EIO.
            int err = errno ? errno : EIO;
            return {RewriteStatus::OutputUnread, RefusalMessage(outputName, refusal, err)};
        }
        raw = std::move(*bytes);
    }
    std::string folder;
    // The folder is converted once, because every line written starts with its code page 950
    // bytes.
    if (!TryUtf8ToCp950(mapFolder, folder))
        return {RewriteStatus::WriteFailed, "文字無法以 Big5 寫入 tempfile.txt：\n" + mapFolder};
    std::string temp, ids;
    size_t pos = 0;
    while (pos < raw.size()) {
        size_t lf = raw.find('\n', pos);
        size_t end = lf == std::string::npos ? raw.size() : lf;
        std::string_view cp(raw.data() + pos, end - pos);
        // Only a CR right before an LF is stripped; a last line without an LF keeps it. "a
        // b\r\n\r\nc" yields "a b" and "c".
        if (lf != std::string::npos && !cp.empty() && cp.back() == '\r') cp.remove_suffix(1);
        pos = lf == std::string::npos ? raw.size() : lf + 1;
        if (cp.empty()) continue;  // skipped, and the lines after it are kept
        std::string line;
        if (!TryCp950ToUtf8(cp, line))
            return {RewriteStatus::OutputUnread,
                    outputName + " 含有無法以 Big5 讀取的文字，未改寫。"};
        // Cut from the line's own bytes: some Big5 codes do not come back from Unicode as
        // they were.
        const std::string name = OutputListNamePart(cp);
        // Both lists hold raw code page 950 bytes: "<folder>/c<name>" in the temp list and
        // "<folder>/a<name>" in the ids list, each ending in CR LF.
        temp += folder + "/c" + name + "\r\n";
        ids += folder + "/a" + name + "\r\n";
    }
    if (int err = WriteBytesReplacing("tempfile.txt", temp))
        return {RewriteStatus::WriteFailed, FileErrorMessage("tempfile.txt", err)};
    if (int err = WriteBytesReplacing("ids.dat", ids)) {
        std::remove("tempfile.txt");  // the output stays as the program wrote it
        return {RewriteStatus::WriteFailed, FileErrorMessage("ids.dat", err)};
    }
    // The rename comes last, so the list is replaced only after both files are written. If the
    // rename fails, "ids.dat" already holds the new names.
    if (std::rename("tempfile.txt", outputName.c_str()) != 0)
        return {RewriteStatus::RenameFailed,
                "無法以 tempfile.txt 取代 " + outputName + "：" +
                    FileErrorMessage(outputName, errno)};
    return {RewriteStatus::Replaced, {}};
}

std::string PendingFile::Open(const std::string& path) {
    // The path is kept even when opening fails, so a later Replace can still name it in its
    // message.
    path_ = path;
    return file_.Open(path) ? std::string() : FileErrorMessage(path, file_.Errno());
}

std::string PendingFile::Replace(const std::string& bytes) {
    // Replace without a successful Open reports EBADF and never touches the file.
    if (!file_.IsOpen()) return FileErrorMessage(path_, EBADF);
    if (file_.Write(bytes) && file_.Commit()) return {};
    return FileErrorMessage(path_, file_.Errno());
}

}  // namespace rice
