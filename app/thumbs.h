#pragma once

// Scaled picture loading off the interface thread, with two bounded memory
// caches and a disk cache of small JPEG copies.

#include <QHash>
#include <QImage>
#include <QMutex>
#include <QObject>
#include <QPixmap>
#include <QSet>
#include <QString>
#include <QThreadPool>

#include <functional>
#include <list>
#include <optional>
#include <utility>
#include <vector>

inline constexpr int THUMB_PX = 320;
inline constexpr int BIG_PX = 1800;

// The disk cache folder: LOCALAPPDATA (or the home folder) joined with
// "Kestrune_Plotmere/thumbs". Fixed at its first use, created at the first write.
QString CACHE_DIR();

// The picture at path scaled to fit a px by px square (never enlarged), or a
// null image when the file is missing or cannot be read. Safe on any thread.
QImage load_scaled(const QString& path, int px);
// The disk cache file for a picture and size, or an empty text when the
// picture's file status cannot be read.
QString thumb_cache_file(const QString& path, int px);

// One memory cache entry's key: the path exactly as the caller gave it.
struct ThumbKey
{
    QString path;
    int px = 0;
    bool operator==(const ThumbKey& other) const { return px == other.px && path == other.path; }
};
inline size_t qHash(const ThumbKey& key, size_t seed = 0)
{
    return qHashMulti(seed, key.path, key.px);
}

// Pixmaps by key, least recently used first, at most `limit` of them.
class PixmapLru
{
public:
    explicit PixmapLru(int limit) : limit_(limit) {}

    // The entry, made the most recently used; nothing when absent.
    std::optional<QPixmap> touch(const ThumbKey& key);
    void put(const ThumbKey& key, const QPixmap& pixmap);
    void remove_path(const QString& path);
    int size() const { return static_cast<int>(order_.size()); }
    bool contains(const ThumbKey& key) const { return where_.contains(key); }
    // Keys, least recently used first.
    std::vector<ThumbKey> keys() const;

private:
    int limit_;
    std::list<std::pair<ThumbKey, QPixmap>> order_;
    QHash<ThumbKey, std::list<std::pair<ThumbKey, QPixmap>>::iterator> where_;
};

class QRunnable;

class ThumbHub : public QObject
{
    Q_OBJECT

public:
    using Listener = std::function<void(const QString& path, int px)>;

    explicit ThumbHub(QObject* parent = nullptr);
    ~ThumbHub() override;

    // Worker threads: max(2, min(6, cores - 1)); 4 cores are assumed when the
    // count is unknown (0 or less).
    static int thread_count(int cores);

    // A ready pixmap; a null pixmap for a missing or unreadable file (or an empty
    // path); or nothing while a load is under way.
    std::optional<QPixmap> get(const QString& path, int px = THUMB_PX);
    // Drops every memory entry of the path, at every size.
    void forget(const QString& path);
    // Whether the disk cache holds the path's thumbnail, so that asking for
    // it reads a small file, not the picture. Two file checks.
    static bool thumb_on_disk(const QString& path);
    // The length in milliseconds of the clip at path, as its last thumbnail
    // told; -1 for a picture, or before a thumbnail of it has arrived.
    qint64 clip_length(const QString& path) const { return clip_lengths_.value(path, -1); }
    // Waits until every queued and running job is done; false on time-out.
    bool wait_idle(int msecs = 15000);
    // Drops every load that has not started and waits up to msecs for the
    // running ones: the window closes, and nobody waits for the pictures.
    void stop_loads(int msecs);
    // Takes back the large loads (px > THUMB_PX) still waiting in the queue
    // for every path but `keep`, so that stepping through big pictures does
    // not leave a decode behind for each one passed; they are asked for again
    // when shown again. Loads already running finish as usual. Returns how
    // many were taken back.
    int drop_waiting_big(const QString& keep);
    // Called by a large load as it starts on a worker thread: from then on it
    // can no longer be taken back.
    void _started(const ThumbKey& key, const QRunnable* job);

    // Listeners are called in order, over a copy taken before the first call,
    // so one may add or remove listeners (itself too) while being called.
    int add_listener(Listener listener);
    void remove_listener(int id);

    // What the service holds, for tests and benchmarks to watch it work.
    // The worker threads, which a test may size or keep busy.
    QThreadPool& workers() { return pool_; }
    // Loads asked for that have not finished.
    const QSet<ThumbKey>& loading() const { return pending_; }
    // Whether the memory cache holds the picture at that size (the large
    // cache for px above THUMB_PX).
    bool holds(const ThumbKey& key) const { return (key.px > THUMB_PX ? big_ : small_).contains(key); }
    // Every key in the memory caches, the small ones first, each least
    // recently used first.
    std::vector<ThumbKey> held() const;
    std::vector<int> listener_ids() const;

signals:
    void loaded(const QString& path, int px, const QImage& image);

private:
    void _done(const QString& path, int px, const QImage& image);

    QThreadPool pool_;
    PixmapLru small_{1500};
    PixmapLru big_{12};
    QSet<ThumbKey> pending_;
    // A few numbers a clip, kept for every clip seen: the tiles draw their
    // length without opening them.
    QHash<QString, qint64> clip_lengths_;
    std::vector<std::pair<int, Listener>> listeners_;

    // Large loads queued and not yet started. A job leaves this map under the
    // lock as it starts, so a job found here by drop_waiting_big is either
    // still queued or waiting for the lock, and never already deleted.
    QMutex waiting_lock_;
    QHash<ThumbKey, QRunnable*> waiting_big_;

    int next_listener_ = 1;
    // Loads asked for in a later turn of the event loop run first: those are
    // what was painted last, so what is on screen now comes before pictures
    // scrolled past.
    int generation_ = 0;
    bool generation_ends_ = false;
};
