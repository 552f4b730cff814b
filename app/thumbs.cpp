/*
 * Pictures are loaded on a thread pool and handed back to the hub's own thread. A request first
 * looks in one of two least-recently-used stores, split at THUMB_PX; a miss queues one job, which
 * reads or writes a small JPEG copy on disk or decodes the picture. The finished image travels
 * through a queued signal to _done, which makes the pixmap, stores it and then tells the
 * listeners. Large jobs are also listed while they wait, under a lock shared with the workers, so
 * that they can be taken back.
 */
#include "thumbs.h"

#include "decode.h"
#include "userdata.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QRunnable>
#include <QSaveFile>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <filesystem>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

namespace {

// File status: modification time in nanoseconds since the epoch and size, or
// nothing when the status cannot be read. Links are followed.
std::optional<std::pair<long long, long long>> file_status(const QString& path)
{
#ifdef Q_OS_WIN
    std::error_code ec;
    const std::filesystem::path p(path.toStdWString());
    const auto when = std::filesystem::last_write_time(p, ec);
    if (ec)
        return std::nullopt;
    // Anything but a regular file counts as size 0, as file_size is defined for regular files.
    const auto size = std::filesystem::is_regular_file(p, ec) ? std::filesystem::file_size(p, ec) : 0;
    if (ec)
        return std::nullopt;
    // The file clock may count from another epoch, so the time is moved to the system clock first.
    const auto since = std::chrono::clock_cast<std::chrono::system_clock>(when).time_since_epoch();
    return std::make_pair(static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(since).count()),
                          static_cast<long long>(size));
#else
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    // Seconds and the rest are joined into one number: 2 s and 5 ns give 2000000005.
    return std::make_pair(static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec,
                          static_cast<long long>(st.st_size));
#endif
}

// On Windows two spellings of one path share a disk cache file: "C:/Pics/A.JPG" and
// "c:\pics\a.jpg" both become the latter. Elsewhere case matters and the path stays as it is.
QString case_normal(const QString& path)
{
#ifdef Q_OS_WIN
    return path.toLower().replace(QLatin1Char('/'), QLatin1Char('\\'));
#else
    return path;
#endif
}

class Job : public QRunnable
{
public:
    Job(ThumbHub* hub, QString path, int px) : hub_(hub), path_(std::move(path)), px_(px) {}

    void run() override
    {
        if (px_ > THUMB_PX)
            hub_->_started(ThumbKey{path_, px_}, this);
        QImage image;
        // Even a load that throws must report back, with a null image: otherwise its key would
        // stay in pending_ and get would wait for it for good.
        try {
            image = load_scaled(path_, px_);
        } catch (...) {
            image = QImage();
        }
        // The hub outlives every job: its destructor waits for running jobs.
        emit hub_->loaded(path_, px_, image);
    }

private:
    ThumbHub* hub_;
    QString path_;
    int px_;
};

} // namespace

QString CACHE_DIR()
{
    static const QString dir = QDir(user_data_dir()).filePath(QStringLiteral("thumbs"));
    return dir;
}

QString thumb_cache_file(const QString& path, int px)
{
    const auto status = file_status(path);
    if (!status)
        return QString();
    // Time and size are part of the name, so a changed picture gets a new cache file and its old
    // copy is no longer found.
    const QString key = QStringLiteral("%1|%2|%3|%4").arg(case_normal(path)).arg(status->first).arg(status->second).arg(px);
    const QByteArray digest = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1).toHex();
    return QDir(CACHE_DIR()).filePath(QString::fromLatin1(digest) + QStringLiteral(".jpg"));
}

QImage load_scaled(const QString& path, int px)
{
    const QString cache = thumb_cache_file(path, px);
    if (cache.isEmpty())
        return QImage();
    // Only sizes up to THUMB_PX use the disk: 320 does, 1800 is decoded each time. A copy that
    // does not read as JPEG is passed over and written again below.
    if (px <= THUMB_PX && QFileInfo::exists(cache)) {
        QImage cached(cache, "JPG");
        if (!cached.isNull())
            return cached;
    }
    const QImage image = decode_scaled(path, px);
    if (image.isNull())
        return image;
    if (px <= THUMB_PX && QDir().mkpath(CACHE_DIR())) {
        // Written aside and renamed, so a later run never reads half a file.
        QSaveFile file(cache);
        // Without commit the temporary file is discarded, so a failed save leaves any earlier copy
        // in place.
        if (file.open(QIODevice::WriteOnly) && image.save(&file, "JPG", 88))
            file.commit();
    }
    return image;
}

std::optional<QPixmap> PixmapLru::touch(const ThumbKey& key)
{
    const auto found = where_.find(key);
    if (found == where_.end())
        return std::nullopt;
    // splice moves the node itself, so the iterators kept in where_ stay valid.
    order_.splice(order_.end(), order_, found.value());
    return found.value()->second;
}

void PixmapLru::put(const ThumbKey& key, const QPixmap& pixmap)
{
    if (const auto found = where_.find(key); found != where_.end()) {
        found.value()->second = pixmap;
        order_.splice(order_.end(), order_, found.value());
    } else {
        order_.emplace_back(key, pixmap);
        where_.insert(key, std::prev(order_.end()));
    }
    // With a limit of 12, a 13th key pushes out the front entry. Its index entry goes first,
    // because the key is read from the node that pop_front destroys.
    while (static_cast<int>(order_.size()) > limit_) {
        where_.remove(order_.front().first);
        order_.pop_front();
    }
}

void PixmapLru::remove_path(const QString& path)
{
    // The index is by path and size together, so finding every size of a path takes a walk through
    // the whole list.
    for (auto it = order_.begin(); it != order_.end();) {
        if (it->first.path == path) {
            where_.remove(it->first);
            it = order_.erase(it);
        } else {
            ++it;
        }
    }
}

std::vector<ThumbKey> PixmapLru::keys() const
{
    std::vector<ThumbKey> out;
    for (const auto& [key, pixmap] : order_)
        out.push_back(key);
    return out;
}

ThumbHub::ThumbHub(QObject* parent) : QObject(parent)
{
    pool_.setMaxThreadCount(thread_count(QThread::idealThreadCount()));
    // The signal is emitted on a worker thread; the queued connection runs _done on the hub's
    // thread, where pixmaps may be made.
    connect(this, &ThumbHub::loaded, this, &ThumbHub::_done, Qt::QueuedConnection);
}

ThumbHub::~ThumbHub()
{
    // Jobs not started are dropped; running ones finish before the hub goes.
    // Their results were queued to this object and go with it, unread.
    pool_.clear();
    pool_.waitForDone();
}

// For example 0 cores count as 4 and give 3 threads, 1 core gives 2, and 16 cores give 6.
int ThumbHub::thread_count(int cores)
{
    if (cores <= 0)
        cores = 4;
    return std::max(2, std::min(6, cores - 1));
}

// Call it on the hub's thread: the stores and pending_ are used here without a lock. A failed load
// is stored as a null pixmap and counts as a hit, so the file is not tried again until forget or
// eviction removes the entry.
std::optional<QPixmap> ThumbHub::get(const QString& path, int px)
{
    if (path.isEmpty())
        return QPixmap();
    const ThumbKey key{path, px};
    PixmapLru& store = px <= THUMB_PX ? small_ : big_;
    if (auto hit = store.touch(key))
        return hit;
    // Repeated paints of a picture still loading add no second job.
    if (!pending_.contains(key)) {
        pending_.insert(key);
        auto* job = new Job(this, path, px);
        if (px > THUMB_PX) {
            // Listed before it can start, so that it always finds itself.
            const QMutexLocker lock(&waiting_lock_);
            waiting_big_.insert(key, job);
        }
        // The pool starts higher priorities first. Requests of one event loop turn share a number,
        // say 5; the zero timer then raises it, and the next turn's requests, at 6, overtake those
        // still queued.
        pool_.start(job, generation_);
        if (!generation_ends_) {
            generation_ends_ = true;
            QTimer::singleShot(0, this, [this] {
                ++generation_;
                generation_ends_ = false;
            });
        }
    }
    return std::nullopt;
}

bool ThumbHub::thumb_on_disk(const QString& path)
{
    const QString cache = thumb_cache_file(path, THUMB_PX);
    return !cache.isEmpty() && QFileInfo::exists(cache);
}

void ThumbHub::forget(const QString& path)
{
    small_.remove_path(path);
    big_.remove_path(path);
}

// When this returns on the hub's thread, the last results may still be in its event queue, so
// pending_ keeps their keys until _done has run.
bool ThumbHub::wait_idle(int msecs)
{
    return pool_.waitForDone(msecs);
}

void ThumbHub::stop_loads(int msecs)
{
    {
        // The pool deletes what it drops, so the list of waiting large loads
        // goes with it; a load asked for again starts anew.
        const QMutexLocker lock(&waiting_lock_);
        pool_.clear();
        waiting_big_.clear();
        pending_.clear();
    }
    // The wait is outside the lock, since a large job just starting needs that lock in _started
    // before it can finish.
    pool_.waitForDone(msecs);
}

int ThumbHub::drop_waiting_big(const QString& keep)
{
    const QMutexLocker lock(&waiting_lock_);
    int dropped = 0;
    for (auto it = waiting_big_.begin(); it != waiting_big_.end();) {
        // tryTake fails only for a job the pool has just handed to a thread,
        // which is now waiting for this lock in _started: it runs as usual.
        if (it.key().path != keep && pool_.tryTake(it.value())) {
            // Taken back from the pool, the job is ours to delete.
            delete it.value();
            // Without this, get would take the load as still under way and never queue it again.
            pending_.remove(it.key());
            it = waiting_big_.erase(it);
            ++dropped;
        } else {
            ++it;
        }
    }
    return dropped;
}

void ThumbHub::_started(const ThumbKey& key, const QRunnable* job)
{
    const QMutexLocker lock(&waiting_lock_);
    const auto found = waiting_big_.find(key);
    // The job is compared as well as the key: after stop_loads empties the list, the same picture
    // may be queued anew while the old job still waits here, and the new entry must stay.
    if (found != waiting_big_.end() && found.value() == job)
        waiting_big_.erase(found);
}

int ThumbHub::add_listener(Listener listener)
{
    const int id = next_listener_++;
    listeners_.emplace_back(id, std::move(listener));
    return id;
}

void ThumbHub::remove_listener(int id)
{
    listeners_.erase(std::remove_if(listeners_.begin(), listeners_.end(), [id](const auto& entry) { return entry.first == id; }),
                    listeners_.end());
}

std::vector<ThumbKey> ThumbHub::held() const
{
    std::vector<ThumbKey> out = small_.keys();
    const std::vector<ThumbKey> large = big_.keys();
    out.insert(out.end(), large.begin(), large.end());
    return out;
}

std::vector<int> ThumbHub::listener_ids() const
{
    std::vector<int> out;
    for (const auto& [id, listener] : listeners_)
        out.push_back(id);
    return out;
}

// The key leaves pending_ and the pixmap is stored before the listeners run, so a listener that
// calls get finds the result.
void ThumbHub::_done(const QString& path, int px, const QImage& image)
{
    const ThumbKey key{path, px};
    pending_.remove(key);
    // A length of 0 counts as a clip. A readable image without a length removes an earlier entry
    // for its path.
    if (const qint64 length = clip_length_ms(image); length >= 0)
        clip_lengths_.insert(path, length);
    else if (!image.isNull())
        clip_lengths_.remove(path);
    (px <= THUMB_PX ? small_ : big_).put(key, image.isNull() ? QPixmap() : QPixmap::fromImage(image));
    const auto copy = listeners_;
    // A listener removed by an earlier one in this round is still called this once.
    for (const auto& [id, listener] : copy)
        listener(path, px);
}
