#include "decode.h"

#include <QColorSpace>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QTransform>
#include <QtEndian>

#include <png.h>
#include <webp/decode.h>

#include <algorithm>
#include <condition_variable>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <optional>
#include <vector>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// Qt's readers refuse by default any picture over 128 MB, which turns a
// 16-bit photograph of 24 megapixels into a missing file. This admits every
// picture up to 16,384 × 16,384 at four bytes a pixel; the budget below keeps
// what all threads hold together in check.
constexpr int ALLOCATION_LIMIT_MB = 1024;
// Whole-picture decodes of every thread together: one picture at the
// allocation limit, with room for its reduced copy.
constexpr qint64 BUDGET_BYTES = qint64(ALLOCATION_LIMIT_MB + 128) << 20;
// Decodes above this wait for one another, so two never need the budget at once.
constexpr qint64 LARGE_BYTES = BUDGET_BYTES / 4;

// A header can claim any size; the file's bytes say what it can hold. The
// pixels a byte of file can stand for in a real picture, with a wide margin
// over flat colour, the best case of every encoder: JPEG's Huffman codes
// spend at least two bits on a block of 64 pixels (256 pixels a byte), and
// progressive JPEG with arithmetic codes came to 341; lossy WebP to 560,
// lossless WebP at libwebp's default settings to 26,000; a 1-bit TIFF as Qt
// writes it (LZW) to 8,300; GIF's LZW cannot pass 2,730.
constexpr qint64 JPEG_PIXELS_PER_BYTE = 4096;
constexpr qint64 LOSSY_WEBP_PIXELS_PER_BYTE = 4096;
constexpr qint64 LOSSLESS_WEBP_PIXELS_PER_BYTE = 131072;
constexpr qint64 OTHER_PIXELS_PER_BYTE = 32768;
// Pictures up to this many pixels (a 4K frame) are admitted whatever their
// file's size: arithmetic-coded JPEG and libwebp's fastest lossless setting
// put a flat picture of any size in a few dozen bytes, and decoding this many
// costs 32 MB at four bytes a pixel.
constexpr qint64 ALWAYS_ADMITTED_PIXELS = qint64(1) << 23;
// Deflate, which holds a PNG's rows, gives back at most 1032 bytes for each
// byte it reads, however the file was made.
constexpr qint64 DEFLATE_MOST_RATIO = 1032;

// Memory held by decodes that cannot work at the reduced size. A decode
// asks before it starts and waits while others hold too much; one that could
// never fit is refused at once. A large decode waiting keeps smaller ones
// from taking what it waits for, so it is never starved.
class Budget
{
public:
    bool enter(qint64 bytes)
    {
        if (bytes > BUDGET_BYTES)
            return false;
        const bool large = bytes > LARGE_BYTES;
        if (large)
            large_lane_.lock();
        std::unique_lock lock(mutex_);
        if (large)
            large_waiting_ = bytes;
        changed_.wait(lock, [&] { return used_ + bytes + (large ? 0 : large_waiting_) <= BUDGET_BYTES; });
        used_ += bytes;
        if (large) {
            // Smaller decodes held back for this one may fit beside it.
            large_waiting_ = 0;
            lock.unlock();
            changed_.notify_all();
        }
        return true;
    }

    void leave(qint64 bytes)
    {
        {
            const std::lock_guard lock(mutex_);
            used_ -= bytes;
        }
        changed_.notify_all();
        if (bytes > LARGE_BYTES)
            large_lane_.unlock();
    }

private:
    std::mutex large_lane_;
    std::mutex mutex_;
    std::condition_variable changed_;
    qint64 used_ = 0;
    qint64 large_waiting_ = 0;
};

Budget& budget()
{
    static Budget shared;
    return shared;
}

// A share of the budget for as long as it lives; false when refused.
class Ticket
{
public:
    explicit Ticket(qint64 bytes) : bytes_(std::max<qint64>(bytes, 0)), held_(budget().enter(bytes_)) {}
    ~Ticket()
    {
        if (held_)
            budget().leave(bytes_);
    }
    Ticket(const Ticket&) = delete;
    Ticket& operator=(const Ticket&) = delete;
    explicit operator bool() const { return held_; }

private:
    qint64 bytes_;
    bool held_;
};

// Qt's JPEG reader hands back a cut-off file as a picture with a grey lower
// part and only says so in a log message. Messages arrive on the decoding
// thread, so a per-thread flag catches the ones of the decode in progress.
thread_local bool decoding = false;
thread_local bool cut_off = false;
QtMessageHandler previous_handler = nullptr;

void watch_messages(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (decoding && message.contains(QLatin1String("premature end"), Qt::CaseInsensitive)) {
        cut_off = true;
        return;
    }
    if (previous_handler)
        previous_handler(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

QImage read_whole(QImageReader& reader)
{
    decoding = true;
    cut_off = false;
    QImage image = reader.read();
    decoding = false;
    return cut_off ? QImage() : image;
}

// The size that fits a px by px square, never larger than the picture.
QSize fitted(QSize size, int px)
{
    if (std::max(size.width(), size.height()) <= px)
        return size;
    return size.scaled(px, px, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

qint64 pixel_bytes(QSize size, int bytes_per_pixel = 4)
{
    return qint64(std::max(size.width(), 0)) * std::max(size.height(), 0) * bytes_per_pixel;
}

// Whether a file of file_size bytes can hold a picture of `size` when a
// byte stands for at most `per_byte` pixels.
bool could_hold(QSize size, qint64 file_size, qint64 per_byte)
{
    return pixel_bytes(size, 1) <= ALWAYS_ADMITTED_PIXELS + file_size * per_byte;
}

// The picture's file, opened for reading only when it is a regular file.
class Source
{
public:
    bool open(const QString& path)
    {
#ifdef Q_OS_WIN
        if (!QFileInfo(path).isFile())
            return false;
        file.setFileName(path);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        size = file.size();
        return true;
#else
        const QByteArray name = QFile::encodeName(path);
        struct stat st {};
        if (name.isEmpty() || ::stat(name.constData(), &st) != 0 || !S_ISREG(st.st_mode))
            return false;
        // A pipe put in the file's place after the check would hold a plain
        // open until some writer came; without blocking, the open returns and
        // the check on the opened file refuses it.
        const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return false;
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
            ::close(fd);
            return false;
        }
        size = st.st_size;
        return true;
#endif
    }

    QFile file;
    qint64 size = 0;
};

// Averages a picture into a smaller one as its pixels arrive, each source
// pixel counted in exactly one output pixel (a box of whole pixels). Only the
// output's sums are held: one output row of them when rows come in order,
// every row when they come in any order (interlaced passes). Transparent
// pixels are weighed by their alpha, so their hidden colour does not bleed.
class Reducer
{
public:
    // Pixels are 3 bytes (RGB) or, with alpha, 4 (RGBA), 8 bits a channel.
    Reducer(QSize source, QSize out, bool alpha, bool any_order)
        : w_(source.width()), h_(source.height()), ow_(out.width()), oh_(out.height()), channels_(alpha ? 4 : 3),
          any_order_(any_order)
    {
        if (w_ <= 0 || h_ <= 0 || ow_ <= 0 || oh_ <= 0 || ow_ > w_ || oh_ > h_)
            return;
        col_start_.resize(size_t(ow_) + 1);
        for (int ox = 0; ox <= ow_; ++ox)
            col_start_[size_t(ox)] = int(qint64(ox) * w_ / ow_);
        row_start_.resize(size_t(oh_) + 1);
        for (int oy = 0; oy <= oh_; ++oy)
            row_start_[size_t(oy)] = int(qint64(oy) * h_ / oh_);
        const qint64 box = qint64((w_ + ow_ - 1) / ow_ + 1) * ((h_ + oh_ - 1) / oh_ + 1);
        wide_ = box * 255 > qint64(std::numeric_limits<uint32_t>::max());
        const size_t sums = size_t(ow_) * size_t(any_order_ ? oh_ : 1) * size_t(channels_);
        if (wide_)
            sums64_.assign(sums, 0);
        else
            sums32_.assign(sums, 0);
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

    bool ready() const { return !out_.isNull(); }

    // Row y, the whole width; rows come in order, top first.
    void add_row(int y, const uchar* row)
    {
        while (current_ < oh_ && y >= row_start_[size_t(current_) + 1])
            flush(current_++);
        if (wide_)
            sum_row(sums64_.data(), row);
        else
            sum_row(sums32_.data(), row);
    }

    // `count` pixels of row y at columns first, first + step, ...; in any order.
    void add_pixels(int y, const uchar* pixels, int count, int first, int step)
    {
        if (wide_)
            sum_pixels(sums64_.data(), y, pixels, count, first, step);
        else
            sum_pixels(sums32_.data(), y, pixels, count, first, step);
    }

    QImage finish()
    {
        if (any_order_) {
            for (int oy = 0; oy < oh_; ++oy)
                flush(oy);
        } else {
            while (current_ < oh_)
                flush(current_++);
        }
        return out_;
    }

private:
    static uint32_t premultiplied(uint32_t c, uint32_t a)
    {
        const uint32_t t = c * a + 128;
        return (t + (t >> 8)) >> 8;
    }

    template <class Sum>
    void sum_row(Sum* sums, const uchar* p)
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
    void sum_pixels(Sum* sums, int y, const uchar* p, int count, int first, int step)
    {
        if (y < 0 || y >= h_)
            return;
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

    void flush(int oy)
    {
        if (wide_)
            write_row(sums64_.data(), oy);
        else
            write_row(sums32_.data(), oy);
    }

    template <class Sum>
    void write_row(Sum* sums, int oy)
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
                const auto colour = [alpha](Sum s) { return alpha ? int(std::min<uint64_t>(255, (uint64_t(s) * 255 + alpha / 2) / alpha)) : 0; };
                line[ox] = qRgba(colour(sums[0]), colour(sums[1]), colour(sums[2]), int((alpha + n / 2) / n));
            }
            if (!any_order_)
                std::fill(sums, sums + channels_, Sum(0));
        }
    }

    int w_, h_, ow_, oh_, channels_;
    bool any_order_;
    bool wide_ = false;
    int current_ = 0;
    std::vector<int> col_start_, row_start_, col_of_, row_of_;
    std::vector<uint32_t> sums32_;
    std::vector<uint64_t> sums64_;
    QImage out_;
};

// A whole decoded picture reduced a band of rows at a time, so that at most
// a band is held in a second format.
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
        for (int i = 0; i < band.height(); ++i)
            reducer.add_row(y + i, band.constScanLine(i));
    }
    QImage image = reducer.finish();
    image.setColorSpace(full.colorSpace());
    return image;
}

// Turned as Qt's readers turn a picture for its orientation tag.
QImage oriented(QImage image, QImageIOHandler::Transformations turn)
{
    if (turn == QImageIOHandler::TransformationNone)
        return image;
    if (turn == QImageIOHandler::TransformationRotate270)
        return image.transformed(QTransform().rotate(270));
    image = image.mirrored(turn.testFlag(QImageIOHandler::TransformationMirror), turn.testFlag(QImageIOHandler::TransformationFlip));
    if (turn.testFlag(QImageIOHandler::TransformationRotate90))
        image = image.transformed(QTransform().rotate(90));
    return image;
}

// Orientation applied and colours in sRGB. Only a profile the picture
// carries is honoured: a picture without one is taken as sRGB already.
QImage finished(QImage image, QImageIOHandler::Transformations turn)
{
    if (image.isNull())
        return image;
    image = oriented(std::move(image), turn);
    const QColorSpace space = image.colorSpace();
    if (space.isValid() && !space.iccProfile().isEmpty() && space != QColorSpace(QColorSpace::SRgb)) {
        const QImage::Format format = image.format();
        if (format != QImage::Format_RGB32 && format != QImage::Format_ARGB32 && format != QImage::Format_ARGB32_Premultiplied)
            image = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        image.convertToColorSpace(QColorSpace(QColorSpace::SRgb));
    }
    return image;
}

// ---- PNG, a row at a time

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
            image.setColorSpace(QColorSpace::fromIccProfile(QByteArray(reinterpret_cast<const char*>(header.icc), int(header.icc_size))));
        return image;
    }

private:
    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
};

// ---- WebP, reduced by the decoder

// The ICC profile of a WebP file: its chunks follow the 12-byte RIFF header,
// each a four-letter tag, a little-endian length and the data padded to an
// even length; the profile comes before the picture's data.
QByteArray webp_profile(const QByteArray& data)
{
    qsizetype at = 12;
    while (at + 8 <= data.size()) {
        const QByteArray tag = data.mid(at, 4);
        const quint32 length = qFromLittleEndian<quint32>(data.constData() + at + 4);
        if (qint64(length) > qint64(data.size()) - at - 8)
            break;
        if (tag == "ICCP")
            return data.mid(at + 8, qsizetype(length));
        if (tag == "VP8 " || tag == "VP8L" || tag == "ALPH")
            break;
        at += 8 + qsizetype(length) + qsizetype(length & 1);
    }
    return QByteArray();
}

// Nothing for an animation, which Qt's reader takes the first frame of.
std::optional<QImage> read_webp(QIODevice& file, qint64 size, int px)
{
    // The file stays in memory while it decodes; the output is at most px by px.
    const Ticket ticket(size + pixel_bytes(QSize(px, px)));
    if (!ticket)
        return QImage();
    QByteArray data(qsizetype(size), Qt::Uninitialized);
    qint64 got = 0;
    while (got < size) {
        const qint64 n = file.read(data.data() + got, size - got);
        if (n <= 0)
            break;
        got += n;
    }
    data.truncate(qsizetype(got));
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
    if (image.isNull() || !WebPInitDecoderConfig(&config))
        return QImage();
    if (out != whole) {
        config.options.use_scaling = 1;
        config.options.scaled_width = out.width();
        config.options.scaled_height = out.height();
    }
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    config.output.colorspace = MODE_BGRA;
#else
    config.output.colorspace = MODE_ARGB;
#endif
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = image.bits();
    config.output.u.RGBA.stride = int(image.bytesPerLine());
    config.output.u.RGBA.size = size_t(image.sizeInBytes());
    const VP8StatusCode status = WebPDecode(bytes, size_t(data.size()), &config);
    WebPFreeDecBuffer(&config.output);
    if (status != VP8_STATUS_OK)
        return QImage();
    if (const QByteArray profile = webp_profile(data); !profile.isEmpty())
        image.setColorSpace(QColorSpace::fromIccProfile(profile));
    return image;
}

// ---- Everything else, through Qt's readers

// The bytes a progressive JPEG keeps until its last scan: every coefficient
// of the whole picture, two bytes each, whatever the size it is drawn at.
// Nothing for a baseline JPEG, which libjpeg draws a band at a time. Read
// from the markers up to the frame header; the file is left at its start.
qint64 jpeg_coefficient_bytes(QIODevice& file)
{
    qint64 bytes = 0;
    uchar mark[4];
    if (file.read(reinterpret_cast<char*>(mark), 2) == 2 && mark[0] == 0xff && mark[1] == 0xd8) {
        for (int segments = 0; segments < 1000; ++segments) {
            if (file.read(reinterpret_cast<char*>(mark), 4) != 4 || mark[0] != 0xff)
                break;
            const int marker = mark[1];
            const int length = (mark[2] << 8) | mark[3];
            if (marker == 0xda || length < 2)
                break;
            const bool frame = marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
            if (!frame) {
                if (!file.seek(file.pos() + length - 2))
                    break;
                continue;
            }
            const bool progressive = marker == 0xc2 || marker == 0xc6 || marker == 0xca || marker == 0xce;
            const QByteArray header = file.read(length - 2);
            if (!progressive || header.size() < 6)
                break;
            // Precision, height, width, the number of components, then three
            // bytes a component: its id, its sampling factors, its table.
            const auto* h = reinterpret_cast<const uchar*>(header.constData());
            const qint64 height = (h[1] << 8) | h[2];
            const qint64 width = (h[3] << 8) | h[4];
            const int components = std::min<int>(h[5], int(header.size() - 6) / 3);
            int hmax = 1;
            int vmax = 1;
            for (int i = 0; i < components; ++i) {
                hmax = std::max(hmax, h[7 + 3 * i] >> 4);
                vmax = std::max(vmax, h[7 + 3 * i] & 15);
            }
            for (int i = 0; i < components; ++i) {
                const qint64 cols = (width * std::max(1, h[7 + 3 * i] >> 4) / hmax + 7) / 8 + 1;
                const qint64 rows = (height * std::max(1, h[7 + 3 * i] & 15) / vmax + 7) / 8 + 1;
                bytes += cols * rows * 64 * 2;
            }
            break;
        }
    }
    file.seek(0);
    return bytes;
}

// What libjpeg draws a JPEG at to reach `out`: 1/2, 1/4 or 1/8 of its size at best.
qint64 jpeg_pixel_bytes(QSize size, QSize out)
{
    int scale = 1;
    while (scale < 8 && size.width() / (scale * 2) >= out.width() && size.height() / (scale * 2) >= out.height())
        scale *= 2;
    return pixel_bytes(QSize((size.width() + scale - 1) / scale, (size.height() + scale - 1) / scale));
}

// Qt's BMP reader hands back a file cut short as a whole picture, blank
// where the pixels are missing. Uncompressed, a BMP's size follows from its
// header, so a file shorter than that is known to be cut off.
bool bmp_cut_off(QIODevice& file, qint64 size)
{
    uchar head[34];
    if (file.peek(reinterpret_cast<char*>(head), sizeof(head)) != qint64(sizeof(head)) || qFromLittleEndian<quint32>(head + 14) < 40)
        return false;
    const qint64 offset = qFromLittleEndian<quint32>(head + 10);
    const qint64 width = qFromLittleEndian<qint32>(head + 18);
    const qint64 height = qFromLittleEndian<qint32>(head + 22);
    const qint64 depth = qFromLittleEndian<quint16>(head + 28);
    const quint32 compression = qFromLittleEndian<quint32>(head + 30);
    if ((compression != 0 && compression != 3) || width <= 0 || depth <= 0)
        return false;
    const qint64 stride = (width * depth + 31) / 32 * 4;
    return size < offset + stride * std::abs(height);
}

// The screen a GIF's frames are drawn on, which Qt's reader makes whole
// while its size() tells the first frame's; an invalid size for no GIF.
QSize gif_screen(QIODevice& file)
{
    uchar head[10];
    if (file.peek(reinterpret_cast<char*>(head), sizeof(head)) != qint64(sizeof(head)) || std::memcmp(head, "GIF", 3) != 0)
        return QSize();
    return QSize(qFromLittleEndian<quint16>(head + 6), qFromLittleEndian<quint16>(head + 8));
}

// What a file of this format can describe, at most, in pixels a byte; no
// bound for a drawing, whose size has nothing to do with its file's.
std::optional<qint64> pixels_per_byte(const QByteArray& format)
{
    if (format == "svg" || format == "svgz")
        return std::nullopt;
    if (format == "jpeg" || format == "jpg")
        return JPEG_PIXELS_PER_BYTE;
    // Animations come here, with frames of either kind.
    if (format == "webp")
        return LOSSLESS_WEBP_PIXELS_PER_BYTE;
    return OTHER_PIXELS_PER_BYTE;
}

QImage read_with_qt(QFile& file, qint64 file_size, const QString& path, int px)
{
    // The content decides, since the name may lie; the suffix is the last
    // resort, for formats that carry no mark of their own.
    QByteArray format = QImageReader::imageFormat(&file);
    file.seek(0);
    if (format.isEmpty())
        format = QFileInfo(path).suffix().toLower().toLatin1();
    if (format == "bmp" && bmp_cut_off(file, file_size))
        return QImage();
    // MNG's reader makes room for whatever size each image in the file
    // states, whatever its header said: a file of 200 bytes took 2.5 GB.
    // Nothing tells the sizes short of decoding, so none is read.
    if (format == "mng")
        return QImage();
    // Scanned before the reader starts, which keeps its own place in the file.
    const qint64 coefficients = format == "jpeg" || format == "jpg" ? jpeg_coefficient_bytes(file) : -1;
    const QSize screen = format == "gif" ? gif_screen(file) : QSize();
    QImageReader reader(&file, format);
    reader.setAutoTransform(false);
    QSize size = reader.size();
    if (size.isValid() && screen.isValid())
        size = size.expandedTo(screen);
    // Known before anything is made for it: a file far too small for the
    // size it claims is cut off or lies.
    if (const auto per_byte = pixels_per_byte(format); size.isValid() && per_byte && !could_hold(size, file_size, *per_byte))
        return QImage();
    const QSize out = size.isValid() ? fitted(size, px) : QSize();
    qint64 need = qint64(ALLOCATION_LIMIT_MB) << 20;
    if (size.isValid() && reader.supportsOption(QImageIOHandler::ScaledSize)) {
        need = coefficients >= 0 ? coefficients + jpeg_pixel_bytes(size, out) + pixel_bytes(out) : pixel_bytes(size) + pixel_bytes(out);
        if (out != size)
            reader.setScaledSize(out);
    } else if (size.isValid()) {
        const int depth = QImage::toPixelFormat(reader.imageFormat()).bitsPerPixel();
        need = pixel_bytes(size, std::max(4, depth / 8)) + pixel_bytes(out);
    }
    const Ticket ticket(need);
    if (!ticket)
        return QImage();
    const QImageIOHandler::Transformations turn = reader.transformation();
    QImage image = read_whole(reader);
    if (image.isNull())
        return image;
    if (std::max(image.width(), image.height()) > px)
        image = reduce(image, fitted(image.size(), px));
    return finished(std::move(image), turn);
}

} // namespace

QImage decode_scaled(const QString& path, int px)
{
    static std::once_flag setup;
    std::call_once(setup, [] {
        QImageReader::setAllocationLimit(ALLOCATION_LIMIT_MB);
        previous_handler = qInstallMessageHandler(watch_messages);
    });
    px = std::max(px, 1);
    Source source;
    if (!source.open(path) || source.size == 0)
        return QImage();
    try {
        const QByteArray head = source.file.peek(16);
        if (head.startsWith("\x89PNG\r\n\x1a\n"))
            return finished(PngReader(source.file).read(px, source.size), QImageIOHandler::TransformationNone);
        if (head.size() >= 12 && head.startsWith("RIFF") && head.mid(8, 4) == "WEBP") {
            if (auto image = read_webp(source.file, source.size, px))
                return finished(std::move(*image), QImageIOHandler::TransformationNone);
            source.file.seek(0);
        }
        return read_with_qt(source.file, source.size, path, px);
    } catch (const std::bad_alloc&) {
        return QImage();
    }
}
