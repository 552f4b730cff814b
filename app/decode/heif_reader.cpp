#include "decode/heif_reader.h"

#include "decode/budget.h"
#include "decode/colour.h"
#include "decode/reducer.h"
#include "formats/heif_device.h"

#include <QColorSpace>

#include <libheif/heif.h>

#include <memory>
#include <vector>

namespace decode {

namespace {

// The widest and tallest side libheif is let decode; the budget bounds the
// pixels further.
constexpr int HEIF_MOST_SIDE = 1 << 15;

struct HeifFree
{
    void operator()(heif_context* context) const { heif_context_free(context); }
    void operator()(heif_image_handle* handle) const { heif_image_handle_release(handle); }
    void operator()(heif_image* image) const { heif_image_release(image); }
    void operator()(heif_decoding_options* options) const { heif_decoding_options_free(options); }
    void operator()(heif_color_profile_nclx* nclx) const { heif_nclx_color_profile_free(nclx); }
};
template <class T>
using HeifPtr = std::unique_ptr<T, HeifFree>;

QSize size_of(const heif_image_handle* handle)
{
    return QSize(heif_image_handle_get_width(handle), heif_image_handle_get_height(handle));
}

// The colours the file says its pixels are in: an ICC profile, or the coded
// primaries and transfer (nclx); sRGB when it says nothing. A profile is
// handed back in `icc` instead, to be applied as it is.
QColorSpace colour_space_of(const heif_image_handle* handle, QByteArray* icc)
{
    switch (heif_image_handle_get_color_profile_type(handle)) {
    case heif_color_profile_type_prof:
    case heif_color_profile_type_rICC: {
        QByteArray bytes(qsizetype(heif_image_handle_get_raw_color_profile_size(handle)), Qt::Uninitialized);
        if (!bytes.isEmpty() && heif_image_handle_get_raw_color_profile(handle, bytes.data()).code == heif_error_Ok)
            *icc = bytes;
        return QColorSpace();
    }
    case heif_color_profile_type_nclx: {
        heif_color_profile_nclx* raw = nullptr;
        if (heif_image_handle_get_nclx_color_profile(handle, &raw).code != heif_error_Ok || !raw)
            return QColorSpace();
        const HeifPtr<heif_color_profile_nclx> nclx(raw);
        if (nclx->color_primaries == heif_color_primaries_ITU_R_BT_709_5
            || nclx->color_primaries == heif_color_primaries_unspecified)
            return QColorSpace();
        // Wide-gamut pictures (Display P3 from phones, BT.2020) keep their
        // primaries; their transfer is taken as sRGB's, which P3 uses and
        // the others come close to, but for linear light.
        const auto transfer = nclx->transfer_characteristics == heif_transfer_characteristic_linear
                                  ? QColorSpace::TransferFunction::Linear
                                  : QColorSpace::TransferFunction::SRgb;
        QColorSpace space(QPointF(nclx->color_primary_white_x, nclx->color_primary_white_y),
                          QPointF(nclx->color_primary_red_x, nclx->color_primary_red_y),
                          QPointF(nclx->color_primary_green_x, nclx->color_primary_green_y),
                          QPointF(nclx->color_primary_blue_x, nclx->color_primary_blue_y), transfer);
        return space.isValid() ? space : QColorSpace();
    }
    default:
        return QColorSpace();
    }
}

// The file's boxes read, and its primary picture's handle; nothing when the
// file is damaged. The context reads from data, which must outlive it.
struct HeifFile
{
    HeifPtr<heif_context> context;
    HeifPtr<heif_image_handle> primary;
};

std::optional<HeifFile> open_heif(const QByteArray& data)
{
    HeifFile file;
    file.context.reset(heif_context_alloc());
    if (!file.context)
        return std::nullopt;
    heif_context_set_maximum_image_size_limit(file.context.get(), HEIF_MOST_SIDE);
    // The thumbnail threads decode side by side already.
    heif_context_set_max_decoding_threads(file.context.get(), 0);
    if (heif_context_read_from_memory_without_copy(file.context.get(), data.constData(), size_t(data.size()), nullptr).code
        != heif_error_Ok)
        return std::nullopt;
    heif_image_handle* raw = nullptr;
    if (heif_context_get_primary_image_handle(file.context.get(), &raw).code != heif_error_Ok || !raw)
        return std::nullopt;
    file.primary.reset(raw);
    return file;
}

} // namespace

bool is_heif(const QByteArray& head)
{
    return heif_brand_known(head);
}

PictureHeader heif_header(QIODevice& file, qint64 size)
{
    // Read through the device, box by box: the boxes that describe the
    // picture are small, and its coded data is passed over, never held.
    HeifDevice place{&file, file.pos(), size};
    const QByteArray head = file.peek(64);
    HeifPtr<heif_context> context(heif_context_alloc());
    heif_image_handle* raw = nullptr;
    if (!read_heif_boxes(context.get(), place)
        || heif_context_get_primary_image_handle(context.get(), &raw).code != heif_error_Ok || !raw)
        return PictureHeader();
    const HeifPtr<heif_image_handle> primary(raw);
    const bool av1 = heif_has_compatible_brand(reinterpret_cast<const uint8_t*>(head.constData()), int(head.size()), "avif")
                     || heif_has_compatible_brand(reinterpret_cast<const uint8_t*>(head.constData()), int(head.size()), "avis");
    return PictureHeader{av1 ? QStringLiteral(".avif") : QStringLiteral(".heic"), size_of(primary.get())};
}

QImage read_heif(QIODevice& file, qint64 size, int px)
{
    HeldFile held(file, size);
    if (!held)
        return QImage();
    const QByteArray& data = held.data();
    const std::optional<HeifFile> heif = open_heif(data);
    if (!heif)
        return QImage();
    const HeifPtr<heif_image_handle>& primary = heif->primary;
    const QSize whole = size_of(primary.get());
    if (whole.isEmpty() || !could_hold(whole, data.size(), HEIF_PIXELS_PER_BYTE))
        return QImage();
    const QSize out = fitted(whole, px);

    // A thumbnail in the file that is at least as large as asked costs a
    // fraction of the whole picture's decode.
    HeifPtr<heif_image_handle> thumbnail;
    const int count = heif_image_handle_get_number_of_thumbnails(primary.get());
    std::vector<heif_item_id> ids(std::size_t(std::max(0, count)));
    if (count > 0)
        heif_image_handle_get_list_of_thumbnail_IDs(primary.get(), ids.data(), count);
    for (const heif_item_id id : ids) {
        heif_image_handle* candidate = nullptr;
        if (heif_image_handle_get_thumbnail(primary.get(), id, &candidate).code != heif_error_Ok || !candidate)
            continue;
        HeifPtr<heif_image_handle> held_candidate(candidate);
        const QSize got = size_of(candidate);
        if (got.width() >= out.width() && got.height() >= out.height()
            && (!thumbnail || got.width() < size_of(thumbnail.get()).width()))
            thumbnail = std::move(held_candidate);
    }
    const heif_image_handle* chosen = thumbnail ? thumbnail.get() : primary.get();
    const QSize decoded = size_of(chosen);

    // The coded planes and the RGB picture made from them, at most 16 bits
    // a channel each, and the reduced copy.
    if (!held.grow(pixel_bytes(decoded, 12) + pixel_bytes(out)))
        return QImage();
    const HeifPtr<heif_decoding_options> options(heif_decoding_options_alloc());
    options->convert_hdr_to_8bit = 1;
    const bool alpha = heif_image_handle_has_alpha_channel(chosen) != 0;
    const bool premultiplied = alpha && heif_image_handle_is_premultiplied_alpha(chosen) != 0;
    heif_image* image_raw = nullptr;
    if (heif_decode_image(chosen, &image_raw, heif_colorspace_RGB,
                          alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, options.get())
            .code
        != heif_error_Ok
        || !image_raw)
        return QImage();
    const HeifPtr<heif_image> image(image_raw);
    int stride = 0;
    const uint8_t* plane = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    const QSize got(heif_image_get_width(image.get(), heif_channel_interleaved),
                    heif_image_get_height(image.get(), heif_channel_interleaved));
    if (!plane || got.isEmpty())
        return QImage();
    const QImage view(plane, got.width(), got.height(), stride,
                      premultiplied ? QImage::Format_RGBA8888_Premultiplied
                      : alpha       ? QImage::Format_RGBA8888
                                    : QImage::Format_RGB888);
    QImage result = std::max(got.width(), got.height()) > px
                        ? reduce(view, fitted(got, px))
                        : view.convertToFormat(alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    QByteArray icc;
    const QColorSpace space = colour_space_of(primary.get(), &icc);
    if (!icc.isEmpty())
        return with_profile(std::move(result), icc);
    if (!result.isNull())
        result.setColorSpace(space);
    return result;
}

} // namespace decode
