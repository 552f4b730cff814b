#pragma once

// JPEG XL through libjxl.

#include <QByteArray>
#include <QIODevice>
#include <QImage>

#include "decode.h"

namespace decode {

// Whether the first bytes of a file mark a JPEG XL codestream or container.
bool is_jxl(const QByteArray& head);

// The kind (".jxl") and size, turned for its orientation, from the
// codestream's header, without decoding the picture.
PictureHeader jxl_header(QIODevice& device, qint64 file_size);

// The picture in `device` (of file_size bytes), the first frame of an
// animation, reduced to fit a px by px square, turned for its orientation,
// its colour profile attached, not applied. The file is held in memory while
// it decodes. A null image for a file that is damaged, cut off, far too small
// for the size it claims or larger than the memory budget allows.
QImage read_jxl(QIODevice& device, qint64 file_size, int px);

} // namespace decode
