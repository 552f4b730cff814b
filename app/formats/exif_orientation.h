#pragma once

// The orientation tag of an EXIF block, as PNG (eXIf) and WebP (EXIF) carry
// it: the TIFF structure alone, without JPEG's "Exif\0\0" in front (which is
// passed over when it is there). Qt Core only.

#include <QByteArray>

// 1 to 8 as the tag states; 1 (as stored) when there is no tag or the block
// cannot be read.
int exif_orientation(const QByteArray& exif);
