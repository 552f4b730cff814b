#include "formats/riff_chunks.h"

#include "formats/chunk_data.h"

#include <QtEndian>

namespace {

constexpr qint64 FILE_HEAD_BYTES = 12;
constexpr qint64 HEAD_BYTES = 8;

} // namespace

RiffChunks::RiffChunks(QIODevice& device) : device_(device), size_(device.size()) {}

std::optional<RiffChunk> RiffChunks::next()
{
    if (at_ == 0) {
        const std::optional<QByteArray> head = read_chunk_data(device_, 0, FILE_HEAD_BYTES);
        at_ = head && head->startsWith("RIFF") ? FILE_HEAD_BYTES : -1;
    }
    const qint64 here = at_;
    at_ = -1;
    if (here < 0 || here + HEAD_BYTES > size_ || count_ >= MOST_CHUNKS)
        return std::nullopt;
    ++count_;
    const std::optional<QByteArray> head = read_chunk_data(device_, here, HEAD_BYTES);
    if (!head)
        return std::nullopt;
    const quint32 length = qFromLittleEndian<quint32>(head->constData() + 4);
    RiffChunk chunk{head->left(4), here + HEAD_BYTES, qint64(length)};
    if (chunk.offset + chunk.length > size_)
        return std::nullopt;
    at_ = chunk.offset + chunk.length + (length & 1);
    return chunk;
}

std::optional<QByteArray> RiffChunks::data(const RiffChunk& chunk, qint64 most)
{
    if (chunk.length > most)
        return std::nullopt;
    return read_chunk_data(device_, chunk.offset, chunk.length);
}
