/*
 * Calls the window's picture commands directly and checks three results: the status bar message,
 * the contents of the board's containers and the length of the undo stack. Each test starts from a
 * new fixture with four pictures, whose ids are used by index, and the id of the first scene,
 * which is the open one. Containers are named by strings such as "main:" or "scene:" followed by
 * that id. Where a command would ask the person something, a callback in DialogsOverride answers
 * instead, so no dialog blocks the run.
 */
#include "common/events.h"
#include "common/window_parts.h"
#include "common/window_fixture.h"
#include "window/smallparts.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QStatusBar>

// The window's picture commands: their choice of place, their dialogs and
// their exact messages.
class TestPictureCommands : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test and before each data row, so a row never sees pictures placed by the
    // one before.
    void init()
    {
        fixture = std::make_unique<WindowFixture>();
        window = fixture->opened();
        // One test object serves all the tests, so the list still holds the ids of the former
        // board. After the loop, 0 is couch, 1 dune, 2 hero and 3 lamp.
        ids.clear();
        for (const char* name : {"couch", "dune", "hero", "lamp"})
            ids << window->board()->add_path(png(QLatin1String(name)));
        sid = qs(window->board()->data["scenes"][0]["id"]);
        QCOMPARE(window->open_scene_id(), sid);
    }
    void cleanup() { fixture.reset(); }

    // The first chosen file takes the main place. The other two go to the scene's row together
    // with the old main picture, which is kept and not dropped: 2 + 1 = 3.
    void main_picture_dialog_with_three_files()
    {
        Board& board = *window->board();
        board._place(QStringLiteral("main:") + sid, {ids[0]});
        QString title;
        const QStringList chosen{png(QStringLiteral("a")), png(QStringLiteral("b")), png(QStringLiteral("c"))};
        DialogsOverride chooser;
        // The callback refers to title and chosen, which are declared before the override and so
        // outlive it.
        chooser->files = [&](QWidget*, const QString& t, const QString&, const QString&) {
            title = t;
            return chosen;
        };
        window->choose_main_dialog();
        QCOMPARE(title, QStringLiteral("Add pictures to Scene 1 (main picture)"));
        QCOMPARE(message(), QStringLiteral("Added 3 picture(s) to Scene 1 (main picture)"));
        // value(0) gives an empty id when the container is empty, so a failure shows up as a
        // mismatch and not as a crash.
        QCOMPARE(board.pic_path(board.container_ids(QStringLiteral("main:") + sid).value(0)), chosen[0]);
        const QStringList rest = board.container_ids(QStringLiteral("scene:") + sid);
        QCOMPARE(rest.size(), 3);
        QVERIFY(rest.contains(ids[0]));
    }

    // A background goes to the main place when that is free and to the scene's Backgrounds
    // otherwise. Pictures of other areas go to their own slot even when there is no main picture.
    void a_library_click_files_the_picture_data()
    {
        QTest::addColumn<QString>("area");
        QTest::addColumn<bool>("has_main");
        QTest::addColumn<QString>("lands");
        QTest::addColumn<QString>("message");
        QTest::newRow("background, no main picture") << "backgrounds" << false << "main:"
                                                     << "Added couch as the main picture of Scene 1   (Ctrl+Z to undo)";
        QTest::newRow("background, with a main picture") << "backgrounds" << true << "slot:backgrounds"
                                                         << "Added couch to the Backgrounds of Scene 1   (Ctrl+Z to undo)";
        QTest::newRow("asset") << "assets" << false << "slot:assets"
                               << "Added couch to the Assets of Scene 1   (Ctrl+Z to undo)";
        QTest::newRow("an added area") << "props" << false << "slot:props"
                                       << "Added couch to the Props of Scene 1   (Ctrl+Z to undo)";
    }
    void a_library_click_files_the_picture()
    {
        QFETCH(QString, area);
        QFETCH(bool, has_main);
        QFETCH(QString, lands);
        QFETCH(QString, message);
        Board& board = *window->board();
        // The id of an added area is known only once the board has made it, so the row's "props"
        // is swapped for the real id here, in the source and in the target.
        if (area == QLatin1String("props")) {
            area = board.add_category(QStringLiteral("Props"));
            lands = QStringLiteral("slot:") + area;
        }
        // The lamp, not the clicked couch, so that the main picture and the added one cannot be
        // mistaken for each other.
        if (has_main)
            board._place(QStringLiteral("main:") + sid, {ids[3]});
        const QString source = QStringLiteral("library:") + area;
        board._place(source, {ids[0]});
        // Puts the scene id into the row's short form: mid(5) drops "slot:", so "slot:assets"
        // becomes "slot:", the scene id, then ":assets".
        const QString target = lands == QLatin1String("main:") ? lands + sid
                                                               : QStringLiteral("slot:%1:%2").arg(sid, lands.mid(5));
        window->add_library_pic_to_scene(source, ids[0]);
        // The fetched local variable hides the method of the same name, hence this->.
        QCOMPARE(this->message(), message);
        QVERIFY(board.container_ids(target).contains(ids[0]));
        QCOMPARE(board.container_ids(source), QStringList{ids[0]}); // the library keeps it
        // Clicked again into a row that has it, the row stays as it was and
        // the message still comes.
        if (lands != QLatin1String("main:")) {
            // The exact list is compared, so a second copy of the id would fail. The main place is
            // left out because the first click has filled it, and the choice of place depends on
            // that.
            window->add_library_pic_to_scene(source, ids[0]);
            QCOMPARE(this->message(), message);
            QCOMPARE(board.container_ids(target), QStringList{ids[0]});
        }
    }

    void a_library_click_without_an_open_scene()
    {
        // Emptied straight in the data, so the window learns of it only through refresh_all().
        window->board()->data["scenes"] = Json::array();
        window->refresh_all();
        QVERIFY(window->open_scene_id().isEmpty());
        window->board()->_place(QStringLiteral("library:assets"), {ids[0]});
        // Counted after the placing above, so that only a step made by the refused click could
        // change the number.
        const auto steps = window->board()->undo_stack.size();
        window->add_library_pic_to_scene(QStringLiteral("library:assets"), ids[0]);
        QCOMPARE(message(), QStringLiteral("Open a scene first"));
        QCOMPARE(window->board()->undo_stack.size(), steps);
    }

    // Pictures leave their source when it is Unsorted or when the move is forced. Sent from an
    // area or a scene row without force, they stay there and appear in the target as well.
    void send_to_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("forced");
        QTest::addColumn<bool>("source_keeps");
        QTest::addColumn<QString>("message");
        QTest::newRow("Unsorted to an area") << "unsorted" << "library:assets" << false << false << "Sent 2 picture(s) to Assets";
        QTest::newRow("area to area") << "library:characters" << "library:assets" << false << true << "Sent 2 picture(s) to Assets";
        QTest::newRow("scene row to an area") << "scene:" << "library:assets" << false << true << "Sent 2 picture(s) to Assets";
        QTest::newRow("back to Unsorted from an area") << "library:characters" << "unsorted" << true << false
                                                       << "Sent 2 picture(s) to Unsorted";
        QTest::newRow("back to Unsorted from a scene") << "scene:" << "unsorted" << true << false << "Sent 2 picture(s) to Unsorted";
    }
    void send_to()
    {
        QFETCH(QString, source);
        QFETCH(QString, target);
        QFETCH(bool, forced);
        QFETCH(bool, source_keeps);
        QFETCH(QString, message);
        if (source == QLatin1String("scene:"))
            source += sid;
        Board& board = *window->board();
        board._place(source, {ids[0], ids[1]});
        window->send_to(source, target, {ids[0], ids[1]}, forced);
        QCOMPARE(this->message(), message);
        // The sent pictures must come first in the target and in the order given; whatever follows
        // them is not compared.
        QCOMPARE(board.container_ids(target).mid(0, 2), (QStringList{ids[0], ids[1]}));
        QCOMPARE(board.container_ids(source).contains(ids[0]), source_keeps);
    }

    void rename_where_used_reveal_and_paths()
    {
        Board& board = *window->board();
        // The callback reads this variable at each call, so a new value here is the next dialog's
        // answer. An answer of blanks alone changes neither the name nor the undo stack.
        std::optional<QString> typed = QStringLiteral("   ");
        DialogsOverride answers;
        answers->text = [&](QWidget*, const QString&, const QString&, const QString&) { return typed; };
        const auto steps = board.undo_stack.size();
        window->rename_pic(ids[0]);
        QCOMPARE(qs((*board.pic(ids[0]))["name"]), QStringLiteral("couch"));
        QCOMPARE(board.undo_stack.size(), steps);
        // Spaces at the ends are cut off, while those inside the name and the dash stay.
        typed = QStringLiteral("  Sofa – velvet ");
        window->rename_pic(ids[0]);
        QCOMPARE(qs((*board.pic(ids[0]))["name"]), QStringLiteral("Sofa – velvet"));
        window->rename_pic(QStringLiteral("000000000000")); // no record: nothing

        QStringList told;
        // Title and text are joined with a bar so that one comparison covers both.
        answers->inform = [&](QWidget*, const QString& title, const QString& text) { told << title + QLatin1Char('|') + text; };
        window->show_where_used(ids[1]);
        // The dune picture was never placed and is reported as "Nowhere"; the hero picture gets a
        // place first, so its text must name that area.
        board._place(QStringLiteral("library:characters"), {ids[2]});
        window->show_where_used(ids[2]);
        QCOMPARE(told.size(), 2);
        QCOMPARE(told[0], QStringLiteral("Used in|dune") + LINE_BREAK + LINE_BREAK + QStringLiteral("Nowhere"));
        QVERIFY2(told[1].startsWith(QStringLiteral("Used in|hero") + LINE_BREAK + LINE_BREAK), qPrintable(told[1]));
        QVERIFY(told[1].contains(QStringLiteral("Characters")));

        // With the file gone, reveal() has nothing to show and answers with the path in the status
        // bar.
        const QString gone = board.pic_path(ids[3]);
        QVERIFY(QFile::remove(gone));
        window->reveal(ids[3]);
        QCOMPARE(message(), QStringLiteral("File not found: ") + gone);

        window->copy_paths({ids[0], ids[1], ids[2]});
        // One path to a line, in the order of the ids, with no line break after the last.
        QCOMPARE(QGuiApplication::clipboard()->text(),
                 board.pic_path(ids[0]) + QLatin1Char('\n') + board.pic_path(ids[1]) + QLatin1Char('\n') + board.pic_path(ids[2]));
        QCOMPARE(message(), QStringLiteral("Copied 3 path(s)"));
    }

private:
    // Writes a real picture file into the fixture's folder, because the board is given paths. The
    // pictures share one colour and differ by file name.
    QString png(const QString& name)
    {
        const QString path = fixture->dir.filePath(QStringLiteral("pics/%1.png").arg(name));
        write_png(path, Qt::darkCyan);
        return path;
    }
    // Reads what the status bar shows at this moment, so it has to be asked before another command
    // puts up its own message.
    QString message() const { return window->statusBar()->currentMessage(); }

    std::unique_ptr<WindowFixture> fixture;
    MainWindow* window = nullptr;
    QStringList ids;
    QString sid;
};

QTEST_MAIN(TestPictureCommands)
#include "test_picture_commands.moc"
