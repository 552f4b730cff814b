// The window without a mouse: Tab runs through every part in reading order
// and never types into the text boxes, Enter views a picture, the focus keys
// reach each part, and the focused control is seen.

#include "common/window_fixture.h"
#include "common/window_parts.h"
#include "theme.h"
#include "widgets/librarytabbar.h"
#include "widgets/viewer.h"

#include <QApplication>
#include <QImage>
#include <QPushButton>
#include <QStyleHints>
#include <QTabBar>
#include <QTest>
#include <QTimer>

namespace {

// Writes a small picture and returns its path.
QString picture(const QTemporaryDir& dir, const QString& name, const QColor& colour)
{
    QImage image(160, 100, QImage::Format_RGB32);
    image.fill(colour);
    const QString path = dir.filePath(name + QStringLiteral(".png"));
    image.save(path);
    return path;
}

// Pixels near the program's gold: how clearly a control shows the focus.
int gold_pixels(const QImage& image)
{
    const QColor gold{QLatin1String(GOLD)};
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c(image.pixel(x, y));
            count += std::abs(c.red() - gold.red()) + std::abs(c.green() - gold.green())
                         + std::abs(c.blue() - gold.blue())
                     < 60;
        }
    return count;
}

QPushButton* button_with(MainWindow* window, const QString& text)
{
    for (QPushButton* button : window->findChildren<QPushButton*>())
        if (button->text() == text && !button->isHidden())
            return button;
    return nullptr;
}

} // namespace

class TestKeyboard : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        apply_look(*qApp);
        // A click waits this long before it adds a picture; a short wait
        // shows as well that Enter started no such click.
        QGuiApplication::styleHints()->setMouseDoubleClickInterval(100);
    }

    void init()
    {
        fixture = std::make_unique<WindowFixture>();
        window = fixture->shown();
        QVERIFY(window);
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        sid = window->open_scene_id();
        QVERIFY(!sid.isEmpty());
        // A picture in every kind of place: Unsorted, a row, the library and
        // the main picture.
        Board& board = *window->board();
        const QString area = board.categories().front().first;
        board.add_files(Container::unsorted(), {picture(fixture->dir, QStringLiteral("loose"), Qt::red)});
        board.add_files(Container::slot(sid, area), {picture(fixture->dir, QStringLiteral("row"), Qt::green)});
        board.add_files(Container::library(area), {picture(fixture->dir, QStringLiteral("kept"), Qt::blue)});
        board.add_files(Container::main_picture(sid), {picture(fixture->dir, QStringLiteral("main"), Qt::yellow)});
        window->after_change();
        QTest::qWait(20);
        // No file dialog opens in a test.
        fixture->answers->files = [](QWidget*, const QString&, const QString&, const QString&) { return QStringList(); };
        // The viewer waits for a person: note what it shows and close it.
        viewed.clear();
        closer = std::make_unique<QTimer>();
        connect(closer.get(), &QTimer::timeout, this, [this] {
            if (auto* open = qobject_cast<Viewer*>(QApplication::activeModalWidget())) {
                viewed << open->items[static_cast<std::size_t>(open->index)].second;
                open->reject();
            }
        });
        closer->start(10);
    }

    void cleanup()
    {
        closer.reset();
        fixture.reset();
    }

    // Tab in the notes goes on to the prompt and types nothing: the notes,
    // the saved board and Undo stay as they were. Shift+Tab comes back.
    void tab_leaves_the_text_boxes()
    {
        QPlainTextEdit* notes = ui(window).notes();
        QPlainTextEdit* prompt = ui(window).prompt();
        notes->setFocus(Qt::MouseFocusReason);
        QTest::keyClicks(notes, QStringLiteral("Rain"));
        QCOMPARE(notes->toPlainText(), QStringLiteral("Rain"));
        const std::size_t steps = window->board()->undo_stack.size();

        QTest::keyClick(notes, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), prompt);
        QCOMPARE(notes->toPlainText(), QStringLiteral("Rain"));
        QTest::keyClick(prompt, Qt::Key_Tab);
        QVERIFY(QApplication::focusWidget() != prompt);
        QCOMPARE(prompt->toPlainText(), QString());
        QCOMPARE(window->board()->undo_stack.size(), steps);
        QCOMPARE(window->board()->data["scenes"][0]["notes"], Json("Rain"));

        prompt->setFocus(Qt::MouseFocusReason);
        QTest::keyClick(prompt, Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), notes);
    }

    // From the scene list, Tab reaches every part of the window once, in
    // reading order (left column, the open scene from top to bottom, the
    // library, Unsorted), and comes round again.
    void tab_runs_through_every_area_in_reading_order()
    {
        // The bars are rebuilt by the refresh that opening queues: the part
        // buttons to look for are the ones after it.
        QTest::qWait(300);
        QCoreApplication::processEvents();
        const WindowParts parts = ui(window);
        QVERIFY(!parts.slot_grids().empty());
        PartButton* part = parts.part_buttons().begin()->second;
        const std::vector<std::pair<QString, QWidget*>> expected{
            {QStringLiteral("scene list"), parts.tree()},
            {QStringLiteral("+ Scene"), button_with(window, QStringLiteral("+ Scene"))},
            {QStringLiteral("title"), parts.title_edit()},
            {QStringLiteral("part button"), part},
            {QStringLiteral("main picture"), parts.main_pic()},
            {QStringLiteral("notes"), parts.notes()},
            {QStringLiteral("prompt"), parts.prompt()},
            {QStringLiteral("Copy prompt"), button_with(window, QStringLiteral("Copy prompt"))},
            {QStringLiteral("Copy pictures"), button_with(window, QStringLiteral("Copy pictures"))},
            {QStringLiteral("cards"), parts.strip()},
            {QStringLiteral("first row"), parts.slot_grids().front().second},
            {QStringLiteral("last row"), parts.slot_grids().back().second},
            {QStringLiteral("anything else"), parts.scene_grid()},
            {QStringLiteral("search"), parts.search()},
            {QStringLiteral("library tabs"), window->findChild<LibraryTabBar*>()},
            {QStringLiteral("library pictures"), parts.tabs()->currentWidget()},
            {QStringLiteral("Unsorted"), parts.tray_grid()},
        };
        for (const auto& [name, widget] : expected)
            QVERIFY2(widget, qPrintable(name));

        parts.tree()->setFocus(Qt::TabFocusReason);
        QList<QWidget*> visited{parts.tree()};
        for (int i = 0; i < 200; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget* now = QApplication::focusWidget();
            if (now == parts.tree())
                break;
            if (visited.contains(now)) {
                QStringList seen;
                for (QWidget* w : visited)
                    seen << QString::fromLatin1(w->metaObject()->className()) + QLatin1Char('/') + w->objectName();
                QFAIL(qPrintable(QStringLiteral("visited twice: %1 after %2")
                                     .arg(QString::fromLatin1(now->metaObject()->className()), seen.join(QLatin1Char(' ')))));
            }
            visited << now;
        }
        QCOMPARE(QApplication::focusWidget(), parts.tree());
        qsizetype last = -1;
        for (const auto& [name, widget] : expected) {
            const qsizetype at = visited.indexOf(widget);
            QVERIFY2(at >= 0, qPrintable(QStringLiteral("never reached: ") + name));
            QVERIFY2(at > last, qPrintable(QStringLiteral("out of reading order: ") + name));
            last = at;
        }
        // Typing went nowhere on the way.
        QCOMPARE(parts.notes()->toPlainText(), QString());
        QCOMPARE(parts.prompt()->toPlainText(), QString());
    }

    void enter_views_the_picture_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("shown");
        QTest::newRow("Unsorted, Enter") << "unsorted" << int(Qt::Key_Return) << "loose";
        QTest::newRow("Unsorted, Space") << "unsorted" << int(Qt::Key_Space) << "loose";
        QTest::newRow("a row, keypad Enter") << "row" << int(Qt::Key_Enter) << "row";
        QTest::newRow("the library, Enter") << "library" << int(Qt::Key_Return) << "kept";
        QTest::newRow("main picture, Enter") << "main" << int(Qt::Key_Return) << "main";
        QTest::newRow("main picture, Space") << "main" << int(Qt::Key_Space) << "main";
    }

    // Enter or Space on a picture opens the viewer on that picture, as a
    // double click does.
    void enter_views_the_picture()
    {
        QFETCH(QString, where);
        QFETCH(int, key);
        QFETCH(QString, shown);
        const WindowParts parts = ui(window);
        QWidget* target = nullptr;
        if (where == QLatin1String("main")) {
            target = parts.main_pic();
        } else {
            PicGrid* grid = where == QLatin1String("unsorted") ? parts.tray_grid()
                            : where == QLatin1String("row")    ? parts.slot_grids().front().second
                                                               : qobject_cast<PicGrid*>(parts.tabs()->currentWidget());
            QVERIFY(grid);
            QCOMPARE(grid->count(), 1);
            grid->setCurrentIndex(grid->model()->index(0, 0));
            target = grid;
        }
        const int in_scene = window->board()->scene_count(sid);
        target->setFocus(Qt::TabFocusReason);
        QTest::keyClick(target, static_cast<Qt::Key>(key));
        QTRY_COMPARE(viewed.size(), 1);
        QCOMPARE(QFileInfo(viewed.front()).completeBaseName(), shown);
        // A click on a library picture adds it to the scene; Enter only views.
        QTest::qWait(QApplication::doubleClickInterval() + 50);
        QCOMPARE(window->board()->scene_count(sid), in_scene);
    }

    // An empty main picture box asks for a file on Enter, as a click does.
    void enter_on_an_empty_main_picture_asks_for_a_file()
    {
        window->clear_main(false);
        QCoreApplication::processEvents();
        int asked = 0;
        DialogsOverride chooser;
        chooser->files = [&asked](QWidget*, const QString&, const QString&, const QString&) {
            ++asked;
            return QStringList();
        };
        ui(window).main_pic()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(ui(window).main_pic(), Qt::Key_Return);
        QCOMPARE(asked, 1);
        QVERIFY(viewed.isEmpty());
    }

    void focus_keys_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("reaches");
        QTest::newRow("scene list") << "Ctrl+1" << "tree";
        QTest::newRow("open scene") << "Ctrl+2" << "title";
        QTest::newRow("library") << "Ctrl+3" << "library";
        QTest::newRow("Unsorted") << "Ctrl+4" << "unsorted";
    }

    // The focus keys work from inside a text box too, and a grid reached
    // with them has a current picture for Enter and the arrows.
    void focus_keys()
    {
        QFETCH(QString, keys);
        QFETCH(QString, reaches);
        const WindowParts parts = ui(window);
        QWidget* expected = reaches == QLatin1String("tree")    ? static_cast<QWidget*>(parts.tree())
                            : reaches == QLatin1String("title") ? parts.title_edit()
                            : reaches == QLatin1String("library") ? parts.tabs()->currentWidget()
                                                                  : parts.tray_grid();
        parts.notes()->setFocus(Qt::MouseFocusReason);
        QTest::keySequence(parts.notes(), QKeySequence(keys));
        QCOMPARE(QApplication::focusWidget(), expected);
        QCOMPARE(parts.notes()->toPlainText(), QString());
        if (auto* grid = qobject_cast<PicGrid*>(expected)) {
            QVERIFY(grid->currentIndex().isValid());
            QTest::keyClick(grid, Qt::Key_Return);
            QTRY_COMPARE(viewed.size(), 1);
        }
    }

    void focus_is_seen_data()
    {
        QTest::addColumn<QString>("what");
        QTest::newRow("button") << "button";
        QTest::newRow("part button") << "part";
        QTest::newRow("scene list") << "tree";
        QTest::newRow("picture grid") << "grid";
        QTest::newRow("main picture") << "main";
        QTest::newRow("library tabs") << "tabs";
    }

    // The focused control looks different from the unfocused one, with more
    // of the program's gold.
    void focus_is_seen()
    {
        QFETCH(QString, what);
        const WindowParts parts = ui(window);
        QWidget* widget = nullptr;
        if (what == QLatin1String("button"))
            widget = button_with(window, QStringLiteral("Copy prompt"));
        else if (what == QLatin1String("part")) {
            for (const auto& [id, button] : parts.part_buttons())
                if (!button->isChecked())
                    widget = button;
        }
        else if (what == QLatin1String("tree"))
            widget = parts.tree();
        else if (what == QLatin1String("grid"))
            widget = parts.tray_grid();
        else if (what == QLatin1String("main"))
            widget = parts.main_pic();
        else
            widget = window->findChild<LibraryTabBar*>();
        QVERIFY(widget);
        if (auto* grid = qobject_cast<PicGrid*>(widget))
            grid->selectionModel()->setCurrentIndex(grid->model()->index(0, 0), QItemSelectionModel::NoUpdate);
        parts.search()->setFocus(Qt::TabFocusReason);
        QVERIFY(!widget->hasFocus());
        QCoreApplication::processEvents();
        const QImage before = widget->grab().toImage();
        widget->setFocus(Qt::TabFocusReason);
        QVERIFY(widget->hasFocus());
        QCoreApplication::processEvents();
        const QImage after = widget->grab().toImage();
        QVERIFY(before != after);
        QVERIFY2(gold_pixels(after) > gold_pixels(before) + 20,
                 qPrintable(QStringLiteral("%1 gold pixels, %2 before").arg(gold_pixels(after)).arg(gold_pixels(before))));
    }

private:
    std::unique_ptr<WindowFixture> fixture;
    MainWindow* window = nullptr;
    QString sid;
    QStringList viewed;
    std::unique_ptr<QTimer> closer;
};

QTEST_MAIN(TestKeyboard)
#include "test_keyboard.moc"
