#pragma once

// What a JPEG's segments say before its picture data, and CMYK JPEG read
// with libjpeg: Qt's reader turns CMYK into RGB by a rule of thumb, where
// the file's colour profile says what the inks look like.

#include <QByteArray>
#include <QIODevice>
#include <QImage>

#include <vector>

namespace decode {

struct JpegFacts
{
    // Colour channels in the frame: 1 grey, 3 YCbCr, 4 CMYK or YCCK.
    int components = 0;
    // What libjpeg keeps of a progressive JPEG until its last scan: every
    // coefficient, two bytes each. Nothing for a baseline JPEG.
    qint64 coefficient_bytes = 0;
    // Where the segments that may hold the colour profile (APP2) and the
    // orientation (APP1) start, and their lengths; read only when needed.
    std::vector<std::pair<qint64, qint64>> app2, app1;
};

// Walks the segments up to the frame header; the file is left at its start.
JpegFacts jpeg_facts(QIODevice& file);
// The ICC profile the APP2 segments carry in order, whole; empty when there
// is none or a piece is missing. The file is left at its start.
QByteArray jpeg_icc(QIODevice& file, const JpegFacts& facts);

// A CMYK JPEG with a CMYK colour profile, reduced to fit a px by px square
// (libjpeg drawing it at 1/2, 1/4 or 1/8 of its size where that is enough),
// turned for its EXIF orientation, in sRGB. A null image when the file is
// cut off or damaged, the profile cannot be used, or the memory budget
// refuses; `handled` is false when the file is no CMYK JPEG at all.
QImage read_cmyk_jpeg(QIODevice& file, const JpegFacts& facts, const QByteArray& icc, int px, bool* handled);

} // namespace decode
