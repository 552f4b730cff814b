#pragma once

// Colours into sRGB from the ICC profile a picture's file carries. Qt reads
// the profiles of RGB displays made of primaries and curves; LittleCMS takes
// every other kind: grey, CMYK, and profiles made of lookup tables.

#include <QByteArray>
#include <QImage>

#include <memory>

namespace decode {

// The picture with its colours converted from `icc` to sRGB, and marked
// sRGB. Qt converts the profiles it reads; a grey or RGB profile it cannot
// read goes through LittleCMS. A picture without a profile, or with one
// that cannot be used (damaged, or of another kind than its pixels, such as
// CMYK for a picture already in RGB), is left as it is. Safe on any thread.
QImage with_profile(QImage image, const QByteArray& icc);

// Colours in sRGB from the colour space attached to the picture, for the
// pictures Qt's readers made, with the profile Qt keeps when it cannot read
// it; one without a space is taken as sRGB already.
QImage in_srgb(QImage image);

// A CMYK picture's rows to sRGB through its ICC profile, a row at a time.
struct LcmsConversion;

class CmykToRgb
{
public:
    // `inverted` for the files that store ink as 255 for none, as Adobe's
    // programs write CMYK JPEG (told by their APP14 segment).
    CmykToRgb(const QByteArray& icc, bool inverted);
    ~CmykToRgb();
    CmykToRgb(const CmykToRgb&) = delete;
    CmykToRgb& operator=(const CmykToRgb&) = delete;

    // False when the profile is no CMYK profile LittleCMS can use.
    explicit operator bool() const;
    // `count` pixels of 4 bytes (C, M, Y, K) to 3 bytes (R, G, B).
    void convert(const uchar* cmyk, uchar* rgb, int count) const;

private:
    std::unique_ptr<LcmsConversion> conversion_;
};

} // namespace decode
