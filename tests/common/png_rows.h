#pragma once

// Writes a PNG a row at a time with libpng, so that pictures far larger than
// a QImage could hold, 16-bit ones and interlaced ones can be made in a test
// or a benchmark without shipping them.

#include <QFile>
#include <QSize>
#include <QString>

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <functional>
#include <vector>

struct PngShape
{
    QSize size;
    int depth = 8;                        // 8 or 16 bits a sample
    int colour = PNG_COLOR_TYPE_RGB;      // PNG_COLOR_TYPE_GRAY, _GRAY_ALPHA, _RGB or _RGB_ALPHA
    bool interlaced = false;
    int compression = 1;                  // zlib's level: 1 the fastest, 9 the smallest file
};

inline int png_samples(int colour)
{
    return colour == PNG_COLOR_TYPE_GRAY ? 1 : colour == PNG_COLOR_TYPE_GRAY_ALPHA ? 2 : colour == PNG_COLOR_TYPE_RGB ? 3 : 4;
}

// libpng leaves by a long jump on any fault: nothing here needs destroying.
inline bool write_png_all(png_structp png, png_infop info, FILE* file, const PngShape& shape,
                          const std::function<void(int y, std::vector<quint16>& samples)>& row_at,
                          std::vector<quint16>* samples, std::vector<png_byte>* bytes)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_init_io(png, file);
    png_set_compression_level(png, shape.compression);
    png_set_IHDR(png, info, png_uint_32(shape.size.width()), png_uint_32(shape.size.height()), shape.depth, shape.colour,
                 shape.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    const int passes = shape.interlaced ? png_set_interlace_handling(png) : 1;
    for (int pass = 0; pass < passes; ++pass) {
        for (int y = 0; y < shape.size.height(); ++y) {
            row_at(y, *samples);
            for (size_t i = 0; i < samples->size(); ++i) {
                if (shape.depth == 16) {
                    (*bytes)[2 * i] = png_byte((*samples)[i] >> 8);
                    (*bytes)[2 * i + 1] = png_byte((*samples)[i] & 0xff);
                } else {
                    (*bytes)[i] = png_byte((*samples)[i] >> 8);
                }
            }
            png_write_row(png, bytes->data());
        }
    }
    png_write_end(png, info);
    return true;
}

// `row_at(y, samples)` fills row y, samples in file order at full 16-bit
// range (an 8-bit file keeps each sample's high byte).
inline bool write_png_rows(const QString& path, const PngShape& shape,
                           const std::function<void(int y, std::vector<quint16>& samples)>& row_at)
{
    FILE* file = std::fopen(QFile::encodeName(path).constData(), "wb");
    if (!file)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    const size_t count = size_t(shape.size.width()) * size_t(png_samples(shape.colour));
    std::vector<quint16> samples(count);
    std::vector<png_byte> bytes(count * (shape.depth == 16 ? 2 : 1));
    const bool ok = write_png_all(png, info, file, shape, row_at, &samples, &bytes);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    return ok;
}
