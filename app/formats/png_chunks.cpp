#include "formats/png_chunks.h"

#include "formats/chunk_data.h"

#include <QtEndian>

namespace {

constexpr char SIGNATURE[] = "\x89PNG\r\n\x1a\n";
constexpr qint64 SIGNATURE_BYTES = 8;
// The length and the type before the data, the checksum after it.
constexpr qint64 HEAD_BYTES = 8;
constexpr qint64 CHECKSUM_BYTES = 4;

} // namespace

PngChunks::PngChunks(QIODevice& device) : device_(device), size_(device.size()) {}

std::optional<PngChunk> PngChunks::next()
{
    if (at_ == 0)
        at_ = read_chunk_data(device_, 0, SIGNATURE_BYTES) == QByteArray(SIGNATURE, SIGNATURE_BYTES) ? SIGNATURE_BYTES : -1;
    const qint64 here = at_;
    at_ = -1;
    if (here < 0 || here + HEAD_BYTES > size_ || count_ >= MOST_CHUNKS)
        return std::nullopt;
    ++count_;
    const std::optional<QByteArray> head = read_chunk_data(device_, here, HEAD_BYTES);
    if (!head)
        return std::nullopt;
    const quint32 length = qFromBigEndian<quint32>(head->constData());
    PngChunk chunk{head->mid(4, 4), here + HEAD_BYTES, qint64(length)};
    if (chunk.type == "IEND" || length > 0x7FFFFFFFu || chunk.offset + chunk.length > size_)
        return std::nullopt;
    at_ = chunk.offset + chunk.length + CHECKSUM_BYTES;
    return chunk;
}

std::optional<QByteArray> PngChunks::data(const PngChunk& chunk, qint64 most)
{
    if (chunk.length > most)
        return std::nullopt;
    return read_chunk_data(device_, chunk.offset, chunk.length);
}
