/*
 * Drives a real main window with drags, clicks and dialog answers, and compares the status bar,
 * the board's containers and often the undo stack with what is expected. Every test gets a new
 * board folder, settings file and window from init(), with three pictures known to the board but
 * placed nowhere. Tests put pictures in place straight through the board and then act through the
 * window: make_mime() packs a source container and picture ids, and drop_on() or handle_drop()
 * delivers them. Widgets may catch up on a later turn of the event loop, so their state is often
 * awaited with the QTRY macros, while the board can be read at once.
 */
#include "theme.h"
#include "common/window_parts.h"
#include "common/files.h"
#include "common/prompt_files.h"
#include "widgets/picgrid.h"
#include "widgets/scenestrip.h"
#include "widgets/scenetree.h"
#include "widgets/subscenes.h"
#include "window/dialogs.h"
#include "window/mainwindow.h"
#include "window/smallparts.h"

#include <QApplication>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QAction>
#include <QMimeData>
#include <QTabWidget>
#include <QSettings>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QScrollBar>
#include <QUrl>
#include <QScrollArea>
#include <QWheelEvent>
#include <QCursor>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

namespace {

// Sends a whole drag (enter, move, drop) with real events to a widget, then
// frees the data, as a finished drag does.
void drop_on(QWidget* target, QPoint pos, QMimeData* data, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    // The data must come from new and must not be used by the caller afterwards. It has to live
    // until the drop event has been handled, since the events only point at it.
    const std::unique_ptr<QMimeData> owned(data);
    QDragEnterEvent enter(pos, Qt::CopyAction, data, Qt::LeftButton, mods);
    // The enter must come first: Qt passes the moves and the drop on to the widget that accepted
    // it.
    QApplication::sendEvent(target, &enter);
    QDragMoveEvent move(pos, Qt::CopyAction, data, Qt::LeftButton, mods);
    QApplication::sendEvent(target, &move);
    QDropEvent drop(QPointF(pos), Qt::CopyAction, data, Qt::LeftButton, mods);
    QApplication::sendEvent(target, &drop);
}

// How many pixels of a colour a widget shows inside a rectangle.
int pixels_of(QWidget* widget, const QRect& area, const QString& colour)
{
    // Paints the widget into an image, so the count is of what a user would see and not of what
    // the model claims.
    const QImage shown = widget->grab().toImage();
    int found = 0;
    // The rectangle is clipped to the image, so an area that reaches past the widget is counted
    // only where it shows. Colours are compared as text, so the caller must write them as name()
    // does, in lower case like "#1d3a4a".
    for (int y = std::max(0, area.top()); y <= std::min(shown.height() - 1, area.bottom()); ++y)
        for (int x = std::max(0, area.left()); x <= std::min(shown.width() - 1, area.right()); ++x)
            found += shown.pixelColor(x, y).name() == colour;
    return found;
}

// Reads a bar from left to right as text, with brackets around checked buttons, so that one
// comparison covers the order, the wording and the open entry. A SceneStrip inside the row is
// unrolled into its entries.
QStringList row_texts(QLayout* row)
{
    QStringList out;
    for (int i = 0; i < row->count(); ++i) {
        // This is null for a spacer; the casts below then give null as well, and the item is left
        // out.
        QWidget* w = row->itemAt(i)->widget();
        if (auto* label = qobject_cast<QLabel*>(w))
            out << label->text();
        else if (auto* button = qobject_cast<QToolButton*>(w))
            out << (button->isChecked() ? QStringLiteral("[%1]").arg(button->text()) : button->text());
        else if (auto* strip = qobject_cast<SceneStrip*>(w))
            for (const SceneStrip::Entry& entry : strip->entries())
                out << (strip->button_for(entry.sid)->isChecked() ? QStringLiteral("[%1]").arg(entry.text) : entry.text);
    }
    return out;
}

} // namespace

// Qt Test runs the private slots in the order they are declared, with init() and cleanup() around
// every test and every data row.
class TestDrops : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // Warnings are swallowed, because a message box would wait for a click that nobody makes.
        answering->warn = [](QWidget*, const QString&, const QString&) {};
        // The counter goes up before each test and names both files, so the first test uses s1.ini
        // and Board1 and nothing is carried over to the second.
        settings_file = dir.filePath(QStringLiteral("s%1.ini").arg(++round));
        settings = std::make_unique<QSettings>(settings_file, QSettings::IniFormat);
        window = std::make_unique<MainWindow>(dir.filePath(QStringLiteral("Board%1").arg(round)), settings.get());
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        ids.clear();
        for (const char* name : {"A", "B", "C"}) {
            // The picture files are written to the same paths for every test; it is the board, and
            // with it the ids, that is new.
            const QString path = dir.filePath(QStringLiteral("pics/%1.png").arg(QLatin1String(name)));
            QImage image(40, 30, QImage::Format_RGB32);
            image.fill(Qt::blue);
            QDir().mkpath(dir.filePath(QStringLiteral("pics")));
            image.save(path);
            // add_path() makes the picture known and gives its id, but puts it in no container.
            // Tests rely on the order: ids[0] is A, ids[1] is B, ids[2] is C.
            ids << board().add_path(path);
        }
        // The ids of the first two scenes of a new board, shown as Scene 1 and Scene 2.
        one = qs(board().data["scenes"][0]["id"]);
        two = qs(board().data["scenes"][1]["id"]);
        // The pictures were added to the board directly, so the widgets are brought up to date by
        // hand.
        window->refresh_all();
    }
    // The window goes before init() replaces the settings object, as it was given a bare pointer
    // to it. A test that has already closed its window leaves null here, and resetting that does
    // nothing.
    void cleanup() { window.reset(); }

    void unsorted_to_a_scene_in_the_list()
    {
        // _place() changes the board without an undo step, so the single step counted further down
        // belongs to the drop alone.
        board()._place(QStringLiteral("unsorted"), {ids[0], ids[1]});
        const QString item = two;
        drop_on(ui(window).tree()->viewport(), ui(window).tree()->entry_rect(item).center(),
                window->make_mime(QStringLiteral("unsorted"), {ids[0], ids[1]}));
        QCOMPARE(message(), QStringLiteral("Moved 2 picture(s) to Scene 2"));
        // A scene without a main picture takes the first dropped picture as its main one, and the
        // rest go to its other pictures.
        QCOMPARE(board().container_ids(QStringLiteral("main:") + two), QStringList{ids[0]});
        QCOMPARE(board().container_ids(QStringLiteral("scene:") + two), QStringList{ids[1]});
        QCOMPARE(board().container_ids(QStringLiteral("unsorted")), QStringList());
        QCOMPARE(board().undo_stack.size(), 1u);
        QVERIFY(ui(window).tree()->drop_target().isEmpty());
        // The refresh comes on the next turn of the loop, never inside the drop.
        QTRY_COMPARE(ui(window).tree()->index_for(two).data(PATH).toString(), board().pic_path(ids[0]));
    }

    void ctrl_copies_and_the_library_always_copies()
    {
        board()._place(QStringLiteral("unsorted"), {ids[0]});
        board()._place(QStringLiteral("library:assets"), {ids[1]});
        const QString item = one;
        drop_on(ui(window).tree()->viewport(), ui(window).tree()->entry_rect(item).center(),
                window->make_mime(QStringLiteral("unsorted"), {ids[0]}), Qt::ControlModifier);
        QCOMPARE(message(), QStringLiteral("Copied 1 picture(s) to Scene 1"));
        QCOMPARE(board().container_ids(QStringLiteral("unsorted")), QStringList{ids[0]});
        // No key is held this time, yet the picture stays in the library.
        drop_on(ui(window).tree()->viewport(), ui(window).tree()->entry_rect(item).center(),
                window->make_mime(QStringLiteral("library:assets"), {ids[1]}));
        QCOMPARE(message(), QStringLiteral("Copied 1 picture(s) to Scene 1"));
        QCOMPARE(board().container_ids(QStringLiteral("library:assets")), QStringList{ids[1]});
        // The first drop filled the main place with ids[0], so the second picture lands among the
        // scene's other pictures.
        QCOMPARE(board().container_ids(QStringLiteral("scene:") + one), QStringList{ids[1]});
    }

    void reorder_and_refusal()
    {
        board()._place(QStringLiteral("unsorted"), ids);
        std::unique_ptr<QMimeData> data(window->make_mime(QStringLiteral("unsorted"), {ids[2]}));
        // The picture is dropped next to ids[0] in its own container, so A, B, C becomes C, A, B.
        // The result counts the pictures that were handled.
        QCOMPARE(window->handle_drop(data.get(), QStringLiteral("unsorted"), ids[0], true), 1);
        QCOMPARE(message(), QStringLiteral("Reordered 1 picture(s) to Unsorted"));
        QCOMPARE(board().container_ids(QStringLiteral("unsorted")), (QStringList{ids[2], ids[0], ids[1]}));

        board()._place(QStringLiteral("main:") + one, {ids[0]});
        // Noted before the refused drop: a drop that changes nothing must not leave a step that
        // undo would appear to do nothing for.
        const auto steps = board().undo_stack.size();
        const QString item = one;
        drop_on(ui(window).tree()->viewport(), ui(window).tree()->entry_rect(item).center(),
                window->make_mime(QStringLiteral("main:") + one, {ids[0]}));
        QCOMPARE(message(), QStringLiteral("That picture is already there"));
        QCOMPARE(board().undo_stack.size(), steps);
    }

    void files_folders_and_nothing()
    {
        const QString folder = dir.filePath(QStringLiteral("drop%1").arg(round));
        // The contents are no real pictures, so the count of two shows that dropped files are
        // picked by their names. The search enters subfolders and passes over the text file.
        write_bytes(folder + QStringLiteral("/x.png"), "x");
        write_bytes(folder + QStringLiteral("/sub/y.jpg"), "y");
        write_bytes(folder + QStringLiteral("/notes.txt"), "n");
        const QString item = one;
        const QPoint at = ui(window).tree()->entry_rect(item).center();
        auto* data = new QMimeData;
        data->setUrls({QUrl::fromLocalFile(folder)});
        drop_on(ui(window).tree()->viewport(), at, data);
        QCOMPARE(message(), QStringLiteral("Added 2 picture(s) to Scene 1"));

        // A new object is needed for every drop_on() call, since the one before has been freed.
        auto* text = new QMimeData;
        text->setUrls({QUrl::fromLocalFile(folder + QStringLiteral("/notes.txt"))});
        drop_on(ui(window).tree()->viewport(), at, text);
        QCOMPARE(message(), QStringLiteral("No pictures found in that drop"));

        auto* nothing = new QMimeData;
        nothing->setText(QStringLiteral("just words"));
        const auto steps = board().undo_stack.size();
        // handle_drop() is called directly here and does not free the data, so the test owns it.
        std::unique_ptr<QMimeData> words(nothing);
        // A real drag would be turned away at this point. The drop is still handed over, to show
        // that it ends in a message and no undo step.
        QVERIFY(!window->can_accept(words.get()));
        QCOMPARE(window->handle_drop(words.get(), QStringLiteral("unsorted")), 0);
        QCOMPARE(message(), QStringLiteral("Nothing I could add from that drop"));
        QCOMPARE(board().undo_stack.size(), steps);
    }

    void foreign_payloads_fall_back_to_files_data()
    {
        QTest::addColumn<QByteArray>("payload");
        QTest::newRow("other board") << QByteArray(R"({"board": "/elsewhere", "source": "unsorted", "ids": ["x"]})");
        QTest::newRow("not json") << QByteArray("{nope");
        QTest::newRow("not utf-8") << QByteArray("\xff\xfe{}");
        QTest::newRow("array") << QByteArray("[1, 2]");
        // BOARD and CASE are markers: the board's folder is known only once init() has run, so the
        // test builds these two payloads itself.
        QTest::newRow("unknown ids") << QByteArray("BOARD");
        QTest::newRow("case differs") << QByteArray("CASE");
    }
    void foreign_payloads_fall_back_to_files()
    {
        QFETCH(QByteArray, payload);
        // dump() writes the folder as a JSON string with its quotes and escapes, so %1 stands
        // without quotes of its own.
        if (payload == "BOARD")
            payload = QStringLiteral(R"({"board": %1, "source": "unsorted", "ids": ["nobody"]})")
                          .arg(QString::fromStdString(Json(ss(board().folder)).dump()))
                          .toUtf8();
        // The id is real here and only the folder differs in case, so the payload has to be
        // treated as one from another board.
        if (payload == "CASE")
            payload = QStringLiteral(R"({"board": %1, "source": "unsorted", "ids": ["%2"]})")
                          .arg(QString::fromStdString(Json(ss(board().folder.toUpper())).dump()), ids[0])
                          .toUtf8();
        QMimeData data;
        data.setData(MIME, payload);
        const int before = board().container_ids(QStringLiteral("unsorted")).size();
        // This payload does name the open board, so it is taken as the program's own and refused
        // with its own message instead of falling back to files.
        if (payload.contains("nobody")) {
            QCOMPARE(window->handle_drop(&data, QStringLiteral("unsorted")), 0);
            QCOMPARE(message(), QStringLiteral("Those pictures are not on this board; nothing moved"));
            return;
        }
        // The payload cannot be used and there is no file to fall back to, so nothing is added.
        QCOMPARE(window->handle_drop(&data, QStringLiteral("unsorted")), 0);
        QCOMPARE(message(), QStringLiteral("Nothing I could add from that drop"));
        // The same unusable payload now comes with a file address, and that file is added as if it
        // had been dropped alone.
        data.setUrls({QUrl::fromLocalFile(board().pic_path(ids[2]))});
        QCOMPARE(window->handle_drop(&data, QStringLiteral("unsorted")), 1);
        QCOMPARE(message(), QStringLiteral("Added 1 picture(s) to Unsorted"));
        QCOMPARE(board().container_ids(QStringLiteral("unsorted")).size(), before + 1);
    }

    void raw_image_data_goes_to_media()
    {
        QImage image(20, 10, QImage::Format_RGB32);
        image.fill(Qt::red);
        // Two drops in one second: the second name gets " (2)". Retried when
        // the clock turns between them.
        for (int attempt = 0; attempt < 3; ++attempt) {
            // Without this, files from an earlier attempt would upset the count of two.
            QDir(board().media_dir()).removeRecursively();
            QMimeData first;
            first.setImageData(image);
            QMimeData second;
            second.setImageData(image);
            QCOMPARE(window->handle_drop(&first, QStringLiteral("unsorted")), 1);
            QCOMPARE(window->handle_drop(&second, QStringLiteral("unsorted")), 1);
            const QStringList files = QDir(board().media_dir()).entryList(QDir::Files, QDir::Name);
            QCOMPARE(files.size(), 2);
            // Keeps the names without a number. If the clock turned between the drops, both match
            // and neither has the " (2)" partner looked for below, so the loop tries again.
            const QStringList plain = files.filter(QRegularExpression(QStringLiteral("^dropped_\\d{8}_\\d{6}\\.png$")));
            QVERIFY(!plain.isEmpty());
            if (files.contains(QFileInfo(plain[0]).completeBaseName() + QStringLiteral(" (2).png")))
                return;
        }
        QFAIL("the second drop did not get the \" (2)\" name");
    }

    void drop_highlight_and_expansion()
    {
        const QString item = one;
        // The scene starts folded, so that the unfolding seen later can only come from the drag.
        ui(window).tree()->set_folded(item, true);
        QVERIFY(window->is_collapsed(one));
        auto* data = window->make_mime(QStringLiteral("unsorted"), {ids[0]});
        const QPoint at = ui(window).tree()->entry_rect(item).center();
        // The enter and the move are sent by hand instead of through drop_on(), because the state
        // in the middle of a drag is what is checked.
        QDragEnterEvent enter(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(ui(window).tree()->viewport(), &enter);
        QVERIFY(enter.isAccepted());
        QDragMoveEvent move(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(ui(window).tree()->viewport(), &move);
        QCOMPARE(ui(window).tree()->drop_target(), item);
        QCOMPARE(ui(window).tree()->index_for(item).data(Qt::BackgroundRole).value<QColor>().name(), QStringLiteral("#1d3a4a"));
        // The user sees it: the entry under the drag is painted in that colour.
        const QRect cell = ui(window).tree()->entry_rect(item);
        // Text and edges hide part of the background, so the test asks for the area of a strip ten
        // pixels wide: for a row 24 pixels high, more than 240 pixels.
        QVERIFY(pixels_of(ui(window).tree()->viewport(), cell, QStringLiteral("#1d3a4a")) > cell.height() * 10);
        // Hovering has unfolded the scene, both in what the list shows and in what the window
        // remembers.
        QCOMPARE(ui(window).tree()->index_for(item).data(SceneTree::FOLD).toInt(), int(SceneTree::PARTS_SHOWN));
        QVERIFY(!window->is_collapsed(one));
        // Leaving without a drop must take the mark away again, from the model's data as well as
        // from the screen.
        QDragLeaveEvent leave;
        QApplication::sendEvent(ui(window).tree()->viewport(), &leave);
        QVERIFY(ui(window).tree()->drop_target().isEmpty());
        QVERIFY(!ui(window).tree()->index_for(item).data(Qt::BackgroundRole).isValid());
        QCOMPARE(pixels_of(ui(window).tree()->viewport(), cell, QStringLiteral("#1d3a4a")), 0);
        // No drop_on() took this data over, so it is freed here, after the last event that points
        // at it.
        delete data;
    }

    // Scenes below the fold are reached by holding the drag at the list's edge,
    // and the card under a drag is framed while the drag is over it.
    void drag_marks_and_scrolling()
    {
        // Enough scenes to make the list longer than its view, or there would be nothing to
        // scroll.
        for (int i = 0; i < 12; ++i)
            board().add_scene();
        window->refresh_all();
        SceneTree* tree = ui(window).tree();
        // Lets the layout settle, as the scroll bar has no proper range before that.
        QApplication::processEvents();
        auto* data = window->make_mime(QStringLiteral("unsorted"), {ids[0]});
        // Scrolled to the end, held at the top edge (the offscreen screen is
        // small, so the cursor can be placed there but not at the bottom).
        const int bottom = tree->verticalScrollBar()->maximum();
        QVERIFY(bottom > 0);
        tree->verticalScrollBar()->setValue(bottom);
        const QPoint edge(tree->viewport()->width() / 2, 4);
        // Qt's item views scroll during a drag by where the cursor really is, not by the position
        // in the event, so the cursor has to be moved too.
        QCursor::setPos(tree->viewport()->mapToGlobal(edge));
        QDragEnterEvent enter(edge, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(tree->viewport(), &enter);
        QDragMoveEvent move(edge, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(tree->viewport(), &move);
        // The scrolling is driven by a timer, so it is awaited rather than read right after the
        // move.
        QTRY_VERIFY(tree->verticalScrollBar()->value() < bottom);
        QDragLeaveEvent leave;
        QApplication::sendEvent(tree->viewport(), &leave);

        ui(window).strip()->refresh(one);
        QListWidgetItem* card = ui(window).strip()->item(1);
        const QRect rect = ui(window).strip()->visualItemRect(card);
        const QString cyan = QString::fromLatin1(CYAN);
        // No cyan before the drag means that what is counted later belongs to the frame.
        QCOMPARE(pixels_of(ui(window).strip()->viewport(), rect, cyan), 0);
        QDragEnterEvent over(rect.center(), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(ui(window).strip()->viewport(), &over);
        QDragMoveEvent moving(rect.center(), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(ui(window).strip()->viewport(), &moving);
        // A frame's top and bottom edges alone come to about twice the width, so more than one
        // width cannot be a single line across the card.
        QVERIFY(pixels_of(ui(window).strip()->viewport(), rect, cyan) > rect.width());
        QDragLeaveEvent gone;
        QApplication::sendEvent(ui(window).strip()->viewport(), &gone);
        QCOMPARE(pixels_of(ui(window).strip()->viewport(), rect, cyan), 0);
        delete data;
    }

    // The row of scenes scrolls sideways only: the wheel moves it that way.
    void wheel_scrolls_the_bars_sideways()
    {
        // The 0 asks for scenes without parts, which is enough to make the row wider than the
        // window.
        for (int i = 0; i < 30; ++i)
            board().add_scene(0);
        window->refresh_all();
        QApplication::processEvents();
        auto* strip = window->findChild<SceneStrip*>();
        QVERIFY(strip);
        auto* bar = strip->findChild<QScrollBar*>();
        QVERIFY(bar);
        // The range appears once the layout has run, so it is awaited before the wheel is turned.
        QTRY_VERIFY(bar->maximum() > 0);
        QCOMPARE(bar->value(), 0);
        const QPointF at(40, 10);
        // One notch of an ordinary wheel is 120 units in the vertical direction. The strip has to
        // turn this into sideways movement, so -120 must raise the bar's value.
        QWheelEvent down(at, strip->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                         Qt::NoScrollPhase, false);
        QApplication::sendEvent(strip, &down);
        QVERIFY(bar->value() > 0);
        const int moved = bar->value();
        // The opposite notch must lead back to the left, measured from where the first one ended.
        QWheelEvent up(at, strip->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                       Qt::NoScrollPhase, false);
        QApplication::sendEvent(strip, &up);
        QVERIFY(bar->value() < moved);
    }

    void drops_on_part_buttons_and_cards()
    {
        board()._place(QStringLiteral("unsorted"), ids);
        const QString part = qs(board().data["scenes"][0]["children"][1]["id"]);
        // Builds the bar anew, so the button is looked up afterwards and not kept from before.
        window->build_parts_bar();
        PartButton* button = ui(window).part_buttons().at(part);
        drop_on(button, button->rect().center(), window->make_mime(QStringLiteral("unsorted"), {ids[0]}));
        QCOMPARE(message(), QStringLiteral("Moved 1 picture(s) to Scene 1b"));
        QCOMPARE(board().container_ids(QStringLiteral("main:") + part), QStringList{ids[0]});
        // The drop filled the part but did not open it; the scene shown is still the first one.
        QCOMPARE(window->open_scene_id(), one);

        ui(window).strip()->refresh(one);
        // The cards follow the order of the parts, so index 2 is the third part, 1c.
        QListWidgetItem* card = ui(window).strip()->item(2);
        QCOMPARE(card->text(), QStringLiteral("1c"));
        QCOMPARE(card->toolTip(), QStringLiteral("Scene 1c - 0 picture(s). Click to open, or drop pictures on it."));
        const QPoint at = ui(window).strip()->visualItemRect(card).center();
        drop_on(ui(window).strip()->viewport(), at, window->make_mime(QStringLiteral("unsorted"), {ids[1]}));
        QCOMPARE(message(), QStringLiteral("Moved 1 picture(s) to Scene 1c"));
        // The last card is for adding and is no scene. Pictures dropped on it go nowhere, which
        // the unchanged undo stack below shows.
        QListWidgetItem* add = ui(window).strip()->item(ui(window).strip()->count() - 1);
        QCOMPARE(add->text(), QStringLiteral("+ Add sub-scene"));
        const auto steps = board().undo_stack.size();
        drop_on(ui(window).strip()->viewport(), ui(window).strip()->visualItemRect(add).center(),
                window->make_mime(QStringLiteral("unsorted"), {ids[2]}));
        QCOMPARE(board().undo_stack.size(), steps);

        // A click on a card opens that part; a part button never toggles itself.
        QTest::mouseClick(ui(window).strip()->viewport(), Qt::LeftButton, {}, ui(window).strip()->visualItemRect(ui(window).strip()->item(0)).center());
        // The click is acted on after a turn of the loop, so the opened part is awaited.
        QTRY_COMPARE(board().label(window->open_scene_id()), QStringLiteral("1a"));
        window->build_parts_bar();
        PartButton* open = ui(window).part_buttons().at(window->open_scene_id());
        QVERIFY(open->isChecked());
        QTest::mouseClick(open, Qt::LeftButton);
        QVERIFY(open->isChecked());
        PartButton* other = ui(window).part_buttons().at(part);
        QTest::mouseClick(other, Qt::LeftButton);
        // A click opens the part but leaves the button unchecked. The mark follows the open scene
        // when the bar is built, not the click, so it cannot disagree with what is open.
        QVERIFY(!other->isChecked());
        QCOMPARE(window->open_scene_id(), part);
    }

    void add_card_adds_a_part_inside()
    {
        // A scene without parts still shows its row of cards, holding nothing but the card for
        // adding.
        const QString lone = board().add_scene(0);
        window->open_scene(lone);
        QCOMPARE(ui(window).strip()->count(), 1);
        QVERIFY(!ui(window).strip()->isHidden());
        QListWidgetItem* add = ui(window).strip()->item(0);
        // This card carries a marker where the others carry a scene id, and that tells a click on
        // it from a click on a part.
        QCOMPARE(add->data(PID).toString(), SubsceneStrip::ADD);
        QTest::mouseClick(ui(window).strip()->viewport(), Qt::LeftButton, {}, ui(window).strip()->visualItemRect(add).center());
        QTRY_COMPARE(message(), QStringLiteral("Added Scene 3a"));
        // Adding through the card stays on the scene, while the "+ part" button opens the new
        // part.
        QCOMPARE(window->open_scene_id(), lone);
        QTRY_COMPARE(ui(window).strip()->count(), 2);
    }

    void add_pictures_and_folders_by_dialog()
    {
        QString filter;
        QStringList chosen;
        QString folder;
        DialogsOverride chooser;
        // The answers are captured by reference, so the test changes what the dialog returns by
        // setting chosen or folder between calls.
        chooser->files = [&](QWidget*, const QString& title, const QString&, const QString& f) {
            filter = title + QLatin1Char('|') + f;
            return chosen;
        };
        chooser->folder = [&](QWidget*, const QString&, const QString&) { return folder; };
        window->add_pictures_dialog(QString());
        // Without a container there is nowhere to put pictures, so the dialog is not even opened
        // and the recorder stays empty.
        QVERIFY(filter.isEmpty());
        window->add_pictures_dialog(QStringLiteral("unsorted"));
        QCOMPARE(filter, QStringLiteral("Add pictures to Unsorted|Pictures (*.avif *.bmp *.gif *.heic *.heif *.jfif *.jpeg *.jpg *.jxl *.m4v *.mkv *.mov *.mp4 *.png *.tif *.tiff *.webm *.webp)"));
        // The list of chosen files was still empty, as after a cancelled dialog, and that must not
        // leave an undo step.
        QVERIFY(board().undo_stack.empty());
        chosen = {board().pic_path(ids[0]), board().pic_path(ids[1])};
        window->add_pictures_dialog(QStringLiteral("main:") + one);
        QCOMPARE(message(), QStringLiteral("Added 2 picture(s) to Scene 1 (main picture)"));
        // The main place holds one picture, so of the two chosen files only the first stays there.
        QCOMPARE(board().container_ids(QStringLiteral("main:") + one), QStringList{ids[0]});
        // The folder of the chosen files is remembered, not the files themselves.
        QCOMPARE(settings->value(QStringLiteral("last_pic_dir")).toString(), dir.filePath(QStringLiteral("pics")));
        folder = dir.filePath(QStringLiteral("pics"));
        window->add_folder_dialog(QStringLiteral("unsorted"));
        // The folder holds A, B and C. All three are counted, although two of them already have a
        // place in the scene.
        QCOMPARE(message(), QStringLiteral("Added 3 picture(s) from ") + folder);
        QCOMPARE(board().container_ids(QStringLiteral("unsorted")).size(), 3);
    }

    void hand_off_to_the_clipboard()
    {
        QClipboard* clipboard = QGuiApplication::clipboard();
        board().set_prompt(one, QStringLiteral("  wide shot  "));
        window->copy_prompt();
        // The prompt is copied exactly as typed, with its outer spaces; the block further down
        // starts with the trimmed text.
        QCOMPARE(clipboard->text(), QStringLiteral("  wide shot  "));
        QCOMPARE(message(), QStringLiteral("Prompt copied"));
        window->copy_scene_files();
        QCOMPARE(message(), QStringLiteral("This scene has no picture files yet"));
        // With no files to copy, the clipboard keeps what it held and is not emptied.
        QCOMPARE(clipboard->text(), QStringLiteral("  wide shot  "));
        // B is the main picture and A is in the scene, the reverse of the order of their ids, so
        // the lists below show that the main picture comes first.
        board()._place(QStringLiteral("main:") + one, {ids[1]});
        board()._place(QStringLiteral("scene:") + one, {ids[0]});
        window->copy_prompt_block();
        QCOMPARE(clipboard->text(), board().picture_block(one));
        QVERIFY(clipboard->text().startsWith(QStringLiteral("wide shot\n\n@Image 1  B (main picture)\n    ")));
        window->copy_scene_files();
        QCOMPARE(message(), QStringLiteral("2 picture file(s) copied - paste them into a folder or an upload box"));
        const QMimeData* data = clipboard->mimeData();
        QCOMPARE(data->urls(), (QList<QUrl>{QUrl::fromLocalFile(board().pic_path(ids[1])), QUrl::fromLocalFile(board().pic_path(ids[0]))}));
        // The length 4 is written out because the value has zero bytes in it, and a plain string
        // would end at the first of them.
        QCOMPARE(data->data(QStringLiteral("application/x-qt-windows-mime;value=\"Preferred DropEffect\"")), QByteArray("\x05\x00\x00\x00", 4));
    }

    void area_commands()
    {
        // Keeps the wording of every question, so the texts can be checked after the call that
        // asked them.
        QStringList asked;
        // An optional without a value stands for a cancelled question, which is different from an
        // empty answer.
        std::optional<QString> typed;
        bool yes = false;
        DialogsOverride questions;
        questions->text = [&](QWidget*, const QString& title, const QString& label, const QString& initial) {
            asked << title + QLatin1Char('|') + label + QLatin1Char('|') + initial;
            return typed;
        };
        questions->ask = [&](QWidget*, const QString& title, const QString& text) {
            asked << title + QLatin1Char('|') + text;
            return yes;
        };
        typed = QStringLiteral("  ");
        window->add_category();
        // A name of spaces alone counts as no name, so the three areas of a new board remain.
        QCOMPARE(ui(window).tabs()->count(), 3);
        typed = QStringLiteral(" Props ");
        window->add_category();
        QCOMPARE(asked[0], QStringLiteral("New area|Name the new area (for example Props, Creatures, Ships):|"));
        QCOMPARE(ui(window).tabs()->count(), 4);
        // The new area is opened at once, and its name has lost the spaces around it.
        QCOMPARE(ui(window).tabs()->currentIndex(), 3);
        QCOMPARE(ui(window).tabs()->tabText(3), QStringLiteral("Props (0)"));
        QCOMPARE(message(), QStringLiteral("Added the area Props"));
        QCOMPARE(ui(window).slot_grids().size(), 4u);

        typed = QStringLiteral("Things");
        // The area is addressed by its id, in lower case here, while the question offers the title
        // "Props" as the text to edit.
        window->rename_category(QStringLiteral("props"));
        QCOMPARE(asked.last(), QStringLiteral("Rename area|New name:|Props"));
        QTRY_COMPARE(ui(window).tabs()->tabText(3), QStringLiteral("Things (0)"));

        board()._place(QStringLiteral("library:backgrounds"), {ids[0], ids[1]});
        window->remove_category(QStringLiteral("backgrounds"));
        QCOMPARE(asked.last(), QStringLiteral("Remove area|Remove the area Backgrounds?%1%1Its 2 picture(s) go back to Unsorted. "
                                              "No files on disk are touched.").arg(LINE_BREAK));
        // The question was asked and answered with no, so the area is still there.
        QCOMPARE(ui(window).tabs()->count(), 4);
        yes = true;
        window->remove_category(QStringLiteral("backgrounds"));
        QTRY_COMPARE(ui(window).tabs()->count(), 3);
        QCOMPARE(message(), QStringLiteral("Removed the area Backgrounds (Ctrl+Z to bring it back)"));
        // The two pictures of the removed area return to the tray in the order they had.
        QCOMPARE(board().container_ids(QStringLiteral("unsorted")), (QStringList{ids[0], ids[1]}));
        QTRY_COMPARE(ui(window).tray_grid()->count(), 2);
        QVERIFY(ui(window).act_undo()->isEnabled());
        window->undo();
        QTRY_COMPARE(ui(window).tabs()->count(), 4);
    }

    void bar_texts()
    {
        board().set_title(one, QStringLiteral("Bridge"));
        const QString b = qs(board().data["scenes"][0]["children"][1]["id"]);
        // The first call makes 1b1 and the second 1b2. Together they give part 1b a row of its
        // own, which is shown once 1b2 is open.
        board().add_subscene(b, true);
        const QString b2 = board().add_subscene(b, true);
        // This title has 22 characters and the bars show its first 16 with three dots. The title
        // of 18 characters near the end of the test is shown whole.
        board().set_title(b, QStringLiteral("A very long title here"));
        window->open_scene(one);
        window->build_parts_bar();
        QCOMPARE(row_texts(ui(window).scenes_layout()), (QStringList{"SCENES", "[Scene 1  Bridge]", "Scene 2", "+ Scene"}));
        QCOMPARE(row_texts(ui(window).parts_layout()),
                 (QStringList{"PARTS OF SCENE 1 - BRIDGE", "[Scene 1  Bridge]", "1a", "1b  A very long titl...", "1c", "1d", "1e",
                              "+ part", "[Cards]"}));
        // 1b has parts of its own, yet opening it keeps the row of its parent; only the brackets
        // move.
        window->open_scene(b);
        QCOMPARE(row_texts(ui(window).parts_layout()),
                 (QStringList{"PARTS OF SCENE 1 - BRIDGE", "Scene 1  Bridge", "1a", "[1b  A very long titl...]", "1c", "1d", "1e",
                              "+ part", "[Cards]"}));
        // The upper bar knows whole scenes only, so it goes on marking the scene that holds the
        // open part.
        QCOMPARE(row_texts(ui(window).scenes_layout()).at(1), QStringLiteral("[Scene 1  Bridge]"));
        // One level deeper the row changes: it now lists 1b and its parts, and the heading names
        // 1b.
        window->open_scene(b2);
        QCOMPARE(row_texts(ui(window).parts_layout()),
                 (QStringList{"PARTS OF SCENE 1B - A VERY LONG TITLE HERE", "1b  A very long titl...", "1b1", "[1b2]", "+ part", "[Cards]"}));
        board().set_title(b2, QStringLiteral("Eighteen chars abc"));
        QCOMPARE(window->bar_text(b2), QStringLiteral("1b2  Eighteen chars abc"));
        // The second argument puts the word "Scene" in front, as the first entry of a row needs
        // it.
        QCOMPARE(window->bar_text(b2, true), QStringLiteral("Scene 1b2  Eighteen chars abc"));
    }

    void plus_part_and_cards()
    {
        // With 1b open, the new part becomes 1f, next to 1b and not inside it.
        window->open_scene(qs(board().data["scenes"][0]["children"][1]["id"]));
        QToolButton* plus = nullptr;
        for (int i = 0; i < ui(window).parts_layout()->count(); ++i)
            if (auto* b = qobject_cast<QToolButton*>(ui(window).parts_layout()->itemAt(i)->widget()); b && b->text() == QStringLiteral("+ part"))
                plus = b;
        QVERIFY(plus);
        QTest::mouseClick(plus, Qt::LeftButton);
        QCOMPARE(message(), QStringLiteral("Added Scene 1f"));
        QCOMPARE(board().label(window->open_scene_id()), QStringLiteral("1f"));
        QTRY_COMPARE(ui(window).tree()->currentIndex().data().toString(), QStringLiteral("1f"));

        QVERIFY(ui(window).cards_button());
        // The settings file is new, so this is the state without a stored choice: the cards are
        // shown.
        QVERIFY(ui(window).cards_button()->isChecked());
        QTest::mouseClick(ui(window).cards_button(), Qt::LeftButton);
        QVERIFY(ui(window).subs_box()->isHidden());
        QCOMPARE(settings->value(QStringLiteral("show_cards")).toBool(), false);
        window->close();
        // The first window is gone before a second one opens the same board folder, and sync()
        // then puts the settings on disk.
        window.reset();
        settings->sync();
        // A second settings object on the same file stands for the next start of the program, so
        // the hidden cards must come from what was stored.
        QSettings again(settings_file, QSettings::IniFormat);
        MainWindow restarted(dir.filePath(QStringLiteral("Board%1").arg(round)), &again);
        restarted.show();
        QVERIFY(QTest::qWaitForWindowExposed(&restarted));
        QVERIFY(ui(restarted).subs_box()->isHidden());
        QVERIFY(ui(restarted).cards_button() && !ui(restarted).cards_button()->isChecked());
    }

    // A payload of the program's own type may be forged: a place the board
    // does not have, or ids it does not know, move nothing and add nothing to
    // the board; counts are of the pictures that really moved.
    void forged_payloads_move_nothing_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<int>("copies");
        QTest::addColumn<bool>("known");
        QTest::addColumn<QString>("said");
        // %1 becomes the id of a real scene in the test, so that only the row's name is made up.
        QTest::newRow("row of no area") << "slot:%1:junk row" << 1 << true
                                        << "That drop names a place this board does not have; nothing moved";
        QTest::newRow("no such scene") << "scene:000000000000" << 1 << true
                                       << "That drop names a place this board does not have; nothing moved";
        QTest::newRow("no such area") << "library:nowhere" << 1 << true
                                      << "That drop names a place this board does not have; nothing moved";
        QTest::newRow("unknown ids") << "unsorted" << 3 << false << "Those pictures are not on this board; nothing moved";
        // The id is real and given 5000 times. It counts as one picture, so this row does move
        // something.
        QTest::newRow("one id many times") << "unsorted" << 5000 << true << "Moved 1 picture(s) to Scene 2";
    }
    void forged_payloads_move_nothing()
    {
        QFETCH(QString, source);
        QFETCH(int, copies);
        QFETCH(bool, known);
        QFETCH(QString, said);
        board()._place(QStringLiteral("unsorted"), {ids[0]});
        // Brings the window in step with the picture placed directly, before the state to compare
        // with is taken.
        window->after_change(QString());
        // A full copy of the board's data, so that a change anywhere in it is noticed.
        const Json before = board().data;
        const QString from = source.contains(QLatin1String("%1")) ? source.arg(one) : source;
        QStringList payload_ids;
        for (int i = 0; i < copies; ++i)
            payload_ids << (known ? ids[0] : QStringLiteral("feedc0ffee%1").arg(i, 2, 10, QLatin1Char('0')));
        const QString item = two;
        drop_on(ui(window).tree()->viewport(), ui(window).tree()->entry_rect(item).center(),
                window->make_mime(from, payload_ids));
        QCOMPARE(message(), said);
        // The row that is meant to move a picture ends here; the checks below are for refused
        // drops.
        if (said.startsWith(QLatin1String("Moved")))
            return;
        QVERIFY(board().data == before);
        window->save_now();
        // The saved file is searched as well, so a made-up row must not reach the disk either.
        QVERIFY(!read_bytes(board().path()).contains("junk row"));
    }

#ifndef Q_OS_WIN
    // A folder dropped with special files named like pictures adds only the
    // real pictures: a pipe, links to a device and to a kernel file would hold
    // a reader forever or feed it without end.
    void special_files_are_no_pictures()
    {
        const QString folder = dir.filePath(QStringLiteral("dropped %1").arg(round));
        QDir().mkpath(folder);
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::red);
        QVERIFY(image.save(folder + QStringLiteral("/real.png")));
        QCOMPARE(::mkfifo(QFile::encodeName(folder + QStringLiteral("/pipe.png")).constData(), 0600), 0);
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), folder + QStringLiteral("/zero.png")));
        QVERIFY(QFile::link(QStringLiteral("/proc/self/mem"), folder + QStringLiteral("/mem.png")));
        auto* data = new QMimeData;
        // The two links are dropped by themselves as well as inside the folder, so both the folder
        // search and the check of single files have to leave them out.
        data->setUrls({QUrl::fromLocalFile(folder), QUrl::fromLocalFile(folder + QStringLiteral("/zero.png")),
                       QUrl::fromLocalFile(folder + QStringLiteral("/mem.png"))});
        drop_on(ui(window).tray_grid()->viewport(), QPoint(20, 20), data);
        QCOMPARE(message(), QStringLiteral("Added 1 picture(s) to Unsorted"));
        QCOMPARE(board().container_ids(QStringLiteral("unsorted")).size(), 1);
    }

    // A media folder that is a link leads out of the board: what a drop
    // writes goes into a real folder inside the board instead.
    void a_linked_media_folder_is_never_written_into()
    {
        const QString outside = dir.filePath(QStringLiteral("outside %1").arg(round));
        QDir().mkpath(outside);
        // The link takes the media folder's place before anything has been written; it could not
        // be made if the folder existed.
        QVERIFY(QFile::link(outside, board().media_dir()));
        QImage image(16, 16, QImage::Format_RGB32);
        image.fill(Qt::green);
        auto* data = new QMimeData;
        data->setImageData(image);
        drop_on(ui(window).tray_grid()->viewport(), QPoint(20, 20), data);
        QVERIFY(QDir(outside).isEmpty());
        const QStringList kept = board().container_ids(QStringLiteral("unsorted"));
        QCOMPARE(kept.size(), 1);
        const QString path = board().pic_path(kept[0]);
        QVERIFY2(path.startsWith(board().folder + QStringLiteral("/media-2/")), qPrintable(path));
        QVERIFY(QFileInfo(path).isFile());
    }
#endif

    // Picture data dropped without a file is checked by its header before
    // anything is decoded: a few bytes that claim a giant picture are refused
    // with the reason.
    void dropped_picture_data_is_sized_before_it_is_decoded()
    {
        // A PNG for 20000 x 20000 pixels with data for a few of them.
        const QByteArray png = QByteArray("\x89PNG\r\n\x1a\n", 8)
                               + png_chunk("IHDR", be32(20000) + be32(20000) + QByteArray("\x08\x02\x00\x00\x00", 5))
                               + png_chunk("IDAT", zlib_packed(QByteArray(64, '\0'))) + png_chunk("IEND", QByteArray());
        // Decoded in full, the claimed size at three bytes a pixel would take 1,200,000,000 bytes,
        // while the packed data holds 64.
        auto* data = new QMimeData;
        data->setData(QStringLiteral("image/png"), png);
        drop_on(ui(window).tray_grid()->viewport(), QPoint(20, 20), data);
        QVERIFY2(message().startsWith(QStringLiteral("Nothing I could add from that drop: the picture is 20000 × 20000 pixels")),
                 qPrintable(message()));
        QVERIFY(board().container_ids(QStringLiteral("unsorted")).isEmpty());
        // Both outcomes are fine: the media folder was never made, or it was made and holds
        // nothing.
        QVERIFY(!QFileInfo::exists(board().media_dir()) || QDir(board().media_dir()).isEmpty());
    }

    // An address that climbs above the root names the same file as its plain
    // form, so the file gets one id.
    void a_path_above_the_root_is_the_same_file()
    {
        const QString path = board().pic_path(ids[0]);
        auto* data = new QMimeData;
        // There is one folder to climb out of and four steps up. The steps too many stay at the
        // root, so the address ends at the plain path.
        data->setUrls({QUrl(QStringLiteral("file:///a/../../../..") + path)});
        drop_on(ui(window).tray_grid()->viewport(), QPoint(20, 20), data);
        QCOMPARE(board().container_ids(QStringLiteral("unsorted")), QStringList{ids[0]});
    }

private:
    // Refers to the board of the current window, so it must not be called after a test has reset
    // the window.
    Board& board() { return *window->board(); }
    QString message() const { return window->statusBar()->currentMessage(); }

    // Members are destroyed in reverse order, so the window goes first, then the settings it
    // points to, and the temporary folder that holds the files of both goes later.
    DialogsOverride answering;
    QTemporaryDir dir;
    int round = 0;
    QString settings_file;
    std::unique_ptr<QSettings> settings;
    std::unique_ptr<MainWindow> window;
    QStringList ids;
    QString one;
    QString two;
};

QTEST_MAIN(TestDrops)
#include "test_drops.moc"
