#pragma once

// Making a picture smaller by averaging, as its rows arrive or from a whole
// decoded picture.

#include <QImage>
#include <QImageIOHandler>
#include <QSize>

#include <cstdint>
#include <vector>

namespace decode {

// The size that fits a px by px square, never larger than the picture.
QSize fitted(QSize size, int px);

// Averages a picture into a smaller one as its pixels arrive, each source
// pixel counted in exactly one output pixel (a box of whole pixels). Only the
// output's sums are held: one output row of them when rows come in order,
// every row when they come in any order (interlaced passes). Transparent
// pixels are weighed by their alpha, so their hidden colour does not bleed.
class Reducer
{
public:
    // Pixels are 3 bytes (RGB) or, with alpha, 4 (RGBA), 8 bits a channel.
    // `out` must be no larger than `source` either way.
    Reducer(QSize source, QSize out, bool alpha, bool any_order);

    // False when the sizes cannot be reduced or the output could not be made;
    // then nothing is added, and finish gives a null image.
    bool ready() const { return !out_.isNull(); }

    // Row y, the whole width; rows come in order, top first. Only for a
    // reducer made for rows in order.
    void add_row(int y, const uchar* row);
    // `count` pixels of row y at columns first, first + step, ...; in any
    // order. Only for a reducer made for any order.
    void add_pixels(int y, const uchar* pixels, int count, int first, int step);

    // RGB32, or ARGB32 with alpha.
    QImage finish();

private:
    template <class Sum>
    void _sum_row(Sum* sums, const uchar* p);
    template <class Sum>
    void _sum_pixels(Sum* sums, int y, const uchar* p, int count, int first, int step);
    void _flush(int oy);
    template <class Sum>
    void _write_row(Sum* sums, int oy);

    int w_, h_, ow_, oh_, channels_;
    bool any_order_;
    bool wide_ = false;
    int current_ = 0;
    std::vector<int> col_start_, row_start_, col_of_, row_of_;
    std::vector<uint32_t> sums32_;
    std::vector<uint64_t> sums64_;
    QImage out_;
};

// A whole decoded picture reduced to `out`, a band of rows at a time, so
// that at most a band is held in a second format. Its colour space is kept.
QImage reduce(const QImage& full, QSize out);

// Turned as Qt's readers turn a picture for its orientation tag.
QImage oriented(QImage image, QImageIOHandler::Transformations turn);
// The turn an EXIF orientation (1 to 8) stands for.
QImageIOHandler::Transformations turn_of_exif(int orientation);

} // namespace decode
