#include "formats/jpeg_segments.h"

#include "formats/chunk_data.h"

#include <QtEndian>

namespace {

constexpr qint64 MARK_BYTES = 4;

} // namespace

JpegSegments::JpegSegments(QIODevice& device) : device_(device), size_(device.size()) {}

std::optional<JpegSegment> JpegSegments::next()
{
    if (at_ == 0)
        at_ = read_chunk_data(device_, 0, 2) == QByteArray("\xFF\xD8", 2) ? 2 : -1;
    const qint64 here = at_;
    at_ = -1;
    if (here < 0 || here + MARK_BYTES > size_ || count_ >= MOST_SEGMENTS)
        return std::nullopt;
    ++count_;
    const std::optional<QByteArray> head = read_chunk_data(device_, here, MARK_BYTES);
    if (!head || static_cast<unsigned char>(head->at(0)) != 0xFF)
        return std::nullopt;
    const int marker = static_cast<unsigned char>(head->at(1));
    if (marker == 0xDA || marker == 0xD9)
        return std::nullopt;
    const quint16 length = qFromBigEndian<quint16>(head->constData() + 2);
    if (length < 2)
        return std::nullopt;
    const JpegSegment segment{marker, here + MARK_BYTES, qint64(length) - 2};
    if (segment.offset + segment.length > size_)
        return std::nullopt;
    at_ = segment.offset + segment.length;
    return segment;
}

std::optional<QByteArray> JpegSegments::data(const JpegSegment& segment)
{
    return read_chunk_data(device_, segment.offset, segment.length);
}
