/*
 * Builds small PNG, JPEG and WebP files in memory, whole or damaged, and compares what the three
 * chunk walkers give with a list written by hand. Helpers put each format's lengths and padding
 * together, and the table of rows joins, cuts or falsifies their output. The test slot picks the
 * walker from the row's format name and walks the same bytes twice, once reading the data and once
 * only stepping over it. Damage is expected to end a walk quietly: the chunks before it still
 * count.
 */
#include "formats/jpeg_segments.h"
#include "formats/png_chunks.h"
#include "formats/riff_chunks.h"

#include <QBuffer>
#include <QTest>
#include <QtEndian>

#include <optional>
#include <type_traits>

// The walkers that the prompt reader and the decoder step through picture
// files with, given well-formed files and the hostile ones: cut short,
// lengths that point past the end, empty chunks, endless runs of chunks.

namespace {

QByteArray be16(quint16 value)
{
    QByteArray out(2, '\0');
    qToBigEndian(value, out.data());
    return out;
}

QByteArray be32(quint32 value)
{
    QByteArray out(4, '\0');
    qToBigEndian(value, out.data());
    return out;
}

QByteArray le32(quint32 value)
{
    QByteArray out(4, '\0');
    qToLittleEndian(value, out.data());
    return out;
}

const QByteArray PNG_SIGNATURE("\x89PNG\r\n\x1a\n", 8);
const QByteArray JPEG_START("\xFF\xD8", 2);

// The checksum is not the walker's business: any four bytes do.
QByteArray png_chunk(const QByteArray& type, const QByteArray& data)
{
    // The length counts the data alone, not the type or the checksum, so a chunk takes 12 bytes
    // more than its data: the IHDR of 13 bytes below takes 25.
    return be32(quint32(data.size())) + type + data + "CRC!";
}

QByteArray jpeg_segment(int marker, const QByteArray& data)
{
    // The length counts its own two bytes but not the marker: "Exif data" has 9 bytes, states 11
    // and takes 13. Over 65533 bytes of data the 16-bit length would wrap.
    return QByteArray(1, '\xFF') + char(marker) + be16(quint16(data.size() + 2)) + data;
}

QByteArray riff_chunk(const QByteArray& tag, const QByteArray& data)
{
    // The stated length leaves out the padding byte: "odd" states 3 and takes 8 + 3 + 1 = 12
    // bytes.
    return tag + le32(quint32(data.size())) + data + (data.size() % 2 ? QByteArray(1, '\0') : QByteArray());
}

// A WebP's header, whose own length is never trusted.
QByteArray riff_file(const QByteArray& chunks, quint32 claimed = 0xFFFFFFFF)
{
    return "RIFF" + le32(claimed) + "WEBP" + chunks;
}

// Each chunk the walk gives as "type:data" ("type:-" when its data is over
// `most`); `types` gets the types of a second walk that reads no data.
template <class Walker>
QStringList walk(const QByteArray& bytes, qint64 most, QStringList* types)
{
    QStringList out;
    // The three chunk types name their kind by different members, and if constexpr compiles only
    // the one that the walker has. A JPEG marker becomes lower-case hex, 0xE1 giving "e1".
    const auto name = [](const auto& chunk) {
        if constexpr (std::is_same_v<Walker, JpegSegments>)
            return QString::number(chunk.marker, 16);
        else if constexpr (std::is_same_v<Walker, PngChunks>)
            return QString::fromLatin1(chunk.type);
        else
            return QString::fromLatin1(chunk.tag);
    };
    QBuffer file;
    file.setData(bytes);
    file.open(QIODevice::ReadOnly);
    Walker walker(file);
    while (const auto chunk = walker.next()) {
        std::optional<QByteArray> data;
        // Only the PNG and RIFF walkers take a bound, so `most` has no effect on JPEG rows.
        if constexpr (std::is_same_v<Walker, JpegSegments>)
            data = walker.data(*chunk);
        else
            data = walker.data(*chunk, most);
        // Empty data and refused data stay apart: a chunk of no bytes gives "IDAT:", one over the
        // bound "tEXt:-".
        out << name(*chunk) + QLatin1Char(':') + (data ? QString::fromLatin1(*data) : QStringLiteral("-"));
    }
    // Nothing rewinds the buffer after the first walk, so this one also checks that a new walker
    // starts at the beginning of the file by itself.
    Walker again(file);
    while (const auto chunk = again.next())
        *types << name(*chunk);
    return out;
}

QStringList repeated(const QString& entry, int times)
{
    QStringList out;
    for (int i = 0; i < times; ++i)
        out << entry;
    return out;
}

} // namespace

class TestContainerWalkers : public QObject
{
    Q_OBJECT

private slots:
    void walks_data()
    {
        QTest::addColumn<QByteArray>("format");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<qint64>("most");
        QTest::addColumn<QStringList>("expected");
        // A bound of 1 MiB, far above the data in the rows, for those that do not test the bound.
        const qint64 any = qint64(1) << 20;

        // The explicit 9 keeps the zero byte inside the text; without it the array would end at
        // "key". IEND ends the walk and is not given itself, so the chunk after it must not show
        // up.
        const QByteArray png = PNG_SIGNATURE + png_chunk("IHDR", "0123456789abc") + png_chunk("tEXt", QByteArray("key\0value", 9))
                               + png_chunk("IDAT", "") + png_chunk("IEND", "") + png_chunk("tEXt", "after the end");
        const QStringList png_walk{"IHDR:0123456789abc", QStringLiteral("tEXt:key") + QChar(0) + "value", "IDAT:"};
        QTest::newRow("png") << QByteArray("png") << png << any << png_walk;
        QTest::newRow("png without its signature") << QByteArray("png") << png.mid(1) << any << QStringList();
        // 8 bytes of signature, 25 of IHDR, then 6 of the 8 that make the next chunk's head.
        QTest::newRow("png cut in a chunk's head") << QByteArray("png") << png.left(8 + 25 + 6) << any
                                                   << QStringList{"IHDR:0123456789abc"};
        // Here the second head is whole but only 4 of its 9 data bytes are there: the chunk is
        // left out altogether, not given with short data.
        QTest::newRow("png cut in a chunk's data") << QByteArray("png") << png.left(8 + 25 + 8 + 4) << any
                                                   << QStringList{"IHDR:0123456789abc"};
        // The data is whole; only the checksum after it is missing.
        QTest::newRow("png cut in the last checksum")
            << QByteArray("png") << PNG_SIGNATURE + png_chunk("tEXt", "abc").chopped(2) << any << QStringList{"tEXt:abc"};
        QTest::newRow("png length past the end")
            << QByteArray("png") << PNG_SIGNATURE + png_chunk("IHDR", "hd") + be32(0x7FFFFFF0) + "tEXt" + "short" << any
            << QStringList{"IHDR:hd"};
        QTest::newRow("png zero-length chunks") << QByteArray("png") << PNG_SIGNATURE + png_chunk("abcd", "") + png_chunk("efgh", "")
                                                << any << QStringList{"abcd:", "efgh:"};
        // The bound is inclusive: "long text" has 9 bytes and is refused, "short" has exactly 5
        // and is read. A refusal does not end the walk.
        QTest::newRow("png data over the caller's bound")
            << QByteArray("png") << PNG_SIGNATURE + png_chunk("tEXt", "long text") + png_chunk("tEXt", "short") << qint64(5)
            << QStringList{"tEXt:-", "tEXt:short"};
        QByteArray many_png = PNG_SIGNATURE;
        // With <= this makes one chunk more than the limit, and the row expects exactly the limit.
        for (int i = 0; i <= PngChunks::MOST_CHUNKS; ++i)
            many_png += png_chunk("tEXt", "");
        QTest::newRow("png too many chunks") << QByteArray("png") << many_png << any
                                             << repeated(QStringLiteral("tEXt:"), PngChunks::MOST_CHUNKS);

        // The scan segment (0xDA) ends the walk without being given, since picture data rather
        // than segments follows it.
        const QByteArray jpeg = JPEG_START + jpeg_segment(0xE1, "Exif data") + jpeg_segment(0xE0, "") + jpeg_segment(0xDB, "tables")
                                + jpeg_segment(0xDA, "scan") + "picture data";
        QTest::newRow("jpeg") << QByteArray("jpeg") << jpeg << any << QStringList{"e1:Exif data", "e0:", "db:tables"};
        QTest::newRow("jpeg without its start") << QByteArray("jpeg") << jpeg.mid(2) << any << QStringList();
        // The start mark, the first segment of 13 bytes, then a marker and only one of its two
        // length bytes.
        QTest::newRow("jpeg cut in a marker") << QByteArray("jpeg") << jpeg.left(2 + 13 + 3) << any << QStringList{"e1:Exif data"};
        QTest::newRow("jpeg cut in a segment's data") << QByteArray("jpeg") << jpeg.left(2 + 8) << any << QStringList();
        QTest::newRow("jpeg length past the end")
            << QByteArray("jpeg") << JPEG_START + jpeg_segment(0xE0, "a") + "\xFF\xE1\xFF\xF0" + "short" << any << QStringList{"e0:a"};
        // A length of 1 cannot even cover its own two bytes. The walk must stop there and not go
        // on to the good segment behind it.
        QTest::newRow("jpeg length under its own two bytes")
            << QByteArray("jpeg") << JPEG_START + "\xFF\xE1" + be16(1) + jpeg_segment(0xE0, "a") << any << QStringList();
        // The walk does not search ahead for the next marker: after the junk, e1 is not found.
        QTest::newRow("jpeg no marker where one belongs")
            << QByteArray("jpeg") << JPEG_START + jpeg_segment(0xE0, "a") + "junk" + jpeg_segment(0xE1, "b") << any
            << QStringList{"e0:a"};
        QTest::newRow("jpeg ends at the end of the picture")
            << QByteArray("jpeg") << JPEG_START + jpeg_segment(0xE0, "a") + "\xFF\xD9" + jpeg_segment(0xE1, "b") << any
            << QStringList{"e0:a"};
        QByteArray many_jpeg = JPEG_START;
        for (int i = 0; i <= JpegSegments::MOST_SEGMENTS; ++i)
            many_jpeg += jpeg_segment(0xFE, "");
        QTest::newRow("jpeg too many segments") << QByteArray("jpeg") << many_jpeg << any
                                                << repeated(QStringLiteral("fe:"), JpegSegments::MOST_SEGMENTS);

        // VP8X takes 8 + 10 = 18 bytes, which the cuts below count on. ICCP has an odd length, so
        // EXIF is found only if its padding is stepped over.
        const QByteArray webp = riff_file(riff_chunk("VP8X", "0123456789") + riff_chunk("ICCP", "odd") + riff_chunk("EXIF", "")
                                          + riff_chunk("VP8 ", "frame"));
        const QStringList webp_walk{"VP8X:0123456789", "ICCP:odd", "EXIF:", "VP8 :frame"};
        QTest::newRow("riff") << QByteArray("riff") << webp << any << webp_walk;
        // Dropping the 12-byte header and putting on one that claims 0 bytes must change nothing
        // in the walk.
        QTest::newRow("riff that claims to be empty") << QByteArray("riff") << riff_file(webp.mid(12), 0) << any << webp_walk;
        QTest::newRow("riff without its mark") << QByteArray("riff") << "RIFX" + webp.mid(4) << any << QStringList();
        QTest::newRow("riff cut in a chunk's head") << QByteArray("riff") << webp.left(12 + 18 + 5) << any
                                                    << QStringList{"VP8X:0123456789"};
        QTest::newRow("riff cut in a chunk's data") << QByteArray("riff") << webp.left(12 + 18 + 8 + 2) << any
                                                    << QStringList{"VP8X:0123456789"};
        // The data is whole; only the byte that pads it to an even length is missing.
        QTest::newRow("riff odd chunk without its padding at the end")
            << QByteArray("riff") << riff_file(riff_chunk("EXIF", "odd").chopped(1)) << any << QStringList{"EXIF:odd"};
        // Held in a signed 32-bit number this length would be -16, so the row also catches a
        // walker that loses the sign.
        QTest::newRow("riff length past the end")
            << QByteArray("riff") << riff_file(riff_chunk("VP8X", "x1") + "ICCP" + le32(0xFFFFFFF0) + "short") << any
            << QStringList{"VP8X:x1"};
        // The refused data has 9 bytes, so stepping over it unread must count the padding too, or
        // "XMP " would be missed.
        QTest::newRow("riff data over the caller's bound")
            << QByteArray("riff") << riff_file(riff_chunk("EXIF", "long data") + riff_chunk("XMP ", "short")) << qint64(5)
            << QStringList{"EXIF:-", "XMP :short"};
        QByteArray many_riff;
        for (int i = 0; i <= RiffChunks::MOST_CHUNKS; ++i)
            many_riff += riff_chunk("ANMF", "");
        QTest::newRow("riff too many chunks") << QByteArray("riff") << riff_file(many_riff) << any
                                              << repeated(QStringLiteral("ANMF:"), RiffChunks::MOST_CHUNKS);
    }

    // The chunks come in order with their data, and stepping over them
    // without reading their data walks the same chunks.
    void walks()
    {
        QFETCH(QByteArray, format);
        QFETCH(QByteArray, bytes);
        QFETCH(qint64, most);
        QFETCH(QStringList, expected);
        QStringList types;
        QStringList got;
        if (format == "png")
            got = walk<PngChunks>(bytes, most, &types);
        else if (format == "jpeg")
            got = walk<JpegSegments>(bytes, most, &types);
        else
            got = walk<RiffChunks>(bytes, most, &types);
        QCOMPARE(got, expected);
        QStringList expected_types;
        // The type is what stands before the first colon: "IHDR:hd" gives "IHDR". The walk that
        // reads no data must find the same types, even where the bound refused the data.
        for (const QString& entry : expected)
            expected_types << entry.left(entry.indexOf(QLatin1Char(':')));
        QCOMPARE(types, expected_types);
    }
};

QTEST_GUILESS_MAIN(TestContainerWalkers)
#include "test_container_walkers.moc"
