/*
 * Steps from segment to segment by the stated lengths, so a segment's data is read only when
 * data() is asked for it.
 */
#include "formats/jpeg_segments.h"

#include "formats/chunk_data.h"

#include <QtEndian>

namespace {

constexpr qint64 MARK_BYTES = 4;

} // namespace

JpegSegments::JpegSegments(QIODevice& device) : ChunkWalk(device) {}

std::optional<JpegSegment> JpegSegments::next()
{
    start(2, [](const QByteArray& head) { return head == QByteArray("\xFF\xD8", 2); });
    const std::optional<QByteArray> head = next_head(MARK_BYTES, MOST_SEGMENTS);
    if (!head || static_cast<unsigned char>(head->at(0)) != 0xFF)
        return std::nullopt;
    const int marker = static_cast<unsigned char>(head->at(1));
    if (marker == 0xDA || marker == 0xD9)
        return std::nullopt;
    const quint16 length = qFromBigEndian<quint16>(head->constData() + 2);
    if (length < 2)
        return std::nullopt;
    // The length counts its own two bytes: a stated 16 leaves 14 bytes of data.
    const JpegSegment segment{marker, here_ + MARK_BYTES, qint64(length) - 2};
    if (segment.offset + segment.length > size_)
        return std::nullopt;
    // Set only once the segment fits; each earlier return leaves at_ at -1, which ends the walk.
    at_ = segment.offset + segment.length;
    return segment;
}

std::optional<QByteArray> JpegSegments::data(const JpegSegment& segment)
{
    return piece(segment.offset, segment.length, segment.length);
}
