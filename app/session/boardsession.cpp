#include "session/boardsession.h"

#include <QMetaObject>

#include <algorithm>
#include <utility>

// What a write on the save thread came to, handed back to the interface thread.
struct BoardSession::Run
{
    SaveResult result;
    SaveDone done;
    bool taken = false;
};

namespace {

// Runs a write and says how it ended, for the two roads a save takes.
template <class Write>
SaveResult attempt(Write&& write)
{
    try {
        write();
    } catch (const BoardFolderGone& error) {
        return {SaveResult::FolderGone, error.message(), QString()};
    } catch (const BoardConflict& conflict) {
        return {SaveResult::Conflict, conflict.message(), conflict.ours};
    } catch (const BoardFileError& error) {
        return {SaveResult::Failed, error.message(), QString()};
    }
    return {};
}

} // namespace

BoardSession::BoardSession(QObject* parent)
    : QObject(parent)
{
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &BoardSession::_autosave);
    pool_.setMaxThreadCount(1);
}

BoardSession::~BoardSession()
{
    pool_.waitForDone();
}

void BoardSession::open(const QString& folder)
{
    Board opened = Board::open(folder);
    // A write still under way belongs to the board being let go: it ends
    // before that board does, and its outcome goes with it.
    timer_.stop();
    pool_.waitForDone();
    if (run_)
        run_->taken = true;
    run_.reset();
    again_ = false;
    board_ = std::make_unique<Board>(std::move(opened));
}

BoardLock::Outcome BoardSession::take_lock(qint64* pid, bool* this_machine)
{
    lock_.reset();
    read_only_ = false;
    BoardLock attempt = lock_board(board_->folder);
    lock_ = std::move(attempt.lock);
    if (pid)
        *pid = attempt.pid;
    if (this_machine)
        *this_machine = attempt.this_machine;
    return attempt.outcome;
}

void BoardSession::set_intervals(int after_last_ms, int at_most_ms)
{
    after_last_ms_ = after_last_ms;
    at_most_ms_ = at_most_ms;
}

void BoardSession::changed()
{
    // After the last change, so a run of typing is one write; but never
    // long after the first change it carries, or steady typing would reach
    // the disk only at a pause, and a crash meanwhile would take all of it.
    if (!timer_.isActive())
        due_.start();
    timer_.start(static_cast<int>(std::clamp(at_most_ms_ - due_.elapsed(), qint64(0), qint64(after_last_ms_))));
}

void BoardSession::_autosave()
{
    if (!board_)
        return;
    if (read_only_) {
        const SaveResult result = save_now();
        if (!result.ok())
            emit save_failed(result);
        return;
    }
    if (run_) {
        again_ = true;
        return;
    }
    _start_write();
}

void BoardSession::_start_write()
{
    auto run = std::make_shared<Run>();
    run_ = run;
    pool_.start([this, run, job = board_->prepare_save()]() mutable {
        // Nothing may escape a thread of the pool: anything else the write
        // throws is a failed save too.
        try {
            run->result = attempt([&] { run->done = Board::write_save(job); });
        } catch (const std::exception& error) {
            run->result = {SaveResult::Failed, QString::fromUtf8(error.what()), QString()};
        }
        // The snapshot goes here, off the interface thread, as it came.
        job.document = Json();
        QMetaObject::invokeMethod(this, [this, run] { _finish_write(run); }, Qt::QueuedConnection);
    });
}

void BoardSession::_finish_write(const std::shared_ptr<Run>& run)
{
    if (run->taken)
        return;
    run->taken = true;
    if (run_ == run)
        run_.reset();
    if (!run->result.ok()) {
        again_ = false;
        emit save_failed(run->result);
        return;
    }
    board_->finish_save(run->done);
    emit saved();
    if (std::exchange(again_, false))
        _start_write();
}

void BoardSession::wait_for_save()
{
    if (!run_)
        return;
    const auto run = run_;
    pool_.waitForDone();
    // The caller writes the newest state itself: finishing this write must
    // not start another one on the save thread.
    again_ = false;
    _finish_write(run);
}

SaveResult BoardSession::save_now()
{
    timer_.stop();
    wait_for_save();
    if (!board_)
        return {};
    if (read_only_) {
        if (!has_changes())
            return {};
        return {SaveResult::ReadOnly,
                tr("this board is open read-only here, because another window has it open"), QString()};
    }
    return attempt([this] { board_->save(); });
}
