#pragma once

// The open board's life on disk, without a widget: the board itself, the lock
// beside it, the autosave timer and the save thread, and whether the board
// holds changes that are not on disk. It never asks anything: a failed save, a
// conflict with another writer and a folder that went away come back as a
// SaveResult (from save_now) or with save_failed (from the autosave), and the
// window asks the user what to do.

#include "model/board.h"
#include "model/boardlock.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <QTimer>

#include <memory>

// How a save ended.
struct SaveResult
{
    enum Kind
    {
        Saved,
        // The board's folder went away while it was open.
        FolderGone,
        // Someone else wrote board.json; this board went beside it as `ours`.
        Conflict,
        // The disk refused; `message` says why.
        Failed,
        // The board is open read-only here and has changes.
        ReadOnly,
    };
    Kind kind = Saved;
    QString message;
    QString ours;

    bool ok() const { return kind == Saved; }
};

class BoardSession : public QObject
{
    Q_OBJECT

public:
    explicit BoardSession(QObject* parent = nullptr);
    // Waits for the write in flight.
    ~BoardSession() override;

    // The open board; null until one is opened.
    Board* board() const { return board_.get(); }

    // Opens the board in folder in place of the one open, which is let go
    // without saving (save it first); throws as Board::open does, and then
    // the board that was open stays open. The lock stays as it was until
    // take_lock.
    void open(const QString& folder);

    // Takes the lock beside the open board, letting go of the one held, and
    // ends read-only; what it found when another program holds it.
    BoardLock::Outcome take_lock(qint64* pid = nullptr, bool* this_machine = nullptr);
    // Nothing is saved while the board is read-only: another window has it
    // open and the user chose to look only.
    bool read_only() const { return read_only_; }
    void set_read_only(bool on) { read_only_ = on; }

    // Whether the board in memory differs from what it last read or wrote,
    // by its place in the undo history.
    bool has_changes() const { return board_ && !board_->is_clean(); }

    // A change was made: the autosave writes 800 ms after the last change,
    // and at most 3 s after the first one it carries.
    void changed();
    bool save_pending() const { return timer_.isActive(); }

    // Writes the board now, after the write in flight.
    SaveResult save_now();
    // Waits for the write in flight and takes its outcome (a failure comes
    // with save_failed).
    void wait_for_save();

    // How long the autosave waits after the last change and at most after
    // the first; tests make them short.
    void set_intervals(int after_last_ms, int at_most_ms);

signals:
    // An autosave reached the disk.
    void saved();
    // An autosave failed, or found the board read-only with changes.
    void save_failed(const SaveResult& result);

private:
    struct Run;
    void _autosave();
    void _start_write();
    void _finish_write(const std::shared_ptr<Run>& run);

    std::unique_ptr<Board> board_;
    std::unique_ptr<QLockFile> lock_;
    bool read_only_ = false;
    QTimer timer_;
    // Since the first change that the pending save will carry.
    QElapsedTimer due_;
    int after_last_ms_ = 800;
    int at_most_ms_ = 3000;
    // One write at a time on a thread of its own, so a slow disk never holds
    // up typing and an older state never lands after a newer one; the newest
    // state is written next.
    QThreadPool pool_;
    std::shared_ptr<Run> run_;
    bool again_ = false;
};
