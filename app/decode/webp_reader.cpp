/*
 * Decodes a still WebP held in memory straight into the pixel buffer of a QImage. The budget
 * ticket comes first, then the header checks, and the output image is allocated only once these
 * pass. After a successful decode the same bytes are walked again as RIFF chunks for the colour
 * profile and orientation, which are applied to the finished image.
 */
#include "decode/webp_reader.h"

#include "decode/budget.h"
#include "decode/reducer.h"
#include "decode/colour.h"
#include "formats/exif_orientation.h"
#include "formats/riff_chunks.h"

#include <QBuffer>
#include <QColorSpace>

#include <webp/decode.h>

#include <limits>

namespace decode {

namespace {

// The ICC profile of a WebP file, which comes before the picture's data,
// and its orientation, in the EXIF block after it.
struct WebpMeta
{
    QByteArray profile;
    int orientation = 1;
};

WebpMeta webp_meta(const QByteArray& data)
{
    WebpMeta meta;
    QBuffer file;
    file.setData(data);
    if (!file.open(QIODevice::ReadOnly))
        return meta;
    RiffChunks chunks(file);
    // The walk goes on past the picture's data, since EXIF follows it. With duplicate chunks the
    // last one wins, even when its data cannot be read and comes back empty.
    while (const std::optional<RiffChunk> chunk = chunks.next()) {
        if (chunk->tag == "ICCP")
            meta.profile = chunks.data(*chunk, std::numeric_limits<qint64>::max()).value_or(QByteArray());
        else if (chunk->tag == "EXIF")
            meta.orientation = exif_orientation(chunks.data(*chunk, std::numeric_limits<qint64>::max()).value_or(QByteArray()));
    }
    return meta;
}

} // namespace

std::optional<QImage> read_webp(QIODevice& file, qint64 size, int px)
{
    // The file stays in memory while it decodes; the output is at most px by px.
    const Ticket ticket(size + pixel_bytes(QSize(px, px)));
    if (!ticket)
        return QImage();
    const QByteArray data = read_held(file, size);
    // The size bound below uses the bytes really read, not the size the caller gave.
    const qint64 got = data.size();
    const auto* bytes = reinterpret_cast<const uint8_t*>(data.constData());
    WebPBitstreamFeatures features;
    if (WebPGetFeatures(bytes, size_t(data.size()), &features) != VP8_STATUS_OK)
        return QImage();
    if (features.has_animation)
        return std::nullopt;
    const QSize whole(features.width, features.height);
    // Format 1 is lossy; 2 lossless, and 0 what libwebp cannot tell, which
    // takes the more generous bound.
    if (!could_hold(whole, got, features.format == 1 ? LOSSY_WEBP_PIXELS_PER_BYTE : LOSSLESS_WEBP_PIXELS_PER_BYTE))
        return QImage();
    const QSize out = fitted(whole, px);
    const bool alpha = features.has_alpha != 0;
    QImage image(out, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    WebPDecoderConfig config;
    // The init call also fails when the libwebp headers and library do not match in ABI version.
    if (image.isNull() || !WebPInitDecoderConfig(&config))
        return QImage();
    if (out != whole) {
        config.options.use_scaling = 1;
        config.options.scaled_width = out.width();
        config.options.scaled_height = out.height();
    }
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    // QImage's 32-bit pixels are native words, 0xAARRGGBB, so on a little-endian machine blue
    // comes first in memory.
    config.output.colorspace = MODE_BGRA;
#else
    config.output.colorspace = MODE_ARGB;
#endif
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = image.bits();
    config.output.u.RGBA.stride = int(image.bytesPerLine());
    config.output.u.RGBA.size = size_t(image.sizeInBytes());
    const VP8StatusCode status = WebPDecode(bytes, size_t(data.size()), &config);
    // The pixels stay: with external memory set, libwebp does not free the image's buffer.
    WebPFreeDecBuffer(&config.output);
    if (status != VP8_STATUS_OK)
        return QImage();
    const WebpMeta meta = webp_meta(data);
    image = with_profile(std::move(image), meta.profile);
    // Turning last keeps the bound: 300 by 200 becomes 200 by 300, which fits the same square.
    return oriented(std::move(image), turn_of_exif(meta.orientation));
}

} // namespace decode
