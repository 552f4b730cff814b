#include "common/files.h"
#include "model/board.h"

#include <QTemporaryDir>
#include <QTest>

// The shot list: one row per scene and part in list order, as CSV that
// spreadsheets read and as a Markdown page whose tables survive any text.
class TestBoardShotList : public QObject
{
    Q_OBJECT

    struct Fixture
    {
        QTemporaryDir dir;
        Board board{QStringLiteral("/boards/Shots")};
        QString first;
        QString part;

        Fixture()
        {
            const Json& scenes = board.data["scenes"];
            first = qs(scenes[0]["id"]);
            part = qs(scenes[0]["children"][0]["id"]);
        }
        QString picture(const QString& relative)
        {
            const QString path = dir.filePath(relative);
            write_bytes(path, "x");
            return board.add_path(path);
        }
    };

    static QString csv(const Board& board) { return QString::fromUtf8(board.shot_list(ShotListFormat::Csv)); }

private slots:
    void csv_has_a_row_per_scene_and_part_in_list_order()
    {
        Fixture f;
        const QString main = f.picture(QStringLiteral("pics/dawn.png"));
        const QString other = f.picture(QStringLiteral("pics/hero.png"));
        f.board._place(QStringLiteral("main:") + f.first, {main});
        f.board._place(QStringLiteral("slot:%1:characters").arg(f.first), {other, main});
        f.board.set_title(f.first, QStringLiteral("Opening"));
        f.board.set_prompt(f.part, QStringLiteral("wide shot"));
        const QByteArray bytes = f.board.shot_list(ShotListFormat::Csv);
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF" "Label,Title,Notes,Prompt,Main picture,Pictures\r\n"));
        const QStringList lines = QString::fromUtf8(bytes.mid(3)).split(QStringLiteral("\r\n"));
        // Header, 2 scenes with 5 parts each, and the empty rest after the last CR LF.
        QCOMPARE(lines.size(), 1 + 12 + 1);
        QCOMPARE(lines[1], QStringLiteral("1,Opening,,,%1,2").arg(f.board.pic_path(main)));
        QCOMPARE(lines[2], QStringLiteral("1a,,,wide shot,,0"));
        QCOMPARE(lines[7].section(QLatin1Char(','), 0, 0), QStringLiteral("2"));
        QCOMPARE(lines[8].section(QLatin1Char(','), 0, 0), QStringLiteral("2a"));
        QCOMPARE(lines.last(), QString());
    }

    void csv_fields_are_quoted_as_rfc4180_says_data()
    {
        QTest::addColumn<QString>("notes");
        QTest::addColumn<QString>("field");
        QTest::newRow("plain") << "slow pan" << "slow pan";
        QTest::newRow("comma") << "left, then right" << "\"left, then right\"";
        QTest::newRow("quotes doubled") << "say \"cut\"" << "\"say \"\"cut\"\"\"";
        QTest::newRow("line feed") << "one\ntwo" << "\"one\ntwo\"";
        QTest::newRow("carriage return") << "one\r\ntwo" << "\"one\r\ntwo\"";
        QTest::newRow("accents stay UTF-8") << "Café, Zoë" << "\"Café, Zoë\"";
    }
    void csv_fields_are_quoted_as_rfc4180_says()
    {
        QFETCH(QString, notes);
        QFETCH(QString, field);
        Fixture f;
        f.board.set_notes(f.first, notes);
        const QString text = csv(f.board);
        QVERIFY2(text.contains(QStringLiteral("\r\n1,,") + field + QStringLiteral(",,,0\r\n1a,")), qPrintable(text));
    }

    void markdown_tables_survive_any_text()
    {
        Fixture f;
        const QString main = f.picture(QStringLiteral("my pics/dawn (1).png"));
        f.board._place(QStringLiteral("main:") + f.first, {main});
        f.board.rename_pic(main, QStringLiteral("dawn [wide]"));
        f.board.set_title(f.first, QStringLiteral("Intro | Dawn"));
        f.board.set_notes(f.first, QStringLiteral("line one\nline | two\r\nthree"));
        f.board.set_prompt(f.first, QStringLiteral("castle <lora:stone:0.8> & moat"));
        const QString md = QString::fromUtf8(f.board.shot_list(ShotListFormat::Markdown, f.dir.path()));
        QVERIFY2(md.contains(QStringLiteral("\n## Scene 1 - Intro \\| Dawn\n")), qPrintable(md));
        QVERIFY(md.contains(QStringLiteral("| Label | Title | Main picture | Pictures | Notes | Prompt |\n")));
        const QString row = md.section(QStringLiteral("\n| 1 |"), 1).section(QLatin1Char('\n'), 0, 0);
        QCOMPARE(row, QStringLiteral(" Intro \\| Dawn | ![dawn \\[wide\\]](my%20pics/dawn%20%281%29.png) | 1 | "
                                     "line one<br>line \\| two<br>three | castle &lt;lora:stone:0.8> &amp; moat |"));
        // Every line of a table has the same number of unescaped bars.
        for (const QString& line : md.split(QLatin1Char('\n'))) {
            if (!line.startsWith(QLatin1Char('|')))
                continue;
            QString bare = line;
            bare.replace(QLatin1String("\\\\"), QString()).replace(QLatin1String("\\|"), QString());
            QCOMPARE(bare.count(QLatin1Char('|')), 7);
        }
        // A heading per numbered scene, and parts as rows under it.
        QCOMPARE(md.count(QStringLiteral("\n## ")), 2);
        QVERIFY(md.contains(QStringLiteral("\n| 1a |  |  | 0 |  |  |\n")));
    }

    void the_file_is_written_whole_or_not_at_all()
    {
        Fixture f;
        f.board.set_title(f.first, QStringLiteral("Opening"));
        const QString file = f.dir.filePath(QStringLiteral("out/shots.csv"));
        QDir().mkpath(f.dir.filePath(QStringLiteral("out")));
        f.board.write_shot_list(file, ShotListFormat::Csv);
        QCOMPARE(read_bytes(file), f.board.shot_list(ShotListFormat::Csv));
        // A folder where the file should go: a clear error, and nothing lost.
        const QString taken = f.dir.filePath(QStringLiteral("taken.md"));
        QDir().mkpath(taken);
        QVERIFY_THROWS_EXCEPTION(BoardFileError, f.board.write_shot_list(taken, ShotListFormat::Markdown));
        QVERIFY(QFileInfo(taken).isDir());
        QVERIFY_THROWS_EXCEPTION(BoardFileError,
                                 f.board.write_shot_list(f.dir.filePath(QStringLiteral("no/such/folder.csv")),
                                                         ShotListFormat::Csv));
    }
};

QTEST_GUILESS_MAIN(TestBoardShotList)
#include "test_board_shotlist.moc"
