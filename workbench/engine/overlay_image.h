#pragma once
// Reading the classified image for the overlay.
#include <string>

#include "workbench/engine/overlay.h"

namespace rice {

// kReadError: the system failed a read of the file (a bad sector), which is never taken for
// its end; kCannotRead: it cannot be opened or is no image.
enum class OverlayImageLoad { kOk, kCannotRead, kTooFewBands, kCellTooSmall, kReadError };

// The whole nine-band image; a cell size that truncates below 1 or fewer than nine bands are
// refused before any line is read.
OverlayImageLoad LoadOverlayImage(const std::string& lanPath, OverlayImage& out);

}  // namespace rice
