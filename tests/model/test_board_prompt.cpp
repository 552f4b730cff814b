/*
 * Checks two texts a board derives from its placements: picture_block, which joins a scene's
 * prompt with a numbered list of its pictures, and where_used, which names the places that hold a
 * picture. The fixture puts some pictures in several places of one scene, so the tests show which
 * place wins. Both are read again after titles, areas or files change.
 */
#include "common/files.h"
#include "model/board.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

// Scene 1 with main picture M, B in Backgrounds (and again in Characters),
// C in Characters and in the general row, P in the general row, and N whose
// file is gone.
struct Fixture
{
    QTemporaryDir dir;
    Board board{QStringLiteral("/boards/Prompt")};
    QHash<QString, QString> id;
    QString sid;

    Fixture()
    {
        for (const char* name : {"M", "B", "C", "P", "N"}) {
            const QString path = dir.filePath(QString::fromLatin1(name) + QStringLiteral(".png"));
            // N is registered without a file, which makes it the missing picture.
            if (QByteArray(name) != "N")
                write_bytes(path, "x");
            id.insert(QString::fromLatin1(name), board.add_path(path));
        }
        sid = qs(board.data["scenes"][0]["id"]);
        board._place(QStringLiteral("main:") + sid, {id["M"]});
        // M is already the main picture and B goes into a second area below. Each must still be
        // listed once, under the first role it has.
        board._place(QStringLiteral("slot:%1:backgrounds").arg(sid), {id["B"], id["M"]});
        board._place(QStringLiteral("slot:%1:characters").arg(sid), {id["C"], id["B"]});
        board._place(QStringLiteral("scene:") + sid, {id["P"], id["C"], id["N"]});
    }
    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name) + QStringLiteral(".png")); }
};

} // namespace

class TestBoardPrompt : public QObject
{
    Q_OBJECT

private slots:
    void picture_block_with_paths()
    {
        Fixture f;
        f.board.set_prompt(f.sid, QStringLiteral("\n\n  A bridge at dawn.\nFog.  \n\n"));
        // Blank space around the prompt is trimmed and the line break inside it stays. Numbers
        // follow main, area rows, general row: B is met in Backgrounds first, so Characters is not
        // named for it. P and N have no role.
        const QString expected = QStringLiteral("A bridge at dawn.\nFog.\n\n"
                                                "@Image 1  M (main picture)\n    %1\n"
                                                "@Image 2  B (Backgrounds)\n    %2\n"
                                                "@Image 3  C (Characters)\n    %3\n"
                                                "@Image 4  P\n    %4\n"
                                                "@Image 5  N  [FILE MISSING]\n    %5\n")
                                     .arg(f.path("M"), f.path("B"), f.path("C"), f.path("P"), f.path("N"));
        QCOMPARE(f.board.picture_block(f.sid), expected);
    }

    void picture_block_without_paths_and_edge_cases()
    {
        Fixture f;
        QCOMPARE(f.board.picture_block(f.sid, false),
                 QStringLiteral("@Image 1  M (main picture)\n@Image 2  B (Backgrounds)\n"
                                "@Image 3  C (Characters)\n@Image 4  P\n@Image 5  N  [FILE MISSING]\n"));
        // The role shows the area's current title, while the key characters stays the same.
        f.board.rename_category(QStringLiteral("characters"), QStringLiteral("Cast"));
        QVERIFY(f.board.picture_block(f.sid, false).contains(QStringLiteral("@Image 3  C (Cast)\n")));
        // A missing file with a role keeps the role before the mark.
        QFile::remove(f.path("B"));
        QVERIFY(f.board.picture_block(f.sid, false).contains(QStringLiteral("@Image 2  B (Backgrounds)  [FILE MISSING]\n")));

        const QString empty = qs(f.board.data["scenes"][1]["id"]);
        // An existing scene with no text and no pictures still gives a line break; an unknown
        // scene gives an empty string.
        QCOMPARE(f.board.picture_block(empty), QStringLiteral("\n"));
        f.board.set_prompt(empty, QStringLiteral("  only words  "));
        QCOMPARE(f.board.picture_block(empty), QStringLiteral("only words\n"));
        QCOMPARE(f.board.picture_block(QStringLiteral("nobody")), QString());
        // Rows for keys that are not areas are not part of the list.
        f.board._place(QStringLiteral("slot:%1:old_area").arg(empty), {f.id["P"]});
        QCOMPARE(f.board.picture_block(empty), QStringLiteral("only words\n"));
    }

    void where_used_order()
    {
        Fixture f;
        f.board.set_title(f.sid, QStringLiteral("Bridge"));
        const QString part = qs(f.board.data["scenes"][1]["children"][0]["id"]);
        f.board._place(QStringLiteral("slot:%1:characters").arg(part), {f.id["B"]});
        // Characters is filled before Backgrounds here and in the library, yet the result lists
        // Backgrounds first: the order of the areas counts, not that of placing.
        f.board._place(QStringLiteral("slot:%1:backgrounds").arg(part), {f.id["B"]});
        f.board._place(QStringLiteral("unsorted"), {f.id["B"]});
        f.board._place(QStringLiteral("library:characters"), {f.id["B"]});
        f.board._place(QStringLiteral("library:backgrounds"), {f.id["B"]});
        QCOMPARE(f.board.where_used(f.id["B"]),
                 (QStringList{"Unsorted", "Backgrounds", "Characters", "Scene 1 - Bridge - Backgrounds",
                              "Scene 1 - Bridge - Characters", "Scene 2a - Backgrounds", "Scene 2a - Characters"}));
        QCOMPARE(f.board.where_used(f.id["M"]), QStringList{"Scene 1 - Bridge (main picture)"});
        // C is also in the Characters row, but a scene that holds a picture in its general row is
        // named once, without areas. The main place likewise stands alone for M.
        QCOMPARE(f.board.where_used(f.id["C"]), QStringList{"Scene 1 - Bridge"});
        f.board._place(QStringLiteral("slot:%1:old_area").arg(part), {f.id["N"]});
        QCOMPARE(f.board.where_used(f.id["N"]), QStringList{"Scene 1 - Bridge"});
        QCOMPARE(f.board.where_used(QStringLiteral("nobody")), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestBoardPrompt)
#include "test_board_prompt.moc"
