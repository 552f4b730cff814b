#include "model/board.h"

#include <QTest>

namespace {

QString id_of(const Json* scene)
{
    return scene ? qs((*scene)["id"]) : QString();
}

// Every label of the board in document order.
QStringList labels(const Board& board)
{
    QStringList out;
    for (const Json* scene : board.iter_scenes())
        out << board.label(qs((*scene)["id"]));
    return out;
}

// The id of the scene with the given label.
QString by_label(const Board& board, const QString& text)
{
    for (const Json* scene : board.iter_scenes())
        if (board.label(qs((*scene)["id"])) == text)
            return qs((*scene)["id"]);
    return QString();
}

} // namespace

class TestBoardScenes : public QObject
{
    Q_OBJECT

private slots:
    void new_board_labels_and_names()
    {
        const Board board(QStringLiteral("/boards/Scenes"));
        QCOMPARE(labels(board), (QStringList{"1", "1a", "1b", "1c", "1d", "1e", "2", "2a", "2b", "2c", "2d", "2e"}));
        const QString c = by_label(board, QStringLiteral("1c"));
        QCOMPARE(board.display_name(c), QStringLiteral("1c"));
        QCOMPARE(board.display_name(c, true), QStringLiteral("Scene 1c"));
        QCOMPARE(board.display_name(by_label(board, QStringLiteral("2"))), QStringLiteral("Scene 2"));
        QCOMPARE(board.depth(c), 1);
        QCOMPARE(board.depth(by_label(board, QStringLiteral("2"))), 0);
    }

    void deep_and_wide_labels()
    {
        Board board(QStringLiteral("/boards/Scenes"));
        for (int i = 0; i < 9; ++i)
            board.add_scene(0);
        QString twelve = board.add_scene(0);
        QString last;
        for (int i = 0; i < 27; ++i)
            last = board.add_subscene(twelve);
        QCOMPARE(board.label(last), QStringLiteral("12aa"));
        const QString b = by_label(board, QStringLiteral("1b"));
        board.add_subscene(b, true);
        board.add_subscene(b, true);
        const QString b3 = board.add_subscene(b, true);
        QCOMPARE(board.label(b3), QStringLiteral("1b3"));
        const QString b3a = board.add_subscene(b3, true);
        QCOMPARE(board.label(b3a), QStringLiteral("1b3a"));
        QCOMPARE(board.depth(b3a), 3);
        QCOMPARE(board.locate(b3a).path, (QList<int>{0, 1, 2, 0}));
        QCOMPARE(id_of(board.top_level_of(b3a)), by_label(board, QStringLiteral("1")));
        QCOMPARE(id_of(board.top_level_of(by_label(board, QStringLiteral("1")))), by_label(board, QStringLiteral("1")));
        QCOMPARE(id_of(board.parent_of(b3a)), b3);
        QCOMPARE(board.parent_of(by_label(board, QStringLiteral("1"))), nullptr);
    }

    void unknown_ids()
    {
        Board board(QStringLiteral("/boards/Scenes"));
        const QString nobody = QStringLiteral("ffffffffffff");
        QCOMPARE(board.label(nobody), QStringLiteral("?"));
        QCOMPARE(board.display_name(nobody, true), QStringLiteral("?"));
        QCOMPARE(board.depth(nobody), -1);
        QVERIFY(!board.locate(nobody));
        QCOMPARE(board.scene(nobody), nullptr);
        QCOMPARE(board.top_level_of(nobody), nullptr);
        QCOMPARE(board.parent_of(nobody), nullptr);
        const auto [anchor, parts] = board.parts_of(nobody);
        QCOMPARE(anchor, nullptr);
        QVERIFY(parts.empty());
        const std::string before = board.data.dump();
        QVERIFY(board.add_subscene(nobody).isNull());
        QVERIFY(!board.delete_scene(nobody));
        QVERIFY(!board.move_scene(nobody, 1));
        board.set_title(nobody, QStringLiteral("x"));
        board.set_notes(QString(), QStringLiteral("x"));
        QCOMPARE(board.data.dump(), before);
        QVERIFY(board.undo_stack.empty());
    }

    void parts_of_anchors()
    {
        Board board(QStringLiteral("/boards/Scenes"));
        const QString one = by_label(board, QStringLiteral("1"));
        const QString b = by_label(board, QStringLiteral("1b"));
        board.add_subscene(b, true);
        const QString b2 = board.add_subscene(b, true);
        const auto ids = [](const std::vector<const Json*>& parts) {
            QStringList out;
            for (const Json* p : parts)
                out << id_of(p);
            return out;
        };
        auto [anchor, parts] = board.parts_of(one);
        QCOMPARE(id_of(anchor), one);
        QCOMPARE(parts.size(), 5u);
        std::tie(anchor, parts) = board.parts_of(b);
        QCOMPARE(id_of(anchor), one);
        QCOMPARE(ids(parts).size(), 5);
        QCOMPARE(ids(parts)[1], b);
        std::tie(anchor, parts) = board.parts_of(b2);
        QCOMPARE(id_of(anchor), b);
        QCOMPARE(ids(parts).size(), 2);
        QCOMPARE(ids(parts)[1], b2);
    }

    void titles_in_names()
    {
        Board board(QStringLiteral("/boards/Scenes"));
        const QString one = by_label(board, QStringLiteral("1"));
        const QString a = by_label(board, QStringLiteral("1a"));
        board.set_title(a, QStringLiteral("Bridge"));
        board.set_title(one, QStringLiteral("Opening"));
        QCOMPARE(board.display_name(a), QStringLiteral("1a - Bridge"));
        QCOMPARE(board.display_name(a, true), QStringLiteral("Scene 1a - Bridge"));
        QCOMPARE(board.display_name(one), QStringLiteral("Scene 1 - Opening"));
        board.set_title(a, QStringLiteral("   "));
        QCOMPARE(board.display_name(a), QStringLiteral("1a -    "));
        board.set_notes(a, QStringLiteral("  keep  "));
        board.set_prompt(a, QStringLiteral("\nprompt\n"));
        QCOMPARE(qs((*board.scene(a))["notes"]), QStringLiteral("  keep  "));
        QCOMPARE(qs((*board.scene(a))["prompt"]), QStringLiteral("\nprompt\n"));
        QVERIFY(board.undo_stack.empty());
    }

    void add_scene_and_parts()
    {
        Board board(QStringLiteral("/boards/Scenes"));
        const QString three = board.add_scene();
        QCOMPARE(board.label(three), QStringLiteral("3"));
        QCOMPARE(board.parts_of(three).second.size(), 5u);
        QCOMPARE(board.undo_stack.size(), 1u);
        QCOMPARE(board.label(board.add_subscene(by_label(board, QStringLiteral("1")))), QStringLiteral("1f"));
        QCOMPARE(board.label(board.add_subscene(by_label(board, QStringLiteral("1b")))), QStringLiteral("1g"));
        QCOMPARE(board.label(board.add_subscene(by_label(board, QStringLiteral("1b")), true)), QStringLiteral("1b1"));
        QCOMPARE(board.label(board.add_subscene(by_label(board, QStringLiteral("1b")), true)), QStringLiteral("1b2"));
        QCOMPARE(board.undo_stack.size(), 5u);
        QCOMPARE(board.add_scene(0).size(), 12);
        QCOMPARE(labels(board).last(), QStringLiteral("4"));
    }

    void delete_shifts_later_labels()
    {
        Board board(QStringLiteral("/boards/Scenes"));
        const QString c = by_label(board, QStringLiteral("1c"));
        const QString c1 = board.add_subscene(c, true);
        const QString b = by_label(board, QStringLiteral("1b"));
        board.add_subscene(b, true);
        QVERIFY(board.delete_scene(b));
        QCOMPARE(board.label(c), QStringLiteral("1b"));
        QCOMPARE(board.label(c1), QStringLiteral("1b1"));
        QCOMPARE(board.iter_scenes().size(), 12u);
        QVERIFY(board.undo());
        QCOMPARE(board.label(b), QStringLiteral("1b"));
        QCOMPARE(board.label(c1), QStringLiteral("1c1"));
        QVERIFY(board.delete_scene(by_label(board, QStringLiteral("1"))));
        QCOMPARE(labels(board), (QStringList{"1", "1a", "1b", "1c", "1d", "1e"}));
    }

    void move_within_siblings_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<int>("delta");
        QTest::addColumn<bool>("moved");
        QTest::addColumn<QString>("new_label");
        QTest::newRow("first up") << QStringLiteral("1a") << -1 << false << QStringLiteral("1a");
        QTest::newRow("last down") << QStringLiteral("1e") << 1 << false << QStringLiteral("1e");
        QTest::newRow("down") << QStringLiteral("1a") << 1 << true << QStringLiteral("1b");
        QTest::newRow("up") << QStringLiteral("1e") << -1 << true << QStringLiteral("1d");
        QTest::newRow("scene down") << QStringLiteral("1") << 1 << true << QStringLiteral("2");
        QTest::newRow("last scene down") << QStringLiteral("2") << 1 << false << QStringLiteral("2");
        QTest::newRow("far") << QStringLiteral("1a") << 7 << false << QStringLiteral("1a");
    }
    void move_within_siblings()
    {
        QFETCH(QString, label);
        QFETCH(int, delta);
        QFETCH(bool, moved);
        QFETCH(QString, new_label);
        Board board(QStringLiteral("/boards/Scenes"));
        const QString id = by_label(board, label);
        const QString parent = id_of(board.parent_of(id));
        QCOMPARE(board.move_scene(id, delta), moved);
        QCOMPARE(board.label(id), new_label);
        QCOMPARE(id_of(board.parent_of(id)), parent);
        QCOMPARE(board.undo_stack.size(), moved ? 1u : 0u);
    }
};

QTEST_GUILESS_MAIN(TestBoardScenes)
#include "test_board_scenes.moc"
