#pragma once

// What the container walkers share: reading one piece of a file whole, and
// the walk from one piece's head to the next.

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

// The state of a walk and its one step: where the next piece's head is (-1
// once the walk is over), how many pieces were given, and the head read.
class ChunkWalk
{
protected:
    explicit ChunkWalk(QIODevice& device) : device_(device), size_(device.size()) {}

    // Starts the walk after the first `bytes` of the file when `fits` says
    // they are the format's signature; ends it otherwise. Once only.
    template <class Fits>
    void start(qint64 bytes, Fits&& fits)
    {
        if (at_ != 0)
            return;
        const std::optional<QByteArray> head = read_chunk_data(device_, 0, bytes);
        at_ = head && fits(*head) ? bytes : -1;
    }
    // The next head of `bytes`, which starts at `here_`; nothing when the
    // walk is over, the file ends first or `most` pieces were given. The
    // walk ends unless the caller sets `at_` to the next head.
    std::optional<QByteArray> next_head(qint64 bytes, int most)
    {
        here_ = at_;
        at_ = -1;
        if (here_ < 0 || here_ + bytes > size_ || count_ >= most)
            return std::nullopt;
        ++count_;
        return read_chunk_data(device_, here_, bytes);
    }
    // A piece's data, read whole when it is no longer than `most`.
    std::optional<QByteArray> piece(qint64 offset, qint64 length, qint64 most)
    {
        if (length > most)
            return std::nullopt;
        return read_chunk_data(device_, offset, length);
    }

    QIODevice& device_;
    const qint64 size_;
    qint64 at_ = 0;
    qint64 here_ = 0;
    int count_ = 0;
};
