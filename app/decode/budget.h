#pragma once

// What a decode may take: the memory that decodes of whole pictures share
// across threads, and the picture sizes a file's bytes can stand for.

#include <QByteArray>
#include <QIODevice>
#include <QSize>
#include <QtGlobal>

#include <condition_variable>
#include <mutex>
#include <optional>

namespace decode {

// Qt's readers refuse by default any picture over 128 MB, which turns a
// 16-bit photograph of 24 megapixels into a missing file. This admits every
// picture up to 16,384 × 16,384 at four bytes a pixel; the budget below keeps
// what all threads hold together in check.
inline constexpr int ALLOCATION_LIMIT_MB = 1024;
// Whole-picture decodes of every thread together: one picture at the
// allocation limit, with room for its reduced copy.
inline constexpr qint64 BUDGET_BYTES = qint64(ALLOCATION_LIMIT_MB + 128) << 20;

// A header can claim any size; the file's bytes say what it can hold. The
// pixels a byte of file can stand for in a real picture, with a wide margin
// over flat colour, the best case of every encoder: JPEG's Huffman codes
// spend at least two bits on a block of 64 pixels (256 pixels a byte), and
// progressive JPEG with arithmetic codes came to 341; lossy WebP to 560,
// lossless WebP at libwebp's default settings to 26,000; a 1-bit TIFF as Qt
// writes it (LZW) to 8,300; GIF's LZW cannot pass 2,730.
inline constexpr qint64 JPEG_PIXELS_PER_BYTE = 4096;
inline constexpr qint64 LOSSY_WEBP_PIXELS_PER_BYTE = 4096;
inline constexpr qint64 LOSSLESS_WEBP_PIXELS_PER_BYTE = 131072;
inline constexpr qint64 OTHER_PIXELS_PER_BYTE = 32768;
// HEVC and AV1 skip whole blocks of flat colour, and JPEG XL's modular mode
// describes a flat picture of any size in a few dozen bytes: the bounds are
// wide, and the memory budget is what holds a picture claiming billions of
// pixels.
inline constexpr qint64 HEIF_PIXELS_PER_BYTE = qint64(1) << 17;
inline constexpr qint64 JXL_PIXELS_PER_BYTE = qint64(1) << 20;
// Pictures up to this many pixels (a 4K frame) are admitted whatever their
// file's size: arithmetic-coded JPEG and libwebp's fastest lossless setting
// put a flat picture of any size in a few dozen bytes, and decoding this many
// costs 32 MB at four bytes a pixel.
inline constexpr qint64 ALWAYS_ADMITTED_PIXELS = qint64(1) << 23;

// The bytes of a picture of `size`; nothing for a negative side.
qint64 pixel_bytes(QSize size, int bytes_per_pixel = 4);
// Whether a file of file_size bytes can hold a picture of `size` when a
// byte stands for at most `per_byte` pixels.
bool could_hold(QSize size, qint64 file_size, qint64 per_byte);

// The file's first `size` bytes (fewer when it ends early), for a decoder
// that needs all of them at once; the caller holds a Ticket for them.
QByteArray read_held(QIODevice& file, qint64 size);

// Memory held by decodes that cannot work at the reduced size. A decode
// asks before it starts and waits while others hold too much; one that could
// never fit is refused at once. Decodes over a quarter of the whole wait for
// one another, so two never need it at once; a large decode waiting keeps
// smaller ones from taking what it waits for, so it is never starved.
class Budget
{
public:
    explicit Budget(qint64 total = BUDGET_BYTES) : total_(total), large_(total / 4) {}

    // Waits until `bytes` fit; false at once when they never can.
    bool enter(qint64 bytes);
    // Gives back what enter took, on the thread that entered.
    void leave(qint64 bytes);

private:
    const qint64 total_;
    const qint64 large_;
    std::mutex large_lane_;
    std::mutex mutex_;
    std::condition_variable changed_;
    qint64 used_ = 0;
    qint64 large_waiting_ = 0;
};

// The budget every decode of the program shares.
Budget& budget();

// A share of a budget for as long as it lives; false when refused.
class Ticket
{
public:
    explicit Ticket(qint64 bytes, Budget& from = budget());
    ~Ticket();
    Ticket(const Ticket&) = delete;
    Ticket& operator=(const Ticket&) = delete;
    explicit operator bool() const { return held_; }

private:
    Budget& budget_;
    qint64 bytes_;
    bool held_;
};

// A whole file's bytes in memory, counted in the budget while they live,
// for a decoder that needs all of them at once. False when refused.
class HeldFile
{
public:
    HeldFile(QIODevice& file, qint64 size) : size_(size)
    {
        ticket_.emplace(size);
        if (*ticket_)
            data_ = read_held(file, size);
    }
    explicit operator bool() const { return ticket_ && bool(*ticket_); }
    const QByteArray& data() const { return data_; }
    // Takes the file's share and `more` as one, once what the decode needs
    // is known: a thread never waits for a share while holding another,
    // which could wait for good. False when refused; the file's own share
    // is given back meanwhile.
    bool grow(qint64 more)
    {
        ticket_.reset();
        ticket_.emplace(size_ + more);
        return bool(*ticket_);
    }

private:
    qint64 size_;
    std::optional<Ticket> ticket_;
    QByteArray data_;
};

} // namespace decode
