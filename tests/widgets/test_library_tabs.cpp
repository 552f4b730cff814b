/*
 * Drives a complete window by simulated drags, drops and menu triggers, then reads the outcome
 * from the board's containers, the status bar and the tabs. Qt Test calls init before every test
 * function and every data row, so each starts with a new window and three new pictures, and
 * cleanup destroys the fixture afterwards. The tests share the picture ids, the first scene's id
 * and the bar found inside the window. Several put pictures on the board directly before acting
 * through the bar.
 */
#include "common/events.h"
#include "common/window_parts.h"
#include "common/window_fixture.h"
#include "widgets/librarytabbar.h"
#include "widgets/picgrid.h"
#include "window/smallparts.h"
#include "theme.h"

#include <QApplication>
#include <QFontMetrics>

#include <QStatusBar>
#include <QTabWidget>

// The library's tab bar: drops on a tab file pictures in that area, a drag held
// over a tab opens it, and its menu carries the area commands.
class TestLibraryTabs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { apply_look(*qApp); }

    void init()
    {
        fixture = std::make_unique<WindowFixture>();
        window = fixture->shown();
        QVERIFY(window);
        bar = window->findChild<LibraryTabBar*>();
        QVERIFY(bar);
        // The same test object serves all tests, so ids left from the previous board would
        // otherwise stay at the front and ids[0] would name a picture of a destroyed window.
        ids.clear();
        for (const char* name : {"one", "two", "three"}) {
            const QString path = fixture->dir.filePath(QStringLiteral("pics/%1.png").arg(QLatin1String(name)));
            QVERIFY(write_png(path, Qt::darkGreen));
            ids << window->board()->add_path(path);
        }
        // Completes container names such as "scene:<sid>" and "slot:<sid>:<area>".
        sid = qs(window->board()->data["scenes"][0]["id"]);
    }
    void cleanup() { fixture.reset(); }

    // The selected tab's title is drawn bold: every tab, once selected, is
    // wide enough for its whole title in bold and keeps its count, and its
    // tooltip holds the whole title for a panel too narrow for all tabs.
    void each_tab_shows_its_whole_title()
    {
        Board& board = *window->board();
        board.add_category(QStringLiteral("Vehicles"));
        board.move(Container::unsorted(), Container::library(board.categories()[0].first), ids);
        window->after_change();
        QCoreApplication::processEvents();
        // Measured with a bold copy of the bar's own font, since the regular weight would usually
        // give too small a width.
        QFont bold = bar->font();
        bold.setBold(true);
        const QFontMetrics measure(bold);
        QVERIFY(bar->count() >= 3);
        for (int i = 0; i < bar->count(); ++i) {
            bar->setCurrentIndex(i);
            QCoreApplication::processEvents();
            const QString text = bar->tabText(i);
            QVERIFY2(text.endsWith(QLatin1Char(')')), qPrintable(text));
            QCOMPARE(bar->tabToolTip(i), text);
            // The tab needs 12 pixels beyond the text: a title 80 wide in bold requires a tab of
            // at least 92.
            QVERIFY2(bar->tabRect(i).width() >= measure.horizontalAdvance(text) + 12,
                     qPrintable(QStringLiteral("%1: %2 wide for %3")
                                    .arg(text)
                                    .arg(bar->tabRect(i).width())
                                    .arg(measure.horizontalAdvance(text))));
        }
    }

    void drops_on_a_tab_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<bool>("ctrl");
        QTest::addColumn<QString>("message");
        // True where the source still holds the first picture after the drop: for copies, and for
        // the area dropped on itself, where source and target are the same container.
        QTest::addColumn<bool>("source_keeps");
        QTest::newRow("from Unsorted") << QStringLiteral("unsorted") << false << QStringLiteral("Moved 2 picture(s) to Assets") << false;
        QTest::newRow("from another area") << QStringLiteral("library:characters") << false << QStringLiteral("Copied 2 picture(s) to Assets") << true;
        // The scene's id is missing here because Qt Test collects the rows before init runs for
        // them; the test appends it.
        QTest::newRow("from a scene") << QStringLiteral("scene:") << false << QStringLiteral("Moved 2 picture(s) to Assets") << false;
        QTest::newRow("from a scene, Ctrl") << QStringLiteral("scene:") << true << QStringLiteral("Copied 2 picture(s) to Assets") << true;
        QTest::newRow("its own area") << QStringLiteral("library:assets") << false << QStringLiteral("Reordered 2 picture(s) to Assets") << true;
    }
    void drops_on_a_tab()
    {
        QFETCH(QString, source);
        QFETCH(bool, ctrl);
        QFETCH(QString, message);
        QFETCH(bool, source_keeps);
        if (source == QLatin1String("scene:"))
            source += sid;
        Board& board = *window->board();
        board._place(source, {ids[0], ids[1]});
        // Another picture goes into the target first, so that landing at the end differs from
        // landing at the start. The last row is left out because its target already holds the
        // dragged pictures.
        if (source != QLatin1String("library:assets"))
            board._place(QStringLiteral("library:assets"), {ids[2]});
        window->refresh_all();
        // Read after the refresh, because the counts in the titles affect how wide the tabs are
        // and so where they lie.
        const QPoint on_assets = bar->tabRect(1).center();
        drop_on(bar, on_assets, window->make_mime(source, {ids[0], ids[1]}), ctrl ? Qt::ControlModifier : Qt::NoModifier);
        QCOMPARE(window->statusBar()->currentMessage(), message);
        // With three pictures in the area, mid(1) gives the last two, which must be the dropped
        // ones in their dragged order.
        const QStringList assets = board.container_ids(QStringLiteral("library:assets"));
        // Dropped on the tab's name, pictures go to the end of the area.
        QCOMPARE(assets.mid(assets.size() - 2), (QStringList{ids[0], ids[1]}));
        QCOMPARE(board.container_ids(source).contains(ids[0]), source_keeps);
    }

    void drops_beside_the_tabs_are_refused()
    {
        window->board()->_place(QStringLiteral("unsorted"), {ids[0]});
        const QPoint beside = empty_part();
        QVERIFY(bar->tabAt(beside) < 0);
        std::unique_ptr<QMimeData> data(window->make_mime(QStringLiteral("unsorted"), {ids[0]}));
        QVERIFY(!drag_over(bar, beside, data.get()));
        // An unchanged undo stack shows that the refused drop recorded no step, besides leaving
        // the picture where it was.
        const auto steps = window->board()->undo_stack.size();
        // The drag check above only borrows the data; the drop takes it over, hence release
        // instead of get.
        drop_on(bar, beside, data.release());
        QCOMPARE(window->board()->undo_stack.size(), steps);
        QCOMPARE(window->board()->container_ids(QStringLiteral("unsorted")), QStringList{ids[0]});
    }

    void a_held_drag_opens_the_tab()
    {
        window->board()->_place(QStringLiteral("unsorted"), {ids[0]});
        // Starting on the first tab makes the later index 2 proof that the drag switched it.
        ui(window).tabs()->setCurrentIndex(0);
        std::unique_ptr<QMimeData> data(window->make_mime(QStringLiteral("unsorted"), {ids[0]}));
        QVERIFY(drag_over(bar, bar->tabRect(2).center(), data.get()));
        // The tab opens only after a delay, so this keeps the event loop running until the index
        // changes or the wait times out. The mime data must live until the drag has left.
        QTRY_COMPARE(ui(window).tabs()->currentIndex(), 2);
        drag_leave(bar);
    }

    void menu_and_area_commands()
    {
        // Captured by reference: assigning typed later changes what the next text dialog returns.
        // Both locals are declared before the override so that they outlive the lambdas using
        // them.
        std::optional<QString> typed;
        QStringList questions;
        DialogsOverride answers;
        answers->text = [&](QWidget*, const QString&, const QString&, const QString&) { return typed; };
        answers->ask = [&](QWidget*, const QString& title, const QString& text) {
            questions << title + QLatin1Char('|') + text;
            return true;
        };
        const QPoint beside = empty_part();
        // The caller owns the returned menu. Each later reset deletes the previous one and takes a
        // menu built for the tab under the point.
        std::unique_ptr<QMenu> menu(bar->menu_for(beside));
        QCOMPARE(entries(menu.get()), QStringList{QStringLiteral("New area...")});

        typed = QStringLiteral("Props");
        entry(menu.get(), QStringLiteral("New area..."))->trigger();
        QCOMPARE(ui(window).tabs()->count(), 4);
        QCOMPARE(ui(window).tabs()->currentIndex(), 3);
        QCOMPARE(ui(window).tabs()->tabText(3), QStringLiteral("Props (0)"));

        // Containers are named by this key and not by the title, so it is what the placements
        // below need.
        const QString props = window->board()->categories().back().first;
        window->board()->_place(QStringLiteral("library:") + props, {ids[0], ids[1]});
        // This picture sits in the scene's row for the area, not in the area itself, so the title
        // and the removal question count 2, not 3.
        window->board()->_place(QStringLiteral("slot:%1:%2").arg(sid, props), {ids[2]});
        window->refresh_all();
        menu.reset(bar->menu_for(bar->tabRect(3).center()));
        QCOMPARE(entries(menu.get()), (QStringList{QStringLiteral("New area..."), QStringLiteral("Rename this area..."),
                                                    QStringLiteral("Remove this area (pictures go back to Unsorted)")}));
        // The surrounding blanks must be trimmed: the tab is expected to read "Set pieces (2)".
        typed = QStringLiteral("  Set pieces ");
        entry(menu.get(), QStringLiteral("Rename this area..."))->trigger();
        QTRY_COMPARE(ui(window).tabs()->tabText(3), QStringLiteral("Set pieces (2)"));
        QCOMPARE(ui(window).tabs()->currentIndex(), 3);

        menu.reset(bar->menu_for(bar->tabRect(3).center()));
        entry(menu.get(), QStringLiteral("Remove this area (pictures go back to Unsorted)"))->trigger();
        // Exactly one question in total, so adding and renaming asked for no confirmation.
        QCOMPARE(questions.size(), 1);
        QCOMPARE(questions[0], QStringLiteral("Remove area|Remove the area Set pieces?") + LINE_BREAK + LINE_BREAK
                                   + QStringLiteral("Its 2 picture(s) go back to Unsorted. No files on disk are touched."));
        QTRY_COMPARE(ui(window).tabs()->count(), 3);
        QCOMPARE(ui(window).tabs()->currentIndex(), 0);
        QCOMPARE(window->statusBar()->currentMessage(), QStringLiteral("Removed the area Set pieces (Ctrl+Z to bring it back)"));
        // No picture is lost: the area's go to Unsorted, the scene row's to Anything else.
        QCOMPARE(window->board()->container_ids(QStringLiteral("unsorted")), (QStringList{ids[0], ids[1]}));
        QVERIFY(window->board()->container_ids(QStringLiteral("scene:") + sid).contains(ids[2]));
        QVERIFY(ui(window).act_undo()->isEnabled());
        // A single undo must restore the tab together with its title and its two pictures.
        window->undo();
        QTRY_COMPARE(ui(window).tabs()->count(), 4);
        QCOMPARE(ui(window).tabs()->tabText(3), QStringLiteral("Set pieces (2)"));
    }

private:
    // A place on the bar beside every tab (the window's tabs fill the bar, so
    // they are made to keep their own widths here).
    QPoint empty_part()
    {
        bar->setExpanding(false);
        // Makes 400 pixels of room to the right of the last tab; the events must then be processed
        // so that the tab rectangles read below match the new layout.
        bar->parentWidget()->resize(bar->parentWidget()->width() + 400, bar->parentWidget()->height());
        QApplication::processEvents();
        // Lies 20 pixels past the last tab at half the bar's height. Adding or widening tabs can
        // cover the point, so use it before doing either.
        const QPoint beside(bar->tabRect(bar->count() - 1).right() + 20, bar->height() / 2);
        return beside;
    }

    std::unique_ptr<WindowFixture> fixture;
    MainWindow* window = nullptr;
    LibraryTabBar* bar = nullptr;
    QStringList ids;
    QString sid;
};

// Supplies a main with the QApplication that widgets need. The moc include after it is required
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestLibraryTabs)
#include "test_library_tabs.moc"
