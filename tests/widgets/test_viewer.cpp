/*
 * Tests the picture dialog by opening it over a main window on generated files and reading back
 * what it paints, its index and caption, and the state of the window's thumbnail hub. A run starts
 * with a new window and a settled hub, makes one-coloured pictures, opens the dialog and then
 * sends keys, clicks or released loads. Because the expected colour of a picture is known, a pixel
 * at the centre tells which one is shown. Tests on load order hold the hub's workers with a block
 * made before the dialog opens, look at what is pending, then open the block. The dialog has to be
 * destroyed before the window, which is its parent.
 */
#include "common/clips.h"
#include "common/pool_block.h"
#include "common/window_parts.h"
#include "common/events.h"
#include "common/files.h"
#include "theme.h"
#include "thumbs.h"
#include "widgets/viewer.h"
#include "window/dialogs.h"
#include "window/mainwindow.h"

#include <QMediaPlayer>
#include <QScreen>
#include <QSlider>
#include <QSemaphore>
#include <QSettings>
#include <QTemporaryDir>

#include <memory>

namespace {

// Paint events a widget receives from the moment this is made.
class PaintCount : public QObject
{
public:
    // Qt drops the filter by itself when this object is destroyed, so a counter on the stack needs
    // no removal.
    explicit PaintCount(QWidget* widget) { widget->installEventFilter(this); }
    int count = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        count += event->type() == QEvent::Paint ? 1 : 0;
        // False passes the event on, so the widget still paints while being counted.
        return false;
    }
};

// Pixels are compared with these exactly. The first two are written out here, while the muted and
// caption colours follow the theme's constants.
const QColor DARK{QStringLiteral("#07090d")};
const QColor RED_TEXT{QStringLiteral("#e06c6c")};
const QColor MUTED_TEXT{QLatin1String(MUTED)};
const QColor CAPTION_TEXT{QLatin1String(TEXT)};

} // namespace

// Qt Test runs the private slots as tests, feeds each one from the slot of the same name ending in
// _data where there is one, and runs init and cleanup around every data row.
class TestViewer : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // The replacement returns at once, so a warning that goes through it cannot hold up a test
        // waiting for a click.
        answering->warn = [](QWidget*, const QString&, const QString&) {};
        // The counter goes up here, before its other uses, so the first run gets s1.ini and Board1
        // and no run sees the settings or board of another. The old settings can be replaced
        // because cleanup has already destroyed the window that was given their pointer.
        settings = std::make_unique<QSettings>(dir.filePath(QStringLiteral("s%1.ini").arg(++round)), QSettings::IniFormat);
        window = std::make_unique<MainWindow>(dir.filePath(QStringLiteral("Board%1").arg(round)), settings.get());
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        sid = window->open_scene_id();
        QVERIFY(!sid.isEmpty());
        // Startup loads are finished and their events delivered before the listeners are counted,
        // so the count is a steady baseline for the tests that compare against it.
        QVERIFY(window->thumbs()->wait_idle());
        QCoreApplication::processEvents();
        listeners = window->thumbs()->listener_ids().size();
    }
    void cleanup()
    {
        // The dialog is a child of the window. Were the window destroyed first, it would delete
        // the dialog too, and this pointer would then delete it a second time.
        viewer.reset();
        window.reset();
    }

    void opens_where_asked_with_picture_and_caption()
    {
        const Viewer::Items items = pictures(5);
        open(items, 2);
        QCOMPARE(viewer->windowTitle(), QStringLiteral("Picture"));
        QCOMPARE(viewer->parentWidget(), window.get());
        QCOMPARE(viewer->index, 2);
        QCOMPARE(viewer->caption(), QStringLiteral("pic3   (3 of 5)   ") + items[2].second);
        QTRY_COMPARE(centre_colour(), colours[2]);

        // 40 by 30 scaled up to fit the area above the caption, centred in it.
        const QImage painted = viewer->grab().toImage();
        // A margin of 16 on three sides and 44 below for the caption. In a dialog of 800 by 600
        // the area is 768 by 540, the picture grows to 720 by 540, and its left edge lies at 16 +
        // (768 - 720) / 2 = 40.
        const QRect area = viewer->rect().adjusted(16, 16, -16, -44);
        const QSize size = QSize(40, 30).scaled(area.size(), Qt::KeepAspectRatio);
        const QRect target(area.left() + (area.width() - size.width()) / 2,
                           area.top() + (area.height() - size.height()) / 2, size.width(), size.height());
        // The box around all pixels of the picture's colour is compared edge by edge, with one
        // pixel allowed for rounding in scaling and centring.
        const QRect found = colour_box(painted, colours[2]);
        QVERIFY2(std::abs(found.left() - target.left()) <= 1 && std::abs(found.right() - target.right()) <= 1
                     && std::abs(found.top() - target.top()) <= 1 && std::abs(found.bottom() - target.bottom()) <= 1,
                 qPrintable(QStringLiteral("picture at %1,%2 %3x%4")
                                .arg(found.x()).arg(found.y()).arg(found.width()).arg(found.height())));
        // The rest is the dark ground, with the caption written below.
        QCOMPARE(painted.pixelColor(2, 2), DARK);
        QCOMPARE(painted.pixelColor(painted.width() - 3, painted.height() - 3), DARK);
        // The caption band starts 38 above the bottom edge and is 30 high, so it lies wholly
        // inside the 44 kept free of the picture.
        const QRect caption(16, painted.height() - 38, painted.width() - 32, 30);
        QVERIFY(count_colour(painted, CAPTION_TEXT, caption) > 0);
        // No caption-coloured pixel above the band means that the text does not run into the
        // picture area.
        QCOMPARE(count_colour(painted, CAPTION_TEXT, QRect(0, 0, painted.width(), caption.top())), 0);
    }

    // Each row gives the number of pictures, the index opened at, one key, and the index expected
    // after it. With three pictures, Right from 2 wraps to 0 and Left from 0 wraps to 2.
    void keys_step_and_wrap_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("shown");
        QTest::newRow("Right") << 3 << 0 << int(Qt::Key_Right) << 1;
        QTest::newRow("Right after the last") << 3 << 2 << int(Qt::Key_Right) << 0;
        QTest::newRow("Down after the last") << 3 << 2 << int(Qt::Key_Down) << 0;
        QTest::newRow("Space after the last") << 3 << 2 << int(Qt::Key_Space) << 0;
        QTest::newRow("Left") << 3 << 2 << int(Qt::Key_Left) << 1;
        QTest::newRow("Left before the first") << 3 << 0 << int(Qt::Key_Left) << 2;
        QTest::newRow("Up before the first") << 3 << 0 << int(Qt::Key_Up) << 2;
        // With a single picture every step lands on the same one, and the dialog must neither
        // close nor leave the valid range.
        QTest::newRow("one picture, Right") << 1 << 0 << int(Qt::Key_Right) << 0;
        QTest::newRow("one picture, Space") << 1 << 0 << int(Qt::Key_Space) << 0;
        QTest::newRow("one picture, Left") << 1 << 0 << int(Qt::Key_Left) << 0;
        QTest::newRow("one picture, Up") << 1 << 0 << int(Qt::Key_Up) << 0;
    }
    void keys_step_and_wrap()
    {
        QFETCH(int, count);
        QFETCH(int, start);
        QFETCH(int, key);
        QFETCH(int, shown);
        const Viewer::Items items = pictures(count);
        open(items, start);
        // The first picture is waited for before the key is sent, so with several pictures the
        // colour seen afterwards can only come from the step.
        QTRY_COMPARE(centre_colour(), colours[start]);
        QTest::keyClick(viewer.get(), Qt::Key(key));
        QVERIFY(viewer->isVisible());
        QCOMPARE(viewer->index, shown);
        // The index counts from 0 and the caption from 1, so index 0 of 3 reads "pic1   (1 of 3)".
        QCOMPARE(viewer->caption(),
                 QStringLiteral("pic%1   (%2 of %3)   %4").arg(shown + 1).arg(shown + 1).arg(count).arg(items[shown].second));
        QTRY_COMPARE(centre_colour(), colours[shown]);
    }

    void a_round_trip_comes_back()
    {
        open(pictures(4), 1);
        // Four steps over four pictures go 1, 2, 3, 0, 1; the way back goes 1, 0, 3, 2, 1.
        for (int i = 0; i < 4; ++i)
            QTest::keyClick(viewer.get(), Qt::Key_Right);
        QCOMPARE(viewer->index, 1);
        for (int i = 0; i < 4; ++i)
            QTest::keyClick(viewer.get(), Qt::Key_Up);
        QCOMPARE(viewer->index, 1);
    }

    void empty_list_is_dark_and_lets_keys_through()
    {
        open({}, 0);
        QCOMPARE(viewer->caption(), QString());
        const QImage painted = viewer->grab().toImage();
        // Every pixel has to be the ground colour, so neither a caption nor a loading or error
        // text may be drawn.
        QCOMPARE(count_colour(painted, DARK), painted.width() * painted.height());
        for (const int key : {Qt::Key_Right, Qt::Key_Down, Qt::Key_Space, Qt::Key_Left, Qt::Key_Up}) {
            // The event is built by hand because keyClick does not tell whether it was accepted. A
            // key event starts out accepted, so finding it not accepted shows that the dialog let
            // it pass.
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
            QApplication::sendEvent(viewer.get(), &press);
            QVERIFY2(!press.isAccepted(), qPrintable(QKeySequence(key).toString()));
            QCOMPARE(viewer->index, 0);
        }
        QVERIFY(viewer->isVisible());
        QTest::keyClick(viewer.get(), Qt::Key_Escape);
        QVERIFY(!viewer->isVisible());
        QCOMPARE(viewer->result(), int(QDialog::Rejected));
        QCOMPARE(window->thumbs()->listener_ids().size(), listeners);
    }

    // The counterpart to the empty list: with something to step through, the same key must be
    // accepted and must move the index.
    void navigation_keys_are_taken_with_pictures()
    {
        open(pictures(2), 0);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
        QApplication::sendEvent(viewer.get(), &press);
        QVERIFY(press.isAccepted());
        QCOMPARE(viewer->index, 1);
    }

    void unusable_files_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("missing") << QStringLiteral("missing");
        QTest::newRow("zero bytes") << QStringLiteral("empty");
        QTest::newRow("not a picture") << QStringLiteral("text");
    }
    void unusable_files()
    {
        QFETCH(QString, kind);
        // For the "missing" row nothing is written at this path, so the file does not exist.
        const QString path = dir.filePath(QStringLiteral("bad%1/%2.png").arg(round).arg(kind));
        if (kind == QLatin1String("empty"))
            write_bytes(path, QByteArray());
        else if (kind == QLatin1String("text"))
            write_bytes(path, QByteArrayLiteral("these are notes, not a picture\n"));
        // The good picture sits at index 0 and the bad file at 1, so the one Right at the end
        // wraps round to the good one.
        Viewer::Items items = pictures(1);
        items.emplace_back(kind, path);
        open(items, 1);
        QTRY_VERIFY(count_colour(viewer->grab().toImage(), RED_TEXT) > 0);
        // Once the red text is up, the muted loading text must be gone, and nothing of the
        // neighbouring picture may show in its place.
        const QImage painted = viewer->grab().toImage();
        QCOMPARE(count_colour(painted, colours[0]), 0);
        QCOMPARE(count_colour(painted, MUTED_TEXT), 0);
        const QRect caption(16, painted.height() - 38, painted.width() - 32, 30);
        QCOMPARE(count_colour(painted, RED_TEXT, caption), 0);
        QVERIFY(count_colour(painted, CAPTION_TEXT, caption) > 0);

        // The next picture is shown as usual.
        QTest::keyClick(viewer.get(), Qt::Key_Right);
        QTRY_COMPARE(centre_colour(), colours[0]);
        QCOMPARE(count_colour(viewer->grab().toImage(), RED_TEXT), 0);
    }

    void loading_until_the_picture_arrives()
    {
        const Viewer::Items items = pictures(2);
        // Made before the dialog opens, so that no worker can finish the load before the waiting
        // state has been looked at.
        PoolBlock block(window->thumbs()->workers());
        open(items, 1);
        const QImage waiting = viewer->grab().toImage();
        QVERIFY(count_colour(waiting, MUTED_TEXT, viewer->rect().adjusted(16, 16, -16, -44)) > 0);
        QCOMPARE(count_colour(waiting, colours[1]), 0);
        // Paint events already queued are delivered now, so that those counted below come from the
        // arrival and not from opening.
        QCoreApplication::processEvents();

        // The arrival by itself has the dialog painted again.
        PaintCount paints(viewer.get());
        block.open();
        QVERIFY(window->thumbs()->wait_idle());
        QTRY_VERIFY(window->thumbs()->loading().isEmpty());
        // The count is read before the next grab, since grabbing paints the dialog and would
        // itself raise the count.
        QTRY_VERIFY(paints.count > 0);
        const QImage shown = viewer->grab().toImage();
        QCOMPARE(shown.pixelColor(viewer->rect().center()), colours[1]);
        QCOMPARE(count_colour(shown, MUTED_TEXT), 0);
    }

    void closing_lets_go_of_the_listener_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Esc") << QStringLiteral("esc");
        QTest::newRow("double click") << QStringLiteral("double click");
        QTest::newRow("close button") << QStringLiteral("close");
        QTest::newRow("deleted while open") << QStringLiteral("delete");
    }
    // Each row closes the dialog in another way and expects the hub's listeners to be exactly
    // those from before it opened.
    void closing_lets_go_of_the_listener()
    {
        QFETCH(QString, how);
        const Viewer::Items items = pictures(2);
        const auto before = listener_ids();
        open(items, 0);
        QCOMPARE(window->thumbs()->listener_ids().size(), listeners + 1);
        if (how == QLatin1String("esc"))
            QTest::keyClick(viewer.get(), Qt::Key_Escape);
        else if (how == QLatin1String("double click"))
            QTest::mouseDClick(viewer.get(), Qt::LeftButton, {}, QPoint(30, 30));
        else if (how == QLatin1String("close"))
            QVERIFY(viewer->close());
        else
            viewer.reset();
        // In the last row the dialog is already deleted and there is nothing left to ask for
        // visibility.
        if (viewer)
            QVERIFY(!viewer->isVisible());
        // In the first three rows the dialog object still exists here, so the listener has to go
        // on closing and not only on destruction.
        QCOMPARE(window->thumbs()->listener_ids().size(), listeners);
        QCOMPARE(listener_ids(), before);

        // Loads that finish later go to the window alone, also once the
        // dialog is gone.
        viewer.reset();
        // The large size is asked for again with no dialog left; a listener left behind would
        // still be registered while these loads finish.
        for (const auto& [name, path] : items)
            (void)window->thumbs()->get(path, BIG_PX);
        QVERIFY(window->thumbs()->wait_idle());
        QTRY_VERIFY(window->thumbs()->loading().isEmpty());
        QCOMPARE(listener_ids(), before);
    }

    void size_follows_the_screen()
    {
        open(pictures(1), 0);
        QScreen* screen = window->screen();
        QVERIFY(screen);
        const QRect area = screen->availableGeometry();
        // The products are cut to whole pixels, not rounded: a free area of 1366 by 768 gives 1092
        // by 652.
        QCOMPARE(viewer->size(), QSize(static_cast<int>(area.width() * 0.8), static_cast<int>(area.height() * 0.85)));
    }

    void stepping_asks_only_for_the_picture_stopped_on()
    {
        const Viewer::Items items = pictures(12);
        // Two thumbnails are in memory, as after a grid showed them.
        for (int i = 1; i <= 2; ++i)
            (void)window->thumbs()->get(items[i].second, THUMB_PX);
        QVERIFY(window->thumbs()->wait_idle());
        QTRY_VERIFY(window->thumbs()->loading().isEmpty());
        // Blocked only now, as the two thumbnails above had to load first. From here on every
        // request stays pending and can be inspected.
        PoolBlock block(window->thumbs()->workers());
        open(items, 0);
        for (int i = 0; i < 9; ++i) {
            QTest::keyClick(viewer.get(), Qt::Key_Right);
            // Painted after each step, as holding the key down would; what
            // memory holds is shown on the way.
            const QImage painted = viewer->grab().toImage();
            // Step i lands on picture i + 1, so the first two steps reach the pictures held in
            // memory and show them at once; from the third on only the loading text can be
            // painted.
            if (i < 2)
                QCOMPARE(painted.pixelColor(viewer->rect().center()), colours[i + 1]);
            else
                QVERIFY(count_colour(painted, MUTED_TEXT, viewer->rect().adjusted(16, 16, -16, -44)) > 0);
        }
        QCOMPARE(viewer->index, 9);
        // Keys coming fast ask for nothing, at any size: a decode for every
        // picture passed would hold back the one stopped on, which is asked
        // for a moment later. Its thumbnail is not at hand and is not
        // decoded beside it.
        QCOMPARE(window->thumbs()->loading(), QSet<ThumbKey>());
        // The request comes after a short pause, hence the waiting compare. The set must hold the
        // large size of picture 9 and nothing else.
        QTRY_COMPARE(window->thumbs()->loading(), (QSet<ThumbKey>{{items[9].second, BIG_PX}}));

        QTest::keyClick(viewer.get(), Qt::Key_Left);
        viewer->repaint();
        // Moving on to picture 8 takes the request for 9 back: it is no longer pending, and
        // further down it is not held either, although the workers were let run.
        QTRY_COMPARE(big_pending(), (QSet<ThumbKey>{{items[8].second, BIG_PX}}));
        block.open();
        QTRY_COMPARE(viewer->grab().toImage().pixelColor(viewer->rect().center()), colours[8]);
        QVERIFY(window->thumbs()->wait_idle());
        QTRY_VERIFY(window->thumbs()->loading().isEmpty());
        QVERIFY(window->thumbs()->holds({items[8].second, BIG_PX}));
        QVERIFY(!window->thumbs()->holds({items[9].second, BIG_PX}));
        QVERIFY(!window->thumbs()->holds({items[3].second, BIG_PX}));

        // A picture passed by is loaded large when come back to.
        for (int i = 0; i < 5; ++i)
            QTest::keyClick(viewer.get(), Qt::Key_Left);
        // Five steps back from 8 end on 3, which was passed on the way out without being loaded
        // large.
        QCOMPARE(viewer->index, 3);
        QTRY_VERIFY(window->thumbs()->holds({items[3].second, BIG_PX}));
    }

    // Holding a key down comes as repeats; the last release is the key let
    // go, and the picture stopped on is asked for at once. A single press
    // waits its moment, as another may follow.
    void letting_go_of_a_held_key_asks_at_once()
    {
        const Viewer::Items items = pictures(8);
        PoolBlock block(window->thumbs()->workers());
        open(items, 0);
        // Sends one press or release with the auto-repeat flag chosen by the caller, then paints
        // at once, so that a request made while painting would show in the checks too.
        const auto key = [&](QEvent::Type type, bool repeat) {
            QKeyEvent event(type, Qt::Key_Right, Qt::NoModifier, QString(), repeat);
            QApplication::sendEvent(viewer.get(), &event);
            viewer->repaint();
        };
        key(QEvent::KeyPress, false);
        key(QEvent::KeyRelease, false);
        QCOMPARE(big_pending(), QSet<ThumbKey>());
        key(QEvent::KeyPress, false);
        // A held key arrives here as pairs of release and press, both flagged as repeats. The
        // first two presses bring the index to 2 and the four repeats to 6.
        for (int i = 0; i < 4; ++i) {
            key(QEvent::KeyRelease, true);
            key(QEvent::KeyPress, true);
        }
        QCOMPARE(viewer->index, 6);
        QCOMPARE(big_pending(), QSet<ThumbKey>());
        key(QEvent::KeyRelease, false);
        // Compared without waiting: the request must already be there when the unflagged release
        // has been handled. The release after the single press above asked for nothing, as no
        // repeat came before it.
        QCOMPARE(big_pending(), (QSet<ThumbKey>{{items[6].second, BIG_PX}}));
        block.open();
        QTRY_COMPARE(centre_colour(), colours[6]);
    }

    void a_thumbnail_on_disk_stands_in_for_the_large_picture()
    {
        const Viewer::Items items = pictures(2);
        // Both read once at the small size, so the disk cache holds them; the
        // second is dropped from memory, as the cache does with pictures not
        // shown for long.
        for (const auto& [name, path] : items)
            (void)window->thumbs()->get(path, THUMB_PX);
        QVERIFY(window->thumbs()->wait_idle());
        QTRY_VERIFY(window->thumbs()->loading().isEmpty());
        window->thumbs()->forget(items[1].second);
        // The test rests on this: out of memory, but still in the disk cache.
        QVERIFY(ThumbHub::thumb_on_disk(items[1].second));
        PoolBlock block(window->thumbs()->workers());
        open(items, 1);
        viewer->repaint();
        // The small file is cheap to read: it is asked for beside the large picture.
        QCOMPARE(window->thumbs()->loading(),
                 (QSet<ThumbKey>{{items[1].second, BIG_PX}, {items[1].second, THUMB_PX}}));
        block.open();
        // Both sizes have the same colour, so this holds as soon as either one is painted.
        QTRY_COMPARE(centre_colour(), colours[1]);
    }

    // A clicked position of -1 stands for an id that the container does not hold. The list names
    // positions whose records are erased, and the last two columns are the index opened at and the
    // number of pictures left.
    void view_pictures_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<int>("clicked");
        QTest::addColumn<QStringList>("without_record");
        QTest::addColumn<int>("shown");
        QTest::addColumn<int>("count");
        QTest::newRow("scene pictures, third") << QStringLiteral("scene") << 2 << QStringList{} << 2 << 4;
        QTest::newRow("Unsorted, first") << QStringLiteral("unsorted") << 0 << QStringList{} << 0 << 4;
        QTest::newRow("a stale id opens at the first")
            << QStringLiteral("scene") << -1 << QStringList{} << 0 << 4;
        // Without positions 0 and 2, pictures 1 and 3 remain. The clicked one, at 3, therefore
        // opens at index 1 of 2.
        QTest::newRow("ids without a record are skipped")
            << QStringLiteral("scene") << 3 << QStringList{"0", "2"} << 1 << 2;
        QTest::newRow("the main picture alone") << QStringLiteral("main") << 0 << QStringList{} << 0 << 1;
    }
    void view_pictures()
    {
        QFETCH(QString, where);
        QFETCH(int, clicked);
        QFETCH(QStringList, without_record);
        QFETCH(int, shown);
        QFETCH(int, count);
        // "unsorted" is a container name by itself; the others carry the scene's id, as in
        // "scene:" followed by the id.
        const QString container = where == QLatin1String("unsorted") ? where : where + QLatin1Char(':') + sid;
        const Viewer::Items made = pictures(where == QLatin1String("main") ? 1 : 4);
        QStringList files;
        for (const auto& [name, path] : made)
            files << path;
        board().add_files(container, files);
        window->refresh_all();
        const QStringList ids = board().container_ids(container);
        QCOMPARE(ids.size(), files.size());
        QStringList expected_paths;
        // Only the picture's record is erased, not its id in the container. The paths expected
        // rely on the ids coming in the order the files were added.
        for (int i = 0; i < ids.size(); ++i) {
            if (without_record.contains(QString::number(i)))
                board().data["pictures"].erase(ss(ids[i]));
            else
                expected_paths << files[i];
        }
        const QString pid = clicked < 0 ? QStringLiteral("no-such-picture") : ids[clicked];

        // Read and driven from inside the dialog's own loop, then closed.
        struct Seen
        {
            bool modal = false;
            QStringList paths;
            QStringList names;
            QList<int> steps;
        } seen;
        // The call that opens the dialog blocks until it closes, so this is queued beforehand and
        // runs inside the dialog's loop. It only collects: a failed check in here would leave the
        // lambda with the dialog still open, so the checks follow after the call.
        QTimer::singleShot(0, window.get(), [&] {
            auto* open = window->findChild<Viewer*>();
            if (!open)
                return;
            seen.modal = QApplication::activeModalWidget() == open;
            for (const auto& [name, path] : open->items) {
                seen.names << name;
                seen.paths << path;
            }
            seen.steps << open->index;
            QTest::keyClick(open, Qt::Key_Right);
            seen.steps << open->index;
            QTest::keyClick(open, Qt::Key_Right);
            seen.steps << open->index;
            QTest::keyClick(open, Qt::Key_Escape);
        });
        // Should the dialog not close, this ends it rather than the test hanging.
        QTimer::singleShot(10000, window.get(), [this] {
            if (auto* open = window->findChild<Viewer*>())
                open->reject();
        });
        window->view_pictures(container, pid);

        QVERIFY(seen.modal);
        QCOMPARE(seen.paths, expected_paths);
        QCOMPARE(seen.names.size(), count);
        for (int i = 0; i < count; ++i)
            QCOMPARE(seen.names[i], QFileInfo(expected_paths[i]).completeBaseName());
        // Two steps on from the start, wrapping: 2, 3, 0 for the third of four, and 1, 0, 1 for
        // the second of two.
        QCOMPARE(seen.steps, (QList<int>{shown, (shown + 1) % count, (shown + 2) % count}));
        // When the call returns, the dialog must be deleted and not merely hidden.
        QCOMPARE(window->findChild<Viewer*>(), nullptr);
        QCOMPARE(window->thumbs()->listener_ids().size(), listeners);
    }

    void view_pictures_of_a_container_emptied_meanwhile_opens_nothing()
    {
        const Viewer::Items made = pictures(1);
        board().add_files(QStringLiteral("unsorted"), {made[0].second});
        const QString pid = board().container_ids(QStringLiteral("unsorted")).value(0);
        QVERIFY(!pid.isEmpty());
        board().remove(QStringLiteral("unsorted"), {pid});
        bool opened = false;
        // Should a dialog open after all, it is noted and closed, so that the call below returns
        // and the test can fail.
        QTimer::singleShot(0, window.get(), [&] {
            if (auto* open = window->findChild<Viewer*>()) {
                opened = true;
                open->reject();
            }
        });
        window->view_pictures(QStringLiteral("unsorted"), pid);
        QVERIFY(!opened);
        QCOMPARE(window->findChild<Viewer*>(), nullptr);
        QCOMPARE(window->thumbs()->listener_ids().size(), listeners);
    }

    // A picture that cannot be shown says why: a file that is there but
    // cannot be read is not called missing.
    void an_unusable_picture_says_why()
    {
        const QString broken = dir.filePath(QStringLiteral("broken.png"));
        // The bytes begin with the PNG signature but no image follows, so the file exists and
        // looks like a picture without being readable as one.
        write_bytes(broken, QByteArray("\x89PNG\r\n\x1a\n not really a picture"));
        const QString gone = dir.filePath(QStringLiteral("gone.png"));
        // Both reach the viewer as a picture that could not be made.
        for (const QString& path : {broken, gone}) {
            // The result stays empty while the load is under way. A finished load that failed
            // gives a value holding a null picture, which is how the two cases are told apart.
            QTRY_VERIFY(window->thumbs()->get(path, THUMB_PX).has_value());
            QVERIFY(window->thumbs()->get(path, THUMB_PX)->isNull());
        }
        QCOMPARE(unusable_picture_text(broken),
                 QStringLiteral("Picture file could not be read (the file exists):\n") + broken);
        QCOMPARE(unusable_picture_text(gone), QStringLiteral("Picture file not found:\n") + gone);
        // A folder exists at this path but is not a file, so it counts as not found.
        QCOMPARE(unusable_picture_text(dir.path()), QStringLiteral("Picture file not found:\n") + dir.path());
    }

    // A clip plays where a picture would show: its position advances along
    // the bar, Space pauses and resumes it, and stepping to a picture stops it
    // and takes the bar away; the arrows still step.
    void a_clip_plays_and_stops_when_left()
    {
        const QString path = dir.filePath(QStringLiteral("clip%1.webm").arg(round));
        QVERIFY2(write_clip(path, 3), "ffmpeg (scripts/test installs it) makes the clip");
        Viewer::Items items = pictures(1);
        items.emplace_back(QStringLiteral("clip"), path);
        open(items, 1);
        QTRY_VERIFY(viewer->clip());
        auto* bar = viewer->findChild<QSlider*>(QStringLiteral("clipPosition"));
        QVERIFY(bar && bar->isVisible());
        // The bar counts in milliseconds, so a clip of three seconds ends at 3000.
        QCOMPARE(bar->maximum(), 3000);
        QTRY_VERIFY_WITH_TIMEOUT(viewer->clip() && viewer->clip()->position() > 400, 15000);
        QTRY_VERIFY(bar->value() > 0);
        QVERIFY(viewer->clip_error().isEmpty());

        QTest::keyClick(viewer.get(), Qt::Key_Space);
        // On a clip Space must not step as it does on a picture; the index stays where it was.
        QCOMPARE(viewer->index, 1);
        QCOMPARE(viewer->clip()->playbackState(), QMediaPlayer::PausedState);
        const qint64 paused_at = viewer->clip()->position();
        QTest::qWait(300);
        // A clip still playing would move on by about 300 in this wait; less than 100 leaves room
        // for a position reported late.
        QVERIFY(viewer->clip()->position() - paused_at < 100);
        QTest::keyClick(viewer.get(), Qt::Key_Space);
        QCOMPARE(viewer->clip()->playbackState(), QMediaPlayer::PlayingState);

        QTest::keyClick(viewer.get(), Qt::Key_Right);
        QCOMPARE(viewer->index, 0);
        // The dialog reports no current clip once it has been left, while the player object stays
        // its child and must be stopped.
        QCOMPARE(viewer->clip(), nullptr);
        auto* player = viewer->findChild<QMediaPlayer*>();
        QVERIFY(player && player->playbackState() == QMediaPlayer::StoppedState);
        QVERIFY(!bar->isVisible());
        QTRY_COMPARE(centre_colour(), colours[0]);
        // Back on the clip, it plays again from its start.
        QTest::keyClick(viewer.get(), Qt::Key_Left);
        QTRY_VERIFY(viewer->clip() && viewer->clip()->playbackState() == QMediaPlayer::PlayingState);
        QVERIFY(bar->isVisible());
    }

private:
    // The board belongs to the window, so the reference is good only until cleanup.
    Board& board() { return *window->board(); }

    // `count` one-coloured PNG files named pic1, pic2 ...; their colours in `colours`.
    Viewer::Items pictures(int count)
    {
        Viewer::Items items;
        // The list is replaced on each call and the paths repeat within a round, so a second call
        // in the same test would overwrite both the files and the colours expected so far.
        colours.clear();
        for (int i = 0; i < count; ++i) {
            // Hue steps by 47 and brightness by 13, which keeps neighbours well apart: picture 0
            // has hue 0 and value 90, picture 8 has hue 376 % 360 = 16 and value 194. Going
            // through rgb() gives a colour in RGB form, as a colour made from HSV does not compare
            // equal to a pixel read from an image.
            const QColor colour(QColor::fromHsv((i * 47) % 360, 200, 90 + (i * 13) % 120).rgb());
            const QString path = dir.filePath(QStringLiteral("pics%1/pic%2.png").arg(round).arg(i + 1));
            // Only a warning, because QVERIFY returns without a value and cannot be used in a
            // function that returns one.
            if (!write_png(path, colour))
                qWarning("could not write %s", qPrintable(path));
            colours << colour;
            items.emplace_back(QStringLiteral("pic%1").arg(i + 1), path);
        }
        return items;
    }

    void open(const Viewer::Items& items, int start)
    {
        viewer = std::make_unique<Viewer>(window.get(), window->thumbs(), window->picture_prompts(), items, start);
        // Shown without a loop of its own, so control comes back and the test can drive the dialog
        // directly.
        viewer->show();
        QVERIFY(QTest::qWaitForWindowExposed(viewer.get()));
    }

    // Each call paints the dialog afresh, so a waiting compare sees the present state on every
    // try. The centre lies inside the picture when one is shown.
    QColor centre_colour() const { return viewer->grab().toImage().pixelColor(viewer->rect().center()); }

    std::vector<int> listener_ids() const { return window->thumbs()->listener_ids(); }

    // Leaves thumbnail requests out, so that a test can check the large loads whatever is asked
    // for at the small size.
    QSet<ThumbKey> big_pending() const
    {
        QSet<ThumbKey> out;
        for (const ThumbKey& key : window->thumbs()->loading())
            if (key.px > THUMB_PX)
                out.insert(key);
        return out;
    }

    DialogsOverride answering;
    // Shared by all rounds and removed with the test object. It is declared before the settings,
    // window and dialog, so it is destroyed after them.
    QTemporaryDir dir;
    int round = 0;
    std::unique_ptr<QSettings> settings;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<Viewer> viewer;
    QString sid;
    // Listeners counted in init before a dialog is open; an open dialog with pictures adds one,
    // and closing it must bring the count back to this.
    std::size_t listeners = 0;
    QList<QColor> colours;
};

// Supplies the application object that widgets need. The include after it brings in the generated
// code for the Q_OBJECT class, which is needed here because the class is declared in a source file
// and not in a header.
QTEST_MAIN(TestViewer)
#include "test_viewer.moc"
