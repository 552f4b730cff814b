/*
 * Drives a real MainWindow through its scene view: the scene list, the title, notes, prompt and
 * duration fields, the rows of scene buttons, and the undo steps behind them. Each test gets its
 * own window, settings file and board folder, while dialogs are replaced by functions that log the
 * question and answer from answer_yes and typed. Tests act by keys, clicks or window calls, then
 * compare the widgets with the board's JSON and its undo_stack. Updates that may arrive late are
 * awaited with the QTRY macros, and changes made straight on the board are followed by refresh_all
 * where the widgets must show them.
 */
#include "theme.h"
#include "common/events.h"
#include "common/window_parts.h"
#include "model/timing.h"
#include "widgets/picgrid.h"
#include "widgets/scenestrip.h"
#include "widgets/subscenes.h"
#include "widgets/scenetree.h"
#include "window/dialogs.h"
#include "window/mainwindow.h"
#include "window/limits.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QSettings>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <functional>

namespace {

// Counts the paints a widget gets.
class PaintCount : public QObject
{
public:
    // Runs on until a test sets it back to 0, so a check covers the paints since the last reset.
    int paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        // The event is passed on, not swallowed, so the watched widget still paints as usual.
        return QObject::eventFilter(watched, event);
    }
};

// Separators are listed as "--", so an expected list pins down the grouping of a menu as well as
// its entries.
QStringList texts(const QMenu* menu)
{
    QStringList out;
    for (const QAction* action : menu->actions())
        out << (action->isSeparator() ? QStringLiteral("--") : action->text());
    return out;
}

} // namespace

// The tests lean on what a new board holds: Scene 1 with parts 1a to 1e, Scene 2 with parts 2a to
// 2e, Scene 1 open and no undo steps. Only the ten parts count as shots, and at the default of 3s
// each they run 30s.
class TestSceneView : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // One test object serves all the tests, so answers and logged questions left by the
        // previous one are cleared here.
        questions.clear();
        answer_yes = true;
        typed = std::nullopt;
        Dialogs& d = *answering;
        // Warnings are dropped without a trace in questions, so a test cannot check for them
        // there.
        d.warn = [](QWidget*, const QString&, const QString&) {};
        d.ask = [this](QWidget*, const QString& title, const QString& text) {
            // Logged as title|text, while the text dialog below logs label|initial value; the
            // tests compare these joined strings.
            questions << title + QLatin1Char('|') + text;
            return answer_yes;
        };
        d.text = [this](QWidget*, const QString&, const QString& label, const QString& initial) {
            questions << label + QLatin1Char('|') + initial;
            // An empty optional stands for a cancelled dialog, which differs from an empty string:
            // that one is a name typed and accepted.
            return typed;
        };
        // The number goes up here and is reused on the next line, so the first test gets s1.ini
        // with Board1. The temporary folder is shared by all tests, and the number keeps their
        // files apart.
        settings = std::make_unique<QSettings>(dir.filePath(QStringLiteral("s%1.ini").arg(++round)), QSettings::IniFormat);
        window = std::make_unique<MainWindow>(dir.filePath(QStringLiteral("Board%1").arg(round)), settings.get());
        window->show();
        // Key presses, clicks and paint checks need a window that is really on screen.
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }
    // The window was given a raw pointer to the settings, so it has to go before init replaces
    // them.
    void cleanup() { window.reset(); }

    // Undo and Redo say which step they would take back or again; the
    // toolbar's buttons keep their short names.
    void undo_and_redo_name_their_step()
    {
        typed = QStringLiteral("Bridge");
        window->rename_scene(window->open_scene_id());
        QAction* undo = ui(window).act_undo();
        QAction* redo = ui(window).act_redo();
        // The action's text is refreshed after the rename returns, hence the wait; once it has
        // arrived, the tooltip and Redo can be compared directly.
        QTRY_COMPARE(undo->text(), QStringLiteral("Undo Rename scene"));
        QCOMPARE(undo->toolTip(), QStringLiteral("Undo Rename scene (Ctrl+Z)"));
        QCOMPARE(redo->text(), QStringLiteral("Redo"));
        auto* bar = window->findChild<QToolBar*>();
        QVERIFY(bar);
        // The button is looked up through its action because the two texts must differ: the action
        // says "Undo Rename scene" while the button stays at "Undo".
        auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(undo));
        QVERIFY(button);
        QCOMPARE(button->text(), QStringLiteral("Undo"));
        window->undo();
        QTRY_COMPARE(redo->text(), QStringLiteral("Redo Rename scene"));
        QCOMPARE(undo->text(), QStringLiteral("Undo"));
        // The rename was the only step, so with it taken back nothing is left to undo.
        QVERIFY(!undo->isEnabled());
        // New typing after an undo makes a step of its own, and Undo takes that step's name.
        QTest::keyClicks(ui(window).title_edit(), QStringLiteral("x"));
        QTRY_COMPARE(undo->text(), QStringLiteral("Undo Typing in the title"));
    }

    // The scenes row follows an undo of typing in the title, though typing
    // renamed its button without rebuilding the row.
    void the_scenes_row_follows_an_undo_of_typing()
    {
        // Finds the open scene's button afresh on each call, since a rebuilt row may hold
        // different buttons. No match gives an empty string, which is why the check after the undo
        // also asks for a text that is not empty; otherwise a missing button would pass.
        const auto shown = [this] {
            for (QToolButton* button : ui(window).scenes_layout()->parentWidget()->findChildren<QToolButton*>())
                if (auto* part = qobject_cast<PartButton*>(button); part && part->sid == window->open_scene_id())
                    return part->text();
            return QString();
        };
        QTest::keyClicks(ui(window).title_edit(), QStringLiteral("Bridge"));
        // No waiting here: typing has to rename the button at once.
        QVERIFY(shown().contains(QStringLiteral("Bridge")));
        window->undo();
        QTRY_VERIFY(!shown().isEmpty() && !shown().contains(QStringLiteral("Bridge")));
        window->redo();
        QTRY_VERIFY(shown().contains(QStringLiteral("Bridge")));
    }

    void typing_is_one_step_per_run()
    {
        Board& board = *window->board();
        QTest::mouseClick(ui(window).title_edit(), Qt::LeftButton);
        QTest::keyClicks(ui(window).title_edit(), QStringLiteral("Bridge"));
        // Six key presses without a break make a single step.
        QCOMPARE(board.undo_stack.size(), 1u);
        QCOMPARE(board.display_name(window->open_scene_id()), QStringLiteral("Scene 1 - Bridge"));
        QCOMPARE(ui(window).tree()->index_for(window->open_scene_id()).data().toString(), QStringLiteral("Scene 1 - Bridge"));
        // Return ends the run, so the "!" that follows becomes a second step although it goes into
        // the same field.
        QTest::keyClick(ui(window).title_edit(), Qt::Key_Return);
        QTest::keyClicks(ui(window).title_edit(), QStringLiteral("!"));
        QCOMPARE(board.undo_stack.size(), 2u);

        // Notes, then prompt, then notes again: two steps.
        QTest::mouseClick(ui(window).notes()->viewport(), Qt::LeftButton);
        QTest::keyClicks(ui(window).notes(), QStringLiteral("Fog"));
        QTest::mouseClick(ui(window).prompt()->viewport(), Qt::LeftButton);
        QTest::keyClicks(ui(window).prompt(), QStringLiteral("wide"));
        QTest::mouseClick(ui(window).notes()->viewport(), Qt::LeftButton);
        QTest::keyClicks(ui(window).notes(), QStringLiteral(" rolls"));
        // Two steps come from the title and one each from notes and prompt. Going back to the
        // notes adds no fifth: " rolls" belongs to the step begun by the prompt.
        QCOMPARE(board.undo_stack.size(), 4u);
        QCOMPARE(qs((*board.scene(window->open_scene_id()))["notes"]), QStringLiteral("Fog rolls"));

        // The first undo takes back the prompt and the notes typed after it.
        window->undo();
        QTRY_COMPARE(ui(window).prompt()->toPlainText(), QString());
        // The prompt's step was recorded when the notes already read "Fog", so that is what comes
        // back, without " rolls".
        QCOMPARE(ui(window).notes()->toPlainText(), QStringLiteral("Fog"));
        window->undo();
        QTRY_COMPARE(ui(window).notes()->toPlainText(), QString());
        QCOMPARE(ui(window).title_edit()->text(), QStringLiteral("Bridge!"));
        // The third undo removes only the "!", as Return had split the title's typing in two. One
        // of the four steps is now left.
        window->undo();
        QTRY_COMPARE(ui(window).title_edit()->text(), QStringLiteral("Bridge"));
        QCOMPARE(window->statusBar()->currentMessage(), QStringLiteral("Undone"));

        // Opening another scene and coming back starts new steps.
        const QString first = window->open_scene_id();
        const QString part = qs(board.data["scenes"][0]["children"][0]["id"]);
        window->open_scene(part);
        QCOMPARE(ui(window).scene_label()->text(), QStringLiteral("Scene 1a"));
        window->open_scene(first);
        QTest::keyClicks(ui(window).title_edit(), QStringLiteral("x"));
        // One step was left after the three undos. Leaving the scene ended the old run, so the "x"
        // makes it 2 instead of joining "Bridge".
        QCOMPARE(board.undo_stack.size(), 2u);
    }

    void open_scene_fills_the_view()
    {
        Board& board = *window->board();
        const QString b = qs(board.data["scenes"][0]["children"][1]["id"]);
        // Setters called on the board itself record no undo step; those come from edits made
        // through the window.
        board.set_title(b, QStringLiteral("Bridge"));
        board.set_notes(b, QStringLiteral("n"));
        window->refresh_all();
        window->select_scene(b);
        QCOMPARE(window->open_scene_id(), b);
        QCOMPARE(ui(window).scene_label()->text(), QStringLiteral("Scene 1b"));
        QCOMPARE(ui(window).title_edit()->text(), QStringLiteral("Bridge"));
        QCOMPARE(ui(window).notes()->toPlainText(), QStringLiteral("n"));
        // Filling the fields from the board must not pass for typing, or merely opening a scene
        // would add a step.
        QVERIFY(board.undo_stack.empty());
        QCOMPARE(ui(window).slot_grids().size(), 3u);
        // Container names carry the scene's id, so each grid has to be pointed at the new scene
        // when another one opens.
        QCOMPARE(ui(window).slot_grids()[0].second->container(), QStringLiteral("slot:%1:backgrounds").arg(b));
        QCOMPARE(ui(window).slot_grids()[0].second->empty_text(),
                 QStringLiteral("Drop the backgrounds for Scene 1b here, or click one in the Backgrounds tab"));
        QCOMPARE(ui(window).scene_grid()->container(), QStringLiteral("scene:") + b);
        // 1b has no parts, so the heading above them is hidden; opening Scene 1 below brings it
        // back with that scene's number.
        QVERIFY(ui(window).sub_heading()->isHidden());
        window->open_scene(qs(board.data["scenes"][0]["id"]));
        QCOMPARE(ui(window).sub_heading()->text(), QStringLiteral("SUB-SCENES OF SCENE 1"));
        QVERIFY(!ui(window).sub_heading()->isHidden());
    }

    void scene_list_items()
    {
        window->refresh_all();
        SceneTree* tree = ui(window).tree();
        // The entries helper indents by two spaces for each level, so the list shows depth as well
        // as order.
        QCOMPARE(entries(tree), (QStringList{"Scene 1", "  1a", "  1b", "  1c", "  1d", "  1e", "Scene 2", "  2a",
                                             "  2b", "  2c", "  2d", "  2e"}));
        const QModelIndex one = tree->model()->index(0, 0);
        QCOMPARE(one.data(Qt::ToolTipRole).toString(), QStringLiteral("Scene 1\n0 picture(s), no main picture yet"));
        // With no main picture the path is empty, which is the case the placeholder check below
        // depends on.
        QCOMPARE(one.data(PATH).toString(), QString());
        QCOMPARE(one.data(SceneTree::FOLD).toInt(), int(SceneTree::PARTS_SHOWN));
        // Icons are painted from the entry's picture path: a scene without one
        // shows the empty placeholder, filled with the panel colour (looked at
        // on an entry that is not selected, which would tint it).
        const QImage painted = tree->viewport()->grab().toImage();
        // Rows run flat through the list: row 0 is Scene 1, rows 1 to 5 are its parts, so row 6 is
        // Scene 2, which is not selected.
        const QRect cell = tree->visualRect(tree->model()->index(6, 0));
        bool empty_shown = false;
        // Walks along the middle of the entry over its first 90 pixels and stops at the first one
        // in the panel colour, so the test does not depend on the placeholder's exact position.
        for (int x = cell.left(); x < cell.left() + 90 && !empty_shown; ++x)
            empty_shown = painted.pixelColor(x, cell.center().y()).name() == QString::fromLatin1(PANEL2);
        QVERIFY(empty_shown);
        QCOMPARE(tree->currentIndex(), one);

        // A click on an entry opens its scene; a click on a branch's arrow
        // folds it and opens nothing.
        const QString c = qs(window->board()->data["scenes"][0]["children"][2]["id"]);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->entry_rect(c).center());
        QCOMPARE(window->open_scene_id(), c);
        QCOMPARE(ui(window).scene_label()->text(), QStringLiteral("Scene 1c"));
        const QString two = qs(window->board()->data["scenes"][1]["id"]);
        // This point near the entry's top left corner lies on the fold arrow, whereas the centre
        // used above lies on the entry itself.
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->entry_rect(two).topLeft() + QPoint(8, 10));
        QCOMPARE(window->open_scene_id(), c);
        QVERIFY(window->is_collapsed(two));
        // Scene 2's five parts are gone from the 12 entries, leaving 7; the second click on the
        // arrow brings back all 12.
        QCOMPARE(entries(tree).size(), 7);
        QCOMPARE(tree->index_for(two).data(SceneTree::FOLD).toInt(), int(SceneTree::FOLDED));
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->entry_rect(two).topLeft() + QPoint(8, 10));
        QCOMPARE(entries(tree).size(), 12);
    }

    // Keys walk the list as they walk any tree.
    void scene_list_keys()
    {
        window->refresh_all();
        SceneTree* tree = ui(window).tree();
        tree->setFocus();
        const QString one = qs(window->board()->data["scenes"][0]["id"]);
        const QString b = qs(window->board()->data["scenes"][0]["children"][1]["id"]);
        QCOMPARE(tree->current_id(), one);
        // On a scene whose parts are shown, Right steps to the first part. Down then goes from 1a
        // to 1b, and Left returns from a part to its scene.
        QTest::keyClick(tree, Qt::Key_Right);
        QCOMPARE(window->open_scene_id(), qs(window->board()->data["scenes"][0]["children"][0]["id"]));
        QTest::keyClick(tree, Qt::Key_Down);
        QCOMPARE(window->open_scene_id(), b);
        QTest::keyClick(tree, Qt::Key_Left);
        QCOMPARE(window->open_scene_id(), one);
        // Already on the scene, Left has no parent to go to and folds the branch instead.
        QTest::keyClick(tree, Qt::Key_Left);
        QVERIFY(window->is_collapsed(one));
        // With 1a to 1e folded away, the next entry down is Scene 2.
        QTest::keyClick(tree, Qt::Key_Down);
        QCOMPARE(tree->currentIndex().data().toString(), QStringLiteral("Scene 2"));
        QTest::keyClick(tree, Qt::Key_Up);
        // On a folded scene, Right only unfolds it, so the open scene stays the same; a second
        // press would be needed to enter the parts.
        QTest::keyClick(tree, Qt::Key_Right);
        QVERIFY(!window->is_collapsed(one));
        QCOMPARE(window->open_scene_id(), one);
    }

    // Whatever the change, the list shows the board's scenes in order, parts
    // under their scene and folded branches without them; the open scene is the
    // current entry unless it is folded away.
    void scene_list_follows_every_change_data()
    {
        QTest::addColumn<QString>("change");
        for (const char* change : {"add scene", "add part", "part inside", "move up", "move down", "delete scene",
                                   "delete part", "fold open scene", "fold other", "title", "rebuild", "open board"})
            QTest::newRow(change) << QString::fromLatin1(change);
    }

    void scene_list_follows_every_change()
    {
        QFETCH(QString, change);
        Board& board = *window->board();
        window->refresh_all();
        SceneTree* tree = ui(window).tree();
        // Checks the model's own rules whenever it signals a change and reports a breach as a test
        // failure, even if the final list looks right.
        QAbstractItemModelTester tester(tree->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        const QString one = qs(board.data["scenes"][0]["id"]);
        const QString two = qs(board.data["scenes"][1]["id"]);
        const QString b = qs(board.data["scenes"][0]["children"][1]["id"]);
        // With Scene 2 folded and 1b open, the changes meet both kinds of branch. Because of this
        // start, "fold other" has to unfold, while "fold open scene" hides the current entry.
        tree->set_folded(two, true);
        window->open_scene(b);
        const auto step = [&] {
            if (change == QLatin1String("add scene"))
                window->add_scene();
            else if (change == QLatin1String("add part"))
                window->add_subscene();
            else if (change == QLatin1String("part inside"))
                window->add_subscene(true);
            else if (change == QLatin1String("move up"))
                window->move_scene(-1);
            else if (change == QLatin1String("move down"))
                window->move_scene(1);
            else if (change == QLatin1String("delete scene"))
                board.delete_scene(one);
            else if (change == QLatin1String("delete part"))
                window->delete_scene();
            else if (change == QLatin1String("fold open scene"))
                tree->set_folded(one, true);
            else if (change == QLatin1String("fold other"))
                tree->set_folded(two, false);
            else if (change == QLatin1String("title"))
                board.set_title(two, QStringLiteral("Harbour"));
            else if (change == QLatin1String("rebuild"))
                tree->rebuild();
            else if (change == QLatin1String("open board")) {
                // Every record in new storage, as after reading the file again.
                board.checkpoint(QStringLiteral("read again"));
                // Content and ids stay equal, so this finds only what still relies on the address
                // of an old record.
                board.data = Json::parse(board.data.dump());
            }
            // Some changes above go straight to the board, such as "title" and "delete scene", so
            // the window has to be told to catch up.
            window->refresh_all();
        };
        // Works out the expected list from the board's JSON alone, depth first, so the tree's own
        // bookkeeping cannot vouch for itself.
        const auto agrees = [&] {
            QStringList expected;
            const std::function<void(const Json&, int)> walk = [&](const Json& scene, int depth) {
                const QString sid = id_of(scene);
                expected << QString(depth * 2, QLatin1Char(' ')) + sid;
                // The scene itself is already listed at this point; folding leaves out only what
                // lies below it.
                if (window->is_collapsed(sid))
                    return;
                if (const Json* children = children_of(scene))
                    for (const Json& child : *children)
                        walk(child, depth + 1);
            };
            // Reading through a const reference keeps the check from changing the board it checks.
            for (const Json& scene : std::as_const(board.data)["scenes"])
                walk(scene, 0);
            // Entries are compared by id and not by text, so two scenes that swapped places cannot
            // pass merely because their numbers look right.
            QCOMPARE(entries(tree, PID), expected);
            QCOMPARE(tree->currentIndex(), tree->index_for(window->open_scene_id()));
            // The running time, counted again only for the records that
            // changed, is what counting the whole board says.
            QCOMPARE(ui(window).running_time()->text(),
                     QStringLiteral("Running time %1, %2 shot(s)")
                         .arg(format_duration(running_time(board), TimeUnit::Seconds, 24))
                         .arg(sequence_of(board).size()));
        };
        step();
        agrees();
        // A failed QCOMPARE inside the lambda returns from the lambda only, so the test has to ask
        // here whether to stop.
        if (QTest::currentTestFailed())
            return;
        // A change such as "title" records no step, so there is nothing to take back; the list
        // must agree with the board even then.
        window->undo();
        window->refresh_all();
        agrees();
        window->redo();
        window->refresh_all();
        agrees();
    }

    // The open shot's duration is typed in any unit, shown back in the
    // chosen one, is one undo step, and what is no duration is refused with
    // a sentence while the old value stays.
    void duration_field_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        // This is the status bar's message. The next two columns hold the number of new undo steps
        // and the running time of the whole board afterwards.
        QTest::addColumn<QString>("said");
        QTest::addColumn<int>("steps");
        QTest::addColumn<QString>("running");
        // The other nine shots keep 3s each, so 27 + 2.5 gives 29.5s. The next row reaches the
        // same value from frames: 60 at 24 per second is 2.5s.
        QTest::newRow("seconds") << "2.5" << "2.5s" << "Scene 1a lasts 2.5s" << 1 << "Running time 29.5s, 10 shot(s)";
        QTest::newRow("frames") << "60f" << "2.5s" << "Scene 1a lasts 2.5s" << 1 << "Running time 29.5s, 10 shot(s)";
        // The last part of the timecode counts frames, so this is four seconds and none over: 27 +
        // 4 gives 31s.
        QTest::newRow("timecode") << "00:00:04:00" << "4s" << "Scene 1a lasts 4s" << 1 << "Running time 31s, 10 shot(s)";
        // Typing the default is still an edit: the shot gets a duration of its own and a step is
        // recorded, though the total stays at 30s.
        QTest::newRow("the default typed") << "3" << "3s" << "Scene 1a lasts 3s" << 1 << "Running time 30s, 10 shot(s)";
        QTest::newRow("no duration") << "soon" << ""
                                     << "\"soon\" is not a duration. Type seconds (2.5), frames (60f) or a timecode "
                                        "(00:00:02:12)."
                                     << 0 << "Running time 30s, 10 shot(s)";
        // Zero can be read as a duration but is refused with a different sentence. As with "soon",
        // the field goes back to empty because the shot had no duration of its own.
        QTest::newRow("zero") << "0" << "" << "A shot must last longer than zero." << 0 << "Running time 30s, 10 shot(s)";
    }

    void duration_field()
    {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(QString, said);
        QFETCH(int, steps);
        QFETCH(QString, running);
        Board& board = *window->board();
        QLineEdit* field = ui(window).duration();
        QVERIFY(field);
        // Scene 1 has parts: its duration is theirs, shown and not typed.
        QTRY_COMPARE(field->text(), QStringLiteral("15s"));
        // A read-only field keeps a scene's sum from being overwritten: five parts at 3s make the
        // 15s shown.
        QVERIFY(field->isReadOnly());
        QCOMPARE(ui(window).running_time()->text(), QStringLiteral("Running time 30s, 10 shot(s)"));

        window->open_scene(qs(board.data["scenes"][0]["children"][0]["id"]));
        QTRY_VERIFY(!field->isReadOnly());
        // A shot without its own duration leaves the field empty, and the placeholder shows the
        // default it lasts for.
        QCOMPARE(field->text(), QString());
        QCOMPARE(field->placeholderText(), QStringLiteral("3s"));
        // Counting from here makes the steps column the number added by this edit alone.
        const auto before = board.undo_stack.size();
        field->setFocus();
        QTest::keyClicks(field, typed);
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(window->statusBar()->currentMessage(), said);
        QCOMPARE(field->text(), shown);
        QCOMPARE(static_cast<int>(board.undo_stack.size() - before), steps);
        QTRY_COMPARE(ui(window).running_time()->text(), running);
        // The rows with refused input end here; what follows needs a duration that was accepted.
        if (steps == 0)
            return;
        // The list gives each entry's duration, a scene's as its parts'.
        const QString shot = window->open_scene_id();
        const QString one = qs(board.data["scenes"][0]["id"]);
        QTRY_COMPARE(ui(window).tree()->index_for(shot).data(SceneTree::DURATION).toString(), shown);
        // Dropping the unit from "2.5s" leaves 2.5, and the scene's four other parts add 4 × 3 =
        // 12, so Scene 1 shows 14.5s.
        QCOMPARE(ui(window).tree()->index_for(one).data(SceneTree::DURATION).toString(),
                 QStringLiteral("%1s").arg(shown.chopped(1).toDouble() + 12));
        // And so do the bars' buttons, in their tooltips.
        QStringList tips;
        // Only the first two lines of the tooltip are kept, the name and the duration, so further
        // lines do not matter.
        for (const auto& [sid, button] : ui(window).part_buttons())
            tips << button->toolTip().section(QLatin1Char('\n'), 0, 1);
        QVERIFY2(tips.contains(QStringLiteral("Scene 1a\nLasts ") + shown), qPrintable(tips.join(QLatin1Char('|'))));
        // The scenes row words a button's tooltip when it makes the button,
        // and again for the buttons it keeps.
        const auto scene_tip = [&] {
            // The button is looked up on each call in case the row was rebuilt, and a missing one
            // gives a readable text in the failure message instead of a crash.
            const PartButton* button = window->findChild<SceneStrip*>()->button_for(one);
            return button ? button->toolTip().section(QLatin1Char('\n'), 0, 1) : QStringLiteral("no button");
        };
        QCOMPARE(scene_tip(), QStringLiteral("Scene 1\nLasts %1s").arg(shown.chopped(1).toDouble() + 12));

        // Shown in the unit chosen, which the next window keeps.
        ui(window).duration_unit()->setCurrentIndex(ui(window).duration_unit()->findText(QStringLiteral("frames")));
        // At 24 frames per second 2.5s becomes 60f, and the scene's 14.5s below becomes 348f.
        // Rounding keeps a tiny floating-point error from costing a frame.
        QCOMPARE(field->text(), QStringLiteral("%1f").arg(std::llround(shown.chopped(1).toDouble() * 24)));
        QCOMPARE(scene_tip(), QStringLiteral("Scene 1\nLasts %1f").arg(std::llround((shown.chopped(1).toDouble() + 12) * 24)));
        QCOMPARE(settings->value(QStringLiteral("duration_unit")).toString(), QStringLiteral("frames"));
        QCOMPARE(ui(window).tree()->index_for(shot).data(SceneTree::DURATION).toString(), field->text());
        // Emptied, the shot lasts the default again; undo brings it back.
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Delete);
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(window->statusBar()->currentMessage(), QStringLiteral("Scene 1a lasts the board's default again"));
        // The default follows the chosen unit too: 3s at 24 frames per second is 72f.
        QCOMPARE(field->placeholderText(), QStringLiteral("72f"));
        window->undo();
        QTRY_COMPARE(field->text(), QStringLiteral("%1f").arg(std::llround(shown.chopped(1).toDouble() * 24)));
    }

    void collapse_survives_rebuilds_and_undo()
    {
        window->refresh_all();
        SceneTree* tree = ui(window).tree();
        const QString sid = qs(window->board()->data["scenes"][0]["id"]);
        tree->set_folded(sid, true);
        QVERIFY(window->is_collapsed(sid));
        window->add_scene();
        // Parts are indented and carry short names such as "1a", so the pattern counts top-level
        // scenes only.
        QTRY_COMPARE(entries(tree).filter(QRegularExpression(QStringLiteral("^Scene"))).size(), 3);
        QCOMPARE(tree->index_for(sid).data(SceneTree::FOLD).toInt(), int(SceneTree::FOLDED));
        // Three scenes, plus the parts of Scene 2 and of the new Scene 3; the five parts of Scene
        // 1 stay folded away.
        QCOMPARE(entries(tree).size(), 3 + 5 + 5);
        window->undo();
        // Undo removes Scene 3 with its five parts, leaving two scenes and the parts of Scene 2.
        // The fold must outlive the board data being put back.
        QTRY_COMPARE(entries(tree).size(), 2 + 5);
        QCOMPARE(tree->index_for(sid).data(SceneTree::FOLD).toInt(), int(SceneTree::FOLDED));
        QVERIFY(window->is_collapsed(sid));
    }

    void add_and_move_commands()
    {
        Board& board = *window->board();
        window->add_scene();
        QCOMPARE(window->statusBar()->currentMessage(), QStringLiteral("Added Scene 3 with sub-scenes 3a to 3e"));
        QCOMPARE(board.label(window->open_scene_id()), QStringLiteral("3"));
        QTRY_COMPARE(ui(window).scene_label()->text(), QStringLiteral("Scene 3"));

        const QString b = qs(board.data["scenes"][0]["children"][1]["id"]);
        window->open_scene(b);
        // With false the new part joins the siblings of the open one, after the last of them,
        // hence 1f. With true it goes inside the open one, hence 1b1.
        window->add_subscene(false);
        QCOMPARE(window->statusBar()->currentMessage(), QStringLiteral("Added Scene 1f"));
        QCOMPARE(window->open_scene_id(), b);
        window->add_subscene(true);
        QCOMPARE(window->statusBar()->currentMessage(), QStringLiteral("Added Scene 1b1"));
        QCOMPARE(board.undo_stack.size(), 3u);

        window->open_scene(qs(board.data["scenes"][0]["id"]));
        // Scene 1 is already first, so moving up does nothing and must not leave an empty step on
        // the stack.
        window->move_scene(-1);
        QCOMPARE(board.undo_stack.size(), 3u);
        // Moving down swaps it with Scene 2. Labels follow position, so the same scene is now
        // labelled 2.
        window->move_scene(1);
        QCOMPARE(board.label(window->open_scene_id()), QStringLiteral("2"));
        QCOMPARE(board.undo_stack.size(), 4u);
    }

    void delete_question_and_count()
    {
        Board& board = *window->board();
        // Refusing lets the test read the question while the board stays whole, which the count of
        // 12 confirms: two scenes and ten parts.
        answer_yes = false;
        window->delete_scene();
        QCOMPARE(questions.last(), QStringLiteral("Delete scene|Delete Scene 1 and its 5 sub-scene(s)?\n\nOnly the board "
                                                  "entry is removed. Your picture files stay where they are on disk. "
                                                  "Ctrl+Z brings it back."));
        QCOMPARE(board.iter_scenes().size(), 12u);
        window->delete_scene(qs(board.data["scenes"][0]["children"][0]["id"]));
        // A scene without parts is asked about without a count of sub-scenes.
        QVERIFY(questions.last().startsWith(QStringLiteral("Delete scene|Delete Scene 1a?\n\n")));
        QVERIFY(board.undo_stack.empty());
        // An id the board does not know ends quietly: no question is added to the two already
        // asked.
        window->delete_scene(QStringLiteral("vanished"));
        QCOMPARE(questions.size(), 2);
    }

    void scene_opened_after_a_delete_data()
    {
        // The expected scene is named by its label before the delete.
        QTest::addColumn<QString>("open");
        QTest::addColumn<QString>("deleted");
        QTest::addColumn<QString>("expected");
        // These rows spell out the choice: the next sibling if there is one, else the previous,
        // else the parent. If the open scene is not among those deleted, it stays open.
        QTest::newRow("last sibling") << QStringLiteral("1e") << QStringLiteral("1e") << QStringLiteral("1d");
        QTest::newRow("middle sibling") << QStringLiteral("1b") << QStringLiteral("1b") << QStringLiteral("1c");
        QTest::newRow("not open") << QStringLiteral("1c") << QStringLiteral("2") << QStringLiteral("1c");
        // Deleting Scene 1 takes the open 1b with it, so the choice is made from the deleted
        // scene's place and falls on Scene 2.
        QTest::newRow("above the open one") << QStringLiteral("1b") << QStringLiteral("1") << QStringLiteral("2");
        QTest::newRow("only child") << QStringLiteral("2a1") << QStringLiteral("2a1") << QStringLiteral("2a");
    }
    void scene_opened_after_a_delete()
    {
        QFETCH(QString, open);
        QFETCH(QString, deleted);
        QFETCH(QString, expected);
        Board& board = *window->board();
        // Gives 2a its one child, 2a1, which the "only child" row needs.
        board.add_subscene(qs(board.data["scenes"][1]["children"][0]["id"]), true);
        // Within this test the name hides the id_of helper used elsewhere: this one takes a label
        // and returns the id, or an empty string if no scene has that label.
        const auto id_of = [&board](const QString& label) {
            for (const Json* scene : board.iter_scenes())
                if (board.label(qs((*scene)["id"])) == label)
                    return qs((*scene)["id"]);
            return QString();
        };
        // Resolved before the delete because labels move up afterwards: with Scene 1 gone, the
        // scene expected as 2 is labelled 1.
        const QString expected_id = id_of(expected);
        window->open_scene(id_of(open));
        window->delete_scene(id_of(deleted));
        QCOMPARE(window->open_scene_id(), expected_id);
        QTRY_COMPARE(ui(window).scene_label()->text(), QStringLiteral("Scene ") + board.label(expected_id));
        QVERIFY(window->statusBar()->currentMessage().startsWith(QStringLiteral("Deleted Scene ")));
    }

    void deleting_every_scene_leaves_the_empty_view()
    {
        // Each call deletes the open scene. After the first one the former Scene 2 is open, so the
        // second call empties the board.
        window->delete_scene();
        window->delete_scene();
        QVERIFY(window->open_scene_id().isEmpty());
        QTRY_COMPARE(ui(window).scene_label()->text(), QStringLiteral("No scenes yet"));
        QVERIFY(!ui(window).title_edit()->isEnabled());
        QVERIFY(!ui(window).notes()->isEnabled());
        QCOMPARE(ui(window).tree()->model()->rowCount(), 0);
        // With no entries left the point hits empty space, and the menu offers only what needs no
        // scene. The test owns the returned menu and deletes it.
        QMenu* menu = ui(window).tree()->menu_for(QPoint(5, 5));
        QCOMPARE(texts(menu), QStringList{"+ New scene"});
        delete menu;
        // An undo that brings a scene back opens the first scene.
        window->undo();
        // The scene that returns is the one deleted last, the former Scene 2. Being alone on the
        // board, it is labelled Scene 1.
        QTRY_COMPARE(ui(window).scene_label()->text(), QStringLiteral("Scene 1"));
    }

    void rename_scene()
    {
        Board& board = *window->board();
        const QString sid = window->open_scene_id();
        board.set_title(sid, QStringLiteral("Old"));
        // A cancelled dialog must leave both the name and the undo stack alone; the question still
        // shows the old name as the initial text.
        typed = std::nullopt;
        window->rename_scene(sid);
        QCOMPARE(questions.last(), QStringLiteral("Name for Scene 1 - Old:|Old"));
        QVERIFY(board.undo_stack.empty());
        // Blanks are trimmed away, so this clears the name instead of storing three spaces.
        typed = QStringLiteral("   ");
        window->rename_scene(sid);
        QCOMPARE(qs((*board.scene(sid))["title"]), QString());
        QCOMPARE(board.undo_stack.size(), 1u);
        // Accepting the same empty name again still records a step, so two undos are needed to get
        // back to "Old".
        window->rename_scene(sid);
        QCOMPARE(board.undo_stack.size(), 2u);
        window->undo();
        window->undo();
        QCOMPARE(qs((*board.scene(sid))["title"]), QStringLiteral("Old"));
    }

    void scene_list_menu_entries()
    {
        window->refresh_all();
        SceneTree* tree = ui(window).tree();
        const QString part = qs(window->board()->data["scenes"][1]["children"][3]["id"]);
        // Asking for the menu over an entry also opens that entry's scene, so the menu's commands
        // act on what was pointed at.
        QMenu* menu = tree->menu_for(tree->entry_rect(part).center());
        QCOMPARE(window->open_scene_id(), part);
        QCOMPARE(texts(menu), (QStringList{"Add another sub-scene here", "Add a sub-scene inside this one", "Name this scene",
                                           "--", "Move up", "Move down", "--", "Export scene pack...", "Delete scene..."}));
        // The second entry adds inside, so the part lands under 2d as 2d1; the first would have
        // added a sibling.
        menu->actions().at(1)->trigger();
        QCOMPARE(window->statusBar()->currentMessage(), QStringLiteral("Added Scene 2d1"));
        delete menu;
        // Row 0 is a whole scene, whose menu is one entry shorter than a part's nine and begins
        // with adding a sub-scene.
        menu = tree->menu_for(tree->visualRect(tree->model()->index(0, 0)).center());
        QCOMPARE(texts(menu).first(), QStringLiteral("Add a sub-scene"));
        QCOMPARE(texts(menu).size(), 8);
        delete menu;

        Board& board = *window->board();
        const QString b = qs(board.data["scenes"][0]["children"][1]["id"]);
        board.set_title(b, QStringLiteral("Bridge"));
        menu = window->scene_menu_for(b);
        QCOMPARE(texts(menu), (QStringList{"Open Scene 1b - Bridge", "Name this scene...", "Add a part inside it", "--",
                                           "Close Scene 1b - Bridge (take it off the board)"}));
        // Index 2 is "Add a part inside it". The new part is also opened, and the list has to make
        // it the current entry.
        menu->actions().at(2)->trigger();
        QCOMPARE(window->statusBar()->currentMessage(), QStringLiteral("Added Scene 1b1"));
        QTRY_COMPARE(ui(window).scene_label()->text(), QStringLiteral("Scene 1b1"));
        QTRY_COMPARE(ui(window).tree()->currentIndex().data().toString(), QStringLiteral("1b1"));
        delete menu;
    }

    // A text far longer than anyone types (a board written by a program, or
    // damaged) opens: the box shows its start and says why it does not edit
    // it, and the board keeps the text whole through saves.
    void a_text_too_long_to_edit_opens_and_stays_whole_data()
    {
        QTest::addColumn<QString>("field");
        QTest::newRow("notes") << "notes";
        QTest::newRow("prompt") << "prompt";
    }
    void a_text_too_long_to_edit_opens_and_stays_whole()
    {
        QFETCH(QString, field);
        const QString folder = window->board()->folder;
        const QString sid = window->open_scene_id();
        // Closes the window before its board is changed on disk, so the two cannot overwrite each
        // other; the folder and the id were copied out beforehand.
        window.reset();
        Board board = Board::open(folder);
        // Five characters of "shot " and 5000 beyond the limit put the text clearly over it, and
        // the known start lets the shortened display be recognised.
        const QString huge = QStringLiteral("shot ") + QString(TEXT_EDIT_LIMIT + 5000, QLatin1Char('w'));
        if (field == QLatin1String("notes"))
            board.set_notes(sid, huge);
        else
            board.set_prompt(sid, huge);
        board.save();
        window = std::make_unique<MainWindow>(folder, settings.get());
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QPlainTextEdit* box = window->findChild<QPlainTextEdit*>(field);
        QVERIFY(box);
        QVERIFY(box->isReadOnly());
        QVERIFY(box->toPlainText().startsWith(QStringLiteral("shot www")));
        QVERIFY(box->toPlainText().size() < huge.size());
        // The tooltip has to name the full length, not the length of the shortened text in the
        // box.
        QVERIFY2(box->toolTip().contains(QStringLiteral("too long to show and edit here (%1 characters)").arg(huge.size())),
                 qPrintable(box->toolTip()));
        // Keys change nothing; the other box still edits.
        box->setFocus();
        QTest::keyClicks(box, QStringLiteral("typed"));
        QPlainTextEdit* other = window->findChild<QPlainTextEdit*>(field == QLatin1String("notes") ? "prompt" : "notes");
        QVERIFY(!other->isReadOnly());
        // This edit also gives the board something to save, so the long text is tested through a
        // write and not only a read.
        QTest::keyClicks(other, QStringLiteral("short text"));
        window.reset();
        // Read from disk after the window is gone, so the comparison covers what was saved and not
        // what a widget or the old window held.
        const Board after = Board::open(folder);
        QCOMPARE(qs((*after.scene(sid))[ss(field)]), huge);
        // A scene with text of a normal length edits as ever.
        window = std::make_unique<MainWindow>(folder, settings.get());
        window->open_scene(qs(after.data["scenes"][1]["id"]));
        QVERIFY(!window->findChild<QPlainTextEdit*>(field)->isReadOnly());
        QVERIFY(window->findChild<QPlainTextEdit*>(field)->toolTip().isEmpty());
    }

    // An empty row names the open scene in its text; when another scene
    // opens and the row stays empty, the row is painted again with the new
    // name, without waiting for the pointer to pass over it.
    void an_empty_row_repaints_when_the_scene_changes()
    {
        Board& board = *window->board();
        const Json& one = board.data["scenes"][0];
        window->select_scene(qs(one["children"][0]["id"]));
        // Lets paints still pending from the first selection finish before counting starts.
        QTest::qWait(30);
        PicGrid* row = ui(window).slot_grids().front().second;
        QCOMPARE(row->count(), 0);
        PaintCount painted;
        // The filter goes on the viewport because an item view's contents are painted there, not
        // on the view itself.
        row->viewport()->installEventFilter(&painted);
        window->select_scene(qs(one["children"][4]["id"]));
        // The row is reused for the new scene; a replaced one would leave the counter watching the
        // wrong viewport.
        QCOMPARE(ui(window).slot_grids().front().second, row);
        QVERIFY(row->empty_text().contains(QStringLiteral("Scene 1e")));
        QTRY_VERIFY(painted.paints > 0);
        // Nothing to say anew, nothing painted.
        QTest::qWait(30);
        painted.paints = 0;
        window->refresh_scene();
        // An unwanted paint would come through the event loop, so it needs time to arrive before
        // the count is read.
        QTest::qWait(30);
        QCOMPARE(painted.paints, 0);
    }

    // A drag the board can take marks the scene or part button under it,
    // as the scene list marks its entry; leaving or dropping clears it, and
    // a drag of something else leaves it alone.
    void a_bar_button_shows_a_drag_over_it()
    {
        const QString picture = dir.filePath(QStringLiteral("drag%1.png").arg(round));
        QVERIFY(write_png(picture, Qt::magenta));
        // A drop can make the window rebuild its buttons, and QPointer turns null if this one is
        // deleted.
        QPointer<PartButton> button;
        // Any button but the checked one will do, so the drop goes to a scene that is not open;
        // the loop ends with the last such button.
        for (const auto& [id, part] : ui(window).part_buttons())
            if (!part->isChecked())
                button = part;
        QVERIFY(button);
        const QImage plain = button->grab().toImage();

        QMimeData files;
        files.setUrls({QUrl::fromLocalFile(picture)});
        QVERIFY(drag_over(button, button->rect().center(), &files));
        QVERIFY(button->drop_marked());
        // The flag alone could be set without being drawn, so the mark is also looked for in the
        // pixels, and after leaving the button must look exactly as before.
        QVERIFY(button->grab().toImage() != plain);
        drag_leave(button);
        QVERIFY(!button->drop_marked());
        QCOMPARE(button->grab().toImage(), plain);

        QMimeData words;
        words.setText(QStringLiteral("not a picture"));
        QVERIFY(!drag_over(button, button->rect().center(), &words));
        QVERIFY(!button->drop_marked());

        // Copied before the drop, since the button may no longer exist when the picture is
        // counted.
        const QString sid = button->sid;
        auto* data = new QMimeData;
        data->setUrls({QUrl::fromLocalFile(picture)});
        drop_on(button, button->rect().center(), data);
        QCOMPARE(window->board()->scene_count(sid), 1);
        if (button)
            QVERIFY(!button->drop_marked());
    }

private:
    DialogsOverride answering;
    QTemporaryDir dir;
    // Raised once per test in init, and also used to number the picture file of the drag test.
    int round = 0;
    std::unique_ptr<QSettings> settings;
    // Declared after the settings and so destroyed before them, which matters if a window is still
    // alive when the test object goes.
    std::unique_ptr<MainWindow> window;
    QStringList questions;
    bool answer_yes = true;
    std::optional<QString> typed;
};

QTEST_MAIN(TestSceneView)
#include "test_scene_view.moc"
