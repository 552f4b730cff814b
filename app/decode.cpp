/*
 * Chooses a reader from a file's first 16 bytes. decode_scaled returns the reduced pixels and
 * picture_header only the kind and size; both try HEIF, JPEG XL and clips before falling back on
 * Qt, and both turn a failed allocation into an empty result. A clip's length travels as text
 * inside its thumbnail: clip_length_ms reads it back, and clip_length_text rounds milliseconds to
 * seconds for clock_text.
 */
#include "decode.h"

#include "decode/clip_reader.h"
#include "decode/colour.h"
#include "decode/heif_reader.h"
#include "decode/jxl_reader.h"
#include "decode/png_reader.h"
#include "decode/qt_reader.h"
#include "decode/source.h"
#include "decode/webp_reader.h"

#include <QImageReader>

#include <algorithm>
#include <new>

QImage decode_scaled(const QString& path, int px)
{
    px = std::max(px, 1);
    decode::Source source;
    if (!source.open(path) || source.size == 0)
        return QImage();
    try {
        // Peeking does not move the position, so the chosen reader still gets these bytes.
        const QByteArray head = source.file.peek(16);
        if (head.startsWith("\x89PNG\r\n\x1a\n"))
            return decode::in_srgb(decode::read_png(source.file, source.size, px));
        if (decode::is_heif(head))
            return decode::in_srgb(decode::read_heif(source.file, source.size, px));
        if (decode::is_jxl(head))
            return decode::in_srgb(decode::read_jxl(source.file, source.size, px));
        // No in_srgb here: read_clip has already marked its frame as sRGB.
        if (decode::may_be_clip(head))
            return decode::read_clip(source.file, source.size, px);
        if (head.size() >= 12 && head.startsWith("RIFF") && head.mid(8, 4) == "WEBP") {
            if (auto image = decode::read_webp(source.file, source.size, px))
                return decode::in_srgb(std::move(*image));
            // Reached when read_webp returns no image: its reads may have moved the position, and
            // Qt's reader must start from the first byte.
            source.file.seek(0);
        }
        QImage image = decode::in_srgb(decode::read_with_qt(source.file, source.size, path, px));
        // Qt hands a JPEG's comments on as text: none may pass for a clip's length.
        if (!image.text(QString::fromLatin1(CLIP_LENGTH_KEY)).isEmpty())
            image.setText(QString::fromLatin1(CLIP_LENGTH_KEY), QString());
        return image;
    } catch (const std::bad_alloc&) {
        return QImage();
    }
}

PictureHeader picture_header(QIODevice& device)
{
    const qint64 start = device.pos();
    const QByteArray head = device.peek(16);
    PictureHeader header;
    try {
        if (decode::is_heif(head)) {
            header = decode::heif_header(device, device.size() - start);
        } else if (decode::is_jxl(head)) {
            header = decode::jxl_header(device, device.size() - start);
        } else if (decode::may_be_clip(head)) {
            header = decode::clip_header(device);
        } else {
            QImageReader reader(&device);
            reader.setDecideFormatFromContent(true);
            const QString format = QString::fromLatin1(reader.format()).toLower();
            // An unrecognised format leaves the header empty; "jpeg" becomes ".jpg", while "png"
            // simply gains its dot.
            if (!format.isEmpty())
                header = {format == QLatin1String("jpeg") ? QStringLiteral(".jpg") : QLatin1Char('.') + format, reader.size()};
        }
    } catch (const std::bad_alloc&) {
        header = PictureHeader();
    }
    // Runs after a failed allocation too, so the caller finds the device where it was.
    device.seek(start);
    return header;
}

PictureHeader picture_header(const QString& path)
{
    decode::Source source;
    if (!source.open(path) || source.size == 0)
        return PictureHeader();
    return picture_header(source.file);
}

qint64 clip_length_ms(const QImage& thumbnail)
{
    bool number = false;
    const qint64 ms = thumbnail.text(QString::fromLatin1(CLIP_LENGTH_KEY)).toLongLong(&number);
    return number && ms >= 0 ? ms : -1;
}

QString clock_text(qint64 seconds)
{
    seconds = std::max<qint64>(seconds, 0);
    const QLatin1Char zero('0');
    if (seconds < 3600)
        return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, zero);
    return QStringLiteral("%1:%2:%3").arg(seconds / 3600).arg(seconds / 60 % 60, 2, 10, zero).arg(seconds % 60, 2, 10, zero);
}

QString clip_length_text(qint64 ms)
{
    // Adding 500 rounds to the nearest second: 1499 gives 1 and 1500 gives 2, while 200 gives 0
    // and is raised to 1.
    return clock_text(std::max<qint64>(1, (std::max<qint64>(ms, 0) + 500) / 1000));
}

bool is_clip(const QString& path)
{
    decode::Source source;
    if (!source.open(path) || source.size == 0 || !decode::may_be_clip(source.file.peek(16)))
        return false;
    // The first bytes alone do not settle it: ext stays empty when FFmpeg finds no video stream,
    // as in a sound-only MP4.
    return !decode::clip_header(source.file).ext.isEmpty();
}
