#include "decode/colour.h"

#include <QColorSpace>

#include <lcms2.h>

#include <array>

namespace decode {

namespace {

void quiet(cmsContext, cmsUInt32Number, const char*) {}

// One LittleCMS context for each conversion: nothing is shared between the
// decoding threads, and its errors (a damaged profile) are kept quiet.
cmsContext new_context()
{
    cmsContext context = cmsCreateContext(nullptr, nullptr);
    if (context)
        cmsSetLogErrorHandlerTHR(context, quiet);
    return context;
}

// The kind of colours a profile describes, from its header, without
// parsing it: "RGB ", "GRAY", "CMYK"...
QByteArray profile_kind(const QByteArray& icc)
{
    return icc.size() >= 128 ? icc.mid(16, 4) : QByteArray();
}

} // namespace

// Owns what LittleCMS makes for one conversion.
struct LcmsConversion
{
    cmsContext context = new_context();
    cmsHPROFILE source = nullptr;
    cmsHPROFILE srgb = nullptr;
    cmsHTRANSFORM transform = nullptr;

    LcmsConversion(const QByteArray& icc, cmsColorSpaceSignature kind, cmsUInt32Number in, cmsUInt32Number out, cmsUInt32Number flags)
    {
        if (!context)
            return;
        source = cmsOpenProfileFromMemTHR(context, icc.constData(), cmsUInt32Number(icc.size()));
        srgb = cmsCreate_sRGBProfileTHR(context);
        if (source && srgb && cmsGetColorSpace(source) == kind)
            transform = cmsCreateTransformTHR(context, source, in, srgb, out, INTENT_PERCEPTUAL, flags);
    }
    ~LcmsConversion()
    {
        if (transform)
            cmsDeleteTransform(transform);
        if (srgb)
            cmsCloseProfile(srgb);
        if (source)
            cmsCloseProfile(source);
        if (context)
            cmsDeleteContext(context);
    }
    LcmsConversion(const LcmsConversion&) = delete;
    LcmsConversion& operator=(const LcmsConversion&) = delete;
};

namespace {

// 32 bits a pixel, alpha kept apart from the colours, as LittleCMS reads them.
QImage plain_32(QImage image)
{
    const QImage::Format format = image.format();
    if (format != QImage::Format_RGB32 && format != QImage::Format_ARGB32)
        image = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    return image;
}

#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
constexpr cmsUInt32Number PIXEL_32 = TYPE_BGRA_8;
#else
constexpr cmsUInt32Number PIXEL_32 = TYPE_ARGB_8;
#endif

QImage grey_in_srgb(QImage image, const QByteArray& icc)
{
    // A grey picture has 256 shades: each is converted once.
    std::array<uchar, 256> shades {};
    std::array<uchar, 256 * 3> colours {};
    for (int i = 0; i < 256; ++i)
        shades[size_t(i)] = uchar(i);
    {
        const LcmsConversion conversion(icc, cmsSigGrayData, TYPE_GRAY_8, TYPE_RGB_8, 0);
        if (!conversion.transform)
            return image;
        cmsDoTransform(conversion.transform, shades.data(), colours.data(), 256);
    }
    image = plain_32(std::move(image));
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const uchar* c = &colours[size_t(qGray(row[x])) * 3];
            row[x] = qRgba(c[0], c[1], c[2], qAlpha(row[x]));
        }
    }
    image.setColorSpace(QColorSpace(QColorSpace::SRgb));
    return image;
}

QImage rgb_in_srgb(QImage image, const QByteArray& icc)
{
    const LcmsConversion conversion(icc, cmsSigRgbData, PIXEL_32, PIXEL_32, cmsFLAGS_COPY_ALPHA);
    if (!conversion.transform)
        return image;
    image = plain_32(std::move(image));
    for (int y = 0; y < image.height(); ++y) {
        uchar* row = image.scanLine(y);
        cmsDoTransform(conversion.transform, row, row, cmsUInt32Number(image.width()));
    }
    image.setColorSpace(QColorSpace(QColorSpace::SRgb));
    return image;
}

} // namespace

QImage with_profile(QImage image, const QByteArray& icc)
{
    if (image.isNull() || icc.isEmpty())
        return image;
    const QByteArray kind = profile_kind(icc);
    // A grey profile on a picture in colour is a mistake of its maker: its
    // colours are kept rather than greyed.
    if (kind == "GRAY")
        return image.allGray() ? grey_in_srgb(std::move(image), icc) : image;
    if (kind != "RGB ")
        return image;
    // Qt's own conversion for the profiles it reads, as it always was.
    const QColorSpace space = QColorSpace::fromIccProfile(icc);
    if (space.isValid()) {
        image.setColorSpace(space);
        return in_srgb(std::move(image));
    }
    return rgb_in_srgb(std::move(image), icc);
}

QImage in_srgb(QImage image)
{
    if (image.isNull())
        return image;
    const QColorSpace space = image.colorSpace();
    // Qt keeps the bytes of a profile it could not read.
    if (!space.isValid() && !space.iccProfile().isEmpty())
        return with_profile(std::move(image), space.iccProfile());
    if (space.isValid() && !space.iccProfile().isEmpty() && space != QColorSpace(QColorSpace::SRgb)) {
        const QImage::Format format = image.format();
        if (format != QImage::Format_RGB32 && format != QImage::Format_ARGB32 && format != QImage::Format_ARGB32_Premultiplied)
            image = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        image.convertToColorSpace(QColorSpace(QColorSpace::SRgb));
    }
    return image;
}

CmykToRgb::CmykToRgb(const QByteArray& icc, bool inverted)
{
    if (profile_kind(icc) != "CMYK")
        return;
    conversion_ = std::make_unique<LcmsConversion>(icc, cmsSigCmykData, inverted ? TYPE_CMYK_8_REV : TYPE_CMYK_8, TYPE_RGB_8, 0);
    if (!conversion_->transform)
        conversion_.reset();
}

CmykToRgb::~CmykToRgb() = default;

CmykToRgb::operator bool() const
{
    return conversion_ != nullptr;
}

void CmykToRgb::convert(const uchar* cmyk, uchar* rgb, int count) const
{
    cmsDoTransform(conversion_->transform, cmyk, rgb, cmsUInt32Number(count));
}

} // namespace decode
