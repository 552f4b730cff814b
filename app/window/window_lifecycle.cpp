// The window's core: settings, the choice of board at start-up, opening and
// creating boards, autosave, first show, closing, the guide, undo and redo.

#include "window/mainwindow.h"

#include "help.h"
#include "main.h"
#include "model/fileops.h"
#include "prompts.h"
#include "thumbs.h"
#include "window/dialogs.h"
#include "window/pictureicons.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QListWidget>
#include <QSettings>
#include <QSplitter>
#include <QStandardPaths>
#include <QStatusBar>
#include <QSysInfo>
#include <QUrl>

#include <algorithm>
#include <utility>

namespace {


bool has_board(const QString& folder)
{
    return !folder.isEmpty() && QFileInfo(QDir(folder).filePath(QStringLiteral("board.json"))).isFile();
}

} // namespace

QString default_boards_dir()
{
    QString home = qEnvironmentVariable("PLOTMERE_HOME").trimmed();
    if (!home.isEmpty()) {
        if (home == QLatin1String("~") || home.startsWith(QLatin1String("~/")) || home.startsWith(QLatin1String("~\\")))
            home = QDir::homePath() + home.mid(1);
        return QDir::cleanPath(QFileInfo(home).absoluteFilePath());
    }
#ifdef PLOTMERE_DEV_BOARDS
    return QStringLiteral(PLOTMERE_DEV_BOARDS);
#else
    QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documents.isEmpty())
        documents = QDir::homePath();
    return QDir(documents).filePath(QStringLiteral("Kestrune Plotmere"));
#endif
}

const QString& BOARDS_DIR()
{
    static const QString dir = default_boards_dir();
    return dir;
}

QString unique_path(const QString& folder, const QString& name, const QString& ext)
{
    const QDir dir(folder);
    QString candidate = dir.filePath(name + ext);
    for (int n = 2; QFileInfo::exists(candidate) || QFileInfo(candidate).isSymLink(); ++n)
        candidate = dir.filePath(QStringLiteral("%1 (%2)%3").arg(name).arg(n).arg(ext));
    return candidate;
}

void open_folder(const QString& path)
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

MainWindow::MainWindow(const QString& board_folder, QSettings* settings_)
{
    settings = settings_ ? settings_ : new QSettings(QStringLiteral("Kestrune"), QStringLiteral("Plotmere"), this);
    hub = new ThumbHub(this);
    prompts = new PromptHub(this);
    icons_ = new PictureIcons(hub, this);
    connect(icons_, &PictureIcons::renewed, this, &MainWindow::_renew_icons);
    save_timer.setSingleShot(true);
    save_timer.setInterval(800);
    connect(&save_timer, &QTimer::timeout, this, [this] { _autosave(); });

    _build();

    QString folder = board_folder;
    if (folder.isEmpty()) {
        const QString last = settings->value(QStringLiteral("last_board")).toString();
        folder = has_board(last) ? last : QDir(BOARDS_DIR()).filePath(QStringLiteral("My Board"));
    }
    open_board(folder);

    const QByteArray geometry = settings->value(QStringLiteral("geometry")).toByteArray();
    if (!geometry.isEmpty())
        restoreGeometry(geometry);
}

bool MainWindow::open_board(const QString& folder)
{
    if (board_ && !_may_let_go(QStringLiteral("Open the other board anyway? The changes that could not be saved are lost.")))
        return false;
    return _open_board(folder);
}

bool MainWindow::_open_board(const QString& folder)
{
    bool opened = true;
    try {
        board_ = std::make_unique<Board>(Board::open(folder));
    } catch (const std::exception& error) {
        opened = false;
        dialogs().warn(this, QStringLiteral("Could not open board"),
                       QStringLiteral("%1\n\n%2").arg(folder, QString::fromUtf8(error.what())));
        // Later on, the board that was open stays open as it was.
        if (board_)
            return false;
        // At start-up there must be a board: the default one, else a fresh
        // numbered folder beside it (never the default again when that is
        // what just failed). A failure of that one ends the start.
        const auto same = [](const QString& a, const QString& b) {
            return QDir::cleanPath(QFileInfo(a).absoluteFilePath()) == QDir::cleanPath(QFileInfo(b).absoluteFilePath());
        };
        const QString fallback = QDir(BOARDS_DIR()).filePath(QStringLiteral("My Board"));
        if (!same(folder, fallback)) {
            try {
                board_ = std::make_unique<Board>(Board::open(fallback));
            } catch (const std::exception&) {
            }
        }
        if (!board_) {
            QString fresh = unique_path(BOARDS_DIR(), QStringLiteral("My Board"), QString());
            for (int n = 2; same(fresh, fallback) || same(fresh, folder) || QFileInfo::exists(fresh); ++n)
                fresh = QDir(BOARDS_DIR()).filePath(QStringLiteral("My Board (%1)").arg(n));
            board_ = std::make_unique<Board>(Board::open(fresh));
        }
    }
    if (!board_->restored_missing.isEmpty()) {
        const bool from_backup = board_->restored_missing == QStringLiteral("board.json.bak");
        dialogs().warn(this, QStringLiteral("Board restored from backup"),
                       from_backup ? QStringLiteral("board.json in %1 was missing, so the board was restored from "
                                                    "board.json.bak (the previous save).")
                                         .arg(board_->folder)
                                   : QStringLiteral("board.json in %1 was missing, so the board was restored from "
                                                    "board.json.tmp (the last save, which had not finished).")
                                         .arg(board_->folder));
        board_->restored_missing.clear();
    }
    if (!board_->recovered_from.isNull()) {
        dialogs().warn(this, QStringLiteral("Board restored from backup"),
                       QStringLiteral("board.json in %1 could not be read, so the board was restored from "
                                      "board.json.bak (the previous save).\n\nThe unreadable file was kept as:\n%2")
                           .arg(board_->folder, board_->recovered_from));
        board_->recovered_from = QString();
    }
    if (!board_->repaired_aside.isEmpty()) {
        // A handful of places is enough to find them in the kept copy.
        constexpr int SHOWN = 8;
        QStringList lines;
        for (const QString& where : board_->repairs.mid(0, SHOWN))
            lines << QStringLiteral("  ") + where;
        if (board_->repairs.size() > SHOWN)
            lines << QStringLiteral("  and %1 more").arg(board_->repairs.size() - SHOWN);
        dialogs().warn(this, QStringLiteral("Board repaired"),
                       QStringLiteral("board.json in %1 held things the program could not use, so they were repaired "
                                      "or left out:")
                               .arg(board_->folder)
                           + LINE_BREAK + LINE_BREAK + lines.join(LINE_BREAK) + LINE_BREAK + LINE_BREAK
                           + QStringLiteral("The file as it was before the repair was kept as:") + LINE_BREAK
                           + board_->repaired_aside);
        board_->repaired_aside.clear();
        board_->repairs.clear();
    }
    _take_lock();
    _unsaved_changes = false;
    _announced = board_->data;
    settings->setValue(QStringLiteral("last_board"), board_->folder);
    const Json* first = member(board_->data, "scenes");
    current = first && first->is_array() && !first->empty() ? qs((*first)[0]["id"]) : QString();
    collapsed.clear();
    // Typing in this board starts its own undo steps.
    _title_cp = _notes_cp = _prompt_cp = false;
    setWindowTitle(QStringLiteral("Kestrune Plotmere - %1").arg(board_->name()) + (read_only_ ? QStringLiteral(" (read-only)") : QString()));
    build_library_tabs();
    refresh_all();
    statusBar()->showMessage(QStringLiteral("Opened %1").arg(board_->folder) + (read_only_ ? QStringLiteral(" (read-only)") : QString()), 6000);
    return opened;
}

void MainWindow::new_board()
{
    const auto typed = dialogs().text(this, QStringLiteral("New board"),
                                      QStringLiteral("Name for the new board (for example the episode name):"), QString());
    if (!typed)
        return;
    const QString name = typed->trimmed();
    if (name.isEmpty())
        return;
    const QString folder = QDir(BOARDS_DIR()).filePath(safe_name(name));
    if (has_board(folder)
        && !dialogs().ask(this, QStringLiteral("Board exists"),
                          QStringLiteral("A board called '%1' already exists. Open it?").arg(*typed)))
        return;
    if (!open_board(folder))
        return;
    board_->data["name"] = ss(name);
    setWindowTitle(QStringLiteral("Kestrune Plotmere - %1").arg(board_->name()));
    save_now();
}

void MainWindow::open_board_dialog()
{
    QDir().mkpath(BOARDS_DIR());
    const QString folder = dialogs().folder(this, QStringLiteral("Open a board folder"), BOARDS_DIR());
    if (folder.isEmpty())
        return;
    if (!has_board(folder)
        && !dialogs().ask(this, QStringLiteral("Not a board folder"),
                          QStringLiteral("There is no board in that folder yet.") + LINE_BREAK + LINE_BREAK + folder
                              + LINE_BREAK + LINE_BREAK + QStringLiteral("Start a new board there?")))
        return;
    open_board(folder);
}

void MainWindow::_take_lock()
{
    // Opening the same board again (the other version after a conflict)
    // keeps the lock, or the answer given when another window had it.
    if (std::exchange(_same_board_again, false))
        return;
    _lock.reset();
    read_only_ = false;
    auto lock = std::make_unique<QLockFile>(QDir(board_->folder).filePath(QStringLiteral("board.json.lock")));
    // Held as long as the board is open; a lock left by a program that
    // ended without letting go is taken over by tryLock.
    lock->setStaleLockTime(0);
    if (lock->tryLock(0)) {
        _lock = std::move(lock);
        return;
    }
    qint64 pid = 0;
    QString host;
    QString program;
    // A folder that cannot hold the lock, or a lock from another machine
    // (a synced folder), is left to the check before each save.
    if (lock->error() != QLockFile::LockFailedError || !lock->getLockInfo(&pid, &host, &program)
        || host != QSysInfo::machineHostName())
        return;
    const bool anyway = dialogs().ask(
        this, QStringLiteral("Board open in another window"),
        QStringLiteral("This board is open in another window of the program already (process %1).").arg(pid) + LINE_BREAK
            + LINE_BREAK
            + QStringLiteral("Open it here too? When both windows change it, neither change is lost: a window that "
                             "finds the board changed by the other keeps its own version beside it and asks which "
                             "one to go on with.")
            + LINE_BREAK + LINE_BREAK + QStringLiteral("No opens it here read-only: nothing done here is saved."));
    read_only_ = !anyway;
}

// What a write on the save thread came to, handed back to the window.
struct MainWindow::SaveRun
{
    enum Kind { Saved, FolderGone, Conflict, Failed };
    quint64 serial = 0;
    Kind kind = Saved;
    SaveDone done;
    QString message;
    QString ours;
    bool taken = false;
};

bool MainWindow::save_pending() const
{
    return save_timer.isActive();
}

void MainWindow::schedule_save()
{
    _unsaved_changes = true;
    ++_change_serial;
    // 800 ms after the last change, so a run of typing is one write; but
    // never more than a few seconds after the first change it carries, or
    // steady typing would reach the disk only at a pause, and a crash
    // meanwhile would take all of it.
    constexpr qint64 AFTER_LAST_MS = 800;
    constexpr qint64 AT_MOST_MS = 3000;
    if (!save_timer.isActive())
        _save_due.start();
    save_timer.start(static_cast<int>(std::clamp(AT_MOST_MS - _save_due.elapsed(), qint64(0), AFTER_LAST_MS)));
}

void MainWindow::_autosave()
{
    if (!board_ || read_only_) {
        save_now();
        return;
    }
    // One write at a time, so an older state never lands after a newer one;
    // the newest state follows when the write in flight is done.
    if (_save_run) {
        _save_again = true;
        return;
    }
    _start_background_save();
}

void MainWindow::_start_background_save()
{
    auto run = std::make_shared<SaveRun>();
    run->serial = _change_serial;
    _save_run = run;
    _save_pool.setMaxThreadCount(1);
    _save_pool.start([this, run, job = board_->prepare_save()]() mutable {
        try {
            run->done = Board::write_save(job);
        } catch (const BoardFolderGone& error) {
            run->kind = SaveRun::FolderGone;
            run->message = error.message();
        } catch (const BoardConflict& error) {
            run->kind = SaveRun::Conflict;
            run->message = error.message();
            run->ours = error.ours;
        } catch (const std::exception& error) {
            run->kind = SaveRun::Failed;
            run->message = QString::fromUtf8(error.what());
        }
        // The snapshot goes here, off the interface thread, as it came.
        job.document = Json();
        QMetaObject::invokeMethod(this, [this, run] { _finish_background_save(run); }, Qt::QueuedConnection);
    });
}

void MainWindow::_finish_background_save(const std::shared_ptr<SaveRun>& run)
{
    if (run->taken)
        return;
    run->taken = true;
    if (_save_run == run)
        _save_run.reset();
    if (run->kind != SaveRun::Saved) {
        _save_again = false;
        _save_failed(run->kind, run->message, run->ours);
        return;
    }
    board_->finish_save(run->done);
    _asked_elsewhere = false;
    if (run->serial == _change_serial)
        _unsaved_changes = false;
    if (std::exchange(_save_again, false))
        _start_background_save();
}

void MainWindow::_wait_for_background_save()
{
    if (!_save_run)
        return;
    const auto run = _save_run;
    _save_pool.waitForDone();
    // The caller writes the newest state itself: finishing this write must
    // not start another one on the save thread.
    _save_again = false;
    _finish_background_save(run);
}

bool MainWindow::_save_failed(int kind, const QString& message, const QString& ours)
{
    save_error = message;
    statusBar()->showMessage(QStringLiteral("Could not save: %1").arg(save_error));
    if (kind == SaveRun::FolderGone) {
        // Asked once while the folder stays away, not at every autosave; the
        // status bar keeps saying it meanwhile.
        if (_asked_elsewhere || _ending)
            return false;
        _asked_elsewhere = true;
        return _save_elsewhere();
    }
    if (kind == SaveRun::Conflict) {
        // A window with no changes of its own holds nothing worth a
        // question: its copy is what it last read or wrote, and the other
        // version simply wins.
        if (!_unsaved_changes) {
            QFile::remove(ours);
            save_error.clear();
            if (!_ending) {
                _same_board_again = true;
                _open_board(board_->folder);
                statusBar()->showMessage(QStringLiteral("board.json was changed elsewhere; opened that version"), 8000);
            }
            return true;
        }
        // At the end of the session nobody answers; ours is on disk already.
        if (_ending)
            return true;
        return _settle_conflict(ours);
    }
    return false;
}

bool MainWindow::save_now()
{
    save_timer.stop();
    _wait_for_background_save();
    save_error.clear();
    if (!board_)
        return true;
    if (read_only_) {
        if (!_unsaved_changes)
            return true;
        save_error = QStringLiteral("this board is open read-only here, because another window has it open");
        statusBar()->showMessage(QStringLiteral("Not saved: %1").arg(save_error));
        return false;
    }
    try {
        board_->save();
    } catch (const BoardFolderGone& error) {
        return _save_failed(SaveRun::FolderGone, error.message(), QString());
    } catch (const BoardConflict& conflict) {
        return _save_failed(SaveRun::Conflict, conflict.message(), conflict.ours);
    } catch (const BoardFileError& error) {
        return _save_failed(SaveRun::Failed, error.message(), QString());
    }
    _asked_elsewhere = false;
    _unsaved_changes = false;
    return true;
}

bool MainWindow::_settle_conflict(const QString& ours)
{
    const bool theirs = dialogs().ask(
        this, QStringLiteral("Board changed elsewhere"),
        QStringLiteral("board.json in %1 was changed by another window, program or computer after this window last "
                       "opened or saved it.")
                .arg(board_->folder)
            + LINE_BREAK + LINE_BREAK + QStringLiteral("This window's board was saved beside it as:") + LINE_BREAK
            + ours + LINE_BREAK + LINE_BREAK
            + QStringLiteral("Open the other version? Yes opens the board as it is now in board.json, and this "
                             "window's board stays in the file above. No keeps this window's board and saves it as "
                             "board.json, and the other version is kept beside it."));
    if (theirs) {
        _unsaved_changes = false;
        _same_board_again = true;
        _open_board(board_->folder);
        statusBar()->showMessage(QStringLiteral("Opened the other version; this window's board is kept as %1").arg(ours),
                                 8000);
        return true;
    }
    QString kept;
    try {
        kept = board_->keep_ours();
        board_->save();
    } catch (const BoardFileError& error) {
        save_error = error.message();
        statusBar()->showMessage(QStringLiteral("Could not save: %1").arg(save_error));
        return false;
    }
    save_error.clear();
    _unsaved_changes = false;
    statusBar()->showMessage(QStringLiteral("Saved this window's board; the other version is kept as %1").arg(kept), 8000);
    return true;
}

QString MainWindow::_keep_unsaved()
{
    const QString stamp = local_stamp();
    try {
        return board_->write_copy(board_->path() + QStringLiteral(".unsaved-") + stamp);
    } catch (const BoardFileError&) {
    }
    // The board's own folder refuses (gone, read-only, full): the per-user
    // folder is the next place a person will look, through the error log.
    try {
        const QString dir = QDir(log_dir()).filePath(QStringLiteral("unsaved"));
        QDir().mkpath(dir);
        return board_->write_copy(QDir(dir).filePath(safe_name(board_->name()) + QStringLiteral(" board.json.unsaved-") + stamp));
    } catch (const BoardFileError&) {
    }
    return QString();
}

void MainWindow::save_for_session_end()
{
    if (!board_ || read_only_)
        return;
    const bool ending = std::exchange(_ending, true);
    if (!save_now()) {
        const QString where = _keep_unsaved();
        log_error(QStringLiteral("Unsaved board"),
                  where.isEmpty() ? QStringLiteral("The board in %1 could not be saved (%2), and no copy of it could be written")
                                        .arg(board_->folder, save_error)
                                  : QStringLiteral("The board in %1 could not be saved (%2); it was written to %3")
                                        .arg(board_->folder, save_error, where));
    }
    _ending = ending;
}

void MainWindow::shutdown()
{
    save_for_session_end();
    _ending = true;
    close();
}

bool MainWindow::_save_elsewhere()
{
    if (!dialogs().ask(this, QStringLiteral("Board folder missing"),
                       QStringLiteral("The folder of this board is gone: it was moved, renamed or deleted while the "
                                      "board was open.")
                           + LINE_BREAK + LINE_BREAK + board_->folder + LINE_BREAK + LINE_BREAK
                           + QStringLiteral("Save the board in a folder you choose? Otherwise its changes stay only "
                                            "in this window.")))
        return false;
    QDir().mkpath(BOARDS_DIR());
    const QString chosen = dialogs().folder(this, QStringLiteral("Save the board in a folder"), BOARDS_DIR());
    if (chosen.isEmpty())
        return false;
    if (has_board(chosen)) {
        dialogs().warn(this, QStringLiteral("Board folder missing"),
                       QStringLiteral("That folder holds another board already, so nothing was saved there:")
                           + LINE_BREAK + LINE_BREAK + chosen);
        return false;
    }
    try {
        board_->save_as(chosen);
    } catch (const BoardFileError& error) {
        save_error = error.message();
        statusBar()->showMessage(QStringLiteral("Could not save: %1").arg(save_error));
        return false;
    }
    save_error.clear();
    _asked_elsewhere = false;
    settings->setValue(QStringLiteral("last_board"), board_->folder);
    statusBar()->showMessage(QStringLiteral("Saved the board in %1").arg(board_->folder), 8000);
    return true;
}

bool MainWindow::_may_let_go(const QString& question)
{
    if (_ending)
        return true;
    // Letting go of a board whose folder went away always offers the rescue.
    _asked_elsewhere = false;
    if (save_now())
        return true;
    return dialogs().ask(this, QStringLiteral("Could not save"),
                         QStringLiteral("The board could not be saved:") + LINE_BREAK + LINE_BREAK + save_error + LINE_BREAK
                             + LINE_BREAK + question);
}

void MainWindow::undo()
{
    if (board_ && board_->undo()) {
        after_change(QStringLiteral("Undone"));
    }
}

void MainWindow::redo()
{
    if (board_ && board_->redo()) {
        after_change(QStringLiteral("Redone"));
    }
}

void MainWindow::show_help(int topic)
{
    if (!_help) {
        _help = new HelpDialog(this, settings, topic);
    } else {
        _help->topics->setCurrentRow(topic);
    }
    _help->show();
    _help->raise();
    _help->activateWindow();
}

void MainWindow::_maybe_show_help()
{
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        return;
    const bool seen = setting_flag(settings->value(QStringLiteral("help_seen")), false);
    const bool on_start = setting_flag(settings->value(QStringLiteral("help_on_start")), false);
    if (!seen || on_start) {
        settings->setValue(QStringLiteral("help_seen"), true);
        QTimer::singleShot(400, this, [this] { show_help(0); });
    }
}

void MainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (_split_done)
        return;
    _split_done = true;
    _maybe_show_help();
    // The panels as the user left them; a state that is missing or damaged
    // leaves the defaults made with the layout.
    for (const auto& [key, split] : {std::pair{QStringLiteral("hsplit"), hsplit}, std::pair{QStringLiteral("vsplit"), vsplit}}) {
        const QByteArray saved = settings->value(key).toByteArray();
        if (!saved.isEmpty())
            split->restoreState(saved);
    }
    const QByteArray state = settings->value(QStringLiteral("center_split")).toByteArray();
    if (state.isEmpty() || !center_split->restoreState(state))
        center_split->setSizes(split_sizes(center_split->height()));
    show_cards(setting_flag(settings->value(QStringLiteral("show_cards")), true, true));
    build_parts_bar();
}

QList<int> MainWindow::split_sizes(int height)
{
    const int h = std::max(420, height);
    return {static_cast<int>(h * 0.36), static_cast<int>(h * 0.17), static_cast<int>(h * 0.47)};
}

MainWindow::~MainWindow()
{
    // The children outlive this destructor: QWidget's own deletes them after
    // the window's members are gone. A text box losing its focus then, or a
    // list losing its current row, would emit into a window that no longer
    // exists, and every slot connected to a child would run on freed state.
    // From here on nothing a child says reaches anyone.
    for (QObject* child : findChildren<QObject*>())
        child->blockSignals(true);
    // Downloads under way end here, and what they wrote goes with them.
    for (const auto& job : _downloads)
        _abandon_download(job);
    _save_pool.waitForDone();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (!_may_let_go(QStringLiteral("Close anyway? The changes that could not be saved are lost."))) {
        event->ignore();
        return;
    }
    if (_help)
        _help->close();
    settings->setValue(QStringLiteral("geometry"), saveGeometry());
    settings->setValue(QStringLiteral("center_split"), center_split->saveState());
    settings->setValue(QStringLiteral("hsplit"), hsplit->saveState());
    settings->setValue(QStringLiteral("vsplit"), vsplit->saveState());
    hub->pool.clear();
    hub->pool.waitForDone(3000);
    QMainWindow::closeEvent(event);
}
