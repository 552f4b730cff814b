/*
 * Shares one byte count among decoding threads. A Ticket enters the Budget when built, waiting if
 * need be, and leaves when destroyed, which wakes the waiters. Requests over a quarter of the
 * total also hold large_lane_ from enter to leave, taken before mutex_, so they run one at a time.
 */
#include "decode/budget.h"

#include <algorithm>

namespace decode {

qint64 pixel_bytes(QSize size, int bytes_per_pixel)
{
    return qint64(std::max(size.width(), 0)) * std::max(size.height(), 0) * bytes_per_pixel;
}

QByteArray read_held(QIODevice& file, qint64 size)
{
    QByteArray data(qsizetype(size), Qt::Uninitialized);
    qint64 got = 0;
    while (got < size) {
        const qint64 n = file.read(data.data() + got, size - got);
        if (n <= 0)
            break;
        got += n;
    }
    data.truncate(qsizetype(got));
    return data;
}

bool could_hold(QSize size, qint64 file_size, qint64 per_byte)
{
    return pixel_bytes(size, 1) <= ALWAYS_ADMITTED_PIXELS + file_size * per_byte;
}

bool Budget::enter(qint64 bytes)
{
    if (bytes > total_)
        return false;
    const bool large = bytes > large_;
    if (large)
        large_lane_.lock();
    std::unique_lock lock(mutex_);
    if (large)
        large_waiting_ = bytes;
    // A small request also leaves room for the waiting large one: with 1152 MB in all, 200 used
    // and 1000 awaited, even 10 must wait.
    changed_.wait(lock, [&] { return used_ + bytes + (large ? 0 : large_waiting_) <= total_; });
    used_ += bytes;
    if (large) {
        // Smaller decodes held back for this one may fit beside it.
        large_waiting_ = 0;
        lock.unlock();
        changed_.notify_all();
    }
    return true;
}

void Budget::leave(qint64 bytes)
{
    {
        const std::lock_guard lock(mutex_);
        used_ -= bytes;
    }
    changed_.notify_all();
    // Must come out as it did in enter, so bytes has to be the same figure.
    if (bytes > large_)
        large_lane_.unlock();
}

Budget& budget()
{
    static Budget shared;
    return shared;
}

Ticket::Ticket(qint64 bytes, Budget& from)
    : budget_(from), bytes_(std::max<qint64>(bytes, 0)), held_(budget_.enter(bytes_))
{
}

Ticket::~Ticket()
{
    if (held_)
        budget_.leave(bytes_);
}

} // namespace decode
