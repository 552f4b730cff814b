#include "decode/qt_reader.h"

#include "decode.h"
#include "decode/budget.h"
#include "decode/jpeg_reader.h"
#include "decode/reducer.h"

#include <QFileInfo>
#include <QImageReader>
#include <QTransform>
#include <QtEndian>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>

namespace decode {

namespace {

// Qt's JPEG reader hands back a cut-off file as a picture with a grey lower
// part and only says so in a log message. Messages arrive on the decoding
// thread, so a per-thread flag catches the ones of the decode in progress.
// Without the watch installed, such a file shows with its grey part.
thread_local bool decoding = false;
thread_local bool cut_off = false;
QtMessageHandler previous_handler = nullptr;

void watch_messages(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (decoding && message.contains(QLatin1String("premature end"), Qt::CaseInsensitive)) {
        cut_off = true;
        return;
    }
    if (previous_handler)
        previous_handler(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

QImage read_whole(QImageReader& reader)
{
    decoding = true;
    cut_off = false;
    QImage image = reader.read();
    decoding = false;
    return cut_off ? QImage() : image;
}

// What libjpeg draws a JPEG at to reach `out`: 1/2, 1/4 or 1/8 of its size at best.
qint64 jpeg_pixel_bytes(QSize size, QSize out)
{
    int scale = 1;
    while (scale < 8 && size.width() / (scale * 2) >= out.width() && size.height() / (scale * 2) >= out.height())
        scale *= 2;
    return pixel_bytes(QSize((size.width() + scale - 1) / scale, (size.height() + scale - 1) / scale));
}

// Qt's BMP reader hands back a file cut short as a whole picture, blank
// where the pixels are missing. Uncompressed, a BMP's size follows from its
// header, so a file shorter than that is known to be cut off.
bool bmp_cut_off(QIODevice& file, qint64 size)
{
    uchar head[34];
    if (file.peek(reinterpret_cast<char*>(head), sizeof(head)) != qint64(sizeof(head)) || qFromLittleEndian<quint32>(head + 14) < 40)
        return false;
    const qint64 offset = qFromLittleEndian<quint32>(head + 10);
    const qint64 width = qFromLittleEndian<qint32>(head + 18);
    const qint64 height = qFromLittleEndian<qint32>(head + 22);
    const qint64 depth = qFromLittleEndian<quint16>(head + 28);
    const quint32 compression = qFromLittleEndian<quint32>(head + 30);
    if ((compression != 0 && compression != 3) || width <= 0 || depth <= 0)
        return false;
    const qint64 stride = (width * depth + 31) / 32 * 4;
    return size < offset + stride * std::abs(height);
}

// The screen a GIF's frames are drawn on, which Qt's reader makes whole
// while its size() tells the first frame's; an invalid size for no GIF.
QSize gif_screen(QIODevice& file)
{
    uchar head[10];
    if (file.peek(reinterpret_cast<char*>(head), sizeof(head)) != qint64(sizeof(head)) || std::memcmp(head, "GIF", 3) != 0)
        return QSize();
    return QSize(qFromLittleEndian<quint16>(head + 6), qFromLittleEndian<quint16>(head + 8));
}

// What a file of this format can describe, at most, in pixels a byte; no
// bound for a drawing, whose size has nothing to do with its file's.
std::optional<qint64> pixels_per_byte(const QByteArray& format)
{
    if (format == "svg" || format == "svgz")
        return std::nullopt;
    if (format == "jpeg" || format == "jpg")
        return JPEG_PIXELS_PER_BYTE;
    // Animations come here, with frames of either kind.
    if (format == "webp")
        return LOSSLESS_WEBP_PIXELS_PER_BYTE;
    return OTHER_PIXELS_PER_BYTE;
}

} // namespace

QImage read_with_qt(QIODevice& file, qint64 file_size, const QString& path, int px)
{
    static std::once_flag limit;
    std::call_once(limit, [] { QImageReader::setAllocationLimit(ALLOCATION_LIMIT_MB); });
    // The content decides, since the name may lie; the suffix is the last
    // resort, for formats that carry no mark of their own.
    QByteArray format = QImageReader::imageFormat(&file);
    file.seek(0);
    if (format.isEmpty())
        format = QFileInfo(path).suffix().toLower().toLatin1();
    if (format == "bmp" && bmp_cut_off(file, file_size))
        return QImage();
    // MNG's reader makes room for whatever size each image in the file
    // states, whatever its header said: a file of 200 bytes took 2.5 GB.
    // Nothing tells the sizes short of decoding, so none is read.
    if (format == "mng")
        return QImage();
    // Scanned before the reader starts, which keeps its own place in the file.
    const bool jpeg = format == "jpeg" || format == "jpg";
    const JpegFacts facts = jpeg ? jpeg_facts(file) : JpegFacts();
    const QSize screen = format == "gif" ? gif_screen(file) : QSize();
    QImageReader reader(&file, format);
    reader.setAutoTransform(false);
    QSize size = reader.size();
    if (size.isValid() && screen.isValid())
        size = size.expandedTo(screen);
    // Known before anything is made for it: a file far too small for the
    // size it claims is cut off or lies.
    if (const auto per_byte = pixels_per_byte(format); size.isValid() && per_byte && !could_hold(size, file_size, *per_byte))
        return QImage();
    if (facts.components == 4 && !facts.app2.empty()) {
        bool handled = false;
        QImage image = read_cmyk_jpeg(file, facts, jpeg_icc(file, facts), px, &handled);
        if (handled)
            return image;
        // The reader read the header before the file was moved: it starts
        // over, or it would take the file's first bytes for its pictures.
        file.seek(0);
        reader.setDevice(&file);
    }
    const QSize out = size.isValid() ? fitted(size, px) : QSize();
    qint64 need = qint64(ALLOCATION_LIMIT_MB) << 20;
    if (size.isValid() && reader.supportsOption(QImageIOHandler::ScaledSize)) {
        need = jpeg ? facts.coefficient_bytes + jpeg_pixel_bytes(size, out) + pixel_bytes(out) : pixel_bytes(size) + pixel_bytes(out);
        if (out != size)
            reader.setScaledSize(out);
    } else if (size.isValid()) {
        const int depth = QImage::toPixelFormat(reader.imageFormat()).bitsPerPixel();
        need = pixel_bytes(size, std::max(4, depth / 8)) + pixel_bytes(out);
    }
    const Ticket ticket(need);
    if (!ticket)
        return QImage();
    const QImageIOHandler::Transformations turn = reader.transformation();
    QImage image = read_whole(reader);
    if (image.isNull())
        return image;
    if (std::max(image.width(), image.height()) > px)
        image = reduce(image, fitted(image.size(), px));
    return oriented(std::move(image), turn);
}

} // namespace decode

void install_decode_message_watch()
{
    static std::once_flag installed;
    std::call_once(installed, [] { decode::previous_handler = qInstallMessageHandler(decode::watch_messages); });
}
