#include "model/board.h"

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
