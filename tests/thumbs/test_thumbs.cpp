/*
 * Builds picture files of many formats, sound, damaged or lying about their size, and checks what
 * the thumbnail loader and its hub make of them. The helpers at the top write bytes by hand or
 * through Qt, libwebp and libjpeg; the test slots put those bytes into one shared temporary
 * folder, load them with load_scaled or ThumbHub::get, and compare size, colours, disk copies and
 * peak memory. A bad picture is expected as a null image, not as an error. Hub tests ask once to
 * start a load, let the event loop run until it is delivered, then ask again for the result. The
 * disk cache is wiped before each test row, so rows may reuse a file name and count cache files
 * from zero.
 */
#include "common/pool_block.h"
#include "common/files.h"
#include "common/png_rows.h"
#include "decode.h"
#include "thumbs.h"

#include <zlib.h>
#include <QCryptographicHash>
#include <QDateTime>
#include <QImageWriter>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include <QBuffer>
#include <QColorSpace>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QSemaphore>
#include <QThread>
#include <QtEndian>

#include <webp/encode.h>
#include <webp/mux.h>

#include <array>
#include <cstdio>
#include <thread>

#ifdef PLOTMERE_TEST_LIBJPEG
#include <jpeglib.h>
#endif

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

namespace {

// Paints a dark cyan picture with a yellow top left quarter, saves it in the folder and returns
// its full path. The encoding comes from `format`, not from the name's ending, so a .jpg name
// needs "JPG" passed along with it.
QString picture(const QTemporaryDir& dir, const QString& name, QSize size, const char* format = "PNG")
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QPainter painter(&image);
    painter.fillRect(0, 0, size.width() / 2, size.height() / 2, Qt::yellow);
    painter.end();
    const QString path = dir.filePath(name);
    image.save(path, format);
    return path;
}

// The PNG chunk checksum (CRC-32, as in the PNG format).
quint32 png_crc(const QByteArray& bytes)
{
    // zlib's crc32 does the inversions at the start and end itself, so a start value of 0 gives
    // the checksum as PNG stores it.
    return static_cast<quint32>(::crc32(0, reinterpret_cast<const Bytef*>(bytes.constData()), static_cast<uInt>(bytes.size())));
}

// A PNG whose header promises a picture far too large to allocate.
QByteArray huge_png()
{
    // The tag sits in the same array as the header's data because the checksum covers both, while
    // the stated length, 13, counts the data alone: 4 + 4 for the sizes and 5 single bytes. At
    // four bytes a pixel the claimed picture would need 60000 x 60000 x 4 bytes, 14.4 GB, and no
    // pixel data follows at all.
    QByteArray ihdr("IHDR");
    const auto be32 = [](QByteArray& out, quint32 v) {
        out.append(char(v >> 24)).append(char(v >> 16)).append(char(v >> 8)).append(char(v));
    };
    be32(ihdr, 60000);
    be32(ihdr, 60000);
    ihdr.append(char(8)).append(char(6)).append(char(0)).append(char(0)).append(char(0));
    QByteArray out("\x89PNG\r\n\x1a\n", 8);
    be32(out, 13);
    out += ihdr;
    be32(out, png_crc(ihdr));
    QByteArray iend("IEND");
    be32(out, 0);
    out += iend;
    be32(out, png_crc(iend));
    return out;
}

// Little-endian, for TIFF, GIF and BMP. Bits above the low 16 are dropped, which lets le32 hand
// over its halves: 0x00013e80 becomes 80 3e 01 00.
void le16(QByteArray& out, quint32 v)
{
    out.append(char(v & 0xff)).append(char((v >> 8) & 0xff));
}

void le32(QByteArray& out, quint32 v)
{
    le16(out, v & 0xffff);
    le16(out, v >> 16);
}

// Big-endian, the byte order of PNG and MNG numbers: 13 becomes 00 00 00 0d.
void be32(QByteArray& out, quint32 v)
{
    out.append(char(v >> 24)).append(char(v >> 16)).append(char(v >> 8)).append(char(v));
}

// The length counts the data alone, the checksum covers tag and data, so a chunk is 12 bytes
// longer than its data. The tag must be four bytes long.
QByteArray png_chunk(const QByteArray& tag, const QByteArray& data)
{
    QByteArray out;
    be32(out, quint32(data.size()));
    out += tag + data;
    be32(out, png_crc(tag + data));
    return out;
}

// A PNG whose header promises width x height, followed by `idat` as its only
// image data (none when empty).
QByteArray png_claiming(quint32 width, quint32 height, int depth, int colour, const QByteArray& idat, bool interlaced = false)
{
    // `idat` goes in as it is and is not checked against the claimed size, which is how callers
    // make headers that promise more than the file holds. Checksums are right in every chunk, so a
    // reader cannot turn the file down for those.
    QByteArray ihdr;
    be32(ihdr, width);
    be32(ihdr, height);
    ihdr.append(char(depth)).append(char(colour)).append(char(0)).append(char(0)).append(char(interlaced ? 1 : 0));
    QByteArray out("\x89PNG\r\n\x1a\n", 8);
    out += png_chunk("IHDR", ihdr);
    if (!idat.isEmpty())
        out += png_chunk("IDAT", idat);
    out += png_chunk("IEND", QByteArray());
    return out;
}

// A deflate stream as PNG and MNG hold it: qCompress's, without the length
// it puts in front.
QByteArray deflated(const QByteArray& bytes, int level = -1)
{
    // qCompress starts with the uncompressed length in four bytes, which a PNG reader would take
    // for the stream's start; what is left after them is a complete zlib stream. Level -1 is
    // zlib's default, 9 its tightest.
    return qCompress(bytes, level).mid(4);
}

// An MNG of one frame whose header and image both claim width x height, with
// three rows of black.
QByteArray mng_claiming(quint32 width, quint32 height)
{
    // Seven 32-bit fields, 28 bytes, of which the first two are the claimed size.
    QByteArray mhdr;
    for (const quint32 v : {width, height, 1u, 1u, 1u, 0u, 1u})
        be32(mhdr, v);
    // Three rows of 8-bit RGB, each a filter byte and three bytes a pixel: for a width of 16000
    // that is 3 x 48001 = 144003 zero bytes before compression.
    const QByteArray png = png_claiming(width, height, 8, 2, deflated(QByteArray(3 * (width * 3 + 1), '\0')));
    // An MNG holds the chunks of a PNG but not its signature, so the first eight bytes of the PNG
    // are cut off.
    return QByteArray("\x8aMNG\r\n\x1a\n", 8) + png_chunk("MHDR", mhdr) + png.mid(8) + png_chunk("MEND", QByteArray());
}

// A JPEG header's frame (SOF) made to claim width x height.
QByteArray jpeg_claiming(QByteArray jpeg, quint16 width, quint16 height)
{
    // Looks for a baseline frame marker. After it come two bytes of length and one of sample
    // precision, so the height is at 5 and the width at 7, both big-endian. A JPEG without this
    // marker, such as a progressive one, is returned unchanged.
    const qsizetype frame = jpeg.indexOf("\xff\xc0");
    if (frame >= 0) {
        qToBigEndian<quint16>(height, jpeg.data() + frame + 5);
        qToBigEndian<quint16>(width, jpeg.data() + frame + 7);
    }
    return jpeg;
}

// Encodes in memory with QImageWriter. `setup` runs before the write, as quality, transformation
// and the like only count if set by then; without it the writer's defaults apply.
QByteArray encoded(const QImage& image, const char* format, const std::function<void(QImageWriter&)>& setup = {})
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (setup)
        setup(writer);
    writer.write(image);
    return bytes;
}

// A picture whose left half is one colour and right half another.
QImage halves(QSize size, QColor left, QColor right, QImage::Format format = QImage::Format_ARGB32)
{
    // The image starts uninitialised, so the Source mode matters: it replaces pixels, alpha
    // included, where the default mode would blend a translucent colour with whatever was there.
    // The right half takes the remainder, so an odd width of 5 splits into 2 and 3 with no column
    // left unpainted.
    QImage image(size, QImage::Format_ARGB32);
    QPainter painter(&image);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(0, 0, size.width() / 2, size.height(), left);
    painter.fillRect(size.width() / 2, 0, size.width() - size.width() / 2, size.height(), right);
    painter.end();
    return image.convertToFormat(format);
}

// Grain everywhere, so that the file is long and a cut always lands in the
// picture's data.
QImage noise(QSize size, QImage::Format format = QImage::Format_RGB32)
{
    // The fixed seed gives the same grain on each run, so a cut at a given share of the file falls
    // in the same place. Alpha is forced to full, leaving 24 random bits a pixel, which hardly
    // compress.
    QImage image(size, QImage::Format_ARGB32);
    QRandomGenerator random(7);
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            line[x] = random.generate() | 0xff000000u;
    }
    return image.convertToFormat(format);
}

// Uncompressed 8-bit RGB pages, one strip each; `claimed` overrides the
// size the first page's header states.
QByteArray tiff_pages(const QList<QImage>& pages, QSize claimed = QSize())
{
    // Pages are laid out as pixels, then the three sample depths, then the directory that points
    // back at both. `link` is the position of the last unfilled directory offset: at first the one
    // in the file header, later the one that ends the previous page's directory.
    QByteArray out("II\x2a\x00", 4);
    qsizetype link = out.size();
    le32(out, 0);
    for (const QImage& page : pages) {
        const QImage rgb = page.convertToFormat(QImage::Format_RGB888);
        // Comparing addresses picks out the first page, even if another page is an equal picture.
        // Only the stated width, height and rows per strip change; the strip's byte count still
        // tells the real size.
        const QSize stated = claimed.isValid() && &page == &pages.first() ? claimed : rgb.size();
        const qsizetype strip = out.size();
        // Copied row by row because QImage pads its rows to multiples of four bytes: at a width of
        // 5 a row has 15 bytes of pixels and one of padding, which must not get into the strip.
        for (int y = 0; y < rgb.height(); ++y)
            out.append(reinterpret_cast<const char*>(rgb.constScanLine(y)), rgb.width() * 3);
        // TIFF directories begin at even offsets. The depths take 6 bytes and a directory 2 + 9 x
        // 12 + 4 = 114, both even, so padding the pixels is enough to keep everything after them
        // aligned.
        if (out.size() % 2)
            out.append('\0');
        const qsizetype bits = out.size();
        le16(out, 8);
        le16(out, 8);
        le16(out, 8);
        // The directory starts at the present end of the file, so its offset can now be filled in
        // where the header or the previous page left a zero.
        qToLittleEndian<quint32>(quint32(out.size()), out.data() + link);
        // Each entry is tag, type, count and value, and tags must rise in order. Three 16-bit
        // depths take 6 bytes and do not fit the four-byte value, so entry 258 holds the offset of
        // the depths written above.
        const std::array<std::array<quint32, 4>, 9> entries{{
            {256, 4, 1, quint32(stated.width())},
            {257, 4, 1, quint32(stated.height())},
            {258, 3, 3, quint32(bits)},
            {259, 3, 1, 1},
            {262, 3, 1, 2},
            {273, 4, 1, quint32(strip)},
            {277, 3, 1, 3},
            {278, 4, 1, quint32(stated.height())},
            {279, 4, 1, quint32(rgb.width() * rgb.height() * 3)},
        }};
        le16(out, quint32(entries.size()));
        for (const auto& [tag, type, count, value] : entries) {
            le16(out, tag);
            le16(out, type);
            le32(out, count);
            // A single 16-bit value sits in the first two of the four value bytes; the other two
            // are filled so that the entry stays 12 bytes long.
            if (type == 3 && count == 1) {
                le16(out, value);
                le16(out, 0);
            } else {
                le32(out, value);
            }
        }
        // Remembers where the next page's offset belongs. On the last page the zero stays, which
        // ends the chain of directories.
        link = out.size();
        le32(out, 0);
    }
    return out;
}

// A GIF of frames of palette indices (under 128). Codes are 8 bits wide,
// one byte each, with a clear code often enough that they never widen.
QByteArray gif_frames(QSize screen, const QList<QRgb>& palette, const QList<std::pair<QSize, QByteArray>>& frames)
{
    // `palette` may be short: value() gives 0 past its end, so the table is filled with black up
    // to the 128 entries the flags byte 0xf6 announces. A table of another length would shift
    // everything behind it.
    QByteArray out("GIF89a");
    le16(out, quint32(screen.width()));
    le16(out, quint32(screen.height()));
    out.append(char(0xf6)).append(char(0)).append(char(0));
    for (int i = 0; i < 128; ++i)
        out.append(char(qRed(palette.value(i)))).append(char(qGreen(palette.value(i)))).append(char(qBlue(palette.value(i))));
    // The length, 19, has to be given because the block contains zero bytes, at which a plain C
    // string would end. The same goes for the 8 bytes put before each frame.
    out.append("\x21\xff\x0bNETSCAPE2.0\x03\x01\x00\x00\x00", 19);
    for (const auto& [size, pixels] : frames) {
        out.append("\x21\xf9\x04\x00\x0a\x00\x00\x00", 8);
        out.append(char(0x2c));
        le16(out, 0);
        le16(out, 0);
        le16(out, quint32(size.width()));
        le16(out, quint32(size.height()));
        // No colour table of the frame's own, then a minimum code size of 7. That makes 128 the
        // clear code (0x80) and 129 the end code (0x81), and codes start 8 bits wide, so a palette
        // index under 128 is its own code and one byte.
        out.append(char(0)).append(char(7));
        QByteArray codes;
        for (qsizetype i = 0; i < pixels.size(); ++i) {
            // A decoder adds a table entry for each code after the first that follows a clear,
            // starting at 130. With 100 pixels between clears it gets to 130 + 98 = 228, short of
            // 256, where codes would widen to 9 bits and no longer match whole bytes.
            if (i % 100 == 0)
                codes.append(char(0x80));
            codes.append(pixels[i]);
        }
        codes.append(char(0x81));
        // GIF data comes in blocks of at most 255 bytes, each after its length; a block of length
        // zero ends the frame. For 3072 pixels there are 31 clear codes and one end code, 3104
        // bytes, thus 12 full blocks and one of 44.
        for (qsizetype at = 0; at < codes.size(); at += 255) {
            const QByteArray block = codes.mid(at, 255);
            out.append(char(block.size())).append(block);
        }
        out.append(char(0));
    }
    out.append(char(0x3b));
    return out;
}

// The picture of halves() as palette indices, row after row, with the same split of an odd width.
// Both indices must be under 128 for gif_frames.
QByteArray index_halves(QSize size, char left, char right)
{
    QByteArray pixels;
    for (int y = 0; y < size.height(); ++y)
        pixels += QByteArray(size.width() / 2, left) + QByteArray(size.width() - size.width() / 2, right);
    return pixels;
}

// Lossless at libwebp's fastest setting, which stores a flat picture of any
// size in a few dozen bytes.
QByteArray webp_fastest_lossless(const QImage& image)
{
    // Needed so that the bytes are B, G, R, A in memory on a little-endian machine, as
    // WebPPictureImportBGRA reads them.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    WebPConfig config;
    WebPConfigInit(&config);
    config.lossless = 1;
    config.method = 0;
    WebPPicture picture;
    WebPPictureInit(&picture);
    picture.width = argb.width();
    picture.height = argb.height();
    // Makes the import fill the ARGB plane, which the lossless coder works from, rather than
    // convert to YUV. It has to be set before the import.
    picture.use_argb = 1;
    WebPPictureImportBGRA(&picture, argb.constBits(), int(argb.bytesPerLine()));
    WebPMemoryWriter memory;
    WebPMemoryWriterInit(&memory);
    picture.writer = WebPMemoryWrite;
    picture.custom_ptr = &memory;
    WebPEncode(&config, &picture);
    // QByteArray copies here; the writer's memory is freed on the next line.
    const QByteArray out(reinterpret_cast<const char*>(memory.mem), qsizetype(memory.size));
    WebPMemoryWriterClear(&memory);
    WebPPictureFree(&picture);
    return out;
}

QByteArray webp_animation(const QList<QImage>& frames)
{
    // The list must not be empty, and each frame must have the first one's size, since that size
    // is what the import below reads from every frame's pixels.
    const QSize size = frames.first().size();
    WebPAnimEncoderOptions options;
    WebPAnimEncoderOptionsInit(&options);
    WebPAnimEncoder* encoder = WebPAnimEncoderNew(size.width(), size.height(), &options);
    int when = 0;
    for (const QImage& frame : frames) {
        const QImage argb = frame.convertToFormat(QImage::Format_ARGB32);
        WebPConfig config;
        WebPConfigInit(&config);
        config.lossless = 1;
        WebPPicture picture;
        WebPPictureInit(&picture);
        picture.width = size.width();
        picture.height = size.height();
        picture.use_argb = 1;
        WebPPictureImportBGRA(&picture, argb.constBits(), int(argb.bytesPerLine()));
        WebPAnimEncoderAdd(encoder, &picture, when, &config);
        WebPPictureFree(&picture);
        when += 100;
    }
    // An add without a picture marks the end time of the last frame. With two frames they start at
    // 0 and 100 and this call says 200, so each is shown for 100 ms.
    WebPAnimEncoderAdd(encoder, nullptr, when, nullptr);
    WebPData data;
    WebPDataInit(&data);
    WebPAnimEncoderAssemble(encoder, &data);
    // Copied out before WebPDataClear frees the assembled file.
    const QByteArray out(reinterpret_cast<const char*>(data.bytes), qsizetype(data.size));
    WebPDataClear(&data);
    WebPAnimEncoderDelete(encoder);
    return out;
}

// A BMP header for width x height at 24 bits, with `extra` bytes of pixels.
QByteArray bmp_claiming(qint32 width, qint32 height, quint32 compression, int depth, int extra)
{
    // Headers of 14 + 40 = 54 bytes, which is also the stated offset of the pixels. Callers that
    // put a palette in between must rewrite that offset, at byte 10, themselves. Mind the order of
    // the arguments: compression comes before the bits a pixel, and `extra` counts zero bytes
    // added after the headers, whatever the size claims.
    QByteArray out("BM");
    le32(out, quint32(54 + extra));
    le32(out, 0);
    le32(out, 54);
    le32(out, 40);
    le32(out, quint32(width));
    le32(out, quint32(height));
    le16(out, 1);
    le16(out, quint32(depth));
    le32(out, compression);
    le32(out, 0);
    le32(out, 2835);
    le32(out, 2835);
    le32(out, 0);
    le32(out, 0);
    return out + QByteArray(extra, '\0');
}

#ifdef PLOTMERE_TEST_LIBJPEG
// A CMYK JPEG of two halves, inks stored inverted (255 is no ink) as
// Adobe's programs write them.
QByteArray cmyk_jpeg(QSize size, std::array<uchar, 4> left, std::array<uchar, 4> right)
{
    // The colour space must be set before jpeg_set_defaults, which derives the file's own from it,
    // and the quality after, or the defaults would replace it. Each array gives four values a
    // pixel, written as they are: {220, 30, 30, 255} means no black and comes out as red 220,
    // green 30, blue 30.
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long length = 0;
    jpeg_mem_dest(&info, &buffer, &length);
    info.image_width = JDIMENSION(size.width());
    info.image_height = JDIMENSION(size.height());
    info.input_components = 4;
    info.in_color_space = JCS_CMYK;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 95, TRUE);
    jpeg_start_compress(&info, TRUE);
    // Both halves run the full height, so one row is made and written again for every line.
    std::vector<uchar> row(size_t(size.width()) * 4);
    for (int x = 0; x < size.width(); ++x)
        std::copy_n((x < size.width() / 2 ? left : right).begin(), 4, row.begin() + x * 4);
    for (int y = 0; y < size.height(); ++y) {
        JSAMPROW line = row.data();
        jpeg_write_scanlines(&info, &line, 1);
    }
    // Finishing flushes the last bytes and sets `buffer` and `length`, so they are read after it.
    // jpeg_mem_dest allocated the buffer with malloc and leaves it to the caller, hence the free()
    // after the compressor is destroyed.
    jpeg_finish_compress(&info);
    const QByteArray out(reinterpret_cast<const char*>(buffer), qsizetype(length));
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return out;
}
#endif

// True if no channel is further off than `tolerance`. Where full transparency is expected the
// colour underneath is meaningless and only alpha is compared: (90, 0, 0, 1) matches a clear pixel
// at a tolerance of 2.
bool near(QColor actual, QColor expected, int tolerance)
{
    if (expected.alpha() == 0)
        return actual.alpha() <= tolerance;
    return std::abs(actual.red() - expected.red()) <= tolerance && std::abs(actual.green() - expected.green()) <= tolerance
           && std::abs(actual.blue() - expected.blue()) <= tolerance && std::abs(actual.alpha() - expected.alpha()) <= tolerance;
}

QByteArray describe(QColor colour)
{
    return QStringLiteral("(%1, %2, %3, %4)").arg(colour.red()).arg(colour.green()).arg(colour.blue()).arg(colour.alpha()).toUtf8();
}

// A macro so that a failure is reported at the test's own line and QVERIFY2's return leaves the
// test. It therefore belongs in functions returning void. The arguments appear twice in it, so
// they should have no side effects.
#define QCOMPARE_COLOUR(actual, expected, tolerance)                                                                        \
    QVERIFY2(near(actual, expected, tolerance), describe(actual) + " expected " + describe(expected))

// The process's memory figures from /proc, in MB (0 when unknown). The peak
// starts afresh with reset_peak, where the kernel allows it; memory is not
// measured where reset_peak says false.
double status_mb(const char* field)
{
    // `field` includes the colon, as in "VmRSS:". The rest of that line is a number in kB and its
    // unit: "  51200 kB" is trimmed, split at the blank and gives 50. A system without /proc, or a
    // missing field, gives 0.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qsizetype(std::strlen(field))).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

bool reset_peak()
{
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer's own bookkeeping would be counted in.
    return false;
#endif
    // Writing 5 here sets the peak, VmHWM, back to the memory resident now. Tests call it just
    // before the loads they measure, or the peak would still include the making of their test
    // files.
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
}

// Counts plain files; a cache folder that does not exist counts as 0.
int cache_files()
{
    return static_cast<int>(QDir(CACHE_DIR()).entryList(QDir::Files).size());
}

#ifdef Q_OS_UNIX
// A named pipe: a load of it stays running, blocked on opening the file,
// until the writing end is opened (and at once closed, so the load reads
// nothing). Always let go when the test ends, so no test waits forever.
class Pipe
{
public:
    explicit Pipe(const QString& path) : path_(path) { ::mkfifo(QFile::encodeName(path).constData(), 0600); }
    // Lets go of a reader still held, so that no test waits forever; one
    // held in its open is let go at the first try.
    ~Pipe() { let_go(200); }
    // True once a reader was there to be let go.
    bool let_go(int wait_ms = 10000)
    {
        // Opening the writing end without blocking fails as long as nobody has the pipe open for
        // reading, so a successful open proves a reader was there. It is retried every 5 ms until
        // `wait_ms` has passed. Closing at once gives the reader an end of file instead of data.
        QElapsedTimer timer;
        timer.start();
        done_ = false;
        while (!done_ && timer.elapsed() < wait_ms) {
            const int fd = ::open(QFile::encodeName(path_).constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) {
                ::close(fd);
                done_ = true;
            } else {
                QThread::msleep(5);
            }
        }
        return done_;
    }

private:
    QString path_;
    // Result of the latest let_go, set back to false when a new one starts.
    bool done_ = false;
};
#endif

} // namespace

// Qt Test runs each private slot as a test; a slot ending in _data fills the table for the one of
// the same name, which then runs once a row. Tests share `dir`, so files stay there from one test
// to the next unless removed.
class TestThumbs : public QObject
{
    Q_OBJECT

private slots:
    // Called once, before the first test and its data.
    void initTestCase() { install_decode_message_watch(); }
    // Called before each test and again for each row. Without it a disk copy from an earlier row
    // could answer for the present one, and the counts from cache_files would add up.
    void init() { QDir(CACHE_DIR()).removeRecursively(); }

    void cache_file_name()
    {
        const QString path = picture(dir, QStringLiteral("key.png"), QSize(10, 10));
        // A fixed time with odd milliseconds: the key holds it in nanoseconds, so 1700000000123
        // becomes 1700000000123000000, and a key cut to whole seconds would show.
        const QDateTime when = QDateTime::fromMSecsSinceEpoch(1700000000123);
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(when, QFileDevice::FileModificationTime));
        }
        // The key is path, modification time, file size and pixel size, joined by bars. Hashed
        // with SHA-1 it names the disk copy, so a change to any of the four leads to another file.
        // Changing this form makes existing copies unreachable.
        const QString key = QStringLiteral("%1|1700000000123000000|%2|320").arg(path).arg(QFileInfo(path).size());
        const QString expected = QDir(CACHE_DIR()).filePath(
            QString::fromLatin1(QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1).toHex()) + QStringLiteral(".jpg"));
        QCOMPARE(thumb_cache_file(path, 320), expected);
        QVERIFY(thumb_cache_file(path, 1800) != expected);
        // A file that is not there has no time or size to go into a key, so its name is empty.
        QVERIFY(thumb_cache_file(dir.filePath(QStringLiteral("nothing.png")), 320).isEmpty());
        // init removed the folder, so this shows that working out a name does not create it.
        QVERIFY(!QFileInfo::exists(CACHE_DIR()));
    }

    void scaled_sizes_data()
    {
        QTest::addColumn<QSize>("stored");
        QTest::addColumn<int>("px");
        QTest::addColumn<QSize>("expected");
        QTest::addColumn<bool>("cached");
        // The longer side is brought to px and the other follows: 4000 x 3000 at 320 gives 3000 x
        // 320 / 4000 = 240. Pictures already smaller are not enlarged, yet still get a disk copy.
        // The 1800 size is expected to leave none.
        QTest::newRow("landscape") << QSize(4000, 3000) << 320 << QSize(320, 240) << true;
        QTest::newRow("portrait") << QSize(3000, 4000) << 320 << QSize(240, 320) << true;
        QTest::newRow("small stays") << QSize(200, 100) << 320 << QSize(200, 100) << true;
        QTest::newRow("big size") << QSize(4000, 3000) << 1800 << QSize(1800, 1350) << false;
    }
    void scaled_sizes()
    {
        QFETCH(QSize, stored);
        QFETCH(int, px);
        QFETCH(QSize, expected);
        QFETCH(bool, cached);
        const QString path = picture(dir, QStringLiteral("s%1x%2.jpg").arg(stored.width()).arg(stored.height()), stored, "JPG");
        const QImage image = load_scaled(path, px);
        QCOMPARE(image.size(), expected);
        QCOMPARE(QFileInfo::exists(thumb_cache_file(path, px)), cached);
        if (cached) {
            // The second load comes from the disk copy.
            QCOMPARE(load_scaled(path, px).size(), expected);
            // Still one file, so the second load neither wrote another nor used a different key.
            QCOMPARE(cache_files(), 1);
        }
    }

    void orientation_is_applied()
    {
        // Stored 400 x 200 and marked as turned by 90 degrees, it is shown as 200 x 400. The limit
        // applies to the turned picture: at 320 the height becomes 320 and the width 200 x 320 /
        // 400 = 160. At 1800 it only turns.
        QImage image(400, 200, QImage::Format_RGB32);
        image.fill(Qt::red);
        const QString path = dir.filePath(QStringLiteral("turned.jpg"));
        QImageWriter writer(path, "JPG");
        writer.setTransformation(QImageIOHandler::TransformationRotate90);
        QVERIFY(writer.write(image));
        QCOMPARE(load_scaled(path, 320).size(), QSize(160, 320));
        QCOMPARE(load_scaled(path, 1800).size(), QSize(200, 400));
    }

    void bad_input_is_missing_data()
    {
        // Each row is a file that has to give a null image at both sizes, leave no disk copy and
        // keep memory low. Files claiming a huge size have few bytes behind the claim, so a loader
        // that allocates on the header's word fails the memory limit.
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("name");
        QTest::newRow("zero bytes") << QByteArray() << QStringLiteral("zero.png");
        QTest::newRow("text") << QByteArray("<html>not a picture</html>") << QStringLiteral("page.png");
        QTest::newRow("huge header") << huge_png() << QStringLiteral("huge.png");
        QImage photo(800, 600, QImage::Format_RGB32);
        photo.fill(Qt::blue);
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        photo.save(&buffer, "JPG", 90);
        QTest::newRow("truncated jpeg") << jpeg.left(jpeg.size() / 2) << QStringLiteral("cut.jpg");

        const QByteArray png = encoded(noise(QSize(300, 300)), "PNG");
        // Cut at three fifths: the header is whole and many rows decode before the data ends, so a
        // loader that accepts partly read pictures would return one.
        QTest::newRow("truncated png") << png.left(png.size() * 3 / 5) << QStringLiteral("cut.png");
        const QByteArray deep = encoded(noise(QSize(300, 300), QImage::Format_RGBA64), "PNG");
        QTest::newRow("truncated 16-bit png") << deep.left(deep.size() * 3 / 5) << QStringLiteral("cut16.png");
        const QString interlaced = dir.filePath(QStringLiteral("interlaced-source.png"));
        // Mixes sample and row number into varied values, the same on each run, so that the data
        // does not shrink to a few bytes. The last value in the braces asks for interlacing.
        write_png_rows(interlaced, {QSize(300, 200), 8, PNG_COLOR_TYPE_RGB, true}, [](int y, std::vector<quint16>& row) {
            for (size_t i = 0; i < row.size(); ++i)
                row[i] = quint16((i * 7919 + size_t(y) * 104729) * 2654435761u >> 8);
        });
        const QByteArray adam7 = read_bytes(interlaced);
        // The last interlacing pass holds half of the pixels. With data spread about evenly, a cut
        // at four fifths falls inside it, when the earlier passes have already filled in a coarse
        // picture.
        QTest::newRow("truncated interlaced png") << adam7.left(adam7.size() * 4 / 5) << QStringLiteral("cut-adam7.png");
        // A real start of the picture's data: five grey rows of 60,000 pixels.
        const QByteArray rows = qCompress(QByteArray(5 * 60001, '\0')).mid(4);
        // In full this would be 3.6 GB at a byte a pixel; the data ends after 5 x 60001 = 300005
        // bytes.
        QTest::newRow("png claims 60000x60000, has five rows") << png_claiming(60000, 60000, 8, 0, rows) << QStringLiteral("claims.png");
        QByteArray damaged = encoded(halves(QSize(64, 48), Qt::red, Qt::blue), "PNG");
        // Flips bits in one byte of pixel data, 6 bytes after the four of the tag, and leaves the
        // checksum as it was, so the two no longer agree.
        damaged[damaged.indexOf("IDAT") + 10] = char(damaged[damaged.indexOf("IDAT") + 10] ^ 0x55);
        QTest::newRow("png with a damaged checksum") << damaged << QStringLiteral("crc.png");

        const QByteArray webp = encoded(noise(QSize(300, 300)), "WEBP", [](QImageWriter& w) { w.setQuality(90); });
        QTest::newRow("truncated webp") << webp.left(webp.size() / 2) << QStringLiteral("cut.webp");
        QByteArray long_chunk = webp;
        // A WebP file starts with 12 bytes of RIFF header and the first chunk's tag; that chunk's
        // length follows at 16, little-endian. It now claims about 2 GB.
        qToLittleEndian<quint32>(0x7ffffff0u, long_chunk.data() + 16);
        QTest::newRow("webp chunk longer than the file") << long_chunk << QStringLiteral("chunk.webp");
        QImage profiled = halves(QSize(64, 48), Qt::red, Qt::blue, QImage::Format_RGB32);
        profiled.setColorSpace(QColorSpace(QColorSpace::DisplayP3));
        QByteArray canvas = encoded(profiled, "WEBP");
        // With a profile the file starts with a VP8X chunk, which states the canvas apart from the
        // picture. The width less one is kept in three bytes from 24, little-endian: 7f 3e 00 is
        // 15999, so the canvas becomes 16000 wide around a picture of 64.
        if (canvas.mid(12, 4) == "VP8X") {
            // The canvas far larger than the picture inside it.
            canvas[24] = char(0x7f);
            canvas[25] = char(0x3e);
        }
        QTest::newRow("webp canvas larger than its picture") << canvas << QStringLiteral("canvas.webp");

        // The claim comes to 16000 x 16000 x 3 bytes, 768 MB, with 300 bytes there.
        QTest::newRow("bmp claims 16000x16000, cut short") << bmp_claiming(16000, 16000, 0, 24, 300) << QStringLiteral("cut.bmp");
        QTest::newRow("bmp claims 40000x40000, run-length coded") << bmp_claiming(40000, 40000, 1, 8, 300) << QStringLiteral("rle.bmp");
        QTest::newRow("gif claims 65535x65535") << gif_frames(QSize(65535, 65535), {qRgb(255, 0, 0)}, {{QSize(1, 1), QByteArray(1, '\0')}})
                                                 << QStringLiteral("screen.gif");
        QTest::newRow("tiff claims 60000x60000") << tiff_pages({halves(QSize(4, 4), Qt::red, Qt::blue)}, QSize(60000, 60000))
                                                  << QStringLiteral("claims.tif");
        // libjpeg keeps every coefficient of a progressive picture: 2.7 GB for
        // this one, whatever the file holds.
        QByteArray progressive = encoded(halves(QSize(64, 48), Qt::red, Qt::blue, QImage::Format_RGB32), "JPG",
                                         [](QImageWriter& w) { w.setProgressiveScanWrite(true); });
        // The progressive frame marker, which jpeg_claiming does not look for; the fields behind
        // it lie at the same offsets. The figure above follows from two bytes a coefficient and
        // colour at half size each way: 30000 x 30000 x 1.5 x 2 bytes.
        const qsizetype frame = progressive.indexOf("\xff\xc2");
        if (frame >= 0) {
            qToBigEndian<quint16>(30000, progressive.data() + frame + 5);
            qToBigEndian<quint16>(30000, progressive.data() + frame + 7);
        }
        QTest::newRow("progressive jpeg claims 30000x30000") << progressive << QStringLiteral("claims.jpg");

        // Headers claiming far more than their files could describe, refused
        // before anything is made for them: decoding them to find out took
        // up to 2.5 GB.
        QTest::newRow("jpeg claims 65500x65500, cut short") << jpeg_claiming(jpeg, 65500, 65500).left(jpeg.size() / 2)
                                                            << QStringLiteral("claims65500.jpg");
        // Eight bytes a pixel would make 80 GB; the data unpacks to 1000 bytes.
        QTest::newRow("png claims 100000x100000, interlaced, tiny data")
            << png_claiming(100000, 100000, 16, 6, deflated(QByteArray(1000, '\0')), true) << QStringLiteral("claims100000.png");
        QTest::newRow("gif screen 16000x16000, one pixel drawn")
            << gif_frames(QSize(16000, 16000), {qRgb(255, 0, 0)}, {{QSize(1, 1), QByteArray(1, '\0')}}) << QStringLiteral("screen.gif");
        // 1024 bytes of palette, 256 colours of four bytes, and two bytes of run-length data. The
        // pixel offset at byte 10 is moved behind the palette, to 1078, or the palette would be
        // read as pixels.
        QByteArray run_length = bmp_claiming(16000, 16000, 1, 8, 1024 + 2);
        qToLittleEndian<quint32>(54 + 1024, run_length.data() + 10);
        // After the palette, the code that ends the picture.
        run_length[run_length.size() - 1] = '\1';
        QTest::newRow("bmp run-length claims 16000x16000, ends at once") << run_length << QStringLiteral("ends.bmp");
        QTest::newRow("mng claims 16000x16000") << mng_claiming(16000, 16000) << QStringLiteral("claims.mng");
        // Flat, at libwebp's fastest setting: no bit a pixel, so that the
        // claimed size would decode whole.
        QImage flat(64, 64, QImage::Format_RGB32);
        flat.fill(Qt::blue);
        QByteArray lossless = webp_fastest_lossless(flat);
        // In a plain lossless file the size is in the 32 bits at 21: 14 bits of width less one,
        // then 14 of height less one. The mask keeps the top four bits, which are not part of the
        // size, and 16382 written twice claims 16383 x 16383.
        if (lossless.mid(12, 4) == "VP8L") {
            const quint32 bits = qFromLittleEndian<quint32>(lossless.constData() + 21);
            qToLittleEndian<quint32>((bits & ~0x0fffffffu) | 16382u | (16382u << 14), lossless.data() + 21);
        }
        QTest::newRow("webp lossless claims 16383x16383") << lossless << QStringLiteral("claims.webp");
    }
    void bad_input_is_missing()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, name);
        const QString path = dir.filePath(name);
        write_bytes(path, bytes);
        // Taken after the file is written, so that the peak starts from the memory in use just
        // before the first load.
        const bool measured = reset_peak();
        const double before = status_mb("VmRSS:");
        QVERIFY(load_scaled(path, 320).isNull());
        QVERIFY(load_scaled(path, BIG_PX).isNull());
        // A failed load must not be stored, or a later load could take the copy for a good
        // picture.
        QCOMPARE(cache_files(), 0);
        // The peak runs on from the reset, so the limit covers the worse of the two loads. It
        // leaves room for ordinary decoding but not for the pictures claimed in most rows.
        if (measured)
            QVERIFY2(status_mb("VmHWM:") - before < 200, qPrintable(QStringLiteral("%1 MB").arg(status_mb("VmHWM:") - before)));
    }

    void pictures_read_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QSize>("expected");
        QTest::addColumn<QColor>("left");
        QTest::addColumn<QColor>("right");
        QTest::addColumn<int>("tolerance");
        // Large ones are halved to 320 x 240, which sends them through scaling; small ones come
        // back at their own size.
        const QSize big(640, 480);
        const QSize shown(320, 240);
        const QSize small(64, 48);
        const QColor red(220, 30, 30);
        const QColor blue(30, 60, 200);
        const QColor clear(0, 0, 0, 0);

        QTest::newRow("png") << encoded(halves(big, red, blue, QImage::Format_RGB32), "PNG") << "rgb.png" << shown << red << blue << 1;
        // The colour table is given, so the two colours are kept exactly instead of being matched
        // to a general palette.
        QTest::newRow("png palette") << encoded(halves(big, red, blue).convertToFormat(QImage::Format_Indexed8, {red.rgb(), blue.rgb()}), "PNG")
                                     << "palette.png" << shown << red << blue << 1;
        // Index 0 is fully transparent and index 1 opaque, which tests alpha that comes from the
        // palette instead of a channel.
        QImage indexed(big, QImage::Format_Indexed8);
        indexed.setColorTable({qRgba(0, 0, 0, 0), blue.rgb()});
        for (int y = 0; y < big.height(); ++y) {
            std::fill_n(indexed.scanLine(y), big.width() / 2, uchar(0));
            std::fill_n(indexed.scanLine(y) + big.width() / 2, big.width() - big.width() / 2, uchar(1));
        }
        QTest::newRow("png palette, transparent") << encoded(indexed, "PNG") << "palette-clear.png" << shown << clear << blue << 1;
        QTest::newRow("png grey") << encoded(halves(big, QColor(40, 40, 40), QColor(200, 200, 200), QImage::Format_Grayscale8), "PNG")
                                  << "grey.png" << shown << QColor(40, 40, 40) << QColor(200, 200, 200) << 1;
        QTest::newRow("png grey, 16-bit") << encoded(halves(big, QColor(40, 40, 40), QColor(200, 200, 200), QImage::Format_Grayscale16), "PNG")
                                          << "grey16.png" << shown << QColor(40, 40, 40) << QColor(200, 200, 200) << 1;
        QTest::newRow("png transparent") << encoded(halves(big, clear, QColor(220, 30, 30, 128)), "PNG") << "clear.png" << shown << clear
                                         << QColor(220, 30, 30, 128) << 2;
        QTest::newRow("png 16-bit with alpha") << encoded(halves(big, red, QColor(30, 60, 200, 128), QImage::Format_RGBA64), "PNG")
                                               << "rgba16.png" << shown << red << QColor(30, 60, 200, 128) << 2;
        const QString adam7 = dir.filePath(QStringLiteral("adam7-source.png"));
        // Samples alternate grey and alpha, hence x * 2 and x * 2 + 1. Repeating the byte turns 8
        // bits into 16 exactly: 0x2828 is 40, 0xc8c8 is 200 and 0x8080 is 128, the values expected
        // back.
        write_png_rows(adam7, {big, 16, PNG_COLOR_TYPE_GRAY_ALPHA, true}, [&big](int, std::vector<quint16>& row) {
            for (int x = 0; x < big.width(); ++x) {
                row[size_t(x) * 2] = x < big.width() / 2 ? 0x2828 : 0xc8c8;
                row[size_t(x) * 2 + 1] = x < big.width() / 2 ? 0xffff : 0x8080;
            }
        });
        QTest::newRow("png interlaced, grey with alpha") << read_bytes(adam7) << "adam7.png" << shown << QColor(40, 40, 40)
                                                         << QColor(200, 200, 200, 128) << 2;
        QTest::newRow("jpeg progressive") << encoded(halves(big, red, blue, QImage::Format_RGB32), "JPG", [](QImageWriter& w) {
            w.setProgressiveScanWrite(true);
            w.setQuality(95);
        }) << "progressive.jpg" << shown << red << blue << 8;
#ifdef PLOTMERE_TEST_LIBJPEG
        QTest::newRow("jpeg cmyk") << cmyk_jpeg(big, {220, 30, 30, 255}, {30, 60, 200, 255}) << "cmyk.jpg" << shown << red << blue << 8;
#endif
        QTest::newRow("webp") << encoded(halves(big, red, blue, QImage::Format_RGB32), "WEBP", [](QImageWriter& w) { w.setQuality(90); })
                              << "lossy.webp" << shown << red << blue << 10;
        // Qt's WebP writer goes lossless at quality 100, so a small tolerance is enough here,
        // against 10 for the lossy row.
        QTest::newRow("webp lossless, transparent") << encoded(halves(big, clear, blue), "WEBP", [](QImageWriter& w) { w.setQuality(100); })
                                                    << "lossless.webp" << shown << clear << blue << 2;
        QTest::newRow("webp animated, first frame") << webp_animation({halves(small, red, blue), halves(small, blue, red)}) << "moving.webp"
                                                    << small << red << blue << 2;
        // The second frame is green throughout, so reading the wrong frame, or drawing both, shows
        // up in either half.
        QTest::newRow("gif animated, first frame")
            << gif_frames(small, {red.rgb(), blue.rgb(), qRgb(0, 200, 0)}, {{small, index_halves(small, 0, 1)}, {small, index_halves(small, 2, 2)}})
            << "moving.gif" << small << red << blue << 0;
        // The second page differs in size and colour, so picking it would fail both checks.
        QTest::newRow("tiff, first page") << tiff_pages({halves(small, red, blue), halves(QSize(32, 32), Qt::green, Qt::green)}) << "pages.tif"
                                          << small << red << blue << 0;
        QTest::newRow("tiff") << encoded(halves(big, red, blue, QImage::Format_RGB32), "TIFF") << "plain.tif" << shown << red << blue << 1;
        QTest::newRow("bmp") << encoded(halves(big, red, blue, QImage::Format_RGB32), "BMP") << "plain.bmp" << shown << red << blue << 1;

        // Flat colour, the most a real file compresses: whatever bounds what
        // a file can hold must let these through.
        const QSize square(THUMB_PX, THUMB_PX);
        const QColor white(255, 255, 255);
        // Each row: its filter byte, then 8000 white pixels at a bit each.
        const QByteArray one_bit = (QByteArray(1, '\0') + QByteArray(1000, char(0xff))).repeated(8000);
        // The rows come to 8000 x 1001 = 8,008,000 bytes before compression. Deflate can pack at
        // most about 1032 to 1, so a real file of this picture may be under 10 KB. A limit on
        // claimed size per byte has to stay above that ratio.
        QTest::newRow("png 1-bit 8000x8000, flat, near deflate's limit")
            << png_claiming(8000, 8000, 1, 0, deflated(one_bit, 9)) << "flat1.png" << square << white << white << 0;
        QImage grey(4096, 4096, QImage::Format_Grayscale8);
        grey.fill(QColor(90, 90, 90));
        // Optimised codes are fitted to this picture, so a flat one takes fewer bits a block than
        // with the standard tables.
        QTest::newRow("jpeg grey 4096x4096, flat, optimised codes")
            << encoded(grey, "JPG", [](QImageWriter& w) { w.setOptimizedWrite(true); }) << "flat.jpg" << square << QColor(90, 90, 90)
            << QColor(90, 90, 90) << 2;
        QImage flat(4096, 4096, QImage::Format_RGB32);
        flat.fill(blue);
        QTest::newRow("webp lossless 4096x4096, flat") << encoded(flat, "WEBP", [](QImageWriter& w) { w.setQuality(100); }) << "flat.webp"
                                                       << square << blue << blue << 0;
        QTest::newRow("webp lossless 2048x2048, flat, fastest")
            << webp_fastest_lossless(flat.copy(0, 0, 2048, 2048)) << "fastest.webp" << square << blue << blue << 0;
    }
    void pictures_read()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, name);
        QFETCH(QSize, expected);
        QFETCH(QColor, left);
        QFETCH(QColor, right);
        QFETCH(int, tolerance);
        const QString path = dir.filePath(name);
        write_bytes(path, bytes);
        const QImage image = load_scaled(path, THUMB_PX);
        QCOMPARE(image.size(), expected);
        // Samples lie in the middle of each half, at x 80 and 240 for a width of 320, well away
        // from the seam where scaling mixes the two colours.
        QCOMPARE_COLOUR(image.pixelColor(expected.width() / 4, expected.height() / 2), left, tolerance);
        QCOMPARE_COLOUR(image.pixelColor(expected.width() * 3 / 4, expected.height() / 2), right, tolerance);
        // The disk copy, a JPEG, keeps the colours but not the alpha.
        const QImage again = load_scaled(path, THUMB_PX);
        QCOMPARE(again.size(), expected);
        // The copy is compared with the plain colour without its alpha: (220, 30, 30, 128) is
        // expected as (220, 30, 30), not blended with a background.
        const auto opaque = [](QColor c) { return QColor(c.red(), c.green(), c.blue()); };
        // A fully transparent half has no colour to hold the JPEG to, so it is left out. The 6
        // added to the tolerance is for the JPEG's own loss.
        if (left.alpha() != 0)
            QCOMPARE_COLOUR(again.pixelColor(expected.width() / 4, expected.height() / 2), opaque(left), tolerance + 6);
        QCOMPARE_COLOUR(again.pixelColor(expected.width() * 3 / 4, expected.height() / 2), opaque(right), tolerance + 6);
    }

    // Text and the other chunks a thumbnail does not use are passed over,
    // never held, however long; the picture around them reads as usual.
    void unused_png_chunks_are_passed_over_data()
    {
        QTest::addColumn<QByteArray>("tag");
        QTest::addColumn<QByteArray>("head");
        // Lengths are given because of the zero bytes: 7 letters and a zero make 8, and iTXt needs
        // four more bytes before its text, making 12.
        QTest::newRow("tEXt") << QByteArray("tEXt") << QByteArray("Comment\0", 8);
        QTest::newRow("iTXt") << QByteArray("iTXt") << QByteArray("Comment\0\0\0\0\0", 12);
    }
    void unused_png_chunks_are_passed_over()
    {
        QFETCH(QByteArray, tag);
        QFETCH(QByteArray, head);
        const QColor red(220, 30, 30);
        const QColor blue(30, 60, 200);
        // The signature takes 8 bytes and the header chunk 4 + 4 + 13 + 4 = 25, so the long chunk
        // goes in at 33. Its checksum is right, and a reader has to get past more than 32 MB to
        // reach the pixels.
        QByteArray png = encoded(halves(QSize(64, 48), red, blue, QImage::Format_RGB32), "PNG");
        // After the signature and the header, before the pixels.
        png.insert(8 + 25, png_chunk(tag, head + QByteArray(32 << 20, 'x')));
        const QString path = dir.filePath(QStringLiteral("long-%1.png").arg(QString::fromLatin1(tag)));
        write_bytes(path, png);
        // The test's own copy is let go before the baseline is read, so that the figures compare
        // the loader's memory with a process that does not hold the chunk.
        png.clear();
        const bool measured = reset_peak();
        const double before = status_mb("VmRSS:");
        const QImage image = load_scaled(path, THUMB_PX);
        QCOMPARE(image.size(), QSize(64, 48));
        QCOMPARE_COLOUR(image.pixelColor(16, 24), red, 1);
        QCOMPARE_COLOUR(image.pixelColor(48, 24), blue, 1);
        // Held, the 32 MB chunk would cost twice that.
        if (measured)
            QVERIFY2(status_mb("VmHWM:") - before < 16, qPrintable(QStringLiteral("%1 MB").arg(status_mb("VmHWM:") - before)));
        QFile::remove(path);
    }

    // Pictures beyond what Qt's readers admit by default (128 MB decoded).
    void large_pictures_load_data()
    {
        // At eight bytes a pixel these need 192, 160 and about 138 million bytes. The last is just
        // over Qt's default limit of 128 MB, 134,217,728 bytes.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QSize>("size");
        QTest::newRow("16-bit png 6000x4000") << QStringLiteral("png16") << QSize(6000, 4000);
        QTest::newRow("16-bit interlaced png 5000x4000") << QStringLiteral("adam7") << QSize(5000, 4000);
        QTest::newRow("16-bit tiff 4200x4100") << QStringLiteral("tiff16") << QSize(4200, 4100);
    }
    void large_pictures_load()
    {
        QFETCH(QString, kind);
        QFETCH(QSize, size);
        const QString path = dir.filePath(kind + (kind == QLatin1String("tiff16") ? QStringLiteral(".tif") : QStringLiteral(".png")));
        if (kind == QLatin1String("tiff16")) {
            QImageWriter writer(path, "TIFF");
            // Compressed, so that the flat halves do not fill the disk with over 100 MB.
            writer.setCompression(1);
            QVERIFY(writer.write(halves(size, QColor(220, 30, 30), QColor(30, 60, 200), QImage::Format_RGBX64)));
        } else {
            // The low bytes vary, as in a real 16-bit picture; the high ones
            // make the two halves.
            QVERIFY(write_png_rows(path, {size, 16, PNG_COLOR_TYPE_RGB, kind == QLatin1String("adam7")}, [&size](int y, std::vector<quint16>& row) {
                for (int x = 0; x < size.width(); ++x) {
                    // Stays under 128, less than half of one 8-bit step, so the high byte decides
                    // the colour: red 220 is stored as 56320 to 56447 and comes back within the
                    // tolerance of 2.
                    const quint16 fine = quint16((x + y) & 0x7f);
                    const bool left = x < size.width() / 2;
                    row[size_t(x) * 3] = quint16((left ? 220 : 30) << 8 | fine);
                    row[size_t(x) * 3 + 1] = quint16((left ? 30 : 60) << 8 | fine);
                    row[size_t(x) * 3 + 2] = quint16((left ? 30 : 200) << 8 | fine);
                }
            }));
        }
        // Each picture is larger than both sizes, so both loads scale down: 6000 x 4000 gives 1800
        // x 1200 at the larger. The expected size rounds as QSize::scaled does.
        for (const int px : {THUMB_PX, BIG_PX}) {
            const QImage image = load_scaled(path, px);
            const QSize expected = size.scaled(px, px, Qt::KeepAspectRatio);
            QCOMPARE(image.size(), expected);
            QCOMPARE_COLOUR(image.pixelColor(expected.width() / 4, expected.height() / 2), QColor(220, 30, 30), 2);
            QCOMPARE_COLOUR(image.pixelColor(expected.width() * 3 / 4, expected.height() / 2), QColor(30, 60, 200), 2);
        }
        QFile::remove(path);
    }

    void orientations_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("px");
        QTest::addColumn<QSize>("expected");
        QTest::addColumn<QString>("corners");
        // Corners top left, top right, bottom left, bottom right of the
        // picture as shown, for a stored one of red, green / blue, white.
        struct Turn
        {
            const char* name;
            QImageIOHandler::Transformations turn;
            // Four letters, R, G, B and W, in the order given above, as orientations reads them
            // back.
            const char* corners;
        };
        // Order matters: the EXIF rows below pick entries 3, 4 and 7 by position. As an example, a
        // quarter turn clockwise brings the stored bottom left, blue, to the top left and the red
        // to the top right, and leaves white and green below: BRWG.
        const Turn turns[] = {
            {"none", QImageIOHandler::TransformationNone, "RGBW"},
            {"mirror", QImageIOHandler::TransformationMirror, "GRWB"},
            {"flip", QImageIOHandler::TransformationFlip, "BWRG"},
            {"rotate 180", QImageIOHandler::TransformationRotate180, "WBGR"},
            {"rotate 90", QImageIOHandler::TransformationRotate90, "BRWG"},
            {"mirror and rotate 90", QImageIOHandler::TransformationMirrorAndRotate90, "WGBR"},
            {"flip and rotate 90", QImageIOHandler::TransformationFlipAndRotate90, "RBGW"},
            {"rotate 270", QImageIOHandler::TransformationRotate270, "GWRB"},
        };
        QImage stored(80, 40, QImage::Format_RGB32);
        QPainter painter(&stored);
        painter.fillRect(0, 0, 40, 20, QColor(230, 20, 20));
        painter.fillRect(40, 0, 40, 20, QColor(20, 200, 20));
        painter.fillRect(0, 20, 40, 20, QColor(20, 20, 230));
        painter.fillRect(40, 20, 40, 20, QColor(240, 240, 240));
        painter.end();
        // PNG and WebP state it in an EXIF block, which Qt writes in
        // neither: put in by hand, before the pixels in a PNG and after
        // them in a WebP, as cameras and editors put it.
        const auto exif = [](int orientation) {
            // A minimal little-endian TIFF of 26 bytes: header, offset 8, one entry and no further
            // directory. The entry is the orientation, tag 0x0112, a single 16-bit number; le32
            // puts it in the first two of the four value bytes.
            QByteArray tiff("II*\0", 4);
            le32(tiff, 8);
            le16(tiff, 1);
            le16(tiff, 0x0112);
            le16(tiff, 3);
            le32(tiff, 1);
            le32(tiff, quint32(orientation));
            le32(tiff, 0);
            return tiff;
        };
        const QByteArray png = encoded(stored, "PNG", [](QImageWriter&) {});
        const QByteArray webp = encoded(stored, "WEBP", [](QImageWriter& w) { w.setQuality(100); });
        // 3 is a half turn, 6 a quarter turn clockwise and 8 one the other way, which the next
        // line maps to the matching entries of `turns`. Quarter turns swap the sides.
        for (const int orientation : {3, 6, 8}) {
            const Turn& turn = turns[orientation == 3 ? 3 : orientation == 6 ? 4 : 7];
            const QSize shown = orientation == 3 ? QSize(80, 40) : QSize(40, 80);
            QByteArray with_exif = png;
            // A chunk begins with its length, four bytes before the tag, so the new one goes in
            // there and not between the two.
            with_exif.insert(with_exif.indexOf("IDAT") - 4, png_chunk("eXIf", exif(orientation)));
            QTest::addRow("PNG %s", turn.name) << with_exif << QStringLiteral("turned.png") << int(BIG_PX) << shown
                                               << QString::fromLatin1(turn.corners);
            WebPData image{reinterpret_cast<const uint8_t*>(webp.constData()), size_t(webp.size())};
            // The 1 asks for a copy of the data, and WebPMuxSetChunk below does the same, so the
            // mux does not depend on `webp` or `block` staying alive.
            WebPMux* mux = WebPMuxCreate(&image, 1);
            const QByteArray block = exif(orientation);
            WebPData chunk{reinterpret_cast<const uint8_t*>(block.constData()), size_t(block.size())};
            WebPData out{};
            QVERIFY(mux && WebPMuxSetChunk(mux, "EXIF", &chunk, 1) == WEBP_MUX_OK && WebPMuxAssemble(mux, &out) == WEBP_MUX_OK);
            QTest::addRow("WebP %s", turn.name) << QByteArray(reinterpret_cast<const char*>(out.bytes), qsizetype(out.size))
                                                << QStringLiteral("turned.webp") << int(BIG_PX) << shown
                                                << QString::fromLatin1(turn.corners);
            // By now the row holds its own copy of the bytes; both the assembled file and the mux
            // have to be freed here.
            WebPDataClear(&out);
            WebPMuxDelete(mux);
        }
        for (const char* format : {"JPG", "TIFF"}) {
            for (const Turn& turn : turns) {
                const QByteArray bytes = encoded(stored, format, [&turn](QImageWriter& w) {
                    w.setTransformation(turn.turn);
                    w.setQuality(100);
                });
                // The four turns that swap the sides all contain this flag: 270 degrees is 90 and
                // 180 combined, and the other two add it to a mirror or a flip.
                const bool sideways = turn.turn.testFlag(QImageIOHandler::TransformationRotate90);
                // 20 forces scaling, 80 x 40 to 20 x 10, while BIG_PX leaves the size alone, so
                // turning is checked with and without it.
                for (const int px : {20, BIG_PX}) {
                    const QSize shown = px == 20 ? QSize(20, 10) : QSize(80, 40);
                    QTest::addRow("%s %s %d", format, turn.name, px)
                        << bytes << QStringLiteral("turned.%1").arg(QString::fromLatin1(format).toLower()) << px
                        << (sideways ? shown.transposed() : shown) << QString::fromLatin1(turn.corners);
                }
            }
        }
    }
    void orientations()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, name);
        QFETCH(int, px);
        QFETCH(QSize, expected);
        QFETCH(QString, corners);
        const QString path = dir.filePath(name);
        write_bytes(path, bytes);
        const QImage image = load_scaled(path, px);
        QCOMPARE(image.size(), expected);
        // Names the known colour with the smallest sum of channel differences, so that the loss of
        // a JPEG or of scaling does not matter, only which quarter is which.
        const auto nearest = [](QColor c) {
            const std::pair<QChar, QColor> known[] = {{u'R', QColor(230, 20, 20)}, {u'G', QColor(20, 200, 20)},
                                                      {u'B', QColor(20, 20, 230)}, {u'W', QColor(240, 240, 240)}};
            QChar best;
            int distance = INT_MAX;
            for (const auto& [letter, colour] : known) {
                const int d = std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) + std::abs(c.blue() - colour.blue());
                if (d < distance) {
                    distance = d;
                    best = letter;
                }
            }
            return best;
        };
        const int w = expected.width();
        const int h = expected.height();
        // Reads the middle of each quarter, top row first, in the order of the expected letters.
        // At 20 x 10 the points are (5, 2), (15, 2), (5, 7) and (15, 7).
        const QString seen = QString(nearest(image.pixelColor(w / 4, h / 4))) + nearest(image.pixelColor(w * 3 / 4, h / 4))
                             + nearest(image.pixelColor(w / 4, h * 3 / 4)) + nearest(image.pixelColor(w * 3 / 4, h * 3 / 4));
        QCOMPARE(seen, corners);
    }

    void profiles_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("px");
        QTest::addColumn<QColor>("expected");
        QTest::addColumn<int>("tolerance");
        const QColor stored(200, 100, 50);
        // An invalid colour space stands for no profile: none is set on the image and the stored
        // numbers are expected back unchanged.
        const std::pair<const char*, QColorSpace> spaces[] = {
            {"display p3", QColorSpace(QColorSpace::DisplayP3)},
            {"adobe rgb", QColorSpace(QColorSpace::AdobeRgb)},
            {"srgb", QColorSpace(QColorSpace::SRgb)},
            {"no profile", QColorSpace()},
        };
        const std::pair<const char*, QImage::Format> formats[] = {
            {"PNG", QImage::Format_RGB32}, {"PNG", QImage::Format_RGBX64}, {"JPG", QImage::Format_RGB32},
            {"WEBP", QImage::Format_RGB32}, {"TIFF", QImage::Format_RGB32},
        };
        for (const auto& [format, pixels] : formats) {
            for (const auto& [space_name, space] : spaces) {
                QImage image(640, 480, pixels);
                image.fill(stored);
                if (space.isValid())
                    image.setColorSpace(space);
                // 95 keeps the WebP rows lossy, as the tolerance below assumes; at 100 Qt would
                // write them lossless.
                const QByteArray bytes = encoded(image, format, [](QImageWriter& w) { w.setQuality(95); });
                // fill() stores the numbers as they are and setColorSpace only labels them, so the
                // loader has to convert: what is expected is the same numbers taken from that
                // space to sRGB.
                const QColor expected = space.isValid() ? space.transformationToColorSpace(QColorSpace::SRgb).map(stored) : stored;
                const bool lossy = QByteArray(format) == "JPG" || QByteArray(format) == "WEBP";
                for (const int px : {THUMB_PX, BIG_PX})
                    QTest::addRow("%s%s %s %d", format, pixels == QImage::Format_RGBX64 ? " 16-bit" : "", space_name, px)
                        << bytes << QStringLiteral("colours.%1").arg(QString::fromLatin1(format).toLower()) << px << expected << (lossy ? 4 : 1);
            }
        }
    }
    void profiles()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, name);
        QFETCH(int, px);
        QFETCH(QColor, expected);
        QFETCH(int, tolerance);
        const QString path = dir.filePath(name);
        write_bytes(path, bytes);
        const QImage image = load_scaled(path, px);
        QVERIFY(!image.isNull());
        QCOMPARE_COLOUR(image.pixelColor(image.width() / 2, image.height() / 2), expected, tolerance);
    }

    void only_regular_files_are_read_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("pipe") << QStringLiteral("pipe");
        QTest::newRow("socket") << QStringLiteral("socket");
        QTest::newRow("device") << QStringLiteral("device");
        QTest::newRow("folder") << QStringLiteral("folder");
    }
    void only_regular_files_are_read()
    {
#ifndef Q_OS_UNIX
        QSKIP("needs pipes, sockets and devices");
#else
        QFETCH(QString, kind);
        const QString path = dir.filePath(kind + QStringLiteral(".png"));
        const QString other = picture(dir, QStringLiteral("beside-%1.png").arg(kind), QSize(60, 40));
        // Destroyed after `pipe`, as it is declared before it. The other way round, the hub could
        // wait for a load blocked on the pipe while nothing was left to release it.
        ThumbHub hub;
        // Made after the hub, so that any reader a pipe held is let go before
        // the hub waits for its loads.
        std::optional<Pipe> pipe;
        int socket = -1;
        if (kind == QLatin1String("pipe")) {
            pipe.emplace(path);
        } else if (kind == QLatin1String("socket")) {
            socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            const QByteArray name = QFile::encodeName(path);
            // Strictly shorter, so that a zero remains at the end of the path; `address` was
            // zeroed on creation.
            QVERIFY(name.size() < qsizetype(sizeof(address.sun_path)));
            std::copy(name.begin(), name.end(), address.sun_path);
            // Binding is what creates the socket's entry in the folder.
            QCOMPARE(::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        } else if (kind == QLatin1String("device")) {
            // /dev/zero never ends, so a loader that followed the link and read to the end would
            // not finish.
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
        } else {
            QVERIFY(QDir().mkpath(path));
        }
        // Both threads of the pool are asked to read it; a picture asked for
        // after them still comes.
        hub.workers().setMaxThreadCount(2);
        // Two sizes of one path are two loads, enough to occupy both threads. If either stayed
        // blocked on a pipe, the check for an empty loading set below would time out.
        QVERIFY(!hub.get(path, THUMB_PX));
        QVERIFY(!hub.get(path, BIG_PX));
        QVERIFY(!hub.get(other, THUMB_PX));
        QTRY_VERIFY(hub.loading().isEmpty());
        QCOMPARE(hub.get(other, THUMB_PX)->size(), QSize(60, 40));
        // The optional has a value by now: a null pixmap is the hub's answer for a file it could
        // not load, while an empty optional means not loaded yet.
        QVERIFY(hub.get(path, THUMB_PX)->isNull());
        QVERIFY(hub.get(path, BIG_PX)->isNull());
        QVERIFY(load_scaled(path, THUMB_PX).isNull());
        if (socket >= 0)
            ::close(socket);
#endif
    }

    // A file cut short or removed while a worker reads it gives either the
    // picture or a null image, never a crash.
    void pictures_cut_while_read_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("name");
        const QImage photo = noise(QSize(1200, 900));
        QTest::newRow("png") << encoded(photo, "PNG") << QStringLiteral("cut.png");
        QTest::newRow("16-bit png") << encoded(photo.convertToFormat(QImage::Format_RGBX64), "PNG") << QStringLiteral("cut16.png");
        QTest::newRow("jpeg") << encoded(photo, "JPG") << QStringLiteral("cut.jpg");
        QTest::newRow("webp") << encoded(photo, "WEBP") << QStringLiteral("cut.webp");
        QTest::newRow("tiff") << encoded(photo, "TIFF") << QStringLiteral("cut.tif");
        QTest::newRow("bmp") << encoded(photo, "BMP") << QStringLiteral("cut.bmp");
    }
    void pictures_cut_while_read()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, name);
        const QString path = dir.filePath(name);
        // Every third round removes the file, the others cut it to some eighths of its length. 24
        // rounds go once through all pairings of the two counters, while the delay grows from 0 to
        // 9.2 ms in steps of 0.4. Round 7, for instance, waits 2.8 ms and leaves seven eighths.
        for (int round = 0; round < 24; ++round) {
            // Written afresh each round, since the one before cut or removed it.
            write_bytes(path, bytes);
            std::thread cutter([&path, &bytes, round] {
                std::this_thread::sleep_for(std::chrono::microseconds(round * 400));
                if (round % 3 == 2)
                    QFile::remove(path);
                else
                    QFile(path).resize(bytes.size() * (round % 8) / 8);
            });
            const QImage image = load_scaled(path, 600);
            // Joined before the check: a failing QVERIFY2 returns from the test, and destroying a
            // thread that is still joinable ends the program.
            cutter.join();
            // A picture is accepted only at full scaled size, 1200 x 900 brought to 600 x 450.
            // Which of the two outcomes a round gives depends on timing.
            QVERIFY2(image.isNull() || image.size() == QSize(600, 450), qPrintable(QStringLiteral("round %1").arg(round)));
        }
    }

    // Decodes of whole pictures take turns once they are large: three of 100
    // MB asked for at once on three threads hold about one at a time, and
    // the small pictures asked for with them come as usual.
    void large_whole_decodes_take_turns()
    {
        const QSize size(10000, 10000);
        const QString path = dir.filePath(QStringLiteral("wide.bmp"));
        {
            // The headers come without pixels and are then corrected for a palette: pixels start
            // at 54 + 1024 = 1078 and the file is 100,001,078 bytes long. The width is a multiple
            // of four, so the rows need no padding.
            QByteArray head = bmp_claiming(size.width(), size.height(), 0, 8, 0);
            qToLittleEndian<quint32>(54 + 1024, head.data() + 10);
            qToLittleEndian<quint32>(quint32(54 + 1024 + size.width() * size.height()), head.data() + 2);
            QByteArray palette(1024, '\0');
            qToLittleEndian<quint32>(qRgb(220, 30, 30), palette.data());
            qToLittleEndian<quint32>(qRgb(30, 60, 200), palette.data() + 4);
            // Palette indices, 0 for the left half and 1 for the right. Writing this one row 10000
            // times keeps the test itself from holding 100 MB.
            const QByteArray row = QByteArray(size.width() / 2, '\0') + QByteArray(size.width() / 2, '\1');
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(head + palette);
            for (int y = 0; y < size.height(); ++y)
                file.write(row);
        }
        // Two links to the same file give three paths and so three separate loads, with the pixels
        // on disk once.
        QStringList large{path};
        for (int i = 1; i < 3; ++i) {
            large << dir.filePath(QStringLiteral("wide%1.bmp").arg(i));
            QVERIFY(QFile::link(path, large.last()));
        }
        QStringList small;
        for (int i = 0; i < 6; ++i)
            small << picture(dir, QStringLiteral("small%1.jpg").arg(i), QSize(400, 300), "JPG");

        const bool measured = reset_peak();
        const double before = status_mb("VmRSS:");
        {
            ThumbHub hub;
            // One thread for each large picture, so that nothing but the taking of turns keeps the
            // three decodes apart.
            hub.workers().setMaxThreadCount(3);
            for (const QString& file : large)
                QVERIFY(!hub.get(file, BIG_PX));
            for (const QString& file : small)
                QVERIFY(!hub.get(file, THUMB_PX));
            // The workers finish first; the loading set then empties as the event loop delivers
            // their results, hence the second wait.
            QVERIFY(hub.wait_idle(120000));
            QTRY_VERIFY(hub.loading().isEmpty());
            for (const QString& file : large) {
                const QPixmap shown = *hub.get(file, BIG_PX);
                // 1800 x 1800 at four bytes a pixel is the 13 MB counted below.
                QCOMPARE(shown.size(), QSize(1800, 1800));
                QCOMPARE_COLOUR(shown.toImage().pixelColor(450, 900), QColor(220, 30, 30), 0);
            }
            for (const QString& file : small)
                QCOMPARE(hub.get(file, THUMB_PX)->size(), QSize(320, 240));
        }
        // One decoded picture is 100 MB (its pixels take a byte each) and the
        // hub keeps three of 13 MB: about 140 in all. Two decodes at once,
        // which the budget alone would let through, come to 220.
        if (measured)
            QVERIFY2(status_mb("VmHWM:") - before < 175, qPrintable(QStringLiteral("%1 MB").arg(status_mb("VmHWM:") - before)));
        for (const QString& file : large)
            QFile::remove(file);
    }

    void folders_and_missing_files()
    {
        // A folder, a file that is not there and an empty path each give a null image.
        QVERIFY(load_scaled(dir.path(), 320).isNull());
        QVERIFY(load_scaled(dir.filePath(QStringLiteral("gone.png")), 320).isNull());
        QVERIFY(load_scaled(QString(), 320).isNull());
    }

    void unwritable_cache_still_loads()
    {
        QDir().mkpath(QFileInfo(CACHE_DIR()).path());
        // A plain file under the cache folder's name keeps the folder from being made, whatever
        // the user's rights are. The load must still succeed and, as checked below, leave that
        // file alone.
        write_bytes(CACHE_DIR(), "a file where the cache folder should be");
        const QString path = picture(dir, QStringLiteral("plain.png"), QSize(640, 480));
        QCOMPARE(load_scaled(path, 320).size(), QSize(320, 240));
        QVERIFY(QFileInfo(CACHE_DIR()).isFile());
        // init clears a folder, not a file of that name, so without this the tests that follow
        // would have no cache.
        QFile::remove(CACHE_DIR());
    }

    void thread_count_data()
    {
        QTest::addColumn<int>("cores");
        QTest::addColumn<int>("threads");
        // The rows follow one rule: a thread fewer than there are cores, at least 2 and at most 6,
        // so 4 gives 3 and 64 gives 6. A count of 0 or less, where the cores are unknown, gives 3.
        for (const auto& [cores, threads] : {std::pair{1, 2}, {2, 2}, {3, 2}, {4, 3}, {5, 4}, {6, 5}, {7, 6}, {8, 6}, {64, 6}, {0, 3}, {-1, 3}})
            QTest::addRow("%d", cores) << cores << threads;
    }
    void thread_count()
    {
        QFETCH(int, cores);
        QFETCH(int, threads);
        QCOMPARE(ThumbHub::thread_count(cores), threads);
    }

    void one_job_for_two_requests()
    {
        ThumbHub hub;
        int calls = 0;
        hub.add_listener([&calls](const QString&, int) { ++calls; });
        // An empty path is answered at once with a null pixmap and starts no load.
        QCOMPARE(hub.get(QString())->isNull(), true);
        QVERIFY(hub.loading().isEmpty());
        const QString path = picture(dir, QStringLiteral("twice.png"), QSize(50, 40));
        QVERIFY(!hub.get(path));
        // The second request finds the first still loading and joins it, so there is one entry
        // and, below, one call of the listener. The result reaches the hub through the event loop,
        // so it cannot arrive between the two requests.
        QVERIFY(!hub.get(path));
        QCOMPARE(hub.loading().size(), 1);
        QTRY_COMPARE(calls, 1);
        QVERIFY(hub.loading().isEmpty());
        const auto ready = hub.get(path);
        QVERIFY(ready && !ready->isNull());
        QCOMPARE(ready->size(), QSize(50, 40));
        // The last request was answered from memory: no further load, no further call.
        QCOMPARE(calls, 1);
    }

    void missing_stays_missing_until_forgotten()
    {
        ThumbHub hub;
        int calls = 0;
        hub.add_listener([&calls](const QString&, int) { ++calls; });
        const QString path = dir.filePath(QStringLiteral("later.png"));
        QVERIFY(!hub.get(path));
        QTRY_COMPARE(calls, 1);
        // Failure is remembered: the hub now answers with a null pixmap instead of trying again.
        QVERIFY(hub.get(path)->isNull());
        picture(dir, QStringLiteral("later.png"), QSize(30, 20));
        // The file exists by now, but the remembered failure still stands and no new load starts.
        // It takes forget() for the next request to look at the disk again.
        QVERIFY(hub.get(path)->isNull());
        QCOMPARE(calls, 1);
        hub.forget(path);
        QVERIFY(!hub.get(path));
        QTRY_COMPARE(calls, 2);
        QCOMPARE(hub.get(path)->size(), QSize(30, 20));
    }

    void waiting_large_loads_can_be_dropped()
    {
        QStringList paths;
        for (int i = 0; i < 4; ++i)
            paths << picture(dir, QStringLiteral("drop%1.png").arg(i), QSize(60, 40));
        // Outlives the hub in the inner scope, whose listener writes to it.
        QStringList heard;
        {
            ThumbHub hub;
            hub.add_listener([&heard](const QString& path, int px) {
                heard << QStringLiteral("%1@%2").arg(QFileInfo(path).fileName()).arg(px);
            });
            // Occupies every worker thread, so the loads asked for next stay in the queue until
            // block.open().
            PoolBlock block(hub.workers(), hub.workers().maxThreadCount());
            for (const QString& path : paths)
                QVERIFY(!hub.get(path, BIG_PX));
            QVERIFY(!hub.get(paths[0], THUMB_PX));
            // Of four large loads waiting, the one for the given path is kept and three go; the
            // thumbnail is not touched. A second call finds nothing more to drop.
            QCOMPARE(hub.drop_waiting_big(paths[3]), 3);
            QCOMPARE(hub.loading(), (QSet<ThumbKey>{{paths[3], BIG_PX}, {paths[0], THUMB_PX}}));
            QCOMPARE(hub.drop_waiting_big(paths[3]), 0);

            block.open();
            QVERIFY(hub.wait_idle());
            QTRY_VERIFY(hub.loading().isEmpty());
            // The loads may finish in either order. Dropped ones must not be heard of, so two
            // entries remain.
            heard.sort();
            QCOMPARE(heard, (QStringList{"drop0.png@320", "drop3.png@1800"}));
            QVERIFY(hub.holds({paths[3], BIG_PX}));
            const std::vector<ThumbKey> held = hub.held();
            // One large pixmap is held, the one that was kept, so no dropped load left a result
            // behind.
            QCOMPARE(std::count_if(held.begin(), held.end(), [](const ThumbKey& key) { return key.px > THUMB_PX; }), 1);

            // A dropped load is asked for again like any other.
            QVERIFY(!hub.get(paths[1], BIG_PX));
            QTRY_VERIFY(hub.get(paths[1], BIG_PX).has_value());
            QCOMPARE(hub.get(paths[1], BIG_PX)->size(), QSize(60, 40));

            // Loads still waiting when the hub goes are the hub's to delete.
            PoolBlock again(hub.workers(), hub.workers().maxThreadCount());
            QVERIFY(!hub.get(paths[2], BIG_PX));
            QVERIFY(!hub.get(paths[0], BIG_PX));
            // Drops a load just before the hub is destroyed and leaves another to run or wait, so
            // the destructor meets both cases.
            QCOMPARE(hub.drop_waiting_big(paths[0]), 1);
            again.open();
        }
    }

    void running_large_loads_are_left_to_finish()
    {
        const QString slow = picture(dir, QStringLiteral("slow.png"), QSize(80, 60));
        const QString other = picture(dir, QStringLiteral("other.png"), QSize(60, 40));
        ThumbHub hub;
        // The hub hears of a load from the worker thread that ran it: a direct
        // connection holds the slow load there, started and not yet done.
        QSemaphore running;
        QSemaphore gate;
        connect(&hub, &ThumbHub::loaded, &hub, [&](const QString& path, int) {
            // Other loads pass through freely; holding them too would keep their thread waiting on
            // a gate that is released once.
            if (path == slow) {
                running.release();
                gate.acquire();
            }
        }, Qt::DirectConnection);
        hub.workers().setMaxThreadCount(2);
        // Takes one of the two threads. The slow load holds the other, so the load asked for after
        // it has to wait.
        PoolBlock block(hub.workers(), 1);
        // The one free thread takes the slow load at once; it stays running.
        QVERIFY(!hub.get(slow, BIG_PX));
        QVERIFY(running.tryAcquire(1, 10000));
        QVERIFY(!hub.get(other, BIG_PX));
        // No load matches this path, so every waiting large one goes. The count of 1 is the other
        // picture: the slow load has started and is neither counted nor dropped, and it still
        // delivers its result below.
        QCOMPARE(hub.drop_waiting_big(QStringLiteral("somewhere else")), 1);
        QCOMPARE(hub.loading(), (QSet<ThumbKey>{{slow, BIG_PX}}));
        gate.release();
        QTRY_VERIFY(hub.loading().isEmpty());
        QCOMPARE(hub.get(slow, BIG_PX)->size(), QSize(80, 60));
        QCOMPARE(hub.drop_waiting_big(QString()), 0);
    }

    void least_recently_used_go_first()
    {
        PixmapLru small(1500);
        for (int i = 0; i < 1500; ++i)
            small.put({QString::number(i), 320}, QPixmap());
        // Touching makes entry 0 the newest, so the next put into the full store pushes out entry
        // 1 and leaves 2 as the oldest, at the front of keys().
        QVERIFY(small.touch({QStringLiteral("0"), 320}));
        small.put({QStringLiteral("new"), 320}, QPixmap());
        QCOMPARE(small.size(), 1500);
        QVERIFY(small.contains({QStringLiteral("0"), 320}));
        QVERIFY(!small.contains({QStringLiteral("1"), 320}));
        QCOMPARE(small.keys().front().path, QStringLiteral("2"));

        PixmapLru big(12);
        // Thirteen entries for twelve places: the first one goes.
        for (int i = 0; i < 13; ++i)
            big.put({QString::number(i), 1800}, QPixmap());
        QCOMPARE(big.size(), 12);
        QVERIFY(!big.contains({QStringLiteral("0"), 1800}));
        big.put({QStringLiteral("5"), 320}, QPixmap());
        // Takes out both sizes of the path, where a key names one.
        big.remove_path(QStringLiteral("5"));
        QVERIFY(!big.contains({QStringLiteral("5"), 1800}));
        QVERIFY(!big.contains({QStringLiteral("5"), 320}));
    }

    void listener_may_remove_itself()
    {
        ThumbHub hub;
        QStringList calls;
        int self = 0;
        hub.add_listener([&calls](const QString&, int) { calls << QStringLiteral("first"); });
        // `self` is captured by reference because the number is known only once add_listener has
        // returned; the listener first runs later, from the event loop.
        self = hub.add_listener([&](const QString&, int) {
            calls << QStringLiteral("leaving");
            hub.remove_listener(self);
        });
        hub.add_listener([&calls](const QString&, int) { calls << QStringLiteral("last"); });
        hub.get(dir.filePath(QStringLiteral("none-1.png")));
        // A file that is not there still notifies: three listeners make three calls. The one that
        // removed itself is missing from the second round, 3 + 2 = 5, and its leaving did not make
        // the first round skip the listener after it.
        QTRY_COMPARE(calls.size(), 3);
        hub.get(dir.filePath(QStringLiteral("none-2.png")));
        QTRY_COMPARE(calls.size(), 5);
        QCOMPARE(calls, (QStringList{"first", "leaving", "last", "first", "last"}));
    }

    void late_results_after_the_hub_is_gone()
    {
        QStringList paths;
        for (int i = 0; i < 30; ++i)
            paths << picture(dir, QStringLiteral("late%1.jpg").arg(i), QSize(1600, 1200), "JPG");
        {
            // Goes out of scope right after thirty loads were asked for, so its destructor meets
            // loads that are waiting, running or just done.
            ThumbHub hub;
            for (const QString& path : paths)
                hub.get(path);
        }
        // Runs the event loop for a moment, so that anything still queued for the hub would be
        // delivered now. There is nothing to compare: the test passes if the program survives.
        QTest::qWait(50);
    }

private:
    // Lives as long as the test object and takes its files with it when destroyed.
    QTemporaryDir dir;
};

// Provides main() with an application object, which the hub's pixmaps and event delivery need. The
// moc file is included after it because a class with Q_OBJECT in a .cpp file has its generated
// code compiled along with it.
QTEST_MAIN(TestThumbs)
#include "test_thumbs.moc"
