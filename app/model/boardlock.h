#pragma once

// The lock beside a board while a program has it open (board.json.lock). The
// window holds it as long as the board is open, and the command-line tool
// while it changes a board, so neither changes a board behind the other's
// back. A lock left by a program that ended without letting go is taken over.

#include <QLockFile>
#include <QString>

#include <memory>

struct BoardLock
{
    enum Outcome
    {
        // `lock` holds it until it is let go.
        Taken,
        // Another program holds it: `pid` on `host`; `this_machine` when that
        // is this computer (a lock from another one is a synced folder's).
        HeldElsewhere,
        // The folder cannot hold a lock (read-only, gone, full).
        Unavailable,
    };
    Outcome outcome = Unavailable;
    std::unique_ptr<QLockFile> lock;
    qint64 pid = 0;
    QString host;
    bool this_machine = false;
};

BoardLock lock_board(const QString& folder);
