// Every change to the board is announced once, and what follows a change (the
// Undo action, the autosave, the views) hangs on that announcement.

#include "common/window_fixture.h"
#include "common/window_parts.h"

#include "model/container.h"
#include "widgets/picgrid.h"

#include <QAction>
#include <QFile>
#include <QImage>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>

#include <functional>

// Lets a test data column carry a function, which addColumn and QFETCH handle through the meta
// type system. The macro has to stand outside any namespace, so it spells out the type instead of
// using the alias below.
Q_DECLARE_METATYPE(std::function<void(Board&)>)

namespace {

using Step = std::function<void(Board&)>;

// Takes the first scene, so the board must have at least one; front() on an empty list is
// undefined.
QString scene_id(const Board& board)
{
    return qs(board.iter_scenes().front()->value("id", Json()));
}

// Gives the first picture of the container, or an empty id when it holds none.
QString picture_in(const Board& board, const QString& container)
{
    return board.container_ids(container).value(0);
}

// Searches all descendants by accessible name and returns the first match, or null, which callers
// check before use.
template <class T>
T* named(QWidget* window, const QString& accessible_name)
{
    for (T* widget : window->findChildren<T*>())
        if (widget->accessibleName() == accessible_name)
            return widget;
    return nullptr;
}

// The icon text is compared too because Qt derives it from the text without the mnemonic mark, so
// "Undo" also finds an action called "&Undo".
QAction* action(QWidget* window, const QString& text)
{
    for (QAction* found : window->findChildren<QAction*>())
        if (found->text() == text || found->iconText() == text)
            return found;
    return nullptr;
}

} // namespace

class TestChangeRoad : public QObject
{
    Q_OBJECT

    QTemporaryDir files;
    QString png;

private slots:
    // Runs once before all tests. The setup of a board uses a.png, while b.png is kept for steps
    // that add a file the board does not have yet.
    void initTestCase()
    {
        png = files.filePath(QStringLiteral("a.png"));
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::red);
        QVERIFY(image.save(png));
        QVERIFY(image.save(files.filePath(QStringLiteral("b.png"))));
    }

    // The storage a change leaves shared says what it cannot have touched.
    void what_a_change_touched_data()
    {
        QTest::addColumn<Step>("step");
        QTest::addColumn<bool>("pictures");
        QTest::addColumn<bool>("library");
        QTest::addColumn<bool>("areas");
        QTest::newRow("nothing") << Step([](Board&) {}) << false << false << false;
        // The id is looked up inside the step because the board does not exist yet when the rows
        // are built.
        QTest::newRow("a scene's title") << Step([](Board& b) { b.set_title(scene_id(b), QStringLiteral("Dawn")); })
                                         << false << false << false;
        QTest::newRow("a new scene") << Step([](Board& b) { b.add_scene(); }) << false << false << false;
        QTest::newRow("a file into a scene") << Step([this](Board& b) {
            b.add_files(Container::scene(scene_id(b)), {files.filePath(QStringLiteral("b.png"))});
        }) << true << false << false;
        QTest::newRow("a file into an area") << Step([this](Board& b) {
            b.add_files(Container::library(QStringLiteral("assets")), {files.filePath(QStringLiteral("b.png"))});
        }) << true << true << false;
        // Filing moves a picture that is already on the board, so the library changes while the
        // picture records do not. Adding a new file to an area, as in the row above, changes both.
        QTest::newRow("a picture filed into an area") << Step([](Board& b) {
            b.move(Container::unsorted(), Container::library(QStringLiteral("assets")),
                   {picture_in(b, Container::unsorted())});
        }) << false << true << false;
        QTest::newRow("a picture renamed") << Step([](Board& b) {
            b.rename_pic(picture_in(b, Container::unsorted()), QStringLiteral("Sky"));
        }) << true << false << false;
        // Adding or renaming an area must set the library flag along with the areas flag, although
        // no picture moves.
        QTest::newRow("a new area") << Step([](Board& b) { b.add_category(QStringLiteral("Props")); }) << false << true << true;
        QTest::newRow("an area renamed") << Step([](Board& b) {
            b.rename_category(QStringLiteral("assets"), QStringLiteral("Things"));
        }) << false << true << true;
    }

    void what_a_change_touched()
    {
        QFETCH(Step, step);
        QFETCH(bool, pictures);
        QFETCH(bool, library);
        QFETCH(bool, areas);
        Board board(files.filePath(QStringLiteral("Board")), empty_board(QStringLiteral("Board")));
        board.add_scene();
        board.add_files(Container::unsorted(), {png});
        // Has to be copied after the setup and before the step. Taken earlier, the added picture
        // would count as a change and even the row "nothing" would fail.
        const Json before = board.data;
        step(board);
        const BoardChange change = BoardChange::between(before, board.data, QStringLiteral("Done"));
        QCOMPARE(change.pictures, pictures);
        QCOMPARE(change.library, library);
        QCOMPARE(change.areas, areas);
        QVERIFY(!change.typing);
        QCOMPARE(change.message, QStringLiteral("Done"));
    }

    void one_announcement_for_each_change()
    {
        WindowFixture fixture;
        fixture.open();
        MainWindow& window = *fixture.window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Created after the window is open, so announcements made while opening are not counted.
        // The running total below is 1 for the scene, 5 after four keystrokes, 6 after the added
        // file and 7 after the first undo.
        QSignalSpy announced(&window, &MainWindow::board_changed);
        QAction* undo = action(&window, QStringLiteral("Undo"));
        QVERIFY(undo);
        QVERIFY(!undo->isEnabled());

        // Typing: one announcement a keystroke, marked as typing; the first
        // keystroke makes the undo step.
        auto* notes = named<QPlainTextEdit>(&window, QStringLiteral("Notes"));
        QVERIFY(notes);
        window.add_scene();
        QCOMPARE(announced.size(), 1);
        QVERIFY(!announced.last().at(0).value<BoardChange>().typing);
        // The notes field becomes usable only some time after the scene is added, and keys sent to
        // a disabled field would be lost.
        QTRY_VERIFY(notes->isEnabled());
        notes->setFocus();
        QTest::keyClicks(notes, QStringLiteral("Rain"));
        QCOMPARE(announced.size(), 5);
        QVERIFY(announced.last().at(0).value<BoardChange>().typing);
        QVERIFY(undo->isEnabled());
        // The autosave follows the announcement: the text reaches the file.
        const QString file = window.board()->path();
        // Saving happens later than the keystroke, so the file is opened and read afresh on each
        // try, for up to ten seconds.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                QFile saved(file);
                return saved.open(QIODevice::ReadOnly) && saved.readAll().contains("\"notes\": \"Rain\"");
            }(),
            10000);

        // A command: the views catch up on the next turn of the event loop.
        window.board()->add_files(Container::unsorted(), {png});
        // The file is added on the board itself, and this call tells the window about it; together
        // they make one announcement.
        window.after_change(QStringLiteral("Added"));
        QCOMPARE(announced.size(), 6);
        const BoardChange change = announced.last().at(0).value<BoardChange>();
        QVERIFY(change.pictures);
        QVERIFY(!change.library);
        auto* tray = named<PicGrid>(&window, QStringLiteral("Unsorted pictures"));
        QVERIFY(tray);
        // Must come before anything that runs the event loop: the tray is still empty here and
        // shows the picture only in the waiting check that follows.
        QCOMPARE(tray->count(), 0);
        QTRY_COMPARE(tray->count(), 1);

        // Undo is announced once as well, and the views show the board before.
        undo->trigger();
        QCOMPARE(announced.size(), 7);
        QTRY_COMPARE(tray->count(), 0);
        // The first undo removes just the added picture, so the typed text has to survive it.
        QTRY_COMPARE(notes->toPlainText(), QStringLiteral("Rain"));
        // The four keystrokes form one undo step, so this single undo empties the field instead of
        // leaving "Rai".
        undo->trigger();
        QTRY_COMPARE(notes->toPlainText(), QString());
    }
};

// Supplies main with an application object. The class is declared in a source file, so its moc
// code has to be included after it.
QTEST_MAIN(TestChangeRoad)
#include "test_change_road.moc"
