#pragma once

// What the container walkers share: reading one piece of a file whole.

#include <QByteArray>
#include <QIODevice>

#include <optional>

// The `length` bytes at `offset`; nothing when the device holds fewer.
inline std::optional<QByteArray> read_chunk_data(QIODevice& device, qint64 offset, qint64 length)
{
    if (length < 0 || offset < 0 || (device.pos() != offset && !device.seek(offset)))
        return std::nullopt;
    QByteArray bytes = device.read(length);
    if (bytes.size() != length)
        return std::nullopt;
    return bytes;
}
