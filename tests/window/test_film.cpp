// The sound track and the animatic video, from the window's menus, buttons
// and drops.

#include "common/files.h"
#include "common/sound_files.h"
#include "common/window_fixture.h"
#include "common/window_parts.h"
#include "model/timing.h"
#include "widgets/player.h"

#include <QCheckBox>
#include <QDialog>
#include <QDropEvent>
#include <QMediaPlayer>
#include <QMimeData>
#include <QProcess>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTest>

namespace {

// What poppler's pdfinfo says of a PDF; empty when it cannot read it.
QString pdf_info(const QString& file)
{
    // A pdfinfo that is not installed, runs past a minute or exits with an error gives empty text,
    // so the patterns that callers look for do not match.
    QProcess pdfinfo;
    pdfinfo.start(QStringLiteral("pdfinfo"), {file});
    if (!pdfinfo.waitForFinished(60000) || pdfinfo.exitCode() != 0)
        return {};
    return QString::fromUtf8(pdfinfo.readAllStandardOutput());
}

} // namespace

// Each test drives a real window over a board of ten shots. Dialogs that would wait for a person
// are replaced by functions set in fixture->answers, and results are read back from the status
// bar, the board, the child widgets found by object name, and the files written.
class TestFilm : public QObject
{
    Q_OBJECT

    std::unique_ptr<WindowFixture> fixture;
    // Comes from the fixture and is set anew by init() before each test.
    MainWindow* window = nullptr;

    // Writes a sound of the given length into the fixture's folder and returns its full path.
    QString wav(const QString& name, double seconds)
    {
        const QString path = fixture->dir.filePath(name);
        write_bytes(path, wav_of(seconds));
        return path;
    }

    // Sends the enter event before the drop, as a real drag would, and requires the button to
    // accept it. sendEvent() delivers directly, so the button has handled the drop when this
    // returns.
    void drop_on_play(const QString& file)
    {
        auto* button = window->findChild<QWidget*>(QStringLiteral("playButton"));
        QVERIFY(button);
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(file)});
        const QPoint at = button->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(button, &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(button, &drop);
    }

    // Null when no such dialog exists, which the tests also use to check that it has closed or
    // never opened.
    QDialog* animatic_dialog() const { return window->findChild<QDialog*>(QStringLiteral("animaticDialog")); }

private slots:
    void init()
    {
        fixture = std::make_unique<WindowFixture>();
        // The board's name, Film, is what the suggested file names start with later on.
        Board board(fixture->dir.filePath(QStringLiteral("Board")), empty_board(QStringLiteral("Film")));
        // Ten shots of a fifth of a second: two seconds.
        for (const Shot& shot : sequence_of(board))
            QVERIFY(set_duration(board, shot.sid, 0.2));
        // The Board here is local to init(), so the durations must be on disk before the window is
        // shown.
        board.save();
        window = fixture->shown();
        QVERIFY(window);
    }
    // Dropping the fixture after each test keeps one test's board and dialog answers from reaching
    // the next.
    void cleanup() { fixture.reset(); }

    void the_sound_track_marks_its_end_fits_and_plays()
    {
        const QString track = wav(QStringLiteral("theme.wav"), 1.5);
        // Answers the request for a file with the track. The lambda holds the test's locals by
        // reference, so it is good only while this test runs.
        fixture->answers->files = [&](QWidget*, const QString&, const QString&, const QString&) {
            return QStringList{track};
        };
        ui(window).action(QStringLiteral("Sound track..."))->trigger();
        QCOMPARE(sound_track_of(*window->board()), track);
        // Seven shots of 0.2s end at 1.4s and the eighth at 1.6s, so a track of 1.5s ends inside
        // the eighth, which is labelled 2c.
        QTRY_VERIFY(ui(window).running_time()->text().contains(QStringLiteral("the sound track ends at 1.5s, in 2c")));
        // The list marks the shot in which it ends, and no other.
        const QStringList marks = entries(ui(window).tree(), SceneTree::SOUND_END);
        // Both calls of entries() list the tree in the same order, so the index of the one true
        // mark also finds the text of its shot.
        QCOMPARE(marks.count(QStringLiteral("  true")), 1);
        QCOMPARE(entries(ui(window).tree()).at(marks.indexOf(QStringLiteral("  true"))).trimmed().left(2),
                 QStringLiteral("2c"));

        ui(window).action(QStringLiteral("Fit durations to the sound track"))->trigger();
        // The fit shortens the film from 2s to 1.5s; the small tolerance allows for durations that
        // do not add up exactly.
        QVERIFY(std::abs(running_time(*window->board()) - 1.5) < 0.01);
        QTRY_VERIFY(!ui(window).running_time()->text().contains(QStringLiteral("ends at")));
        QVERIFY(entries(ui(window).tree(), SceneTree::SOUND_END).filter(QStringLiteral("true")).isEmpty());
        // One undo has to bring back all ten durations together.
        window->undo();
        QCOMPARE(running_time(*window->board()), 2.0);

        // Played, the film has the track under it.
        window->play();
        auto* player = window->findChild<Player*>();
        QVERIFY(player);
        auto* sound = player->findChild<QMediaPlayer*>();
        QVERIFY(sound);
        QCOMPARE(sound->source(), QUrl::fromLocalFile(track));
        QTest::keyClick(player, Qt::Key_Space);
        // Paused and stopped both pass; what matters is that Space does not leave the track
        // playing.
        QVERIFY(sound->playbackState() != QMediaPlayer::PlayingState);
        QTest::keyClick(player, Qt::Key_Escape);
        // Waiting runs the event loop, so a player whose deletion is deferred has time to go
        // before the next one is looked up.
        QTRY_VERIFY(!window->findChild<Player*>());

        // A sound file dropped on Play replaces it; one that is no sound does not.
        const QString other = wav(QStringLiteral("dialogue.wav"), 3);
        drop_on_play(other);
        QCOMPARE(sound_track_of(*window->board()), other);
        // At 3s the track outlasts the film of 2s, so no shot holds its end and the label gives
        // only its length.
        QTRY_VERIFY(ui(window).running_time()->text().contains(QStringLiteral("; sound track 3s")));
        const QString noise = fixture->dir.filePath(QStringLiteral("noise.mp3"));
        // The name ends like a sound file but the content is 4000 equal bytes, so the refusal has
        // to come from reading it, and the earlier track must stay on the board.
        write_bytes(noise, QByteArray(4000, 'x'));
        QString warned;
        fixture->answers->warn = [&](QWidget*, const QString&, const QString& text) { warned = text; };
        drop_on_play(noise);
        QVERIFY2(warned.contains(QStringLiteral("cannot be read as sound")), qPrintable(warned));
        QCOMPARE(sound_track_of(*window->board()), other);

        // A track gone from the disk: the film plays without it, and says so.
        QVERIFY(QFile::remove(other));
        // The board still names the removed file. The player opens all the same, but without a
        // QMediaPlayer inside it.
        window->play();
        player = window->findChild<Player*>();
        QVERIFY(player);
        QVERIFY(!player->findChild<QMediaPlayer*>());
        QVERIFY(window->statusBar()->currentMessage().endsWith(QStringLiteral("is not there; the film plays without it.")));
        player->close();
        QTRY_VERIFY(!window->findChild<Player*>());

        ui(window).action(QStringLiteral("Remove sound track"))->trigger();
        QVERIFY(sound_track_of(*window->board()).isEmpty());
        // Without a track the fit has nothing to aim at: it says so in the status bar and leaves
        // the running time at 2s.
        ui(window).action(QStringLiteral("Fit durations to the sound track"))->trigger();
        QVERIFY(window->statusBar()->currentMessage().startsWith(QStringLiteral("The board has no sound track")));
        QCOMPARE(running_time(*window->board()), 2.0);
    }

    void the_animatic_is_written_or_cancelled_from_its_dialog()
    {
        // trigger() returns while the dialog is open, which is what lets the test go on and work
        // its widgets.
        ui(window).action(QStringLiteral("Export animatic video..."))->trigger();
        QDialog* dialog = animatic_dialog();
        QVERIFY(dialog);
        auto* file = dialog->findChild<QLineEdit*>(QStringLiteral("animaticFile"));
        QVERIFY(file->text().endsWith(QStringLiteral("Film animatic.mp4")));
        auto* size = dialog->findChild<QComboBox*>(QStringLiteral("animaticSize"));
        size->setCurrentIndex(size->findText(QStringLiteral("1280 × 720")));
        dialog->findChild<QCheckBox*>(QStringLiteral("animaticBurnIn"))->setChecked(true);
        // Read before the export starts, because the dialog goes away once the video is written.
        // The field may show native separators, so they are turned back.
        const QString written = QDir::fromNativeSeparators(file->text());
        auto* go = dialog->findChild<QPushButton*>(QStringLiteral("animaticExport"));
        QTest::mouseClick(go, Qt::LeftButton);
        // The export finishes while the event loop runs, hence the wait, with up to a minute for
        // the encoding.
        QTRY_VERIFY_WITH_TIMEOUT(window->statusBar()->currentMessage().startsWith(QStringLiteral("Animatic video written to")),
                                 60000);
        QVERIFY(QFileInfo(written).size() > 0);
        QTRY_VERIFY(!animatic_dialog());

        // The next suggestion does not point at the video just made; the
        // choices are remembered; cancelling leaves nothing.
        ui(window).action(QStringLiteral("Export animatic video..."))->trigger();
        dialog = animatic_dialog();
        QVERIFY(dialog);
        file = dialog->findChild<QLineEdit*>(QStringLiteral("animaticFile"));
        // Film animatic.mp4 now exists, so the suggestion moves on to the number 2.
        QVERIFY(file->text().endsWith(QStringLiteral("Film animatic 2.mp4")));
        QCOMPARE(dialog->findChild<QComboBox*>(QStringLiteral("animaticSize"))->currentText(), QStringLiteral("1280 × 720"));
        QVERIFY(dialog->findChild<QCheckBox*>(QStringLiteral("animaticBurnIn"))->isChecked());
        go = dialog->findChild<QPushButton*>(QStringLiteral("animaticExport"));
        QTest::mouseClick(go, Qt::LeftButton);
        // The same button starts and cancels. The second click follows without a wait, so it comes
        // while the export is still under way.
        QCOMPARE(go->text(), QStringLiteral("Cancel"));
        QTest::mouseClick(go, Qt::LeftButton);
        auto* state = dialog->findChild<QLabel*>(QStringLiteral("animaticState"));
        QTRY_COMPARE(state->text(), QStringLiteral("Cancelled: nothing was written."));
        // Hidden files are listed too, so a partial or temporary file left by the cancelled export
        // would fail this; only the first video may remain.
        QCOMPARE(QDir(QFileInfo(written).absolutePath()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QFileInfo(written).fileName()});
        dialog->close();
    }

    // The filter chosen gives the format when the name has no ending; the
    // slates of the shots without a picture go beside the file.
    void the_timeline_is_written_for_an_editor()
    {
        const QString base = fixture->dir.filePath(QStringLiteral("cut"));
        QString filter_chosen;
        // Takes the second of the filters, which are separated by double semicolons, and returns a
        // name without an ending. If the suggested name does not end in .mlt, the empty path makes
        // the checks below fail.
        fixture->answers->save_file = [&](QWidget*, const QString&, const QString& start, const QString& filters) {
            filter_chosen = filters.split(QStringLiteral(";;")).at(1);
            return std::pair<QString, QString>{start.endsWith(QStringLiteral(".mlt")) ? base : QString(), filter_chosen};
        };
        ui(window).action(QStringLiteral("Export for an editing program..."))->trigger();
        QCOMPARE(filter_chosen, QStringLiteral("CMX3600 EDL (*.edl)"));
        QCOMPARE(window->statusBar()->currentMessage(),
                 QStringLiteral("Timeline written to %1").arg(QDir::toNativeSeparators(base + QStringLiteral(".edl"))));
        const QString edl = QString::fromUtf8(read_bytes(base + QStringLiteral(".edl")));
        // Each of the ten shots gives one clip comment, and as none has a picture, each also gives
        // one slate.
        QCOMPARE(edl.count(QStringLiteral("* FROM CLIP NAME:")), 10);
        QCOMPARE(QDir(base + QStringLiteral("_slates")).entryList(QDir::Files).size(), 10);
    }

    // The sheets' dialog previews the pages as the choices change, remembers
    // them, and writes the PDF off the window's thread.
    void the_storyboard_sheets_preview_and_write_the_pdf()
    {
        // Ctrl+P opens the dialog with Print as the default button; the menu entry used at the end
        // opens the same dialog with the PDF export as default.
        QTest::keyClick(window, Qt::Key_P, Qt::ControlModifier);
        auto* dialog = window->findChild<QDialog*>(QStringLiteral("sheetsDialog"));
        QVERIFY(dialog);
        QVERIFY(dialog->findChild<QPushButton*>(QStringLiteral("sheetsPrint"))->isDefault());
        auto* page = dialog->findChild<QLabel*>(QStringLiteral("sheetsPage"));
        auto* per_page = dialog->findChild<QComboBox*>(QStringLiteral("sheetsPerPage"));
        per_page->setCurrentIndex(per_page->findData(4));
        // Ten shots at four to a page fill two pages and leave two shots for a third.
        QTRY_COMPARE(page->text(), QStringLiteral("Page 1 of 3"));
        // The preview paints pages on a thread of its own and shows each once painted.
        auto* preview = dialog->findChild<QWidget*>(QStringLiteral("sheetPreview"));
        QTRY_COMPARE(preview->property("shownPage").toInt(), 1);
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("sheetsNext")), Qt::LeftButton);
        // The label changes at once with the click, while the painted page follows later and has
        // to be waited for.
        QCOMPARE(page->text(), QStringLiteral("Page 2 of 3"));
        QTRY_COMPARE(preview->property("shownPage").toInt(), 2);

        // Printing paints the pages chosen off the window's thread; a file
        // printer shows what reached the printer.
        const QString printed = fixture->dir.filePath(QStringLiteral("printed.pdf"));
        // Stands in for the print dialog: it sends the output to a PDF file and picks pages 2 to 3
        // of the three, so two pages must arrive. Returning true means the user accepted.
        fixture->answers->print = [&](QWidget*, const QString&, QPrinter* printer, int pages) {
            printer->setOutputFormat(QPrinter::PdfFormat);
            printer->setOutputFileName(printed);
            printer->setPrintRange(QPrinter::PageRange);
            printer->setFromTo(2, pages);
            return true;
        };
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("sheetsPrint")), Qt::LeftButton);
        auto* state = dialog->findChild<QLabel*>(QStringLiteral("sheetsState"));
        QTRY_COMPARE_WITH_TIMEOUT(state->text(), QStringLiteral("Sent 2 page(s) to %1").arg(QDir::toNativeSeparators(printed)), 30000);
        QVERIFY(pdf_info(printed).contains(QRegularExpression(QStringLiteral("Pages:\\s+2\n"))));

        // Ten shots fit on one page of twelve, so the page shown also has to fall back from 2 to
        // 1.
        per_page->setCurrentIndex(per_page->findData(12));
        QTRY_COMPARE(page->text(), QStringLiteral("Page 1 of 1"));

        // Scenes the board does not have: the reason shows and nothing is written.
        auto* which = dialog->findChild<QComboBox*>(QStringLiteral("sheetsScenes"));
        which->setCurrentIndex(which->findData(QStringLiteral("these")));
        QTest::keyClicks(dialog->findChild<QLineEdit*>(QStringLiteral("sheetsLabels")), QStringLiteral("9"));
        auto* pdf = dialog->findChild<QPushButton*>(QStringLiteral("sheetsExportPdf"));
        QTRY_VERIFY(!pdf->isEnabled());
        QVERIFY(!dialog->findChild<QLabel*>(QStringLiteral("sheetsState"))->text().isEmpty());
        // The 9 stays in the labels field, but with all scenes chosen it no longer counts and the
        // export is allowed again.
        which->setCurrentIndex(which->findData(QStringLiteral("all")));
        QTRY_VERIFY(pdf->isEnabled());

        QTest::keyClicks(dialog->findChild<QLineEdit*>(QStringLiteral("sheetsAuthor")), QStringLiteral("Ada Brin"));
        const QString file = fixture->dir.filePath(QStringLiteral("sheets"));
        // Returns a name without an ending; the export has to add .pdf, as the check with pdfinfo
        // below expects.
        fixture->answers->save_file = [&](QWidget*, const QString&, const QString&, const QString& filters) {
            return std::pair<QString, QString>{file, filters};
        };
        QTest::mouseClick(pdf, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(
            window->statusBar()->currentMessage().startsWith(QStringLiteral("Storyboard PDF written to")), 30000);
        QVERIFY(pdf_info(file + QStringLiteral(".pdf")).contains(QRegularExpression(QStringLiteral("Author:\\s+Ada Brin\n"))));
        dialog->close();
        // The first dialog must be gone before another is opened, or findChild() could return the
        // old one and the remembered values would prove nothing.
        QTRY_VERIFY(!window->findChild<QDialog*>(QStringLiteral("sheetsDialog")));

        ui(window).action(QStringLiteral("Export storyboard PDF..."))->trigger();
        dialog = window->findChild<QDialog*>(QStringLiteral("sheetsDialog"));
        QVERIFY(dialog);
        QCOMPARE(dialog->findChild<QComboBox*>(QStringLiteral("sheetsPerPage"))->currentData().toInt(), 12);
        QCOMPARE(dialog->findChild<QLineEdit*>(QStringLiteral("sheetsAuthor"))->text(), QStringLiteral("Ada Brin"));
        QVERIFY(dialog->findChild<QPushButton*>(QStringLiteral("sheetsExportPdf"))->isDefault());
        dialog->close();
    }

    void a_board_without_shots_has_nothing_to_export()
    {
        // Changes the board's data directly, so the window has to be told to refresh before its
        // actions are tried.
        window->board()->data["scenes"] = Json::array();
        window->refresh_all();
        for (const QString& entry : {QStringLiteral("Export animatic video..."), QStringLiteral("Export for an editing program...")}) {
            // Cleared on each pass, so the message of the first export cannot satisfy the check
            // for the second.
            window->statusBar()->clearMessage();
            ui(window).action(entry)->trigger();
            QCOMPARE(window->statusBar()->currentMessage(), QStringLiteral("There is nothing to export: the board has no shots."));
        }
        QVERIFY(!animatic_dialog());
    }
};

QTEST_MAIN(TestFilm)
#include "test_film.moc"
