/*
 * Checks what Board::shot_list returns as CSV and as Markdown, and how write_shot_list puts it on
 * disk. Each test builds a Fixture, fills the first scene or its parts through the board's setters
 * and compares exact rows. Pictures are real files in the fixture's temporary folder, which is
 * also passed as the base for relative paths, so the mark for a missing file can be tested by
 * deleting one. Markdown is compared as literal text and, where cmark-gfm is installed, also read
 * back from rendered HTML.
 */
#include "common/files.h"
#include "model/board.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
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
        // Built on a bare path; only the pictures and the written lists go to the temporary
        // folder.
        Board board{QStringLiteral("/boards/Shots")};
        QString first;
        QString part;

        Fixture()
        {
            // A new board already has scenes with parts, so the first ids can be read without
            // adding anything.
            const Json& scenes = board.data["scenes"];
            first = qs(scenes[0]["id"]);
            part = qs(scenes[0]["children"][0]["id"]);
        }
        // Returns the id under which the board knows the picture. The single byte is no image: the
        // tests need only a file that exists.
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
        // The main picture is placed in this row as well, yet it counts once: dawn and hero make
        // 2, not 3.
        f.board._place(QStringLiteral("slot:%1:characters").arg(f.first), {other, main});
        f.board.set_title(f.first, QStringLiteral("Opening"));
        f.board.set_prompt(f.part, QStringLiteral("wide shot"));
        const QByteArray bytes = f.board.shot_list(ShotListFormat::Csv, f.dir.path());
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF" "Label,Title,Notes,Prompt,Main picture,Pictures,Main picture (full path),"
                                 "Main picture missing,Picture names,Picture paths\r\n"));
        // mid(3) drops the three bytes of the byte order mark. Splitting at CR LF alone keeps the
        // bare line feeds inside quoted fields, so each entry is a whole row.
        QStringList lines = QString::fromUtf8(bytes.mid(3)).split(QStringLiteral("\r\n"));
        // Header, 2 scenes with 5 parts each, and the empty rest after the last CR LF.
        QCOMPARE(lines.size(), 1 + 12 + 1);
        const QString full = QDir::toNativeSeparators(f.board.pic_path(main));
        const QString dawn = QDir::toNativeSeparators(QStringLiteral("pics/dawn.png"));
        const QString hero = QDir::toNativeSeparators(QStringLiteral("pics/hero.png"));
        // Notes and prompt are empty, and so is the "missing" column after the full path. Names
        // and paths are one quoted field each, a line per picture, with the main picture first
        // although the row was placed as hero, dawn.
        QCOMPARE(lines[1], QStringLiteral("1,Opening,,,%1,2,%2,,\"dawn\nhero\",\"%1\n%3\"").arg(dawn, full, hero));
        // Ten columns mean nine commas even when a part has only a prompt; its picture count is a
        // written 0, not an empty field.
        QCOMPARE(lines[2], QStringLiteral("1a,,,wide shot,,0,,,,"));
        // Entry 1 is scene 1 and entries 2 to 6 are its five parts, so scene 2 starts at entry 7.
        QCOMPARE(lines[7].section(QLatin1Char(','), 0, 0), QStringLiteral("2"));
        QCOMPARE(lines[8].section(QLatin1Char(','), 0, 0), QStringLiteral("2a"));
        QCOMPARE(lines.last(), QString());

        // A main picture whose file is gone is marked, and keeps its path.
        QVERIFY(QFile::remove(f.dir.filePath(QStringLiteral("pics/dawn.png"))));
        lines = QString::fromUtf8(f.board.shot_list(ShotListFormat::Csv, f.dir.path()).mid(3)).split(QStringLiteral("\r\n"));
        // Only the "missing" column changes, to yes; the deleted file still counts among the 2
        // pictures.
        QVERIFY(lines[1].startsWith(QStringLiteral("1,Opening,,,%1,2,%2,yes,").arg(dawn, full)));
        const QString md = QString::fromUtf8(f.board.shot_list(ShotListFormat::Markdown, f.dir.path()));
        QVERIFY2(md.contains(QStringLiteral("| ![dawn](pics/dawn.png) (file missing) | 2 | [dawn](pics/dawn.png)<br>[hero](pics/hero.png) |")),
                 qPrintable(md));
    }

    void csv_fields_are_quoted_as_rfc4180_says_data()
    {
        QTest::addColumn<QString>("notes");
        // Passed on as the third argument of shot_list, where true leaves out the apostrophe that
        // marks a formula as text.
        QTest::addColumn<bool>("raw");
        QTest::addColumn<QString>("field");
        QTest::newRow("plain") << "slow pan" << false << "slow pan";
        QTest::newRow("comma") << "left, then right" << false << "\"left, then right\"";
        QTest::newRow("quotes doubled") << "say \"cut\"" << false << "\"say \"\"cut\"\"\"";
        QTest::newRow("line feed") << "one\ntwo" << false << "\"one\ntwo\"";
        QTest::newRow("carriage return") << "one\r\ntwo" << false << "\"one\r\ntwo\"";
        QTest::newRow("accents stay UTF-8") << "Café, Zoë" << false << "\"Café, Zoë\"";
        // What spreadsheets would run as a formula is marked as text.
        QTest::newRow("a list of notes") << "- wide shot\n- close-up" << false << "\"'- wide shot\n- close-up\"";
        // Both rules meet here: the apostrophe goes in front, then the whole field is quoted and
        // its inner quotes are doubled.
        QTest::newRow("equals") << "=HYPERLINK(\"x\")" << false << "\"'=HYPERLINK(\"\"x\"\")\"";
        // The apostrophe alone calls for no quotes, as the field has no comma, quote or line
        // break.
        QTest::newRow("plus") << "+2 stops" << false << "'+2 stops";
        QTest::newRow("at") << "@director" << false << "'@director";
        QTest::newRow("a minus inside") << "day - night" << false << "day - night";
        QTest::newRow("raw when asked") << "- wide shot" << true << "- wide shot";
    }
    void csv_fields_are_quoted_as_rfc4180_says()
    {
        QFETCH(QString, notes);
        QFETCH(bool, raw);
        QFETCH(QString, field);
        Fixture f;
        f.board.set_notes(f.first, notes);
        const QString text = QString::fromUtf8(f.board.shot_list(ShotListFormat::Csv, QString(), raw));
        // The match runs from the line break before scene 1 to the start of row 1a, so a stray
        // quote or an extra column around the notes fails too.
        QVERIFY2(text.contains(QStringLiteral("\r\n1,,") + field + QStringLiteral(",,,0,,,,\r\n1a,")), qPrintable(text));
    }

    void markdown_tables_survive_any_text()
    {
        Fixture f;
        // A space or a parenthesis could end a Markdown link target early, so the list must write
        // them as %20, %28 and %29.
        const QString main = f.picture(QStringLiteral("my pics/dawn (1).png"));
        f.board._place(QStringLiteral("main:") + f.first, {main});
        f.board.rename_pic(main, QStringLiteral("dawn [wide]"));
        f.board.set_title(f.first, QStringLiteral("Intro | Dawn"));
        // One LF and one CR LF: each has to become a single <br>, because a table row must stay on
        // one line.
        f.board.set_notes(f.first, QStringLiteral("line one\nline | two\r\nthree"));
        f.board.set_prompt(f.first, QStringLiteral("castle <lora:stone:0.8> & moat"));
        const QString md = QString::fromUtf8(f.board.shot_list(ShotListFormat::Markdown, f.dir.path()));
        QVERIFY2(md.contains(QStringLiteral("\n## Scene 1 - Intro \\| Dawn\n")), qPrintable(md));
        QVERIFY(md.contains(QStringLiteral("| Label | Title | Main picture | Pictures | Picture files | Notes | Prompt |\n")));
        // Takes the text after the label cell of scene 1 up to the end of that line, hence the
        // leading space in the expected row.
        const QString row = md.section(QStringLiteral("\n| 1 |"), 1).section(QLatin1Char('\n'), 0, 0);
        QCOMPARE(row, QStringLiteral(" Intro \\| Dawn | ![dawn \\[wide\\]](my%20pics/dawn%20%281%29.png) | 1 | "
                                     "[dawn \\[wide\\]](my%20pics/dawn%20%281%29.png) | "
                                     "line one<br>line \\| two<br>three | castle &lt;lora:stone:0.8> &amp; moat |"));
        // Every line of a table has the same number of unescaped bars.
        for (const QString& line : md.split(QLatin1Char('\n'))) {
            if (!line.startsWith(QLatin1Char('|')))
                continue;
            QString bare = line;
            // Escaped backslashes go first: in \\| the backslash is itself escaped and the bar is
            // a real one, which the other order would drop. Seven columns leave 8 bars.
            bare.replace(QLatin1String("\\\\"), QString()).replace(QLatin1String("\\|"), QString());
            QCOMPARE(bare.count(QLatin1Char('|')), 8);
        }
        // A heading per numbered scene, and parts as rows under it.
        QCOMPARE(md.count(QStringLiteral("\n## ")), 2);
        QVERIFY(md.contains(QStringLiteral("\n| 1a |  |  | 0 |  |  |  |\n")));
    }

    // A prompt copied off the rendered page is the prompt on the board: what
    // Markdown would read as emphasis, code, a link or strike-through is shown
    // as written. Checked with a real renderer of tables.
    void markdown_shows_every_text_as_written()
    {
        const QString renderer = QStandardPaths::findExecutable(QStringLiteral("cmark-gfm"));
        if (renderer.isEmpty())
            QSKIP("cmark-gfm is not installed");
        const QStringList texts{
            QStringLiteral("a __wildcard__ and *stars* and _under_"),
            QStringLiteral("`code` and ``two``"),
            QStringLiteral("[a](b) and ![img](c.png) and <https://example.com>"),
            QStringLiteral("~~struck~~ and ~one~"),
            QStringLiteral("back\\slash \\*kept\\* and \\| bar | and pipe"),
            QStringLiteral("<lora:name:0.8> & &amp; entity &#42; number"),
            QStringLiteral("Take #3 ##"),
            QStringLiteral("(masterpiece:1.2), {a|b}, [c:d:0.5]"),
            QStringLiteral("1. first\n- second\n> quoted\n# not a heading"),
        };
        Fixture f;
        // The parts a new board comes with are dropped, so that the part rows match texts one to
        // one.
        f.board.data["scenes"][0]["children"] = Json::array();
        for (const QString& text : texts) {
            const QString sid = f.board.add_subscene(f.first);
            f.board.set_title(sid, text);
            f.board.set_prompt(sid, text);
        }
        f.board.set_title(f.first, texts[0]);
        QProcess cmark;
        // --unsafe: the line breaks inside cells are <br>, which wikis and
        // code hosts show.
        cmark.start(renderer, {QStringLiteral("--unsafe"), QStringLiteral("-e"), QStringLiteral("table"), QStringLiteral("-e"),
                               QStringLiteral("strikethrough"), QStringLiteral("-e"), QStringLiteral("autolink")});
        QVERIFY(cmark.waitForStarted());
        cmark.write(f.board.shot_list(ShotListFormat::Markdown, f.dir.path()));
        // Ends the renderer's input; without it cmark-gfm would wait for more and never finish.
        cmark.closeWriteChannel();
        QVERIFY(cmark.waitForFinished());
        const QString html = QString::fromUtf8(cmark.readAllStandardOutput());
        // The text of each cell and heading, tags taken out and entities read.
        const auto plain = [](QString cell) {
            // Line breaks are read before the other tags are removed, and tags are removed before
            // entities are read; otherwise an escaped <lora:name:0.8> would turn into a tag and
            // vanish.
            cell.replace(QRegularExpression(QStringLiteral("<br ?/?>")), QStringLiteral("\n"));
            cell.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
            // The ampersand comes last. Read first, &amp;lt; would become &lt; and then <,
            // although the text shown is &lt;.
            return cell.replace(QLatin1String("&lt;"), QLatin1String("<"))
                .replace(QLatin1String("&gt;"), QLatin1String(">"))
                .replace(QLatin1String("&quot;"), QLatin1String("\""))
                .replace(QLatin1String("&amp;"), QLatin1String("&"));
        };
        QStringList cells;
        // Header cells are th and do not match, so cell 0 is the label of scene 1.
        const QRegularExpression td(QStringLiteral("<td[^>]*>(.*?)</td>"), QRegularExpression::DotMatchesEverythingOption);
        for (auto it = td.globalMatch(html); it.hasNext();)
            cells << plain(it.next().captured(1));
        // Each part's row: label, title, main, count, files, notes, prompt.
        for (qsizetype i = 0; i < texts.size(); ++i) {
            // The scene's own row takes cells 0 to 6. The first text therefore starts at cell 7,
            // with its title in cell 8 and its prompt in cell 13.
            const qsizetype row = (i + 1) * 7;
            QVERIFY2(row + 6 < cells.size(), qPrintable(html));
            QCOMPARE(cells[row + 1], texts[i]);
            QCOMPARE(cells[row + 6], texts[i]);
        }
        const QRegularExpression h2(QStringLiteral("<h2>(.*?)</h2>"));
        // match() finds the first heading only, which is scene 1.
        QCOMPARE(plain(h2.match(html).captured(1)), QStringLiteral("Scene 1 - ") + texts[0]);
    }

    void the_file_is_written_whole_or_not_at_all()
    {
        Fixture f;
        f.board.set_title(f.first, QStringLiteral("Opening"));
        const QString file = f.dir.filePath(QStringLiteral("out/shots.csv"));
        // The folder is made here because write_shot_list does not make it, as the last check
        // shows.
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
