/*
 * Drives the main picture box of a real MainWindow with synthetic mouse, key, drag and menu input,
 * and checks the result on the board, in the status bar and in grabbed pixels. A picture sits in a
 * container named by a prefix and the scene id: `main:` for the box, `scene:` for the pictures
 * below it, while `unsorted` belongs to no scene. Tests fill these through add, which refreshes
 * the window as well; a direct change to the board needs refresh_all before the box is looked at.
 * The file dialog is replaced by a handler that notes its title in `asked` and returns `answer`,
 * so an empty `asked` shows that no file was asked for.
 */
#include "common/events.h"
#include "common/window_parts.h"
#include "theme.h"
#include "thumbs.h"
#include "widgets/mainpicture.h"
#include "window/dialogs.h"
#include "window/mainwindow.h"
#include "window/smallparts.h"

#include <QClipboard>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QStatusBar>
#include <QTemporaryDir>

class TestMainPicture : public QObject
{
    Q_OBJECT

private slots:
    // QtTest runs this before each test function and again before each data row. The counter gives
    // the first run s1.ini and Board1, the second s2.ini and Board2, so nothing carries over
    // although the temporary folder is shared. If a check fails here, the test itself is not run.
    void init()
    {
        answering->warn = [](QWidget*, const QString&, const QString&) {};
        asked.clear();
        answer.clear();
        // The handler reads `answer` when it is called, not when it is set, so a test may fill the
        // list later. Left empty, it returns no files, but the title is still noted.
        answering->files = [this](QWidget*, const QString& title, const QString&, const QString&) {
            asked << title;
            return answer;
        };
        settings = std::make_unique<QSettings>(dir.filePath(QStringLiteral("s%1.ini").arg(++round)), QSettings::IniFormat);
        // The window gets a plain pointer to the settings, so they have to outlive it.
        window = std::make_unique<MainWindow>(dir.filePath(QStringLiteral("Board%1").arg(round)), settings.get());
        window->show();
        // Grabs and mouse events need a window that is really on screen with its layout done.
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        sid = window->open_scene_id();
        QVERIFY(!sid.isEmpty());
        box = window->findChild<MainPicture*>();
        QCOMPARE(box, ui(window).main_pic());
    }
    // The window has to go before the next init replaces the settings it points to. From here
    // until then `box` points to a deleted widget.
    void cleanup() { window.reset(); }

    void frame_without_a_picture()
    {
        // No scene: the dashed frame and nothing inside it.
        board().delete_scene(qs(board().data["scenes"][1]["id"]));
        board().delete_scene(sid);
        window->refresh_all();
        QVERIFY(box->sid.isEmpty());
        QImage painted = box->grab().toImage();
        QCOMPARE(top_edge(painted, muted), QStringLiteral("dashed"));
        QVERIFY(bare_inside(painted));

        // A scene without a main picture: the same frame, and an invitation.
        QVERIFY(board().undo());
        // Each undo takes back one of the two deletions, so it takes both calls to have the scenes
        // back.
        QVERIFY(board().undo());
        window->refresh_all();
        QCOMPARE(box->sid, window->open_scene_id());
        painted = box->grab().toImage();
        QCOMPARE(top_edge(painted, muted), QStringLiteral("dashed"));
        // One pixel of another colour inside the frame is enough for bare_inside to fail, so this
        // holds for any text without depending on the font.
        QVERIFY(!bare_inside(painted));

        // A drag it can take turns the frame solid cyan, two pixels wide.
        const QStringList ids = add(QStringLiteral("unsorted"), {picture(QStringLiteral("one"), Qt::red)});
        // The test keeps ownership of the data here, because it must stay alive from drag_over
        // until the drag has left the box.
        std::unique_ptr<QMimeData> data(window->make_mime(QStringLiteral("unsorted"), ids));
        QVERIFY(drag_over(box, box->rect().center(), data.get()));
        painted = box->grab().toImage();
        QCOMPARE(top_edge(painted, cyan), QStringLiteral("solid"));
        const int x = painted.width() / 2;
        QCOMPARE(painted.pixelColor(x, 0), cyan);
        QCOMPARE(painted.pixelColor(x, 1), cyan);
        // Rows 0 and 1 alone would also be cyan in a thicker frame; the bare panel in row 2 is
        // what limits the line to two pixels.
        QCOMPARE(painted.pixelColor(x, 2), panel);
        drag_leave(box);
        QCOMPARE(top_edge(box->grab().toImage(), muted), QStringLiteral("dashed"));
        // Hovering must not change the board: the main container is still empty after the drag has
        // left.
        QCOMPARE(board().container_ids(QStringLiteral("main:") + sid), QStringList());
    }

    void picture_states_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QColor>("middle");
        QTest::newRow("ready") << QStringLiteral("ready") << QColor(30, 200, 120);
        QTest::newRow("file missing") << QStringLiteral("missing") << QColor(QStringLiteral("#e06c6c"));
        QTest::newRow("loading") << QStringLiteral("loading") << QColor(QLatin1String(MUTED));
    }
    // The three states differ only in preparation: "missing" deletes the file once the board knows
    // it, "ready" and "missing" wait for the thumbnail service, and "loading" grabs the box
    // without waiting.
    void picture_states()
    {
        QFETCH(QString, state);
        QFETCH(QColor, middle);
        const QString path = picture(QStringLiteral("main"), QColor(30, 200, 120), QSize(400, 300));
        board().add_files(QStringLiteral("main:") + sid, {path});
        if (state == QLatin1String("missing"))
            QVERIFY(QFile::remove(path));
        window->refresh_all();
        QCOMPARE(box->pid(), board().container_ids(QStringLiteral("main:") + sid).value(0));
        // Waiting in the "loading" row would give the picture time to arrive and replace the very
        // thing the row wants to see.
        if (state != QLatin1String("loading")) {
            // Painting asks for the large picture first, then the thumbnail.
            QCoreApplication::processEvents();
            // This has to come true for the missing file too, so the service must hold an entry
            // for a picture it could not read.
            QTRY_VERIFY(window->thumbs()->get(path, BIG_PX).has_value());
            QTRY_VERIFY(window->thumbs()->get(path, THUMB_PX).has_value());
        }
        const QImage painted = box->grab().toImage();
        QCOMPARE(top_edge(painted, line), QStringLiteral("solid"));
        // The middle half of the width and the middle third of the height, which keeps the frame
        // out of the count. A grab of 400 by 300 gives x from 100 to 299 and y from 100 to 199.
        const QRect centre(painted.width() / 4, painted.height() / 3, painted.width() / 2, painted.height() / 3);
        QVERIFY2(count_colour(painted, middle, centre) > 0, qPrintable(middle.name()));
        // Only a loaded picture is sure to cover the exact centre; a text may have a gap there, so
        // the other states are content with some pixels of their colour.
        if (state == QLatin1String("ready"))
            QCOMPARE(painted.pixelColor(painted.rect().center()), middle);
    }

    void a_click_on_the_empty_box_chooses_the_main_picture()
    {
        const QString path = picture(QStringLiteral("chosen"), Qt::blue);
        answer = {path};
        // A press that moves away is not a click.
        const auto caught = drag_with_mouse(box, box, box->rect().center());
        QVERIFY(!caught->drag);
        QTRY_VERIFY(caught->timer_ran);
        QCOMPARE(asked, QStringList());

        QTest::mouseClick(box, Qt::LeftButton, {}, box->rect().center());
        QCOMPARE(asked, QStringList{"Add pictures to Scene 1 (main picture)"});
        const QString main = board().container_ids(QStringLiteral("main:") + sid).value(0);
        QCOMPARE(board().pic_path(main), path);
        QCOMPARE(box->pid(), main);

        // With a picture in it, a click opens nothing.
        QTest::mouseClick(box, Qt::LeftButton, {}, box->rect().center());
        // The one entry is from the first click; a second dialog would have made it two.
        QCOMPARE(asked.size(), 1);
    }

    // The drag offers copying only, so a target in another program cannot ask for the file to be
    // moved away. For the application's own grids the data also carries a JSON object with the
    // source container and the picture ids.
    void dragging_the_main_picture_out()
    {
        const QString main = add(QStringLiteral("main:") + sid, {picture(QStringLiteral("main"), Qt::green)}).value(0);
        const auto caught = drag_with_mouse(box, box, box->rect().center());
        QVERIFY2(caught->drag, "no drag started");
        QCOMPARE(caught->drag->supportedActions(), Qt::DropActions(Qt::CopyAction));
        const QJsonObject payload = QJsonDocument::fromJson(caught->drag->mimeData()->data(MIME)).object();
        QCOMPARE(payload.value(QStringLiteral("source")).toString(), QStringLiteral("main:") + sid);
        QCOMPARE(payload.value(QStringLiteral("ids")).toArray(), QJsonArray{main});
        QTRY_VERIFY(caught->timer_ran);
        // The release that ends the gesture is not a click.
        QCOMPARE(asked, QStringList());
        QCOMPARE(box->pid(), main);
    }

    // M starts as the main picture, O in the scene and U in Unsorted. A new main picture does not
    // throw the old one out: M goes to the front of the scene's pictures, which gives M, O. With
    // Ctrl, U stays in Unsorted as well.
    void drops_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<bool>("ctrl");
        QTest::addColumn<QString>("main");
        QTest::addColumn<QStringList>("unsorted");
        QTest::addColumn<QStringList>("scene");
        QTest::addColumn<QString>("message");
        QTest::newRow("its own picture back") << QStringLiteral("main") << false << QStringLiteral("M") << QStringList{"U"}
                                              << QStringList{"O"} << QStringLiteral("That picture is already there");
        QTest::newRow("from Unsorted") << QStringLiteral("unsorted") << false << QStringLiteral("U") << QStringList{}
                                       << QStringList{"M", "O"} << QStringLiteral("Moved 1 picture(s) to Scene 1 (main picture)");
        QTest::newRow("copied with ctrl") << QStringLiteral("unsorted") << true << QStringLiteral("U") << QStringList{"U"}
                                          << QStringList{"M", "O"} << QStringLiteral("Copied 1 picture(s) to Scene 1 (main picture)");
    }
    void drops()
    {
        QFETCH(QString, source);
        QFETCH(bool, ctrl);
        QFETCH(QString, main);
        QFETCH(QStringList, unsorted);
        QFETCH(QStringList, scene);
        QFETCH(QString, message);
        QMap<QString, QString> id;
        id[QStringLiteral("M")] = add(QStringLiteral("main:") + sid, {picture(QStringLiteral("M"), Qt::red)}).value(0);
        id[QStringLiteral("O")] = add(QStringLiteral("scene:") + sid, {picture(QStringLiteral("O"), Qt::green)}).value(0);
        id[QStringLiteral("U")] = add(QStringLiteral("unsorted"), {picture(QStringLiteral("U"), Qt::blue)}).value(0);
        const auto steps = board().undo_stack.size();
        const QString from = source == QLatin1String("main") ? QStringLiteral("main:") + sid : source;
        // The data is handed over to drop_on; nothing in this test frees it.
        drop_on(box, box->rect().center(), window->make_mime(from, {id[source == QLatin1String("main") ? "M" : "U"]}),
                ctrl ? Qt::ControlModifier : Qt::NoModifier);

        const auto names = [&](const QString& container) {
            QStringList out;
            // Ids are turned back into letters by a reverse lookup. An id that is not in the map
            // gives an empty name, so an unexpected picture shows up as a mismatch. The copied U
            // has to keep its id for the "copied with ctrl" row to pass.
            for (const QString& pid : board().container_ids(container))
                out << id.key(pid);
            return out;
        };
        QCOMPARE(names(QStringLiteral("main:") + sid), QStringList{main});
        QCOMPARE(names(QStringLiteral("unsorted")), unsorted);
        QCOMPARE(names(QStringLiteral("scene:") + sid), scene);
        QCOMPARE(window->statusBar()->currentMessage(), message);
        // A drop that changes nothing must leave no undo step, and a replacement must be a single
        // one, although it changes the main picture, the scene and perhaps Unsorted together.
        QCOMPARE(board().undo_stack.size(), steps + (main == QLatin1String("M") ? 0u : 1u));
    }

    void delete_keys_data() { delete_keys_table(); }
    // The key takes the picture out of the box but keeps it in the scene, in front of the others.
    // A second press finds the box empty and must add no undo step.
    void delete_keys()
    {
        QFETCH(int, key);
        const QString main = add(QStringLiteral("main:") + sid, {picture(QStringLiteral("M"), Qt::red)}).value(0);
        const QString other = add(QStringLiteral("scene:") + sid, {picture(QStringLiteral("O"), Qt::green)}).value(0);
        QTest::keyClick(box, Qt::Key(key));
        QCOMPARE(board().container_ids(QStringLiteral("main:") + sid), QStringList());
        QCOMPARE(board().container_ids(QStringLiteral("scene:") + sid), (QStringList{main, other}));
        const auto steps = board().undo_stack.size();
        QTest::keyClick(box, Qt::Key(key));
        QCOMPARE(board().undo_stack.size(), steps);
        QCOMPARE(board().container_ids(QStringLiteral("scene:") + sid), (QStringList{main, other}));
    }

    void menus_data()
    {
        QTest::addColumn<bool>("with_picture");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("with a picture") << true
                                        << QStringList{"View", "Show in folder", "Copy file path", "Replace...", "--",
                                                       "Move it down to the pictures", "Remove main picture (file stays on disk)"};
        QTest::newRow("without") << false << QStringList{"Choose a picture..."};
    }
    void menus()
    {
        QFETCH(bool, with_picture);
        QFETCH(QStringList, shown);
        if (with_picture)
            add(QStringLiteral("main:") + sid, {picture(QStringLiteral("M"), Qt::red)});
        // The caller owns the menu that menu_for returns. The entries are read without opening it,
        // so no event loop has to be ended.
        const std::unique_ptr<QMenu> menu(box->menu_for());
        QCOMPARE(entries(menu.get()), shown);
    }

    void menu_commands()
    {
        const QString path = picture(QStringLiteral("M"), Qt::red);
        const QString main = add(QStringLiteral("main:") + sid, {path}).value(0);
        std::unique_ptr<QMenu> menu(box->menu_for());
        entry(menu.get(), QStringLiteral("Copy file path"))->trigger();
        QCOMPARE(QGuiApplication::clipboard()->text(), path);
        entry(menu.get(), QStringLiteral("Remove main picture (file stays on disk)"))->trigger();
        QCOMPARE(board().container_ids(QStringLiteral("main:") + sid), QStringList());
        // The menu command goes further than the delete key: the picture leaves the scene
        // altogether instead of moving down to its pictures.
        QCOMPARE(board().scene_all_ids(sid), QStringList());
        QVERIFY(QFileInfo::exists(path));

        // The first menu was built for a filled box, so a new one is needed to get the entry of
        // the empty box.
        menu.reset(box->menu_for());
        entry(menu.get(), QStringLiteral("Choose a picture..."))->trigger();
        QCOMPARE(asked, QStringList{"Add pictures to Scene 1 (main picture)"});
    }

private:
    Board& board() { return *window->board(); }

    // Adds the files to a container and lets the window show them; their ids.
    QStringList add(const QString& container, const QStringList& paths)
    {
        // New ids are found by comparing contents, not positions, so the result is right wherever
        // the container puts them. A picture that was there before is not returned.
        const QStringList before = board().container_ids(container);
        board().add_files(container, paths);
        window->refresh_all();
        QStringList added;
        for (const QString& pid : board().container_ids(container))
            if (!before.contains(pid))
                added << pid;
        return added;
    }

    QString picture(const QString& name, const QColor& colour, QSize size = QSize(40, 30))
    {
        // Names must be unique only within one round, as the round is part of the folder:
        // pics3/one.png in the third. An empty path means that the file could not be written.
        const QString path = dir.filePath(QStringLiteral("pics%1/%2.png").arg(round).arg(name));
        return write_png(path, colour, size) ? path : QString();
    }

    // Whether a pixel is `ink` laid over `base`, fully or in part, as the
    // smoothed edge of a one-pixel line is.
    static bool tinted(const QColor& pixel, const QColor& base, const QColor& ink)
    {
        const int p[] = {pixel.red(), pixel.green(), pixel.blue()};
        const int b[] = {base.red(), base.green(), base.blue()};
        const int i[] = {ink.red(), ink.green(), ink.blue()};
        // Both start outside the accepted range, so the first channel that gives a share sets them
        // both.
        double low = 2;
        double high = -1;
        for (int c = 0; c < 3; ++c) {
            // Where ink and base agree, a channel says nothing about the share and would divide by
            // zero; the pixel must simply have that same value.
            if (i[c] == b[c]) {
                if (p[c] != b[c])
                    return false;
                continue;
            }
            // With base (20, 20, 20), ink (120, 220, 70) and pixel (70, 120, 45) the shares are
            // 50/100, 100/200 and 25/50, all 0.5, so the pixel counts as half covered. A pixel
            // (70, 20, 45) gives 0 in the second channel and is refused.
            const double share = double(p[c] - b[c]) / double(i[c] - b[c]);
            low = std::min(low, share);
            high = std::max(high, share);
        }
        // At least about a third of the ink must be there, a little over the whole is allowed for
        // rounding, and the channels must agree closely, or the pixel is some other colour.
        return low >= 0.3 && high <= 1.05 && high - low <= 0.08;
    }

    // The straight part of the box's top edge, read on its second row:
    // "solid" when every column carries the pen, "dashed" when the pen
    // alternates with the bare panel, "other" for anything else.
    QString top_edge(const QImage& image, const QColor& pen) const
    {
        int ink = 0;
        int bare = 0;
        // Twenty columns at each end are left out because of the corners, so the image must be
        // more than 40 pixels wide for anything to be read.
        for (int x = 20; x < image.width() - 20; ++x) {
            const QColor pixel = image.pixelColor(x, 1);
            // The bare panel must be tested first: its share of ink is 0, which tinted refuses,
            // and the gap in a dashed line would end the loop as "other".
            if (pixel == panel)
                ++bare;
            else if (tinted(pixel, panel, pen))
                ++ink;
            else
                return QStringLiteral("other");
        }
        // 300 inked and 200 bare columns are "dashed"; 200 inked and 300 bare are "other", so a
        // few stray marks do not pass for a frame.
        return bare == 0 ? QStringLiteral("solid") : ink > bare ? QStringLiteral("dashed") : QStringLiteral("other");
    }

    // Whether the inside of the box is the bare panel colour.
    bool bare_inside(const QImage& image) const
    {
        // The inset of 12 pixels leaves out the frame and its corners. A grab of 100 by 80 leaves
        // 76 by 56, and all 4256 pixels must match.
        const QRect inside = image.rect().adjusted(12, 12, -12, -12);
        return count_colour(image, panel, inside) == inside.width() * inside.height();
    }

    const QColor muted{QLatin1String(MUTED)};
    const QColor cyan{QLatin1String(CYAN)};
    const QColor panel{QLatin1String(PANEL2)};
    const QColor line{QLatin1String(LINE)};

    DialogsOverride answering;
    // Members are destroyed in reverse order, so the window goes first, then the settings, and the
    // folder with their files last.
    QTemporaryDir dir;
    int round = 0;
    std::unique_ptr<QSettings> settings;
    std::unique_ptr<MainWindow> window;
    // Belongs to the window and is valid only between init and cleanup.
    MainPicture* box = nullptr;
    QString sid;
    QStringList asked;
    QStringList answer;
};

QTEST_MAIN(TestMainPicture)
#include "test_main_picture.moc"
