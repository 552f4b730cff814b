/*
 * Exercises the picture areas of a Board in memory: adding, renaming and removing them, and
 * undoing those changes. The tests build the board from a folder path and never open or save it,
 * so its data starts as a fresh board with three built-in areas. Checks read the JSON in
 * board.data directly and watch undo_stack, because a change that succeeds has to leave one undo
 * step and a refused one none.
 */
#include "model/board.h"

#include <QTest>

namespace {

// Follows the order of categories(), so comparing the result checks the position of an area as
// well as its presence.
QStringList keys(const Board& board)
{
    QStringList out;
    for (const auto& [key, title] : board.categories())
        out << key;
    return out;
}

} // namespace

class TestBoardAreas : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this before keys_from_titles() and then calls that test once per row.
    void keys_from_titles_data()
    {
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<QStringList>("expected");
        // Titles are trimmed before the key is made, so the third one collides with the first two
        // and takes the next free suffix.
        QTest::newRow("repeats") << QStringList{"Props", "Props", " Props "}
                                 << QStringList{"props", "props_2", "props_3"};
        // A run of other characters becomes one underscore and none stays at the ends. A title
        // that leaves nothing falls back to "area", which is numbered like any repeated key.
        QTest::newRow("punctuation") << QStringList{"Sci-Fi Ships!", "!!!", "...", "  x  y  "}
                                     << QStringList{"sci_fi_ships", "area", "area_2", "x_y"};
        // Accented letters count as separators: the é and the space of "Café 2" form one run,
        // giving caf_2, and "été" keeps just its t.
        QTest::newRow("accents") << QStringList{QStringLiteral("Caf\u00e9 2"), QStringLiteral("\u00e9t\u00e9")}
                                 << QStringList{"caf_2", "t"};
        QTest::newRow("built-in") << QStringList{"Assets"} << QStringList{"assets_2"};
    }
    void keys_from_titles()
    {
        QFETCH(QStringList, titles);
        QFETCH(QStringList, expected);
        Board board(QStringLiteral("/boards/Areas"));
        QStringList made;
        for (const QString& title : titles)
            made << board.add_category(title);
        QCOMPARE(made, expected);
        // One undo step per added area.
        QCOMPARE(board.undo_stack.size(), static_cast<std::size_t>(titles.size()));
        for (int i = 0; i < titles.size(); ++i) {
            QCOMPARE(board.category_title(made[i]), titles[i].trimmed());
            QCOMPARE(board.data["library"][ss(made[i])].dump(), std::string("[]"));
        }
        // The three built-in areas come first, so the new keys start at index 3, in the order they
        // were added.
        QCOMPARE(keys(board).mid(3), expected);
    }

    void blank_titles_change_nothing()
    {
        Board board(QStringLiteral("/boards/Areas"));
        QVERIFY(board.add_category(QStringLiteral("   ")).isNull());
        QVERIFY(board.add_category(QString()).isNull());
        QVERIFY(!board.rename_category(QStringLiteral("assets"), QStringLiteral(" ")));
        QVERIFY(!board.rename_category(QStringLiteral("nope"), QStringLiteral("Title")));
        // None of the four refused calls may leave a step that undoes nothing.
        QVERIFY(board.undo_stack.empty());
    }

    void rename_keeps_the_key()
    {
        Board board(QStringLiteral("/boards/Areas"));
        QVERIFY(board.rename_category(QStringLiteral("assets"), QStringLiteral("  Props and more  ")));
        QCOMPARE(board.category_title(QStringLiteral("assets")), QStringLiteral("Props and more"));
        QCOMPARE(keys(board), (QStringList{"backgrounds", "assets", "characters"}));
        // A key without an area comes back as its own title.
        QCOMPARE(board.category_title(QStringLiteral("unknown")), QStringLiteral("unknown"));
        QCOMPARE(board.undo_stack.size(), 1u);
    }

    void remove_loses_no_picture()
    {
        Board board(QStringLiteral("/boards/Areas"));
        for (const char* id : {"P", "Q", "R", "S"})
            board.data["pictures"][id] = Json{{"path", std::string("/p/") + id + ".png"}, {"name", id}};
        // P is in the tray as well as the area, which shows that removal adds no second copy.
        board.data["unsorted"] = Json::array({"P"});
        board.data["library"]["backgrounds"] = Json::array({"Q", "P", "R"});
        Json& first = board.data["scenes"][0];
        first["pictures"] = Json::array({"P"});
        first["slots"]["backgrounds"] = Json::array({"S", "P"});
        board.data["scenes"][0]["children"][2]["slots"]["backgrounds"] = Json::array({"R"});
        board.data["scenes"][1]["slots"]["assets"] = Json::array({"Q"});

        QVERIFY(board.remove_category(QStringLiteral("backgrounds")));
        // P keeps its place and the area's other pictures follow in their order.
        QCOMPARE(board.data["unsorted"].dump(), std::string(R"(["P","Q","R"])"));
        QVERIFY(!board.data["library"].contains("backgrounds"));
        QCOMPARE(board.data["scenes"][0]["pictures"].dump(), std::string(R"(["P","S"])"));
        QVERIFY(!board.data["scenes"][0]["slots"].contains("backgrounds"));
        QCOMPARE(board.data["scenes"][0]["children"][2]["pictures"].dump(), std::string(R"(["R"])"));
        // Q's use in another area's slot is untouched.
        QCOMPARE(board.data["scenes"][1]["slots"]["assets"].dump(), std::string(R"(["Q"])"));
        QCOMPARE(keys(board), (QStringList{"assets", "characters"}));
        QCOMPARE(board.undo_stack.size(), 1u);

        // The key is free again, and undo brings the area back whole.
        QCOMPARE(board.add_category(QStringLiteral("Backgrounds")), QStringLiteral("backgrounds"));
        // The first undo takes back the addition, the second the removal.
        QVERIFY(board.undo());
        QVERIFY(board.undo());
        QCOMPARE(board.data["library"]["backgrounds"].dump(), std::string(R"(["Q","P","R"])"));
        QCOMPARE(keys(board), (QStringList{"backgrounds", "assets", "characters"}));
    }

    void last_area_stays()
    {
        Board board(QStringLiteral("/boards/Areas"));
        QVERIFY(!board.remove_category(QStringLiteral("nope")));
        QVERIFY(board.remove_category(QStringLiteral("assets")));
        QVERIFY(board.remove_category(QStringLiteral("characters")));
        // Two removals succeeded, so this is the last area and it is refused.
        QVERIFY(!board.remove_category(QStringLiteral("backgrounds")));
        QCOMPARE(keys(board), QStringList{"backgrounds"});
        QCOMPARE(board.undo_stack.size(), 2u);
    }
};

QTEST_GUILESS_MAIN(TestBoardAreas)
#include "test_board_areas.moc"
