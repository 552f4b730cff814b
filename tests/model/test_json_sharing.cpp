/*
 * Checks that copies of a Json value act as separate values while they share storage underneath.
 * The tests build a document with sample(), wide() or Json::parse, copy it, change one side and
 * compare the other with a dump taken beforehand. same_storage() tells whether two values still
 * rest on the same storage, which equal dumps cannot show. Sharing is looked at through const
 * values or references wherever a read has to leave it alone, since access through a non-const
 * Json may have to unshare for a write.
 */
#include "model/json.h"

#include <QTest>

#include <string>

namespace {

Json sample()
{
    // Lists inside objects and an object inside a list, so that one write can cross both kinds on
    // its way down.
    return Json::parse(R"({"a": {"b": {"c": [1, {"d": "deep"}]}}, "list": [{"x": 1}], "s": "text"})");
}

// An object with enough keys to be looked up through its hash index.
Json wide(int n)
{
    // Keys go in as k0, k1 and so on, so member "k" + i stands at place i with the value i. The
    // index test counts on that order.
    Json j = Json::object();
    for (int i = 0; i < n; ++i)
        j["k" + std::to_string(i)] = i;
    return j;
}

} // namespace

class TestJsonSharing : public QObject
{
    Q_OBJECT

private slots:
    void copies_change_independently()
    {
        Json original = sample();
        const std::string before = original.dump();
        Json copy = original;
        // Each step of this chain runs on a non-const value, so every level on the way down has to
        // become the copy's own before the next is reached. One level left shared would let the
        // write through to the original.
        copy["a"]["b"]["c"][1]["d"] = "changed";
        copy["list"][0]["y"] = 2;
        copy["a"].erase("b");
        copy["new"] = true;
        QCOMPARE(original.dump(), before);
        // The same in the other direction: a write to the value that was copied from must not show
        // in the copy.
        original["s"] = "mine";
        QVERIFY(copy["s"] == "text");
    }

    // Copies hold one text; writing through one copy leaves the others.
    void texts_are_held_once_and_written_apart()
    {
        const Json original = "picture one";
        Json appended = original;
        // The reference can be written at any moment after it is handed out, so the text has to be
        // unshared before get_ref returns.
        appended.get_ref<std::string&>() += " (2)";
        Json cleared = original;
        // Clearing a string leaves an empty string and not null, which the get<std::string>()
        // below relies on.
        cleared.clear();
        Json replaced = original;
        *replaced.get_ptr<std::string*>() = "other";
        // One text now stands at both places of the list as well as in original, so writing
        // copied[0] must leave copied[1] alone as well as list.
        Json list = Json::array({original, original});
        Json copied = list;
        copied[0] = "changed";
        QCOMPARE(original.get<std::string>(), std::string("picture one"));
        QCOMPARE(appended.get<std::string>(), std::string("picture one (2)"));
        QCOMPARE(cleared.get<std::string>(), std::string());
        QCOMPARE(replaced.get<std::string>(), std::string("other"));
        QCOMPARE(list.dump(), std::string(R"(["picture one","picture one"])"));
        QCOMPARE(copied.dump(), std::string(R"(["changed","picture one"])"));
        // Asking a value of another kind for its text to write is refused,
        // and leaves the value as it was.
        Json count = 5;
        Json record = Json::object({{"k", original}});
        // The object is tried beside the number because it holds storage of its own, which a
        // refused request must leave whole.
        QVERIFY_THROWS_EXCEPTION(std::domain_error, count.get_ref<std::string&>());
        QVERIFY_THROWS_EXCEPTION(std::domain_error, record.get_ref<std::string&>());
        QCOMPARE(count.get<int>(), 5);
        QCOMPARE(record.dump(), std::string(R"({"k":"picture one"})"));
        // Freed in any order.
        const Json number = Json::parse("1e400");
        // A number beyond the range of a double is kept as text. Here one holder goes away while
        // two remain, and kept must still read the same.
        Json kept = number;
        { const Json gone = number; }
        QCOMPARE(kept.dump(), std::string("1e400"));
    }

    void freeing_one_copy_keeps_the_other()
    {
        Json original = sample();
        const std::string before = original.dump();
        {
            Json copy = original;
            // Locals are destroyed in reverse order, so second lets go of the inner object before
            // copy lets go of the tree around it.
            Json second = copy["a"];
        }
        QCOMPARE(original.dump(), before);
        Json survivor = original;
        // After this assignment survivor alone holds the tree, so a count dropped once too often
        // would show in its dump.
        original = Json();
        QCOMPARE(survivor.dump(), before);
        // Growing an object copies its members when it moves them; that must
        // not empty the objects they hold.
        Json grown = Json::object();
        // Put in first, so that it is already there each time the object grows during the 40
        // insertions below.
        grown["z"] = Json::parse(R"({"n": [1, 2]})");
        for (int i = 0; i < 40; ++i)
            grown["k" + std::to_string(i)] = i;
        QCOMPARE(grown["z"].dump(), std::string(R"({"n":[1,2]})"));
    }

    void writing_through_iterators_unshares_first()
    {
        Json original = sample();
        const std::string before = original.dump();
        Json copy = original;
        // Iterating a non-const Json hands out writable references, so begin() has to unshare
        // before the first one is given. The loop overwrites whole members, lists and objects
        // included.
        for (auto& value : copy)
            value = 0;
        QCOMPARE(original.dump(), before);
        QCOMPARE(copy.dump(), std::string(R"({"a":0,"list":0,"s":0})"));
        // find() and front() are two more ways to a writable member. front() is "a" here, the
        // first key of the sample.
        Json other = original;
        *other.find("s") = 1;
        other.front() = 2;
        QCOMPARE(original.dump(), before);
        QVERIFY(!same_storage(other, original));
    }

    // A reader may be another thread (the save reads a snapshot while the
    // window reads the board), so reading must never take storage of its own.
    void reading_keeps_storage_shared()
    {
        Json original = wide(40);
        original["nested"] = sample();
        // Being const, copy takes the const overloads below. Looking up "missing" through them
        // must not add a member, as a write through a non-const Json would.
        const Json copy = original;
        (void)copy["k1"];
        (void)copy["missing"];
        (void)copy.at("k2");
        (void)copy.find("k3");
        (void)copy.contains("k4");
        (void)copy.value("k5", Json());
        (void)copy.front();
        (void)copy.back();
        for (const Json& value : copy)
            (void)value.size();
        const Json& nested = copy["nested"];
        (void)nested["a"]["b"];
        (void)nested.find("list");
        // original is not const, so it is compared through a const reference; otherwise the check
        // itself could end the sharing it looks for.
        const Json& source = original;
        QVERIFY(same_storage(copy, source));
        QVERIFY(same_storage(copy["nested"], source["nested"]));
        QVERIFY(same_storage(copy["nested"]["a"], source["nested"]["a"]));
    }

    // A snapshot of a board shares its long lists (Unsorted, the scene list)
    // until an operation changes one of them, and only that one is copied.
    void lists_share_until_changed()
    {
        Json original = Json::parse(R"({"list": [1, "two", {"x": 3}], "other": [4]})");
        const std::string before = original.dump();
        Json copy = original;
        // Const views of both sides, so that the checks between the changes do not unshare
        // anything themselves.
        const Json& mine = copy;
        const Json& theirs = original;
        QVERIFY(same_storage(mine["list"], theirs["list"]));
        (void)mine["list"][2]["x"];
        for (const Json& element : mine["list"])
            (void)element.size();
        QVERIFY(same_storage(mine["list"], theirs["list"]));

        // The list gets storage of its own, but its elements are copied as values that go on
        // sharing: the object at place 2 is still one for both sides.
        copy["list"].push_back(5);
        QVERIFY(!same_storage(mine["list"], theirs["list"]));
        QVERIFY(same_storage(mine["other"], theirs["other"]));
        // The elements themselves are still shared until written.
        QVERIFY(same_storage(mine["list"][2], theirs["list"][2]));
        copy["other"][0] = 6;
        // The list goes from [1,"two",{"x":3},5] to ["two",{"x":3},5], so the object stands at
        // place 1 for the next line.
        copy["list"].erase(copy["list"].begin());
        copy["list"][1]["x"] = 7;
        QCOMPARE(original.dump(), before);
        QCOMPARE(copy.dump(), std::string(R"({"list":["two",{"x":7},5],"other":[6]})"));

        // Freeing the original leaves the copy whole, and the other way round.
        Json survivor = copy;
        copy = Json();
        original = Json();
        QCOMPARE(survivor.dump(), std::string(R"({"list":["two",{"x":7},5],"other":[6]})"));
    }

    void index_follows_every_change()
    {
        Json j = wide(100);
        QVERIFY(j.contains("k99"));
        Json copy = j;
        // Every member after k50 moves down one place, k51 from 51 to 50. An index that kept the
        // old places would find the wrong member, which the value 51 below would give away.
        copy.erase("k50");
        copy["extra"] = 1;
        QVERIFY(!copy.contains("k50"));
        QVERIFY(copy.contains("k51"));
        QCOMPARE(copy["k51"].get<int>(), 51);
        QVERIFY(copy.contains("extra"));
        QVERIFY(j.contains("k50"));
        QVERIFY(!j.contains("extra"));
        QCOMPARE(j["k50"].get<int>(), 50);
        // Erasing the first member moves all the others, and it is done through an iterator
        // instead of a key.
        j.erase(j.find("k0"));
        QCOMPARE(j.begin().key(), std::string("k1"));
        QCOMPARE(j.find("k99")->get<int>(), 99);
        QCOMPARE(j.size(), 99u);
        QVERIFY(j == j);
        QVERIFY(copy != j);
        // Clearing has to empty the index too: k1 must not be found at its old place, and must be
        // found again once put back.
        j.clear();
        QVERIFY(!j.contains("k1"));
        j["k1"] = 1;
        QVERIFY(j.contains("k1"));

        // Looked up while small, then grown far past its first table, and read
        // from text with a key given twice: every key is found at its place,
        // no missing one is, and the doubled key keeps its first place.
        Json grown = wide(16);
        QVERIFY(grown.contains("k3"));
        for (int i = 16; i < 5000; ++i)
            grown["k" + std::to_string(i)] = i;
        // The const view keeps find() and begin() on the same storage, so their difference is the
        // place of the key.
        const Json& read = std::as_const(grown);
        for (int i = 0; i < 5000; ++i)
            QCOMPARE(read.find("k" + std::to_string(i)) - read.begin(), i);
        QVERIFY(!grown.contains("k5000"));
        // 41 pairs with 40 different keys. k7 comes first with "again" and later with 7: it keeps
        // place 0 and takes the later value. k0 to k6 then stand at 1 to 7, and from k8 on each
        // key stands at its own number.
        std::string text = R"({"k7":"again")";
        for (int i = 0; i < 40; ++i)
            text += ",\"k" + std::to_string(i) + "\":" + std::to_string(i);
        const Json twice = Json::parse(text + "}");
        QCOMPARE(twice.size(), 40u);
        QCOMPARE(twice.begin().key(), std::string("k7"));
        QCOMPARE(twice.find("k7")->get<int>(), 7);
        QCOMPARE(twice.find("k39") - twice.begin(), 39);
    }

    void parse_and_dump_keep_key_order()
    {
        const std::string text = R"({"z":1,"a":{"y":[],"b":{}},"m":"ü"})";
        QCOMPARE(Json::parse(text).dump(), text);
    }

    // A version read against another comes out exactly as read alone, and
    // holds once only what the two have alike.
    void reading_against_a_version_shares_what_is_alike_data()
    {
        QTest::addColumn<QString>("like");
        QTest::addColumn<QString>("text");
        // Both lists hold paths into the document, where the empty path is the root: shared names
        // what must rest on the version's storage, own what must not.
        QTest::addColumn<QStringList>("shared");
        QTest::addColumn<QStringList>("own");
        const QString base = QStringLiteral(R"({"name":"A","pictures":{"p1":{"path":"/a.jpg"},"p2":{"path":"/b.jpg"}},)"
                                            R"("scenes":[{"id":"s1","children":[]},{"id":"s2","children":[{"id":"c"}]}],"unsorted":["p1","p2"]})");
        QTest::newRow("the same") << base << base << QStringList{"", "/pictures", "/scenes", "/unsorted"} << QStringList{};
        // Only the root differs by its own member, so it is new while everything below it is still
        // shared.
        QTest::newRow("a name changed")
            << base << QString(base).replace(QStringLiteral("\"A\""), QStringLiteral("\"B\""))
            << QStringList{"/pictures", "/pictures/p1", "/scenes", "/scenes/1/children", "/unsorted"} << QStringList{""};
        // A change makes new every container above it: p2, then pictures, then the root. Its
        // neighbour p1 stays shared.
        QTest::newRow("a picture moved")
            << base << QString(base).replace(QStringLiteral("/b.jpg"), QStringLiteral("/c.jpg"))
            << QStringList{"/pictures/p1", "/scenes", "/unsorted"} << QStringList{"", "/pictures", "/pictures/p2"};
        QTest::newRow("a scene put first")
            << base
            << QStringLiteral(R"({"name":"A","pictures":{"p1":{"path":"/a.jpg"},"p2":{"path":"/b.jpg"}},)"
                              R"("scenes":[{"id":"s2","children":[{"id":"c"}]},{"id":"s1","children":[]}],"unsorted":["p1","p2"]})")
            << QStringList{"/pictures", "/unsorted"} << QStringList{"", "/scenes", "/scenes/0", "/scenes/1"};
        // 1.50 reads as the same double as 1.5, and the second k replaces 2 by 1, so both objects
        // end up alike although the texts differ.
        QTest::newRow("a number written otherwise, a key given twice")
            << QStringLiteral(R"({"n":{"v":1.5},"m":{"k":1}})") << QStringLiteral(R"({"n":{"v":1.50},"m":{"k":2,"k":1}})")
            << QStringList{"/n", "/m"} << QStringList{};
        QTest::newRow("other kinds at the same places")
            << QStringLiteral(R"({"a":[1],"b":{"x":1}})") << QStringLiteral(R"({"a":{"0":1},"b":[{"x":1}]})")
            << QStringList{} << QStringList{"", "/a", "/b"};
    }
    void reading_against_a_version_shares_what_is_alike()
    {
        QFETCH(QString, like);
        QFETCH(QString, text);
        QFETCH(QStringList, shared);
        QFETCH(QStringList, own);
        const Json version = Json::parse(like.toStdString());
        const Json alone = Json::parse(text.toStdString());
        // The null pointer stands where a list for doubled keys could be given; the version to
        // share with is the third argument.
        const Json read = Json::parse(text.toStdString(), nullptr, &version);
        QCOMPARE(read.dump(1), alone.dump(1));
        // Follows a path such as /scenes/1/children: a step into a list is read as a number, a
        // step into an object as a key. It returns the node itself and not a copy, so the document
        // must outlive the pointer, and each step must exist.
        const auto at = [](const Json& document, const QString& pointer) {
            const Json* node = &document;
            for (const QString& step : pointer.split(QLatin1Char('/'), Qt::SkipEmptyParts))
                node = node->is_array() ? &(*node)[step.toUInt()] : &*node->find(step.toStdString());
            return node;
        };
        for (const QString& pointer : shared)
            QVERIFY2(same_storage(*at(read, pointer), *at(version, pointer)), qPrintable(pointer));
        // Storage is compared only where both sides hold a list or an object at the path.
        for (const QString& pointer : own)
            if (at(version, pointer)->is_structured() && at(read, pointer)->is_structured())
                QVERIFY2(!same_storage(*at(read, pointer), *at(version, pointer)), qPrintable(pointer));
    }
};

// Runs without a GUI application. The moc file is included below because the Q_OBJECT class is
// defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestJsonSharing)
#include "test_json_sharing.moc"
