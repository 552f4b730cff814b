// Work that must survive a second window on the same board, a board.json
// replaced from outside, and the end of the desktop session.

#include "common/answers.h"
#include "common/window_parts.h"
#include "common/files.h"
#include "endsignals.h"
#include "main.h"
#include "model/fileops.h"
#include "window/dialogs.h"
#include "window/mainwindow.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QSettings>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QMenu>
#include <QTest>
#include <QToolButton>

#include <csignal>

namespace {

QStringList files_named(const QString& folder, const QString& pattern)
{
    QStringList out;
    for (const QString& name : QDir(folder).entryList({pattern}, QDir::Files))
        out << QDir(folder).filePath(name);
    return out;
}

QString scene_titles(const QString& file)
{
    const Json doc = Board::_read(file);
    QStringList titles;
    for (const Json* scene : Board::iter_scenes(doc["scenes"]))
        titles << qs(*member(*scene, "title"));
    return titles.join(QLatin1Char(','));
}

QString notes_of(const Json& doc, const QString& id)
{
    const Board board(QString(), doc);
    const Json* scene = board.scene(id);
    const Json* notes = scene ? member(*scene, "notes") : nullptr;
    return notes ? qs(*notes) : QString();
}

void write_board(const QString& file, const Json& doc)
{
    write_bytes(file, QByteArray::fromStdString(board_text(doc, 0)));
}

// A board of three scenes in `folder`, saved; its board.json.
QString board_of_three_scenes(const QString& folder)
{
    Board made = Board::open(folder);
    while (made.data["scenes"].size() < 3)
        made.add_scene();
    made.save();
    return made.path();
}

QAction* merge_copy_action(MainWindow& window)
{
    auto* button = window.findChild<QToolButton*>(QStringLiteral("boardMenu"));
    for (QAction* action : button->menu()->actions())
        if (action->text() == QStringLiteral("Merge a copy of this board..."))
            return action;
    return nullptr;
}

} // namespace

class TestSecondWriter : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    int round = 0;
    QString folder;
    std::unique_ptr<QSettings> settings;

private slots:
    void init()
    {
        folder = dir.filePath(QStringLiteral("Board %1").arg(++round));
        settings = std::make_unique<QSettings>(dir.filePath(QStringLiteral("s%1.ini").arg(round)), QSettings::IniFormat);
    }

    // Both windows change the title of one scene: the second's save finds
    // board.json changed, merges, and lists the one conflict with what to
    // keep; the merge is one undo step, and the first window's next save
    // merges the second's work in turn, asking nothing.
    void two_windows_lose_no_edit_data()
    {
        QTest::addColumn<int>("keep");
        QTest::addColumn<QString>("title");
        QTest::newRow("both, marked") << int(MergeChoice::Both)
                                      << QString::fromStdString(marked_text("From the second", "From the first", "title"));
        QTest::newRow("this window's") << int(MergeChoice::Ours) << QStringLiteral("From the second");
        QTest::newRow("the other") << int(MergeChoice::Theirs) << QStringLiteral("From the first");
    }
    void two_windows_lose_no_edit()
    {
        QFETCH(int, keep);
        QFETCH(QString, title);
        Answers answers;
        MainWindow first(folder, settings.get());
        answers.by_title[QStringLiteral("Board open in another window")] = true;
        MainWindow second(folder, settings.get());
        QCOMPARE(answers.questions.size(), 1);
        QVERIFY(answers.questions[0].startsWith(QStringLiteral("Board open in another window|This board is open in another window")));
        QVERIFY(!second.is_read_only());

        first.board()->set_title(first.open_scene_id(), QStringLiteral("From the first"));
        QVERIFY(first.save_now());
        second.board()->set_title(second.open_scene_id(), QStringLiteral("From the second"));
        second.after_change(QString());
        answers.keep = std::vector<MergeChoice>{static_cast<MergeChoice>(keep)};
        QVERIFY(second.save_now());
        QCOMPARE(answers.questions.size(), 1);
        QCOMPARE(answers.conflicts.size(), std::size_t(1));
        QCOMPARE(answers.conflicts[0].size(), std::size_t(1));
        const MergeConflict& shown = answers.conflicts[0][0];
        QCOMPARE(shown.where, QStringLiteral("Scene 1"));
        QCOMPARE(shown.key, std::string("title"));
        QCOMPARE(shown.ours, QStringLiteral("From the second"));
        QCOMPARE(shown.theirs, QStringLiteral("From the first"));
        const QString board_file = folder + QStringLiteral("/board.json");
        QVERIFY(scene_titles(board_file).startsWith(title));
        QVERIFY(files_named(folder, QStringLiteral("board.json.conflict-*")).isEmpty());
        QCOMPARE(second.statusBar()->currentMessage(), QStringLiteral("Merged changes made elsewhere"));
        QCOMPARE(ui(second).act_undo()->text(), QStringLiteral("Undo Merge changes made elsewhere"));

        // The first window's next save merges the second's work, asking nothing.
        first.board()->add_scene();
        first.after_change(QString());
        QVERIFY(first.save_now());
        QCOMPARE(answers.questions.size(), 1);
        QCOMPARE(answers.conflicts.size(), std::size_t(1));
        QVERIFY(scene_titles(board_file).startsWith(title));
        QCOMPARE(Board::_read(board_file)["scenes"].size(), second.board()->data["scenes"].size() + 1);

        // One step undoes the merge.
        ui(second).act_undo()->trigger();
        QCOMPARE(qs(*member(*second.board()->scene(second.open_scene_id()), "title")), QStringLiteral("From the second"));
    }

    // Two windows typing in different scenes: both texts survive, and
    // nobody is asked anything.
    void two_windows_typing_in_different_scenes_keep_both()
    {
        Answers answers;
        answers.yes = true;
        MainWindow first(folder, settings.get());
        MainWindow second(folder, settings.get());
        const QString one = qs(first.board()->data["scenes"][0]["id"]);
        const QString two = qs(first.board()->data["scenes"][1]["id"]);
        second.select_scene(two);
        QTest::keyClicks(ui(first).notes(), QStringLiteral("Fog on the river."));
        QVERIFY(first.save_now());
        QTest::keyClicks(ui(second).notes(), QStringLiteral("Rain at the market."));
        QVERIFY(second.save_now());
        QTest::keyClicks(ui(first).notes(), QStringLiteral(" Then sun."));
        QVERIFY(first.save_now());
        const Board saved(folder, Board::_read(folder + QStringLiteral("/board.json")));
        QCOMPARE(qs(*member(*saved.scene(one), "notes")), QStringLiteral("Fog on the river. Then sun."));
        QCOMPARE(qs(*member(*saved.scene(two), "notes")), QStringLiteral("Rain at the market."));
        QCOMPARE(answers.questions.size(), 1);
        QVERIFY(answers.conflicts.empty());
        QCOMPARE(qs(*member(*first.board()->scene(two), "notes")), QStringLiteral("Rain at the market."));
    }

    // A window left idle beside one that saved never puts its stale copy
    // back when it closes, and asks nothing.
    void an_idle_window_closes_without_putting_back_its_copy()
    {
        Answers answers;
        answers.by_title[QStringLiteral("Board open in another window")] = true;
        MainWindow first(folder, settings.get());
        auto idle = std::make_unique<MainWindow>(folder, settings.get());
        idle->show();
        first.board()->set_title(first.open_scene_id(), QStringLiteral("Newer"));
        QVERIFY(first.save_now());
        QVERIFY(idle->close());
        QCOMPARE(answers.questions.size(), 1);
        QVERIFY(scene_titles(folder + QStringLiteral("/board.json")).startsWith(QStringLiteral("Newer")));
        QVERIFY(files_named(folder, QStringLiteral("board.json.conflict-*")).isEmpty());
    }

    // Looking without changing: nothing from this window reaches the disk,
    // and letting go asks when there were changes.
    void a_second_window_may_open_read_only()
    {
        Answers answers;
        MainWindow first(folder, settings.get());
        MainWindow second(folder, settings.get());
        QVERIFY(second.is_read_only());
        QVERIFY(second.windowTitle().endsWith(QStringLiteral(" (read-only)")));
        const QByteArray before = read_bytes(folder + QStringLiteral("/board.json"));
        second.add_scene();
        QVERIFY(!second.save_now());
        QCOMPARE(second.statusBar()->currentMessage(),
                 QStringLiteral("Not saved: this board is open read-only here, because another window has it open"));
        QCOMPARE(read_bytes(folder + QStringLiteral("/board.json")), before);
        second.show();
        QVERIFY(!second.close());
        QVERIFY(answers.questions.last().startsWith(QStringLiteral("Could not save|")));

        // Once the first window lets go, the board opens for changes again.
        first.close();
        first.open_board(dir.filePath(QStringLiteral("Elsewhere %1").arg(round)));
        const int asked = answers.questions.size();
        MainWindow third(folder, settings.get());
        QVERIFY(!third.is_read_only());
        QCOMPARE(answers.questions.size(), asked);
    }

    void a_board_json_replaced_from_outside_is_never_overwritten()
    {
        Answers answers;
        MainWindow window(folder, settings.get());
        const QString board_file = folder + QStringLiteral("/board.json");
        // A sync client puts another machine's version in place.
        Board other(folder, Board::_read(board_file));
        other.data["name"] = "From the other machine";
        write_bytes(board_file, QByteArray::fromStdString(board_text(other.data, 0)));
        const qsizetype scenes = window.board()->data["scenes"].size();
        window.add_scene();
        QVERIFY(window.save_now());
        // A board is merged: both the name and the new scene are kept.
        QCOMPARE(qs(Board::_read(board_file)["name"]), QStringLiteral("From the other machine"));
        QCOMPARE(Board::_read(board_file)["scenes"].size(), static_cast<std::size_t>(scenes + 1));
        QVERIFY(answers.questions.isEmpty());
        // What is no board is never merged: the question remains, and it is
        // kept beside.
        const QByteArray theirs = "{ not a board";
        write_bytes(board_file, theirs);
        window.add_scene();
        answers.by_title[QStringLiteral("Board changed elsewhere")] = false;
        QVERIFY(window.save_now());
        const QStringList others = files_named(folder, QStringLiteral("board.json.other-*"));
        QCOMPARE(others.size(), 1);
        QCOMPARE(read_bytes(others[0]), theirs);
        // Files a sync tool leaves are not the program's business.
        write_bytes(folder + QStringLiteral("/board (conflicted copy).json"), "x");
        window.add_scene();
        QVERIFY(window.save_now());
        QCOMPARE(read_bytes(folder + QStringLiteral("/board (conflicted copy).json")), QByteArray("x"));
        QCOMPARE(answers.questions.size(), 1);
    }

    // The autosave finding board.json replaced merges off the window's
    // thread while the typing goes on: the other version's change, the text
    // typed before and the text typed after all reach the disk, nothing is
    // asked, and the copy of this window's board set beside goes once the
    // merge is saved.
    void the_autosave_merges_while_typing_goes_on()
    {
        Answers answers;
        MainWindow window(folder, settings.get());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QString board_file = folder + QStringLiteral("/board.json");
        Board other(folder, Board::_read(board_file));
        other.data["name"] = "From the other machine";
        write_bytes(board_file, QByteArray::fromStdString(board_text(other.data, 0)));
        ui(window).notes()->setFocus();
        QTest::keyClicks(ui(window).notes(), QStringLiteral("Before the merge."));
        QTRY_VERIFY_WITH_TIMEOUT(window.statusBar()->currentMessage() == QStringLiteral("Merged changes made elsewhere"), 5000);
        QTest::keyClicks(ui(window).notes(), QStringLiteral(" After it."));
        QTRY_VERIFY_WITH_TIMEOUT(read_bytes(board_file).contains("Before the merge. After it."), 5000);
        const Json saved = Board::_read(board_file);
        QCOMPARE(qs(saved["name"]), QStringLiteral("From the other machine"));
        QCOMPARE(ui(window).notes()->toPlainText(), QStringLiteral("Before the merge. After it."));
        QTRY_VERIFY_WITH_TIMEOUT(files_named(folder, QStringLiteral("board.json.conflict-*")).isEmpty(), 5000);
        QVERIFY(answers.questions.isEmpty());
        QVERIFY(window.close());
        QCOMPARE(qs(Board::_read(board_file)["name"]), QStringLiteral("From the other machine"));
    }

    // A sync service's conflict copy, chosen from the Board menu: its
    // changes join this window's own as one undo step, and what the copy
    // removed since the version both grew from goes.
    void a_copy_kept_beside_merges_in_as_one_step()
    {
        Answers answers;
        const QString board_file = board_of_three_scenes(folder);
        MainWindow window(folder, settings.get());
        const QString copy = folder + QStringLiteral("/board.sync-conflict-20261216-101010-QX7ZR2M.json");
        Json theirs = Board::_read(board_file);
        const QString one = qs(theirs["scenes"][0]["id"]);
        const QString two = qs(theirs["scenes"][1]["id"]);
        const std::size_t scenes = theirs["scenes"].size();

        // A copy holding nothing new changes nothing.
        const QString undo_before = ui(window).act_undo()->text();
        write_board(copy, theirs);
        answers.files = QStringList{copy};
        merge_copy_action(window)->trigger();
        QCOMPARE(window.statusBar()->currentMessage(),
                 QStringLiteral("Merging board.sync-conflict-20261216-101010-QX7ZR2M.json changed nothing in this board"));
        QCOMPARE(ui(window).act_undo()->text(), undo_before);

        theirs["scenes"][1]["notes"] = "Rain at the market.";
        theirs["scenes"].erase(theirs["scenes"].size() - 1);
        write_board(copy, theirs);
        window.board()->set_title(one, QStringLiteral("Harbour"));
        window.after_change(QString());
        const QString last = qs(theirs["scenes"][1]["id"]);
        answers.yes = true;
        merge_copy_action(window)->trigger();
        QCOMPARE(answers.questions.size(), 1);
        QVERIFY2(answers.questions[0].startsWith(
                     QStringLiteral("Merge a copy of this board|Merging board.sync-conflict-20261216-101010-QX7ZR2M.json also takes "
                                    "out of this board what the copy no longer has:\n\nScene 3")),
                 qPrintable(answers.questions[0]));
        QCOMPARE(window.statusBar()->currentMessage(),
                 QStringLiteral("Merged board.sync-conflict-20261216-101010-QX7ZR2M.json into this board; the copy is left as it was"));
        QCOMPARE(qs(*member(*window.board()->scene(one), "title")), QStringLiteral("Harbour"));
        QCOMPARE(notes_of(window.board()->data, two), QStringLiteral("Rain at the market."));
        QCOMPARE(window.board()->data["scenes"].size(), scenes - 1);
        QVERIFY(answers.conflicts.empty());
        QVERIFY(answers.warnings.isEmpty());
        QCOMPARE(ui(window).act_undo()->text(), QStringLiteral("Undo Merge a copy of this board"));
        ui(window).act_undo()->trigger();
        QCOMPARE(notes_of(window.board()->data, two), QString());
        QCOMPARE(window.board()->data["scenes"].size(), scenes);
        QCOMPARE(qs(*member(*window.board()->scene(one), "title")), QStringLiteral("Harbour"));
    }

    // The version both sides grew from may come from before this window:
    // the one kept when the last window let go of the board. Without it the
    // copy's removal would be lost; taken for this window's own version, the
    // scene added since would be.
    void a_copy_from_before_this_window_merges_with_the_kept_version()
    {
        Answers answers;
        {
            MainWindow first(folder, settings.get());
            first.show();
            QVERIFY(first.close());
        }
        const QString board_file = folder + QStringLiteral("/board.json");
        const Json agreed = Board::_read(board_file);
        // While no window had it, another machine added a scene, and a sync
        // service kept this machine's older edit as a copy.
        Board grown(folder, agreed);
        const QString added = grown.add_scene();
        write_board(board_file, grown.data);
        Json copy = agreed;
        const QString two = qs(copy["scenes"][1]["id"]);
        copy["scenes"][1]["notes"] = "Rain at the market.";
        copy["scenes"].erase(std::size_t(0));
        const QString copy_file = folder + QStringLiteral("/board (conflicted copy 2026-12-16).json");
        write_board(copy_file, copy);

        MainWindow second(folder, settings.get());
        answers.yes = true;
        QVERIFY(second.merge_copy(copy_file));
        QCOMPARE(answers.questions.size(), 1);
        QVERIFY(second.board()->scene(added));
        QVERIFY(!second.board()->scene(qs(agreed["scenes"][0]["id"])));
        QCOMPARE(notes_of(second.board()->data, two), QStringLiteral("Rain at the market."));
        QVERIFY(second.statusBar()->currentMessage().endsWith(QStringLiteral("into this board; the copy is left as it was")));
    }

    // This window saved after the copy went its own way: the version the
    // copy grew from is the one this window first read, and only what the
    // copy took out is asked about. Answered no, all this board has stays,
    // and the rest of the copy is merged.
    void a_copy_older_than_this_windows_saves_takes_nothing_of_its_work()
    {
        Answers answers;
        const QString board_file = board_of_three_scenes(folder);
        MainWindow window(folder, settings.get());
        Json copy = Board::_read(board_file);
        const QString two = qs(copy["scenes"][1]["id"]);
        const QString three = qs(copy["scenes"][2]["id"]);
        const QString added = window.board()->add_scene();
        window.after_change(QString());
        QVERIFY(window.save_now());
        window.board()->set_title(two, QStringLiteral("Market"));
        window.after_change(QString());
        QVERIFY(window.save_now());

        copy["scenes"][1]["notes"] = "Rain at the market.";
        copy["scenes"].erase(std::size_t(2));
        const QString copy_file = folder + QStringLiteral("/board.json.orig");
        write_board(copy_file, copy);
        QVERIFY(window.merge_copy(copy_file));
        QCOMPARE(answers.questions.size(), 1);
        QVERIFY2(answers.questions[0].contains(QStringLiteral("no longer has:\n\nScene 3")), qPrintable(answers.questions[0]));
        QVERIFY2(!answers.questions[0].contains(QStringLiteral("Scene 4")), qPrintable(answers.questions[0]));
        QVERIFY(window.board()->scene(added));
        QVERIFY(window.board()->scene(three));
        QCOMPARE(qs(*member(*window.board()->scene(two), "title")), QStringLiteral("Market"));
        QVERIFY(notes_of(window.board()->data, two).contains(QStringLiteral("Rain at the market.")));
        QCOMPARE(notes_of(window.board()->data, two), QStringLiteral("Rain at the market."));
        QCOMPARE(window.statusBar()->currentMessage(), QStringLiteral("Merged board.json.orig into this board; the copy is left as it was"));
    }

    void a_file_that_is_no_copy_changes_nothing_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("said");
        QTest::newRow("the board's own file") << QStringLiteral("board.json") << QByteArray()
                                              << QStringLiteral("board.json is this board's own file.");
        QTest::newRow("no board") << QStringLiteral("board.json.orig") << QByteArray("{ half a board")
                                  << QStringLiteral("does not hold a board that can be merged");
        QTest::newRow("a folder") << QStringLiteral("board.json.other-1") << QByteArray() << QStringLiteral("Could not read");
    }
    void a_file_that_is_no_copy_changes_nothing()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, said);
        Answers answers;
        MainWindow window(folder, settings.get());
        const QString file = QDir(folder).filePath(name);
        if (!bytes.isEmpty())
            write_bytes(file, bytes);
        else if (name != QStringLiteral("board.json"))
            QVERIFY(QDir().mkpath(file));
        const Json before = window.board()->data;
        const QString undo_before = ui(window).act_undo()->text();
        QVERIFY(!window.merge_copy(file));
        QCOMPARE(answers.warnings.size(), 1);
        QVERIFY2(answers.warnings[0].startsWith(QStringLiteral("Merge a copy of this board|")), qPrintable(answers.warnings[0]));
        QVERIFY2(answers.warnings[0].contains(said), qPrintable(answers.warnings[0]));
        QVERIFY(window.board()->data == before);
        QCOMPARE(ui(window).act_undo()->text(), undo_before);
    }

    // A save that fails when the session ends leaves the board beside it, or
    // in the per-user folder when its own folder is gone; the log says where.
    void unsaved_board_is_kept_at_the_end_data()
    {
        QTest::addColumn<bool>("folder_gone");
        QTest::newRow("beside the board") << false;
        QTest::newRow("in the per-user folder") << true;
    }
    void unsaved_board_is_kept_at_the_end()
    {
        QFETCH(bool, folder_gone);
        Answers answers;
        QFile::remove(QDir(log_dir()).filePath(QStringLiteral("error.log")));
        auto window = std::make_unique<MainWindow>(folder, settings.get());
        window->show();
        window->board()->set_title(window->open_scene_id(), QStringLiteral("Last words"));
        window->schedule_save();
        if (folder_gone)
            QVERIFY(QDir(folder).removeRecursively());
        else
            QVERIFY(QDir().mkpath(folder + QStringLiteral("/board.json.tmp")));
        window->shutdown();
        QVERIFY(!window->isVisible());
        QVERIFY(answers.questions.isEmpty());
        const QString where = folder_gone ? QDir(log_dir()).filePath(QStringLiteral("unsaved")) : folder;
        const QStringList kept = files_named(where, QStringLiteral("*board.json.unsaved-*"));
        QCOMPARE(kept.size(), 1);
        QVERIFY(scene_titles(kept[0]).startsWith(QStringLiteral("Last words")));
        const QByteArray log = read_bytes(QDir(log_dir()).filePath(QStringLiteral("error.log")));
        QVERIFY2(log.contains(kept[0].toUtf8()), log.constData());
        QVERIFY(!folder_gone || !QFileInfo::exists(folder));
    }

    // The autosave writes on its own thread: one write at a time, the newest
    // state last, and letting go of the board waits for the write in flight.
    void background_saves_keep_their_order()
    {
        Answers answers;
        auto window = std::make_unique<MainWindow>(folder, settings.get());
        window->show();
        const QString file = folder + QStringLiteral("/board.json");
        set_write_delay(300);
        window->board()->set_title(window->open_scene_id(), QStringLiteral("First"));
        window->after_change(QString());
        // The first write is in flight once the quiet time has passed.
        QTRY_VERIFY_WITH_TIMEOUT(!window->save_pending(), 2000);
        window->board()->set_title(window->open_scene_id(), QStringLiteral("Second"));
        window->after_change(QString());
        QTRY_VERIFY_WITH_TIMEOUT(!window->save_pending(), 2000);
        QTRY_VERIFY_WITH_TIMEOUT(read_bytes(file).contains("Second"), 3000);
        QVERIFY(!read_bytes(file).contains("First"));

        // Closing while a write is in flight waits for it, then writes the
        // final state.
        window->board()->set_title(window->open_scene_id(), QStringLiteral("Third"));
        window->after_change(QString());
        QTRY_VERIFY_WITH_TIMEOUT(!window->save_pending(), 2000);
        window->board()->set_title(window->open_scene_id(), QStringLiteral("Final"));
        window->after_change(QString());
        QVERIFY(window->close());
        set_write_delay(0);
        QVERIFY(read_bytes(file).contains("Final"));
        QVERIFY(read_bytes(file + QStringLiteral(".bak")).contains("Third"));
        QVERIFY(answers.questions.isEmpty());
    }

    // Steady typing reaches the disk every few seconds, not only at a pause.
    void steady_typing_is_saved_while_it_goes_on()
    {
        Answers answers;
        MainWindow window(folder, settings.get());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        ui(window).notes()->setFocus();
        QTest::keyClicks(ui(window).notes(), QStringLiteral("early words "));
        // A key every 200 ms for 5 s: never a pause of 800 ms.
        QElapsedTimer typing;
        typing.start();
        bool saved_while_typing = false;
        while (typing.elapsed() < 5000) {
            QTest::keyClick(ui(window).notes(), Qt::Key_X);
            QTest::qWait(200);
            saved_while_typing = saved_while_typing || read_bytes(folder + QStringLiteral("/board.json")).contains("early words");
        }
        QVERIFY(saved_while_typing);
        QVERIFY(window.close());
    }

    // Last: the end signals stay taken for the rest of the process. A session
    // manager's SIGHUP right after its SIGTERM, while the slow save that the
    // first started runs, is ignored: the process lives to finish the save.
    void sigterm_after_typing_keeps_the_text()
    {
#ifndef Q_OS_UNIX
        QSKIP("no such signals here");
#else
        Answers answers;
        MainWindow window(folder, settings.get());
        set_write_delay(300);
        watch_end_signals(&window, [&window] {
            ::raise(SIGHUP);
            window.shutdown();
            ::raise(SIGTERM);
        });
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        ui(window).notes()->setFocus();
        QTest::keyClicks(ui(window).notes(), QStringLiteral("typed just now"));
        QTest::qWait(100);
        QVERIFY(window.save_pending());
        ::raise(SIGTERM);
        QTRY_VERIFY_WITH_TIMEOUT(!window.isVisible(), 4000);
        set_write_delay(0);
        QVERIFY(read_bytes(folder + QStringLiteral("/board.json")).contains("typed just now"));
        QVERIFY(answers.questions.isEmpty());
#endif
    }
};

QTEST_MAIN(TestSecondWriter)
#include "test_second_writer.moc"
