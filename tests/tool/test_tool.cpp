/*
 * Starts the built plotmere-tool as a child process and checks what a calling script would see:
 * exit status, standard output, standard error and the files left behind. Boards are made through
 * the Board class in one temporary directory, run() carries out a command on them, and snapshot()
 * taken before and after shows whether files changed. The statuses expected are 0 for done, 1 for
 * a problem found or a job not carried through, and 2 for bad arguments, unreadable input or
 * standard output that fails. A slot ending in _data fills the table for the slot of the same
 * name, which runs once a row. The tests share only the directory and a counter that keeps folder
 * names apart.
 */
#include "common/files.h"
#include "common/prompt_files.h"
#include "model/board.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <functional>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <qplatformdefs.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

// plotmere-tool run as scripts run it: each command with its help, its
// output, its exit status, and nothing written where it was asked to read.
class TestTool : public QObject
{
    Q_OBJECT

    struct Run
    {
        // Stays -1 when the tool did not start, ran out of time or crashed. No test expects -1, so
        // such a run fails at the status comparison and cannot pass for a refusal.
        int status = -1;
        QByteArray out;
        QString err;
    };

    // Runs the tool to its end and collects both streams. The arguments go over as a list with no
    // shell between, so spaces and line breaks in paths need no quoting. With output_file given,
    // standard output goes to that file and `out` stays empty.
    static Run run(const QStringList& args, const QString& output_file = QString())
    {
        QProcess tool;
        // The redirection has to be set before start(), since it has no effect on a process
        // already running.
        if (!output_file.isEmpty())
            tool.setStandardOutputFile(output_file);
        tool.start(QStringLiteral(PLOTMERE_TOOL), args);
        Run result;
        // False from waitForFinished() covers a tool that could not be started as well as one
        // still running after 60 seconds. The early return leaves both texts empty, and the
        // QProcess destructor ends a child that is still running.
        if (!tool.waitForFinished(60000) || tool.exitStatus() != QProcess::NormalExit)
            return result;
        result.status = tool.exitCode();
        result.out = tool.readAllStandardOutput();
        result.err = QString::fromUtf8(tool.readAllStandardError());
        return result;
    }

    // Every file under a folder with a digest of its bytes, to see that
    // nothing was written.
    static QStringList snapshot(const QString& folder)
    {
        QStringList out;
        // Hidden and system entries are included so that dot files and special files count too.
        // Folders are not listed, so an empty folder that appears goes unnoticed here; tests that
        // care about that also look at entryList().
        QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            // One string holds path and digest, so a file added, removed, renamed or altered
            // changes the list.
            out << file + QLatin1Char(' ')
                       + QString::fromLatin1(QCryptographicHash::hash(read_bytes(file), QCryptographicHash::Sha1).toHex());
        }
        // QDirIterator promises no order, so two lists of the same folder compare equal only once
        // sorted.
        out.sort();
        return out;
    }

    // A saved board whose first scene has a title and a main picture and
    // whose part 1b has a prompt; `missing` pictures have no file.
    QString make_board(int missing = 0)
    {
        // The counter is raised before use, so each call gets a folder of its own: "Board 1", then
        // "Board 2". The pictures go to "pics N" beside it, outside the board folder, which is why
        // snapshot(folder) covers only the board's own files.
        const QString folder = dir.filePath(QStringLiteral("Board %1").arg(++boards));
        Board board = Board::open(folder);
        // Relies on a newly opened board already having a first scene with at least two parts;
        // children[1] is the second, labelled 1b.
        const QString first = qs(board.data["scenes"][0]["id"]);
        const QString part = qs(board.data["scenes"][0]["children"][1]["id"]);
        const QString pics = dir.filePath(QStringLiteral("pics %1").arg(boards));
        write_bytes(pics + QStringLiteral("/main.png"), picture_bytes("PNG"));
        board._place(QStringLiteral("main:") + first, {board.add_path(pics + QStringLiteral("/main.png"))});
        // These paths are registered but no file is written for them. With missing = 2, part 1b
        // gets lost0.png and lost1.png, and the tool should report two missing pictures.
        for (int i = 0; i < missing; ++i)
            board._place(QStringLiteral("scene:") + part,
                         {board.add_path(pics + QStringLiteral("/gone/lost%1.png").arg(i))});
        board.set_title(first, QStringLiteral("Opening"));
        board.set_prompt(part, QStringLiteral("a bridge at dusk"));
        // The changes so far are in memory only; the tool is another process and reads what save()
        // puts on disk.
        board.save();
        return folder;
    }

private slots:
    void every_command_has_its_help_data()
    {
        // The second column is a piece of text that must occur in the output, not the whole of it,
        // so help texts can grow without a change here.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("names");
        QTest::newRow("the tool") << QStringList{"--help"} << "shot-list";
        QTest::newRow("version") << QStringList{"--version"} << "plotmere-tool ";
        // Each name gives two values: "check" becomes the arguments check --help and the expected
        // text "Usage: plotmere-tool check". A new command is covered by adding its name to this
        // list.
        for (const char* command :
             {"check", "shot-list", "export", "relink", "prompt", "timeline", "animatic", "sheets", "merge", "diff"})
            QTest::newRow(command) << QStringList{QString::fromLatin1(command), QStringLiteral("--help")}
                                   << QStringLiteral("Usage: plotmere-tool ") + QLatin1String(command);
    }
    void every_command_has_its_help()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, names);
        const Run result = run(args);
        QCOMPARE(result.status, 0);
        QVERIFY2(QString::fromUtf8(result.out).contains(names), result.out.constData());
        // Help that was asked for belongs on standard output, and a script reading standard error
        // must find nothing there. Usage shown for a wrong command line goes the other way round.
        QVERIFY(result.err.isEmpty());
    }

    void wrong_command_lines_say_why_data()
    {
        // Many rows name a board "x" that no test creates, and still expect a complaint about the
        // option. The arguments therefore have to be checked before the board is opened, or the
        // sentence would be about a missing folder instead.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("sentence");
        QTest::newRow("nothing") << QStringList{} << "Usage: plotmere-tool";
        QTest::newRow("unknown command") << QStringList{"frobnicate"} << "There is no command frobnicate.";
        QTest::newRow("check without a board") << QStringList{"check"} << "check takes one board folder.";
        QTest::newRow("unknown format") << QStringList{"shot-list", "x", "--format", "xls"}
                                        << "The format xls is not known; use csv or md.";
        QTest::newRow("-o without a file") << QStringList{"shot-list", "x", "-o"} << "-o needs a value.";
        QTest::newRow("no such board") << QStringList{"check", "/no/such/board"} << "There is no folder /no/such/board.";
        QTest::newRow("unknown timeline format")
            << QStringList{"timeline", "x", "--format", "xml"} << "The format xml is not known; use mlt, edl or otio.";
        // Without --format the kind is taken from the ending of the file name, and .txt belongs to
        // none of the three.
        QTest::newRow("timeline file of no known kind")
            << QStringList{"timeline", "x", "-o", "film.txt"} << "The format of film.txt is not known from its name";
        QTest::newRow("timeline to output without a format")
            << QStringList{"timeline", "x"} << "timeline needs --format mlt, edl or otio.";
        // A lone "-" after -o means standard output, which the animatic command must refuse.
        QTest::newRow("animatic to output")
            << QStringList{"animatic", "x", "-o", "-"} << "an MP4 video cannot go to standard output.";
        // The width 641 is an odd number while the height 360 is even, so one odd side is enough
        // for a refusal.
        QTest::newRow("animatic of an odd size")
            << QStringList{"animatic", "x", "-o", "a.mp4", "--size", "641x360"} << "A video cannot be 641x360";
        QTest::newRow("sheets of an odd count")
            << QStringList{"sheets", "x", "-o", "a.pdf", "--per-page", "5"}
            << "A page cannot hold 5 shots; give 1, 2, 3, 4, 6, 8, 9 or 12.";
        QTest::newRow("sheets on unknown paper")
            << QStringList{"sheets", "x", "-o", "a.pdf", "--page", "B5"} << "The paper B5 is not known";
        QTest::newRow("sheets with an unknown option")
            << QStringList{"sheets", "x", "-o", "a.pdf", "--colour"} << "sheets has no option --colour.";
        QTest::newRow("sheets with a font of no size")
            << QStringList{"sheets", "x", "-o", "a.pdf", "--font", "big"} << "--font needs a size in points, such as 10.";
        QTest::newRow("sheets with a font too small to read")
            << QStringList{"sheets", "x", "-o", "a.pdf", "--font", "3"} << "--font takes 7 to 72 points, not 3.";
        // No -o at all means standard output too, so this row must be refused just as "-" is for a
        // video.
        QTest::newRow("sheets to output") << QStringList{"sheets", "x"} << "a PDF file cannot go to standard output.";
    }
    void wrong_command_lines_say_why()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, sentence);
        const Run result = run(args);
        // Status 2 keeps a wrong command line apart from status 1, which reports on a board that
        // was read or a job that failed.
        QCOMPARE(result.status, 2);
        QVERIFY2(result.err.contains(sentence), qPrintable(result.err));
        // A script that redirects standard output must not find the complaint in its file.
        QVERIFY(result.out.isEmpty());
    }

    void check_tells_clean_from_damaged_data()
    {
        // `kind` picks the damage that the test does to a new board. Status 0 means nothing to
        // report, 1 means the board was read and has something to report, and 2 means it could not
        // be read as a board.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("says");
        QTest::newRow("clean") << "clean" << 0 << "The board is clean.";
        QTest::newRow("missing pictures") << "missing" << 1 << "missing: ";
        QTest::newRow("repair needed") << "hand-edited" << 1 << "repair: ";
        QTest::newRow("values to fill in") << "no notes" << 1 << "repair: values that are missing";
        QTest::newRow("not a board file") << "garbage" << 2 << "";
        QTest::newRow("no board.json") << "empty folder" << 2 << "";
    }
    void check_tells_clean_from_damaged()
    {
        QFETCH(QString, kind);
        QFETCH(int, status);
        QFETCH(QString, says);
        // Not const, because the "empty folder" case points it at another folder further down.
        QString folder = make_board(kind == QLatin1String("missing") ? 2 : 0);
        const QString file = folder + QStringLiteral("/board.json");
        if (kind == QLatin1String("hand-edited")) {
            // A scene without an id, and a picture nothing uses.
            QByteArray text = read_bytes(file);
            // The added entry goes in right after the opening brace and ends in a comma, so the
            // picture already registered by make_board() follows it and the JSON stays valid.
            text.replace("\"pictures\": {", "\"pictures\": {\n  \"feedc0ffee00\": {\"path\": \"/x/unused.png\", \"name\": \"unused\"},");
            // replace() changes each match, so every "id" key in the file is renamed, not just
            // that of one scene.
            text.replace("\"id\":", "\"old_id\":");
            write_bytes(file, text);
        } else if (kind == QLatin1String("no notes")) {
            // Nothing is lost, but repair gives the scenes their notes back.
            QByteArray text = read_bytes(file);
            // The comma is removed along with the key, or the text would no longer be JSON and the
            // case would end in status 2 instead of 1.
            text.replace("\"notes\": \"\",", "");
            write_bytes(file, text);
        } else if (kind == QLatin1String("garbage")) {
            write_bytes(file, "{\"scenes\": [ this is not JSON");
        } else if (kind == QLatin1String("empty folder")) {
            // The folder itself exists but holds no board.json, which differs from the missing
            // folder tried among the wrong command lines.
            folder = dir.filePath(QStringLiteral("empty"));
            QDir().mkpath(folder);
        }
        // Taken after the damage and before the run, so that a difference can only come from the
        // tool.
        const QStringList before = snapshot(folder);
        const Run result = run({QStringLiteral("check"), folder});
        QCOMPARE(result.status, status);
        QVERIFY2(QString::fromUtf8(result.out).contains(says), result.out.constData());
        if (status == 2)
            QVERIFY2(!result.err.isEmpty(), "a reason on standard error");
        // make_board(2) registered two pictures without files, and each must get a line of its own
        // rather than one line for both.
        if (kind == QLatin1String("missing"))
            QCOMPARE(QString::fromUtf8(result.out).count(QStringLiteral("missing: ")), 2);
        // Only read: no repaired copy, no backup, no lock left behind.
        QCOMPARE(snapshot(folder), before);
    }

    void the_shot_list_matches_the_board()
    {
        const QString folder = make_board();
        const QStringList before = snapshot(folder);
        // With neither -o nor --format the list is CSV on standard output.
        const Run csv = run({QStringLiteral("shot-list"), folder});
        QCOMPARE(csv.status, 0);
        // The second argument is the folder the list is meant for. The tool inherits this
        // process's working directory, so currentPath() is the same folder on both sides and the
        // bytes can be compared exactly.
        QCOMPARE(csv.out, Board::open(folder).shot_list(ShotListFormat::Csv, QDir::currentPath()));
        const Run dash = run({QStringLiteral("shot-list"), folder, QStringLiteral("-o"), QStringLiteral("-")});
        QCOMPARE(dash.status, 0);
        QCOMPARE(dash.out, csv.out);
        // "-" must be taken as standard output and not as the name of a file in the working
        // directory.
        QVERIFY(!QFileInfo::exists(QStringLiteral("-")));
        // No --format is given, so the .md ending alone has to select Markdown; the "# " heading
        // checked below shows that it did.
        const QString md = dir.filePath(QStringLiteral("out/list.md"));
        QDir().mkpath(dir.filePath(QStringLiteral("out")));
        const Run page = run({QStringLiteral("shot-list"), folder, QStringLiteral("-o"), md});
        QCOMPARE(page.status, 0);
        const QByteArray text = read_bytes(md);
        QVERIFY(text.startsWith("# "));
        // The main picture is linked relative to the page.
        QVERIFY2(text.contains("](../pics%20"), text.constData());
        QCOMPARE(snapshot(folder), before);
        // The command line is in order here and only the writing fails, hence status 1 and not 2.
        const Run refused = run({QStringLiteral("shot-list"), folder, QStringLiteral("-o"),
                                 dir.filePath(QStringLiteral("no such folder/list.csv"))});
        QCOMPARE(refused.status, 1);
        QVERIFY(refused.err.startsWith(QStringLiteral("Cannot write ")));
    }

#ifndef Q_OS_WIN
    // A list sent into a pipe arrives there, and the pipe stays a pipe.
    void the_shot_list_goes_into_a_pipe()
    {
        const QString folder = make_board();
        const QString fifo = dir.filePath(QStringLiteral("list.fifo"));
        // Mode 0600 lets this user read and write the pipe. mkfifo() fails if the name is taken,
        // so "list.fifo" must stay unique within the shared directory.
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        // Open for reading first, without waiting, so the tool's open succeeds.
        const int reader = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK);
        QVERIFY(reader >= 0);
        // Nobody reads while the tool runs, so the whole list has to fit in the pipe's buffer. A
        // board large enough to overfill it would block the tool until run() gives up after 60
        // seconds.
        const Run result = run({QStringLiteral("shot-list"), folder, QStringLiteral("-o"), fifo});
        QCOMPARE(result.status, 0);
        QByteArray got(1 << 16, '\0');
        // The data stays in the pipe after the tool has exited, because `reader` is still open.
        // One read of up to 65536 bytes collects it.
        const auto n = ::read(reader, got.data(), static_cast<std::size_t>(got.size()));
        ::close(reader);
        QVERIFY(n > 0);
        got.truncate(n);
        // The base folder is now the one that holds the pipe, as with any file given to -o, and
        // not the working directory used for plain standard output.
        QCOMPARE(got, Board::open(folder).shot_list(ShotListFormat::Csv, dir.path()));
        QT_STATBUF info;
        // Writing to a temporary file and renaming it over the target would put an ordinary file
        // in the pipe's place; the file type shows that this did not happen.
        QCOMPARE(QT_STAT(QFile::encodeName(fifo).constData(), &info), 0);
        QVERIFY(S_ISFIFO(info.st_mode));
    }

    // Output that cannot be written is a failure, said in a sentence.
    void a_full_disk_is_not_a_success_data()
    {
        // Each row holds the command first and its options after it. The test puts the board
        // between the two, so {"check", "--json"} is run as check, board, --json.
        QTest::addColumn<QStringList>("args");
        QTest::newRow("shot-list") << QStringList{"shot-list"};
        QTest::newRow("check") << QStringList{"check"};
        QTest::newRow("check --json") << QStringList{"check", "--json"};
        QTest::newRow("relink --dry-run") << QStringList{"relink", "--dry-run"};
    }
    void a_full_disk_is_not_a_success()
    {
        QFETCH(QStringList, args);
        // /dev/full is a device on which each write fails for lack of space. Systems without it
        // skip the test.
        if (!QFileInfo::exists(QStringLiteral("/dev/full")))
            QSKIP("no /dev/full here");
        // takeFirst() removes the command from the local copy of the row, leaving the options in
        // `args` for later. The one missing picture gives check and relink something to print.
        QStringList line{args.takeFirst(), make_board(1)};
        // relink also needs a folder to search, and it has to come before the options. Any
        // existing folder serves, as the test is about the output and not the search.
        if (line[0] == QLatin1String("relink"))
            line << dir.path();
        const Run result = run(line + args, QStringLiteral("/dev/full"));
        // Even a check that has problems to report, normally status 1, must end in 2 here, since
        // its report did not reach the reader.
        QCOMPARE(result.status, 2);
        QVERIFY2(result.err.contains(QStringLiteral("The output could not be written")), qPrintable(result.err));
    }
#endif

    void export_writes_the_pack_of_a_label()
    {
        const QString folder = make_board();
        const QString dest = dir.filePath(QStringLiteral("packs"));
        const QStringList before = snapshot(folder);
        // The part is labelled 1b but asked for as "1B", so labels have to match whatever their
        // case. The destination folder is not created beforehand; the command has to make it.
        const Run result = run({QStringLiteral("export"), folder, QStringLiteral("1B"), dest});
        QCOMPARE(result.status, 0);
        // The tool prints the path of the folder it made, ended by a newline that trimmed() takes
        // off. The path uses the platform's separators, so the expected one is converted in the
        // same way.
        const QString pack = QString::fromUtf8(result.out).trimmed();
        QCOMPARE(pack, QDir::toNativeSeparators(dest + QStringLiteral("/Scene 1b")));
        QCOMPARE(read_bytes(pack + QStringLiteral("/prompt.txt")).trimmed(), QByteArray("a bridge at dusk"));
        QCOMPARE(snapshot(folder), before);
        // A label that fits nothing is an answer about this board, so it gives status 1 and not
        // the 2 of a wrong command line.
        const Run unknown = run({QStringLiteral("export"), folder, QStringLiteral("9z"), dest});
        QCOMPARE(unknown.status, 1);
        QCOMPARE(unknown.err.trimmed(), QStringLiteral("No scene or part of this board is labelled 9z."));
    }

    // A board of one shot with a picture, or of no shots at all.
    QString make_film_board(bool with_shot)
    {
        const QString folder = dir.filePath(QStringLiteral("Film %1").arg(++boards));
        Board board = Board::open(folder);
        // The scenes a new board starts with are thrown away. Without `with_shot` the array stays
        // empty, which is the board with nothing to export or print.
        board.data["scenes"] = Json::array();
        if (with_shot) {
            // The scene gets no parts and therefore counts as a shot itself, so its main picture
            // is used in the film. In make_board() the first scene has parts, and its main picture
            // is not.
            Json scene = new_scene(QStringLiteral("Only"));
            scene["duration"] = 2;
            // The id has to be read before the scene is moved into the board, since the moved-from
            // value can no longer be relied on.
            const QString sid = qs(scene["id"]);
            board.data["scenes"].push_back(std::move(scene));
            const QString picture = dir.filePath(QStringLiteral("film pics %1/only.png").arg(boards));
            write_bytes(picture, picture_bytes("PNG"));
            board._place(QStringLiteral("main:") + sid, {board.add_path(picture)});
        }
        board.save();
        return folder;
    }

    // The film for an editor: the timeline in a file and the slates of the
    // shots without a picture beside it, the board only read.
    void timeline_writes_the_film_for_an_editor()
    {
        const QString folder = make_board();
        const QStringList before = snapshot(folder);
        const QString out = dir.filePath(QStringLiteral("edit"));
        // The tool does not create the folder of its output file; a missing one is a refusal,
        // tested further down.
        QDir().mkpath(out);
        const Run result
            = run({QStringLiteral("timeline"), folder, QStringLiteral("-o"), out + QStringLiteral("/cut.edl")});
        QCOMPARE(result.status, 0);
        QVERIFY(result.err.isEmpty());
        const QString edl = QString::fromUtf8(read_bytes(out + QStringLiteral("/cut.edl")));
        // 2 scenes of 5 parts: ten shots of three seconds, all slates (the
        // picture is the first scene's, which has parts and so is no shot).
        static const QRegularExpression event(QStringLiteral("^\\d{3}  AX +V +C +00:00:00:00 00:00:03:00 "),
                                              QRegularExpression::MultilineOption);
        QCOMPARE(edl.count(event), 10);
        QVERIFY(edl.contains(QStringLiteral("* FROM CLIP NAME: 1a\n")));
        // The slate folder takes its name from the timeline file: cut.edl gives cut_slates, with
        // one picture for each of the ten shots.
        QCOMPARE(QDir(out + QStringLiteral("/cut_slates")).entryList(QDir::Files).size(), 10);
        // 2e is the fifth part of the second scene, so the last of the ten shots. The path in the
        // list is absolute, which lets an editor find the slate wherever the list is opened from.
        QVERIFY(edl.contains(QStringLiteral("* SOURCE FILE: %1/cut_slates/2e.png\n").arg(out)));
        QCOMPARE(snapshot(folder), before);

        // Its slates have nowhere to go on standard output.
        const Run refused
            = run({QStringLiteral("timeline"), folder, QStringLiteral("--format"), QStringLiteral("mlt")});
        // The request itself cannot be met, whatever the state of the disk, so it counts as a
        // wrong command line.
        QCOMPARE(refused.status, 2);
        QVERIFY2(refused.err.contains(QStringLiteral("give a file with -o.")), qPrintable(refused.err));
        QVERIFY(refused.out.isEmpty());
    }

    void timeline_goes_to_standard_output()
    {
        // The only shot has a picture, so no slate is needed and the timeline can go to standard
        // output. The board from make_board() would be refused here.
        const QString folder = make_film_board(true);
        const Run result = run({QStringLiteral("timeline"), folder, QStringLiteral("--format"), QStringLiteral("otio"),
                                QStringLiteral("-o"), QStringLiteral("-")});
        QCOMPARE(result.status, 0);
        QVERIFY(!QFileInfo::exists(QStringLiteral("-")));
        QJsonParseError error;
        const QJsonObject timeline = QJsonDocument::fromJson(result.out, &error).object();
        QCOMPARE(error.error, QJsonParseError::NoError);
        // Goes from the tracks to the first track and on to its clips. A missing key or element
        // turns into an empty value, so a timeline of another shape ends as a size of 0 in the
        // comparison and does not crash the test.
        const QJsonArray clips = timeline.value(QStringLiteral("tracks"))
                                     .toObject()
                                     .value(QStringLiteral("children"))
                                     .toArray()
                                     .at(0)
                                     .toObject()
                                     .value(QStringLiteral("children"))
                                     .toArray();
        QCOMPARE(clips.size(), 1);
        const QJsonObject clip = clips[0].toObject();
        // The clip is named by the shot's label and then its title.
        QCOMPARE(clip.value(QStringLiteral("name")).toString(), QStringLiteral("1 Only"));
        // The duration of 2 set on the scene comes out as 48, which is 2 seconds counted in frames
        // at 24 a second.
        QCOMPARE(clip.value(QStringLiteral("source_range"))
                     .toObject()
                     .value(QStringLiteral("duration"))
                     .toObject()
                     .value(QStringLiteral("value"))
                     .toDouble(),
                 48.0);
    }

    // What the tool cannot export says why, and leaves nothing under the
    // name it was given nor slates beside it.
    void timeline_refusals_leave_nothing_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("sentence");
        QTest::newRow("no shots") << "no shots" << "cut.mlt" << "There is nothing to export: the board has no shots.";
        QTest::newRow("no such folder") << "" << "no such folder/cut.mlt" << "its folder does not exist";
        QTest::newRow("a folder in the way") << "in the way" << "cut.mlt" << "a folder is in the way";
    }
    void timeline_refusals_leave_nothing()
    {
        QFETCH(QString, kind);
        QFETCH(QString, target);
        QFETCH(QString, sentence);
        const QString folder = kind == QLatin1String("no shots") ? make_film_board(false) : make_board();
        // Each row gets an output folder of its own from the shared counter, so whatever one row
        // leaves cannot affect the next.
        const QString out = dir.filePath(QStringLiteral("refused %1").arg(++boards));
        QDir().mkpath(out);
        // Makes the target name a folder that itself holds a folder, which the tool must neither
        // write over nor clear away.
        if (kind == QLatin1String("in the way"))
            QDir().mkpath(out + QStringLiteral("/cut.mlt/takes"));
        // Covers the output folder and the board together, since a refusal may change neither.
        const QStringList before = snapshot(out) + snapshot(folder);
        const Run result
            = run({QStringLiteral("timeline"), folder, QStringLiteral("-o"), out + QLatin1Char('/') + target});
        QCOMPARE(result.status, 1);
        QVERIFY2(result.err.contains(sentence), qPrintable(result.err));
        QCOMPARE(snapshot(out) + snapshot(folder), before);
        // snapshot() lists files only, so an empty cut_slates folder would slip past it. Here
        // folders and hidden entries are listed as well, and only the folder put in the way may be
        // there.
        QCOMPARE(QDir(out).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 kind == QLatin1String("in the way") ? QStringList{"cut.mlt"} : QStringList{});
    }

    // The video is written whole, and a board without shots leaves nothing.
    void animatic_writes_the_video()
    {
        const QString folder = make_film_board(true);
        const QStringList before = snapshot(folder);
        const QString out = dir.filePath(QStringLiteral("video"));
        QDir().mkpath(out);
        // A small frame keeps the encoding short. --burn-in takes no value.
        const Run result = run({QStringLiteral("animatic"), folder, QStringLiteral("-o"), out + QStringLiteral("/cut.mp4"),
                                QStringLiteral("--size"), QStringLiteral("320x180"), QStringLiteral("--burn-in")});
        QCOMPARE(result.status, 0);
        QVERIFY2(result.err.isEmpty(), qPrintable(result.err));
        // Hidden files are listed too, so a temporary file left beside the video makes this fail.
        QCOMPARE(QDir(out).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("cut.mp4")});
        // An MP4 file begins with a box: four bytes of length, then four of type, and the first
        // box has the type "ftyp". This shows that the file has the right format without decoding
        // it.
        QVERIFY(read_bytes(out + QStringLiteral("/cut.mp4")).mid(4, 4) == "ftyp");
        QCOMPARE(snapshot(folder), before);

        const Run empty = run({QStringLiteral("animatic"), make_film_board(false), QStringLiteral("-o"),
                               out + QStringLiteral("/none.mp4")});
        QCOMPARE(empty.status, 1);
        QVERIFY2(empty.err.contains(QStringLiteral("There is nothing to export: the board has no shots.")),
                 qPrintable(empty.err));
        // The earlier video must still be there, and the refused one must not have left even an
        // empty none.mp4.
        QCOMPARE(QDir(out).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("cut.mp4")});
    }

    // The sheets are written whole, a page a shot, and a board without
    // shots leaves nothing.
    void sheets_writes_the_pdf()
    {
        const QString folder = make_board();
        const QStringList before = snapshot(folder);
        const QString out = dir.filePath(QStringLiteral("sheets"));
        QDir().mkpath(out);
        // --landscape and --duration stand alone, so the word after each must be read as the next
        // option. The title contains spaces and still has to arrive as one value.
        const Run result = run({QStringLiteral("sheets"), folder, QStringLiteral("-o"), out + QStringLiteral("/board.pdf"),
                                QStringLiteral("--per-page"), QStringLiteral("1"), QStringLiteral("--page"),
                                QStringLiteral("letter"), QStringLiteral("--landscape"), QStringLiteral("--duration"),
                                QStringLiteral("--font"), QStringLiteral("11"), QStringLiteral("--title"),
                                QStringLiteral("Quay at dawn"), QStringLiteral("--author"), QStringLiteral("Ada Brin")});
        QCOMPARE(result.status, 0);
        QVERIFY2(result.err.isEmpty(), qPrintable(result.err));
        QCOMPARE(QDir(out).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("board.pdf")});
        QProcess pdfinfo;
        pdfinfo.start(QStringLiteral("pdfinfo"), {out + QStringLiteral("/board.pdf")});
        // waitForFinished() is also false when pdfinfo is not installed, and the exit code is then
        // not looked at; the message names the package to install.
        QVERIFY2(pdfinfo.waitForFinished(60000) && pdfinfo.exitCode() == 0,
                 "pdfinfo (Debian's poppler-utils) reads the sheets; scripts/test installs it");
        const QString info = QString::fromUtf8(pdfinfo.readAllStandardOutput());
        // Ten shots (2 scenes of 5 parts), one a page, on Letter lying.
        QVERIFY2(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+10\n"))), qPrintable(info));
        // Letter is 8.5 by 11 inches and a point is 1/72 inch, so upright it is 612 by 792. Lying,
        // the two change places.
        QVERIFY2(info.contains(QStringLiteral("792 x 612 pts (letter)")), qPrintable(info));
        QVERIFY2(info.contains(QRegularExpression(QStringLiteral("Title:\\s+Quay at dawn\n"))), qPrintable(info));
        QVERIFY2(info.contains(QRegularExpression(QStringLiteral("Author:\\s+Ada Brin\n"))), qPrintable(info));
        QCOMPARE(snapshot(folder), before);

        const Run empty = run({QStringLiteral("sheets"), make_film_board(false), QStringLiteral("-o"),
                               out + QStringLiteral("/none.pdf")});
        QCOMPARE(empty.status, 1);
        QVERIFY2(empty.err.contains(QStringLiteral("There is nothing to print: the board has no shots.")),
                 qPrintable(empty.err));
        QCOMPARE(QDir(out).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("board.pdf")});
    }

    // Two branches of a board in git, each editing other scenes and each
    // adding a scene at the end (the same lines of the file): with the
    // merge driver configured, git merges them clean and the board opens
    // with both sides' work.
    void git_merges_two_branches_of_a_board()
    {
        const QString folder = make_board();
        // Runs git inside the board folder, which is the repository, and returns its exit code, or
        // -1 if it did not run to a normal end. What git said on standard error is shown as a
        // warning, since a bare comparison of codes would not tell why it failed.
        const auto git = [&](const QStringList& args) {
            QProcess process;
            process.setWorkingDirectory(folder);
            process.start(QStringLiteral("git"), args);
            const bool ran = process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit;
            if (!ran || process.exitCode() != 0)
                qWarning("git %s: %s", qPrintable(args.join(QLatin1Char(' '))), process.readAllStandardError().constData());
            return ran ? process.exitCode() : -1;
        };
        // The board is opened anew for each edit because a checkout replaces board.json on disk. A
        // Board kept from before would save the other branch's state over it.
        const auto edit = [&](const std::function<void(Board&)>& change) {
            Board board = Board::open(folder);
            change(board);
            board.save();
        };
        // This only names "plotmere" as the driver for board.json; the settings below say which
        // command that is. Both are needed, as git falls back to its own text merge when no driver
        // is configured under the name.
        write_bytes(folder + QStringLiteral("/.gitattributes"), "board.json merge=plotmere diff=plotmere\n");
        // The branch is named explicitly because the checkout of main below must work whatever
        // default the user's git is set to.
        QCOMPARE(git({"init", "-q", "-b", "main"}), 0);
        // These settings are stored in this repository alone. The name and address are needed for
        // commits on a machine with no git identity. In the driver line git replaces %O, %A and %B
        // with files holding the base, our side and their side, and takes the merged result from
        // the %A file.
        for (const QStringList& setting :
             {QStringList{"user.name", "Ada"}, QStringList{"user.email", "ada@example.org"},
              QStringList{"merge.plotmere.driver", QStringLiteral(PLOTMERE_TOOL " merge %O %A %B")},
              QStringList{"diff.plotmere.command", QStringLiteral(PLOTMERE_TOOL " diff")}})
            QCOMPARE(git(QStringList{"config"} + setting), 0);
        // Only these two files are tracked. Backups and other files in the folder stay out of the
        // commits and do not get in the way of the checkouts.
        QCOMPARE(git({"add", "board.json", ".gitattributes"}), 0);
        QCOMPARE(git({"commit", "-q", "-m", "base"}), 0);
        QCOMPARE(git({"checkout", "-q", "-b", "theirs"}), 0);
        edit([](Board& board) {
            board.set_notes(qs(board.data["scenes"][0]["id"]), QStringLiteral("Fog on the river."));
            // add_scene() returns the id of the new scene, which set_title() then uses.
            board.set_title(board.add_scene(0), QStringLiteral("Theirs at the end"));
        });
        QCOMPARE(git({"commit", "-q", "-am", "theirs"}), 0);
        QCOMPARE(git({"checkout", "-q", "main"}), 0);
        edit([](Board& board) {
            board.set_notes(qs(board.data["scenes"][1]["id"]), QStringLiteral("Rain at the market."));
            board.set_title(board.add_scene(0), QStringLiteral("Ours at the end"));
        });
        QCOMPARE(git({"commit", "-q", "-am", "ours"}), 0);
        // Exit code 0 means a merge without conflicts. --no-edit keeps git from opening an editor
        // for the message, which would hang the test.
        QCOMPARE(git({"merge", "-q", "--no-edit", "theirs"}), 0);

        const Board merged = Board::open(folder);
        QStringList titles;
        for (const Json& scene : merged.data["scenes"])
            titles << qs(scene["title"]);
        // Both new scenes must be there, but their order is left open.
        QVERIFY2(titles.contains(QStringLiteral("Ours at the end")) && titles.contains(QStringLiteral("Theirs at the end")),
                 qPrintable(titles.join(QLatin1Char('|'))));
        QCOMPARE(qs(merged.data["scenes"][0]["notes"]), QStringLiteral("Fog on the river."));
        QCOMPARE(qs(merged.data["scenes"][1]["notes"]), QStringLiteral("Rain at the market."));

        // git shows the change in words through the diff driver.
        QProcess shown;
        shown.setWorkingDirectory(folder);
        // HEAD is the merge commit and HEAD~1 its first parent, the last commit on main. The
        // difference is thus what came from the other branch: the notes of scene 1 and the scene
        // added there.
        shown.start(QStringLiteral("git"), {"diff", "HEAD~1", "HEAD", "--", "board.json"});
        QVERIFY(shown.waitForFinished(60000));
        const QString words = QString::fromUtf8(shown.readAllStandardOutput());
        QVERIFY2(words.contains(QStringLiteral("Scene 1: notes changed.")), qPrintable(words));
        QVERIFY2(words.contains(QStringLiteral(" added (Theirs at the end).")), qPrintable(words));
    }

    // The same field changed on both sides: both texts kept, marked, told on
    // standard error, exit 1; a base that cannot be read leaves a merge that
    // only adds; a side that is no board is refused and OURS stays as it was.
    void merge_records_conflicts_and_refuses_what_is_no_board()
    {
        const QString folder = make_board();
        const QString base = folder + QStringLiteral("/base.json");
        const QString ours = folder + QStringLiteral("/ours.json");
        const QString theirs = folder + QStringLiteral("/theirs.json");
        QVERIFY(QFile::copy(folder + QStringLiteral("/board.json"), base));
        // Builds one side: the base with other notes on the first scene, written to `file` and not
        // to board.json. It reads the base on each call, so it must not be used once the base has
        // been spoilt.
        const auto version = [&](const QString& file, const QString& notes) {
            Board board(folder, Board::_read(base));
            board.set_notes(qs(board.data["scenes"][0]["id"]), notes);
            write_bytes(file, QByteArray::fromStdString(board_text(board.data)));
        };
        version(ours, QStringLiteral("Ours."));
        version(theirs, QStringLiteral("Theirs."));
        // As under git, the result goes into the second file, `ours`, while the base and `theirs`
        // are only read.
        Run result = run({QStringLiteral("merge"), base, ours, theirs});
        QCOMPARE(result.status, 1);
        QVERIFY2(result.err.contains(QStringLiteral("Scene 1, notes: changed on both sides")), qPrintable(result.err));
        const QString merged = qs(Board::_read(ours)["scenes"][0]["notes"]);
        QCOMPARE(merged, QStringLiteral("<<<<<<< ours\nOurs.\n=======\nTheirs.\n>>>>>>> theirs"));

        const QString changes = QString::fromUtf8(run({QStringLiteral("diff"), base, theirs}).out);
        QCOMPARE(changes, QStringLiteral("Scene 1: notes changed.\n"));

        // The first merge wrote its result into `ours`, so the side is made again. This has to
        // come before the next line, which leaves the base unreadable.
        version(ours, QStringLiteral("Ours."));
        write_bytes(base, "{ not a board");
        result = run({QStringLiteral("merge"), base, ours, theirs});
        QCOMPARE(result.status, 1);
        QVERIFY2(result.err.contains(QStringLiteral("only adds")), qPrintable(result.err));

        // By now `ours` holds the outcome of the second merge. What matters is only that the
        // refused one leaves those bytes alone.
        const QByteArray before = read_bytes(ours);
        // Valid JSON, but a list and not an object, so parsing alone is not enough to accept a
        // side.
        write_bytes(theirs, "[]");
        result = run({QStringLiteral("merge"), base, ours, theirs});
        QCOMPARE(result.status, 2);
        QCOMPARE(read_bytes(ours), before);
    }

    // A merge killed at any moment leaves OURS as it was or merged whole,
    // never cut short: git then has one side complete to go on from.
    void a_killed_merge_leaves_ours_whole()
    {
        const QString folder = dir.filePath(QStringLiteral("Killed merge"));
        QVERIFY(QDir().mkpath(folder));
        Board board(folder);
        // The size is there to make the merge take long enough to be killed on the way: 4000
        // scenes with notes of 200 characters are 800,000 bytes in notes alone.
        for (int i = 0; i < 4000; ++i) {
            Json scene = Json::object();
            scene["id"] = "k" + std::to_string(i);
            scene["title"] = "Scene " + std::to_string(i);
            scene["notes"] = std::string(200, 'n');
            board.data["scenes"].push_back(std::move(scene));
        }
        const QString base = folder + QStringLiteral("/base.json");
        const QString ours = folder + QStringLiteral("/ours.json");
        const QString theirs = folder + QStringLiteral("/theirs.json");
        write_bytes(base, QByteArray::fromStdString(board_text(board.data)));
        // Changes the notes of each second scene: side(0) scenes 0, 2, 4 and so on, side(1) scenes
        // 1, 3, 5. No scene is changed on both sides, so an undisturbed merge has no conflicts and
        // ends with 0.
        const auto side = [&](int parity) {
            Json doc = board.data;
            for (std::size_t i = static_cast<std::size_t>(parity); i < doc["scenes"].size(); i += 2)
                doc["scenes"][i]["notes"] = "Side " + std::to_string(parity);
            return QByteArray::fromStdString(board_text(doc));
        };
        const QByteArray ours_bytes = side(0);
        write_bytes(theirs, side(1));
        write_bytes(ours, ours_bytes);
        // This merge runs to its end and supplies the whole result that the killed runs are
        // compared with.
        QCOMPARE(run({QStringLiteral("merge"), base, ours, theirs}).status, 0);
        const QByteArray merged = read_bytes(ours);
        // If the two were equal, the check in the loop could not tell an untouched file from a
        // merged one.
        QVERIFY(merged != ours_bytes);

        int cut_short = 0;
        // The waits are spread from none to 120 ms so that on slow and fast machines alike some
        // kills fall in different stages: reading, merging or writing.
        for (const int wait_ms : {0, 1, 3, 8, 15, 30, 60, 120}) {
            // An earlier round may have finished its merge, so each one starts from the unmerged
            // bytes again.
            write_bytes(ours, ours_bytes);
            QProcess tool;
            tool.start(QStringLiteral(PLOTMERE_TOOL), {QStringLiteral("merge"), base, ours, theirs});
            // Without this the kill could come before the process exists, and the round would test
            // nothing.
            QVERIFY(tool.waitForStarted());
            QThread::msleep(static_cast<unsigned long>(wait_ms));
            // kill() ends the process at once and gives it no chance to clean up, so the file must
            // be whole at each moment by the way it is written.
            tool.kill();
            QVERIFY(tool.waitForFinished(60000));
            // A tool that finished before the kill reports a normal exit and is not counted.
            cut_short += tool.exitStatus() == QProcess::CrashExit ? 1 : 0;
            const QByteArray left = read_bytes(ours);
            QVERIFY2(left == ours_bytes || left == merged, qPrintable(QStringLiteral("killed after %1 ms").arg(wait_ms)));
        }
        // If each run had ended before its kill, the loop would have tested only finished merges.
        // At least one must really have been cut off.
        QVERIFY(cut_short > 0);
    }

    void relink_finds_moved_pictures_and_saves_once()
    {
        const QString folder = make_board(0);
        Board board = Board::open(folder);
        // value(0) gives an empty id if the container holds no picture, where indexing the list
        // would be an error.
        const QString pic = board.pic_path(board.container_ids(QStringLiteral("main:") + qs(board.data["scenes"][0]["id"])).value(0));
        const QString moved = dir.filePath(QStringLiteral("moved/main.png"));
        QDir().mkpath(dir.filePath(QStringLiteral("moved")));
        // A rename keeps size and modification time, so the moved file fits all that the board
        // recorded of the picture.
        QVERIFY(QFile::rename(pic, moved));

        const QStringList before = snapshot(folder);
        const Run dry = run({QStringLiteral("relink"), folder, dir.filePath(QStringLiteral("moved")), QStringLiteral("--dry-run")});
        // Status 0 although nothing was saved: a dry run succeeds when each missing picture was
        // found.
        QCOMPARE(dry.status, 0);
        QVERIFY2(dry.out.contains("would relink: "), dry.out.constData());
        QVERIFY(dry.out.contains("Found 1 of 1 missing picture(s)"));
        QCOMPARE(snapshot(folder), before);

        // Not while the program has the board open.
        {
            // Takes the lock file that the tool itself has to respect. tryLock(0) does not wait,
            // and the lock is free because the dry run left none behind.
            QLockFile lock(folder + QStringLiteral("/board.json.lock"));
            QVERIFY(lock.tryLock(0));
            const Run refused = run({QStringLiteral("relink"), folder, dir.filePath(QStringLiteral("moved"))});
            QCOMPARE(refused.status, 1);
            QVERIFY2(refused.err.contains(QStringLiteral("open in Plotmere")), qPrintable(refused.err));
            // Unlocking removes the lock file, so it has to come before the snapshot, which would
            // otherwise list one file more than `before`.
            lock.unlock();
            QStringList now = snapshot(folder);
            QCOMPARE(now, before);
        }

        const Run done = run({QStringLiteral("relink"), folder, dir.filePath(QStringLiteral("moved"))});
        QCOMPARE(done.status, 0);
        const Board after = Board::open(folder);
        QVERIFY(after.missing_pictures().isEmpty());
        // The board refers to just the one main picture, so the first reference taken below is
        // that picture.
        QVERIFY(after.references().size() == 1);
        QCOMPARE(after.pic_path(*after.references().begin()), absolute_path(moved));
        // Saved as the program saves: the file before it is the backup.
        QVERIFY(QFileInfo::exists(folder + QStringLiteral("/board.json.bak")));
        QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/board.json.tmp")));
    }

    // What the search saw of a picture it did not re-point: files that fit
    // it equally, and files of its name but another size; in lines for
    // people and in JSON lines that any path survives.
    void relink_lists_what_it_would_not_choose()
    {
        const QString folder = make_board();
        Board board = Board::open(folder);
        const QString part = qs(board.data["scenes"][1]["id"]);
        // A line break and an arrow in the folder name are awkward for output meant to be read
        // line by line; the JSON lines must carry such a path unharmed.
        const QString old_folder = dir.filePath(QStringLiteral("old\nshots -> here"));
        write_bytes(old_folder + QStringLiteral("/hero.png"), "the hero");
        write_bytes(old_folder + QStringLiteral("/ComfyUI_00001_.png"), "the original");
        const QString hero = board.add_path(old_folder + QStringLiteral("/hero.png"));
        const QString comfy = board.add_path(old_folder + QStringLiteral("/ComfyUI_00001_.png"));
        board._place(QStringLiteral("scene:") + part, {hero, comfy});
        // Registered without size and time, as older boards were.
        board.data["pictures"][ss(hero)].erase("size");
        board.data["pictures"][ss(hero)].erase("modified");
        board.save();
        // Must come after the pictures were registered from these files. It leaves two pictures
        // missing; the main picture from make_board() still has its file.
        QVERIFY(QDir(old_folder).removeRecursively());
        const QString search = dir.filePath(QStringLiteral("search"));
        write_bytes(search + QStringLiteral("/a/hero.png"), "one");
        write_bytes(search + QStringLiteral("/b/hero.png"), "two");
        // The recorded picture has 12 bytes ("the original") and this file 11 ("an impostor"). The
        // same name with another size is reported, but not offered as a candidate.
        write_bytes(search + QStringLiteral("/c/ComfyUI_00001_.png"), "an impostor");
        const QByteArray before = read_bytes(folder + QStringLiteral("/board.json"));

        const Run text = run({QStringLiteral("relink"), folder, search});
        QCOMPARE(text.status, 1);
        const QString said = QString::fromUtf8(text.out);
        // The two lines are expected one right after the other with a/ before b/, so the
        // candidates have to come in a settled order and not as the file system yields them.
        QVERIFY2(said.contains(QStringLiteral("  could be: %1\n  could be: %2\n")
                                   .arg(QDir::toNativeSeparators(search + QStringLiteral("/a/hero.png")),
                                        QDir::toNativeSeparators(search + QStringLiteral("/b/hero.png")))),
                 qPrintable(said));
        QVERIFY(said.contains(QStringLiteral("  other size: %1\n")
                                  .arg(QDir::toNativeSeparators(search + QStringLiteral("/c/ComfyUI_00001_.png")))));
        QVERIFY(said.contains(QStringLiteral("Found 0 of 2 missing picture(s)\n")));
        QVERIFY(said.contains(QStringLiteral("1 picture(s) could be more than one file; none of them was chosen.")));
        // Nothing found, nothing saved.
        QCOMPARE(read_bytes(folder + QStringLiteral("/board.json")), before);

        const Run json = run({QStringLiteral("relink"), folder, search, QStringLiteral("--json")});
        QCOMPARE(json.status, 1);
        // Splitting at line breaks works because JSON writes a line break inside a string as an
        // escape. Three lines are left: one for each of the two pictures and a summary.
        const QList<QByteArray> lines = json.out.trimmed().split('\n');
        QCOMPARE(lines.size(), 3);
        QHash<QString, QJsonObject> by_picture;
        for (const QByteArray& line : lines) {
            QJsonParseError error;
            const QJsonObject object = QJsonDocument::fromJson(line, &error).object();
            QCOMPARE(error.error, QJsonParseError::NoError);
            // The summary has no "picture" key, so it is filed under the empty string and fetched
            // with QString() below.
            by_picture.insert(object.value(QStringLiteral("picture")).toString(), object);
        }
        // The parsed path equals the board's own, line break included, which shows that it
        // survived the way through JSON.
        QCOMPARE(by_picture[hero].value(QStringLiteral("path")).toString(), board.pic_path(hero));
        QCOMPARE(by_picture[hero].value(QStringLiteral("candidates")).toArray().size(), 2);
        QCOMPARE(by_picture[comfy].value(QStringLiteral("other_size")).toArray().size(), 1);
        const QJsonObject summary = by_picture[QString()];
        QCOMPARE(summary.value(QStringLiteral("kind")).toString(), QStringLiteral("summary"));
        QCOMPARE(summary.value(QStringLiteral("missing")).toInt(), 2);
        QCOMPARE(summary.value(QStringLiteral("saved")).toBool(), false);
    }

    // A save that fails after pictures were found says that nothing was saved.
    void relink_says_plainly_when_nothing_was_saved()
    {
        const QString folder = make_board();
        Board board = Board::open(folder);
        const QString main = board.container_ids(QStringLiteral("main:") + qs(board.data["scenes"][0]["id"])).value(0);
        const QString moved = dir.filePath(QStringLiteral("moved again/main.png"));
        // The parent folder has to exist before the rename, which does not create it.
        QDir().mkpath(QFileInfo(moved).absolutePath());
        QVERIFY(QFile::rename(board.pic_path(main), moved));
        // A folder where the save's temporary file goes makes the save fail.
        QVERIFY(QDir().mkpath(folder + QStringLiteral("/board.json.tmp/x")));
        const QByteArray before = read_bytes(folder + QStringLiteral("/board.json"));
        const Run result = run({QStringLiteral("relink"), folder, QFileInfo(moved).absolutePath()});
        QCOMPARE(result.status, 1);
        // The picture is reported as "found", and "relinked" must not appear, because that word
        // would claim a change the board file does not have.
        QVERIFY2(result.out.contains("found: "), result.out.constData());
        QVERIFY(!result.out.contains("relinked: "));
        QVERIFY2(result.err.contains(QStringLiteral("Nothing was saved")), qPrintable(result.err));
        QCOMPARE(read_bytes(folder + QStringLiteral("/board.json")), before);
    }

    void relink_says_what_is_still_missing()
    {
        const QString folder = make_board(2);
        // The folder exists but is empty, so the search itself succeeds and comes back with
        // nothing; status 1 is about the pictures and not about the folder.
        QDir().mkpath(dir.filePath(QStringLiteral("nothing here")));
        const Run result = run({QStringLiteral("relink"), folder, dir.filePath(QStringLiteral("nothing here"))});
        QCOMPARE(result.status, 1);
        QCOMPARE(QString::fromUtf8(result.out).count(QStringLiteral("still missing: ")), 2);
        QVERIFY(result.out.contains("Found 0 of 2 missing picture(s)"));
    }

    void prompt_prints_what_the_generator_wrote_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("printed");
        // By default only the prompt is printed, here over two lines, and it stops before
        // "Negative prompt:". With --all the rest of the stored text follows.
        QTest::newRow("parameters") << png_with(text_chunk("parameters", parameters_text())) << QStringList{} << 0
                                    << QByteArray("a lighthouse at dawn, mist,\nvolumetric light\n");
        QTest::newRow("parameters, all") << png_with(text_chunk("parameters", parameters_text())) << QStringList{"--all"} << 0
                                         << QByteArray("a lighthouse at dawn, mist,\nvolumetric light\nNegative prompt: blurry, text\n"
                                                       "Steps: 30, Sampler: Euler a, CFG scale: 7, Seed: 42, Size: 512x512\n");
        // The text "ASCII" and three zero bytes form the 8-byte character code that comes before
        // an EXIF user comment. The length is given because a QByteArray made from the bare
        // literal would end at the first zero.
        QTest::newRow("JPEG") << jpeg_with_exif(exif_with_comment(QByteArray("ASCII\0\0\0", 8), "a quiet lake")) << QStringList{}
                              << 0 << QByteArray("a quiet lake\n");
        QTest::newRow("no prompt") << picture_bytes("PNG") << QStringList{} << 1 << QByteArray();
        QTest::newRow("no such file") << QByteArray() << QStringList{} << 2 << QByteArray();
    }
    void prompt_prints_what_the_generator_wrote()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, options);
        QFETCH(int, status);
        QFETCH(QByteArray, printed);
        // The name ends in .png in each row, the JPEG one included, so the format has to be
        // recognised from the content.
        const QString path = dir.filePath(QStringLiteral("prompt %1.png").arg(++boards));
        // The row without bytes writes no file, which makes it the case of a missing file with
        // status 2. A picture that can be read but holds no prompt gives 1.
        if (!bytes.isEmpty())
            write_bytes(path, bytes);
        const Run result = run(QStringList{QStringLiteral("prompt"), path} + options);
        QCOMPARE(result.status, status);
        QCOMPARE(result.out, printed);
        // Standard error is empty exactly when the status is 0, so both kinds of failure must give
        // a reason.
        QCOMPARE(result.err.isEmpty(), status == 0);
    }

private:
    // One directory for the whole run, removed with this object. Fixed names such as "out",
    // "edit", "moved" and "search" are shared by the tests, so a new test needs a name of its own.
    QTemporaryDir dir;
    // Numbers the boards, film boards, refusal folders and prompt pictures alike. It only goes up,
    // so no number is given twice, though numbers may be skipped within one kind.
    int boards = 0;
};

// The guiless main creates a QCoreApplication, so the tests need no display. The .moc file
// included after it is required because the class with Q_OBJECT is defined in a .cpp file and not
// in a header.
QTEST_GUILESS_MAIN(TestTool)
#include "test_tool.moc"
