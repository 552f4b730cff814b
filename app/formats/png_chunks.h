#pragma once

// The chunks of a PNG file, walked by their lengths without reading their
// data: each is a big-endian length, a four-letter type, the data and a
// checksum (not checked here). Qt Core only, for the prompt reader.

#include "formats/chunk_data.h"

#include <QByteArray>
#include <QIODevice>

#include <optional>

struct PngChunk
{
    QByteArray type;
    // Where the data starts in the file, and how many bytes it holds.
    qint64 offset = 0;
    qint64 length = 0;
};

// The walk ends, with nothing more given, when the file does not start with
// PNG's signature, at IEND, at a length over 2^31 - 1 (which the format
// forbids), at a chunk whose data runs past the end of the file, and after
// MOST_CHUNKS: a file of a million tiny chunks is given up on soon.
class PngChunks : private ChunkWalk
{
public:
    // A picture of 150 MB in the 8 KB pieces most writers use.
    static constexpr int MOST_CHUNKS = 20000;

    // The device must allow seeking; the walk reads from its start, and leaves
    // it wherever it stopped. Stepping over a chunk is a seek, so an
    // unbuffered device never reads the picture data.
    explicit PngChunks(QIODevice& device);

    // The next chunk, the device left at its data.
    std::optional<PngChunk> next();
    // A chunk's data, read whole when it is no longer than `most`; nothing
    // otherwise, or when the file ends first.
    std::optional<QByteArray> data(const PngChunk& chunk, qint64 most);
};
