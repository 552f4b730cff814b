#include "theme.h"
#include "common/window_parts.h"
#include "thumbs.h"
#include "widgets/picgrid.h"
#include "common/pool_block.h"
#include "common/window_fixture.h"

#include <QPainter>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

class TestIcons : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { window = fixture.opened(); }
    void cleanupTestCase() { fixture.close(); }

    void placeholders_are_drawn_once_per_size_and_kind()
    {
        const QIcon a = window->placeholder(QSize(40, 30), QStringLiteral("missing"));
        QCOMPARE(window->placeholder(QSize(40, 30), QStringLiteral("missing")).cacheKey(), a.cacheKey());
        QVERIFY(window->placeholder(QSize(41, 30), QStringLiteral("missing")).cacheKey() != a.cacheKey());
        const QImage missing = window->placeholder(QSize(120, 60), QStringLiteral("missing")).pixmap(QSize(120, 60)).toImage();
        QCOMPARE(missing.pixelColor(0, 0).alpha(), 0);
        QCOMPARE(missing.pixelColor(5, 30).name(), QStringLiteral("#3a1d22"));
        const QImage empty = window->placeholder(QSize(40, 30), QStringLiteral("empty")).pixmap(QSize(40, 30)).toImage();
        QCOMPARE(empty.pixelColor(20, 15).name(), QString::fromLatin1(PANEL2));
        const QImage loading = window->placeholder(QSize(40, 30), QStringLiteral("other")).pixmap(QSize(40, 30)).toImage();
        QCOMPARE(loading.pixelColor(6, 6).name(), QStringLiteral("#1f2733"));
        const QImage add = window->placeholder(QSize(40, 30), QStringLiteral("add")).pixmap(QSize(40, 30)).toImage();
        QCOMPARE(add.pixelColor(20, 4).alpha(), 0);
    }

    void icons_follow_the_thumbnail()
    {
        QCOMPARE(window->icon_for(QString(), QSize(64, 36)).cacheKey(),
                 window->placeholder(QSize(64, 36), QStringLiteral("empty")).cacheKey());
        const QString gone = dir.filePath(QStringLiteral("gone.png"));
        QCOMPARE(window->icon_for(gone, QSize(64, 36)).cacheKey(),
                 window->placeholder(QSize(64, 36), QStringLiteral("loading")).cacheKey());
        QVERIFY(window->thumbs()->wait_idle());
        QTRY_VERIFY(window->thumbs()->get(gone).has_value());
        QCOMPARE(window->icon_for(gone, QSize(64, 36)).cacheKey(),
                 window->placeholder(QSize(64, 36), QStringLiteral("missing")).cacheKey());

        // A tall picture in a wide icon is centred between transparent bands.
        QImage tall(100, 200, QImage::Format_RGB32);
        tall.fill(Qt::green);
        const QString path = dir.filePath(QStringLiteral("tall.png"));
        tall.save(path);
        window->icon_for(path, QSize(120, 60));
        QTRY_VERIFY(window->thumbs()->get(path).has_value());
        const QImage icon = window->icon_for(path, QSize(120, 60)).pixmap(QSize(120, 60)).toImage();
        QCOMPARE(icon.pixelColor(5, 30).alpha(), 0);
        QCOMPARE(icon.pixelColor(60, 30), QColor(Qt::green));
        QCOMPARE(icon.pixelColor(114, 30).alpha(), 0);
    }

    // A grid's icons are made at the pixel ratio of the screen it is on:
    // twice the logical size in pixels at a scale of 2 (a run of this test
    // sets QT_SCALE_FACTOR=2), taken from the thumbnail and not enlarged
    // from a small icon. The placeholders too.
    void icons_have_the_screens_pixel_ratio()
    {
        PicGrid* grid = ui(window).tray_grid();
        const qreal dpr = grid->devicePixelRatioF();
        if (qEnvironmentVariable("QT_SCALE_FACTOR") == QLatin1String("2"))
            QCOMPARE(dpr, 2.0);
        // Fine detail that an enlarged small icon would blur: one-pixel stripes.
        QImage stripes(320, 200, QImage::Format_RGB32);
        for (int y = 0; y < stripes.height(); ++y)
            for (int x = 0; x < stripes.width(); ++x)
                stripes.setPixel(x, y, x % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
        const QString path = dir.filePath(QStringLiteral("stripes.png"));
        QVERIFY(stripes.save(path));
        window->board()->add_files(QStringLiteral("unsorted"), {path});
        grid->refresh();
        QCOMPARE(grid->count(), 1);
        const QSize logical = grid->iconSize();
        const QSize device(qRound(logical.width() * dpr), qRound(logical.height() * dpr));
        const auto icon = [grid] { return grid->model()->index(0, 0).data(Qt::DecorationRole).value<QIcon>(); };
        // The loading placeholder, then the picture.
        QCOMPARE(icon().availableSizes(), QList<QSize>{device});
        const qint64 loading = window->placeholder(logical, QStringLiteral("loading"), dpr).cacheKey();
        QCOMPARE(icon().cacheKey(), loading);
        QVERIFY(window->thumbs()->wait_idle());
        QTRY_VERIFY(icon().cacheKey() != loading);
        QCOMPARE(icon().availableSizes(), QList<QSize>{device});
        const QPixmap shown = icon().pixmap(logical, dpr);
        QCOMPARE(shown.devicePixelRatio(), dpr);
        QCOMPARE(shown.size(), device);
        // Icons at another ratio are kept apart: a window moved to a screen
        // of another ratio gets its own.
        const qreal other = dpr == 1.0 ? 2.0 : 1.0;
        const QIcon moved = window->icon_for(path, logical, other);
        QCOMPARE(moved.availableSizes(), QList<QSize>{logical * other});
        QVERIFY(moved.cacheKey() != icon().cacheKey());
        QCOMPARE(window->placeholder(logical, QStringLiteral("missing"), 2.0).availableSizes(),
                 QList<QSize>{logical * 2});
        window->board()->remove(QStringLiteral("unsorted"), window->board()->container_ids(QStringLiteral("unsorted")));
        grid->refresh();
    }

    void arrivals_are_flushed_in_one_batch()
    {
        QImage red(80, 40, QImage::Format_RGB32);
        red.fill(Qt::red);
        const QString first = dir.filePath(QStringLiteral("first.png"));
        const QString second = dir.filePath(QStringLiteral("second.png"));
        red.save(first);
        red.save(second);
        PicGrid* grid = ui(window).tray_grid();
        window->board()->add_files(QStringLiteral("unsorted"), {first, second});
        grid->refresh();
        QCOMPARE(grid->count(), 2);
        const auto icon_of = [grid](int row) {
            return grid->model()->index(row, 0).data(Qt::DecorationRole).value<QIcon>();
        };
        const qint64 loading =
            window->placeholder(grid->iconSize(), QStringLiteral("loading"), grid->devicePixelRatioF()).cacheKey();
        QSignalSpy renewed(grid->model(), &QAbstractItemModel::dataChanged);
        QCOMPARE(icon_of(0).cacheKey(), loading);
        QCOMPARE(icon_of(1).cacheKey(), loading);
        QVERIFY(window->thumbs()->wait_idle());
        // The grid hears of the arrivals as new icons, together, as soon as
        // the last one is in: no timer is left to wait for.
        QCoreApplication::sendPostedEvents(window->thumbs(), QEvent::MetaCall);
        QCOMPARE(window->icons()->waiting(), 0);
        QCOMPARE(window->icons()->due_in(), -1);
        QCOMPARE(renewed.size(), 1);
        for (const QList<QVariant>& call : renewed)
            QCOMPARE(call.at(2).value<QList<int>>(), QList<int>{Qt::DecorationRole});
        QVERIFY(icon_of(0).cacheKey() != loading && icon_of(1).cacheKey() != loading);
        QCOMPARE(icon_of(0).pixmap(grid->iconSize()).toImage().pixelColor(60, 38), QColor(Qt::red));
        // Asked again, the icon is the one already made, not scaled anew.
        QCOMPARE(icon_of(0).cacheKey(), icon_of(0).cacheKey());
        window->board()->remove(QStringLiteral("unsorted"), window->board()->container_ids(QStringLiteral("unsorted")));
        grid->refresh();
    }

    // An icon already made stays on screen while its thumbnail is read again;
    // a file that vanished meanwhile turns to "missing" when the read ends.
    void a_vanished_file_turns_missing_at_the_next_load()
    {
        QImage blue(60, 40, QImage::Format_RGB32);
        blue.fill(Qt::blue);
        const QString path = dir.filePath(QStringLiteral("vanishing.png"));
        QVERIFY(blue.save(path));
        const QSize size(60, 40);
        window->icon_for(path, size);
        QVERIFY(window->thumbs()->wait_idle());
        QTRY_VERIFY(window->thumbs()->get(path).has_value());
        const qint64 shown = window->icon_for(path, size).cacheKey();
        QVERIFY(QFile::remove(path));
        QCOMPARE(window->icon_for(path, size).cacheKey(), shown);
        window->thumbs()->forget(path); // as when the hub's cache lets it go
        QCOMPARE(window->icon_for(path, size).cacheKey(), shown);
        QVERIFY(window->thumbs()->wait_idle());
        QTRY_COMPARE(window->icon_for(path, size).cacheKey(),
                     window->placeholder(size, QStringLiteral("missing")).cacheKey());
        QTRY_VERIFY((window->icons()->waiting() == 0));
    }

    void a_running_timer_is_not_restarted()
    {
        // While a load runs, arrivals wait for the batch.
        PoolBlock block(window->thumbs()->workers());
        (void)window->thumbs()->get(dir.filePath(QStringLiteral("pending.png")));
        window->icons()->thumb_arrived(QStringLiteral("a"), 320);
        const int left = window->icons()->due_in();
        QTest::qWait(20);
        window->icons()->thumb_arrived(QStringLiteral("b"), 1800);
        QVERIFY(window->icons()->due_in() < left);
        QCOMPARE(window->icons()->waiting(), 2);
        QTRY_VERIFY((window->icons()->waiting() == 0));
        block.open();
        QVERIFY(window->thumbs()->wait_idle());
        QCoreApplication::sendPostedEvents(window->thumbs(), QEvent::MetaCall);
    }

private:
    QTemporaryDir dir;
    WindowFixture fixture;
    MainWindow* window = nullptr;
};

QTEST_MAIN(TestIcons)
#include "test_icons.moc"
