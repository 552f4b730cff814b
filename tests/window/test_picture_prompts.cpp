/*
 * Checks how a prompt stored in a PNG file reaches the menus, the tooltip, the viewer and the
 * scene. The open scene holds two pictures, one with a prompt and one without. Asking for a prompt
 * only starts the reading of the file, and the answer comes later, so tests that need it at once
 * call read_all() first. The others leave that out on purpose, to watch the prompt arrive.
 */
#include "common/events.h"
#include "common/window_parts.h"
#include "common/files.h"
#include "common/prompt_files.h"
#include "common/window_fixture.h"
#include "prompts.h"
#include "widgets/mainpicture.h"
#include "widgets/picgrid.h"
#include "widgets/viewer.h"

#include <QPlainTextEdit>
#include <QStatusBar>

// The prompt inside a generated picture, as the window offers it: "Use its
// prompt" in the picture's menu, the tooltip and the viewer.
class TestPicturePrompts : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        fixture = std::make_unique<WindowFixture>();
        window = fixture->shown();
        QVERIFY(window);
        // 30 + 250 + 3 = 283 characters, more than the tooltip shows. END at the very end proves
        // that the scene and the viewer get the text uncut.
        long_prompt = QStringLiteral("a harbour at night, lanterns, ") + QString(250, QLatin1Char('x')) + QStringLiteral("END");
        // The negative prompt stands on a line of its own in the same chunk and must not turn up
        // in the prompt that the tests compare.
        generated = add(QStringLiteral("generated.png"),
                        png_with(itxt_chunk("parameters", long_prompt.toUtf8() + "\nNegative prompt: fog")));
        plain = add(QStringLiteral("plain.png"), picture_bytes("PNG"));
        // The tests count on this order: row 0 is the generated picture, row 1 the plain one.
        QTRY_COMPARE(ui(window).scene_grid()->count(), 2);
    }
    void cleanup() { fixture.reset(); }

    void the_entry_is_offered_only_for_a_picture_with_a_prompt()
    {
        read_all();
        // The caller owns the menu that menu_for() returns.
        const std::unique_ptr<QMenu> with(menu_on(0));
        const QStringList shown = entries(with.get());
        QCOMPARE(shown.mid(0, 6), (QStringList{"View", "Show in folder", "Copy file path", "Rename...", "Use its prompt", "--"}));
        const std::unique_ptr<QMenu> without(menu_on(1));
        QVERIFY(!entries(without.get()).contains(QStringLiteral("Use its prompt")));
    }

    void the_entry_joins_a_menu_opened_before_the_file_was_read()
    {
        // No read_all() before this: the menu has to be built while the prompt is still unknown.
        const std::unique_ptr<QMenu> menu(menu_on(0));
        QVERIFY(!entry(menu.get(), QStringLiteral("Use its prompt")));
        QVERIFY(window->picture_prompts()->wait_idle());
        QTRY_VERIFY(entry(menu.get(), QStringLiteral("Use its prompt")));
        // Place 4, right after "Rename...", is where the entry also stands when the prompt is
        // known beforehand.
        QCOMPARE(entries(menu.get()).indexOf(QStringLiteral("Use its prompt")), 4);
    }

    void the_main_picture_offers_its_prompt_and_a_search_when_missing()
    {
        Board& board = *window->board();
        board.set_main(window->open_scene_id(), generated);
        window->refresh_all();
        read_all();
        const std::unique_ptr<QMenu> menu(ui(window).main_pic()->menu_for());
        QVERIFY(entry(menu.get(), QStringLiteral("Use its prompt")));
        QVERIFY(!entry(menu.get(), QStringLiteral("Find missing pictures...")));
        // The prompt has been read by now, so this shows that a known prompt is not offered either
        // once the file is gone. A new menu is built, since the first one was filled before the
        // removal.
        QVERIFY(QFile::remove(board.pic_path(generated)));
        const std::unique_ptr<QMenu> gone(ui(window).main_pic()->menu_for());
        QVERIFY(!entry(gone.get(), QStringLiteral("Use its prompt")));
        QVERIFY(entry(gone.get(), QStringLiteral("Find missing pictures...")));
    }

    void using_the_prompt_is_one_undo_step()
    {
        read_all();
        Board& board = *window->board();
        board.set_prompt(window->open_scene_id(), QStringLiteral("mine"));
        window->refresh_all();
        // Taken after the scene got its own prompt, so the difference of one belongs to the menu
        // entry alone.
        const auto steps = board.undo_stack.size();
        const std::unique_ptr<QMenu> menu(menu_on(0));
        entry(menu.get(), QStringLiteral("Use its prompt"))->trigger();
        QCOMPARE(qs((*board.scene(window->open_scene_id()))["prompt"]), long_prompt);
        QTRY_COMPARE(ui(window).prompt()->toPlainText(), long_prompt);
        QCOMPARE(board.undo_stack.size(), steps + 1);
        QCOMPARE(window->statusBar()->currentMessage(),
                 QStringLiteral("Took the prompt of generated for Scene 1   (Ctrl+Z to undo)"));
        // The undo has to bring back the words the person had written, not an empty prompt.
        ui(window).act_undo()->trigger();
        QTRY_COMPARE(ui(window).prompt()->toPlainText(), QStringLiteral("mine"));
    }

    void the_tooltip_shows_the_first_200_characters()
    {
        const QModelIndex first = ui(window).scene_grid()->model()->index(0, 0);
        const QString path = window->board()->pic_path(generated);
        // Hovering starts the reading; the next look shows the prompt.
        QCOMPARE(first.data(Qt::ToolTipRole).toString(), QStringLiteral("generated\n") + path);
        QVERIFY(window->picture_prompts()->wait_idle());
        QCOMPARE(first.data(Qt::ToolTipRole).toString(),
                 QStringLiteral("generated\n") + path + QStringLiteral("\n\n") + long_prompt.left(200) + QStringLiteral("..."));
        // For a picture without a prompt, the tooltip is the same before and after the reading.
        const QString other = ui(window).scene_grid()->model()->index(1, 0).data(Qt::ToolTipRole).toString();
        QVERIFY(window->picture_prompts()->wait_idle());
        QCOMPARE(ui(window).scene_grid()->model()->index(1, 0).data(Qt::ToolTipRole).toString(), other);
        // Four looks at tooltips, two for each picture, but each file is read once.
        QCOMPARE(window->picture_prompts()->reads(), 2);
    }

    void the_viewer_shows_the_prompt_under_its_caption()
    {
        Viewer viewer(window, window->thumbs(), window->picture_prompts(), {{QStringLiteral("generated"), window->board()->pic_path(generated)},
                                                        {QStringLiteral("plain"), window->board()->pic_path(plain)}});
        viewer.show();
        QVERIFY(QTest::qWaitForWindowExposed(&viewer));
        QTRY_COMPARE(viewer.prompt_text(), long_prompt);
        QTest::keyClick(&viewer, Qt::Key_Right);
        // A value here means that the file has been read, even if it holds no prompt. Without this
        // wait, the empty text below might only mean that the reading was not finished.
        QTRY_VERIFY(window->picture_prompts()->get(window->board()->pic_path(plain)).has_value());
        QCOMPARE(viewer.prompt_text(), QString());
        viewer.reject();
    }

private:
    // The file is written before the board hears of it, and the grid shows the picture only after
    // refresh_all().
    QString add(const QString& name, const QByteArray& bytes)
    {
        const QString path = fixture->dir.filePath(QStringLiteral("pics/") + name);
        write_bytes(path, bytes);
        Board& board = *window->board();
        const QString pid = board.add_path(path);
        board._place(QStringLiteral("scene:") + window->open_scene_id(), {pid});
        window->refresh_all();
        return pid;
    }
    // Asks for both prompts to start the reading, then waits until nothing is left to read.
    void read_all()
    {
        for (const QString& pid : {generated, plain})
            window->picture_prompts()->get(window->board()->pic_path(pid));
        QVERIFY(window->picture_prompts()->wait_idle());
    }
    // Opens the menu at the middle of the row's rectangle, so the grid must already have laid out
    // that row.
    QMenu* menu_on(int row) const
    {
        PicGrid* grid = ui(window).scene_grid();
        return grid->menu_for(grid->visualRect(grid->model()->index(row, 0)).center());
    }

    std::unique_ptr<WindowFixture> fixture;
    MainWindow* window = nullptr;
    QString long_prompt;
    QString generated;
    QString plain;
};

QTEST_MAIN(TestPicturePrompts)
#include "test_picture_prompts.moc"
