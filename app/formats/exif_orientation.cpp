/*
 * Walks the first directory of a TIFF block in the block's own byte order, up to the first
 * orientation entry.
 */
#include "formats/exif_orientation.h"

int exif_orientation(const QByteArray& block)
{
    const QByteArray tiff = block.startsWith(QByteArray("Exif\0\0", 6)) ? block.mid(6) : block;
    if (tiff.size() < 8)
        return 1;
    const bool little = tiff.startsWith("II");
    if (!little && !tiff.startsWith("MM"))
        return 1;
    const auto byte = [&tiff](qsizetype at) { return quint32(quint8(tiff[at])); };
    const auto u16 = [&](qsizetype at) -> quint32 {
        return little ? byte(at) | byte(at + 1) << 8 : byte(at) << 8 | byte(at + 1);
    };
    const auto u32 = [&](qsizetype at) -> quint32 {
        return little ? u16(at) | u16(at + 2) << 16 : u16(at) << 16 | u16(at + 2);
    };
    if (u16(2) != 42)
        return 1;
    const qint64 ifd = u32(4);
    // The directory cannot overlap the 8-byte header, and its 2-byte count must fit before it is
    // read.
    if (ifd < 8 || ifd + 2 > tiff.size())
        return 1;
    const quint32 count = u16(ifd);
    for (quint32 i = 0; i < count; ++i) {
        const qint64 entry = ifd + 2 + qint64(i) * 12;
        if (entry + 12 > tiff.size())
            return 1;
        // Orientation: a SHORT, its value in the entry itself.
        if (u16(entry) == 0x0112 && u16(entry + 2) == 3) {
            // A SHORT fills the first two of the four value bytes in either byte order: big-endian
            // 00 06 00 00 gives 6.
            const quint32 value = u16(entry + 8);
            return value >= 1 && value <= 8 ? int(value) : 1;
        }
    }
    return 1;
}
