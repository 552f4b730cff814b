#pragma once

// HEIC and AVIF (the HEIF family, from phones, the web and some generators)
// through libheif, with its HEVC and AV1 decoders.

#include <QByteArray>
#include <QIODevice>
#include <QImage>

#include "decode.h"

#include <optional>

namespace decode {

// Whether the first bytes of a file (16 or more) mark a picture of the HEIF
// family: a file-type box whose brand libheif knows.
bool is_heif(const QByteArray& head);

// The kind (".avif" for AV1 brands, else ".heic") and size of the primary
// picture, from the file's boxes, read through the device without holding
// the file or waiting on the decoding budget (the window asks this).
PictureHeader heif_header(QIODevice& device, qint64 file_size);

// The primary picture in `device` (of file_size bytes) reduced to fit a px
// by px square, turned and cropped as the file says, its colour profile (ICC
// or the coded primaries) attached, not applied. A thumbnail the file
// carries is decoded instead when it is at least as large as asked. The file
// is held in memory while it decodes. A null image for a file that is
// damaged, cut off, far too small for the size it claims or larger than the
// memory budget allows.
QImage read_heif(QIODevice& device, qint64 file_size, int px);

} // namespace decode
