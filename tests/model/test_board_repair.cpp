/*
 * Feeds damaged board documents, written as inline JSON, through Board's repair step and compares
 * what is left with the expected result. Most tests go through one helper that parses the text,
 * builds a board and repairs it; others reduce the result to key lists or dump parts of it as
 * text, so member order is tested along with the values. Pictures without a usable path are
 * expected to vanish, and references to them must vanish with them. Members that repair does not
 * know must survive in place.
 */
#include "model/board.h"

#include <QTest>

namespace {

Board repaired(const char* text)
{
    Board board(QStringLiteral("/boards/Repair Me"), Json::parse(text));
    board._repair();
    return board;
}

// Keys come out in the object's own iteration order. The expected lists are not alphabetical, so
// these comparisons hold only while Json keeps members in insertion order.
std::vector<std::string> keys_of(const Json& object)
{
    std::vector<std::string> keys;
    for (auto it = object.begin(); it != object.end(); ++it)
        keys.push_back(it.key());
    return keys;
}

// Each area becomes one "key=title" string in tab order, with the title untrimmed, so a single
// list comparison covers keys, titles and order.
QStringList area_titles(const Board& board)
{
    QStringList out;
    for (const Json& area : board.data["library_tabs"])
        out << qs(area["key"]) + QLatin1Char('=') + qs(area["title"]);
    return out;
}

// This is a fragment without enclosing braces. A test splices it in as the last member, so the
// text before it must end in a comma and the closing brace is added after it.
const char* const REGISTRY = R"("pictures": {
    "a": {"path": "/p/a.png", "name": "A"},
    "b": {"path": "/p/b.png", "name": "B"},
    "c": {"path": "/p/c.png", "name": "C"}})";

} // namespace

class TestBoardRepair : public QObject
{
    Q_OBJECT

private slots:
    void registry_entries_are_checked()
    {
        // Three entries have no usable path and must go: "nopath", "emptypath" and "notobject".
        // The tray and the scene still name some of them, so those references have to be judged
        // against the repaired registry, not the one supplied.
        Board board = repaired(R"({"name": "", "pictures": {
            "ok": {"path": "/p/ok.png", "name": "Ok", "added": "whenever", "x": 1},
            "noname": {"path": "/p/dir.v2/shot.final.JPG"},
            "blankname": {"path": "/p/blank.png", "name": ""},
            "nopath": {"name": "n"},
            "emptypath": {"path": "", "name": "e"},
            "notobject": 5},
            "unsorted": ["ok", "emptypath", "nopath", "ok", 7, "noname"],
            "scenes": [{"id": "s1", "main": "emptypath", "pictures": ["emptypath", "ok"]}]})");
        const Json& pics = board.data["pictures"];
        QCOMPARE(keys_of(pics), (std::vector<std::string>{"ok", "noname", "blankname"}));
        // An "added" value that is no date and the unknown member "x" are both kept as they were.
        QCOMPARE(pics["ok"].dump(), std::string(R"({"path":"/p/ok.png","name":"Ok","added":"whenever","x":1})"));
        // A missing name is taken from the file name with only its last suffix cut:
        // "shot.final.JPG" gives "shot.final", and the dot in the folder name plays no part.
        QCOMPARE(qs(pics["noname"]["name"]), QStringLiteral("shot.final"));
        QCOMPARE(qs(pics["blankname"]["name"]), QStringLiteral("blank"));
        QCOMPARE(board.data["unsorted"].dump(), std::string(R"(["ok","noname"])"));
        const Json& scene = board.data["scenes"][0];
        QVERIFY(scene["main"].is_null());
        QCOMPARE(scene["pictures"].dump(), std::string(R"(["ok"])"));
        // The empty board name is replaced by the last component of the board's path.
        QCOMPARE(qs(board.data["name"]), QStringLiteral("Repair Me"));
    }

    void library_lists_become_known_lists()
    {
        // The joined std::string is a temporary that lives until the end of this statement, so the
        // pointer from c_str() stays valid while repaired() parses it. In the lists, "zz" is not
        // in the registry and 1 is no string, while "x" and "nope" stand where lists belong.
        Board board = repaired((std::string(R"({"unsorted": "x", "library": {"backgrounds": ["a", "zz", "a", "b"],
            "assets": "nope", "props": [1, "c"]}, )") + REGISTRY + "}").c_str());
        const Json& lib = board.data["library"];
        QCOMPARE(lib["backgrounds"].dump(), std::string(R"(["a","b"])"));
        QCOMPARE(lib["assets"].dump(), std::string("[]"));
        QCOMPARE(lib["props"].dump(), std::string(R"(["c"])"));
        QCOMPARE(board.data["unsorted"].dump(), std::string("[]"));
    }

    // Long lists are checked for repeats another way than short ones: a
    // repeat far apart in a long list goes too, the first one staying.
    void a_long_list_loses_its_repeats()
    {
        std::string registry = R"("pictures": {)";
        std::string tray = "[";
        for (int i = 0; i < 40; ++i) {
            const std::string id = "p" + std::to_string(i);
            registry += (i ? "," : "") + ("\"" + id + "\": {\"path\": \"/p/" + id + ".png\", \"name\": \"" + id + "\"}");
            tray += (i ? "," : "") + ("\"" + id + "\"");
        }
        registry += "}";
        // The tray now has 42 entries: p3 returns 37 places after its first position and p39 only
        // two after its own, so both a distant and a near repeat must go.
        tray += R"(,"p3","p39"])";
        Board board = repaired((R"({"unsorted": )" + tray + ", " + registry + "}").c_str());
        const Json& kept = board.data["unsorted"];
        QCOMPARE(kept.size(), 40u);
        QCOMPARE(qs(kept[3]), QStringLiteral("p3"));
        QCOMPARE(qs(kept[39]), QStringLiteral("p39"));
    }

    void areas_data()
    {
        // The "areas" column follows the order of library_tabs and "library_keys" the order of the
        // library object. They can differ, because a missing entry is appended on whichever side
        // lacks it.
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QStringList>("areas");
        QTest::addColumn<QStringList>("library_keys");
        QTest::newRow("tabs missing, only props")
            << QByteArray(R"({"library": {"props": []}})")
            << QStringList{"props=Props", "backgrounds=Backgrounds", "assets=Assets", "characters=Characters"}
            << QStringList{"props", "backgrounds", "assets", "characters"};
        QTest::newRow("nothing at all")
            << QByteArray(R"({})")
            << QStringList{"backgrounds=Backgrounds", "assets=Assets", "characters=Characters"}
            << QStringList{"backgrounds", "assets", "characters"};
        // One usable tab record is enough to keep the default areas out. Blank or non-string
        // titles are derived from the key, "my_props2x" giving "My Props2X" with a capital after
        // the digit too, while "  Effects " keeps its spaces.
        QTest::newRow("derived titles and blank titles")
            << QByteArray(R"({"library": {"my_props2x": [], "assets": []},
                "library_tabs": [{"key": "assets", "title": "   "}, {"key": "my_props2x", "title": 4},
                                 {"key": "fx", "title": "  Effects "}]})")
            << QStringList{"assets=Assets", "my_props2x=My Props2X", "fx=  Effects "}
            << QStringList{"my_props2x", "assets", "fx"};
        // The first "backgrounds" record wins over the later one. Library keys without a tab, a_b
        // and zeta, follow the tabs in library order, and x_Y_z gains a library list.
        QTest::newRow("bad records, repeats and keys without a tab")
            << QByteArray(R"({"library": {"a_b": [], "backgrounds": [], "zeta": []},
                "library_tabs": [5, {"title": "no key"}, {"key": ""}, {"key": "backgrounds", "title": "Skies"},
                                 {"key": "backgrounds", "title": "Again"}, {"key": "x_Y_z"}]})")
            << QStringList{"backgrounds=Skies", "x_Y_z=X Y Z", "a_b=A B", "zeta=Zeta"}
            << QStringList{"a_b", "backgrounds", "zeta", "x_Y_z"};
        // When no record survives, the result is as if the tabs were missing: existing library
        // keys come first, then the defaults not yet present.
        QTest::newRow("tabs with only unusable records")
            << QByteArray(R"({"library": {"assets": []}, "library_tabs": [{"key": 3}]})")
            << QStringList{"assets=Assets", "backgrounds=Backgrounds", "characters=Characters"}
            << QStringList{"assets", "backgrounds", "characters"};
    }
    void areas()
    {
        QFETCH(QByteArray, text);
        QFETCH(QStringList, areas);
        QFETCH(QStringList, library_keys);
        const Board board = repaired(text.constData());
        QCOMPARE(area_titles(board), areas);
        QStringList keys;
        for (const auto& key : keys_of(board.data["library"]))
            keys << qs(key);
        QCOMPARE(keys, library_keys);
    }

    void area_record_keeps_its_unknown_members_and_order()
    {
        const Board board = repaired(R"({"library": {"assets": []},
            "library_tabs": [{"colour": "red", "key": "assets"}]})");
        QCOMPARE(board.data["library_tabs"].dump(), std::string(R"([{"colour":"red","key":"assets","title":"Assets"}])"));
    }

    void scenes_are_repaired_in_document_order()
    {
        // "stray" and 7 are no objects and are dropped, which leaves two top-level scenes and five
        // in all, counting the empty {} nested two levels down.
        Board board = repaired((std::string(R"({"scenes": [
            {"id": "dup", "title": 5, "main": [1], "extra": {"keep": true}, "children": [
                {"id": "dup", "main": 3, "pictures": ["a", "a", "q"], "children": "none"},
                "stray", 
                {"id": "", "slots": {"props": ["b", "b", "x"], "backgrounds": "bad"}, "children": [{}]}]},
            7,
            {"id": "dup", "main": "c", "slots": [], "notes": null, "prompt": "go"}], )") + REGISTRY + "}").c_str());
        const auto scenes = board.iter_scenes();
        QCOMPARE(scenes.size(), 5u);
        QCOMPARE(board.data["scenes"].size(), 2u);
        QSet<QString> ids;
        for (const Json* scene : scenes) {
            const QString id = qs((*scene)["id"]);
            // The first "dup" in document order keeps its id; later repeats, empty ids and missing
            // ids get new ones of 12 characters.
            QCOMPARE(id.size(), id == QStringLiteral("dup") ? 3 : 12);
            ids.insert(id);
            for (const char* key : {"title", "notes", "prompt"})
                QVERIFY((*scene)[key].is_string());
            QVERIFY((*scene)["slots"].is_object());
            QVERIFY((*scene)["children"].is_array());
        }
        QCOMPARE(ids.size(), 5);
        const Json& first = *scenes[0];
        QCOMPARE(qs(first["id"]), QStringLiteral("dup"));
        QCOMPARE(qs(first["title"]), QString());
        QVERIFY(first["main"].is_null());
        QCOMPARE(first["extra"].dump(), std::string(R"({"keep":true})"));
        // Members already present keep their places, and the missing ones are appended from
        // "notes" onwards.
        QCOMPARE(keys_of(first), (std::vector<std::string>{"id", "title", "main", "extra", "children", "notes",
                                                           "prompt", "pictures", "slots"}));
        const Json& second = *scenes[1];
        QVERIFY(second["main"].is_null());
        QCOMPARE(second["pictures"].dump(), std::string(R"(["a"])"));
        QCOMPARE(second["children"].dump(), std::string("[]"));
        const Json& third = *scenes[2];
        QCOMPARE(third["slots"].dump(), std::string(R"({"props":["b"],"backgrounds":[]})"));
        const Json& last = *scenes[4];
        QCOMPARE(qs(last["main"]), QStringLiteral("c"));
        QCOMPARE(qs(last["prompt"]), QStringLiteral("go"));
        QCOMPARE(qs(last["notes"]), QString());
        QCOMPARE(last["slots"].dump(), std::string("{}"));
    }

    void untouched_members_and_unused_pictures_stay()
    {
        Board board = repaired(R"({"version": 9, "created": "long ago", "mine": [1, {"x": null}],
            "pictures": {"lonely": {"path": "/p/l.png", "name": "L"}}})");
        QCOMPARE(board.data["version"].get<int>(), 9);
        QCOMPARE(qs(board.data["created"]), QStringLiteral("long ago"));
        QCOMPARE(board.data["mine"].dump(), std::string(R"([1,{"x":null}])"));
        QVERIFY(board.data["pictures"].contains("lonely"));
        // Repair is not an undoable step, so it leaves nothing on the undo stack.
        QVERIFY(board.undo_stack.empty());
        QCOMPARE(keys_of(board.data), (std::vector<std::string>{"version", "created", "mine", "pictures", "name",
                                                                "unsorted", "scenes", "library", "library_tabs"}));
    }

    void repair_of_a_sound_board_changes_nothing()
    {
        Board board(QStringLiteral("/boards/Sound"));
        // The dump is taken before the repair and compared as text, so even a reordered member
        // would fail.
        const std::string before = board.data.dump();
        board._repair();
        QCOMPARE(board.data.dump(), before);
    }
};

QTEST_GUILESS_MAIN(TestBoardRepair)
#include "test_board_repair.moc"
