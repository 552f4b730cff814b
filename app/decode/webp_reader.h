#pragma once

// WebP through libwebp, reduced by the decoder itself.

#include <QIODevice>
#include <QImage>

#include <optional>

namespace decode {

// The WebP in `device` (of file_size bytes) reduced to fit a px by px
// square, its colour profile attached, not applied. The file is held in
// memory while it decodes. A null image for a file that is damaged, cut off
// or far too small for the size it claims; nothing for an animation, which
// Qt's reader takes the first frame of.
std::optional<QImage> read_webp(QIODevice& device, qint64 file_size, int px);

} // namespace decode
