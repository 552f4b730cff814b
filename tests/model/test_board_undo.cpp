/*
 * Drives the undo history of Board and compares whole documents by their JSON dump. Structural
 * edits such as add_scene put a snapshot on undo_stack themselves; set_title, set_notes and
 * set_prompt do not, and need a checkpoint() before them to be undoable. Undo moves a step over to
 * redo_stack and redo moves it back, while is_clean() tells whether the board stands at the place
 * in that history that was last saved. Tests that save open a temporary folder; the others work on
 * a bare path in memory.
 */
#include "model/board.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestBoardUndo : public QObject
{
    Q_OBJECT

private slots:
    void hundred_steps_are_kept()
    {
        Board board(QStringLiteral("/boards/Undo"));
        const std::string start = board.data.dump();
        // states[i] is the document after i changes, with the untouched board at 0.
        std::vector<std::string> states{start};
        for (int i = 0; i < 101; ++i) {
            board.add_scene(0);
            states.push_back(board.data.dump());
        }
        // 101 changes against a limit of 100: the oldest snapshot, the untouched board, has been
        // dropped.
        QCOMPARE(board.undo_stack.size(), 100u);
        for (int i = 100; i >= 1; --i) {
            QVERIFY(board.undo());
            QCOMPARE(board.data.dump(), states[static_cast<std::size_t>(i)]);
            // A step only changes sides, so both stacks together keep holding 100.
            QCOMPARE(board.undo_stack.size() + board.redo_stack.size(), 100u);
        }
        QVERIFY(!board.undo());
        // The last undo stopped at states[1]; the start can no longer be reached.
        QVERIFY(board.data.dump() != start);
        // Redo sets out from states[1], so it gives states[2] first and states[101] last.
        for (int i = 2; i <= 101; ++i) {
            QVERIFY(board.redo());
            QCOMPARE(board.data.dump(), states[static_cast<std::size_t>(i)]);
        }
        QVERIFY(!board.redo());
    }

    void new_change_clears_redo()
    {
        Board board(QStringLiteral("/boards/Undo"));
        board.add_scene();
        const std::string after_first = board.data.dump();
        board.add_scene();
        QVERIFY(board.undo());
        QCOMPARE(board.data.dump(), after_first);
        QCOMPARE(board.redo_stack.size(), 1u);
        board.add_scene();
        QVERIFY(board.redo_stack.empty());
        QVERIFY(!board.redo());
    }

    // A run of typing in one field of one scene is one step, typing in
    // another field between included; another change, an undo or the end of
    // the run ends it. Each step keeps the name Undo and Redo show.
    void steps_are_named_and_typing_runs_merge()
    {
        Board board(QStringLiteral("/boards/Undo"));
        const QString sid = board.first_scene();
        // Field and scene id form the key that decides whether typing merges. The text goes into
        // the notes whatever the field, so a "prompt" step can be followed in the notes as well.
        const auto type = [&](const char* field, const QString& scene, const QString& text) {
            board.checkpoint(QStringLiteral("Typing in the notes"), QLatin1String(field) + QLatin1Char(':') + scene);
            board.set_notes(scene, text);
        };
        type("notes", sid, QStringLiteral("a"));
        type("notes", sid, QStringLiteral("ab"));
        QCOMPARE(board.undo_stack.size(), 1u);
        type("prompt", sid, QStringLiteral("wide"));
        // The notes run is still open after the prompt was typed in, so this adds no third step.
        type("notes", sid, QStringLiteral("abc"));
        QCOMPARE(board.undo_stack.size(), 2u);
        const QString part = qs((*board.scene(sid))["children"][0]["id"]);
        type("notes", part, QStringLiteral("other scene"));
        QCOMPARE(board.undo_stack.size(), 3u);
        // Closes the run for this key; the same key right after it starts a new step.
        board.end_merge(QStringLiteral("notes:") + part);
        type("notes", part, QStringLiteral("other scene, again"));
        QCOMPARE(board.undo_stack.size(), 4u);
        board.add_scene();
        QCOMPARE(board.undo_text(), QStringLiteral("Add scene"));
        QVERIFY(board.undo());
        QCOMPARE(board.redo_text(), QStringLiteral("Add scene"));
        QCOMPARE(board.undo_text(), QStringLiteral("Typing in the notes"));
        // An undo ends the run too: typing on is a new step, not a change
        // hidden inside the step before.
        type("notes", part, QStringLiteral("after undo"));
        // The undo above left 4 steps, and this one makes 5 although its key was used before.
        QCOMPARE(board.undo_stack.size(), 5u);
        QVERIFY(board.undo());
        QCOMPARE(qs((*board.scene(part))["notes"]), QStringLiteral("other scene, again"));
        // These three undos take back the second text in the part, its first text, and the
        // "prompt" step. That last snapshot was taken before "wide" was typed, so the notes read
        // "ab", not "abc".
        QVERIFY(board.undo());
        QVERIFY(board.undo());
        QVERIFY(board.undo());
        QCOMPARE(qs((*board.scene(sid))["notes"]), QStringLiteral("ab"));
        QVERIFY(board.undo());
        QCOMPARE(qs((*board.scene(sid))["notes"]), QString());
        QVERIFY(!board.undo());
        QCOMPARE(board.undo_text(), QString());
    }

    // The saved state is known by its place in the history: undoing back to
    // it is saved again, and typing merged into it, or a new branch after
    // undoing past it, is not.
    void the_saved_state_is_found_again_by_undo_and_redo()
    {
        QTemporaryDir dir;
        Board board = Board::open(dir.path());
        QVERIFY(board.is_clean());
        board.add_scene();
        QVERIFY(!board.is_clean());
        board.save();
        QVERIFY(board.is_clean());
        QVERIFY(board.undo());
        QVERIFY(!board.is_clean());
        QVERIFY(board.redo());
        QVERIFY(board.is_clean());
        const QString sid = board.first_scene();
        board.checkpoint(QStringLiteral("Typing in the notes"), QStringLiteral("notes:") + sid);
        board.set_notes(sid, QStringLiteral("x"));
        board.save();
        // Same key as before the save, so the typing merges and the history gets no longer. The
        // length of undo_stack alone could not show that the board has changed.
        board.checkpoint(QStringLiteral("Typing in the notes"), QStringLiteral("notes:") + sid);
        board.set_notes(sid, QStringLiteral("xy"));
        QVERIFY(!board.is_clean());
        board.save();
        QVERIFY(board.undo());
        // The new scene brings the history back to the length it had at the save, but on another
        // branch: the saved state went with the redo steps, and the undo below does not find it
        // either.
        board.add_scene();
        QVERIFY(!board.is_clean());
        QVERIFY(board.undo());
        QVERIFY(!board.is_clean());
        // A write taken before a change and finished after it leaves the
        // board unsaved.
        board.add_scene();
        // The job holds the board as it is now, with one scene fewer than when finish_save() runs.
        // That earlier place is what gets marked as saved, so a single undo makes the board clean.
        SaveJob job = board.prepare_save();
        board.add_scene();
        board.finish_save(Board::write_save(job));
        QVERIFY(!board.is_clean());
        QVERIFY(board.undo());
        QVERIFY(board.is_clean());
    }

    void snapshot_is_independent()
    {
        Board board(QStringLiteral("/boards/Undo"));
        Json& first = board.data["scenes"][0];
        first["pictures"] = Json::array({"x"});
        first["title"] = "Before";
        const std::string before = board.data.dump();
        board.checkpoint();
        // Looked up again after the checkpoint, since a reference from before it may lead into
        // storage the snapshot now shares.
        Json& live = board.data["scenes"][0];
        live["title"] = "After";
        live["pictures"].push_back("y");
        // The edits reach different depths, a string, an array, a nested part and the library, so
        // a copy that is only shallow would show.
        live["children"][0]["notes"] = "changed deep down";
        board.data["library"]["assets"].push_back("z");
        QCOMPARE(board.undo_stack.back().document.dump(), before);
        QVERIFY(board.undo());
        QCOMPARE(board.data.dump(), before);
        QVERIFY(board.redo());
        QCOMPARE(qs(board.data["scenes"][0]["title"]), QStringLiteral("After"));
        // A second round trip: redo has to bring back the edited document again, not just the
        // first time.
        QVERIFY(board.undo());
        QVERIFY(board.redo());
        QCOMPARE(qs(board.data["scenes"][0]["children"][0]["notes"]), QStringLiteral("changed deep down"));
    }

    // Snapshots share storage with the live document; no operation may reach
    // into a snapshot while it changes the document.
    void every_operation_leaves_snapshots_intact()
    {
        QTemporaryDir dir;
        Board board = Board::open(dir.path());
        std::vector<std::string> taken;
        // taken[i] is the document just before step i, which is what undo_stack[i] must hold. All
        // snapshots are compared after every operation, so damage to an old one is reported under
        // the operation that did it. The sizes must match too: each recorded operation adds
        // exactly one step.
        const auto check = [&](const char* step) {
            QCOMPARE(board.undo_stack.size(), taken.size());
            for (std::size_t i = 0; i < taken.size(); ++i)
                QVERIFY2(board.undo_stack[i].document.dump() == taken[i], step);
        };
        const auto record = [&] { taken.push_back(board.data.dump()); };
        const QString one = qs(board.data["scenes"][0]["id"]);
        const QString part = qs(board.data["scenes"][0]["children"][1]["id"]);

        record();
        const QString three = board.add_scene();
        check("add_scene");
        record();
        const QString inner = board.add_subscene(part, true);
        check("add_subscene");
        record();
        board.add_subscene(inner);
        check("add_subscene beside");
        record();
        QVERIFY(board.move_scene(part, 1));
        check("move_scene");
        record();
        // The setters take no snapshot, so this one covers all three edits as a single step.
        board.checkpoint();
        board.set_title(inner, QStringLiteral("Inner"));
        board.set_notes(inner, QStringLiteral("notes"));
        board.set_prompt(one, QStringLiteral("prompt"));
        check("text edits");
        record();
        QVERIFY(board.delete_scene(three));
        check("delete_scene");

        QDir(dir.path()).mkpath(QStringLiteral("pics"));
        for (const char* name : {"a.png", "b.png", "c.png"}) {
            QFile file(dir.filePath(QStringLiteral("pics/") + QLatin1String(name)));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        record();
        // Given a folder, add_files takes in the three files in it as one step.
        QCOMPARE(board.add_files(QStringLiteral("unsorted"), {dir.filePath(QStringLiteral("pics"))}), 3);
        check("add_files");
        const QStringList tray = board.container_ids(QStringLiteral("unsorted"));
        record();
        // The first two pictures go to the main place of the part and the third to its assets row,
        // so the later steps have both kinds to work on.
        QVERIFY(board.move(QStringLiteral("unsorted"), QStringLiteral("main:") + part, tray.mid(0, 2)));
        check("move to main");
        record();
        QVERIFY(board.move(QStringLiteral("unsorted"), QStringLiteral("slot:%1:assets").arg(part), tray.mid(2)));
        check("move to a row");
        record();
        // Source and target are the same container: the second picture moves to the front.
        QVERIFY(board.move(QStringLiteral("scene:") + part, QStringLiteral("scene:") + part, tray.mid(1, 1), 0));
        check("reorder");
        record();
        board.set_main(part, tray[2], QStringLiteral("slot:%1:assets").arg(part));
        check("set_main");
        record();
        board.clear_main(part);
        check("clear_main");
        record();
        board.rename_pic(tray[0], QStringLiteral("renamed"));
        check("rename_pic");
        record();
        board.remove(QStringLiteral("scene:") + part, tray);
        check("remove");
        record();
        const QString area = board.add_category(QStringLiteral("Props"));
        check("add_category");
        record();
        QVERIFY(board.rename_category(area, QStringLiteral("Things")));
        check("rename_category");
        record();
        QVERIFY(board.remove_category(QStringLiteral("backgrounds")));
        check("remove_category");
        board.save();
        // No record() before this: saving must neither add a step nor touch a snapshot.
        check("save");
        QVERIFY(board.undo());
        QVERIFY(board.undo());
        // Two undone steps leave undo_stack, so their dumps go too, and the rest must still match.
        taken.resize(taken.size() - 2);
        check("undo");
        record();
        board.add_scene();
        check("add_scene after undo");
        board.redo_stack.clear();
        // Dropping the oldest snapshot and all redo steps frees storage the others may share.
        // taken loses its first entry as well, to stay in line with the stack.
        board.undo_stack.pop_front();
        taken.erase(taken.begin());
        check("dropping snapshots");
        QVERIFY(board.data.dump() != taken.back());
    }

    void repairs_and_saves_are_not_undoable()
    {
        QTemporaryDir dir;
        {
            Board board = Board::open(dir.path());
            // A string where the tabs belong. It has to be put right by the save or the next
            // opening without leaving a step to undo; the last line expects three tabs again.
            board.data["library_tabs"] = "broken";
            board.save();
            QVERIFY(board.undo_stack.empty());
        }
        Board board = Board::open(dir.path());
        QVERIFY(board.undo_stack.empty());
        board.set_title(qs(board.data["scenes"][0]["id"]), QStringLiteral("no snapshot"));
        QVERIFY(!board.undo());
        // An explicit checkpoint counts as a step even with no edit before the next one, so
        // together with the snapshot of add_scene there are two undos and no third.
        board.checkpoint();
        board.add_scene();
        QVERIFY(board.undo());
        QVERIFY(board.undo());
        QVERIFY(!board.undo());
        QCOMPARE(board.data["library_tabs"].size(), 3u);
    }
};

QTEST_GUILESS_MAIN(TestBoardUndo)
#include "test_board_undo.moc"
