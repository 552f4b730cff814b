/*
 * Steps over chunks by their stated lengths, leaving their data unread until data() is called.
 */
#include "formats/riff_chunks.h"

#include "formats/chunk_data.h"

#include <QtEndian>

namespace {

constexpr qint64 FILE_HEAD_BYTES = 12;
constexpr qint64 HEAD_BYTES = 8;

} // namespace

RiffChunks::RiffChunks(QIODevice& device) : ChunkWalk(device) {}

std::optional<RiffChunk> RiffChunks::next()
{
    // All 12 bytes must be there, but only the first four are compared; the form is passed over.
    start(FILE_HEAD_BYTES, [](const QByteArray& head) { return head.startsWith("RIFF"); });
    const std::optional<QByteArray> head = next_head(HEAD_BYTES, MOST_CHUNKS);
    if (!head)
        return std::nullopt;
    const quint32 length = qFromLittleEndian<quint32>(head->constData() + 4);
    RiffChunk chunk{head->left(4), here_ + HEAD_BYTES, qint64(length)};
    if (chunk.offset + chunk.length > size_)
        return std::nullopt;
    // Data of 5 bytes at 20 ends at 25, and the padding byte puts the next head at 26.
    at_ = chunk.offset + chunk.length + (length & 1);
    return chunk;
}

std::optional<QByteArray> RiffChunks::data(const RiffChunk& chunk, qint64 most)
{
    return piece(chunk.offset, chunk.length, most);
}
