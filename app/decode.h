#pragma once

// Reading a picture file straight to a reduced size, with bounded memory
// whatever the size the file claims.

#include <QImage>
#include <QString>

// The picture at path reduced to fit a px by px square (never enlarged), with
// its orientation applied and its colours in sRGB. A null image when path is
// not a regular file (a pipe, a socket or a device is never opened for
// reading), when the file cannot be read, when it is far too small to hold
// the picture its header claims, when it is an MNG (whose sizes nothing tells
// short of decoding), or when decoding it whole would take more memory than
// every thread's decodes may hold together. A PNG's text and the other
// chunks a thumbnail does not use are passed over, never held.
// Safe on any thread.
QImage decode_scaled(const QString& path, int px);
