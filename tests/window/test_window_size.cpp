// The window's size and the room each part gets: the first window fits the
// screen, and on a small one every part keeps room to be used. Runs on the
// 1366x768 laptop screen that its ctest entry gives.

#include "common/window_fixture.h"
#include "common/window_parts.h"
#include "theme.h"

#include <QApplication>
#include <QFontMetrics>
#include <QScreen>
#include <QTest>

namespace {

QScrollArea* scroll_around(QWidget* widget)
{
    for (QWidget* up = widget; up; up = up->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(up))
            return area;
    return nullptr;
}

} // namespace

class TestWindowSize : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { apply_look(*qApp); }

    // The first window (no saved geometry) lies inside the screen's free
    // area, and every part keeps its usable minimum: a line of pictures in
    // the rows and in Unsorted, a few lines of notes.
    void the_first_window_fits_the_screen()
    {
        WindowFixture fixture;
        MainWindow* window = fixture.shown();
        QVERIFY(window);
        QTest::qWait(50);
        const QRect free = window->screen()->availableGeometry();
        qInfo() << "screen" << free << "window" << window->frameGeometry() << window->geometry();
        QVERIFY(free.contains(window->frameGeometry()));

        const WindowParts parts = ui(window);
        const auto rows = parts.slot_grids();
        QVERIFY(!rows.empty());
        for (const auto& [key, grid] : rows) {
            QVERIFY(grid->isVisible());
            // A row shows a whole line of pictures.
            QVERIFY2(grid->viewport()->height() >= grid->gridSize().height(), qPrintable(key));
        }
        QScrollArea* area = scroll_around(rows.front().second);
        QVERIFY(area);
        // The rows' area shows at least one whole row; the others are a scroll away.
        QVERIFY2(area->viewport()->height() >= rows.front().second->height(),
                 qPrintable(QString::number(area->viewport()->height())));
        PicGrid* tray = parts.tray_grid();
        QVERIFY2(tray->viewport()->height() >= tray->gridSize().height(),
                 qPrintable(QString::number(tray->viewport()->height())));
        QPlainTextEdit* notes = parts.notes();
        QVERIFY2(notes->viewport()->height() >= 3 * QFontMetrics(notes->font()).lineSpacing(),
                 qPrintable(QString::number(notes->viewport()->height())));
        QVERIFY(parts.main_pic()->height() >= 100);
    }

    // A part without parts of its own has no cards: their pane goes, and its
    // height goes to the picture rows instead of staying an empty band. The
    // cards come back with a scene that has parts, as the Cards button says.
    void a_part_without_parts_gives_the_cards_room_to_the_rows()
    {
        WindowFixture fixture;
        MainWindow* window = fixture.shown();
        QVERIFY(window);
        const WindowParts parts = ui(window);
        QSplitter* split = parts.center_split();
        QWidget* cards = parts.subs_box();
        QWidget* pictures = split->widget(2);
        // Tall enough for every pane at once.
        window->resize(1300, 1000);
        QTRY_COMPARE(window->height(), 1000);
        split->setSizes({210, 150, split->height() - 210 - 150});
        QCoreApplication::processEvents();
        QVERIFY(cards->isVisible());
        QVERIFY(cards->height() > 100);
        const int rows_before = pictures->height();
        const int cards_before = cards->height();

        const Json& one = window->board()->data["scenes"][0];
        window->select_scene(qs(one["children"][0]["id"]));
        QCoreApplication::processEvents();
        QVERIFY(!cards->isVisible());
        QVERIFY2(pictures->height() >= rows_before + cards_before,
                 qPrintable(QStringLiteral("%1 -> %2").arg(rows_before).arg(pictures->height())));
        QVERIFY(parts.cards_button()->isChecked());

        window->select_scene(qs(one["id"]));
        QCoreApplication::processEvents();
        QVERIFY(cards->isVisible());
        QTRY_VERIFY(cards->height() > 100);
        QVERIFY(parts.cards_button()->isChecked());
    }
};

QTEST_MAIN(TestWindowSize)
#include "test_window_size.moc"
