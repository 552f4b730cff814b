/*
 * Shrinks a picture by box averaging and turns it for its orientation. The Reducer fixes its box
 * edges at construction, adds source pixels into per-channel sums and divides those sums when an
 * output row is written. For rows in order one row of sums is reused, so a box row is written out
 * before the next begins; for any order the sums of the whole output stay until finish. The reduce
 * function drives the in-order path from a decoded image, while the orientation helpers work apart
 * from it on finished images.
 */
#include "decode/reducer.h"

#include <QTransform>

#include <QColorSpace>

#include <algorithm>
#include <limits>

namespace decode {

namespace {

// Gives c * a / 255 rounded to nearest without a division, for c and a from 0 to 255: 200 at alpha
// 128 makes t = 25728 and a result of 100.
uint32_t premultiplied(uint32_t c, uint32_t a)
{
    const uint32_t t = c * a + 128;
    return (t + (t >> 8)) >> 8;
}

} // namespace

QSize fitted(QSize size, int px)
{
    if (std::max(size.width(), size.height()) <= px)
        return size;
    // Scaling truncates, so a very long picture could lose a side: 5000 by 10 into 100 gives 100
    // by 0, which is raised to 100 by 1.
    return size.scaled(px, px, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

Reducer::Reducer(QSize source, QSize out, bool alpha, bool any_order)
    : w_(source.width()), h_(source.height()), ow_(out.width()), oh_(out.height()), channels_(alpha ? 4 : 3),
      any_order_(any_order)
{
    // Returning here leaves out_ null, which is what ready() tests. An output no larger than the
    // source also gives each box at least one pixel, so the divisions in _write_row never meet a
    // zero count.
    if (w_ <= 0 || h_ <= 0 || ow_ <= 0 || oh_ <= 0 || ow_ > w_ || oh_ > h_)
        return;
    // Box ox covers columns from col_start_[ox] up to, not including, col_start_[ox + 1]. Ten
    // columns into four give edges 0, 2, 5, 7, 10: no gap, no overlap. The product is taken in 64
    // bits because it can exceed an int.
    col_start_.resize(size_t(ow_) + 1);
    for (int ox = 0; ox <= ow_; ++ox)
        col_start_[size_t(ox)] = int(qint64(ox) * w_ / ow_);
    row_start_.resize(size_t(oh_) + 1);
    for (int oy = 0; oy <= oh_; ++oy)
        row_start_[size_t(oy)] = int(qint64(oy) * h_ / oh_);
    // An upper bound on the pixels in one box. Above 16843009 of them, full-value samples of 255
    // would overflow a 32-bit sum, so 64-bit sums are used instead.
    const qint64 box = qint64((w_ + ow_ - 1) / ow_ + 1) * ((h_ + oh_ - 1) / oh_ + 1);
    wide_ = box * 255 > qint64(std::numeric_limits<uint32_t>::max());
    const size_t sums = size_t(ow_) * size_t(any_order_ ? oh_ : 1) * size_t(channels_);
    if (wide_)
        sums64_.assign(sums, 0);
    else
        sums32_.assign(sums, 0);
    // The inverse of the edge tables, from source column or row to its box, since scattered pixels
    // can't be walked box by box.
    if (any_order_) {
        col_of_.resize(size_t(w_));
        for (int ox = 0; ox < ow_; ++ox)
            std::fill(col_of_.begin() + col_start_[size_t(ox)], col_of_.begin() + col_start_[size_t(ox) + 1], ox);
        row_of_.resize(size_t(h_));
        for (int oy = 0; oy < oh_; ++oy)
            std::fill(row_of_.begin() + row_start_[size_t(oy)], row_of_.begin() + row_start_[size_t(oy) + 1], oy);
    }
    out_ = QImage(ow_, oh_, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
}

void Reducer::add_row(int y, const uchar* row)
{
    if (!ready() || any_order_)
        return;
    // Row y may lie past the current box, whose sums must be written and cleared before y is
    // added. With row edges 0, 2, 5, row 2 first flushes output row 0.
    while (current_ < oh_ && y >= row_start_[size_t(current_) + 1])
        _flush(current_++);
    if (wide_)
        _sum_row(sums64_.data(), row);
    else
        _sum_row(sums32_.data(), row);
}

void Reducer::add_pixels(int y, const uchar* pixels, int count, int first, int step)
{
    if (!ready() || !any_order_)
        return;
    if (wide_)
        _sum_pixels(sums64_.data(), y, pixels, count, first, step);
    else
        _sum_pixels(sums32_.data(), y, pixels, count, first, step);
}

QImage Reducer::finish()
{
    if (!ready())
        return QImage();
    if (any_order_) {
        for (int oy = 0; oy < oh_; ++oy)
            _flush(oy);
    } else {
        // No later row arrives to push out the last box, so it is written here, along with any
        // output rows whose source rows never came.
        while (current_ < oh_)
            _flush(current_++);
    }
    return out_;
}

// Boxes adjoin, so p runs through the row once without being repositioned. Alpha pixels are
// premultiplied before summing, which gives a fully transparent one no weight in the colour.
template <class Sum>
void Reducer::_sum_row(Sum* sums, const uchar* p)
{
    if (channels_ == 3) {
        for (int ox = 0; ox < ow_; ++ox, sums += 3) {
            uint32_t r = 0, g = 0, b = 0;
            for (int x = col_start_[size_t(ox)], end = col_start_[size_t(ox) + 1]; x < end; ++x, p += 3) {
                r += p[0];
                g += p[1];
                b += p[2];
            }
            sums[0] += r;
            sums[1] += g;
            sums[2] += b;
        }
    } else {
        for (int ox = 0; ox < ow_; ++ox, sums += 4) {
            uint32_t r = 0, g = 0, b = 0, a = 0;
            for (int x = col_start_[size_t(ox)], end = col_start_[size_t(ox) + 1]; x < end; ++x, p += 4) {
                r += premultiplied(p[0], p[3]);
                g += premultiplied(p[1], p[3]);
                b += premultiplied(p[2], p[3]);
                a += p[3];
            }
            sums[0] += r;
            sums[1] += g;
            sums[2] += b;
            sums[3] += a;
        }
    }
}

template <class Sum>
void Reducer::_sum_pixels(Sum* sums, int y, const uchar* p, int count, int first, int step)
{
    if (y < 0 || y >= h_)
        return;
    // Sums lie output row after output row, channels interleaved; _write_row finds its row by the
    // same layout.
    Sum* row = sums + size_t(row_of_[size_t(y)]) * size_t(ow_) * size_t(channels_);
    for (int k = 0, x = first; k < count && x < w_; ++k, x += step, p += channels_) {
        Sum* s = row + size_t(col_of_[size_t(x)]) * size_t(channels_);
        if (channels_ == 3) {
            s[0] += p[0];
            s[1] += p[1];
            s[2] += p[2];
        } else {
            s[0] += premultiplied(p[0], p[3]);
            s[1] += premultiplied(p[1], p[3]);
            s[2] += premultiplied(p[2], p[3]);
            s[3] += p[3];
        }
    }
}

void Reducer::_flush(int oy)
{
    if (wide_)
        _write_row(sums64_.data(), oy);
    else
        _write_row(sums32_.data(), oy);
}

template <class Sum>
void Reducer::_write_row(Sum* sums, int oy)
{
    if (any_order_)
        sums += size_t(oy) * size_t(ow_) * size_t(channels_);
    const uint64_t rows = uint64_t(row_start_[size_t(oy) + 1] - row_start_[size_t(oy)]);
    auto* line = reinterpret_cast<QRgb*>(out_.scanLine(oy));
    for (int ox = 0; ox < ow_; ++ox, sums += channels_) {
        const uint64_t n = rows * uint64_t(col_start_[size_t(ox) + 1] - col_start_[size_t(ox)]);
        if (channels_ == 3) {
            const auto mean = [n](Sum s) { return int((uint64_t(s) + n / 2) / n); };
            line[ox] = qRgb(mean(sums[0]), mean(sums[1]), mean(sums[2]));
        } else {
            // The colour weighed by alpha, given back unweighted as Qt's
            // readers give it.
            const uint64_t alpha = uint64_t(sums[3]);
            // The colour sums already carry alpha, so they are divided by the alpha sum, not the
            // pixel count. A red of 200 at alpha 255 beside a clear pixel gives red 200 and alpha
            // 128. A box with no alpha at all gives 0 rather than dividing by zero.
            const auto colour = [alpha](Sum s) { return alpha ? int(std::min<uint64_t>(255, (uint64_t(s) * 255 + alpha / 2) / alpha)) : 0; };
            line[ox] = qRgba(colour(sums[0]), colour(sums[1]), colour(sums[2]), int((alpha + n / 2) / n));
        }
        // In order, the next output row reuses these same sums and must start from zero.
        if (!any_order_)
            std::fill(sums, sums + channels_, Sum(0));
    }
}

QImage reduce(const QImage& full, QSize out)
{
    const bool alpha = full.hasAlphaChannel();
    Reducer reducer(full.size(), out, alpha, false);
    if (!reducer.ready())
        return QImage();
    const QImage::Format format = alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888;
    constexpr int BAND = 16;
    for (int y = 0; y < full.height(); y += BAND) {
        const QImage band = full.copy(0, y, full.width(), std::min(BAND, full.height() - y)).convertToFormat(format);
        if (band.isNull())
            return QImage();
        // Scan lines are fetched one by one because QImage pads 3-byte rows to a multiple of four
        // bytes.
        for (int i = 0; i < band.height(); ++i)
            reducer.add_row(y + i, band.constScanLine(i));
    }
    QImage image = reducer.finish();
    // The averages are of the stored values, unconverted, so the source's colour space still
    // describes them.
    image.setColorSpace(full.colorSpace());
    return image;
}

QImage oriented(QImage image, QImageIOHandler::Transformations turn)
{
    if (turn == QImageIOHandler::TransformationNone)
        return image;
    if (turn == QImageIOHandler::TransformationRotate270)
        return image.transformed(QTransform().rotate(270));
    // A half turn has both the mirror and flip flags set, so this call covers it. The quarter turn
    // must come after: for orientation 5, flipping and then rotating gives the transpose, while
    // the other order gives a different picture.
    image = image.mirrored(turn.testFlag(QImageIOHandler::TransformationMirror), turn.testFlag(QImageIOHandler::TransformationFlip));
    if (turn.testFlag(QImageIOHandler::TransformationRotate90))
        image = image.transformed(QTransform().rotate(90));
    return image;
}

QImageIOHandler::Transformations turn_of_exif(int orientation)
{
    switch (orientation) {
    case 2: return QImageIOHandler::TransformationMirror;
    case 3: return QImageIOHandler::TransformationRotate180;
    case 4: return QImageIOHandler::TransformationFlip;
    case 5: return QImageIOHandler::TransformationFlipAndRotate90;
    case 6: return QImageIOHandler::TransformationRotate90;
    case 7: return QImageIOHandler::TransformationMirrorAndRotate90;
    case 8: return QImageIOHandler::TransformationRotate270;
    // Orientation 1 and values outside 1 to 8 leave the picture as it is.
    default: return QImageIOHandler::TransformationNone;
    }
}

} // namespace decode
