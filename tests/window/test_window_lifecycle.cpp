/*
 * Drives the real main window, the help dialog and a few free helpers through Qt Test, and checks
 * what ends up on disk, in the settings and in the status bar. Most window tests follow one path:
 * an Answers object stands in for the user at message boxes and choosers, a fresh INI file becomes
 * the QSettings, and a MainWindow is built on both. Boards live either under BOARDS_DIR(), which
 * is emptied before a test, or in a temporary folder shared by the whole run. Answers has to exist
 * before the window, because opening a board can already raise a warning inside the constructor.
 */
#include "common/answers.h"
#include "common/window_parts.h"
#include "common/files.h"
#include "help.h"
#include "window/dialogs.h"
#include "window/mainwindow.h"
#include "window/places.h"
#include "window/smallparts.h"
#include "userdata.h"

#include <QAction>
#include <QCheckBox>
#include <QListWidget>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSettings>
#include <QSignalSpy>
#include <QSplitter>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QScrollBar>

namespace {

// The folder the window is expected to fall back to when neither the command line nor the settings
// give a usable board. It is worked out at call time from BOARDS_DIR(), so it names a path and
// does not create it.
QString my_board()
{
    return QDir(BOARDS_DIR()).filePath(QStringLiteral("My Board"));
}

} // namespace

// Qt Test runs the private slots as tests, in the order they are declared. A slot ending in _data
// is not a test itself but fills the table for the slot of the same name, which then runs once per
// row. Helpers that are not tests must stay out of this section.
class TestWindowLifecycle : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and again before each data row, so rows do not
    // see each other's default board or settings.
    void init()
    {
        // This deletes the entire folder that BOARDS_DIR() names, so PLOTMERE_HOME must point to a
        // throwaway folder whenever these tests run.
        QDir(BOARDS_DIR()).removeRecursively();
        // The counter goes up before it is used, so the first file is settings-1.ini. A new name
        // each time keeps values written by one test from being read by the next, since the
        // temporary folder itself is not emptied.
        settings_file = dir.filePath(QStringLiteral("settings-%1.ini").arg(++round));
    }

    void boards_dir_comes_from_the_environment()
    {
        QCOMPARE(BOARDS_DIR(), QDir::cleanPath(qEnvironmentVariable("PLOTMERE_HOME")));
        // The variable is changed for the whole process, so the old value is kept here and put
        // back as the last step. Later tests compare against folders below BOARDS_DIR().
        const QByteArray saved = qgetenv("PLOTMERE_HOME");
        // A value of nothing but spaces must not lead to the folder that was configured before.
        // The check only asks for a different result, not for a particular default.
        qputenv("PLOTMERE_HOME", "   ");
        QVERIFY(default_boards_dir() != QDir::cleanPath(QString::fromUtf8(saved)));
        // Both clean-ups are covered at once: the leading tilde becomes the home folder and the
        // trailing space is dropped, giving home + "/boards".
        qputenv("PLOTMERE_HOME", "~/boards ");
        QCOMPARE(default_boards_dir(), QDir::homePath() + QStringLiteral("/boards"));
        qputenv("PLOTMERE_HOME", saved);
    }

    // A free name is returned unchanged, and counting starts at 2 once it is taken. The suffix is
    // passed separately so that the number lands before it, as in "shot (3).png" and not "shot.png
    // (3)".
    void unique_path_counts_up()
    {
        QCOMPARE(unique_path(dir.path(), QStringLiteral("My Board"), QString()), dir.filePath(QStringLiteral("My Board")));
        QDir().mkpath(dir.filePath(QStringLiteral("My Board")));
        QCOMPARE(unique_path(dir.path(), QStringLiteral("My Board"), QString()), dir.filePath(QStringLiteral("My Board (2)")));
        // With both "shot.png" and "shot (2).png" present, the search has to go past the first
        // numbered name and stop at 3. This catches a version that tries only one alternative.
        write_bytes(dir.filePath(QStringLiteral("shot.png")), "x");
        write_bytes(dir.filePath(QStringLiteral("shot (2).png")), "x");
        QCOMPARE(unique_path(dir.path(), QStringLiteral("shot"), QStringLiteral(".png")), dir.filePath(QStringLiteral("shot (3).png")));
    }

    // The two result columns are for setting_flag called without and with its third argument. They
    // differ in one row: the text "True" counts as true only with that argument set. The number 2
    // and the text "yes" are false both ways, and an absent value yields the default, which is
    // false here.
    void setting_flags_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("plain");
        QTest::addColumn<bool>("title_case");
        QTest::newRow("absent") << QVariant() << false << false;
        QTest::newRow("true") << QVariant(true) << true << true;
        QTest::newRow("one") << QVariant(1) << true << true;
        QTest::newRow("two") << QVariant(2) << false << false;
        QTest::newRow("text true") << QVariant(QStringLiteral("true")) << true << true;
        QTest::newRow("text 1") << QVariant(QStringLiteral("1")) << true << true;
        QTest::newRow("text True") << QVariant(QStringLiteral("True")) << false << true;
        QTest::newRow("text yes") << QVariant(QStringLiteral("yes")) << false << false;
    }
    void setting_flags()
    {
        QFETCH(QVariant, value);
        QFETCH(bool, plain);
        QFETCH(bool, title_case);
        QCOMPARE(setting_flag(value, false), plain);
        QCOMPARE(setting_flag(value, false, true), title_case);
    }

    // The order of choice is the command line, then the last board, then the default. A folder
    // from the command line wins even when it holds no board yet, while a remembered folder counts
    // only if there is a board in it.
    void start_up_board_choice_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("last");
        QTest::addColumn<bool>("last_has_board");
        QTest::addColumn<QString>("expected");
        const QString given = dir.filePath(QStringLiteral("Given"));
        const QString last = dir.filePath(QStringLiteral("Last"));
        QTest::newRow("command line, no board there yet") << given << last << true << given;
        QTest::newRow("last board") << QString() << last << true << last;
        QTest::newRow("last board without a board") << QString() << last << false << my_board();
        QTest::newRow("nothing") << QString() << QString() << false << my_board();
    }
    void start_up_board_choice()
    {
        QFETCH(QString, argument);
        QFETCH(QString, last);
        QFETCH(bool, last_has_board);
        QFETCH(QString, expected);
        // The rows share these two folders through the temporary folder, which init() leaves
        // alone. Without the removal, the board made for "Last" in one row would still be there in
        // the row that needs it to have none.
        QDir(dir.filePath(QStringLiteral("Given"))).removeRecursively();
        QDir(dir.filePath(QStringLiteral("Last"))).removeRecursively();
        // Opening a folder with no board creates one there, which is how the row gets its last
        // board. The other branch makes just the bare folder, so the window meets an existing path
        // without a board.json.
        if (last_has_board)
            Board::open(last);
        else
            QDir().mkpath(last);
        Answers answers;
        QSettings settings(settings_file, QSettings::IniFormat);
        if (!last.isEmpty())
            settings.setValue(QStringLiteral("last_board"), last);
        // The settings go in by pointer and are declared first, so they are destroyed after the
        // window. Keep that order, since the window writes to them when it closes.
        MainWindow window(argument, &settings);
        QCOMPARE(window.board()->folder, expected);
        QVERIFY(QFileInfo(expected + QStringLiteral("/board.json")).isFile());
        // Whichever board was chosen is remembered at once, so in the fallback rows the stored
        // value changes from an unusable folder, or from nothing, to the default board.
        QCOMPARE(settings.value(QStringLiteral("last_board")).toString(), expected);
        QCOMPARE(window.open_scene_id(), qs(window.board()->data["scenes"][0]["id"]));
        QCOMPARE(window.windowTitle(), QStringLiteral("Kestrune Plotmere - ") + QFileInfo(expected).fileName());
        QCOMPARE(window.statusBar()->currentMessage(), QStringLiteral("Opened ") + expected);
        QVERIFY(answers.warnings.isEmpty());
        QCOMPARE(window.board()->iter_scenes().size(), 12u);
        // Filling a new board with its starting scenes must not count as something the user can
        // undo.
        QVERIFY(!ui(window).act_undo()->isEnabled());
    }

    void proportional_split()
    {
        // At 1000 the panes get 36, 17 and 47 percent, which add up to exactly 1000.
        QCOMPARE(MainWindow::split_sizes(1000), (QList<int>{360, 170, 470}));
        // Below a minimum the total given is not used: for 300 the three sizes add up to 419, in
        // the same proportions as above. The splitter therefore receives sensible ratios even
        // before the window has a real size.
        QCOMPARE(MainWindow::split_sizes(300), (QList<int>{151, 71, 197}));
    }

    // Unusable stored geometry, splitter states and flags must not stop the window from opening on
    // the default board.
    void damaged_settings_fall_back_to_defaults()
    {
        Answers answers;
        // The section header is left unclosed on purpose, followed by values of the wrong type and
        // a line of control bytes, so both the INI parser and the code reading the values are put
        // to the test.
        write_bytes(settings_file, "[General\ngeometry=not bytes\ncenter_split=@Variant(garbage)\nhsplit=@Variant(garbage)\nshow_cards=maybe\n\x01\x02=\xff\n");
        QSettings settings(settings_file, QSettings::IniFormat);
        MainWindow window(QString(), &settings);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.board()->folder, my_board());
        // A hidden box is accepted only if the stored flag reads as false. That keeps the check
        // valid whether the INI parser hands over "maybe" or drops the key altogether.
        QVERIFY(!ui(window).subs_box()->isHidden() || !setting_flag(settings.value(QStringLiteral("show_cards")), true, true));
        const QList<int> sizes = ui(window).center_split()->sizes();
        QCOMPARE(sizes.size(), 3);
        // Only the outer panes must have some size; the middle one may be collapsed.
        QVERIFY(sizes[0] > 0 && sizes[2] > 0);
    }

    // A board that cannot be opened is handled differently by timing: at start-up the window needs
    // some board and takes the default one, while later on it keeps the one it has.
    void unreadable_board_at_start_up_falls_back()
    {
        Answers answers;
        QSettings settings(settings_file, QSettings::IniFormat);
        const QString broken = dir.filePath(QStringLiteral("Broken"));
        // This creates a folder called board.json, so the path exists but cannot be read as a
        // file. It fails the same way on every platform, with no need to change permissions.
        QDir().mkpath(broken + QStringLiteral("/board.json"));
        MainWindow window(broken, &settings);
        QCOMPARE(window.board()->folder, my_board());
        QCOMPARE(answers.warnings.size(), 1);
        // Answers records a message as its title, a bar, then its text, which is why the expected
        // strings throughout these tests contain "|".
        QVERIFY(answers.warnings[0].startsWith(QStringLiteral("Could not open board|") + broken + QStringLiteral("\n\n")));

        // Later, a board that cannot be opened leaves the open one in place.
        window.board()->set_title(window.open_scene_id(), QStringLiteral("Kept"));
        QVERIFY(!window.open_board(broken));
        QCOMPARE(window.board()->folder, my_board());
        QCOMPARE(window.board()->display_name(window.open_scene_id()), QStringLiteral("Scene 1 - Kept"));
        QCOMPARE(answers.warnings.size(), 2);
    }

    // When the default board itself cannot be opened, the fresh folder is a
    // numbered one, never the default tried again.
    void unreadable_default_board_falls_back_to_a_numbered_one()
    {
        // The default folder is blocked before the window is built, so the requested board and the
        // usual fallback are the same path. Trying it again would fail again, hence the expected
        // "My Board (2)" and a single warning.
        Answers answers;
        QSettings settings(settings_file, QSettings::IniFormat);
        QDir().mkpath(my_board() + QStringLiteral("/board.json"));
        MainWindow window(my_board(), &settings);
        QCOMPARE(window.board()->folder, my_board() + QStringLiteral(" (2)"));
        QCOMPARE(answers.warnings.size(), 1);
    }

    // A truncated board.json is replaced from the backup, the bad file is set aside, and the user
    // hears of it once. The second window on the same folder must find a good file and add no
    // warning.
    void restored_board_warns_once()
    {
        const QString folder = dir.filePath(QStringLiteral("Damaged"));
        {
            Board board = Board::open(folder);
            board.data["name"] = "Kept";
            // Two saves are needed because the backup holds the state before the latest save.
            // After the first, "Kept" is only in board.json; the second moves that version into
            // board.json.bak.
            board.save();
            board.save();
        }
        write_bytes(folder + QStringLiteral("/board.json"), "{ truncated");
        Answers answers;
        QSettings settings(settings_file, QSettings::IniFormat);
        {
            MainWindow window(folder, &settings);
            QCOMPARE(window.board()->name(), QStringLiteral("Kept"));
            QCOMPARE(answers.warnings.size(), 1);
            QVERIFY(answers.warnings[0].startsWith(QStringLiteral("Board restored from backup|board.json in %1 could not "
                                                                  "be read, so the board was restored from board.json.bak "
                                                                  "(the previous save).\n\nThe unreadable file was kept as:\n%1/board.json.corrupt-")
                                                       .arg(folder)));
            // The window clears this mark once it has shown the warning, so the same recovery is
            // not reported again.
            QVERIFY(window.board()->recovered_from.isNull());
        }
        MainWindow again(folder, &settings);
        QCOMPARE(answers.warnings.size(), 1);
    }

    // A board.json that is gone while its backup remains is treated as a loss, not as an empty
    // folder in which to start a new board. No set-aside copy is mentioned, as there was no bad
    // file to keep.
    void missing_board_file_is_restored_with_a_notice()
    {
        // The round number makes the folder name new for each run of a test, because the temporary
        // folder keeps what earlier tests left in it.
        const QString folder = dir.filePath(QStringLiteral("Vanished %1").arg(round));
        {
            Board board = Board::open(folder);
            board.data["name"] = "Kept";
            board.save();
            board.save();
        }
        QVERIFY(QFile::remove(folder + QStringLiteral("/board.json")));
        Answers answers;
        QSettings settings(settings_file, QSettings::IniFormat);
        MainWindow window(folder, &settings);
        QCOMPARE(window.board()->name(), QStringLiteral("Kept"));
        QCOMPARE(answers.warnings,
                 QStringList{QStringLiteral("Board restored from backup|board.json in %1 was missing, so the board was "
                                            "restored from board.json.bak (the previous save).")
                                 .arg(window.board()->folder)});
        // The restored content must be written back to board.json as well, not just held in memory
        // until the next change.
        QVERIFY(read_bytes(folder + QStringLiteral("/board.json")).contains("Kept"));
    }

    void repair_that_loses_content_is_told()
    {
        const QString folder = dir.filePath(QStringLiteral("Hand edited %1").arg(round));
        // Valid JSON of the wrong shape: "children" is an object where it cannot be used as one.
        // The parser accepts it, so the repair step has to deal with it and name the place as
        // scenes[0].children.
        write_bytes(folder + QStringLiteral("/board.json"),
                    R"({"name": "Edited", "scenes": [{"id": "s1", "children": {"a": {"notes": "mine"}}}]})");
        Answers answers;
        QSettings settings(settings_file, QSettings::IniFormat);
        MainWindow window(folder, &settings);
        QCOMPARE(answers.warnings.size(), 1);
        const QString expected = QStringLiteral("Board repaired|board.json in %1 held things the program could not use, "
                                                "so they were repaired or left out:")
                                     .arg(window.board()->folder)
                                 + LINE_BREAK + LINE_BREAK + QStringLiteral("  scenes[0].children") + LINE_BREAK
                                 + LINE_BREAK + QStringLiteral("The file as it was before the repair was kept as:")
                                 + LINE_BREAK + window.board()->folder + QStringLiteral("/board.json.before-repair-");
        QVERIFY2(answers.warnings[0].startsWith(expected), qPrintable(answers.warnings[0]));
        // As with recovery, the note about the set-aside file is emptied after it has been shown.
        QVERIFY(window.board()->repaired_aside.isEmpty());
        // Told once: the repaired board opens quietly from then on.
        window.save_now();
        MainWindow again(folder, &settings);
        QCOMPARE(answers.warnings.size(), 1);
    }

    // Each change restarts the wait, so a burst of edits leads to one save after the last of them,
    // and closing does not wait at all.
    void autosave_waits_for_quiet()
    {
        Answers answers;
        QSettings settings(settings_file, QSettings::IniFormat);
        MainWindow window(QString(), &settings);
        const QString file = window.board()->path();
        const QByteArray before = read_bytes(file);
        for (int i = 0; i < 5; ++i) {
            window.board()->set_title(window.open_scene_id(), QStringLiteral("Take %1").arg(i));
            window.after_change(QStringLiteral("Changed"));
            QTest::qWait(100);
        }
        QCOMPARE(window.statusBar()->currentMessage(), QStringLiteral("Changed"));
        // The last change came at about 400 ms and the loop ended at 500 ms, so this point is some
        // 650 ms after the last change but 1050 ms after the first. An untouched file here shows
        // that the wait runs from the last change. The save must then follow within another
        // second.
        QTest::qWait(550);
        QCOMPARE(read_bytes(file), before);
        QTRY_VERIFY_WITH_TIMEOUT(read_bytes(file).contains("Take 4"), 1000);
        QVERIFY(!window.save_pending());

        // A change pending when the window closes is saved at once.
        window.board()->set_title(window.open_scene_id(), QStringLiteral("Closing"));
        // The save is only scheduled, so the text can reach the file solely because close() writes
        // out what is pending.
        window.schedule_save();
        window.close();
        QVERIFY(read_bytes(file).contains("Closing"));
        QVERIFY(settings.contains(QStringLiteral("geometry")));
        QVERIFY(settings.contains(QStringLiteral("center_split")));
    }

    void panel_dividers_are_remembered()
    {
        Answers answers;
        QSettings settings(settings_file, QSettings::IniFormat);
        QList<int> across;
        QList<int> down;
        {
            MainWindow window(QString(), &settings);
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            // These are requests: a splitter scales them to the room it has and respects minimum
            // sizes. The sizes are therefore read back, and the second window is compared with
            // those and not with the numbers given here.
            ui(window).hsplit()->setSizes({200, 900, 500});
            ui(window).vsplit()->setSizes({600, 300});
            across = ui(window).hsplit()->sizes();
            down = ui(window).vsplit()->sizes();
            // The divider positions are stored on closing, so this has to come before the second
            // window is built from the same settings.
            window.close();
        }
        MainWindow again(QString(), &settings);
        again.show();
        QVERIFY(QTest::qWaitForWindowExposed(&again));
        QCOMPARE(ui(again).hsplit()->sizes(), across);
        QCOMPARE(ui(again).vsplit()->sizes(), down);
    }

    // A failed save leaves the old file intact and the change in memory, so that a later save can
    // still write it.
    void failed_save_is_reported_and_retried()
    {
        Answers answers;
        QSettings settings(settings_file, QSettings::IniFormat);
        MainWindow window(QString(), &settings);
        const QString tmp = window.board()->path() + QStringLiteral(".tmp");
        // A folder in the place of the temporary file stops the save from writing there. Removing
        // the folder makes saving possible again, which simulates a passing disk fault.
        QDir().mkpath(tmp);
        window.board()->set_title(window.open_scene_id(), QStringLiteral("Pending"));
        window.save_now();
        QVERIFY(window.statusBar()->currentMessage().startsWith(QStringLiteral("Could not save: ")));
        QVERIFY(!read_bytes(window.board()->path()).contains("Pending"));
        QDir(tmp).removeRecursively();
        // Nothing new is changed here; this call only starts the autosave again. "Pending"
        // reaching the file shows that the failed save did not mark the board as saved.
        window.after_change(QString());
        QTRY_VERIFY_WITH_TIMEOUT(read_bytes(window.board()->path()).contains("Pending"), 2000);
    }

    // A board folder renamed while open is never made again behind the
    // user's back: the window asks once, and saves where the user says.
    void a_folder_that_went_away_is_offered_a_new_home()
    {
        Answers answers;
        QSettings settings(settings_file, QSettings::IniFormat);
        const QString folder = dir.filePath(QStringLiteral("Moving %1").arg(round));
        MainWindow window(folder, &settings);
        window.show();
        const QString renamed = folder + QStringLiteral(" renamed");
        QVERIFY(QDir().rename(folder, renamed));
        // The change gives the save something to write after the folder has been renamed.
        window.add_scene();
        const auto scenes = window.board()->iter_scenes().size();
        QVERIFY(!window.save_now());
        QCOMPARE(answers.questions.size(), 1);
        QVERIFY2(answers.questions[0].startsWith(QStringLiteral("Board folder missing|The folder of this board is gone")),
                 qPrintable(answers.questions[0]));
        QVERIFY(window.statusBar()->currentMessage().startsWith(
            QStringLiteral("Could not save: The board folder %1 no longer exists").arg(folder)));
        // Neither the failed save nor the question may bring the old folder back, or the user
        // would end up with two half boards.
        QVERIFY(!QFileInfo::exists(folder));
        // Later autosaves do not ask again while the folder stays away.
        window.add_scene();
        QVERIFY(!window.save_now());
        QCOMPARE(answers.questions.size(), 1);

        // A folder with another board in it is refused; an empty one is taken.
        answers.yes = true;
        // Questions are answered yes in general, except this title. The window thus agrees to look
        // for a new folder, but when that fails it is told not to close without saving, so close()
        // returns false.
        answers.by_title[QStringLiteral("Could not save")] = false;
        // The renamed folder still holds the original board.json, so saving there would overwrite
        // a board. That is why it is refused even though it is the same board by origin.
        answers.folder = renamed;
        QVERIFY(!window.close());
        QCOMPARE(answers.warnings.size(), 1);
        QVERIFY(answers.warnings[0].startsWith(QStringLiteral("Board folder missing|That folder holds another board already")));
        QVERIFY(window.isVisible());
        // This folder does not exist yet. Closing now saves the board there, moves the window's
        // board to it and remembers it as the last board.
        answers.folder = dir.filePath(QStringLiteral("Rescued %1").arg(round));
        QVERIFY(window.close());
        QCOMPARE(window.board()->folder, answers.folder);
        QCOMPARE(settings.value(QStringLiteral("last_board")).toString(), answers.folder);
        QCOMPARE(Board::open(answers.folder).iter_scenes().size(), window.board()->iter_scenes().size());
        // The count was taken after the first added scene and a second one followed, so a larger
        // number shows that changes made while the folder was away were kept.
        QVERIFY(window.board()->iter_scenes().size() > scenes);
        QVERIFY(!QFileInfo::exists(folder));
    }

    void parts_too_deep_are_refused_in_words()
    {
        Answers answers;
        QSettings settings(settings_file, QSettings::IniFormat);
        MainWindow window(QString(), &settings);
        QString sid = window.open_scene_id();
        // Each new part becomes the parent of the next, giving a chain exactly MAX_PART_DEPTH
        // levels below the open scene. One more must be refused with a message and leave the scene
        // count unchanged.
        for (int level = 0; level < MAX_PART_DEPTH; ++level)
            sid = window.board()->add_subscene(sid, true);
        window.select_scene(sid);
        const auto scenes = window.board()->iter_scenes().size();
        window.add_subscene(true);
        QCOMPARE(window.board()->iter_scenes().size(), scenes);
        QCOMPARE(window.statusBar()->currentMessage(),
                 QStringLiteral("No part was added: parts go at most %1 levels deep").arg(MAX_PART_DEPTH));
    }

    // A save that fails when the board is let go asks first; No keeps the
    // window and the board with its changes, Yes goes on without them.
    void failed_save_asks_before_letting_go_data()
    {
        QTest::addColumn<bool>("closing");
        QTest::addColumn<bool>("yes");
        QTest::newRow("close, no") << true << false;
        QTest::newRow("close, yes") << true << true;
        QTest::newRow("open another, no") << false << false;
        QTest::newRow("open another, yes") << false << true;
    }
    void failed_save_asks_before_letting_go()
    {
        QFETCH(bool, closing);
        QFETCH(bool, yes);
        Answers answers;
        answers.yes = yes;
        QSettings settings(settings_file, QSettings::IniFormat);
        MainWindow window(QString(), &settings);
        window.show();
        const QString first = window.board()->folder;
        const QString other = dir.filePath(QStringLiteral("Other %1").arg(round));
        const QString tmp = window.board()->path() + QStringLiteral(".tmp");
        QDir().mkpath(tmp);
        window.add_scene();
        const auto scenes = window.board()->iter_scenes().size();

        // Both ways of letting a board go pass through the same failed save and the same question;
        // only its last sentence differs. The return value tells whether the window went ahead, so
        // it must equal the answer.
        const bool went = closing ? window.close() : window.open_board(other);
        QCOMPARE(answers.questions.size(), 1);
        QVERIFY2(answers.questions[0].startsWith(QStringLiteral("Could not save|The board could not be saved:")),
                 qPrintable(answers.questions[0]));
        QVERIFY(answers.questions[0].contains(closing ? QStringLiteral("Close anyway?") : QStringLiteral("Open the other board anyway?")));
        QCOMPARE(went, yes);
        if (!yes) {
            QVERIFY(window.isVisible());
            QCOMPARE(window.board()->folder, first);
            QCOMPARE(window.board()->iter_scenes().size(), scenes);
            // Once the disk takes it again, nothing was lost.
            QDir(tmp).removeRecursively();
            // With the obstacle gone the same request succeeds without a second question, and the
            // file holds the scene added before the failure.
            QVERIFY(closing ? window.close() : window.open_board(other));
            QCOMPARE(answers.questions.size(), 1);
            QCOMPARE(Board::open(first).iter_scenes().size(), scenes);
        }
        QDir(tmp).removeRecursively();
    }

    // Typing takes its undo step at once, wherever Ctrl+Z is pressed next, and
    // every opened board starts its own steps.
    void typing_enables_undo_in_every_board()
    {
        Answers answers;
        QSettings settings(settings_file, QSettings::IniFormat);
        MainWindow window(QString(), &settings);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(!ui(window).act_undo()->isEnabled());
        QTest::keyClicks(ui(window).notes(), QStringLiteral("ab"));
        QVERIFY(ui(window).act_undo()->isEnabled());
        QVERIFY(!ui(window).act_redo()->isEnabled());
        // Two key presses make one undo step, so typing is grouped and not recorded letter by
        // letter.
        QCOMPARE(window.board()->undo_stack.size(), 1u);

        window.open_board(dir.filePath(QStringLiteral("Second %1").arg(round)));
        // The actions are updated a little after the board changes, so this has to wait for the
        // state and not read it once.
        QTRY_VERIFY(!ui(window).act_undo()->isEnabled());
        ui(window).notes()->setFocus();
        QTest::keyClicks(ui(window).notes(), QStringLiteral("cd"));
        QCOMPARE(window.board()->undo_stack.size(), 1u);
        QVERIFY(ui(window).act_undo()->isEnabled());
        ui(window).act_undo()->trigger();
        QTRY_COMPARE(ui(window).notes()->toPlainText(), QString());
    }

    // The window's shortcuts work from every text field, but the field keeps
    // the keys it has a meaning for, such as its own Ctrl+Z.
    void window_shortcuts_from_text_fields_data()
    {
        QTest::addColumn<QString>("field");
        QTest::newRow("title") << QStringLiteral("title");
        QTest::newRow("search") << QStringLiteral("search");
        QTest::newRow("notes") << QStringLiteral("notes");
        QTest::newRow("prompt") << QStringLiteral("prompt");
    }
    void window_shortcuts_from_text_fields()
    {
        QFETCH(QString, field);
        Answers answers;
        QStringList asked;
        DialogsOverride chooser;
        // Returning an empty string acts as pressing Cancel, so the export stops at the chooser
        // and writes nothing. The list is captured by reference and is declared before the
        // override, so it outlives it.
        chooser->folder = [&asked](QWidget*, const QString& title, const QString&) {
            asked << title;
            return QString();
        };
        QSettings settings(settings_file, QSettings::IniFormat);
        MainWindow window(QString(), &settings);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QWidget* box = field == QLatin1String("title")    ? static_cast<QWidget*>(ui(window).title_edit())
                       : field == QLatin1String("search") ? static_cast<QWidget*>(ui(window).search())
                       : field == QLatin1String("notes")  ? static_cast<QWidget*>(ui(window).notes())
                                                          : static_cast<QWidget*>(ui(window).prompt());
        box->setFocus();
        QTRY_VERIFY(box->hasFocus());
        // The key goes to the text field, not the window. The chooser title showing up once proves
        // that the shortcut got through and fired a single time.
        QTest::keyClick(box, Qt::Key_E, Qt::ControlModifier);
        QCOMPARE(asked, QStringList{QStringLiteral("Export scene pack into...")});

        QTest::keyClicks(box, QStringLiteral("ab"));
        // A marker for the next check: the window's own undo writes "Undone" to the status bar, so
        // the marker staying in place shows that the field handled Ctrl+Z itself.
        window.statusBar()->showMessage(QStringLiteral("typed"));
        QTest::keyClick(box, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(window.statusBar()->currentMessage(), QStringLiteral("typed"));
    }

    // A window let go of while a text field has focus and was typed into:
    // the field loses its focus as the window's children go, and what it
    // says then must reach no part of the window that is gone (the
    // sanitizers' build sees it if it does).
    void a_window_goes_with_a_field_focused_and_typed_into_data()
    {
        QTest::addColumn<QString>("field");
        QTest::newRow("title") << QStringLiteral("title");
        QTest::newRow("search") << QStringLiteral("search");
        QTest::newRow("notes") << QStringLiteral("notes");
        QTest::newRow("prompt") << QStringLiteral("prompt");
    }
    void a_window_goes_with_a_field_focused_and_typed_into()
    {
        QFETCH(QString, field);
        Answers answers;
        QSettings settings(settings_file, QSettings::IniFormat);
        // The window is on the heap so that the test can pick the moment it is destroyed, with the
        // field still focused and no close() before it.
        auto window = std::make_unique<MainWindow>(QString(), &settings);
        window->show();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        // The widget is looked up by object name, so the names in the data table must match those
        // set in the window.
        QWidget* box = window->findChild<QWidget*>(field);
        QVERIFY(box);
        box->setFocus();
        QTRY_VERIFY(box->hasFocus());
        QTest::keyClicks(box, QStringLiteral("typed last"));
        const QString folder = window->board()->folder;
        window.reset();
        // The board is still whole for the next window.
        QVERIFY(Board::open(folder).data.is_object());
    }

    void undo_and_redo()
    {
        Answers answers;
        QSettings settings(settings_file, QSettings::IniFormat);
        MainWindow window(QString(), &settings);
        window.statusBar()->showMessage(QStringLiteral("before"));
        // With nothing to undo the call must do nothing at all, not even change the status text.
        window.undo();
        QCOMPARE(window.statusBar()->currentMessage(), QStringLiteral("before"));
        window.board()->add_scene();
        window.after_change(QString());
        QTRY_VERIFY(ui(window).act_undo()->isEnabled());
        QVERIFY(!ui(window).act_redo()->isEnabled());
        ui(window).act_undo()->trigger();
        QCOMPARE(window.statusBar()->currentMessage(), QStringLiteral("Undone"));
        QTRY_VERIFY(ui(window).act_redo()->isEnabled());
        QVERIFY(!ui(window).act_undo()->isEnabled());
        // Collects the shortcuts of enabled actions other than Undo. It reads only the primary
        // shortcut of an action, so Ctrl+Shift+Z and Ctrl+Y must belong to separate actions, and
        // both must be enabled while there is something to redo.
        const auto redo_keys = [&window] {
            QStringList keys;
            for (QAction* action : window.findChildren<QAction*>())
                if (!action->shortcut().isEmpty() && action->isEnabled() && action->text() != QStringLiteral("Undo"))
                    keys << action->shortcut().toString();
            return keys;
        };
        QVERIFY(redo_keys().contains(QStringLiteral("Ctrl+Shift+Z")));
        QVERIFY(redo_keys().contains(QStringLiteral("Ctrl+Y")));
        window.redo();
        QCOMPARE(window.statusBar()->currentMessage(), QStringLiteral("Redone"));
        // A fresh board counts 12 and one added scene brings 6 more entries, so 18 means that redo
        // restored the scene together with everything under it.
        QCOMPARE(window.board()->iter_scenes().size(), 18u);
    }

    void new_board_flows()
    {
        Answers answers;
        QSettings settings(settings_file, QSettings::IniFormat);
        MainWindow window(QString(), &settings);
        const QString opened = window.board()->folder;

        // No value stands for a cancelled prompt, and the blank text after it for an empty name.
        // Both must leave the open board as it is.
        answers.text = std::nullopt;
        window.new_board();
        answers.text = QStringLiteral("   ");
        window.new_board();
        QCOMPARE(window.board()->folder, opened);

        answers.text = QStringLiteral("  Episode: 2  ");
        window.new_board();
        // The folder name is trimmed and has its colon replaced, since not every file system
        // allows one. The board itself keeps the name as typed, without the outer spaces, and the
        // window title shows that name.
        const QString made = QDir(BOARDS_DIR()).filePath(QStringLiteral("Episode_ 2"));
        QCOMPARE(window.board()->folder, made);
        QCOMPARE(window.board()->name(), QStringLiteral("Episode: 2"));
        QCOMPARE(window.windowTitle(), QStringLiteral("Kestrune Plotmere - Episode: 2"));
        QVERIFY(read_bytes(made + QStringLiteral("/board.json")).contains("\"Episode: 2\""));

        window.open_board(opened);
        // The leading space still leads to the same folder, so the board counts as existing. The
        // question quotes the text exactly as typed, space included.
        answers.text = QStringLiteral(" Episode: 2");
        answers.yes = false;
        window.new_board();
        QCOMPARE(answers.questions.size(), 1);
        QCOMPARE(answers.questions[0], QStringLiteral("Board exists|A board called ' Episode: 2' already exists. Open it?"));
        QCOMPARE(window.board()->folder, opened);
        answers.yes = true;
        window.new_board();
        QCOMPARE(window.board()->folder, made);
        QCOMPARE(window.board()->name(), QStringLiteral("Episode: 2"));
        // Opening the existing board must load it and not make it anew, and it starts with no undo
        // steps.
        QVERIFY(window.board()->undo_stack.empty());
    }

    void open_board_dialog_asks_before_creating()
    {
        Answers answers;
        QSettings settings(settings_file, QSettings::IniFormat);
        MainWindow window(QString(), &settings);
        const QString opened = window.board()->folder;
        // An empty folder path means the chooser was cancelled.
        answers.folder = QString();
        window.open_board_dialog();
        QCOMPARE(window.board()->folder, opened);

        const QString empty = dir.filePath(QStringLiteral("Empty"));
        QDir().mkpath(empty);
        answers.folder = empty;
        answers.yes = false;
        window.open_board_dialog();
        QCOMPARE(window.board()->folder, opened);
        QVERIFY(answers.questions.last().startsWith(QStringLiteral("Not a board folder|There is no board in that folder yet.")));
        QVERIFY(answers.questions.last().endsWith(QStringLiteral("Start a new board there?")));
        // Refusing must leave the chosen folder untouched; the board file appears only after a
        // yes.
        QVERIFY(!QFileInfo::exists(empty + QStringLiteral("/board.json")));
        answers.yes = true;
        window.open_board_dialog();
        QCOMPARE(window.board()->folder, empty);
        QVERIFY(QFileInfo(empty + QStringLiteral("/board.json")).isFile());
    }

    void guide_never_opens_by_itself_offscreen()
    {
        Answers answers;
        QSettings settings(settings_file, QSettings::IniFormat);
        // The setting asks for the guide at start, so its absence cannot be put down to the option
        // being off. The wait that follows gives a delayed opening time to happen.
        settings.setValue(QStringLiteral("help_on_start"), true);
        MainWindow window(QString(), &settings);
        window.show();
        QTest::qWait(600);
        QVERIFY(!ui(window).help());
        // The guide was not shown, so it must not be recorded as seen either.
        QVERIFY(!settings.contains(QStringLiteral("help_seen")));
        window.close();
    }

    void guide_topics()
    {
        Answers answers;
        QSettings settings(settings_file, QSettings::IniFormat);
        MainWindow window(QString(), &settings);
        window.show_help(9);
        QVERIFY(ui(window).help());
        QVERIFY(ui(window).help()->isVisible());
        QCOMPARE(ui(window).help()->topics->currentItem()->text(), QStringLiteral("Keyboard shortcuts"));
        QVERIFY(ui(window).help()->page->toHtml().contains(QStringLiteral("Export scene pack")));
        // A newly chosen topic starts at the top of its page.
        QCOMPARE(ui(window).help()->page->verticalScrollBar()->value(), 0);
        QCOMPARE(ui(window).help()->topics->count(), 11);

        // Esc closes the guide only; the same guide comes back on the next request.
        HelpDialog* guide = ui(window).help();
        QTest::keyClick(guide, Qt::Key_Escape);
        QVERIFY(!guide->isVisible());
        window.show_help(2);
        // The dialog is hidden by Esc, not destroyed, so the pointer taken earlier is still valid
        // and the same object is shown again.
        QCOMPARE(ui(window).help(), guide);
        QCOMPARE(guide->topics->currentRow(), 2);
        QVERIFY(guide->page->toPlainText().startsWith(QStringLiteral("Scenes and parts")));
        // A row of -1 is what a list reports when nothing is selected. It must be ignored, leaving
        // the current page in place.
        guide->show_topic(-1);
        QVERIFY(guide->page->toPlainText().startsWith(QStringLiteral("Scenes and parts")));
    }

    void guide_check_box_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<bool>("ticked");
        QTest::newRow("absent") << QVariant() << false;
        QTest::newRow("true") << QVariant(QStringLiteral("true")) << true;
        QTest::newRow("1") << QVariant(QStringLiteral("1")) << true;
        QTest::newRow("yes") << QVariant(QStringLiteral("yes")) << false;
        QTest::newRow("bool") << QVariant(true) << true;
    }
    void guide_check_box()
    {
        QFETCH(QVariant, stored);
        QFETCH(bool, ticked);
        QSettings settings(settings_file, QSettings::IniFormat);
        if (stored.isValid())
            settings.setValue(QStringLiteral("help_on_start"), stored);
        HelpDialog guide(nullptr, &settings, 0);
        guide.show();
        QVERIFY(QTest::qWaitForWindowExposed(&guide));
        QCOMPARE(guide.show_on_start->isChecked(), ticked);
        QTest::mouseClick(guide.show_on_start, Qt::LeftButton);
        // The click turns the box over and stores the result at once. For "yes" the box starts
        // unticked, so after the click the setting must read as true.
        QCOMPARE(setting_flag(settings.value(QStringLiteral("help_on_start")), false), !ticked);

        // The dialog must also work without settings: the box starts unticked and clicking it has
        // nowhere to store the value. Topic 10 is the last of the 11.
        HelpDialog without(nullptr, nullptr, 10);
        without.show();
        QVERIFY(QTest::qWaitForWindowExposed(&without));
        QVERIFY(!without.show_on_start->isChecked());
        QTest::mouseClick(without.show_on_start, Qt::LeftButton);
        QVERIFY(without.page->toHtml().contains(SITE));
    }

private:
    // One folder for the whole run, removed when the test object is destroyed. Tests that need a
    // clean place in it use the round number or delete their folders first.
    QTemporaryDir dir;
    QString settings_file;
    int round = 0;
};

// Supplies main() with a QApplication, which the widgets need. The .moc file is included below it
// because the class with Q_OBJECT is declared in a source file and not in a header.
QTEST_MAIN(TestWindowLifecycle)
#include "test_window_lifecycle.moc"
