#pragma once

// PNG through libpng, a row at a time.

#include <QIODevice>
#include <QImage>

namespace decode {

// The PNG in `device` (of file_size bytes) reduced to fit a px by px square:
// what is held is a row of the picture and the output, whatever its size.
// Its colour profile is attached, not applied. A null image for a file that
// is damaged, cut off, wider or taller than a million pixels, or too short
// to inflate to the rows its header claims. Text and the other chunks a
// thumbnail does not use are passed over, never held.
QImage read_png(QIODevice& device, qint64 file_size, int px);

} // namespace decode
