#pragma once

// Every other format (JPEG, GIF, BMP, TIFF, animated WebP...) through Qt's
// image readers, JPEG at a reduced scale where libjpeg allows it.

#include <QIODevice>
#include <QImage>
#include <QString>

namespace decode {

// The picture in `device` (of file_size bytes, named path) reduced to fit a
// px by px square, turned for its orientation tag, its colour profile
// attached, not applied (CMYK JPEG with a profile is read by jpeg_reader, in
// sRGB). The content decides the format, the name's suffix
// only for formats that carry no mark of their own. A null image for a file
// that cannot be read, that is too small for the size it claims or cut off
// (a cut-off JPEG is told only with the message watch installed), for an
// MNG, or when the decode would not fit the memory budget.
QImage read_with_qt(QIODevice& device, qint64 file_size, const QString& path, int px);

} // namespace decode
