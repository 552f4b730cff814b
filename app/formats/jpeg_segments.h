#pragma once

// The segments of a JPEG file before its picture data, walked by their
// lengths: each is a 0xFF byte, a marker, a big-endian length that counts
// itself, and the data. Used by the prompt reader and the decoder alike, so
// Qt Core only.

#include "formats/chunk_data.h"

#include <QByteArray>
#include <QIODevice>

#include <optional>

struct JpegSegment
{
    int marker = 0;
    // Where the data starts in the file, and how many bytes it holds.
    qint64 offset = 0;
    qint64 length = 0;
};

// The walk ends, with nothing more given, when the file does not start with
// the start-of-image mark, at the start of the picture data (SOS) or the end
// of the picture (EOI), at a byte other than 0xFF where a marker belongs, at
// a length under 2, at a segment whose data runs past the end of the file,
// and after MOST_SEGMENTS.
class JpegSegments : private ChunkWalk
{
public:
    // Metadata and tables come a few dozen at most before the picture data.
    static constexpr int MOST_SEGMENTS = 1000;

    // The device must allow seeking; the walk reads from its start, and leaves
    // it wherever it stopped.
    explicit JpegSegments(QIODevice& device);

    // The next segment, the device left at its data.
    std::optional<JpegSegment> next();
    // A segment's data, read whole; nothing when the file ends first.
    std::optional<QByteArray> data(const JpegSegment& segment);
};
