#include "model/board.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestBoardUndo : public QObject
{
    Q_OBJECT

private slots:
    void hundred_steps_are_kept()
    {
        Board board(QStringLiteral("/boards/Undo"));
        const std::string start = board.data.dump();
        std::vector<std::string> states{start};
        for (int i = 0; i < 101; ++i) {
            board.add_scene(0);
            states.push_back(board.data.dump());
        }
        QCOMPARE(board.undo_stack.size(), 100u);
        for (int i = 100; i >= 1; --i) {
            QVERIFY(board.undo());
            QCOMPARE(board.data.dump(), states[static_cast<std::size_t>(i)]);
            QCOMPARE(board.undo_stack.size() + board.redo_stack.size(), 100u);
        }
        QVERIFY(!board.undo());
        QVERIFY(board.data.dump() != start);
        for (int i = 2; i <= 101; ++i) {
            QVERIFY(board.redo());
            QCOMPARE(board.data.dump(), states[static_cast<std::size_t>(i)]);
        }
        QVERIFY(!board.redo());
    }

    void new_change_clears_redo()
    {
        Board board(QStringLiteral("/boards/Undo"));
        board.add_scene();
        const std::string after_first = board.data.dump();
        board.add_scene();
        QVERIFY(board.undo());
        QCOMPARE(board.data.dump(), after_first);
        QCOMPARE(board.redo_stack.size(), 1u);
        board.add_scene();
        QVERIFY(board.redo_stack.empty());
        QVERIFY(!board.redo());
    }

    void snapshot_is_independent()
    {
        Board board(QStringLiteral("/boards/Undo"));
        Json& first = board.data["scenes"][0];
        first["pictures"] = Json::array({"x"});
        first["title"] = "Before";
        const std::string before = board.data.dump();
        board.checkpoint();
        Json& live = board.data["scenes"][0];
        live["title"] = "After";
        live["pictures"].push_back("y");
        live["children"][0]["notes"] = "changed deep down";
        board.data["library"]["assets"].push_back("z");
        QCOMPARE(board.undo_stack.back().dump(), before);
        QVERIFY(board.undo());
        QCOMPARE(board.data.dump(), before);
        QVERIFY(board.redo());
        QCOMPARE(qs(board.data["scenes"][0]["title"]), QStringLiteral("After"));
        QVERIFY(board.undo());
        QVERIFY(board.redo());
        QCOMPARE(qs(board.data["scenes"][0]["children"][0]["notes"]), QStringLiteral("changed deep down"));
    }

    // Snapshots share storage with the live document; no operation may reach
    // into a snapshot while it changes the document.
    void every_operation_leaves_snapshots_intact()
    {
        QTemporaryDir dir;
        Board board = Board::open(dir.path());
        std::vector<std::string> taken;
        const auto check = [&](const char* step) {
            QCOMPARE(board.undo_stack.size(), taken.size());
            for (std::size_t i = 0; i < taken.size(); ++i)
                QVERIFY2(board.undo_stack[i].dump() == taken[i], step);
        };
        const auto record = [&] { taken.push_back(board.data.dump()); };
        const QString one = qs(board.data["scenes"][0]["id"]);
        const QString part = qs(board.data["scenes"][0]["children"][1]["id"]);

        record();
        const QString three = board.add_scene();
        check("add_scene");
        record();
        const QString inner = board.add_subscene(part, true);
        check("add_subscene");
        record();
        board.add_subscene(inner);
        check("add_subscene beside");
        record();
        QVERIFY(board.move_scene(part, 1));
        check("move_scene");
        record();
        board.checkpoint();
        board.set_title(inner, QStringLiteral("Inner"));
        board.set_notes(inner, QStringLiteral("notes"));
        board.set_prompt(one, QStringLiteral("prompt"));
        check("text edits");
        record();
        QVERIFY(board.delete_scene(three));
        check("delete_scene");

        QDir(dir.path()).mkpath(QStringLiteral("pics"));
        for (const char* name : {"a.png", "b.png", "c.png"}) {
            QFile file(dir.filePath(QStringLiteral("pics/") + QLatin1String(name)));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        record();
        QCOMPARE(board.add_files(QStringLiteral("unsorted"), {dir.filePath(QStringLiteral("pics"))}), 3);
        check("add_files");
        const QStringList tray = board.container_ids(QStringLiteral("unsorted"));
        record();
        QVERIFY(board.move(QStringLiteral("unsorted"), QStringLiteral("main:") + part, tray.mid(0, 2)));
        check("move to main");
        record();
        QVERIFY(board.move(QStringLiteral("unsorted"), QStringLiteral("slot:%1:assets").arg(part), tray.mid(2)));
        check("move to a row");
        record();
        QVERIFY(board.move(QStringLiteral("scene:") + part, QStringLiteral("scene:") + part, tray.mid(1, 1), 0));
        check("reorder");
        record();
        board.set_main(part, tray[2], QStringLiteral("slot:%1:assets").arg(part));
        check("set_main");
        record();
        board.clear_main(part);
        check("clear_main");
        record();
        board.rename_pic(tray[0], QStringLiteral("renamed"));
        check("rename_pic");
        record();
        board.remove(QStringLiteral("scene:") + part, tray);
        check("remove");
        record();
        const QString area = board.add_category(QStringLiteral("Props"));
        check("add_category");
        record();
        QVERIFY(board.rename_category(area, QStringLiteral("Things")));
        check("rename_category");
        record();
        QVERIFY(board.remove_category(QStringLiteral("backgrounds")));
        check("remove_category");
        board.save();
        check("save");
        QVERIFY(board.undo());
        QVERIFY(board.undo());
        taken.resize(taken.size() - 2);
        check("undo");
        record();
        board.add_scene();
        check("add_scene after undo");
        board.redo_stack.clear();
        board.undo_stack.pop_front();
        taken.erase(taken.begin());
        check("dropping snapshots");
        QVERIFY(board.data.dump() != taken.back());
    }

    void repairs_and_saves_are_not_undoable()
    {
        QTemporaryDir dir;
        {
            Board board = Board::open(dir.path());
            board.data["library_tabs"] = "broken";
            board.save();
            QVERIFY(board.undo_stack.empty());
        }
        Board board = Board::open(dir.path());
        QVERIFY(board.undo_stack.empty());
        board.set_title(qs(board.data["scenes"][0]["id"]), QStringLiteral("no snapshot"));
        QVERIFY(!board.undo());
        board.checkpoint();
        board.add_scene();
        QVERIFY(board.undo());
        QVERIFY(board.undo());
        QVERIFY(!board.undo());
        QCOMPARE(board.data["library_tabs"].size(), 3u);
    }
};

QTEST_GUILESS_MAIN(TestBoardUndo)
#include "test_board_undo.moc"
