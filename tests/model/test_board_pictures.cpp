/*
 * Checks how a board registers image files and moves their ids between containers. A container is
 * named by a string: unsorted, scene:ID, slot:ID:AREA, library:AREA, main:ID for a scene's one
 * main picture, or auto:ID, a target that holds nothing itself. Tests that need placed pictures
 * arrange them through Fixture::put, call a method such as move, remove or set_main, then read the
 * containers back as letters and check the size of undo_stack. Those counts rely on put recording
 * no undo step.
 */
#include "common/files.h"
#include "model/board.h"

#include <QTemporaryDir>
#include <QTest>

#ifndef Q_OS_WIN
#include <unistd.h>
#endif

namespace {

// A board with four registered pictures A, B, C, D (real files in a temporary
// folder) and nothing placed anywhere; ids by letter.
struct Fixture
{
    QTemporaryDir dir;
    Board board{QStringLiteral("/boards/Pictures")};
    QHash<QString, QString> id;
    QString x; // scene 1
    QString y; // scene 2

    Fixture()
    {
        // M is a fifth picture, registered and left unplaced like the others; several tests make
        // it the main picture.
        for (const char* name : {"A", "B", "C", "D", "M"}) {
            const QString path = dir.filePath(QString::fromLatin1(name) + QStringLiteral(".png"));
            write_bytes(path, "png");
            id.insert(QString::fromLatin1(name), board.add_path(path));
        }
        x = qs(board.data["scenes"][0]["id"]);
        y = qs(board.data["scenes"][1]["id"]);
    }
    QStringList ids(const QString& letters) const
    {
        QStringList out;
        for (const QChar c : letters)
            out << id.value(QString(c));
        return out;
    }
    // An id the fixture did not register shows as ?, so a stray picture in a container makes a
    // comparison fail instead of going unseen.
    QString letters(const QStringList& ids) const
    {
        QString out;
        for (const QString& pid : ids)
            out += id.key(pid, QStringLiteral("?"));
        return out;
    }
    QString in(const QString& container) const { return letters(board.container_ids(container)); }
    // Uses _place directly, which records no undo step. A test can fill several containers and
    // still expect exactly one step after the call it examines.
    void put(const QString& container, const QString& letters_)
    {
        board._place(container, ids(letters_));
    }
};

} // namespace

// Qt Test runs each private slot as a test, except those ending in _data: these fill the table for
// the slot of the same name, which then runs once per row.
class TestBoardPictures : public QObject
{
    Q_OBJECT

private slots:
    // A picture is identified by its path: no image is written here, and registration still
    // returns an id and a record.
    void registering_a_path_twice_gives_one_id()
    {
        QTemporaryDir dir;
        Board board(dir.path());
        const QString file = dir.filePath(QStringLiteral("Shot.Final.JPG"));
        const QString pid = board.add_path(file);
        QCOMPARE(pid.size(), 12);
        QCOMPARE(board.pic_path(pid), file);
        QCOMPARE(qs((*board.pic(pid))["name"]), QStringLiteral("Shot.Final"));
        QVERIFY((*board.pic(pid))["added"].is_number());
        // The path is cleaned as text before the lookup: ./sub/../ falls away although no folder
        // sub exists.
        QCOMPARE(board.add_path(dir.filePath(QStringLiteral("./sub/../Shot.Final.JPG"))), pid);
        board.rename_pic(pid, QStringLiteral("Renamed"));
        // Adding a known path again must not reset its record, or the user's name would be lost.
        QCOMPARE(board.add_path(file), pid);
        QCOMPARE(qs((*board.pic(pid))["name"]), QStringLiteral("Renamed"));
#ifdef Q_OS_WIN
        QCOMPARE(board.add_path(file.toLower().replace('\\', '/')), pid);
#else
        QVERIFY(board.add_path(dir.filePath(QStringLiteral("shot.final.jpg"))) != pid);
#endif
        // A relative path is resolved against the current folder. That folder belongs to the whole
        // process, so it is put back for the tests that follow.
        const QString cwd = QDir::currentPath();
        QDir::setCurrent(dir.path());
        QCOMPARE(board.add_path(QStringLiteral("Shot.Final.JPG")), pid);
        QDir::setCurrent(cwd);
        QCOMPARE(board.undo_stack.size(), 1u); // the rename, not the registrations
        QVERIFY(!board.pic(QStringLiteral("nope")));
        QCOMPARE(board.pic_path(QStringLiteral("nope")), QString());
    }

    void later_record_wins_in_the_path_index()
    {
        Board board(QStringLiteral("/boards/Index"));
        // Both records are written straight into the data, because add_path would have returned
        // the first id for the second path. The paths differ as text but share one key once /./ is
        // removed.
        board.data["pictures"]["first"] = Json{{"path", "/p/same.png"}, {"name", "1"}};
        board.data["pictures"]["second"] = Json{{"path", "/p/./same.png"}, {"name", "2"}};
        QCOMPARE(board._path_index().value(path_key(QStringLiteral("/p/same.png"))), QStringLiteral("second"));
        QCOMPARE(board.add_path(QStringLiteral("/p/same.png")), QStringLiteral("second"));
    }

    // The name is trimmed first. A name that is then blank, or one for an unknown id, is ignored
    // without an undo step, so only the change to Hero shot is counted.
    void rename_pic()
    {
        Fixture f;
        const QString a = f.id[QStringLiteral("A")];
        f.board.rename_pic(a, QStringLiteral("   "));
        QVERIFY(f.board.undo_stack.empty());
        f.board.rename_pic(a, QStringLiteral("  Hero shot  "));
        QCOMPARE(qs((*f.board.pic(a))["name"]), QStringLiteral("Hero shot"));
        f.board.rename_pic(QStringLiteral("unknown"), QStringLiteral("x"));
        QCOMPARE(f.board.undo_stack.size(), 1u);
    }

    // Files of a folder come before its sub-folders, and both are sorted with capitals first:
    // A.jpg, a.PNG, b.png, then Z before sub. The case of a suffix does not matter.
    void expand_paths_walks_folders_in_order()
    {
        QTemporaryDir dir;
        const QString root = dir.filePath(QStringLiteral("drop"));
        for (const char* name : {"b.png", "A.jpg", "notes.txt", "Z/d.png", "sub/c.gif", "sub/deeper/e.webp", "a.PNG"})
            write_bytes(root + QLatin1Char('/') + QString::fromLatin1(name), "x");
        const QString loose = dir.filePath(QStringLiteral("loose.tiff"));
        write_bytes(loose, "x");
#ifndef Q_OS_WIN
        // A link back to the parent must not make the walk endless.
        QVERIFY(QFile::link(root, root + QStringLiteral("/sub/loop")));
        QVERIFY(QFile::link(root + QStringLiteral("/b.png"), root + QStringLiteral("/linked.png")));
#endif
        // Loose files keep their place among the arguments, and repeats are not removed at this
        // stage. A missing path is left out, and so is notes.txt even though it is named directly.
        const QStringList found = Board::expand_paths(
            {loose, root, dir.filePath(QStringLiteral("missing.png")), root + QStringLiteral("/notes.txt"), loose});
        QStringList expected{loose,
                             root + QStringLiteral("/A.jpg"),
                             root + QStringLiteral("/a.PNG"),
                             root + QStringLiteral("/b.png")};
#ifndef Q_OS_WIN
        expected << root + QStringLiteral("/linked.png");
#endif
        expected << root + QStringLiteral("/Z/d.png") << root + QStringLiteral("/sub/c.gif")
                 << root + QStringLiteral("/sub/deeper/e.webp") << loose;
        QCOMPARE(found, expected);
    }

    void unreadable_folders_are_skipped()
    {
#ifndef Q_OS_WIN
        // Root ignores the missing permissions, so locked/x.png would be found and the comparison
        // would fail.
        if (::geteuid() == 0)
            QSKIP("the superuser reads every folder");
#endif
        QTemporaryDir dir;
        write_bytes(dir.filePath(QStringLiteral("locked/x.png")), "x");
        write_bytes(dir.filePath(QStringLiteral("open/y.png")), "x");
        QFile::setPermissions(dir.filePath(QStringLiteral("locked")), QFileDevice::Permissions());
        QCOMPARE(Board::expand_paths({dir.path()}), QStringList{dir.filePath(QStringLiteral("open/y.png"))});
        // The rights come back before dir goes out of scope, because the temporary folder cannot
        // be emptied while locked is closed.
        QFile::setPermissions(dir.filePath(QStringLiteral("locked")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    // add_files expands the paths, registers the pictures and places their ids. It returns how
    // many pictures the paths expanded to, not how many were new. A call that finds pictures makes
    // one undo step, one that finds none makes no step.
    void add_files()
    {
        QTemporaryDir dir;
        write_bytes(dir.filePath(QStringLiteral("a.txt")), "x");
        write_bytes(dir.filePath(QStringLiteral("pics/one.png")), "x");
        write_bytes(dir.filePath(QStringLiteral("pics/two.jpg")), "x");
        Board board(dir.path());
        QCOMPARE(board.add_files(QStringLiteral("unsorted"), {dir.filePath(QStringLiteral("a.txt"))}), 0);
        QVERIFY(board.undo_stack.empty());

        QCOMPARE(board.add_files(QStringLiteral("unsorted"), {dir.filePath(QStringLiteral("pics"))}), 2);
        QCOMPARE(board.undo_stack.size(), 1u);
        const QStringList tray = board.container_ids(QStringLiteral("unsorted"));
        QCOMPARE(tray.size(), 2);
        QCOMPARE(board.pic_path(tray[0]), dir.filePath(QStringLiteral("pics/one.png")));

        // Already there: counted, nothing changes, still one undo step.
        const std::string before = board.data.dump();
        QCOMPARE(board.add_files(QStringLiteral("unsorted"), {dir.filePath(QStringLiteral("pics/one.png"))}), 1);
        QCOMPARE(board.data.dump(), before);
        QCOMPARE(board.undo_stack.size(), 2u);

        // Into a scene's area row at a position, with repeats counted.
        const QString sid = qs(board.data["scenes"][0]["id"]);
        const QString row = QStringLiteral("slot:%1:assets").arg(sid);
        // two.jpg comes first, then the folder yields one.png and two.jpg, which makes three. The
        // repeat is not placed again, so the row reads two, one.
        QCOMPARE(board.add_files(row, {dir.filePath(QStringLiteral("pics/two.jpg")), dir.filePath(QStringLiteral("pics"))}), 3);
        QCOMPARE(board.container_ids(row), (QStringList{tray[1], tray[0]}));
    }

    // The index is a position in the list as it stands before the move, and the pictures go in
    // front of the one found there. A to 3 in ABCD means in front of D: once A is taken out, that
    // gap is position 2 of BCD, and the result is BCAD. An index of -1 or past the end appends.
    void reorder_data()
    {
        QTest::addColumn<QString>("moving");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("result");
        QTest::newRow("D to 1") << QStringLiteral("D") << 1 << QStringLiteral("ADBC");
        QTest::newRow("A to 3") << QStringLiteral("A") << 3 << QStringLiteral("BCAD");
        QTest::newRow("A and C to the end") << QStringLiteral("AC") << -1 << QStringLiteral("BDAC");
        // The gap in front of C is where B already stands. The order stays the same, yet move
        // returns true and records a step.
        QTest::newRow("B to 2") << QStringLiteral("B") << 2 << QStringLiteral("ABCD");
        QTest::newRow("C and A to 0") << QStringLiteral("CA") << 0 << QStringLiteral("CABD");
        QTest::newRow("past the end") << QStringLiteral("A") << 99 << QStringLiteral("BCDA");
    }
    void reorder()
    {
        QFETCH(QString, moving);
        QFETCH(int, index);
        QFETCH(QString, result);
        Fixture f;
        f.put(QStringLiteral("unsorted"), QStringLiteral("ABCD"));
        QVERIFY(f.board.move(QStringLiteral("unsorted"), QStringLiteral("unsorted"), f.ids(moving), index));
        QCOMPARE(f.in(QStringLiteral("unsorted")), result);
        QCOMPARE(f.board.undo_stack.size(), 1u);
    }

    void moves_between_lists()
    {
        Fixture f;
        const QString general = QStringLiteral("scene:") + f.x;
        f.put(QStringLiteral("unsorted"), QStringLiteral("ABC"));
        f.put(general, QStringLiteral("DC"));
        // C is already in the target. Position 1 of DC is the gap before C; C is taken out, then A
        // and C go in after D, which gives DAC without a second C. Both leave unsorted.
        QVERIFY(f.board.move(QStringLiteral("unsorted"), general, f.ids(QStringLiteral("AC")), 1));
        QCOMPARE(f.in(general), QStringLiteral("DAC"));
        QCOMPARE(f.in(QStringLiteral("unsorted")), QStringLiteral("B"));
        // The fifth argument asks for a copy: D goes to the front of unsorted and also stays in
        // the scene.
        QVERIFY(f.board.move(general, QStringLiteral("unsorted"), f.ids(QStringLiteral("D")), 0, true));
        QCOMPARE(f.in(QStringLiteral("unsorted")), QStringLiteral("DB"));
        QCOMPARE(f.in(general), QStringLiteral("DAC"));
        // Without a source the pictures are only placed.
        QVERIFY(f.board.move(QString(), QStringLiteral("slot:%1:assets").arg(f.y), f.ids(QStringLiteral("B"))));
        QCOMPARE(f.in(QStringLiteral("unsorted")), QStringLiteral("DB"));
        QCOMPARE(f.in(QStringLiteral("slot:%1:assets").arg(f.y)), QStringLiteral("B"));
    }

    void library_copies_unless_forced()
    {
        Fixture f;
        f.put(QStringLiteral("library:assets"), QStringLiteral("A"));
        const QString general = QStringLiteral("scene:") + f.x;
        QVERIFY(f.board.move(QStringLiteral("library:assets"), general, f.ids(QStringLiteral("A"))));
        QCOMPARE(f.in(QStringLiteral("library:assets")), QStringLiteral("A"));
        QCOMPARE(f.in(general), QStringLiteral("A"));
        // Here -1 appends and false asks for no copy; the last argument overrides the library
        // rule, so the area loses A.
        QVERIFY(f.board.move(QStringLiteral("library:assets"), QStringLiteral("scene:") + f.y,
                             f.ids(QStringLiteral("A")), -1, false, true));
        QCOMPARE(f.in(QStringLiteral("library:assets")), QString());
        QCOMPARE(f.in(QStringLiteral("scene:") + f.y), QStringLiteral("A"));
    }

    // The main place holds one picture. Of several moved onto it, the first becomes main and the
    // rest go to the scene's general row, followed by the main picture they displace.
    void main_picture_moves()
    {
        Fixture f;
        const QString main = QStringLiteral("main:") + f.x;
        const QString general = QStringLiteral("scene:") + f.x;
        f.put(main, QStringLiteral("M"));
        f.put(general, QStringLiteral("C"));
        f.put(QStringLiteral("slot:%1:backgrounds").arg(f.x), QStringLiteral("A"));
        f.put(QStringLiteral("unsorted"), QStringLiteral("ABD"));
        // A becomes main, and B and the displaced M go in front of C. A also leaves the scene's
        // backgrounds row, although that row is not the source.
        QVERIFY(f.board.move(QStringLiteral("unsorted"), main, f.ids(QStringLiteral("AB"))));
        QCOMPARE(f.in(main), QStringLiteral("A"));
        QCOMPARE(f.in(general), QStringLiteral("BMC"));
        QCOMPARE(f.in(QStringLiteral("slot:%1:backgrounds").arg(f.x)), QString());
        QCOMPARE(f.in(QStringLiteral("unsorted")), QStringLiteral("D"));

        // Main to a list: the scene loses its main picture.
        QVERIFY(f.board.move(main, QStringLiteral("unsorted"), f.ids(QStringLiteral("A"))));
        QCOMPARE(f.in(main), QString());
        QCOMPARE(f.in(QStringLiteral("unsorted")), QStringLiteral("DA"));

        // Onto a scene without a main picture: the rest go to the end.
        QVERIFY(f.board.move(QStringLiteral("unsorted"), main, f.ids(QStringLiteral("DA"))));
        QCOMPARE(f.in(main), QStringLiteral("D"));
        QCOMPARE(f.in(general), QStringLiteral("BMCA"));
    }

    // With auto:ID the scene decides: the first picture becomes main if there is none yet,
    // otherwise the pictures go to the general row.
    void auto_targets()
    {
        Fixture f;
        const QString target = QStringLiteral("auto:") + f.x;
        f.put(QStringLiteral("unsorted"), QStringLiteral("AB"));
        QVERIFY(f.board.move(QStringLiteral("unsorted"), target, f.ids(QStringLiteral("A"))));
        QCOMPARE(f.in(QStringLiteral("main:") + f.x), QStringLiteral("A"));
        QVERIFY(f.board.move(QStringLiteral("unsorted"), target, f.ids(QStringLiteral("B"))));
        QCOMPARE(f.in(QStringLiteral("main:") + f.x), QStringLiteral("A"));
        QCOMPARE(f.in(QStringLiteral("scene:") + f.x), QStringLiteral("B"));
        QCOMPARE(f.board.container_ids(target), QStringList());

        // From the same scene's general row: the row is not cleared afterwards.
        f.put(QStringLiteral("scene:") + f.y, QStringLiteral("CD"));
        // C becomes main and leaves the row, while D is placed in the row it came from. Taking
        // both out of the source as a last step would lose D.
        QVERIFY(f.board.move(QStringLiteral("scene:") + f.y, QStringLiteral("auto:") + f.y, f.ids(QStringLiteral("CD"))));
        QCOMPARE(f.in(QStringLiteral("main:") + f.y), QStringLiteral("C"));
        QCOMPARE(f.in(QStringLiteral("scene:") + f.y), QStringLiteral("D"));
    }

    // X stands for the first scene's id, which is not known until the fixture exists; the test
    // fills it in.
    void refused_moves_take_no_snapshot_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("pictures");
        QTest::newRow("main onto its own scene") << QStringLiteral("main:X") << QStringLiteral("auto:X") << QStringLiteral("M");
        QTest::newRow("main onto itself") << QStringLiteral("main:X") << QStringLiteral("main:X") << QStringLiteral("M");
        // Fixture::ids turns each ? into an empty id, which the test then replaces with a
        // non-empty one that is not registered.
        QTest::newRow("unregistered only") << QStringLiteral("unsorted") << QStringLiteral("scene:X") << QStringLiteral("??");
        QTest::newRow("no such area") << QStringLiteral("unsorted") << QStringLiteral("library:nope") << QStringLiteral("A");
        QTest::newRow("no such scene") << QStringLiteral("unsorted") << QStringLiteral("main:ffffffffffff") << QStringLiteral("A");
        QTest::newRow("no such kind") << QStringLiteral("unsorted") << QStringLiteral("shelf:1") << QStringLiteral("A");
        QTest::newRow("auto onto itself") << QStringLiteral("auto:X") << QStringLiteral("auto:X") << QStringLiteral("A");
    }
    // move has to check source, target and ids before it takes its snapshot. Otherwise a refused
    // move would leave an undo step that changes nothing.
    void refused_moves_take_no_snapshot()
    {
        QFETCH(QString, source);
        QFETCH(QString, target);
        QFETCH(QString, pictures);
        Fixture f;
        source.replace(QStringLiteral(":X"), QLatin1Char(':') + f.x);
        target.replace(QStringLiteral(":X"), QLatin1Char(':') + f.x);
        f.put(QStringLiteral("main:") + f.x, QStringLiteral("M"));
        f.put(QStringLiteral("unsorted"), QStringLiteral("A"));
        const std::string before = f.board.data.dump();
        QStringList ids = f.ids(pictures);
        ids.replaceInStrings(QRegularExpression(QStringLiteral("^$")), QStringLiteral("unregistered"));
        QVERIFY(!f.board.move(source, target, ids));
        QCOMPARE(f.board.data.dump(), before);
        QVERIFY(f.board.undo_stack.empty());
    }

    void repeated_and_unknown_ids_are_ignored()
    {
        Fixture f;
        f.put(QStringLiteral("unsorted"), QStringLiteral("AB"));
        QStringList ids = f.ids(QStringLiteral("AAB"));
        ids << QStringLiteral("not-a-picture");
        QVERIFY(f.board.move(QStringLiteral("unsorted"), QStringLiteral("library:characters"), ids));
        QCOMPARE(f.in(QStringLiteral("library:characters")), QStringLiteral("AB"));
        // _place drops repeats too, so CAC becomes CA. A is taken from its old place before the
        // pair goes in at 0, and AB turns into CAB.
        f.board._place(QStringLiteral("library:characters"), f.ids(QStringLiteral("CAC")), 0);
        QCOMPARE(f.in(QStringLiteral("library:characters")), QStringLiteral("CAB"));
    }

    // Unlike move, remove records its step without a check for real change: an absent picture, an
    // auto target and an unknown area each add one.
    void remove_always_takes_a_step()
    {
        Fixture f;
        f.put(QStringLiteral("unsorted"), QStringLiteral("AB"));
        f.put(QStringLiteral("main:") + f.x, QStringLiteral("C"));
        const std::string before = f.board.data.dump();
        f.board.remove(QStringLiteral("unsorted"), f.ids(QStringLiteral("D")));
        QCOMPARE(f.board.undo_stack.size(), 1u);
        // Undo takes the step off the stack, so the four removals below are counted from zero.
        QVERIFY(f.board.undo());
        QCOMPARE(f.board.data.dump(), before);
        f.board.remove(QStringLiteral("unsorted"), f.ids(QStringLiteral("A")));
        QCOMPARE(f.in(QStringLiteral("unsorted")), QStringLiteral("B"));
        f.board.remove(QStringLiteral("main:") + f.x, f.ids(QStringLiteral("C")));
        QCOMPARE(f.in(QStringLiteral("main:") + f.x), QString());
        f.board.remove(QStringLiteral("auto:") + f.x, f.ids(QStringLiteral("B")));
        f.board.remove(QStringLiteral("library:nope"), f.ids(QStringLiteral("B")));
        QCOMPARE(f.board.undo_stack.size(), 4u);
    }

    // The chosen picture leaves the general row and the former main picture goes to the front of
    // it: with M as main and AB in the row, choosing B leaves MA.
    void set_and_clear_main()
    {
        Fixture f;
        const QString general = QStringLiteral("scene:") + f.x;
        f.put(QStringLiteral("main:") + f.x, QStringLiteral("M"));
        f.put(general, QStringLiteral("AB"));
        f.board.set_main(f.x, f.id[QStringLiteral("B")]);
        QCOMPARE(f.in(QStringLiteral("main:") + f.x), QStringLiteral("B"));
        QCOMPARE(f.in(general), QStringLiteral("MA"));

        f.put(QStringLiteral("library:backgrounds"), QStringLiteral("C"));
        // The third argument names the source. As with move, a library area keeps its picture.
        f.board.set_main(f.x, f.id[QStringLiteral("C")], QStringLiteral("library:backgrounds"));
        QCOMPARE(f.in(QStringLiteral("library:backgrounds")), QStringLiteral("C"));
        QCOMPARE(f.in(general), QStringLiteral("BMA"));

        f.board.clear_main(f.x);
        QCOMPARE(f.in(QStringLiteral("main:") + f.x), QString());
        QCOMPARE(f.in(general), QStringLiteral("CBMA"));
        const auto steps = f.board.undo_stack.size();
        f.board.clear_main(f.x);
        QCOMPARE(f.board.undo_stack.size(), steps);

        // There is no main picture to displace, so the row stays CBMA. With false, clear_main does
        // not put D into the row either, and the scene loses it.
        f.board.set_main(f.x, f.id[QStringLiteral("D")], QStringLiteral("unsorted"));
        f.board.clear_main(f.x, false);
        QCOMPARE(f.in(general), QStringLiteral("CBMA"));
        QVERIFY(!f.board.scene_all_ids(f.x).contains(f.id[QStringLiteral("D")]));
    }

    // container_list returns a pointer to a list, and null for a name that stands for none.
    // Callers must check it, since main and auto are valid places without a list.
    void container_views()
    {
        Fixture f;
        QCOMPARE(f.board.container_ids(QStringLiteral("main:") + f.x), QStringList());
        QCOMPARE(f.board.container_list(QStringLiteral("main:") + f.x), nullptr);
        QCOMPARE(f.board.container_list(QStringLiteral("auto:") + f.x), nullptr);
        QCOMPARE(f.board.container_list(QStringLiteral("scene:nobody")), nullptr);
        QCOMPARE(f.board.container_list(QStringLiteral("library:props")), nullptr);
        QVERIFY(f.board.container_list(QStringLiteral("unsorted:whatever")));

        // Asking for a missing row of an area makes it, and it is saved as [];
        // a row of a key that is no area is no place at all.
        QVERIFY(!f.board.data["scenes"][0]["slots"].contains("assets"));
        QVERIFY(f.board.container_list(QStringLiteral("slot:%1:assets").arg(f.x)));
        QCOMPARE(f.board.data["scenes"][0]["slots"]["assets"].dump(), std::string("[]"));
        QCOMPARE(f.board.container_list(QStringLiteral("slot:%1:props").arg(f.x)), nullptr);
        QVERIFY(!f.board.data["scenes"][0]["slots"].contains("props"));
        QVERIFY(f.board.undo_stack.empty());

        f.put(QStringLiteral("main:") + f.x, QStringLiteral("M"));
        f.put(QStringLiteral("slot:%1:characters").arg(f.x), QStringLiteral("BM"));
        f.put(QStringLiteral("slot:%1:backgrounds").arg(f.x), QStringLiteral("CB"));
        f.put(QStringLiteral("slot:%1:props").arg(f.x), QStringLiteral("D"));
        f.put(QStringLiteral("scene:") + f.x, QStringLiteral("AC"));
        const auto rows = f.board.scene_slot_ids(f.x);
        QCOMPARE(rows.size(), 3u);
        QCOMPARE(rows[0].key, QStringLiteral("backgrounds"));
        QCOMPARE(rows[0].title, QStringLiteral("Backgrounds"));
        QCOMPARE(f.letters(rows[0].ids), QStringLiteral("CB"));
        QCOMPARE(f.letters(rows[1].ids), QString());
        // The order is main, area rows, general row, and a picture counts where it is first met:
        // M, then C and B, nothing new from the characters row, then A. D is absent because props
        // is no area.
        QCOMPARE(f.letters(f.board.scene_all_ids(f.x)), QStringLiteral("MCBA"));
        QCOMPARE(f.board.scene_count(f.x), 4);
        QCOMPARE(f.board.scene_count(QStringLiteral("nobody")), 0);
        QVERIFY(f.board.scene_slot_ids(QStringLiteral("nobody")).empty());
    }
};

// Builds a main function with a QCoreApplication, so no display is needed. The moc output is
// included here because the Q_OBJECT class is declared in a source file.
QTEST_GUILESS_MAIN(TestBoardPictures)
#include "test_board_pictures.moc"
