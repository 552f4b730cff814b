// The window's core: settings, the choice of board at start-up, opening and
// creating boards, autosave, first show, closing, the guide, undo and redo.

#include "window/mainwindow.h"

#include "model/merge.h"
#include "window/places.h"
#include "window/smallparts.h"
#include "userdata.h"

#include "help.h"
#include "main.h"
#include "model/fileops.h"
#include "prompts.h"
#include "thumbs.h"
#include "window/dialogs.h"
#include "window/pictureicons.h"

#include <QCloseEvent>
#include <QCryptographicHash>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QListWidget>
#include <QScopedValueRollback>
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

MainWindow::MainWindow(const QString& board_folder, QSettings* settings)
{
    settings_ = settings ? settings : new QSettings(QStringLiteral("Kestrune"), QStringLiteral("Plotmere"), this);
    hub_ = new ThumbHub(this);
    prompts_ = new PromptHub(this);
    icons_ = new PictureIcons(hub_, this);
    connect(icons_, &PictureIcons::renewed, this, &MainWindow::_renew_icons);
    connect(&session_, &BoardSession::saved, this, [this] {
        asked_elsewhere_ = false;
        _merge_saved();
    });
    connect(&session_, &BoardSession::save_failed, this, [this](const SaveResult& result) { _settle_save(result, false); });

    _build();

    QString folder = board_folder;
    if (folder.isEmpty()) {
        const QString last = settings_->value(QStringLiteral("last_board")).toString();
        folder = has_board(last) ? last : QDir(BOARDS_DIR()).filePath(QStringLiteral("My Board"));
    }
    open_board(folder);

    const QByteArray geometry = settings_->value(QStringLiteral("geometry")).toByteArray();
    if (!geometry.isEmpty())
        restoreGeometry(geometry);
}

bool MainWindow::open_board(const QString& folder)
{
    if (board() && !_may_let_go(tr("Open the other board anyway? The changes that could not be saved are lost.")))
        return false;
    return _open_board(folder);
}

bool MainWindow::_open_board(const QString& folder)
{
    _drop_pending_merge();
    bool opened = true;
    try {
        session_.open(folder);
    } catch (const std::exception& error) {
        opened = false;
        dialogs().warn(this, tr("Could not open board"),
                       QStringLiteral("%1\n\n%2").arg(folder, QString::fromUtf8(error.what())));
        // Later on, the board that was open stays open as it was.
        if (board())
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
                session_.open(fallback);
            } catch (const std::exception&) {
            }
        }
        if (!board()) {
            QString fresh = unique_path(BOARDS_DIR(), QStringLiteral("My Board"), QString());
            for (int n = 2; same(fresh, fallback) || same(fresh, folder) || QFileInfo::exists(fresh); ++n)
                fresh = QDir(BOARDS_DIR()).filePath(QStringLiteral("My Board (%1)").arg(n));
            session_.open(fresh);
        }
    }
    if (!board()->restored_missing.isEmpty()) {
        const bool from_backup = board()->restored_missing == QStringLiteral("board.json.bak");
        dialogs().warn(this, tr("Board restored from backup"),
                       from_backup ? tr("board.json in %1 was missing, so the board was restored from "
                                        "board.json.bak (the previous save).")
                                         .arg(board()->folder)
                                   : tr("board.json in %1 was missing, so the board was restored from "
                                        "board.json.tmp (the last save, which had not finished).")
                                         .arg(board()->folder));
        board()->restored_missing.clear();
    }
    if (!board()->recovered_from.isNull()) {
        dialogs().warn(this, tr("Board restored from backup"),
                       tr("board.json in %1 could not be read, so the board was restored from "
                          "board.json.bak (the previous save).\n\nThe unreadable file was kept as:\n%2")
                           .arg(board()->folder, board()->recovered_from));
        board()->recovered_from = QString();
    }
    if (!board()->repaired_aside.isEmpty()) {
        // A handful of places is enough to find them in the kept copy.
        constexpr int SHOWN = 8;
        QStringList lines;
        for (const QString& where : board()->repairs.mid(0, SHOWN))
            lines << QStringLiteral("  ") + where;
        if (board()->repairs.size() > SHOWN)
            lines << tr("  and %1 more").arg(board()->repairs.size() - SHOWN);
        dialogs().warn(this, tr("Board repaired"),
                       tr("board.json in %1 held things the program could not use, so they were repaired "
                          "or left out:")
                               .arg(board()->folder)
                           + LINE_BREAK + LINE_BREAK + lines.join(LINE_BREAK) + LINE_BREAK + LINE_BREAK
                           + tr("The file as it was before the repair was kept as:") + LINE_BREAK
                           + board()->repaired_aside);
        board()->repaired_aside.clear();
        board()->repairs.clear();
    }
    _take_lock();
    announced_ = board()->data;
    announced_state_ = board()->state();
    settings_->setValue(QStringLiteral("last_board"), board()->folder);
    _set_open_scene(board()->first_scene());
    collapsed_.clear();
    setWindowTitle(tr("Kestrune Plotmere - %1").arg(board()->name()) + (is_read_only() ? tr(" (read-only)") : QString()));
    build_library_tabs();
    refresh_all();
    statusBar()->showMessage(tr("Opened %1").arg(board()->folder) + (is_read_only() ? tr(" (read-only)") : QString()), 6000);
    return opened;
}

void MainWindow::new_board()
{
    const auto typed = dialogs().text(this, tr("New board"),
                                      tr("Name for the new board (for example the episode name):"), QString());
    if (!typed)
        return;
    const QString name = typed->trimmed();
    if (name.isEmpty())
        return;
    const QString folder = QDir(BOARDS_DIR()).filePath(safe_name(name));
    if (has_board(folder)
        && !dialogs().ask(this, tr("Board exists"),
                          tr("A board called '%1' already exists. Open it?").arg(*typed)))
        return;
    if (!open_board(folder))
        return;
    board()->set_name(name);
    setWindowTitle(tr("Kestrune Plotmere - %1").arg(board()->name()));
    save_now();
}

void MainWindow::open_board_dialog()
{
    QDir().mkpath(BOARDS_DIR());
    const QString folder = dialogs().folder(this, tr("Open a board folder"), BOARDS_DIR());
    if (folder.isEmpty())
        return;
    if (!has_board(folder)
        && !dialogs().ask(this, tr("Not a board folder"),
                          tr("There is no board in that folder yet.") + LINE_BREAK + LINE_BREAK + folder
                              + LINE_BREAK + LINE_BREAK + tr("Start a new board there?")))
        return;
    open_board(folder);
}

void MainWindow::_take_lock()
{
    // Opening the same board again (the other version after a conflict)
    // keeps the lock, or the answer given when another window had it.
    if (std::exchange(same_board_again_, false))
        return;
    qint64 pid = 0;
    bool this_machine = false;
    // A folder that cannot hold the lock, or a lock from another machine
    // (a synced folder), is left to the check before each save.
    if (session_.take_lock(&pid, &this_machine) != BoardLock::HeldElsewhere || !this_machine)
        return;
    const bool anyway = dialogs().ask(
        this, tr("Board open in another window"),
        tr("This board is open in another window of the program already (process %1).").arg(pid) + LINE_BREAK
            + LINE_BREAK
            + tr("Open it here too? When both windows change it, neither change is lost: a window that "
                 "finds the board changed by the other keeps its own version beside it and asks which "
                 "one to go on with.")
            + LINE_BREAK + LINE_BREAK + tr("No opens it here read-only: nothing done here is saved."));
    session_.set_read_only(!anyway);
}

bool MainWindow::save_pending() const
{
    return session_.save_pending();
}

void MainWindow::schedule_save()
{
    session_.changed();
}

bool MainWindow::_settle_save(const SaveResult& result, bool wait)
{
    if (result.ok()) {
        save_error_.clear();
        asked_elsewhere_ = false;
        _merge_saved();
        return true;
    }
    save_error_ = result.message;
    if (result.kind == SaveResult::ReadOnly) {
        statusBar()->showMessage(tr("Not saved: %1").arg(save_error_));
        return false;
    }
    // A board written elsewhere is merged before anything is said.
    if (result.kind != SaveResult::Conflict)
        statusBar()->showMessage(tr("Could not save: %1").arg(save_error_));
    if (result.kind == SaveResult::FolderGone) {
        // Asked once while the folder stays away, not at every autosave; the
        // status bar keeps saying it meanwhile.
        if (asked_elsewhere_ || ending_)
            return false;
        asked_elsewhere_ = true;
        return _save_elsewhere();
    }
    if (result.kind == SaveResult::Conflict) {
        // A window with no changes of its own holds nothing worth a
        // question: its copy is what it last read or wrote, and the other
        // version simply wins.
        if (!session_.has_changes()) {
            QFile::remove(result.ours);
            save_error_.clear();
            if (!ending_) {
                same_board_again_ = true;
                _open_board(board()->folder);
                statusBar()->showMessage(tr("board.json was changed elsewhere; opened that version"), 8000);
            }
            return true;
        }
        // At the end of the session nobody answers; ours is on disk already.
        if (ending_)
            return true;
        return _settle_conflict(result.ours, wait);
    }
    return false;
}

bool MainWindow::save_now()
{
    return _settle_save(session_.save_now());
}

// A merge of board.json's new version with a copy of the window's board:
// what it starts from, and what it came to.
struct ElsewhereMerge
{
    QString folder;
    QString file;
    Json ours;
    Json agreed;
    FileStamp stamp;
    Json theirs;
    bool read = false;
    bool fits = false;
    // Whether the merged board was repaired here already.
    bool repaired = false;
    MergeResult merged;

    // Reads board.json and merges; any thread. Nothing may escape a thread:
    // whatever fails leaves `read` false, and the window asks as for a file
    // that holds no board.
    void run()
    {
        try {
            // Stamped from the very bytes read: a write that comes after
            // makes the next save find the file changed again, and merge
            // again. Read against this window's version: what the two hold
            // alike is held once from the start, not once more until the end.
            theirs = Board::_read(file, nullptr, &ours, &stamp);
            fits = !agreed.is_null() && base_fits(agreed, ours, theirs);
            merged = merge_boards(fits ? &agreed : nullptr, ours, theirs);
            // A walk of the whole board, done here rather than on the
            // window's thread.
            Board repairing(folder, std::move(merged.board));
            repairing._repair();
            merged.board = std::move(repairing.data);
            repaired = true;
            // Kept by the board as a version both agreed on: what it shares
            // with the merge is held once.
            share_unchanged(theirs, merged.board);
            read = true;
        } catch (...) {
            read = false;
        }
        // The version read is mostly let go by now: what it shares with the
        // merge is held once.
        give_back_memory();
    }
};

void MainWindow::_merge_saved()
{
    // The merge that held this window's board set beside board.json is on
    // disk now.
    if (!merged_ours_.isEmpty() && !merging_)
        QFile::remove(std::exchange(merged_ours_, QString()));
}

bool MainWindow::_merge_on_top(Json& merged, const Json& before)
{
    if (same_storage(board()->data, before))
        return false;
    MergeResult again = merge_boards(&before, board()->data, merged);
    const std::vector<MergeChoice> keep = default_choices(again.conflicts);
    for (std::size_t i = 0; i < again.conflicts.size(); ++i)
        settle_conflict(again.board, again.conflicts[i], keep[i]);
    merged = std::move(again.board);
    return true;
}

void MainWindow::_drop_pending_merge()
{
    if (merge_pool_)
        merge_pool_->waitForDone();
    // The copies of this window's board set beside board.json stay where
    // they are: they belong to the board being let go.
    elsewhere_.reset();
    elsewhere_ours_.clear();
    merged_ours_.clear();
    merging_ = false;
}

bool MainWindow::_land_pending(const QString& newer)
{
    merge_pool_->waitForDone();
    const std::shared_ptr<ElsewhereMerge> job = std::exchange(elsewhere_, nullptr);
    merging_ = false;
    QString kept = std::exchange(elsewhere_ours_, QString());
    // A copy set beside later holds all the earlier one did, and what was
    // done since.
    if (!newer.isEmpty()) {
        QFile::remove(kept);
        kept = newer;
    }
    return (job->read && _land_merge(job, kept, true)) || _choose_version(kept);
}

bool MainWindow::_merge_elsewhere(const QString& ours, bool wait)
{
    // A save that cannot wait (the window closing) lands the merge under
    // way first.
    if (elsewhere_ && wait)
        return _land_pending(ours);
    // A save while the merge is under way finds the file changed again:
    // the merge takes this window's board as it is when it lands, and the
    // newest copy of it stays beside board.json until then.
    if (elsewhere_) {
        QFile::remove(std::exchange(elsewhere_ours_, ours));
        return true;
    }
    // The same while the list of conflicts is open.
    if (merging_) {
        QFile::remove(ours);
        return true;
    }
    auto job = std::make_shared<ElsewhereMerge>();
    job->folder = board()->folder;
    job->file = board()->path();
    job->ours = board()->data;
    job->agreed = board()->agreed();
    if (wait) {
        job->run();
        return job->read && _land_merge(job, ours, true);
    }
    // Reading and merging a large board takes longer than a keystroke may
    // wait: it runs on a thread of its own, on copies that share the
    // board's storage, and lands on this thread.
    if (!merge_pool_) {
        merge_pool_ = std::make_unique<QThreadPool>();
        merge_pool_->setMaxThreadCount(1);
    }
    merging_ = true;
    elsewhere_ = job;
    elsewhere_ours_ = ours;
    merge_pool_->start([this, job] {
        job->run();
        QMetaObject::invokeMethod(
            this,
            [this, job] {
                // Landed already by a save that could not wait, or dropped
                // with the board it was for.
                if (elsewhere_ != job)
                    return;
                elsewhere_.reset();
                merging_ = false;
                const QString kept = std::exchange(elsewhere_ours_, QString());
                if (!job->read || !_land_merge(job, kept, false))
                    _choose_version(kept);
            },
            Qt::QueuedConnection);
    });
    return true;
}

bool MainWindow::_land_merge(const std::shared_ptr<ElsewhereMerge>& job, const QString& ours, bool wait)
{
    const QScopedValueRollback<bool> busy(merging_, true);
    const Json& before = job->ours;
    MergeResult merged = std::move(job->merged);
    bool repaired = job->repaired;
    if (!merged.clean()) {
        // A value chosen from the other side may point at what the merge
        // left out: the board is repaired again.
        repaired = false;
        const std::vector<MergeChoice> choices = dialogs().settle(this, merged.conflicts);
        for (std::size_t i = 0; i < merged.conflicts.size() && i < choices.size(); ++i)
            settle_conflict(merged.board, merged.conflicts[i], choices[i]);
    }
    // Work done since the merge began (typing while it ran, a download that
    // came in while the list was open) is this window's change on top.
    if (_merge_on_top(merged.board, before))
        repaired = false;
    board()->checkpoint(tr("Merge changes made elsewhere"));
    board()->data = std::move(merged.board);
    if (!repaired)
        board()->_repair();
    board()->merged_with(job->theirs, job->stamp);
    board()->touch();
    // What the merge left as it was shares this window's storage, and the
    // refresh leaves it alone.
    after_change(QString());
    const QString said = job->fits ? tr("Merged changes made elsewhere")
                                   : tr("Merged changes made elsewhere, adding only: this window had no earlier version "
                                        "in common with it");
    if (!wait) {
        // Until the autosave has written the merge, this window's board
        // stays beside board.json.
        if (!merged_ours_.isEmpty())
            QFile::remove(merged_ours_);
        merged_ours_ = ours;
        schedule_save();
        save_error_.clear();
        statusBar()->showMessage(said, 8000);
        return true;
    }
    try {
        board()->save();
    } catch (const BoardConflict& again) {
        // Written once more meanwhile: the merged board is beside it now,
        // holding all the copy beside it held, and the next save merges.
        QFile::remove(ours);
        schedule_save();
        statusBar()->showMessage(tr("Merged changes made elsewhere; board.json changed again and is merged next"), 8000);
        return true;
    } catch (const BoardFileError& error) {
        save_error_ = error.message();
        statusBar()->showMessage(tr("Could not save: %1").arg(save_error_));
        return true;
    }
    // The merge holds all of this window's board that the copy beside it kept.
    QFile::remove(ours);
    if (!merged_ours_.isEmpty())
        QFile::remove(std::exchange(merged_ours_, QString()));
    save_error_.clear();
    statusBar()->showMessage(said, 8000);
    return true;
}

namespace {

// Where the version a board and its file last agreed on is kept for this
// user: not in the board's folder, where a sync service would hand one
// person's to another.
QString agreed_file(const QString& folder)
{
    const QFileInfo info(folder);
    const QString where = info.canonicalFilePath().isEmpty() ? info.absoluteFilePath() : info.canonicalFilePath();
    const QByteArray name = QCryptographicHash::hash(where.toUtf8(), QCryptographicHash::Sha1).toHex();
    return QDir(user_data_dir()).filePath(QStringLiteral("agreed/%1.json").arg(QString::fromLatin1(name)));
}

} // namespace

void MainWindow::_keep_agreed()
{
    if (!board() || is_read_only())
        return;
    try {
        board()->keep_agreed(agreed_file(board()->folder));
    } catch (const BoardFileError& error) {
        log_error(QStringLiteral("Earlier version not kept"), error.message());
    }
}

bool MainWindow::merge_copy(const QString& file)
{
    if (!board() || is_read_only())
        return false;
    const QString title = tr("Merge a copy of this board");
    const QString name = QFileInfo(file).fileName();
    if (QFileInfo(file).canonicalFilePath() == QFileInfo(board()->path()).canonicalFilePath()) {
        dialogs().warn(this, title,
                       tr("%1 is this board's own file. Choose a copy of it: a file a sync service or Plotmere kept "
                          "beside it.")
                           .arg(name));
        return false;
    }
    Json copy;
    try {
        copy = Board::_read(file);
    } catch (const BoardFileError& error) {
        dialogs().warn(this, title, tr("Could not read %1: %2").arg(file, error.message()));
        return false;
    } catch (const BoardFormatError& error) {
        dialogs().warn(this, title, tr("%1 does not hold a board that can be merged: %2").arg(file, error.message()));
        return false;
    }
    // A merge of board.json under way lands first: the copy merges into
    // the board as it is then.
    if (elsewhere_)
        _land_pending(QString());
    if (merging_ || !board())
        return false;
    const QScopedValueRollback<bool> busy(merging_, true);
    const Json before = board()->data;
    // The copy grew from some earlier version of this board: one this
    // window read or wrote, or the one kept when a window last let go of it
    // (an unsaved copy, a conflict that came while none was open). The
    // nearest to the copy is the one it grew from, when it is among them.
    const Json kept = Board::kept_agreed(agreed_file(board()->folder));
    std::vector<const Json*> candidates{&kept};
    for (const Json& version : board()->earlier_agreed())
        candidates.push_back(&version);
    // Held here: an autosave finishing while a question is open changes
    // the list of versions.
    const Json* nearest = nearest_base(candidates, before, copy);
    const Json base_version = nearest ? *nearest : Json();
    const Json* base = nearest ? &base_version : nullptr;
    MergeResult merged = merge_boards(base, before, copy);
    // Taking out what this board has is where a wrong earlier version would
    // do harm: it is said, and done only when the user agrees.
    if (base) {
        const QStringList removed = removed_records(before, merged.board);
        constexpr qsizetype SHOWN = 12;
        if (!removed.isEmpty()
            && !dialogs().ask(this, title,
                              tr("Merging %1 also takes out of this board what the copy no longer has:").arg(name)
                                  + LINE_BREAK + LINE_BREAK + removed.mid(0, SHOWN).join(LINE_BREAK)
                                  + (removed.size() > SHOWN ? LINE_BREAK + tr("and %n more", nullptr, static_cast<int>(removed.size() - SHOWN))
                                                            : QString())
                                  + LINE_BREAK + LINE_BREAK
                                  + tr("Take them out too? No keeps them, and merges the rest of the copy."))) {
            const Json keeping = base_keeping(*base, before, merged.board);
            merged = merge_boards(&keeping, before, copy);
        }
    }
    if (!merged.clean()) {
        const std::vector<MergeChoice> choices = dialogs().settle(this, merged.conflicts);
        for (std::size_t i = 0; i < merged.conflicts.size() && i < choices.size(); ++i)
            settle_conflict(merged.board, merged.conflicts[i], choices[i]);
    }
    // Work done while the questions were open (a download that came in) is
    // this window's change on top.
    _merge_on_top(merged.board, before);
    if (merged.board == board()->data) {
        statusBar()->showMessage(tr("Merging %1 changed nothing in this board").arg(name), 8000);
        return true;
    }
    board()->checkpoint(tr("Merge a copy of this board"));
    board()->data = std::move(merged.board);
    board()->_repair();
    board()->touch();
    refresh_all();
    schedule_save();
    statusBar()->showMessage(base ? tr("Merged %1 into this board; the copy is left as it was").arg(name)
                                  : tr("Merged %1 into this board, adding only; the copy is left as it was").arg(name),
                             8000);
    return true;
}

void MainWindow::merge_copy_dialog()
{
    if (!board() || is_read_only())
        return;
    const QStringList files = dialogs().files(
        this, tr("Merge a copy of this board"), board()->folder,
        tr("Copies of a board (board*.json board.json.* *.json)") + QStringLiteral(";;") + tr("All files (*)"));
    for (const QString& file : files)
        if (!merge_copy(file))
            break;
}

bool MainWindow::_settle_conflict(const QString& ours, bool wait)
{
    return _merge_elsewhere(ours, wait) || _choose_version(ours);
}

bool MainWindow::_choose_version(const QString& ours)
{
    const bool theirs = dialogs().ask(
        this, tr("Board changed elsewhere"),
        tr("board.json in %1 was changed by another window, program or computer after this window last "
           "opened or saved it.")
                .arg(board()->folder)
            + LINE_BREAK + LINE_BREAK + tr("This window's board was saved beside it as:") + LINE_BREAK
            + ours + LINE_BREAK + LINE_BREAK
            + tr("Open the other version? Yes opens the board as it is now in board.json, and this "
                 "window's board stays in the file above. No keeps this window's board and saves it as "
                 "board.json, and the other version is kept beside it."));
    if (theirs) {
        same_board_again_ = true;
        _open_board(board()->folder);
        statusBar()->showMessage(tr("Opened the other version; this window's board is kept as %1").arg(ours),
                                 8000);
        return true;
    }
    QString kept;
    try {
        kept = board()->keep_ours();
        board()->save();
    } catch (const BoardFileError& error) {
        save_error_ = error.message();
        statusBar()->showMessage(tr("Could not save: %1").arg(save_error_));
        return false;
    }
    save_error_.clear();
    statusBar()->showMessage(tr("Saved this window's board; the other version is kept as %1").arg(kept), 8000);
    return true;
}

QString MainWindow::_keep_unsaved()
{
    const QString stamp = local_stamp();
    try {
        return board()->write_copy(board()->path() + QStringLiteral(".unsaved-") + stamp);
    } catch (const BoardFileError&) {
    }
    // The board's own folder refuses (gone, read-only, full): the per-user
    // folder is the next place a person will look, through the error log.
    try {
        const QString dir = QDir(log_dir()).filePath(QStringLiteral("unsaved"));
        QDir().mkpath(dir);
        return board()->write_copy(QDir(dir).filePath(safe_name(board()->name()) + QStringLiteral(" board.json.unsaved-") + stamp));
    } catch (const BoardFileError&) {
    }
    return QString();
}

void MainWindow::save_for_session_end()
{
    if (!board() || is_read_only())
        return;
    const bool ending = std::exchange(ending_, true);
    const bool saved = save_now();
    _keep_agreed();
    if (!saved) {
        const QString where = _keep_unsaved();
        log_error(QStringLiteral("Unsaved board"),
                  where.isEmpty() ? QStringLiteral("The board in %1 could not be saved (%2), and no copy of it could be written")
                                        .arg(board()->folder, save_error_)
                                  : QStringLiteral("The board in %1 could not be saved (%2); it was written to %3")
                                        .arg(board()->folder, save_error_, where));
    }
    ending_ = ending;
}

void MainWindow::shutdown()
{
    save_for_session_end();
    ending_ = true;
    close();
}

bool MainWindow::_save_elsewhere()
{
    if (!dialogs().ask(this, tr("Board folder missing"),
                       tr("The folder of this board is gone: it was moved, renamed or deleted while the "
                          "board was open.")
                           + LINE_BREAK + LINE_BREAK + board()->folder + LINE_BREAK + LINE_BREAK
                           + tr("Save the board in a folder you choose? Otherwise its changes stay only "
                                "in this window.")))
        return false;
    QDir().mkpath(BOARDS_DIR());
    const QString chosen = dialogs().folder(this, tr("Save the board in a folder"), BOARDS_DIR());
    if (chosen.isEmpty())
        return false;
    if (has_board(chosen)) {
        dialogs().warn(this, tr("Board folder missing"),
                       tr("That folder holds another board already, so nothing was saved there:")
                           + LINE_BREAK + LINE_BREAK + chosen);
        return false;
    }
    try {
        board()->save_as(chosen);
    } catch (const BoardFileError& error) {
        save_error_ = error.message();
        statusBar()->showMessage(tr("Could not save: %1").arg(save_error_));
        return false;
    }
    save_error_.clear();
    asked_elsewhere_ = false;
    settings_->setValue(QStringLiteral("last_board"), board()->folder);
    statusBar()->showMessage(tr("Saved the board in %1").arg(board()->folder), 8000);
    return true;
}

bool MainWindow::_may_let_go(const QString& question)
{
    if (ending_)
        return true;
    // Letting go of a board whose folder went away always offers the rescue.
    asked_elsewhere_ = false;
    const bool go = save_now()
                    || dialogs().ask(this, tr("Could not save"),
                                     tr("The board could not be saved:") + LINE_BREAK + LINE_BREAK + save_error_
                                         + LINE_BREAK + LINE_BREAK + question);
    if (go)
        _keep_agreed();
    return go;
}

void MainWindow::undo()
{
    if (board() && board()->undo()) {
        after_change(tr("Undone"));
    }
}

void MainWindow::redo()
{
    if (board() && board()->redo()) {
        after_change(tr("Redone"));
    }
}

void MainWindow::show_help(int topic)
{
    if (!help_) {
        help_ = new HelpDialog(this, settings_, topic);
    } else {
        help_->open_topic(topic);
    }
    help_->show();
    help_->raise();
    help_->activateWindow();
}

void MainWindow::_maybe_show_help()
{
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        return;
    const bool seen = setting_flag(settings_->value(QStringLiteral("help_seen")), false);
    const bool on_start = setting_flag(settings_->value(QStringLiteral("help_on_start")), false);
    if (!seen || on_start) {
        settings_->setValue(QStringLiteral("help_seen"), true);
        QTimer::singleShot(400, this, [this] { show_help(0); });
    }
}

void MainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (split_done_)
        return;
    split_done_ = true;
    _maybe_show_help();
    // The panels as the user left them; a state that is missing or damaged
    // leaves the defaults made with the layout.
    for (const auto& [key, split] : {std::pair{QStringLiteral("hsplit"), hsplit_}, std::pair{QStringLiteral("vsplit"), vsplit_}}) {
        const QByteArray saved = settings_->value(key).toByteArray();
        if (!saved.isEmpty())
            split->restoreState(saved);
    }
    const QByteArray state = settings_->value(QStringLiteral("center_split")).toByteArray();
    if (state.isEmpty() || !center_split_->restoreState(state))
        center_split_->setSizes(split_sizes(center_split_->height()));
    show_cards(setting_flag(settings_->value(QStringLiteral("show_cards")), true, true));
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
    for (const auto& job : downloads_)
        _abandon_download(job);
    // A merge under way on its thread holds only copies; what it came to is
    // dropped with the window, and the board beside board.json stays.
    if (merge_pool_)
        merge_pool_->waitForDone();
    // The session, a member, waits for its write in flight as it goes; what
    // that write came to is no one's business now.
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (!_may_let_go(tr("Close anyway? The changes that could not be saved are lost."))) {
        event->ignore();
        return;
    }
    if (help_)
        help_->close();
    settings_->setValue(QStringLiteral("geometry"), saveGeometry());
    settings_->setValue(QStringLiteral("center_split"), center_split_->saveState());
    settings_->setValue(QStringLiteral("hsplit"), hsplit_->saveState());
    settings_->setValue(QStringLiteral("vsplit"), vsplit_->saveState());
    hub_->stop_loads(3000);
    QMainWindow::closeEvent(event);
}
