// A board as long as a feature film: the bar of scenes and the scene list
// make widgets only for what is in sight, and still reach every scene.

#include "common/window_fixture.h"
#include "common/window_parts.h"
#include "theme.h"
#include "widgets/scenestrip.h"
#include "widgets/subscenes.h"

#include <QScrollBar>
#include <QTest>

namespace {

constexpr int SCENES = 1500;

// Titles that measure differently: plain, with an ampersand (a mnemonic sign
// to a button), accented, and long enough to be shortened.
const QStringList TITLES{QString(), QStringLiteral("Bridge & tunnel"), QStringLiteral("Überfahrt"),
                         QStringLiteral("A very long title for a scene")};

// The visible buttons of the strip, left to right.
std::vector<PartButton*> shown_buttons(SceneStrip* strip)
{
    std::vector<PartButton*> out;
    for (PartButton* button : strip->findChildren<PartButton*>())
        if (button->isVisible())
            out.push_back(button);
    std::sort(out.begin(), out.end(), [](PartButton* a, PartButton* b) { return a->x() < b->x(); });
    return out;
}

} // namespace

class TestLongBoard : public QObject
{
    Q_OBJECT

private slots:
    // Buttons are measured as the program draws them, with its style sheet.
    void initTestCase() { apply_look(*qApp); }

    void init()
    {
        fixture = std::make_unique<WindowFixture>();
        Board board(fixture->dir.filePath(QStringLiteral("Board")), empty_board(QStringLiteral("Long")));
        for (int i = 0; i < SCENES; ++i) {
            const QString sid = board.add_scene(i % 3 == 0 ? 2 : 0);
            board.set_title(sid, TITLES[i % TITLES.size()]);
        }
        board.save();
        total = board.scenes()->size();
        window = fixture->shown();
        QVERIFY(window);
        strip = window->findChild<SceneStrip*>();
        QVERIFY(strip);
        QTRY_VERIFY(!shown_buttons(strip).empty());
    }

    void cleanup() { fixture.reset(); }

    // Scrolling the bar end to end: a few dozen buttons at any time, in place,
    // each as wide as its own text needs, and the last scene reachable.
    void the_bar_makes_buttons_only_in_sight()
    {
        QCOMPARE(strip->entries().size(), total);
        // The strip scrolls itself: the bar around it stays as wide as the
        // window, so no widget is thousands of buttons long.
        auto* bar = strip->findChild<QScrollBar*>();
        QVERIFY(bar);
        QTRY_VERIFY(bar->isVisible() && bar->maximum() > strip->width());
        QVERIFY(ui(window).parts_bar()->widget()->width() < 4000);
        // The open scene's parts, in the row under the scenes, are in sight.
        QVERIFY(!ui(window).part_buttons().empty());
        // Whole in height, with the bar's own scroll bar for a row of parts
        // wider than the window: the scenes' scroll bar takes no room from them.
        window->resize(1000, 760);
        QTRY_VERIFY(ui(window).parts_bar()->horizontalScrollBar()->isVisible());
        QWidget* bar_view = ui(window).parts_bar()->viewport();
        for (const auto& [sid, part] : ui(window).part_buttons()) {
            const QRect at(part->mapTo(bar_view, QPoint(0, 0)), part->size());
            QVERIFY(part->isVisible());
            QVERIFY2(at.top() >= 0 && at.bottom() < bar_view->height(),
                     qPrintable(QStringLiteral("%1 at %2..%3 of %4").arg(part->text()).arg(at.top()).arg(at.bottom()).arg(bar_view->height())));
        }
        const std::vector<int> stops{0, bar->maximum() / 3, bar->maximum() / 2, bar->maximum()};
        for (const int stop : stops) {
            bar->setValue(stop);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            const std::vector<PartButton*> shown = shown_buttons(strip);
            QVERIFY(!shown.empty());
            QVERIFY2(strip->findChildren<PartButton*>().size() < 60,
                     qPrintable(QString::number(strip->findChildren<PartButton*>().size())));
            for (std::size_t i = 0; i < shown.size(); ++i) {
                QCOMPARE(shown[i]->width(), shown[i]->sizeHint().width());
                QCOMPARE(shown[i]->geometry(), strip->entry_rect(shown[i]->sid));
                if (i > 0)
                    QVERIFY(shown[i]->x() > shown[i - 1]->geometry().right());
            }
            // What is in sight has its button.
            const QRect seen = strip->rect();
            for (const SceneStrip::Entry& entry : strip->entries())
                if (strip->entry_rect(entry.sid).intersects(seen))
                    QVERIFY2(strip->button_for(entry.sid), qPrintable(entry.text));
        }
        const QString last = strip->entries().back().sid;
        PartButton* button = strip->button_for(last);
        QVERIFY(button);
        QCOMPARE(button->text(), QStringLiteral("Scene %1  A very long titl...").arg(total));
        QTest::mouseClick(button, Qt::LeftButton);
        QTRY_COMPARE(window->open_scene_id(), last);
        QTRY_VERIFY(strip->button_for(last) && strip->button_for(last)->isChecked());
        QVERIFY(!strip->button_for(strip->entries().front().sid));
    }

    // A new scene, its undo and its redo change the row by one entry and
    // make no more buttons than are in sight.
    void a_new_scene_and_its_undo_keep_the_bar_small()
    {
        // Narrow enough that the new scene's parts are wider than the panel.
        window->resize(900, 700);
        window->add_scene();
        QTRY_COMPARE(strip->entries().size(), total + 1);
        QCOMPARE(strip->entries().back().text, QStringLiteral("Scene %1").arg(total + 1));
        // The new scene opens, and the row scrolls to show its button whole.
        QTRY_VERIFY(strip->button_for(strip->entries().back().sid) && strip->button_for(strip->entries().back().sid)->isVisible());
        QVERIFY(strip->rect().contains(strip->entry_rect(strip->entries().back().sid)));
        QVERIFY(ui(window).parts_bar()->horizontalScrollBar()->maximum() > 0);
        PartButton* added = strip->button_for(strip->entries().back().sid);
        QTRY_COMPARE(added->visibleRegion().boundingRect(), added->rect());
        // The row of scenes is never wider than what shows of it.
        QCOMPARE(strip->visibleRegion().boundingRect(), strip->rect());
        QVERIFY(strip->findChildren<PartButton*>().size() < 60);
        window->undo();
        QTRY_COMPARE(strip->entries().size(), total);
        window->redo();
        QTRY_COMPARE(strip->entries().size(), total + 1);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(strip->findChildren<PartButton*>().size() < 60);
    }

    // The scene list is one view over its entries: it holds no widget for
    // any of them, follows the open scene, and reaches the last one.
    void the_list_holds_no_widget_per_scene()
    {
        SceneTree* tree = ui(window).tree();
        // Every record, nothing folded.
        int shown = 0;
        for (const Json& scene : *window->board()->scenes())
            shown += 1 + static_cast<int>(children_of(scene)->size());
        QCOMPARE(tree->model()->rowCount(), shown);
        QVERIFY(tree->findChildren<QWidget*>().size() < 20);
        window->add_scene();
        QTRY_COMPARE(tree->model()->rowCount(), shown + 6);
        const QString added = window->open_scene_id();
        QCOMPARE(tree->current_id(), added);
        // The current entry is scrolled into view, as the user expects.
        QTRY_VERIFY(tree->viewport()->rect().contains(tree->entry_rect(added)));
        window->undo();
        QTRY_COMPARE(tree->model()->rowCount(), shown);
        QVERIFY(tree->findChildren<QWidget*>().size() < 20);

        QCoreApplication::processEvents();
        tree->verticalScrollBar()->setValue(tree->verticalScrollBar()->maximum());
        const QModelIndex last = tree->model()->index(shown - 1, 0);
        QVERIFY(tree->viewport()->rect().contains(tree->visualRect(last)));
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(last).center());
        QCOMPARE(window->open_scene_id(), last.data(PID).toString());
        QCOMPARE(last.data().toString(), QStringLiteral("Scene %1 - A very long title for a scene").arg(total));
    }

private:
    std::unique_ptr<WindowFixture> fixture;
    MainWindow* window = nullptr;
    SceneStrip* strip = nullptr;
    std::size_t total = 0;
};

QTEST_MAIN(TestLongBoard)
#include "test_long_board.moc"
