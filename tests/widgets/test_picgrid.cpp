/*
 * Checks the picture grids of a real MainWindow: the Unsorted tray, the library areas and the
 * grids of the open scene. A test writes picture files, puts them in a board container with add,
 * acts on a grid with real or synthetic input, and compares the board, the undo stack, the status
 * bar, the rows or grabbed pixels. The board changes at once, but a grid may follow only on a
 * later turn of the event loop, which is why rows are often compared with a waiting check.
 * Thumbnails arrive later still, so tests that count model signals or colours call settle first. A
 * timer closes any modal window that a double click opens.
 */
#include "common/events.h"
#include "common/window_parts.h"
#include "common/files.h"
#include "theme.h"
#include "thumbs.h"
#include "widgets/picgrid.h"
#include "window/dialogs.h"
#include "window/mainwindow.h"
#include "window/smallparts.h"

#include <QBuffer>
#include <QClipboard>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QStatusBar>
#include <QStyleHints>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QUrl>
#include <QWindow>

namespace {

// Rows are counted as the grid shows them. With a filter on, row 1 is the second match, not the
// second picture of the container.
QModelIndex index_of(const PicGrid* grid, int row)
{
    return grid->model()->index(row, 0);
}

// In viewport coordinates, and outside the viewport when the row is scrolled away, so a click
// there needs a row that is in view.
QPoint centre_of(const PicGrid* grid, int row)
{
    return grid->visualRect(index_of(grid, row)).center();
}

QStringList column(const PicGrid* grid, int role)
{
    QStringList out;
    for (int row = 0; row < grid->count(); ++row)
        out << index_of(grid, row).data(role).toString();
    return out;
}

// A spot of the viewport beside the last picture, where no picture is.
QPoint past_the_end(const PicGrid* grid)
{
    // Half a cell to the right of the last picture: with a right edge at 99 and cells 120 wide, x
    // is 159. The grid needs at least one row, and its last line needs room for this spot.
    const QRect last = grid->visualRect(index_of(grid, grid->count() - 1));
    return QPoint(last.right() + grid->gridSize().width() / 2, last.center().y());
}

// Paths of the rows that are on screen in a grid.
QSet<QString> on_screen(const PicGrid* grid)
{
    QSet<QString> out;
    const QRect view = grid->viewport()->rect();
    // A row that is only partly in view counts, as it is painted too.
    for (int row = 0; row < grid->count(); ++row)
        if (grid->visualRect(index_of(grid, row)).intersects(view))
            out.insert(index_of(grid, row).data(PATH).toString());
    return out;
}

// Paths, among `among`, that the thumbnail service was ever asked for.
QSet<QString> asked_for(const ThumbHub* hub, const QSet<QString>& among)
{
    QSet<QString> out;
    // A request is either still loading or already held, so both lists are needed. Paths go into a
    // set, so one that appears under several keys counts once.
    for (const ThumbKey& key : hub->loading())
        if (among.contains(key.path))
            out.insert(key.path);
    for (const ThumbKey& key : hub->held())
        if (among.contains(key.path))
            out.insert(key.path);
    return out;
}

QStringList listed(const QSet<QString>& paths)
{
    // A set has no fixed order. Sorted lists can be compared directly, and a failing comparison
    // then prints the paths themselves.
    QStringList out(paths.begin(), paths.end());
    out.sort();
    return out;
}

// Lets the window finish what it started: the deferred refresh, painting, the
// thumbnail loads that painting asked for and the batched icon renewal.
bool settle(MainWindow* window)
{
    // One step sets off the next: a refresh leads to painting, painting to loads, loads to new
    // icons, and those to painting again. Three rounds let such a chain run out. The result is
    // false as soon as one of the waits gives up.
    for (int round = 0; round < 3; ++round) {
        QCoreApplication::processEvents();
        if (!window->thumbs()->wait_idle())
            return false;
        // Events run again after the wait, so that what the finished loads have posted is
        // delivered before the lists are looked at. A negative due_in means that no icon renewal
        // is pending.
        QCoreApplication::processEvents();
        if (!QTest::qWaitFor([window] { return window->thumbs()->loading().isEmpty() && (window->icons()->due_in() < 0); }))
            return false;
    }
    return true;
}

} // namespace

class TestPicGrid : public QObject
{
    Q_OBJECT

private slots:
    // Runs once, before the first init, so the short interval holds for all tests; clicks changes
    // it for one row and puts it back.
    void initTestCase()
    {
        // The double-click interval, read by the grid as by the platform, is
        // what a test of clicks waits for. Short, then, yet far longer than
        // the checks made right after a click take on a busy machine.
        QGuiApplication::styleHints()->setMouseDoubleClickInterval(300);
    }
    void init()
    {
        answering->warn = [](QWidget*, const QString&, const QString&) {};
        answering->inform = [](QWidget*, const QString&, const QString&) {};
        // Each run, and so each data row, gets its own settings file and board folder: s1.ini with
        // Board1, s2.ini with Board2.
        settings = std::make_unique<QSettings>(dir.filePath(QStringLiteral("s%1.ini").arg(++round)), QSettings::IniFormat);
        window = std::make_unique<MainWindow>(dir.filePath(QStringLiteral("Board%1").arg(round)), settings.get());
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        sid = window->open_scene_id();
        QVERIFY(!sid.isEmpty());
        // A double click opens the viewer, which waits for a person: note it
        // and close it.
        viewed.clear();
        // A modal window keeps the test function from going on, but the event loop still delivers
        // timer events. Looking every 10 milliseconds is therefore enough to find the window, note
        // its title and close it.
        closer = std::make_unique<QTimer>();
        connect(closer.get(), &QTimer::timeout, this, [this] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                viewed << modal->windowTitle();
                modal->close();
            }
        });
        closer->start(10);
    }
    void cleanup()
    {
        // The timer goes first, so that no tick can come while the window is being taken down.
        closer.reset();
        window.reset();
    }

    // The model's signals are the measure here: a refresh must announce only the rows that differ,
    // since a full reset would lose the selection and the scroll position. The steps build on each
    // other, so the row numbers below depend on the changes made before.
    void a_refresh_changes_only_the_rows_that_differ()
    {
        const QStringList ids = add(QStringLiteral("unsorted"), pictures(QStringLiteral("r"), 60));
        PicGrid* tray = ui(window).tray_grid();
        QCOMPARE(tray->count(), 60);
        // Icons that arrive late are announced as changed data too, so they must all be in before
        // the spies start to listen.
        QVERIFY(settle(window.get()));
        QAbstractItemModel* model = tray->model();
        QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy reset(model, &QAbstractItemModel::modelReset);
        QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
        QSignalSpy relaid(model, &QAbstractItemModel::layoutChanged);
        // True when no spy but the allowed one has caught anything; nullptr allows none. The
        // allowed spy itself is not checked, so each step compares its count separately.
        const auto quiet_but = [&](QSignalSpy* allowed) {
            for (QSignalSpy* spy : {&inserted, &removed, &reset, &changed, &relaid})
                if (spy != allowed && !spy->isEmpty())
                    return false;
            return true;
        };

        window->refresh_all();
        window->refresh_all();
        QVERIFY(quiet_but(nullptr));

        board().rename_pic(ids[7], QStringLiteral("Harbour at dusk"));
        window->refresh_all();
        QCOMPARE(changed.size(), 1);
        // The first two arguments of dataChanged are the corners of the changed block. Both in row
        // 7 means that this one row was announced.
        QCOMPARE(changed[0][0].toModelIndex().row(), 7);
        QCOMPARE(changed[0][1].toModelIndex().row(), 7);
        QCOMPARE(index_of(tray, 7).data(Qt::DisplayRole).toString(), QStringLiteral("Harbour at dusk"));
        QVERIFY(quiet_but(&changed));
        changed.clear();

        // Two rows selected, the view scrolled down; one row between them goes.
        QItemSelection chosen;
        // Two ranges of one row each, so rows 11 to 49 stay unselected and the removal of row 30
        // falls between the selected ones.
        chosen.select(index_of(tray, 10), index_of(tray, 10));
        chosen.select(index_of(tray, 50), index_of(tray, 50));
        tray->selectionModel()->select(chosen, QItemSelectionModel::ClearAndSelect);
        QScrollBar* bar = tray->verticalScrollBar();
        QVERIFY2(bar->maximum() > 0, "the tray must scroll for this check");
        bar->setValue(bar->maximum() / 2);
        const int scrolled = bar->value();
        QVERIFY(scrolled > 0);
        // Rows scrolled into view get their icons; those renewals are not
        // what this check is about.
        QVERIFY(settle(window.get()));
        changed.clear();
        board().remove(QStringLiteral("unsorted"), {ids[30]});
        window->refresh_all();
        QCOMPARE(removed.size(), 1);
        // rowsRemoved carries the parent, the first row and the last row; 30 and 30 stand for a
        // single row.
        QCOMPARE(removed[0][1].toInt(), 30);
        QCOMPARE(removed[0][2].toInt(), 30);
        QVERIFY(quiet_but(&removed));
        QCOMPARE(tray->count(), 59);
        // The selection follows the picture, not the row number: ids[50] is now in row 49.
        QCOMPARE(tray->selected_ids(), (QStringList{ids[10], ids[50]}));
        QVERIFY(settle(window.get()));
        // Compared only after everything has settled, since a late layout could still move the
        // view.
        QCOMPARE(bar->value(), scrolled);

        // A selected row moved further down is made again there, still
        // selected; the rows before and after the stretch stay as they were.
        removed.clear();
        inserted.clear();
        // ids[10] is still in row 10, because the removed row lay behind it. One removal starting
        // there and one insertion are accepted, whatever the length of the stretch between the old
        // and the new place.
        QVERIFY(board().move(QStringLiteral("unsorted"), QStringLiteral("unsorted"), {ids[10]}, 20));
        window->refresh_all();
        QCOMPARE(removed.size(), 1);
        QCOMPARE(removed[0][1].toInt(), 10);
        QCOMPARE(inserted.size(), 1);
        QCOMPARE(tray->selected_ids(), (QStringList{ids[10], ids[50]}));
        // Counts of signals do not show that the rows ended up right, so the whole order is
        // compared with the board.
        QStringList rows;
        for (int i = 0; i < tray->count(); ++i)
            rows << index_of(tray, i).data(PID).toString();
        QCOMPARE(rows, board().container_ids(QStringLiteral("unsorted")));

        // An id the registry does not know shows no row.
        board().data["unsorted"].push_back(std::string("000000000bad"));
        window->refresh_all();
        QCOMPARE(tray->count(), 59);
    }

    // With 400 pictures only some fit on the screen. The test compares what the thumbnail service
    // was asked for with what was in view, first at the top and then after a jump to the end.
    void only_what_is_painted_is_asked_for()
    {
        const QStringList paths = pictures(QStringLiteral("many"), 400);
        add(QStringLiteral("unsorted"), paths);
        PicGrid* tray = ui(window).tray_grid();
        QCOMPARE(tray->count(), 400);
        const QSet<QString> all(paths.begin(), paths.end());
        QVERIFY(settle(window.get()));

        const QSet<QString> first = on_screen(tray);
        QVERIFY(!first.isEmpty());
        QVERIFY(first.size() < 400);
        QSet<QString> asked = asked_for(window->thumbs(), all);
        // Nothing outside the view was loaded; the next line is the other half, that nothing in
        // view was left out.
        QCOMPARE(listed(asked - first), QStringList());
        QCOMPARE(listed(first - asked), QStringList());

        QScrollBar* bar = tray->verticalScrollBar();
        bar->setValue(bar->maximum());
        QVERIFY(settle(window.get()));
        const QSet<QString> second = on_screen(tray);
        // Without new rows in view the checks below would pass even if scrolling had done nothing.
        QVERIFY(!(second - first).isEmpty());
        asked = asked_for(window->thumbs(), all);
        QCOMPARE(listed(second - asked), QStringList());
        // Thumbnails from the first view may still be held, so both views are taken off. What
        // would remain are rows the jump passed over, and those must not have been asked for.
        QCOMPARE(listed(asked - first - second), QStringList());
    }

    // The filter is plain text found anywhere in the name, whatever its case. Read as a pattern,
    // "." would match all five names, but only "a.*[b" has a dot; "x[" would not even be a valid
    // pattern, yet it must find "ax[b".
    void name_filter_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("a word") << QStringLiteral("castle") << QStringList{"Castle Gate", "old castle"};
        QTest::newRow("case ignored") << QStringLiteral("CASTLE") << QStringList{"Castle Gate", "old castle"};
        QTest::newRow("a dot is a dot") << QStringLiteral(".") << QStringList{"a.*[b"};
        QTest::newRow("pattern signs are text") << QStringLiteral(".*[") << QStringList{"a.*[b"};
        QTest::newRow("a bracket") << QStringLiteral("x[") << QStringList{"ax[b"};
        QTest::newRow("no match") << QStringLiteral("zzz") << QStringList{};
        QTest::newRow("no filter") << QString() << QStringList{"Castle Gate", "old castle", "Forest", "a.*[b", "ax[b"};
    }
    void name_filter()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, shown);
        const QStringList paths = pictures({"Castle Gate", "old castle", "Forest", "a.*[b", "ax[b"});
        // The same files go into three containers, so one expected list serves all the grids. The
        // names shown are the file names without ".png".
        add(QStringLiteral("library:assets"), paths);
        add(QStringLiteral("library:characters"), paths);
        add(QStringLiteral("unsorted"), paths);

        // The search box filters every library grid.
        QTest::keyClicks(ui(window).search(), text);
        QCOMPARE(ui(window).search()->text(), text);
        // The backgrounds grid got no pictures and is left out.
        for (const auto& [key, grid] : ui(window).lib_grids())
            if (key != QLatin1String("backgrounds"))
                QCOMPARE(column(grid, Qt::DisplayRole), shown);
        // And a grid's own filter does the same.
        ui(window).tray_grid()->set_filter(text);
        QCOMPARE(column(ui(window).tray_grid(), Qt::DisplayRole), shown);
    }

    void a_drop_while_filtered_lands_in_the_full_list()
    {
        const QStringList ids = add(QStringLiteral("library:assets"), pictures({"castle one", "forest", "castle two", "field"}));
        const QStringList extra = add(QStringLiteral("unsorted"), pictures({"newcomer"}));
        PicGrid* assets = library_tab(QStringLiteral("assets"));
        QTest::keyClicks(ui(window).search(), QStringLiteral("castle"));
        QCOMPARE(column(assets, PID), (QStringList{ids[0], ids[2]}));
        // Row 1 of the filtered grid is ids[2], which is at position 2 of the full list. The
        // newcomer must land in front of that picture, between "forest" and "castle two"; taking
        // the shown row as the position would put it in front of "forest".
        drop_on(assets->viewport(), centre_of(assets, 1), window->make_mime(QStringLiteral("unsorted"), extra));
        QCOMPARE(board().container_ids(QStringLiteral("library:assets")), (QStringList{ids[0], ids[1], extra[0], ids[2], ids[3]}));
        QCOMPARE(board().container_ids(QStringLiteral("unsorted")), QStringList());

        // The search goes on over the list and names as they are now: a
        // longer word, a picture renamed into it, and the search cleared.
        QTRY_COMPARE(column(assets, PID), (QStringList{ids[0], ids[2]}));
        // The letters are added to what is there, so the search is now "castle t", which only
        // "castle two" contains.
        QTest::keyClicks(ui(window).search(), QStringLiteral(" t"));
        QCOMPARE(column(assets, PID), QStringList{ids[2]});
        // "field" becomes a match by its new name alone, so the refresh has to apply the filter
        // again and not only redraw the rows that are already shown.
        board().rename_pic(ids[3], QStringLiteral("Castle Three"));
        window->refresh_all();
        QCOMPARE(column(assets, PID), (QStringList{ids[2], ids[3]}));
        // Without a search the grid shows the whole container in board order, with the newcomer in
        // the middle where it was dropped.
        ui(window).search()->clear();
        QCOMPARE(column(assets, Qt::DisplayRole),
                 (QStringList{"castle one", "forest", "newcomer", "castle two", "Castle Three"}));
    }

    void clicks_data()
    {
        // A script is a list of clicks on the pictures A, B and C of one grid:
        // "A" plain, "^A" with Ctrl, "+A" with Shift, "2A" a double click;
        // "~" waits a third of the double-click interval.
        QTest::addColumn<QString>("area");
        QTest::addColumn<QStringList>("script");
        QTest::addColumn<QStringList>("added");
        QTest::addColumn<QStringList>("selected");
        // Empty where nothing is added. The test clears the status bar before it clicks, so an
        // empty text shows that nothing was reported.
        QTest::addColumn<QString>("message");
        QTest::newRow("background becomes the main picture")
            << QStringLiteral("backgrounds") << QStringList{"A"} << QStringList{"A"} << QStringList{"A"}
            << QStringLiteral("Added A as the main picture of Scene 1   (Ctrl+Z to undo)");
        QTest::newRow("asset goes to the scene's assets")
            << QStringLiteral("assets") << QStringList{"B"} << QStringList{"B"} << QStringList{"B"}
            << QStringLiteral("Added B to the Assets of Scene 1   (Ctrl+Z to undo)");
        // The click on C comes while the one on A is still waiting and takes its place. Only C is
        // added, as one undo step.
        QTest::newRow("two clicks add only the second")
            << QStringLiteral("assets") << QStringList{"A", "C"} << QStringList{"C"} << QStringList{"C"}
            << QStringLiteral("Added C to the Assets of Scene 1   (Ctrl+Z to undo)");
        QTest::newRow("double click adds nothing")
            << QStringLiteral("assets") << QStringList{"2A"} << QStringList{} << QStringList{"A"} << QString();
        // The second click comes within the interval on the same spot, so
        // the platform makes it a double click.
        QTest::newRow("slow double click adds nothing")
            << QStringLiteral("assets") << QStringList{"A", "~", "A"} << QStringList{} << QStringList{"A"} << QString();
        // Shift extends the selection from the picture clicked before, so B between A and C is
        // selected too.
        QTest::newRow("ctrl and shift only select")
            << QStringLiteral("characters") << QStringList{"^A", "+C"} << QStringList{} << QStringList{"A", "B", "C"} << QString();
        // A second Ctrl click on A takes it out again and leaves B alone.
        QTest::newRow("ctrl takes one out of the selection")
            << QStringLiteral("characters") << QStringList{"^A", "^B", "^A"} << QStringList{} << QStringList{"B"} << QString();
        QTest::newRow("a click in Unsorted only selects")
            << QStringLiteral("unsorted") << QStringList{"B"} << QStringList{} << QStringList{"B"} << QString();
    }
    // Plays one script on one grid and looks at the board twice: right after the clicks, when
    // nothing may have been added yet, and again once the double-click interval has surely passed.
    void clicks()
    {
        QFETCH(QString, area);
        QFETCH(QStringList, script);
        QFETCH(QStringList, added);
        QFETCH(QStringList, selected);
        QFETCH(QString, message);
        const QString container = area == QLatin1String("unsorted") ? area : QStringLiteral("library:") + area;
        const QStringList ids = add(container, pictures({"A", "B", "C"}));
        // Turns a letter into a position: "C" is 'C' - 'A' = 2, so ids[2].
        const auto id_of = [&ids](const QString& name) { return ids[name.at(0).unicode() - 'A']; };
        PicGrid* grid = area == QLatin1String("unsorted") ? ui(window).tray_grid() : library_tab(area);
        // This flag is what separates the library grids, where a plain click adds to the scene,
        // from the tray, where it only selects.
        QCOMPARE(grid->click_adds, area != QLatin1String("unsorted"));
        // QTest's clock moves on by QTest::mouseDoubleClickInterval at every
        // release, so two separate clicks on one spot make a double click
        // only when the platform's interval is longer than that.
        QStyleHints* hints = QGuiApplication::styleHints();
        const int usual = hints->mouseDoubleClickInterval();
        if (script.contains(QStringLiteral("~")))
            hints->setMouseDoubleClickInterval(QTest::mouseDoubleClickInterval + 100);
        // A failing check returns from the function at once. The guard puts the interval back in
        // that case too, so the rows that follow are not affected.
        const auto restore = qScopeGuard([hints, usual] { hints->setMouseDoubleClickInterval(usual); });
        window->statusBar()->clearMessage();
        const auto steps = board().undo_stack.size();

        // Clicks go to the window as the platform sends them, so a double
        // click arrives as press, release, press, double click, release.
        QWindow* screen_window = window->windowHandle();
        for (const QString& click : script) {
            if (click == QLatin1String("~")) {
                // A third of the interval is slow for a double click but still inside it, so the
                // next click on the same spot belongs to the first.
                QTest::qWait(QApplication::doubleClickInterval() / 3);
                continue;
            }
            const QString name = click.right(1);
            // The events are sent to the top-level window, so the point has to be mapped from the
            // viewport to window coordinates. No filter is on, so the position in `ids` is also
            // the row.
            const QPoint at = grid->viewport()->mapTo(window.get(), centre_of(grid, static_cast<int>(ids.indexOf(id_of(name)))));
            if (click.startsWith(QLatin1Char('2')))
                QTest::mouseDClick(screen_window, Qt::LeftButton, {}, at);
            else if (click.startsWith(QLatin1Char('^')))
                QTest::mouseClick(screen_window, Qt::LeftButton, Qt::ControlModifier, at);
            else if (click.startsWith(QLatin1Char('+')))
                QTest::mouseClick(screen_window, Qt::LeftButton, Qt::ShiftModifier, at);
            else
                QTest::mouseClick(screen_window, Qt::LeftButton, {}, at);
        }
        // Nothing is added at the click itself: a double click may follow.
        QCOMPARE(board().scene_all_ids(sid), QStringList());
        // Only a script with a "2" entry is expected to note exactly one viewer. The slow double
        // click is judged by what it adds and selects.
        const bool doubled = std::any_of(script.begin(), script.end(), [](const QString& c) { return c.startsWith(QLatin1Char('2')); });
        if (doubled)
            QTRY_COMPARE(viewed, QStringList{QStringLiteral("Picture")});
        // Compared before the waiting below, so that an add made too early is caught here.
        QCOMPARE(board().undo_stack.size(), steps);

        QStringList want;
        for (const QString& name : added)
            want << id_of(name);
        if (!want.isEmpty())
            QTRY_COMPARE(board().scene_all_ids(sid), want);
        // Long enough for any click still waiting to have been taken.
        QTest::qWait(QApplication::doubleClickInterval() + 200);
        // The waiting check above stops as soon as the wanted picture is there. This one, after
        // the pause, shows that no second add came behind it.
        QCOMPARE(board().scene_all_ids(sid), want);
        QCOMPARE(board().undo_stack.size(), steps + (want.isEmpty() ? 0u : 1u));
        // A background goes to the scene's main picture, pictures of the other areas to the
        // scene's own row for that area, such as `slot:` plus the scene id plus `:assets`.
        if (area == QLatin1String("backgrounds"))
            QCOMPARE(board().container_ids(QStringLiteral("main:") + sid), want);
        else if (!want.isEmpty())
            QCOMPARE(board().container_ids(QStringLiteral("slot:%1:%2").arg(sid, area)), want);
        QCOMPARE(window->statusBar()->currentMessage(), message);
        // The library keeps what it gave.
        QCOMPARE(board().container_ids(container), ids);

        QStringList want_selected;
        for (const QString& name : selected)
            want_selected << id_of(name);
        QCOMPARE(grid->selected_ids(), want_selected);
    }

    void delete_keys_data() { delete_keys_table(); }
    // With nothing selected the key must do nothing, not even leave an undo step. With two
    // pictures selected it removes both in one step and keeps the files.
    void delete_keys()
    {
        QFETCH(int, key);
        const QStringList paths = pictures({"one", "two", "three", "four"});
        const QStringList ids = add(QStringLiteral("unsorted"), paths);
        PicGrid* tray = ui(window).tray_grid();
        const auto steps = board().undo_stack.size();

        // Adding pictures might leave a selection, and the first press is meant for a grid without
        // one.
        tray->clearSelection();
        QTest::keyClick(tray, Qt::Key(key));
        QCOMPARE(board().container_ids(QStringLiteral("unsorted")), ids);
        QCOMPARE(board().undo_stack.size(), steps);

        // Rows 3 and 1, chosen from the back, leave ids[0] and ids[2].
        QTest::mouseClick(tray->viewport(), Qt::LeftButton, Qt::ControlModifier, centre_of(tray, 3));
        QTest::mouseClick(tray->viewport(), Qt::LeftButton, Qt::ControlModifier, centre_of(tray, 1));
        QTest::keyClick(tray, Qt::Key(key));
        QCOMPARE(board().container_ids(QStringLiteral("unsorted")), (QStringList{ids[0], ids[2]}));
        QCOMPARE(board().undo_stack.size(), steps + 1);
        QCOMPARE(window->statusBar()->currentMessage(),
                 QStringLiteral("Removed 2 picture(s) from Unsorted (files untouched, Ctrl+Z to undo)"));
        for (const QString& path : paths)
            QVERIFY(QFileInfo::exists(path));
        // The board is already changed here, but the grid drops its rows on a later turn of the
        // event loop.
        QTRY_COMPARE(tray->count(), 2);

        // One undo has to bring back both pictures, each at its old place and not at the end.
        QVERIFY(board().undo());
        QCOMPARE(board().container_ids(QStringLiteral("unsorted")), ids);
    }

    void dragging_out_offers_a_copy_of_the_selection()
    {
        const QStringList paths = pictures({"near", "middle", "far"});
        const QStringList ids = add(QStringLiteral("unsorted"), paths);
        // The board still lists the picture, so its id must be part of the drag, but its file can
        // no longer be offered as a URL.
        QVERIFY(QFile::remove(paths[0]));
        PicGrid* tray = ui(window).tray_grid();
        // Chosen from the back: the drag carries them in the grid's order.
        QTest::mouseClick(tray->viewport(), Qt::LeftButton, Qt::ControlModifier, centre_of(tray, 2));
        QTest::mouseClick(tray->viewport(), Qt::LeftButton, Qt::ControlModifier, centre_of(tray, 0));
        QCOMPARE(tray->selected_ids(), (QStringList{ids[0], ids[2]}));

        // The drag starts on a picture that is already selected, so the press must not reduce the
        // selection to that one.
        const auto caught = drag_with_mouse(tray, tray->viewport(), centre_of(tray, 2));
        QVERIFY2(caught->drag, "no drag started");
        QDrag* drag = caught->drag;
        QCOMPARE(drag->supportedActions(), Qt::DropActions(Qt::CopyAction));
        const QMimeData* data = drag->mimeData();
        QVERIFY(data->hasFormat(MIME));
        const QJsonObject payload = QJsonDocument::fromJson(data->data(MIME)).object();
        // The data names the board folder as well as the container and the ids, because an id has
        // a meaning only within its own board.
        QCOMPARE(payload.value(QStringLiteral("board")).toString(), board().folder);
        QCOMPARE(payload.value(QStringLiteral("source")).toString(), QStringLiteral("unsorted"));
        QCOMPARE(payload.value(QStringLiteral("ids")).toArray(), QJsonArray::fromStringList({ids[0], ids[2]}));
        // Only files that are there are offered to other programs.
        QCOMPARE(data->urls(), QList<QUrl>{QUrl::fromLocalFile(paths[2])});
        QVERIFY(!drag->pixmap().isNull());
        QVERIFY(drag->pixmap().width() <= 110 && drag->pixmap().height() <= 110);
        QCOMPARE(drag->hotSpot(), QPoint(24, 24));
        QTRY_VERIFY(caught->timer_ran);
        // Dragging out by itself leaves the tray as it was; a change is up to whatever takes the
        // drop.
        QCOMPARE(board().container_ids(QStringLiteral("unsorted")), ids);
    }

    void drops_data()
    {
        // Pictures are named: P0..P3 sit in Unsorted, Q0 in Assets; "file" is
        // a picture file from outside. "onto" is the picture under the drop,
        // empty for the empty space after the last one.
        QTest::addColumn<QString>("target");
        QTest::addColumn<QStringList>("dragged");
        QTest::addColumn<QString>("onto");
        QTest::addColumn<bool>("ctrl");
        QTest::addColumn<QStringList>("unsorted");
        QTest::addColumn<QStringList>("assets");
        QTest::addColumn<QString>("message");
        // The full tray, for the rows where a drop must leave Unsorted as it was.
        const QStringList all{"P0", "P1", "P2", "P3"};
        QTest::newRow("in front of another") << QStringLiteral("unsorted") << QStringList{"P3"} << QStringLiteral("P1") << false
                                             << QStringList{"P0", "P3", "P1", "P2"} << QStringList{"Q0"}
                                             << QStringLiteral("Reordered 1 picture(s) to Unsorted");
        // The moved pictures are taken out first and then put in front of the target. P0 and P2
        // out leaves P1, P3; in front of P3 gives P1, P0, P2, P3. Their order among themselves is
        // kept.
        QTest::newRow("two in front of a later one")
            << QStringLiteral("unsorted") << QStringList{"P0", "P2"} << QStringLiteral("P3") << false
            << QStringList{"P1", "P0", "P2", "P3"} << QStringList{"Q0"} << QStringLiteral("Reordered 2 picture(s) to Unsorted");
        QTest::newRow("on empty space to the end") << QStringLiteral("unsorted") << QStringList{"P0"} << QString() << false
                                                   << QStringList{"P1", "P2", "P3", "P0"} << QStringList{"Q0"}
                                                   << QStringLiteral("Reordered 1 picture(s) to Unsorted");
        // The target is itself the moved picture, so the order must stay the same, though the
        // message still reports it as reordered.
        QTest::newRow("on itself") << QStringLiteral("unsorted") << QStringList{"P1"} << QStringLiteral("P1") << false << all
                                   << QStringList{"Q0"} << QStringLiteral("Reordered 1 picture(s) to Unsorted");
        QTest::newRow("moved to an area") << QStringLiteral("library:assets") << QStringList{"P1"} << QStringLiteral("Q0") << false
                                          << QStringList{"P0", "P2", "P3"} << QStringList{"P1", "Q0"}
                                          << QStringLiteral("Moved 1 picture(s) to Assets");
        // A drop on empty space appends, so the copy comes after Q0, whereas the row above lands
        // in front of it.
        QTest::newRow("ctrl copies") << QStringLiteral("library:assets") << QStringList{"P1"} << QString() << true << all
                                     << QStringList{"Q0", "P1"} << QStringLiteral("Copied 1 picture(s) to Assets");
        QTest::newRow("a file from outside") << QStringLiteral("unsorted") << QStringList{"file"} << QStringLiteral("P2") << false
                                             << QStringList{"P0", "P1", "file", "P2", "P3"} << QStringList{"Q0"}
                                             << QStringLiteral("Added 1 picture(s) to Unsorted");
    }
    // Letters stand for ids on the way in and on the way out. The drop point is checked before it
    // is used, then the board is compared at once and the grid afterwards.
    void drops()
    {
        QFETCH(QString, target);
        QFETCH(QStringList, dragged);
        QFETCH(QString, onto);
        QFETCH(bool, ctrl);
        QFETCH(QStringList, unsorted);
        QFETCH(QStringList, assets);
        QFETCH(QString, message);
        QMap<QString, QString> id;
        const QStringList ps = add(QStringLiteral("unsorted"), pictures({"P0", "P1", "P2", "P3"}));
        for (int i = 0; i < ps.size(); ++i)
            id[QStringLiteral("P%1").arg(i)] = ps[i];
        id[QStringLiteral("Q0")] = add(QStringLiteral("library:assets"), pictures({"Q0"})).value(0);
        // This file has no id yet and is not in the map, which is how it is recognised after the
        // drop.
        const QString outside = pictures({"file"}).value(0);
        PicGrid* grid = target == QLatin1String("unsorted") ? ui(window).tray_grid() : library_tab(QStringLiteral("assets"));

        QMimeData* data = nullptr;
        if (dragged == QStringList{"file"}) {
            data = new QMimeData;
            data->setUrls({QUrl::fromLocalFile(outside)});
        } else {
            QStringList moving;
            for (const QString& name : dragged)
                moving << id[name];
            data = window->make_mime(QStringLiteral("unsorted"), moving);
        }
        // The shown rows are searched for the target's id, which gives the row to aim at. An empty
        // name aims at the free space after the last picture.
        const QPoint at = onto.isEmpty() ? past_the_end(grid) : centre_of(grid, static_cast<int>(column(grid, PID).indexOf(id[onto])));
        QVERIFY(grid->viewport()->rect().contains(at));
        // Makes sure that the point hits the intended picture, or none: an invalid index gives an
        // empty id. Otherwise a change in layout could turn a row into a test of something else.
        QCOMPARE(grid->indexAt(at).data(PID).toString(), onto.isEmpty() ? QString() : id[onto]);
        drop_on(grid->viewport(), at, data, ctrl ? Qt::ControlModifier : Qt::NoModifier);

        const auto names_of = [&](const QString& container) {
            QStringList out;
            // Any id that is not in the map is reported as "file". In the rows without an outside
            // file that name is not expected, so an unknown picture makes the comparison fail.
            for (const QString& pid : board().container_ids(container))
                out << id.key(pid, QStringLiteral("file"));
            return out;
        };
        QCOMPARE(names_of(QStringLiteral("unsorted")), unsorted);
        QCOMPARE(names_of(QStringLiteral("library:assets")), assets);
        QCOMPARE(window->statusBar()->currentMessage(), message);
        // Dropped in front of P2, the new picture is at position 2; its path must be that of the
        // dropped file.
        if (dragged == QStringList{"file"})
            QCOMPARE(board().pic_path(board().container_ids(QStringLiteral("unsorted")).at(2)), outside);
        // The grid follows on the next turn of the loop.
        QTRY_COMPARE(column(grid, PID), board().container_ids(target));
    }

    void drop_mark_data()
    {
        QTest::addColumn<QString>("area");
        QTest::addColumn<QString>("where");
        QTest::addColumn<bool>("usable");
        QTest::newRow("over a picture") << QStringLiteral("unsorted") << QStringLiteral("picture") << true;
        QTest::newRow("past the last picture") << QStringLiteral("unsorted") << QStringLiteral("end") << true;
        QTest::newRow("over an empty grid") << QStringLiteral("assets") << QStringLiteral("anywhere") << true;
        QTest::newRow("data the grid cannot use") << QStringLiteral("unsorted") << QStringLiteral("picture") << false;
    }
    // The mark is found by its colour. The grid must show none before the drag and none after it
    // has left, and in between only if the data can be used.
    void drop_mark()
    {
        QFETCH(QString, area);
        QFETCH(QString, where);
        QFETCH(bool, usable);
        const QStringList ids = add(QStringLiteral("unsorted"), pictures({"one", "two", "three"}));
        PicGrid* grid = area == QLatin1String("unsorted") ? ui(window).tray_grid() : library_tab(area);
        const QPoint at = where == QLatin1String("picture") ? centre_of(grid, 1)
                          : where == QLatin1String("end")   ? past_the_end(grid)
                                                            : grid->viewport()->rect().center();
        const QColor cyan{QLatin1String(CYAN)};
        // The starting point: with no cyan on the grid beforehand, any cyan during the drag comes
        // from the mark.
        QCOMPARE(count_colour(grid->viewport()->grab().toImage(), cyan), 0);

        // Kept by the test, since the data must live until the drag has left the grid.
        std::unique_ptr<QMimeData> data(window->make_mime(QStringLiteral("unsorted"), {ids[0]}));
        if (!usable) {
            data = std::make_unique<QMimeData>();
            data->setText(QStringLiteral("just words"));
        }
        // drag_over tells whether the grid accepted the drag, so acceptance and mark are both
        // compared with `usable`.
        QCOMPARE(drag_over(grid->viewport(), at, data.get()), usable);
        const QImage during = grid->viewport()->grab().toImage();
        QCOMPARE(count_colour(during, cyan) > 0, usable);
        if (usable && where != QLatin1String("anywhere")) {
            // A bar at the edge of a cell, not a filled cell.
            const QRect box = colour_box(during, cyan);
            QVERIFY2(box.width() <= 4, qPrintable(QStringLiteral("mark %1 wide").arg(box.width())));
        }
        drag_leave(grid->viewport());
        QCOMPARE(count_colour(grid->viewport()->grab().toImage(), cyan), 0);
        QCOMPARE(board().container_ids(QStringLiteral("unsorted")), ids);
    }

    // A widget can be replaced while a drag is over it, and the drop may then still be sent to the
    // old one. The old grid has to survive until the event loop runs again, and ignore the drop.
    void a_drop_on_a_retired_grid_does_nothing()
    {
        const QStringList ids = add(QStringLiteral("unsorted"), pictures({"one", "two"}));
        add(QStringLiteral("library:assets"), pictures({"three"}));
        // QPointer becomes null when its object is deleted, so the test can tell a retired grid
        // from a deleted one.
        QPointer<PicGrid> old = library_tab(QStringLiteral("assets"));
        QPointer<QWidget> surface = old->viewport();
        const QPoint at = centre_of(old, 0);
        std::unique_ptr<QMimeData> data(window->make_mime(QStringLiteral("unsorted"), {ids[0]}));
        QVERIFY(drag_over(surface, at, data.get()));

        // A new area rebuilds the library grids; the old one is retired while
        // the drag is still over it.
        board().add_category(QStringLiteral("Props"));
        window->refresh_all();
        // The old grid must still exist although library_tab already returns another; deleting it
        // during the refresh would leave the drag over a dead widget.
        QVERIFY(old);
        QVERIFY(library_tab(QStringLiteral("assets")) != old);
        // A copy of the whole board data, so that a change anywhere is noticed and not only one in
        // the two containers used here.
        const auto before = board().data;
        const auto steps = board().undo_stack.size();
        // release hands the data over to drop_on, so it is not freed a second time here.
        drop_on(surface, at, data.release());
        QCOMPARE(board().undo_stack.size(), steps);
        QVERIFY(board().data == before);
        QTRY_VERIFY(!old);
        QCOMPARE(board().container_ids(QStringLiteral("unsorted")), ids);
    }

    void menus_data()
    {
        QTest::addColumn<QString>("grid");
        QTest::addColumn<bool>("on_picture");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QStringList>("send_to");
        // The parts that all menus on a picture share; only the entries between head and tail
        // depend on the place.
        const QStringList head{"View", "Show in folder", "Copy file path", "Rename...", "--"};
        const QStringList tail{"Used in...", "--", "Remove from here (file stays on disk)"};
        // An area is not offered as a target for its own pictures, so the row for Assets lists
        // only the other two.
        const QStringList every{"Backgrounds", "Assets", "Characters"};
        QTest::newRow("empty spot") << QStringLiteral("unsorted") << false
                                    << QStringList{"Add pictures...", "Add a whole folder..."} << QStringList{};
        QTest::newRow("unsorted") << QStringLiteral("unsorted") << true << head + QStringList{"Send to library"} + tail << every;
        QTest::newRow("library area")
            << QStringLiteral("assets") << true
            << head + QStringList{"Add to the open scene", "Send to library", "Send back to Unsorted"} + tail
            << QStringList{"Backgrounds", "Characters"};
        QTest::newRow("scene") << QStringLiteral("scene") << true
                               << head + QStringList{"Make it the main picture", "Send to library", "Send back to Unsorted"} + tail
                               << every;
        QTest::newRow("area row of the scene")
            << QStringLiteral("slot") << true
            << head + QStringList{"Make it the main picture", "Send to library", "Send back to Unsorted"} + tail << every;
    }
    void menus()
    {
        QFETCH(QString, grid);
        QFETCH(bool, on_picture);
        QFETCH(QStringList, shown);
        QFETCH(QStringList, send_to);
        PicGrid* view = nullptr;
        if (grid == QLatin1String("unsorted")) {
            add(grid, pictures({"one"}));
            view = ui(window).tray_grid();
        } else if (grid == QLatin1String("assets")) {
            add(QStringLiteral("library:assets"), pictures({"one"}));
            view = library_tab(grid);
        } else if (grid == QLatin1String("scene")) {
            add(QStringLiteral("scene:") + sid, pictures({"one"}));
            view = ui(window).scene_grid();
        } else {
            add(QStringLiteral("slot:%1:backgrounds").arg(sid), pictures({"one"}));
            // The scene's first area row is the one for backgrounds, which is the container filled
            // in the line above.
            view = ui(window).slot_grids().at(0).second;
        }
        QCOMPARE(view->count(), 1);
        const QPoint at = on_picture ? centre_of(view, 0) : past_the_end(view);
        const std::unique_ptr<QMenu> menu(view->menu_for(at));
        QCOMPARE(entries(menu.get()), shown);
        // Stays null where the menu has no "Send to library" entry, as on an empty spot; the list
        // of targets then counts as empty.
        QMenu* send = nullptr;
        if (QAction* action = entry(menu.get(), QStringLiteral("Send to library")))
            send = action->menu();
        QCOMPARE(send ? entries(send) : QStringList(), send_to);
    }

    // Asking for a menu already changes the selection, without the menu being opened. The commands
    // then act on what is selected, except for renaming, which takes only the picture under the
    // menu.
    void menu_commands_act_on_the_selection()
    {
        const QStringList paths = pictures({"one", "two", "three"});
        const QStringList ids = add(QStringLiteral("unsorted"), paths);
        PicGrid* tray = ui(window).tray_grid();
        QItemSelection chosen;
        chosen.select(index_of(tray, 0), index_of(tray, 0));
        chosen.select(index_of(tray, 2), index_of(tray, 2));
        tray->selectionModel()->select(chosen, QItemSelectionModel::ClearAndSelect);

        // On a picture outside the selection: that picture alone.
        std::unique_ptr<QMenu> menu(tray->menu_for(centre_of(tray, 1)));
        QCOMPARE(tray->selected_ids(), QStringList{ids[1]});
        tray->selectionModel()->select(chosen, QItemSelectionModel::ClearAndSelect);
        // On a selected picture: the selection stays.
        menu.reset(tray->menu_for(centre_of(tray, 2)));
        QCOMPARE(tray->selected_ids(), (QStringList{ids[0], ids[2]}));
        entry(menu.get(), QStringLiteral("Copy file path"))->trigger();
        // One path per line in grid order, with no line break after the last.
        QCOMPARE(QGuiApplication::clipboard()->text(), paths[0] + QLatin1Char('\n') + paths[2]);

        QString asked;
        // The handler below writes into `asked` by reference. Declared after it, `namer` is
        // destroyed first.
        DialogsOverride namer;
        namer->text = [&asked](QWidget*, const QString&, const QString&, const QString& initial) {
            asked = initial;
            return std::optional<QString>(QStringLiteral("Harbour"));
        };
        entry(menu.get(), QStringLiteral("Rename..."))->trigger();
        // The menu was opened on row 2, so its name is offered, although row 0 is selected too and
        // comes first.
        QCOMPARE(asked, QStringLiteral("three"));
        QTRY_COMPARE(index_of(tray, 2).data(Qt::DisplayRole).toString(), QStringLiteral("Harbour"));

        // Still the same menu. Renaming has left the selection alone, so both selected pictures go
        // and ids[1] remains.
        entry(menu.get(), QStringLiteral("Remove from here (file stays on disk)"))->trigger();
        QCOMPARE(board().container_ids(QStringLiteral("unsorted")), QStringList{ids[1]});
        QCOMPARE(window->statusBar()->currentMessage(),
                 QStringLiteral("Removed 2 picture(s) from Unsorted (files untouched, Ctrl+Z to undo)"));

        // An area gives a picture back to Unsorted.
        const QStringList kept = add(QStringLiteral("library:assets"), pictures({"four"}));
        PicGrid* assets = library_tab(QStringLiteral("assets"));
        menu.reset(assets->menu_for(centre_of(assets, 0)));
        entry(menu.get(), QStringLiteral("Send back to Unsorted"))->trigger();
        QCOMPARE(board().container_ids(QStringLiteral("library:assets")), QStringList());
        // The returned picture is added behind those already in Unsorted.
        QCOMPARE(board().container_ids(QStringLiteral("unsorted")), (QStringList{ids[1], kept[0]}));
        QCOMPARE(window->statusBar()->currentMessage(), QStringLiteral("Sent 1 picture(s) to Unsorted"));
    }

    void empty_text()
    {
        PicGrid* tray = ui(window).tray_grid();
        const QColor muted{QLatin1String(MUTED)};
        QVERIFY(!tray->empty_text().isEmpty());
        const QImage empty = tray->viewport()->grab().toImage();
        // The smallest rectangle around all pixels of the text colour, which gives the place of
        // the text without reading it.
        const QRect box = colour_box(empty, muted);
        QVERIFY2(!box.isEmpty(), "no empty text painted");
        const QPoint middle = empty.rect().center();
        // The rectangle follows the shapes of the letters and not the line height, so its centre
        // may be some pixels off the centre of the view.
        QVERIFY2(qAbs(box.center().x() - middle.x()) <= 12 && qAbs(box.center().y() - middle.y()) <= 12,
                 qPrintable(QStringLiteral("text centred at %1,%2 in %3x%4")
                                .arg(box.center().x()).arg(box.center().y()).arg(empty.width()).arg(empty.height())));

        add(QStringLiteral("unsorted"), pictures({"one", "two"}));
        // Waits for the thumbnails, so that the grab shows the pictures themselves and the colour
        // count is about the empty text alone.
        QVERIFY(settle(window.get()));
        QCOMPARE(count_colour(tray->viewport()->grab().toImage(), muted), 0);
    }

private:
    std::unique_ptr<QTimer> closer;
    // Titles of the modal windows that the timer has closed in the current test.
    QStringList viewed;
    Board& board() { return *window->board(); }

    // The grid of a library area, its tab brought to the front.
    PicGrid* library_tab(const QString& key)
    {
        for (const auto& [area, grid] : ui(window).lib_grids())
            if (area == key) {
                // Only the front tab is on screen and laid out, and the tests need valid row
                // positions and a viewport that can take clicks.
                ui(window).tabs()->setCurrentWidget(grid);
                return grid;
            }
        // Callers use the result directly, so the key must be that of an existing area. The
        // pointer is good only until the library grids are rebuilt.
        return nullptr;
    }

    // Picture files of one colour in a folder of their own, one per name.
    QStringList pictures(const QStringList& names)
    {
        // Each call gets a new folder, such as pics3_1 and then pics3_2, so the same name can be
        // used twice within a test without overwriting a file.
        const QString folder = dir.filePath(QStringLiteral("pics%1_%2").arg(round).arg(++batch));
        QStringList out;
        for (const QString& name : names) {
            const QString path = QDir(folder).filePath(name + QStringLiteral(".png"));
            // One failed write empties the whole result, so a test does not go on with some of its
            // pictures.
            if (!write_png(path, QColor(200, 60, 40)))
                return {};
            out << path;
        }
        return out;
    }

    // `count` picture files named prefix000, prefix001 ...
    QStringList pictures(const QString& prefix, int count)
    {
        // The image is encoded once and the same bytes are written for each file, which keeps a
        // test with 400 pictures quick.
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImage image(8, 6, QImage::Format_RGB32);
        image.fill(QColor(40, 160, 90));
        image.save(&buffer, "PNG");
        const QString folder = dir.filePath(QStringLiteral("pics%1_%2").arg(round).arg(++batch));
        QStringList out;
        for (int i = 0; i < count; ++i) {
            // The number is padded to three digits, so 7 becomes r007.png and the names sort in
            // the order of their numbers up to 999.
            const QString path = QDir(folder).filePath(QStringLiteral("%1%2.png").arg(prefix).arg(i, 3, 10, QLatin1Char('0')));
            write_bytes(path, bytes);
            out << path;
        }
        return out;
    }

    // Adds the files to a container and lets the window show them; their ids.
    QStringList add(const QString& container, const QStringList& paths)
    {
        // Relies on add_files appending: what follows the old length is new. With two pictures
        // before and five after, the ids from position 2 on are returned.
        const int before = static_cast<int>(board().container_ids(container).size());
        board().add_files(container, paths);
        window->refresh_all();
        // Lets the deferred part of the refresh run, so that the rows and their positions are up
        // to date when the caller aims at them.
        QCoreApplication::processEvents();
        return board().container_ids(container).mid(before);
    }

    DialogsOverride answering;
    // Declared before the settings and the window and therefore destroyed after them, so the
    // folder is still there while they close.
    QTemporaryDir dir;
    int round = 0;
    // Not reset by init; together with the round it only has to make folder names unique.
    int batch = 0;
    std::unique_ptr<QSettings> settings;
    std::unique_ptr<MainWindow> window;
    QString sid;
};

QTEST_MAIN(TestPicGrid)
#include "test_picgrid.moc"
