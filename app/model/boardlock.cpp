/*
 * Tries once to lock a board's folder and reports whether this program took the lock, another
 * holds it, or none could be made.
 */
#include "model/boardlock.h"

#include <QDir>
#include <QSysInfo>

BoardLock lock_board(const QString& folder)
{
    BoardLock result;
    auto lock = std::make_unique<QLockFile>(QDir(folder).filePath(QStringLiteral("board.json.lock")));
    // Held as long as the board is open, however long that is.
    lock->setStaleLockTime(0);
    // A timeout of 0 answers at once instead of waiting.
    if (lock->tryLock(0)) {
        result.outcome = BoardLock::Taken;
        result.lock = std::move(lock);
        return result;
    }
    // The outcome stays at its default, Unavailable.
    if (lock->error() != QLockFile::LockFailedError)
        return result;
    result.outcome = BoardLock::HeldElsewhere;
    QString program;
    if (lock->getLockInfo(&result.pid, &result.host, &program))
        result.this_machine = result.host == QSysInfo::machineHostName();
    return result;
}
