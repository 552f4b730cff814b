/*
 * Drives a main window on a board of its own and checks what a command leaves behind: board data,
 * undo steps, written files, status message and reported details. QtTest calls init before and
 * cleanup after each test function and each data row, so no test builds on the board of another.
 * Answers to dialogs come from lambdas that a test installs; they return a folder or file name and
 * note what they were asked. Pictures are real files under the fixture's folder, so a test makes
 * one go missing by renaming or deleting it on disk.
 */
#include "common/events.h"
#include "common/window_parts.h"
#include "common/files.h"
#include "common/window_fixture.h"
#include "widgets/picgrid.h"

#include <QStatusBar>
#include <QToolButton>

// The commands on the whole board, reached through the toolbar's Board menu:
// finding moved pictures again and writing the shot list.
class TestBoardCommands : public QObject
{
    Q_OBJECT

private slots:
    // The order matters: the window comes from the new fixture, and the report hook is set on that
    // same fixture, so it has to be installed again for every test.
    void init()
    {
        fixture = std::make_unique<WindowFixture>();
        window = fixture->opened();
        reports.clear();
        // Each report becomes one entry of title, text and details, so reports[0][1] is the text
        // and reports[0][2] the details of the first report.
        fixture->answers->report = [this](QWidget*, const QString& title, const QString& text, const QString& details) {
            reports << QStringList{title, text, details};
        };
    }
    // The window belongs to the fixture, so the window pointer must not be used between this reset
    // and the next init.
    void cleanup() { fixture.reset(); }

    void the_board_menu_offers_its_commands()
    {
        // The whole list is compared, so a new, renamed or reordered entry fails here until the
        // expected list is changed with it.
        QCOMPARE(entries(board_menu()),
                 (QStringList{"Find missing pictures...", "Merge a copy of this board...",
                              "Export shot list...", "--", "Export animatic video...",
                              "Export for an editing program...", "--", "Export storyboard PDF...", "Print...", "--",
                              "Sound track...",
                              "Fit durations to the sound track", "Remove sound track"}));
    }

    void moved_pictures_are_found_in_one_undo_step()
    {
        Board& board = *window->board();
        QStringList ids;
        // The names include subfolders, so "b/three" becomes pics/b/three.png. The ids keep this
        // order, which the checks on ids[0], ids[2] and ids[3] rely on.
        for (const char* name : {"a/one", "a/two", "b/three", "gone"})
            ids << board.add_path(png(QLatin1String(name)));
        board._place(QStringLiteral("unsorted"), ids);
        window->refresh_all();
        // Renaming the parent folder breaks all four stored paths at once but keeps subfolders and
        // file names. Deleting gone.png afterwards leaves three files to find, hence 3 of 4 below.
        QVERIFY(QDir(dir()).rename(QStringLiteral("pics"), QStringLiteral("moved pics")));
        QVERIFY(QFile::remove(dir() + QStringLiteral("/moved pics/gone.png")));
        // Taken after the setup, so the comparison at the end covers just what the command changed
        // and the undo restored.
        const Json before = board.data;
        const auto steps = board.undo_stack.size();

        // A missing picture offers the command in its menu.
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        PicGrid* tray = ui(window).tray_grid();
        QTRY_COMPARE(tray->count(), 4);
        // Row 3 is the last of the four pictures. The tray must be shown and filled first,
        // otherwise the row has no rectangle to take a centre from.
        const QPoint last = tray->visualRect(tray->model()->index(3, 0)).center();
        const std::unique_ptr<QMenu> menu(tray->menu_for(last));
        QVERIFY(entry(menu.get(), QStringLiteral("Find missing pictures...")));

        QString asked;
        DialogsOverride chooser;
        chooser->folder = [&](QWidget*, const QString& title, const QString&) {
            asked = title;
            return dir();
        };
        entry(board_menu(), QStringLiteral("Find missing pictures..."))->trigger();
        QCOMPARE(asked, QStringLiteral("Find missing pictures..."));
        QCOMPARE(message(), QStringLiteral("Found 3 of 4 missing picture(s)"));
        // Three paths change but the undo stack grows by one, so a single undo is enough to bring
        // all of them back.
        QCOMPARE(board.undo_stack.size(), steps + 1);
        // The id stays the same and only the path behind it moves. The file is found in its
        // subfolder although the search starts at the folder above.
        QCOMPARE(board.pic_path(ids[2]), absolute_path(dir() + QStringLiteral("/moved pics/b/three.png")));
        // The one not found is listed where it can be copied.
        QCOMPARE(reports.size(), 1);
        // The picture that was not found keeps its old path, so pic_path still gives the text that
        // the details must show.
        QVERIFY2(reports[0][2].contains(board.pic_path(ids[3])), qPrintable(reports[0][2]));
        QVERIFY(!reports[0][2].contains(QStringLiteral("three")));
        // The grid shows the new paths, whose thumbnails load.
        QTRY_COMPARE(ui(window).tray_grid()->model()->index(0, 0).data(PATH).toString(), board.pic_path(ids[0]));
        ui(window).act_undo()->trigger();
        QVERIFY(board.data == before);
    }

    // Files that fit a picture equally are shown to the user, not picked.
    void files_a_name_cannot_tell_apart_are_listed_not_chosen()
    {
        Board& board = *window->board();
        const QString hero = board.add_path(png(QStringLiteral("old/hero")));
        board._place(QStringLiteral("unsorted"), {hero});
        // The file is deleted before the two candidates are made, and the search below starts in
        // pics/found, so just one/hero.png and two/hero.png can match by name.
        QVERIFY(QFile::remove(board.pic_path(hero)));
        const QString one = png(QStringLiteral("found/one/hero"));
        const QString two = png(QStringLiteral("found/two/hero"));
        const Json before = board.data;
        DialogsOverride chooser;
        chooser->folder = [&](QWidget*, const QString&, const QString&) { return dir() + QStringLiteral("/pics/found"); };
        window->find_missing_dialog();
        QCOMPARE(message(), QStringLiteral("Found 0 of 1 missing picture(s)"));
        // With two equal candidates the board must stay exactly as it was: the count is 0 of 1 and
        // the path still points at the deleted file.
        QVERIFY(board.data == before);
        QCOMPARE(reports.size(), 1);
        QVERIFY2(reports[0][1].contains(QStringLiteral("1 picture(s) could be more than one file, so none was chosen")),
                 qPrintable(reports[0][1]));
        QVERIFY2(reports[0][2].contains(board.pic_path(hero) + QStringLiteral("\n    could be: ") + QDir::toNativeSeparators(one)
                                        + QStringLiteral("\n    could be: ") + QDir::toNativeSeparators(two)),
                 qPrintable(reports[0][2]));
    }

    void nothing_missing_asks_nothing()
    {
        Board& board = *window->board();
        board._place(QStringLiteral("unsorted"), {board.add_path(png(QStringLiteral("here")))});
        bool asked = false;
        DialogsOverride chooser;
        // The flag shows whether a folder was asked for. The empty string stands for a dialog
        // without a choice, should the lambda be called after all.
        chooser->folder = [&](QWidget*, const QString&, const QString&) {
            asked = true;
            return QString();
        };
        const auto steps = board.undo_stack.size();
        window->find_missing_dialog();
        QVERIFY(!asked);
        QCOMPARE(board.undo_stack.size(), steps);
        QCOMPARE(message(), QStringLiteral("No picture of this board is missing"));
    }

    // A typed extension decides the format and the filter counts only without one: "list.md" with
    // the csv filter stays Markdown, while "list" with the md filter becomes list.md.
    void the_shot_list_goes_where_the_user_says_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("markdown_filter");
        QTest::addColumn<QString>("written");
        QTest::addColumn<bool>("markdown");
        QTest::newRow("csv by name") << "list.csv" << false << "list.csv" << false;
        QTest::newRow("md by name, whatever the filter") << "list.md" << false << "list.md" << true;
        QTest::newRow("no extension, csv filter") << "list" << false << "list.csv" << false;
        QTest::newRow("no extension, md filter") << "list" << true << "list.md" << true;
    }
    void the_shot_list_goes_where_the_user_says()
    {
        QFETCH(QString, typed);
        QFETCH(bool, markdown_filter);
        QFETCH(QString, written);
        QFETCH(bool, markdown);
        Board& board = *window->board();
        // Gives the open scene a title that can be looked for in the written file, whichever
        // format it has.
        board.set_title(window->open_scene_id(), QStringLiteral("Opening"));
        QString start;
        QString filters;
        DialogsOverride chooser;
        chooser->save_file = [&](QWidget*, const QString&, const QString& from, const QString& offered) {
            start = from;
            filters = offered;
            // The offered filters are one string separated by ";;". Section 0 is taken as the csv
            // filter and section 1 as the md filter, so the order in which they are offered
            // matters here.
            return std::make_pair(dir() + QLatin1Char('/') + typed,
                                  offered.section(QStringLiteral(";;"), markdown_filter ? 1 : 0, markdown_filter ? 1 : 0));
        };
        entry(board_menu(), QStringLiteral("Export shot list..."))->trigger();
        QCOMPARE(QFileInfo(start).absolutePath(), QDir(board.folder).filePath(QStringLiteral("exports")));
        QVERIFY(start.endsWith(QStringLiteral(".csv")));
        QVERIFY(filters.contains(QStringLiteral("(*.csv)")) && filters.contains(QStringLiteral("(*.md)")));
        const QString file = dir() + QLatin1Char('/') + written;
        const QByteArray bytes = read_bytes(file);
        QVERIFY2(!bytes.isEmpty(), qPrintable(file));
        // The csv file must begin with the UTF-8 byte order mark and the Markdown file must not,
        // so the two sides are equal in both cases.
        QCOMPARE(bytes.startsWith("\xEF\xBB\xBF"), !markdown);
        QVERIFY(bytes.contains("Opening"));
        QCOMPARE(message(), QStringLiteral("Shot list written to %1").arg(file));
    }

    void a_shot_list_that_cannot_be_written_says_why()
    {
        QStringList warnings;
        DialogsOverride answers;
        answers->warn = [&](QWidget*, const QString& title, const QString& text) { warnings << title + QLatin1Char('|') + text; };
        answers->save_file = [&](QWidget*, const QString&, const QString&, const QString&) {
            // The parent folder does not exist, so opening the file for writing fails. The filter
            // can stay empty because the name already has an extension.
            return std::make_pair(dir() + QStringLiteral("/no such folder/list.csv"), QString());
        };
        window->export_shot_list();
        QCOMPARE(warnings.size(), 1);
        // Title and text were joined with a bar, so one prefix checks the title and the start of
        // the message together.
        QVERIFY2(warnings[0].startsWith(QStringLiteral("Export shot list|Cannot write ")), qPrintable(warnings[0]));
    }

private:
    // Looks the button up by object name on each call and gives null when it is not there. The
    // menu stays owned by the window.
    QMenu* board_menu() const
    {
        auto* button = window->findChild<QToolButton*>(QStringLiteral("boardMenu"));
        return button ? button->menu() : nullptr;
    }
    QString dir() const { return fixture->dir.path(); }
    // Writes the picture and returns its full path. All pictures get the same colour, so tests
    // tell them apart by name and folder.
    QString png(const QString& name) const
    {
        const QString path = fixture->dir.filePath(QStringLiteral("pics/%1.png").arg(name));
        write_png(path, Qt::darkCyan);
        return path;
    }
    QString message() const { return window->statusBar()->currentMessage(); }

    // Owns the window that the raw pointer below refers to; both are set in init.
    std::unique_ptr<WindowFixture> fixture;
    MainWindow* window = nullptr;
    QList<QStringList> reports;
};

QTEST_MAIN(TestBoardCommands)
#include "test_board_commands.moc"
