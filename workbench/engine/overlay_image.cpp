#include "workbench/engine/overlay_image.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "platform/core/files.h"
#include "workbench/engine/lan_image.h"

namespace rice {

namespace {

// The raw header, whatever its values: the overlay judges cell size and bands itself.
// `opened` tells a file that exists but is no image (short, a folder, a device, a pipe) from
// one that cannot be opened at all; `size` gets the file's length; `readError` tells a read
// the system failed from a file too short for a header.
std::optional<LanHeader> RawHeader(const std::string& path, bool* opened = nullptr,
                                   std::uint64_t* size = nullptr, bool* readError = nullptr) {
    if (readError) *readError = false;
    ReadRefusal refusal = ReadRefusal::kNone;
    std::FILE* f = OpenRegularFile(path, size, &refusal);
    if (opened) *opened = f || refusal == ReadRefusal::kNotRegular;
    if (!f) return std::nullopt;
    LanHeaderBytes bytes{};
    const std::optional<std::size_t> got = ReadFully(::fileno(f), bytes.data(), bytes.size(), 0);
    std::fclose(f);
    if (!got && readError) *readError = true;
    if (!got || *got != bytes.size()) return std::nullopt;
    return DecodeLanHeader(bytes);
}

}  // namespace

OverlayImageLoad LoadOverlayImage(const std::string& lanPath, OverlayImage& out) {
    std::uint64_t fileSize = 0;
    bool readError = false;
    std::optional<LanHeader> header = RawHeader(lanPath, nullptr, &fileSize, &readError);
    if (!header) return readError ? OverlayImageLoad::kReadError : OverlayImageLoad::kCannotRead;
    if (header->nbands < 9) return OverlayImageLoad::kTooFewBands;
    // A cell size of 0 cannot divide map units into cells.
    if (!(header->xcell >= 1)) return OverlayImageLoad::kCellTooSmall;
    // Counts that overflow a line or announce far more than the file holds are a damaged
    // header, not an image.
    if (header->icols < 0 || header->irows < 0) return OverlayImageLoad::kCannotRead;
    const std::uint64_t lineBytes =
        static_cast<std::uint64_t>(header->nbands) * static_cast<std::uint64_t>(header->icols);
    if (lineBytes > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()) ||
        SizeIsAbsurd(lineBytes * static_cast<std::uint64_t>(header->irows),
                     fileSize > kLanHeaderSize ? fileSize - kLanHeaderSize : 0))
        return OverlayImageLoad::kCannotRead;
    std::uint64_t size = 0;
    std::FILE* f = OpenRegularFile(lanPath, &size);
    if (!f) return OverlayImageLoad::kCannotRead;
    std::uint64_t left = size > kLanHeaderSize ? size - kLanHeaderSize : 0;
    out = OverlayImage();
    out.rows = header->irows;
    out.cols = header->icols;
    out.bands = header->nbands;
    out.cellSize = std::min<double>(header->xcell, 2147483647.0);  // not truncated
    // Only the end of the file cuts the lines short; a read the system fails loses the image.
    std::uint64_t at = kLanHeaderSize;
    for (int r = 0; r < out.rows && left > 0 && lineBytes > 0; ++r) {
        std::vector<std::uint8_t> line(static_cast<size_t>(std::min(lineBytes, left)));
        const size_t want = line.size();
        const std::optional<size_t> got = ReadFully(::fileno(f), line.data(), want, at);
        if (!got) {
            std::fclose(f);
            out = OverlayImage();
            return OverlayImageLoad::kReadError;
        }
        if (*got < want) {
            line.resize(*got);
            left = 0;
        } else {
            left -= *got;
        }
        at += *got;
        out.lines.push_back(std::move(line));
    }
    std::fclose(f);
    return OverlayImageLoad::kOk;
}

bool ReadLanOriginOf(const std::string& lanPath, double& x0, double& y0, bool* opened,
                     bool* readError) {
    std::optional<LanHeader> header = RawHeader(lanPath, opened, nullptr, readError);
    if (!header) return false;
    x0 = header->xmap;
    y0 = header->ymap;
    return true;
}

}  // namespace rice
