#pragma once

// A picture's or a clip's file, opened for reading only when it is a regular
// file: a pipe, a socket or a device is never opened, so none can hold a
// decoding thread.

#include <QFile>
#include <QString>

namespace decode {

class Source
{
public:
    // False when path is no regular file or cannot be opened.
    bool open(const QString& path);

    QFile file;
    qint64 size = 0;
};

} // namespace decode
