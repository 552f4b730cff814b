#pragma once

// The chunks of a RIFF file (WebP's container), walked by their lengths:
// after the 12-byte header ("RIFF", the file's length, the form), each is a
// four-letter tag, a little-endian length, and the data padded to an even
// length. Used by the prompt reader and the decoder alike, so Qt Core only.

#include "formats/chunk_data.h"

#include <QByteArray>
#include <QIODevice>

#include <optional>

struct RiffChunk
{
    QByteArray tag;
    // Where the data starts in the file, and how many bytes it holds (the
    // padding byte not counted).
    qint64 offset = 0;
    qint64 length = 0;
};

// The walk ends, with nothing more given, when the file does not start with
// "RIFF", at a chunk whose data runs past the end of the file, and after
// MOST_CHUNKS. The length the header gives the whole file is not trusted:
// the chunks' own lengths are followed to the file's real end.
class RiffChunks : private ChunkWalk
{
public:
    // A WebP holds a handful of chunks, an animation one a frame.
    static constexpr int MOST_CHUNKS = 1000;

    // The device must allow seeking; the walk reads from its start, and leaves
    // it wherever it stopped.
    explicit RiffChunks(QIODevice& device);

    // The next chunk, the device left at its data.
    std::optional<RiffChunk> next();
    // A chunk's data, read whole when it is no longer than `most`; nothing
    // otherwise, or when the file ends first.
    std::optional<QByteArray> data(const RiffChunk& chunk, qint64 most);
};
