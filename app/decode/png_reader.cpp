#include "decode/png_reader.h"

#include "decode/colour.h"
#include "decode/reducer.h"
#include "formats/exif_orientation.h"

#include <png.h>

#include <csetjmp>
#include <vector>

namespace decode {

namespace {

void png_read_device(png_structp png, png_bytep out, size_t length)
{
    auto* device = static_cast<QIODevice*>(png_get_io_ptr(png));
    if (device->read(reinterpret_cast<char*>(out), qint64(length)) != qint64(length))
        png_error(png, "file ended early");
}

[[noreturn]] void png_fail(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void png_quiet(png_structp, png_const_charp) {}

// Deflate, which holds a PNG's rows, gives back at most 1032 bytes for each
// byte it reads, however the file was made.
constexpr qint64 DEFLATE_MOST_RATIO = 1032;

// The widest and tallest picture read, libpng's own default, stated here so
// that a libpng built with other defaults reads the same pictures. A row of
// a million pixels costs libpng and the reducer about 30 MB.
constexpr png_uint_32 PNG_MOST_SIDE = 1000000;
// The most a chunk may take once read, which bounds the colour profile: an
// RGB profile is a few kilobytes, a few hundred with lookup tables.
constexpr png_alloc_size_t PNG_MOST_CHUNK = png_alloc_size_t(4) << 20;

struct PngHeader
{
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int channels = 0;
    bool interlaced = false;
    png_bytep icc = nullptr;
    png_uint_32 icc_size = 0;
    int orientation = 1;
};

// libpng leaves by a long jump on any fault, past every frame in between:
// these two functions hold nothing that needs destroying. file_size is the
// whole file's, which holds the rows deflated.
bool png_start(png_structp png, png_infop info, qint64 file_size, PngHeader* header)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_info(png, info);
    int depth = 0;
    int colour = 0;
    int interlace = 0;
    png_get_IHDR(png, info, &header->width, &header->height, &depth, &colour, &interlace, nullptr, nullptr);
    // Each row, as the file stores it, starts with its filter byte. A file
    // too short to inflate to every row is cut off or lies about its size:
    // refused before libpng makes room for a row.
    if (qint64(header->height) * (qint64(png_get_rowbytes(png, info)) + 1) > DEFLATE_MOST_RATIO * file_size)
        return false;
    header->interlaced = interlace != PNG_INTERLACE_NONE;
    png_set_scale_16(png);
    png_set_expand(png);
    png_set_gray_to_rgb(png);
    png_charp name = nullptr;
    int compression = 0;
    png_bytep profile = nullptr;
    png_uint_32 length = 0;
    if (png_get_iCCP(png, info, &name, &compression, &profile, &length) == PNG_INFO_iCCP) {
        header->icc = profile;
        header->icc_size = length;
    }
#ifdef PNG_eXIf_SUPPORTED
    png_uint_32 exif_size = 0;
    png_bytep exif = nullptr;
    if (png_get_eXIf_1(png, info, &exif_size, &exif) == PNG_INFO_eXIf && exif)
        header->orientation = exif_orientation(QByteArray(reinterpret_cast<const char*>(exif), int(exif_size)));
#endif
    png_read_update_info(png, info);
    header->channels = png_get_channels(png, info);
    return true;
}

bool png_rows(png_structp png, const PngHeader* header, png_bytep row, Reducer* reducer)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    if (!header->interlaced) {
        for (png_uint_32 y = 0; y < header->height; ++y) {
            png_read_row(png, row, nullptr);
            reducer->add_row(int(y), row);
        }
        return true;
    }
    // Each of the seven passes is a small picture of its own, spread over the
    // whole one; libpng skips the passes that hold no pixel.
    for (int pass = 0; pass < 7; ++pass) {
        const png_uint_32 cols = PNG_PASS_COLS(header->width, pass);
        const png_uint_32 rows = PNG_PASS_ROWS(header->height, pass);
        if (cols == 0 || rows == 0)
            continue;
        for (png_uint_32 r = 0; r < rows; ++r) {
            png_read_row(png, row, nullptr);
            reducer->add_pixels(int(PNG_ROW_FROM_PASS_ROW(r, pass)), row, int(cols), int(PNG_PASS_START_COL(pass)),
                                1 << PNG_PASS_COL_SHIFT(pass));
        }
    }
    return true;
}

class PngReader
{
public:
    explicit PngReader(QIODevice& device)
    {
        png_ = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, png_fail, png_quiet);
        if (png_)
            info_ = png_create_info_struct(png_);
        if (!info_)
            return;
        png_set_read_fn(png_, &device, png_read_device);
        png_set_user_limits(png_, PNG_MOST_SIDE, PNG_MOST_SIDE);
        png_set_chunk_malloc_max(png_, PNG_MOST_CHUNK);
        // Only the pixels, their palette and transparency, and the colour
        // profile make the thumbnail. Text and every other ancillary chunk
        // are passed over unread, however long: libpng would otherwise keep
        // each in memory, twice, for a picture that never shows it. A chunk
        // over the limit above is passed over too, with a warning.
        png_set_keep_unknown_chunks(png_, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
        png_set_keep_unknown_chunks(png_, PNG_HANDLE_CHUNK_AS_DEFAULT, reinterpret_cast<png_const_bytep>("iCCP"), 1);
        // And the orientation, in the EXIF block before the pixels.
        png_set_keep_unknown_chunks(png_, PNG_HANDLE_CHUNK_AS_DEFAULT, reinterpret_cast<png_const_bytep>("eXIf"), 1);
    }
    ~PngReader() { png_destroy_read_struct(&png_, &info_, nullptr); }
    PngReader(const PngReader&) = delete;
    PngReader& operator=(const PngReader&) = delete;

    // Reads row by row: what is held is a row of the picture and the output.
    QImage read(int px, qint64 file_size)
    {
        PngHeader header;
        if (!info_ || !png_start(png_, info_, file_size, &header) || (header.channels != 3 && header.channels != 4))
            return QImage();
        // The limits set above keep each side under a million pixels.
        const QSize size(int(header.width), int(header.height));
        Reducer reducer(size, fitted(size, px), header.channels == 4, header.interlaced);
        if (!reducer.ready())
            return QImage();
        std::vector<png_byte> row(png_get_rowbytes(png_, info_));
        if (!png_rows(png_, &header, row.data(), &reducer))
            return QImage();
        QImage image = reducer.finish();
        if (header.icc)
            image = with_profile(std::move(image), QByteArray(reinterpret_cast<const char*>(header.icc), int(header.icc_size)));
        return oriented(std::move(image), turn_of_exif(header.orientation));
    }

private:
    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
};

} // namespace

QImage read_png(QIODevice& device, qint64 file_size, int px)
{
    return PngReader(device).read(px, file_size);
}

} // namespace decode
