#pragma once

// Reading a picture file straight to a reduced size, with bounded memory
// whatever the size the file claims.

#include <QImage>
#include <QString>

// The picture at path reduced to fit a px by px square (never enlarged), with
// its orientation applied and its colours in sRGB. A null image when path is
// not a regular file (a pipe, a socket or a device is never opened for
// reading), when the file cannot be read, or when decoding it whole would
// take more memory than every thread's decodes may hold together.
// Safe on any thread.
QImage decode_scaled(const QString& path, int px);
