/*
 * Checks the scene tree of a board: labels, lookups by id, adding, deleting, moving and undo. Ids
 * stay with a scene while labels follow from its position, so tests find an id by label once and
 * then watch how that id's label shifts. The largest test compares Board's own lookup with an
 * independent walk of the JSON after an operation, its undo, its redo and a second undo. The other
 * tests start from a fresh board and also check how many undo steps each action leaves.
 */
#include "model/board.h"

#include <QTemporaryDir>
#include <QTest>

#include <functional>

namespace {

// A null scene gives an empty string, so the missing parent of a top-level scene can be compared
// like any other id.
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

// Every scene id with its index path, found by a plain walk of the document
// that knows nothing of the board's index.
std::vector<std::pair<QString, QList<int>>> walked(const Json& document)
{
    std::vector<std::pair<QString, QList<int>>> out;
    // A std::function is used because the lambda calls itself. The path is passed by value, so
    // each branch extends its own copy and siblings do not see each other's indexes.
    const std::function<void(const Json&, QList<int>)> visit = [&](const Json& list, QList<int> path) {
        if (!list.is_array())
            return;
        for (std::size_t i = 0; i < list.size(); ++i) {
            const Json& record = list[i];
            // A skipped entry still uses up its index, so the paths match real array positions.
            if (!record.is_object())
                continue;
            QList<int> here = path;
            here << static_cast<int>(i);
            if (const auto id = record.find("id"); id != record.end() && id->is_string())
                out.emplace_back(qs(*id), here);
            if (const auto children = record.find("children"); children != record.end())
                visit(*children, here);
        }
    };
    if (const auto top = document.find("scenes"); top != document.end())
        visit(*top, {});
    return out;
}

// Whether locate answers for every scene as the walk does, and answers
// nothing for ids the board does not hold.
bool locate_agrees(const Board& board, const QStringList& gone, QString* why)
{
    // The walk is the reference here, and every scene it finds must be answered by locate in full.
    for (const auto& [sid, path] : walked(std::as_const(board.data))) {
        const SceneLocation where = board.locate(sid);
        // Besides path and id, the sibling slot must be the very object that scene points to, so
        // an equal copy elsewhere fails. A parent must be set exactly when the path has more than
        // one index.
        if (!where || where.path != path || id_of(where.scene) != sid || where.index != path.back()
            || &(*where.siblings)[static_cast<std::size_t>(path.back())] != where.scene
            || (path.size() > 1) != (where.parent != nullptr)) {
            *why = QStringLiteral("%1 at %2").arg(sid, board.label_at(path));
            return false;
        }
    }
    // Finding such an id counts as a failure only if its text appears nowhere in the dumped
    // document.
    for (const QString& sid : gone)
        if (board.locate(sid) && board.data.dump().find(ss(sid)) == std::string::npos) {
            *why = sid + QStringLiteral(" found though gone");
            return false;
        }
    return true;
}

using Operation = std::function<void(Board&, QStringList& gone)>;

} // namespace

// Qt must know this type before it can be a test data column. The macro specialises a Qt template,
// so it stands at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(Operation)

class TestBoardScenes : public QObject
{
    Q_OBJECT

private slots:
    // Finding a scene by id answers as a walk of the tree does after every
    // operation, its undo and its redo, with the index read before each.
    void locate_agrees_with_the_tree_data()
    {
        QTest::addColumn<Operation>("operation");
        // Ids differ from board to board, so the rows name scenes by position and read the id from
        // the board they are given at run time.
        const auto top = [](Board& b, int i) { return qs(b.data["scenes"][static_cast<std::size_t>(i)]["id"]); };
        const auto part = [](Board& b, int i, int j) {
            return qs(b.data["scenes"][static_cast<std::size_t>(i)]["children"][static_cast<std::size_t>(j)]["id"]);
        };
        QTest::newRow("new scene") << Operation([](Board& b, QStringList&) { b.add_scene(); });
        // The operation runs later, in the test function, when the local helpers of this function
        // are gone; [=] therefore copies them into it.
        QTest::newRow("part inside a part") << Operation([=](Board& b, QStringList&) { b.add_subscene(part(b, 0, 1), true); });
        QTest::newRow("part beside, moving the later ones")
            << Operation([=](Board& b, QStringList&) { b.add_subscene(part(b, 1, 0)); });
        // A failing QVERIFY returns from the lambda only. The failure is recorded, but the test
        // function goes on.
        QTest::newRow("scene moved up") << Operation([=](Board& b, QStringList&) { QVERIFY(b.move_scene(top(b, 2), -1)); });
        QTest::newRow("part moved down") << Operation([=](Board& b, QStringList&) { QVERIFY(b.move_scene(part(b, 0, 0), 1)); });
        QTest::newRow("scene with parts deleted") << Operation([=](Board& b, QStringList& gone) {
            // The ids must be read before the deletion, because afterwards index 0 means the next
            // scene. Two of its parts are listed as well, since they go with it.
            const QString sid = top(b, 0);
            gone << sid << part(b, 0, 0) << part(b, 0, 4);
            QVERIFY(b.delete_scene(sid));
        });
        QTest::newRow("part deleted") << Operation([=](Board& b, QStringList& gone) {
            gone << part(b, 1, 2);
            QVERIFY(b.delete_scene(gone.back()));
        });
        QTest::newRow("title typed") << Operation([=](Board& b, QStringList&) {
            // set_title adds no undo step by itself, so the checkpoint provides the state that the
            // test's undo returns to. The rows that edit the data directly need it for the same
            // reason.
            b.checkpoint();
            b.set_title(part(b, 2, 3), QStringLiteral("Cave"));
        });
        QTest::newRow("area removed from every scene")
            << Operation([](Board& b, QStringList&) { QVERIFY(b.remove_category(QStringLiteral("backgrounds"))); });
        // The document is changed without any of Board's scene methods, and every existing part of
        // the second scene moves up one index. Lookup has to notice this although no scene method
        // was called.
        QTest::newRow("child put first by hand") << Operation([](Board& b, QStringList&) {
            b.checkpoint();
            Json child = Json::object();
            child["id"] = std::string("00000000beef");
            Json& children = b.data["scenes"][1]["children"];
            Json moved = Json::array();
            moved.push_back(std::move(child));
            for (const Json& kept : std::as_const(children))
                moved.push_back(kept);
            children = std::move(moved);
        });
        QTest::newRow("document replaced") << Operation([](Board& b, QStringList& gone) {
            b.checkpoint();
            // All old ids are gathered first, because the assignment below discards the document
            // they come from.
            for (const auto& [sid, path] : walked(std::as_const(b.data)))
                gone << sid;
            b.data = Board(QStringLiteral("/boards/Other")).data;
        });
    }

    void locate_agrees_with_the_tree()
    {
        QFETCH(Operation, operation);
        QTemporaryDir dir;
        Board board = Board::open(dir.path());
        // The rows reach for top-level index 2, so these scenes have to exist before the operation
        // runs.
        board.add_scene();
        board.add_scene();
        QString why;
        // This first round also makes the board answer lookups before the change, so an index left
        // stale by the operation would show in the next round.
        QVERIFY2(locate_agrees(board, {}, &why), qPrintable(why));
        // The list starts with a made-up id, so rows that delete nothing still test a lookup that
        // must find nothing.
        QStringList gone{QStringLiteral("0123456789ab")};
        operation(board, gone);
        QVERIFY2(locate_agrees(board, gone, &why), qPrintable(QStringLiteral("after: ") + why));
        QVERIFY(board.undo());
        // After the undo any deleted scenes are back in the tree, so only the made-up id is still
        // expected to be missing. The redo removes them again and the full list applies once more.
        QVERIFY2(locate_agrees(board, {QStringLiteral("0123456789ab")}, &why), qPrintable(QStringLiteral("undone: ") + why));
        QVERIFY(board.redo());
        QVERIFY2(locate_agrees(board, gone, &why), qPrintable(QStringLiteral("redone: ") + why));
        QVERIFY(board.undo());
        QVERIFY2(locate_agrees(board, {}, &why), qPrintable(QStringLiteral("undone again: ") + why));
    }

    void new_board_labels_and_names()
    {
        const Board board(QStringLiteral("/boards/Scenes"));
        QCOMPARE(labels(board), (QStringList{"1", "1a", "1b", "1c", "1d", "1e", "2", "2a", "2b", "2c", "2d", "2e"}));
        const QString c = by_label(board, QStringLiteral("1c"));
        // A part is named by its bare label unless the second argument asks for "Scene", while a
        // top-level scene carries the word either way.
        QCOMPARE(board.display_name(c), QStringLiteral("1c"));
        QCOMPARE(board.display_name(c, true), QStringLiteral("Scene 1c"));
        QCOMPARE(board.display_name(by_label(board, QStringLiteral("2"))), QStringLiteral("Scene 2"));
        QCOMPARE(board.depth(c), 1);
        QCOMPARE(board.depth(by_label(board, QStringLiteral("2"))), 0);
    }

    void deep_and_wide_labels()
    {
        Board board(QStringLiteral("/boards/Scenes"));
        // The argument 0 makes scenes without parts. Nine here and one below, added to the two of
        // a new board, give scene 12.
        for (int i = 0; i < 9; ++i)
            board.add_scene(0);
        QString twelve = board.add_scene(0);
        QString last;
        // Parts 1 to 26 use the letters a to z, so the 27th is the first with two letters, "aa".
        for (int i = 0; i < 27; ++i)
            last = board.add_subscene(twelve);
        QCOMPARE(board.label(last), QStringLiteral("12aa"));
        const QString b = by_label(board, QStringLiteral("1b"));
        // With true the new scene goes inside the given part instead of beside it. Numbers and
        // letters alternate by level, which gives 1b3 and then 1b3a.
        board.add_subscene(b, true);
        board.add_subscene(b, true);
        const QString b3 = board.add_subscene(b, true);
        QCOMPARE(board.label(b3), QStringLiteral("1b3"));
        const QString b3a = board.add_subscene(b3, true);
        QCOMPARE(board.label(b3a), QStringLiteral("1b3a"));
        QCOMPARE(board.depth(b3a), 3);
        // The path reads as first scene, second part, third child, first child. Four indexes mean
        // a depth of 3.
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
        // Depth 0 belongs to top-level scenes, so an unknown id answers -1.
        QCOMPARE(board.depth(nobody), -1);
        QVERIFY(!board.locate(nobody));
        QCOMPARE(board.scene(nobody), nullptr);
        QCOMPARE(board.top_level_of(nobody), nullptr);
        QCOMPARE(board.parent_of(nobody), nullptr);
        const auto [anchor, parts] = board.parts_of(nobody);
        QCOMPARE(anchor, nullptr);
        QVERIFY(parts.empty());
        // The calls that would change the document must leave both its text and the undo stack as
        // they were when the id is unknown or empty.
        const std::string before = board.data.dump();
        QVERIFY(board.add_subscene(nobody).isNull());
        QVERIFY(!board.delete_scene(nobody));
        QVERIFY(!board.move_scene(nobody, 1));
        board.set_title(nobody, QStringLiteral("x"));
        board.set_notes(QString(), QStringLiteral("x"));
        QCOMPARE(board.data.dump(), before);
        QVERIFY(board.undo_stack.empty());
    }

    // A top-level scene is its own anchor and its parts are its children. For anything deeper the
    // anchor is the parent and the parts are all its children, the scene itself included, even if
    // it has children of its own as 1b does here.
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
        // std::tie writes into the names bound above, which is why that binding is not const.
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
        // A title of blanks still counts as a title, so the separator appears and the blanks are
        // kept.
        QCOMPARE(board.display_name(a), QStringLiteral("1a -    "));
        board.set_notes(a, QStringLiteral("  keep  "));
        board.set_prompt(a, QStringLiteral("\nprompt\n"));
        QCOMPARE(qs((*board.scene(a))["notes"]), QStringLiteral("  keep  "));
        QCOMPARE(qs((*board.scene(a))["prompt"]), QStringLiteral("\nprompt\n"));
        // The text setters add no undo steps; a caller that wants one calls checkpoint first.
        QVERIFY(board.undo_stack.empty());
    }

    void add_scene_and_parts()
    {
        Board board(QStringLiteral("/boards/Scenes"));
        const QString three = board.add_scene();
        QCOMPARE(board.label(three), QStringLiteral("3"));
        QCOMPARE(board.parts_of(three).second.size(), 5u);
        // The scene and its five parts arrive as a single undo step.
        QCOMPARE(board.undo_stack.size(), 1u);
        QCOMPARE(board.label(board.add_subscene(by_label(board, QStringLiteral("1")))), QStringLiteral("1f"));
        // Without true, a new scene goes to the end of the siblings, so asking at 1b gives 1g
        // after the 1f just added, not a place right behind 1b.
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
        // Twelve scenes plus the two added make 14, and deleting 1b takes its child along, which
        // leaves 12 again.
        QCOMPARE(board.iter_scenes().size(), 12u);
        QVERIFY(board.undo());
        QCOMPARE(board.label(b), QStringLiteral("1b"));
        QCOMPARE(board.label(c1), QStringLiteral("1c1"));
        QVERIFY(board.delete_scene(by_label(board, QStringLiteral("1"))));
        // Scene 2 has moved up to take the label 1, and its parts are relabelled with it.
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
        // A step beyond the end is refused outright, not shortened to the last place.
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
        // A refused move must leave no undo step, otherwise the next undo would seem to do
        // nothing.
        QCOMPARE(board.undo_stack.size(), moved ? 1u : 0u);
    }
};

QTEST_GUILESS_MAIN(TestBoardScenes)
#include "test_board_scenes.moc"
