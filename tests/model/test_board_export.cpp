/*
 * Exports scenes as folders of numbered picture copies with notes.txt and prompt.txt, and checks
 * the names, contents and errors. A Fixture supplies source files, an output folder and a board
 * that is never saved; tests register files with picture(), put them on a scene with _place() and
 * then read what export_scene() left on disk. Parts of a scene with content of their own become
 * folders inside its pack, and an export leaves the board itself unchanged.
 */
#include "common/files.h"
#include "model/board.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#ifndef Q_OS_WIN
#include <unistd.h>
#endif

namespace {

// Both folders are deleted with the fixture, so sources and exports last for one test. The board's
// own path is just a name here, as nothing is saved to it.
struct Fixture
{
    QTemporaryDir src;
    QTemporaryDir out;
    Board board{QStringLiteral("/boards/Export")};
    QString sid;

    Fixture() { sid = qs(board.data["scenes"][0]["id"]); }

    // Registers the file with the board and returns its picture id. Null bytes skip the writing,
    // which leaves a registered picture whose file does not exist.
    QString picture(const QString& file, const QByteArray& bytes = "data")
    {
        const QString path = src.filePath(file);
        if (!bytes.isNull())
            write_bytes(path, bytes);
        return board.add_path(path);
    }
    // Lists folders along with files, sorted by name, so a comparison also catches anything extra
    // in a pack.
    QStringList files(const QString& folder) const
    {
        return QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    }
};

} // namespace

class TestBoardExport : public QObject
{
    Q_OBJECT

private slots:
    void pack_of_a_scene()
    {
        Fixture f;
        const QString m = f.picture(QStringLiteral("Mountain.JPG"), "mountain");
        const QString b = f.picture(QStringLiteral("Sky.png"));
        const QString p = f.picture(QStringLiteral("Prop.WebP"));
        // A clip goes as a file, numbered like the pictures.
        const QString c = f.picture(QStringLiteral("Take.MP4"), "clip");
        // QByteArray() is null, not merely empty, so this file is never written and must be
        // reported as missing.
        const QString n = f.picture(QStringLiteral("Gone.png"), QByteArray());
        const QString noext = f.picture(QStringLiteral("README"));
        f.board._place(QStringLiteral("main:") + f.sid, {m});
        // The main picture is placed in a slot too, and Sky.png in a slot and the scene's
        // pictures. A picture used twice should be copied once, under its first place.
        f.board._place(QStringLiteral("slot:%1:backgrounds").arg(f.sid), {b, m});
        f.board._place(QStringLiteral("scene:") + f.sid, {b, p, c, n, noext});
        f.board.set_title(f.sid, QStringLiteral("Intro: Dawn"));
        f.board.set_notes(f.sid, QStringLiteral("  Slow pan.  "));
        f.board.set_prompt(f.sid, QStringLiteral("Misty valley"));
        {
            // Moves the source three days back; a copy that took the current time would then fail
            // the comparison of times below.
            QFile file(f.src.filePath(QStringLiteral("Mountain.JPG")));
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(QDateTime::currentDateTime().addDays(-3), QFileDevice::FileModificationTime));
        }
        const std::string before = f.board.data.dump();

        const QString pack = f.board.export_scene(f.sid, f.out.filePath(QStringLiteral("exports")));
        // The colon of the title becomes an underscore in the folder name, while the heading in
        // notes.txt keeps it.
        QCOMPARE(pack, f.out.filePath(QStringLiteral("exports/Scene 1 - Intro_ Dawn")));
        // Numbers run through the main picture, the slots and then the scene's pictures. Repeats
        // and the missing file use none, so README is 05 although it is the fifth entry placed
        // after three others. Extensions become lower case.
        QCOMPARE(f.files(pack), (QStringList{"01_main_Mountain.jpg", "02_backgrounds_Sky.png", "03_pic_Prop.webp",
                                             "04_pic_Take.mp4", "05_pic_README", "notes.txt", "prompt.txt"}));
        QCOMPARE(read_bytes(pack + QStringLiteral("/04_pic_Take.mp4")), QByteArray("clip"));
        QCOMPARE(read_bytes(pack + QStringLiteral("/01_main_Mountain.jpg")), QByteArray("mountain"));
        QCOMPARE(QFileInfo(pack + QStringLiteral("/01_main_Mountain.jpg")).lastModified().secsTo(
                     QFileInfo(f.src.filePath(QStringLiteral("Mountain.JPG"))).lastModified()),
                 0);
        const QString notes = QString::fromUtf8(read_bytes(pack + QStringLiteral("/notes.txt")));
        // The notes are trimmed, and the missing file is listed where its copy would have stood.
        QCOMPARE(notes, QStringLiteral("Scene 1 - Intro: Dawn\n\nSlow pan.\n\n"
                                       "01_main_Mountain.jpg  <-  %1\n"
                                       "02_backgrounds_Sky.png  <-  %2\n"
                                       "03_pic_Prop.webp  <-  %3\n"
                                       "04_pic_Take.mp4  <-  %4\n"
                                       "MISSING  %5\n"
                                       "05_pic_README  <-  %6\n")
                            .arg(f.board.pic_path(m), f.board.pic_path(b), f.board.pic_path(p), f.board.pic_path(c),
                                 f.board.pic_path(n), f.board.pic_path(noext)));
        QCOMPARE(QString::fromUtf8(read_bytes(pack + QStringLiteral("/prompt.txt"))), f.board.picture_block(f.sid, false));
        QVERIFY(read_bytes(pack + QStringLiteral("/prompt.txt")).startsWith("Misty valley\n\n@Image 1  Mountain (main picture)\n"));
        // Exporting only reads the board: neither its data nor its undo steps change.
        QCOMPARE(f.board.data.dump(), before);
        QVERIFY(f.board.undo_stack.empty());

        // Again into the same place: a second, time-stamped pack.
        const QString again = f.board.export_scene(f.sid, f.out.filePath(QStringLiteral("exports")));
        QVERIFY(again.startsWith(pack + QLatin1Char('_')));
        // The suffix is a date of eight digits and a time of six, as in Scene 1_YYYYMMDD_HHMMSS.
        QVERIFY(QRegularExpression(QStringLiteral("_\\d{8}_\\d{6}$")).match(again).hasMatch());
    }

    void parts_become_sub_folders()
    {
        Fixture f;
        Json& parts = f.board.data["scenes"][0]["children"];
        parts[0]["title"] = "Bridge";
        // Notes of spaces alone are no content, so the third part gets no folder.
        parts[2]["notes"] = "   ";
        // A part inside the fourth part: letters number the first level and digits the next, which
        // gives 1d and then 1d1.
        const QString deep = f.board.add_subscene(qs(parts[3]["id"]), true);
        f.board.set_prompt(deep, QStringLiteral("deep prompt"));
        const QString pack = f.board.export_scene(f.sid, f.out.path());
        QCOMPARE(pack, f.out.filePath(QStringLiteral("Scene 1")));
        // 1d has nothing of its own and still gets a folder, because a part below it has a prompt.
        QCOMPARE(f.files(pack), (QStringList{"Scene 1a - Bridge", "Scene 1d", "notes.txt"}));
        QCOMPARE(f.files(pack + QStringLiteral("/Scene 1a - Bridge")), QStringList{"notes.txt"});
        // A scene without notes or pictures still gets its heading and a blank line.
        QCOMPARE(read_bytes(pack + QStringLiteral("/notes.txt")), QByteArray("Scene 1\n\n"));
        QCOMPARE(f.files(pack + QStringLiteral("/Scene 1d")), (QStringList{"Scene 1d1", "notes.txt"}));
        QCOMPARE(f.files(pack + QStringLiteral("/Scene 1d/Scene 1d1")), (QStringList{"notes.txt", "prompt.txt"}));
        QCOMPARE(read_bytes(pack + QStringLiteral("/Scene 1d/Scene 1d1/prompt.txt")), QByteArray("deep prompt\n"));

        // An empty existing folder is used as it is.
        const QString second = qs(f.board.data["scenes"][1]["id"]);
        QVERIFY(QDir().mkpath(f.out.filePath(QStringLiteral("Scene 2"))));
        QCOMPARE(f.board.export_scene(second, f.out.path()), f.out.filePath(QStringLiteral("Scene 2")));
        // An unknown scene id gives a null string, not an exception.
        QVERIFY(f.board.export_scene(QStringLiteral("nobody"), f.out.path()).isNull());
    }

    void has_content()
    {
        Json scene = new_scene();
        QVERIFY(!Board::has_content(scene));
        // A slot counts even under a name that is no area of any board.
        scene["slots"]["gone_area"] = Json::array({"x"});
        QVERIFY(Board::has_content(scene));
        scene = new_scene();
        scene["children"].push_back(new_scene());
        // Content is looked for at every depth: the title sits two levels below the scene.
        scene["children"][0]["children"].push_back(new_scene(QStringLiteral("t")));
        QVERIFY(Board::has_content(scene));
        // A blank title is no content, so the whole scene is empty again.
        scene["children"][0]["children"][0]["title"] = " ";
        QVERIFY(!Board::has_content(scene));
        scene["main"] = "x";
        QVERIFY(Board::has_content(scene));
    }

    void numbers_and_names_stay_inside_the_pack()
    {
        Fixture f;
        QStringList ids;
        for (int i = 0; i < 100; ++i)
            ids << f.picture(QStringLiteral("p%1.png").arg(i));
        const QString odd = f.picture(QStringLiteral("odd.png"));
        // Slashes, the backslash and the colon each become an underscore and the leading dots go,
        // which leaves _.._.._evil_name for the file name checked below.
        f.board.rename_pic(odd, QStringLiteral("../../..\\evil:name"));
        ids << odd;
        f.board._place(QStringLiteral("scene:") + f.sid, ids);
        f.board.set_title(f.sid, QStringLiteral("../../up"));
        const QString pack = f.board.export_scene(f.sid, f.out.filePath(QStringLiteral("x")));
        // The title ../../up must not move the pack: its parent is still the folder that was asked
        // for.
        QCOMPARE(QFileInfo(pack).dir().absolutePath(), f.out.filePath(QStringLiteral("x")));
        const QStringList names = f.files(pack);
        // 101 pictures and notes.txt.
        QCOMPARE(names.size(), 102);
        // Numbers are padded to two digits and grow when they need a third, so p99, the hundredth
        // picture, is 100 while p0 is 01.
        QVERIFY(names.contains(QStringLiteral("100_pic_p99.png")));
        QVERIFY(names.contains(QStringLiteral("01_pic_p0.png")));
        QVERIFY(names.contains(QStringLiteral("101_pic__.._.._evil_name.png")));
        QCOMPARE(QDir(f.out.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"x"});
    }

    void errors_reach_the_caller()
    {
        Fixture f;
        // A plain file where the export folder should be, so the pack cannot be made below it.
        write_bytes(f.out.filePath(QStringLiteral("file")), "not a folder");
        QVERIFY_THROWS_EXCEPTION(BoardFileError, f.board.export_scene(f.sid, f.out.filePath(QStringLiteral("file"))));
        write_bytes(f.out.filePath(QStringLiteral("Scene 1")), "a file where the pack goes");
        QVERIFY_THROWS_EXCEPTION(BoardFileError, f.board.export_scene(f.sid, f.out.path()));
#ifndef Q_OS_WIN
        // The superuser may write despite the permissions, so the check would fail for that user.
        if (::geteuid() != 0) {
            const QString locked = f.out.filePath(QStringLiteral("locked"));
            QVERIFY(QDir().mkpath(locked));
            // The folder can be read and entered but nothing can be created in it.
            QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
            QVERIFY_THROWS_EXCEPTION(BoardFileError, f.board.export_scene(f.sid, locked));
        }
#endif
        // A path that is a folder counts as a missing file.
        const QString good = f.picture(QStringLiteral("good.png"));
        const QString folder = f.src.filePath(QStringLiteral("folder.png"));
        QVERIFY(QDir().mkpath(folder));
        const QString bad = f.board.add_path(folder);
        // The folder follows a good picture, so the export has to go on past it and finish.
        f.board._place(QStringLiteral("scene:") + f.sid, {good, bad});
        QVERIFY(!QFileInfo(folder).isFile());
        const QString dest = f.out.filePath(QStringLiteral("ok"));
        f.board.export_scene(f.sid, dest);
        QVERIFY(read_bytes(dest + QStringLiteral("/Scene 1/notes.txt")).contains("MISSING  " + folder.toUtf8()));
#ifndef Q_OS_WIN
        // A picture that cannot be read stops the export; earlier copies stay.
        if (::geteuid() != 0) {
            const QString locked = f.picture(QStringLiteral("locked.png"));
            // Joins good and bad at the end of the scene. bad takes no number, so good has already
            // been copied as 01 when the unreadable picture stops the export.
            f.board._place(QStringLiteral("scene:") + f.sid, {locked});
            QFile::setPermissions(f.board.pic_path(locked), QFileDevice::Permissions());
            const QString stopped = f.out.filePath(QStringLiteral("stopped"));
            QVERIFY_THROWS_EXCEPTION(BoardFileError, f.board.export_scene(f.sid, stopped));
            QVERIFY(QFileInfo::exists(stopped + QStringLiteral("/Scene 1/01_pic_good.png")));
        }
#endif
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The .moc below is required
// because a class with Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(TestBoardExport)
#include "test_board_export.moc"
