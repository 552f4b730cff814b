/*
 * Steps over chunks by their stated lengths: next() gives a chunk's place, data() reads it within
 * the caller's limit.
 */
#include "formats/png_chunks.h"

#include "formats/chunk_data.h"

#include <QtEndian>

namespace {

constexpr char SIGNATURE[] = "\x89PNG\r\n\x1a\n";
// The array also holds a closing zero, so its sizeof is 9 and cannot serve here.
constexpr qint64 SIGNATURE_BYTES = 8;
// The length and the type before the data, the checksum after it.
constexpr qint64 HEAD_BYTES = 8;
constexpr qint64 CHECKSUM_BYTES = 4;

} // namespace

PngChunks::PngChunks(QIODevice& device) : ChunkWalk(device) {}

std::optional<PngChunk> PngChunks::next()
{
    start(SIGNATURE_BYTES, [](const QByteArray& head) { return head == QByteArray(SIGNATURE, SIGNATURE_BYTES); });
    const std::optional<QByteArray> head = next_head(HEAD_BYTES, MOST_CHUNKS);
    if (!head)
        return std::nullopt;
    const quint32 length = qFromBigEndian<quint32>(head->constData());
    PngChunk chunk{head->mid(4, 4), here_ + HEAD_BYTES, qint64(length)};
    if (chunk.type == "IEND" || length > 0x7FFFFFFFu || chunk.offset + chunk.length > size_)
        return std::nullopt;
    // A first chunk of 13 bytes has its data at 16 and the next head at 16 + 13 + 4 = 33.
    at_ = chunk.offset + chunk.length + CHECKSUM_BYTES;
    return chunk;
}

std::optional<QByteArray> PngChunks::data(const PngChunk& chunk, qint64 most)
{
    return piece(chunk.offset, chunk.length, most);
}
