#include "common/pool_block.h"
#include "common/files.h"
#include "thumbs.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QImageWriter>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include <QBuffer>
#include <QElapsedTimer>
#include <QSemaphore>
#include <QThread>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

QString picture(const QTemporaryDir& dir, const QString& name, QSize size, const char* format = "PNG")
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QPainter painter(&image);
    painter.fillRect(0, 0, size.width() / 2, size.height() / 2, Qt::yellow);
    painter.end();
    const QString path = dir.filePath(name);
    image.save(path, format);
    return path;
}

// The PNG chunk checksum (CRC-32, as in the PNG format).
quint32 png_crc(const QByteArray& bytes)
{
    quint32 crc = 0xffffffffu;
    for (const char byte : bytes) {
        crc ^= static_cast<quint8>(byte);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return crc ^ 0xffffffffu;
}

// A PNG whose header promises a picture far too large to allocate.
QByteArray huge_png()
{
    QByteArray ihdr("IHDR");
    const auto be32 = [](QByteArray& out, quint32 v) {
        out.append(char(v >> 24)).append(char(v >> 16)).append(char(v >> 8)).append(char(v));
    };
    be32(ihdr, 60000);
    be32(ihdr, 60000);
    ihdr.append(char(8)).append(char(6)).append(char(0)).append(char(0)).append(char(0));
    QByteArray out("\x89PNG\r\n\x1a\n", 8);
    be32(out, 13);
    out += ihdr;
    be32(out, png_crc(ihdr));
    QByteArray iend("IEND");
    be32(out, 0);
    out += iend;
    be32(out, png_crc(iend));
    return out;
}

int cache_files()
{
    return static_cast<int>(QDir(CACHE_DIR()).entryList(QDir::Files).size());
}

#ifdef Q_OS_UNIX
// A named pipe: a load of it stays running, blocked on opening the file,
// until the writing end is opened (and at once closed, so the load reads
// nothing). Always let go when the test ends, so no test waits forever.
class Pipe
{
public:
    explicit Pipe(const QString& path) : path_(path) { ::mkfifo(QFile::encodeName(path).constData(), 0600); }
    // Lets go of a reader that came after, too.
    ~Pipe() { let_go(done_ ? 200 : 10000); }
    // True once a reader was there to be let go.
    bool let_go(int wait_ms = 10000)
    {
        QElapsedTimer timer;
        timer.start();
        done_ = false;
        while (!done_ && timer.elapsed() < wait_ms) {
            const int fd = ::open(QFile::encodeName(path_).constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) {
                ::close(fd);
                done_ = true;
            } else {
                QThread::msleep(5);
            }
        }
        return done_;
    }

private:
    QString path_;
    bool done_ = false;
};
#endif

} // namespace

class TestThumbs : public QObject
{
    Q_OBJECT

private slots:
    void init() { QDir(CACHE_DIR()).removeRecursively(); }

    void cache_file_name()
    {
        const QString path = picture(dir, QStringLiteral("key.png"), QSize(10, 10));
        const QDateTime when = QDateTime::fromMSecsSinceEpoch(1700000000123);
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(when, QFileDevice::FileModificationTime));
        }
        const QString key = QStringLiteral("%1|1700000000123000000|%2|320").arg(path).arg(QFileInfo(path).size());
        const QString expected = QDir(CACHE_DIR()).filePath(
            QString::fromLatin1(QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1).toHex()) + QStringLiteral(".jpg"));
        QCOMPARE(_cache_file(path, 320), expected);
        QVERIFY(_cache_file(path, 1800) != expected);
        QVERIFY(_cache_file(dir.filePath(QStringLiteral("nothing.png")), 320).isEmpty());
        QVERIFY(!QFileInfo::exists(CACHE_DIR()));
    }

    void scaled_sizes_data()
    {
        QTest::addColumn<QSize>("stored");
        QTest::addColumn<int>("px");
        QTest::addColumn<QSize>("expected");
        QTest::addColumn<bool>("cached");
        QTest::newRow("landscape") << QSize(4000, 3000) << 320 << QSize(320, 240) << true;
        QTest::newRow("portrait") << QSize(3000, 4000) << 320 << QSize(240, 320) << true;
        QTest::newRow("small stays") << QSize(200, 100) << 320 << QSize(200, 100) << true;
        QTest::newRow("big size") << QSize(4000, 3000) << 1800 << QSize(1800, 1350) << false;
    }
    void scaled_sizes()
    {
        QFETCH(QSize, stored);
        QFETCH(int, px);
        QFETCH(QSize, expected);
        QFETCH(bool, cached);
        const QString path = picture(dir, QStringLiteral("s%1x%2.jpg").arg(stored.width()).arg(stored.height()), stored, "JPG");
        const QImage image = load_scaled(path, px);
        QCOMPARE(image.size(), expected);
        QCOMPARE(QFileInfo::exists(_cache_file(path, px)), cached);
        if (cached) {
            // The second load comes from the disk copy.
            QCOMPARE(load_scaled(path, px).size(), expected);
            QCOMPARE(cache_files(), 1);
        }
    }

    void orientation_is_applied()
    {
        QImage image(400, 200, QImage::Format_RGB32);
        image.fill(Qt::red);
        const QString path = dir.filePath(QStringLiteral("turned.jpg"));
        QImageWriter writer(path, "JPG");
        writer.setTransformation(QImageIOHandler::TransformationRotate90);
        QVERIFY(writer.write(image));
        QCOMPARE(load_scaled(path, 320).size(), QSize(160, 320));
        QCOMPARE(load_scaled(path, 1800).size(), QSize(200, 400));
    }

    void bad_input_is_missing_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("name");
        QTest::newRow("zero bytes") << QByteArray() << QStringLiteral("zero.png");
        QTest::newRow("text") << QByteArray("<html>not a picture</html>") << QStringLiteral("page.png");
        QTest::newRow("huge header") << huge_png() << QStringLiteral("huge.png");
        QImage photo(800, 600, QImage::Format_RGB32);
        photo.fill(Qt::blue);
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        photo.save(&buffer, "JPG", 90);
        QTest::newRow("truncated jpeg") << jpeg.left(jpeg.size() / 2) << QStringLiteral("cut.jpg");
    }
    void bad_input_is_missing()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, name);
        const QString path = dir.filePath(name);
        write_bytes(path, bytes);
        QVERIFY(load_scaled(path, 320).isNull());
        QCOMPARE(cache_files(), 0);
    }

    void folders_and_missing_files()
    {
        QVERIFY(load_scaled(dir.path(), 320).isNull());
        QVERIFY(load_scaled(dir.filePath(QStringLiteral("gone.png")), 320).isNull());
        QVERIFY(load_scaled(QString(), 320).isNull());
    }

    void unwritable_cache_still_loads()
    {
        QDir().mkpath(QFileInfo(CACHE_DIR()).path());
        write_bytes(CACHE_DIR(), "a file where the cache folder should be");
        const QString path = picture(dir, QStringLiteral("plain.png"), QSize(640, 480));
        QCOMPARE(load_scaled(path, 320).size(), QSize(320, 240));
        QVERIFY(QFileInfo(CACHE_DIR()).isFile());
        QFile::remove(CACHE_DIR());
    }

    void thread_count_data()
    {
        QTest::addColumn<int>("cores");
        QTest::addColumn<int>("threads");
        for (const auto& [cores, threads] : {std::pair{1, 2}, {2, 2}, {3, 2}, {4, 3}, {5, 4}, {6, 5}, {7, 6}, {8, 6}, {64, 6}, {0, 3}, {-1, 3}})
            QTest::addRow("%d", cores) << cores << threads;
    }
    void thread_count()
    {
        QFETCH(int, cores);
        QFETCH(int, threads);
        QCOMPARE(ThumbHub::thread_count(cores), threads);
    }

    void one_job_for_two_requests()
    {
        ThumbHub hub;
        int calls = 0;
        hub.add_listener([&calls](const QString&, int) { ++calls; });
        QCOMPARE(hub.get(QString())->isNull(), true);
        QVERIFY(hub.pending.isEmpty());
        const QString path = picture(dir, QStringLiteral("twice.png"), QSize(50, 40));
        QVERIFY(!hub.get(path));
        QVERIFY(!hub.get(path));
        QCOMPARE(hub.pending.size(), 1);
        QTRY_COMPARE(calls, 1);
        QVERIFY(hub.pending.isEmpty());
        const auto ready = hub.get(path);
        QVERIFY(ready && !ready->isNull());
        QCOMPARE(ready->size(), QSize(50, 40));
        QCOMPARE(calls, 1);
    }

    void missing_stays_missing_until_forgotten()
    {
        ThumbHub hub;
        int calls = 0;
        hub.add_listener([&calls](const QString&, int) { ++calls; });
        const QString path = dir.filePath(QStringLiteral("later.png"));
        QVERIFY(!hub.get(path));
        QTRY_COMPARE(calls, 1);
        QVERIFY(hub.get(path)->isNull());
        picture(dir, QStringLiteral("later.png"), QSize(30, 20));
        QVERIFY(hub.get(path)->isNull());
        QCOMPARE(calls, 1);
        hub.forget(path);
        QVERIFY(!hub.get(path));
        QTRY_COMPARE(calls, 2);
        QCOMPARE(hub.get(path)->size(), QSize(30, 20));
    }

    void waiting_large_loads_can_be_dropped()
    {
        QStringList paths;
        for (int i = 0; i < 4; ++i)
            paths << picture(dir, QStringLiteral("drop%1.png").arg(i), QSize(60, 40));
        QStringList heard;
        {
            ThumbHub hub;
            hub.add_listener([&heard](const QString& path, int px) {
                heard << QStringLiteral("%1@%2").arg(QFileInfo(path).fileName()).arg(px);
            });
            PoolBlock block(hub.pool, hub.pool.maxThreadCount());
            for (const QString& path : paths)
                QVERIFY(!hub.get(path, BIG_PX));
            QVERIFY(!hub.get(paths[0], THUMB_PX));
            QCOMPARE(hub.drop_waiting_big(paths[3]), 3);
            QCOMPARE(hub.pending, (QSet<ThumbKey>{{paths[3], BIG_PX}, {paths[0], THUMB_PX}}));
            QCOMPARE(hub.drop_waiting_big(paths[3]), 0);

            block.open();
            QVERIFY(hub.wait_idle());
            QTRY_VERIFY(hub.pending.isEmpty());
            heard.sort();
            QCOMPARE(heard, (QStringList{"drop0.png@320", "drop3.png@1800"}));
            QVERIFY(hub.big.contains({paths[3], BIG_PX}));
            QCOMPARE(hub.big.size(), 1);

            // A dropped load is asked for again like any other.
            QVERIFY(!hub.get(paths[1], BIG_PX));
            QTRY_VERIFY(hub.get(paths[1], BIG_PX).has_value());
            QCOMPARE(hub.get(paths[1], BIG_PX)->size(), QSize(60, 40));

            // Loads still waiting when the hub goes are the hub's to delete.
            PoolBlock again(hub.pool, hub.pool.maxThreadCount());
            QVERIFY(!hub.get(paths[2], BIG_PX));
            QVERIFY(!hub.get(paths[0], BIG_PX));
            QCOMPARE(hub.drop_waiting_big(paths[0]), 1);
            again.open();
        }
    }

    void running_large_loads_are_left_to_finish()
    {
        const QString slow = picture(dir, QStringLiteral("slow.png"), QSize(80, 60));
        const QString other = picture(dir, QStringLiteral("other.png"), QSize(60, 40));
        ThumbHub hub;
        // The hub hears of a load from the worker thread that ran it: a direct
        // connection holds the slow load there, started and not yet done.
        QSemaphore running;
        QSemaphore gate;
        connect(&hub, &ThumbHub::loaded, &hub, [&](const QString& path, int) {
            if (path == slow) {
                running.release();
                gate.acquire();
            }
        }, Qt::DirectConnection);
        hub.pool.setMaxThreadCount(2);
        PoolBlock block(hub.pool, 1);
        // The one free thread takes the slow load at once; it stays running.
        QVERIFY(!hub.get(slow, BIG_PX));
        QVERIFY(running.tryAcquire(1, 10000));
        QVERIFY(!hub.get(other, BIG_PX));
        QCOMPARE(hub.drop_waiting_big(QStringLiteral("somewhere else")), 1);
        QCOMPARE(hub.pending, (QSet<ThumbKey>{{slow, BIG_PX}}));
        gate.release();
        QTRY_VERIFY(hub.pending.isEmpty());
        QCOMPARE(hub.get(slow, BIG_PX)->size(), QSize(80, 60));
        QCOMPARE(hub.drop_waiting_big(QString()), 0);
    }

    void least_recently_used_go_first()
    {
        PixmapLru small(1500);
        for (int i = 0; i < 1500; ++i)
            small.put({QString::number(i), 320}, QPixmap());
        QVERIFY(small.touch({QStringLiteral("0"), 320}));
        small.put({QStringLiteral("new"), 320}, QPixmap());
        QCOMPARE(small.size(), 1500);
        QVERIFY(small.contains({QStringLiteral("0"), 320}));
        QVERIFY(!small.contains({QStringLiteral("1"), 320}));
        QCOMPARE(small.keys().front().path, QStringLiteral("2"));

        PixmapLru big(12);
        for (int i = 0; i < 13; ++i)
            big.put({QString::number(i), 1800}, QPixmap());
        QCOMPARE(big.size(), 12);
        QVERIFY(!big.contains({QStringLiteral("0"), 1800}));
        big.put({QStringLiteral("5"), 320}, QPixmap());
        big.remove_path(QStringLiteral("5"));
        QVERIFY(!big.contains({QStringLiteral("5"), 1800}));
        QVERIFY(!big.contains({QStringLiteral("5"), 320}));
    }

    void listener_may_remove_itself()
    {
        ThumbHub hub;
        QStringList calls;
        int self = 0;
        hub.add_listener([&calls](const QString&, int) { calls << QStringLiteral("first"); });
        self = hub.add_listener([&](const QString&, int) {
            calls << QStringLiteral("leaving");
            hub.remove_listener(self);
        });
        hub.add_listener([&calls](const QString&, int) { calls << QStringLiteral("last"); });
        hub.get(dir.filePath(QStringLiteral("none-1.png")));
        QTRY_COMPARE(calls.size(), 3);
        hub.get(dir.filePath(QStringLiteral("none-2.png")));
        QTRY_COMPARE(calls.size(), 5);
        QCOMPARE(calls, (QStringList{"first", "leaving", "last", "first", "last"}));
    }

    void late_results_after_the_hub_is_gone()
    {
        QStringList paths;
        for (int i = 0; i < 30; ++i)
            paths << picture(dir, QStringLiteral("late%1.jpg").arg(i), QSize(1600, 1200), "JPG");
        {
            ThumbHub hub;
            for (const QString& path : paths)
                hub.get(path);
        }
        QTest::qWait(50);
    }

private:
    QTemporaryDir dir;
};

QTEST_MAIN(TestThumbs)
#include "test_thumbs.moc"
