#include "decode/jxl_reader.h"

#include "decode/budget.h"
#include "decode/colour.h"
#include "decode/reducer.h"


#include <jxl/decode.h>
#include <jxl/decode_cxx.h>

#include <vector>

namespace decode {

namespace {

// The picture's size as shown: orientations 5 to 8 turn it a quarter, and
// the decoder hands it over turned.
QSize oriented_size(const JxlBasicInfo& info)
{
    QSize size(int(std::min<uint32_t>(info.xsize, 1u << 30)), int(std::min<uint32_t>(info.ysize, 1u << 30)));
    if (info.orientation >= JXL_ORIENT_TRANSPOSE)
        size.transpose();
    return size;
}

} // namespace

bool is_jxl(const QByteArray& head)
{
    const JxlSignature kind = JxlSignatureCheck(reinterpret_cast<const uint8_t*>(head.constData()), size_t(head.size()));
    return kind == JXL_SIG_CODESTREAM || kind == JXL_SIG_CONTAINER;
}

PictureHeader jxl_header(QIODevice& file, qint64 size)
{
    // The basic information opens the codestream, after a few small boxes
    // in a container: the first bytes are enough, read without holding the
    // file or waiting on the decoding budget (the window asks this).
    constexpr qint64 HEAD_BYTES = qint64(1) << 20;
    const QByteArray data = file.peek(std::min(size, HEAD_BYTES));
    const JxlDecoderPtr decoder = JxlDecoderMake(nullptr);
    JxlBasicInfo info;
    if (!decoder || JxlDecoderSubscribeEvents(decoder.get(), JXL_DEC_BASIC_INFO) != JXL_DEC_SUCCESS
        || JxlDecoderSetInput(decoder.get(), reinterpret_cast<const uint8_t*>(data.constData()), size_t(data.size()))
               != JXL_DEC_SUCCESS)
        return PictureHeader();
    JxlDecoderCloseInput(decoder.get());
    if (JxlDecoderProcessInput(decoder.get()) != JXL_DEC_BASIC_INFO
        || JxlDecoderGetBasicInfo(decoder.get(), &info) != JXL_DEC_SUCCESS)
        return PictureHeader();
    return PictureHeader{QStringLiteral(".jxl"), oriented_size(info)};
}

QImage read_jxl(QIODevice& file, qint64 size, int px)
{
    HeldFile held(file, size);
    if (!held)
        return QImage();
    const QByteArray& data = held.data();
    const JxlDecoderPtr decoder = JxlDecoderMake(nullptr);
    if (!decoder
        || JxlDecoderSubscribeEvents(decoder.get(), JXL_DEC_BASIC_INFO | JXL_DEC_COLOR_ENCODING | JXL_DEC_FULL_IMAGE)
               != JXL_DEC_SUCCESS
        || JxlDecoderSetInput(decoder.get(), reinterpret_cast<const uint8_t*>(data.constData()), size_t(data.size()))
               != JXL_DEC_SUCCESS)
        return QImage();
    JxlDecoderCloseInput(decoder.get());
    // Straight alpha, as the picture is handed on.
    JxlDecoderSetUnpremultiplyAlpha(decoder.get(), JXL_TRUE);

    // Rows aligned as QImage aligns them, so the decoder writes into it.
    JxlPixelFormat format{3, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 4};
    QImage whole;
    QByteArray profile;
    for (;;) {
        const JxlDecoderStatus status = JxlDecoderProcessInput(decoder.get());
        if (status == JXL_DEC_BASIC_INFO) {
            JxlBasicInfo info;
            if (JxlDecoderGetBasicInfo(decoder.get(), &info) != JXL_DEC_SUCCESS)
                return QImage();
            const QSize size = oriented_size(info);
            if (size.isEmpty() || !could_hold(size, data.size(), JXL_PIXELS_PER_BYTE))
                return QImage();
            format.num_channels = info.alpha_bits > 0 ? 4 : 3;
            // The decoder works in floating point, three or four channels
            // of four bytes, beside the picture it hands over.
            if (!held.grow(pixel_bytes(size, 20) + pixel_bytes(fitted(size, px))))
                return QImage();
            whole = QImage(size, format.num_channels == 4 ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
            if (whole.isNull())
                return QImage();
        } else if (status == JXL_DEC_COLOR_ENCODING) {
            // A lossy picture is decoded in whatever space is asked, linear
            // light unless told: 8 bits of that would band in the shadows.
            // A lossless one keeps its own, which the profile below names.
            JxlColorEncoding srgb{};
            srgb.color_space = JXL_COLOR_SPACE_RGB;
            srgb.white_point = JXL_WHITE_POINT_D65;
            srgb.primaries = JXL_PRIMARIES_SRGB;
            srgb.transfer_function = JXL_TRANSFER_FUNCTION_SRGB;
            srgb.rendering_intent = JXL_RENDERING_INTENT_PERCEPTUAL;
            JxlDecoderSetPreferredColorProfile(decoder.get(), &srgb);
            size_t bytes = 0;
            if (JxlDecoderGetICCProfileSize(decoder.get(), &format, JXL_COLOR_PROFILE_TARGET_DATA, &bytes) == JXL_DEC_SUCCESS
                && bytes > 0 && bytes < (size_t(1) << 24)) {
                QByteArray icc(qsizetype(bytes), Qt::Uninitialized);
                if (JxlDecoderGetColorAsICCProfile(decoder.get(), &format, JXL_COLOR_PROFILE_TARGET_DATA,
                                                   reinterpret_cast<uint8_t*>(icc.data()), bytes)
                    == JXL_DEC_SUCCESS)
                    profile = icc;
            }
        } else if (status == JXL_DEC_NEED_IMAGE_OUT_BUFFER) {
            size_t bytes = 0;
            if (whole.isNull() || JxlDecoderImageOutBufferSize(decoder.get(), &format, &bytes) != JXL_DEC_SUCCESS
                || bytes > size_t(whole.sizeInBytes())
                || JxlDecoderSetImageOutBuffer(decoder.get(), &format, whole.bits(), size_t(whole.sizeInBytes()))
                       != JXL_DEC_SUCCESS)
                return QImage();
        } else if (status == JXL_DEC_FULL_IMAGE) {
            // The first frame is the picture, for an animation too.
            break;
        } else {
            // An error, or input that ends before the picture does.
            return QImage();
        }
    }
    if (whole.isNull())
        return QImage();
    const bool alpha = format.num_channels == 4;
    QImage result = std::max(whole.width(), whole.height()) > px
                        ? reduce(whole, fitted(whole.size(), px))
                        : whole.convertToFormat(alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    return with_profile(std::move(result), profile);
}

} // namespace decode
