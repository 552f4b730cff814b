/*
 * Exercises merge_boards and its helper functions on small JSON boards. Most cases copy one base,
 * change the copies with the helpers below, merge them, and compare the result with a board built
 * by the same helpers or with exact values. Edits in the data tables are functions on a board
 * rather than finished boards, so one edit can run on a side's copy and again on the expected
 * board. Records are looked up by id at any depth, so an edit still finds its scene after an
 * earlier one moved it. The last two tests draw their edits from seeded generators, so a failing
 * round can be repeated.
 */
#include "model/board.h"
#include "model/merge.h"

#include <QRandomGenerator>
#include <QTest>

#include <nlohmann/json.hpp>

#include <functional>
#include <set>

// Two versions of a board merged by what each record is: every kind of
// change either side makes, the conflicts, and random edits that never lose
// a record and, when they do not overlap, merge to their one-after-the-other
// application.

using Edit = std::function<void(Json&)>;
// The data tables hand edits from the _data slots to the tests through Qt's meta-type system, and
// this makes the function type known to it.
Q_DECLARE_METATYPE(Edit)

namespace {

Json parse(const char* text)
{
    return Json::parse(std::string_view(text));
}

// The base both sides start from: three scenes, the first with a part.
Json base_board()
{
    // The edits below count on these details: p1 is the only part, s2 shows picture a, and b is
    // used by no scene but waits in Unsorted. Changing any of them changes what several rows
    // expect, such as the labels "Scene 1a" and "Scene 3a".
    return parse(R"({"version": 1, "name": "Film",
        "scenes": [
          {"id": "s1", "title": "One", "notes": "n1", "children": [
            {"id": "p1", "title": "Part", "notes": "", "children": []}]},
          {"id": "s2", "title": "Two", "notes": "n2", "pictures": ["a"], "children": []},
          {"id": "s3", "title": "Three", "notes": "n3", "children": []}],
        "pictures": {"a": {"path": "/x/a.png", "name": "a"}, "b": {"path": "/x/b.png", "name": "b"}},
        "unsorted": ["b"],
        "library_tabs": [{"key": "backgrounds", "title": "Backgrounds"}]})");
}

// The list a scene is in (the board's scenes or a record's parts) and its
// place there.
std::pair<Json*, std::size_t> locate(Json& list, const std::string& id)
{
    // Searches depth first, a record before its parts. The result is a pointer into the board plus
    // an index, so it holds only until that list is changed. Ids must be strings here, which is
    // why boards with missing or numeric ids are checked without this helper.
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i]["id"].get<std::string>() == id)
            return {&list, i};
        if (list[i].contains("children"))
            if (auto found = locate(list[i]["children"], id); found.first)
                return found;
    }
    // A null list is the sign for "not found"; the index then means nothing. Callers that can meet
    // an unknown id test the pointer first.
    return {nullptr, 0};
}

// Gives the record itself, not a copy, so writing through it edits the board. The id must be on
// the board, because the list pointer is used without a check.
Json& scene(Json& board, const std::string& id)
{
    auto [list, index] = locate(board["scenes"], id);
    return (*list)[index];
}

// Cuts a record out with all its parts and hands it back, so the same call serves as a deletion
// when the result is dropped and as the first half of a move. The id must be on the board.
Json take(Json& board, const std::string& id)
{
    auto [list, index] = locate(board["scenes"], id);
    // Copied before the erase, which would otherwise destroy the record to be returned.
    Json record = (*list)[index];
    list->erase(index);
    return record;
}

// Puts a record at `index` of a parent's parts ("" for the top); -1 at the end.
void put(Json& board, const std::string& parent, Json record, int index = -1)
{
    // A reference into the board, so the assignment at the end of the function replaces the
    // parent's own list.
    Json& list = parent.empty() ? board["scenes"] : scene(board, parent)["children"];
    Json rebuilt = Json::array();
    for (std::size_t i = 0; i < list.size(); ++i) {
        // The new record goes in just before the one that held this place: index 0 on [s1, s2]
        // gives [new, s1, s2].
        if (static_cast<int>(i) == index)
            rebuilt.push_back(record);
        rebuilt.push_back(list[i]);
    }
    // Covers the places the loop cannot reach: -1, an empty list, and an index at or past the end.
    // The two conditions exclude each other, so the record goes in exactly once.
    if (index < 0 || index >= static_cast<int>(list.size()))
        rebuilt.push_back(record);
    list = std::move(rebuilt);
}

// The record is taken out before put looks up the parent, so `index` counts places in the list
// without it: s3 moved to 0 turns [s1, s2, s3] first into [s1, s2], then into [s3, s1, s2]. For
// the same reason the new parent cannot be the record itself or something inside it.
void move(Json& board, const std::string& id, const std::string& parent, int index = -1)
{
    put(board, parent, take(board, id), index);
}

// Makes a record for either level: the tests put it at the top as a scene as well as under another
// record. Empty notes and parts are written out so that later edits and checks find both fields.
Json part(const std::string& id, const std::string& title)
{
    Json record = Json::object();
    record["id"] = Json(id);
    record["title"] = Json(title);
    record["notes"] = Json("");
    record["children"] = Json::array();
    return record;
}

// Replaces the field or adds it when the record has none, as with "duration" and "shot_size",
// which the base lacks.
void set(Json& board, const std::string& id, const std::string& key, Json value)
{
    scene(board, id)[key] = std::move(value);
}

// An empty list gives an empty array rather than null, so ids({}) clears a list of pictures
// without removing the field.
Json ids(std::initializer_list<const char*> list)
{
    Json out = Json::array();
    for (const char* id : list)
        out.push_back(Json(id));
    return out;
}

// Compared as values: the order of an object's members does not count.
QString plain(const Json& value)
{
    // Reading the text back as nlohmann::json sorts object members by key, which removes
    // differences in member order. The order of arrays still counts, so scenes or pictures in the
    // wrong sequence make a comparison fail.
    return QString::fromStdString(nlohmann::json::parse(value.dump()).dump(1));
}

// Leaves its side equal to the base, for rows where one person changed nothing.
const Edit nothing = [](Json&) {};

} // namespace

class TestBoardMerge : public QObject
{
    Q_OBJECT

private slots:
    void each_kind_of_change_merges_data()
    {
        // Values are streamed into a row in the order of these columns and must have exactly the
        // column's type, so a bare lambda is wrapped in Edit(...) before it is passed.
        QTest::addColumn<Edit>("ours");
        QTest::addColumn<Edit>("theirs");
        // Applied to the base: what the merge gives.
        QTest::addColumn<Edit>("merged");
        QTest::addColumn<int>("conflicts");

        // Named because several rows use them as a side's edit and again inside the expected one.
        const Edit notes_one = [](Json& b) { set(b, "s1", "notes", Json("Fog all morning.")); };
        const Edit notes_three = [](Json& b) { set(b, "s3", "notes", Json("Night falls.")); };
        QTest::newRow("different scenes' notes")
            << notes_one << notes_three << Edit([=](Json& b) { notes_one(b), notes_three(b); }) << 0;
        QTest::newRow("the same change on both sides") << notes_one << notes_one << notes_one << 0;
        // The expected text comes from marked_text itself, so this row checks that both texts are
        // joined in the order ours, theirs, and leaves the look of the marks open.
        QTest::newRow("one field changed differently: both texts, marked")
            << notes_one << Edit([](Json& b) { set(b, "s1", "notes", Json("Rain.")); })
            << Edit([](Json& b) { set(b, "s1", "notes", Json(marked_text("Fog all morning.", "Rain."))); }) << 1;
        // The base has no duration, so both sides add one. A number cannot hold two values the way
        // a text can, so 2.5 stays in the board and 4 is reported in the conflict.
        QTest::newRow("a number changed differently: ours kept, told")
            << Edit([](Json& b) { set(b, "s1", "duration", Json(2.5)); })
            << Edit([](Json& b) { set(b, "s1", "duration", Json(4)); })
            << Edit([](Json& b) { set(b, "s1", "duration", Json(2.5)); }) << 1;
        // The base has [a]. Ours adds b after it and theirs adds c before it, and both additions
        // keep their place around a: [c, a, b].
        QTest::newRow("pictures added to one scene by both")
            << Edit([](Json& b) { set(b, "s2", "pictures", ids({"a", "b"})); })
            << Edit([](Json& b) { set(b, "s2", "pictures", ids({"c", "a"})); })
            << Edit([](Json& b) { set(b, "s2", "pictures", ids({"c", "a", "b"})); }) << 0;
        // From [b], ours removes b and theirs adds a. Both changes count, so b goes although
        // theirs still lists it, and [a] is left.
        QTest::newRow("a removal and an addition in Unsorted")
            << Edit([](Json& b) { b["unsorted"] = ids({}); }) << Edit([](Json& b) { b["unsorted"] = ids({"b", "a"}); })
            << Edit([](Json& b) { b["unsorted"] = ids({"a"}); }) << 0;
        QTest::newRow("scenes reordered by one side, a title by the other")
            << Edit([](Json& b) { move(b, "s3", "", 0); }) << Edit([](Json& b) { set(b, "s2", "title", Json("Deux")); })
            << Edit([](Json& b) { move(b, "s3", "", 0), set(b, "s2", "title", Json("Deux")); }) << 0;
        // Theirs gives s2, s1, s3 and ours adds s4 at the end. The merge follows the reordered
        // list and still takes in the new scene: s2, s1, s3, s4.
        QTest::newRow("reordered by theirs, a scene added by ours: theirs' order")
            << Edit([](Json& b) { put(b, "", part("s4", "Four")); }) << Edit([](Json& b) { move(b, "s2", "", 0); })
            << Edit([](Json& b) { move(b, "s2", "", 0), put(b, "", part("s4", "Four")); }) << 0;
        // The part has to be matched by its id and not by its parent, or the edit made under s1
        // would miss the record now under s3.
        QTest::newRow("a part moved to another scene and edited on the other side")
            << Edit([](Json& b) { set(b, "p1", "notes", Json("Close.")); }) << Edit([](Json& b) { move(b, "p1", "s3"); })
            << Edit([](Json& b) { set(b, "p1", "notes", Json("Close.")), move(b, "p1", "s3"); }) << 0;
        // The surviving scene also has to return to its old place at the end of the list, as the
        // expected board is the base with just the notes changed. It does not count as a conflict.
        QTest::newRow("deleted against edited keeps the edit")
            << Edit([](Json& b) { take(b, "s3"); }) << notes_three << notes_three << 0;
        QTest::newRow("deleted against untouched goes") << Edit([](Json& b) { take(b, "s3"); }) << nothing
                                                        << Edit([](Json& b) { take(b, "s3"); }) << 0;
        // The fields of s3 itself are untouched, which alone would let the deletion win. The new
        // part inside it is what holds it.
        QTest::newRow("a scene deleted while the other side put a part in it stays")
            << Edit([](Json& b) { take(b, "s3"); }) << Edit([](Json& b) { put(b, "s3", part("q3", "New")); })
            << Edit([](Json& b) { put(b, "s3", part("q3", "New")); }) << 0;
        QTest::newRow("moved to two places: where ours put it, told")
            << Edit([](Json& b) { move(b, "p1", "s2"); }) << Edit([](Json& b) { move(b, "p1", "s3"); })
            << Edit([](Json& b) { move(b, "p1", "s2"); }) << 1;
        // p1 sits in s1, so with both moves s1 would be in s2, s2 in p1 and p1 in s1, a ring that
        // hangs from no top-level scene. Keeping just ours' move breaks it without dropping a
        // record.
        QTest::newRow("two moves making a loop: theirs undone, told")
            << Edit([](Json& b) { move(b, "s1", "s2"); }) << Edit([](Json& b) { move(b, "s2", "p1"); })
            << Edit([](Json& b) { move(b, "s1", "s2"); }) << 1;
        // Ours' area comes before theirs when both are added at the end. The words "both sides" in
        // the row's name matter: the test looks for them to leave out the swapped merge, which
        // would give the two areas in the other order.
        QTest::newRow("areas added on both sides by their keys")
            << Edit([](Json& b) { b["library_tabs"].push_back(parse(R"({"key": "props", "title": "Props"})")); })
            << Edit([](Json& b) { b["library_tabs"].push_back(parse(R"({"key": "sets", "title": "Sets"})")); })
            << Edit([](Json& b) {
                   b["library_tabs"].push_back(parse(R"({"key": "props", "title": "Props"})"));
                   b["library_tabs"].push_back(parse(R"({"key": "sets", "title": "Sets"})"));
               })
            << 0;
        QTest::newRow("an area renamed on one side, deleted on the other: the edit stays")
            << Edit([](Json& b) { b["library_tabs"][0]["title"] = Json("Sets"); })
            << Edit([](Json& b) { b["library_tabs"] = Json::array(); })
            << Edit([](Json& b) { b["library_tabs"][0]["title"] = Json("Sets"); }) << 0;
        // The third argument asks for the form marked_text uses for this field. The expected name
        // must be built with it, since a plain call is meant for texts such as notes.
        QTest::newRow("the board renamed differently: both names on one line")
            << Edit([](Json& b) { b["name"] = Json("Ours"); }) << Edit([](Json& b) { b["name"] = Json("Theirs"); })
            << Edit([](Json& b) { b["name"] = Json(marked_text("Ours", "Theirs", "name")); }) << 1;
        // Ours puts s3 in p1, while theirs puts p1 in s3 and deletes s1. Taking ours' move leaves
        // p1 in s1, so s1 has to stay as well: the result is s1 holding p1 holding s3, with s2
        // beside it.
        QTest::newRow("two moves making a loop under a deleted scene: nothing lost")
            << Edit([](Json& b) { move(b, "s3", "p1"); })
            << Edit([](Json& b) { move(b, "p1", "s3"), take(b, "s1"); })
            << Edit([](Json& b) { move(b, "s3", "p1"); }) << 1;
        QTest::newRow("a new field by one side") << Edit([](Json& b) { set(b, "s2", "shot_size", Json("wide")); })
                                                 << notes_three
                                                 << Edit([=](Json& b) { set(b, "s2", "shot_size", Json("wide")), notes_three(b); })
                                                 << 0;
    }
    void each_kind_of_change_merges()
    {
        QFETCH(Edit, ours);
        QFETCH(Edit, theirs);
        QFETCH(Edit, merged);
        QFETCH(int, conflicts);
        // Both sides and the expected board start as separate copies, so an edit on one cannot
        // show up in another, and the base passed to the merge stays as it was.
        const Json base = base_board();
        Json our_board = base;
        Json their_board = base;
        Json expected = base;
        ours(our_board);
        theirs(their_board);
        merged(expected);
        const MergeResult result = merge_boards(&base, our_board, their_board);
        QCOMPARE(plain(result.board), plain(expected));
        QCOMPARE(static_cast<int>(result.conflicts.size()), conflicts);
        // A conflict must be of use to the person who settles it: it names a place and shows two
        // values that differ.
        for (const MergeConflict& conflict : result.conflicts) {
            QVERIFY(!conflict.where.isEmpty());
            QVERIFY(conflict.ours != conflict.theirs);
        }
        // Told from the other side, the same changes make the same board,
        // up to which side's value a conflict keeps and whose additions at
        // one place come first.
        if (conflicts == 0 && QByteArray(QTest::currentDataTag()).indexOf("both sides") < 0)
            QCOMPARE(plain(merge_boards(&base, their_board, our_board).board), plain(expected));
    }

    // p1 is the first part of the first scene, hence the label "Scene 1a". The label is for
    // people, while settle_conflict has to find the field again from the conflict alone.
    void a_conflict_is_told_by_the_scene_label_and_field()
    {
        const Json base = base_board();
        Json ours = base;
        Json theirs = base;
        set(ours, "p1", "notes", Json("Ours."));
        set(theirs, "p1", "notes", Json("Theirs."));
        const MergeResult result = merge_boards(&base, ours, theirs);
        QCOMPARE(static_cast<int>(result.conflicts.size()), 1);
        const MergeConflict& conflict = result.conflicts.front();
        QCOMPARE(conflict.where, QStringLiteral("Scene 1a"));
        QCOMPARE(conflict.key, std::string("notes"));
        QCOMPARE(conflict.ours, QStringLiteral("Ours."));
        QCOMPARE(conflict.theirs, QStringLiteral("Theirs."));
        // Set because the board's text now holds both versions between marks.
        QVERIFY(conflict.marked);

        // The choice made for it sets the field.
        const std::pair<MergeChoice, std::string> choices[] = {{MergeChoice::Ours, "Ours."},
                                                               {MergeChoice::Theirs, "Theirs."},
                                                               {MergeChoice::Both, marked_text("Ours.", "Theirs.")}};
        // Every choice is settled on a fresh copy of the merged board, so one result does not
        // become the starting point of the next.
        for (const auto& [choice, expected] : choices) {
            Json settled = result.board;
            settle_conflict(settled, conflict, choice);
            QCOMPARE(QString::fromStdString(scene(settled, "p1")["notes"].get<std::string>()), QString::fromStdString(expected));
        }

        // An area's title sits in a list keyed by the area, not by place.
        Json ours_tabs = base;
        Json theirs_tabs = base;
        ours_tabs["library_tabs"][0]["title"] = Json("Sets");
        theirs_tabs["library_tabs"][0]["title"] = Json("Locations");
        const MergeResult tabs = merge_boards(&base, ours_tabs, theirs_tabs);
        QCOMPARE(static_cast<int>(tabs.conflicts.size()), 1);
        Json settled = tabs.board;
        // Theirs is chosen because it differs from both the base's "Backgrounds" and ours' "Sets",
        // so the check passes only if the settled value was really written.
        settle_conflict(settled, tabs.conflicts.front(), MergeChoice::Theirs);
        QCOMPARE(settled["library_tabs"][0]["title"].get<std::string>(), std::string("Locations"));
    }

    // One id, two files: theirs keeps its file under an id of its own, and
    // its references follow it.
    void one_picture_id_for_two_files_keeps_both()
    {
        // The base has no picture c, so each side adds its own under that id: ours uses it in
        // Unsorted, theirs as the main picture of s3.
        const Json base = base_board();
        Json ours = base;
        Json theirs = base;
        ours["pictures"]["c"] = parse(R"({"path": "/x/ours.png", "name": "ours"})");
        ours["unsorted"].push_back(Json("c"));
        theirs["pictures"]["c"] = parse(R"({"path": "/x/theirs.png", "name": "theirs"})");
        set(theirs, "s3", "main", Json("c"));
        const MergeResult result = merge_boards(&base, ours, theirs);
        const Json& pictures = result.board["pictures"];
        QCOMPARE(pictures["c"]["path"].get<std::string>(), std::string("/x/ours.png"));
        Json merged = result.board;
        // The id given to theirs' picture is not fixed by the test. It is read from the scene that
        // uses it and then followed to the file.
        const std::string main = scene(merged, "s3")["main"].get<std::string>();
        QVERIFY(main != "c");
        QCOMPARE(pictures[main]["path"].get<std::string>(), std::string("/x/theirs.png"));
        // Theirs' picture already has a place in s3, so it must not be listed in Unsorted as well.
        QCOMPARE(plain(result.board["unsorted"]), plain(ids({"b", "c"})));
        QCOMPARE(result.notes.size(), 1);
    }

    // Both sides linked one picture to another file: ours keeps its place,
    // theirs comes in Unsorted; a picture one side deleted that the other
    // used, and one edited on one side and taken off on the other, stay.
    void pictures_are_never_lost()
    {
        const Json base = base_board();
        Json ours = base;
        Json theirs = base;
        // Unlike the case of a new id, picture a exists in the base and s2 shows it, so a second
        // file has no place of its own in the board.
        ours["pictures"]["a"]["path"] = Json("/x/ours.png");
        theirs["pictures"]["a"]["path"] = Json("/x/theirs.png");
        MergeResult result = merge_boards(&base, ours, theirs);
        Json merged = result.board;
        QCOMPARE(merged["pictures"]["a"]["path"].get<std::string>(), std::string("/x/ours.png"));
        QCOMPARE(plain(scene(merged, "s2")["pictures"]), plain(ids({"a"})));
        // b from the base comes first and the added picture second, which is why its id is read
        // from place 1.
        QCOMPARE(merged["unsorted"].size(), std::size_t(2));
        const std::string added = merged["unsorted"][1].get<std::string>();
        QCOMPARE(merged["pictures"][added]["path"].get<std::string>(), std::string("/x/theirs.png"));

        // Ours moves b from Unsorted into s1 while theirs deletes it altogether. If the picture's
        // entry went, s1 would refer to a picture that is not there.
        ours = base;
        theirs = base;
        set(ours, "s1", "pictures", ids({"b"}));
        ours["unsorted"] = ids({});
        theirs["pictures"].erase("b");
        theirs["unsorted"] = ids({});
        merged = merge_boards(&base, ours, theirs).board;
        QCOMPARE(merged["pictures"]["b"]["path"].get<std::string>(), std::string("/x/b.png"));

        // Ours takes b out of Unsorted, its one place, and theirs gives it a new path. The edit
        // outweighs the removal, so b is listed again, with theirs' path.
        ours = base;
        theirs = base;
        ours["unsorted"] = ids({});
        theirs["pictures"]["b"]["path"] = Json("/y/b.png");
        merged = merge_boards(&base, ours, theirs).board;
        QCOMPARE(plain(merged["unsorted"]), plain(ids({"b"})));
        QCOMPARE(merged["pictures"]["b"]["path"].get<std::string>(), std::string("/y/b.png"));
    }

    // Records a damaged file gives without ids, and parts nested deeper than
    // usual, merge as themselves: nothing doubled, nothing dropped.
    void odd_shapes_merge_as_they_are()
    {
        // One scene has no id and the other has a number for one. Merging the board with itself
        // has a single right answer, so two scenes must come out and no change may be told.
        const Json no_ids = parse(R"({"scenes": [{"title": "T", "children": [{"id": "c"}]}, {"id": 7}]})");
        const MergeResult same = merge_boards(&no_ids, no_ids, no_ids);
        QCOMPARE(same.board["scenes"].size(), std::size_t(2));
        QVERIFY(same.clean());
        QVERIFY(describe_changes(no_ids, no_ids).isEmpty());

        // Each new record goes into the one before it, so d0 is in p1 and d149 is the 152nd level,
        // counting s1 and p1. The edit at the bottom shows that the merge reaches that far down.
        Json deep = base_board();
        std::string up = "p1";
        for (int i = 0; i < 150; ++i) {
            const std::string id = "d" + std::to_string(i);
            put(deep, up, part(id, "Deep"));
            up = id;
        }
        Json theirs = deep;
        set(theirs, "d149", "notes", Json("At the bottom."));
        // Ours is the base itself, so theirs' one edit must come through.
        const MergeResult result = merge_boards(&deep, deep, theirs);
        Json merged = result.board;
        QCOMPARE(scene(merged, "d149")["notes"].get<std::string>(), std::string("At the bottom."));
    }

    // Without a base nothing can be told to be deleted: both sides' records
    // are all kept, and a text that differs holds both.
    void without_a_base_the_merge_only_adds()
    {
        const Json base = base_board();
        Json ours = base;
        Json theirs = base;
        take(ours, "s3");
        put(theirs, "", part("s5", "Five"));
        ours["unsorted"] = ids({});
        set(theirs, "s1", "notes", Json("Theirs."));
        // Ours lacks s3 and theirs still has it. With the base this would be a deletion; with null
        // it looks the same as a scene theirs added, so s3 is expected back. The emptied Unsorted
        // gets b again in the same way.
        const MergeResult result = merge_boards(nullptr, ours, theirs);
        Json merged = result.board;
        for (const char* id : {"s1", "s2", "s3", "s5", "p1"})
            QVERIFY2(locate(merged["scenes"], id).first, id);
        QCOMPARE(plain(merged["unsorted"]), plain(ids({"b"})));
        // Without a base there is no telling which side changed the text, so ours' untouched "n1"
        // is kept beside theirs' new words.
        QCOMPARE(scene(merged, "s1")["notes"].get<std::string>(), marked_text("n1", "Theirs."));
        // The result has to say something to the user, since records deleted on one side may have
        // come back.
        QVERIFY(!result.notes.isEmpty());
    }

    // The sentences are compared whole, so a change in wording, order or punctuation in
    // describe_changes must be made here too.
    void changes_are_told_in_words_data()
    {
        QTest::addColumn<Edit>("edit");
        QTest::addColumn<QStringList>("told");
        QTest::newRow("nothing") << nothing << QStringList();
        QTest::newRow("notes") << Edit([](Json& b) { set(b, "p1", "notes", Json("Close.")); })
                               << QStringList{"Scene 1a: notes changed."};
        // The base lists [b] and the edit [a, c]: two ids are new and one is gone.
        QTest::newRow("Unsorted") << Edit([](Json& b) { b["unsorted"] = ids({"a", "c"}); })
                                  << QStringList{"Unsorted: 2 picture(s) added, 1 removed."};
        QTest::newRow("an area of a scene") << Edit([](Json& b) { set(b, "s2", "slots", parse(R"({"props": ["a"]})")); })
                                            << QStringList{"Scene 2: 1 picture(s) added (props)."};
        // An added scene is labelled by its place in the new board and a deleted one by its place
        // in the old board, where s3 was third.
        QTest::newRow("added and deleted")
            << Edit([](Json& b) { take(b, "s3"), put(b, "s2", part("q", "Quay")); })
            << QStringList{"Scene 2a added (Quay).", "Scene 3 deleted (Three)."};
        // The part carries its new label, 3a, while the sentence names both the old and the new
        // parent.
        QTest::newRow("moved") << Edit([](Json& b) { move(b, "p1", "s3"); })
                               << QStringList{"Scene 3a moved from scene 1 to scene 3."};
    }
    void changes_are_told_in_words()
    {
        QFETCH(Edit, edit);
        QFETCH(QStringList, told);
        const Json base = base_board();
        Json after = base;
        edit(after);
        QCOMPARE(describe_changes(base, after), told);
    }

    // A board that shares no scene id with the two sides is turned down, and so is JSON that is
    // not an object at all.
    void a_base_of_another_board_does_not_fit()
    {
        const Json base = base_board();
        const Json other = parse(R"({"scenes": [{"id": "zz", "title": "Else"}], "pictures": {}})");
        QVERIFY(base_fits(base, base, base));
        QVERIFY(!base_fits(other, base, base));
        QVERIFY(!base_fits(parse("[1, 2]"), base, base));
    }

    // What a merge would take out of ours, kept when asked: against the
    // base without it, the other side's removals of it do not count, and
    // its other changes still do.
    void a_merge_can_keep_what_the_other_side_took_out()
    {
        const Json base = base_board();
        const Json ours = base;
        Json theirs = base;
        take(theirs, "s1");
        theirs["pictures"].erase("b");
        theirs["unsorted"] = ids({});
        set(theirs, "s3", "notes", Json("Night."));
        // This first merge shows what would be lost. Its board is needed by base_keeping below, so
        // the order is merge, list the removals, build the new base, merge again.
        const MergeResult taking = merge_boards(&base, ours, theirs);
        // Taking s1 out takes p1 with it, and the part is listed on its own line. Scenes are named
        // one by one, pictures just counted.
        QCOMPARE(removed_records(ours, taking.board),
                 (QStringList{QStringLiteral("Scene 1 (One)"), QStringLiteral("Scene 1a (Part)"), QStringLiteral("1 picture(s)")}));
        const Json keeping = base_keeping(base, ours, taking.board);
        const MergeResult kept = merge_boards(&keeping, ours, theirs);
        // The scene, its part, the picture and its place in Unsorted all return, while theirs' new
        // notes for s3 still come in.
        Json expected = base;
        set(expected, "s3", "notes", Json("Night."));
        QCOMPARE(plain(kept.board), plain(expected));
        QVERIFY(kept.clean());
        QVERIFY(removed_records(ours, kept.board).isEmpty());
    }

    // Of the versions kept, the one both sides grew from is the base: a
    // version made on one side after it would take the other side's lack of
    // that side's additions for removals.
    void the_version_both_grew_from_is_the_nearest()
    {
        const Json grown_from = base_board();
        Json ours = grown_from;
        Json theirs = grown_from;
        // Ours is two changes away from the common version, a new scene and a new title, which is
        // the distance of 2 checked below in both directions.
        put(ours, "", part("s4", "Four"));
        set(ours, "s2", "title", Json("Deux"));
        set(theirs, "s1", "notes", Json("Fog."));
        Json older = grown_from;
        take(older, "s3");
        QCOMPARE(board_distance(grown_from, grown_from), std::size_t(0));
        QCOMPARE(board_distance(ours, grown_from), std::size_t(2));
        QCOMPARE(board_distance(grown_from, ours), std::size_t(2));
        const Json other = parse(R"({"scenes": [{"id": "zz", "title": "Else"}], "pictures": {}})");
        // The answer is one of the pointers passed in, so it is compared by address. Ours stands
        // first in the list, so picking the first candidate that fits would fail here.
        QCOMPARE(nearest_base({&ours, &other, &grown_from, &older}, ours, theirs), &grown_from);
        // A candidate that shares no scene with the sides is refused even when it is the only one.
        // The cast gives both sides of QCOMPARE the same pointer type.
        QCOMPARE(nearest_base({&other}, ours, theirs), static_cast<const Json*>(nullptr));
        // With ours as the base, s4 would look deleted by theirs, since theirs does not have it.
        // Expecting ours plus the new notes checks that it survives.
        const MergeResult merged = merge_boards(nearest_base({&ours, &grown_from}, ours, theirs), ours, theirs);
        Json expected = ours;
        set(expected, "s1", "notes", Json("Fog."));
        QCOMPARE(plain(merged.board), plain(expected));
    }

    // Random edits by two people on separate scenes: nothing either side
    // made is lost, and the merge is the two sets of edits one after the
    // other.
    void random_edits_on_separate_scenes_merge_as_applied_in_turn()
    {
        for (int round = 0; round < 40; ++round) {
            // The seed comes from the round number, so each run draws the same edits.
            QRandomGenerator random(static_cast<quint32>(round + 1));
            Json base = Json::object();
            base["scenes"] = Json::array();
            base["pictures"] = Json::object();
            base["unsorted"] = Json::array();
            for (int i = 0; i < 30; ++i) {
                Json record = part("s" + std::to_string(i), "Scene " + std::to_string(i));
                for (int k = 0; k < 3; ++k)
                    record["children"].push_back(part("s" + std::to_string(i) + "p" + std::to_string(k), "Part"));
                base["scenes"].push_back(record);
                const std::string picture = "pic" + std::to_string(i);
                base["pictures"][picture] = Json::object();
                base["pictures"][picture]["path"] = Json("/p/" + picture + ".png");
                base["unsorted"].push_back(Json(picture));
            }
            // Ours works on the even scenes, theirs on the odd ones.
            std::vector<std::function<void(Json&)>> ours;
            std::vector<std::function<void(Json&)>> theirs;
            for (int side = 0; side < 2; ++side) {
                auto& edits = side == 0 ? ours : theirs;
                for (int n = 0; n < 6; ++n) {
                    // Draws 0 to 14, doubles it and adds the side: a draw of 7 gives s14 for ours
                    // and s15 for theirs. The two sides can therefore never touch the same scene.
                    const std::string id = "s" + std::to_string(2 * static_cast<int>(random.bounded(15)) + side);
                    // Side and edit number together are unique within a round, so no two edits
                    // create the same id: the fourth edit of theirs adds new1_3.
                    const std::string tag = std::to_string(side) + "_" + std::to_string(n);
                    switch (random.bounded(4)) {
                    case 0:
                        edits.push_back([=](Json& b) { set(b, id, "notes", Json("notes " + tag)); });
                        break;
                    case 1:
                        edits.push_back([=](Json& b) { put(b, id, part("new" + tag, "New " + tag)); });
                        break;
                    case 2:
                        // The first part is looked up when the edit runs, since earlier edits may
                        // have removed parts or added to them. With none left the edit does
                        // nothing.
                        edits.push_back([=](Json& b) {
                            Json& parts = scene(b, id)["children"];
                            if (!parts.empty())
                                take(b, parts[0]["id"].get<std::string>());
                        });
                        break;
                    default:
                        edits.push_back([=](Json& b) {
                            // Unsorted is shared by both sides, so their work on it is split by
                            // kind: ours adds new pictures at the end and theirs removes ones from
                            // the base.
                            if (side == 0) {
                                b["unsorted"].push_back(Json("pic" + tag));
                                b["pictures"]["pic" + tag] = parse(R"({"path": "/p/new.png"})");
                                b["pictures"]["pic" + tag]["path"] = Json("/p/" + tag + ".png");
                            } else {
                                Json kept = Json::array();
                                // The list is rebuilt without one odd-numbered picture, chosen by
                                // the edit's number: n = 3 leaves out pic7. The picture's entry in
                                // "pictures" stays.
                                for (const Json& picture : b["unsorted"])
                                    if (picture.get<std::string>() != "pic" + std::to_string(2 * (n % 15) + 1))
                                        kept.push_back(picture);
                                b["unsorted"] = std::move(kept);
                            }
                        });
                    }
                }
            }
            Json our_board = base;
            Json their_board = base;
            Json in_turn = base;
            // Every edit runs twice, on its side's own board and on the board that takes ours
            // first and theirs after. The lambdas hold copies of their values, so they outlive the
            // loop that made them.
            for (const auto& edit : ours)
                edit(our_board), edit(in_turn);
            for (const auto& edit : theirs)
                edit(their_board), edit(in_turn);
            const MergeResult result = merge_boards(&base, our_board, their_board);
            QVERIFY(result.clean());
            QCOMPARE(plain(result.board), plain(in_turn));
        }
    }

    // Random edits by two people on the same scenes: every scene either side
    // kept or added, and every text either side wrote, is in the merge.
    void random_edits_on_the_same_scenes_lose_nothing()
    {
        for (int round = 0; round < 40; ++round) {
            // Different seeds from the test above, 100 to 139. With only eight scenes for both
            // sides, edits often meet on the same one.
            QRandomGenerator random(static_cast<quint32>(round + 100));
            Json base = Json::object();
            base["scenes"] = Json::array();
            for (int i = 0; i < 8; ++i)
                base["scenes"].push_back(part("s" + std::to_string(i), "Scene"));
            Json sides[2] = {base, base};
            for (int side = 0; side < 2; ++side)
                for (int n = 0; n < 6; ++n) {
                    const std::string id = "s" + std::to_string(random.bounded(8));
                    const std::string tag = std::to_string(side) + "_" + std::to_string(n);
                    // This side may have taken the scene out in an earlier step, and set, put and
                    // take all need it to be there.
                    if (!locate(sides[side]["scenes"], id).first)
                        continue;
                    switch (random.bounded(3)) {
                    // The tag makes each text unique, so finding it in the merge proves that this
                    // very edit was kept. A later edit of the same notes replaces it, and the
                    // check reads only the final text.
                    case 0: set(sides[side], id, "notes", Json("words " + tag)); break;
                    case 1: put(sides[side], id, part("new" + tag, "New")); break;
                    default: take(sides[side], id);
                    }
                }
            const MergeResult result = merge_boards(&base, sides[0], sides[1]);
            Json merged = result.board;
            for (int side = 0; side < 2; ++side) {
                Json other = sides[1 - side];
                // A std::function rather than a plain lambda, because it calls itself by name to
                // walk down through the parts.
                const std::function<void(const Json&)> check = [&](const Json& scenes) {
                    for (const Json& record : scenes) {
                        const std::string id = record["id"].get<std::string>();
                        const auto in_other = locate(other["scenes"], id);
                        // Deleted by the other side and untouched by this one: gone.
                        Json untouched = record;
                        // Parts are left out of the comparison, so that a scene counts as
                        // untouched when its own fields are, even if something was put inside it.
                        untouched.erase("children");
                        const auto in_base = locate(base["scenes"], id);
                        if (!in_other.first && in_base.first) {
                            Json was = (*in_base.first)[in_base.second];
                            was.erase("children");
                            if (was == untouched) {
                                // The scene itself may be gone, but a part this side put in it is
                                // not in the base and must still be found in the merge, so the
                                // walk goes on below it.
                                check(record["children"]);
                                continue;
                            }
                        }
                        // Reached by records the other side still has, ones this side added, and
                        // ones the other side deleted but this side edited. All of them must be
                        // present.
                        QVERIFY2(locate(merged["scenes"], id).first, id.c_str());
                        const std::string notes = scene(merged, id)["notes"].get<std::string>();
                        // Looks for the text inside the merged notes rather than asking for
                        // equality, since notes changed on both sides hold both texts. Empty notes
                        // are found in any text.
                        QVERIFY2(notes.find(record["notes"].get<std::string>()) != std::string::npos, notes.c_str());
                        check(record["children"]);
                    }
                };
                // Runs once for each side, so what theirs wrote is checked as strictly as what
                // ours did.
                check(sides[side]["scenes"]);
            }
        }
    }
};

// Supplies the program's main, which runs the private slots as tests. The moc output is included
// after it because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestBoardMerge)
#include "test_board_merge.moc"
