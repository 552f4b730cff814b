// Kills a process that saves a board over and over, at random moments, and
// checks after every kill that the folder still holds one complete save: a
// power cut or a killed program must never leave a board that is empty, half
// written, or a mix of two saves, and must never lose what opening set aside.

#include "common/files.h"
#include "save_loop.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QRandomGenerator>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <thread>

#if defined(Q_OS_UNIX) && defined(PLOTMERE_SAVE_LOOP)
#define PLOTMERE_CAN_KILL 1
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;
#endif

namespace {

// What the test does to the folder before it starts the loop again.
enum class Before { Nothing, Damage, Remove };

#ifdef PLOTMERE_CAN_KILL

struct Child
{
    pid_t pid = -1;
    int ready = -1; // read end of the loop's standard output
};

Child start_loop(const QString& folder)
{
    Child child;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return child;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    const QByteArray program = PLOTMERE_SAVE_LOOP;
    const QByteArray where = QFile::encodeName(folder);
    char* argv[] = {const_cast<char*>(program.constData()), const_cast<char*>(where.constData()), nullptr};
    if (posix_spawn(&child.pid, program.constData(), &actions, nullptr, argv, environ) != 0)
        child.pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    child.ready = fds[0];
    return child;
}

// The loop's next report: 'r' once it has opened the board, 's' after each
// save; 0 when it ended instead (or, as a guard against a hang, stayed silent
// for half a minute).
char next_report(const Child& child)
{
    pollfd p{child.ready, POLLIN, 0};
    int n;
    do
        n = ::poll(&p, 1, 30000);
    while (n < 0 && errno == EINTR);
    char byte = 0;
    return n == 1 && ::read(child.ready, &byte, 1) == 1 ? byte : 0;
}

// The number of saves the loop reported that are not read yet; for a loop
// that is no more.
int saves_reported(const Child& child)
{
    int saves = 0;
    char buffer[256];
    ssize_t n;
    while ((n = ::read(child.ready, buffer, sizeof buffer)) > 0)
        saves += static_cast<int>(std::count(buffer, buffer + n, 's'));
    return saves;
}

// Kills the loop and reaps it; returns an explanation when it had already
// ended by itself.
QString kill_loop(Child& child)
{
    ::kill(child.pid, SIGKILL);
    int status = 0;
    while (::waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        return QString();
    if (WIFSIGNALED(status))
        return QStringLiteral("the save loop died of signal %1").arg(WTERMSIG(status));
    return QStringLiteral("the save loop ended by itself with status %1").arg(WEXITSTATUS(status));
}

QString bak_of(const QString& folder)
{
    return QDir(folder).filePath(QStringLiteral("board.json.bak"));
}

QString board_of(const QString& folder)
{
    return QDir(folder).filePath(QStringLiteral("board.json"));
}

// The state a file holds as a whole, or -1 with the reason.
qint64 file_state(const QString& path, QString* why)
{
    try {
        return save_loop::state_of(Board::_read(path), why);
    } catch (const BoardFormatError& error) {
        *why = QStringLiteral("%1 bytes that do not parse: %2").arg(QFileInfo(path).size()).arg(error.message());
    } catch (const BoardFileError& error) {
        *why = error.message();
    }
    return -1;
}

QList<QByteArray> folder_contents(const QString& folder)
{
    QList<QByteArray> out;
    for (const QFileInfo& file : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden))
        out << read_bytes(file.filePath());
    return out;
}

// A copy of the folder, so that opening it for a check does not repair or
// restore anything the next loop would then find done.
void copy_folder(const QString& from, const QString& to)
{
    QDir(to).removeRecursively();
    QDir().mkpath(to);
    for (const QFileInfo& file : QDir(from).entryInfoList(QDir::Files | QDir::Hidden))
        QFile::copy(file.filePath(), QDir(to).filePath(file.fileName()));
}

// Failed checks by kind, with the first example of each: one fault tends to
// fail the same check after many kills.
struct Failures
{
    QMap<QString, int> count;
    QMap<QString, QString> first;
    int kills = 0;
    bool this_kill = false;

    void add(int kill, const QString& kind, const QString& detail = QString())
    {
        if (!count.contains(kind))
            first[kind] = QStringLiteral("kill %1: %2%3").arg(kill).arg(kind, detail.isEmpty() ? QString() : QStringLiteral(": ") + detail);
        ++count[kind];
        if (!this_kill)
            ++kills;
        this_kill = true;
    }
};

#endif

} // namespace

Q_DECLARE_METATYPE(Before)

class TestCrashSave : public QObject
{
    Q_OBJECT

private slots:
    void killed_saves_data()
    {
        QTest::addColumn<int>("kills");
        QTest::addColumn<int>("budget_s");
        QTest::addColumn<Before>("before");
        QTest::newRow("saving") << 300 << 20 << Before::Nothing;
        QTest::newRow("restoring a damaged board.json") << 60 << 6 << Before::Damage;
        QTest::newRow("restoring a missing board.json") << 60 << 6 << Before::Remove;
    }

    void killed_saves()
    {
#ifndef PLOTMERE_CAN_KILL
        QSKIP("killing a saving process at random moments needs POSIX processes and signals");
#else
        QFETCH(int, kills);
        QFETCH(int, budget_s);
        QFETCH(Before, before);

        quint32 seed = QRandomGenerator::global()->generate();
        if (const QByteArray forced = qgetenv("PLOTMERE_CRASH_SEED"); !forced.isEmpty())
            seed = forced.toUInt();
        qInfo("seed %u (set PLOTMERE_CRASH_SEED to repeat)", seed);
        QRandomGenerator random(seed);

        const QString folder = QDir::current().absoluteFilePath(
            QStringLiteral("crash-%1").arg(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-')));
        const QString scratch = folder + QStringLiteral("-open");
        QDir(folder).removeRecursively();
        {
            Board board = Board::open(folder);
            for (qint64 n = 1; n <= 2; ++n) {
                save_loop::write_state(board, n);
                board.save();
            }
        }

        using Clock = std::chrono::steady_clock;
        using us = std::chrono::microseconds;
        Failures failures;
        QList<std::pair<int, QByteArray>> planted; // damaged files the test wrote, by kill; all must stay on disk
        bool to_restore = false; // the test damaged or removed board.json, and no loop has restored it yet
        qint64 last = 2;         // the state the next loop finds on disk
        qint64 bak_may_lag_until = -1; // a restore from board.json.tmp leaves an older backup until this state
        qint64 saves = 0;
        int early = 0;
        int tmp_left = 0;
        int restored = 0;
        // Running means, so that the random moments spread over a start and
        // over a few saves however fast this machine's disk is.
        qint64 ready_us = 3000;
        qint64 save_us = 3000;
        const auto deadline = Clock::now() + std::chrono::seconds(budget_s);
        int round = 0;
        for (; round < kills && Clock::now() < deadline; ++round) {
            failures.this_kill = false;
            const auto fail = [&](const QString& kind, const QString& detail = QString()) {
                failures.add(round, kind, detail);
            };

            QString why;
            const qint64 backup_state = file_state(bak_of(folder), &why);
            if (before != Before::Nothing && backup_state >= 0 && file_state(board_of(folder), &why) >= 0) {
                if (before == Before::Damage) {
                    const QByteArray whole = read_bytes(board_of(folder));
                    const QByteArray damaged = whole.left(1 + random.bounded(whole.size() - 1));
                    write_bytes(board_of(folder), damaged);
                    planted.append({round, damaged});
                    last = backup_state;
                } else {
                    QFile::remove(board_of(folder));
                    // A complete board.json.tmp newer than the backup is a
                    // later save than it, and opening prefers it.
                    const QString tmp = board_of(folder) + QStringLiteral(".tmp");
                    const qint64 tmp_state = QFileInfo::exists(tmp) ? file_state(tmp, &why) : -1;
                    const bool from_tmp = tmp_state >= 0
                                          && QFileInfo(tmp).lastModified() >= QFileInfo(bak_of(folder)).lastModified();
                    last = from_tmp ? tmp_state : backup_state;
                    // The backup skips the saves between its own and the
                    // temporary file's until the next save renews it.
                    if (from_tmp)
                        bak_may_lag_until = tmp_state;
                }
                to_restore = true;
            }

            Child child = start_loop(folder);
            if (child.pid < 0)
                QFAIL("cannot start the save loop");
            const auto started = Clock::now();
            auto opened = started;
            if (random.bounded(4) == 0) {
                ++early;
                std::this_thread::sleep_for(us(random.bounded(static_cast<int>(ready_us) + 1)));
            } else {
                if (next_report(child) != 'r') {
                    fail(QStringLiteral("the save loop did not open the board"));
                } else {
                    opened = Clock::now();
                    ready_us = (ready_us * 7 + std::chrono::duration_cast<us>(opened - started).count()) / 8;
                }
                std::this_thread::sleep_for(us(random.bounded(static_cast<int>(3 * save_us) + 1)));
            }
            if (const QString ended = kill_loop(child); !ended.isEmpty())
                fail(ended);
            const int reported = saves_reported(child);
            ::close(child.ready);
            saves += reported;
            if (reported > 0 && opened != started)
                save_us = (save_us * 7 + std::chrono::duration_cast<us>(Clock::now() - opened).count() / reported) / 8;

            // board.json: the state the loop found, advanced by the saves it
            // reported and perhaps one more that it did not live to report;
            // or, when the loop died before it got to it, what the test left.
            const QByteArray bytes = read_bytes(board_of(folder));
            const bool left_damaged = std::any_of(planted.cbegin(), planted.cend(),
                                                  [&bytes](const auto& file) { return file.second == bytes; });
            qint64 state = -1;
            if (!QFileInfo::exists(board_of(folder))) {
                if (!to_restore)
                    fail(QStringLiteral("board.json is gone"));
            } else if (!left_damaged) {
                state = file_state(board_of(folder), &why);
                if (state < 0)
                    fail(QStringLiteral("board.json holds no complete save"), why);
                else if (state < last + reported || state > last + reported + 1)
                    fail(QStringLiteral("board.json holds the wrong save"),
                         QStringLiteral("state %1 after state %2 and %3 reported saves").arg(state).arg(last).arg(reported));
                if (state >= 0 && to_restore)
                    ++restored;
                if (state >= 0)
                    to_restore = false;
            }
            if (state >= 0)
                last = state;
            if (QFileInfo::exists(board_of(folder) + QStringLiteral(".tmp")))
                ++tmp_left;

            // board.json.bak, when there is one: the save before board.json's,
            // or the same one when a save or restore stopped after the copy.
            qint64 backup = -1;
            if (QFileInfo::exists(bak_of(folder))) {
                backup = file_state(bak_of(folder), &why);
                if (backup < 0)
                    fail(QStringLiteral("board.json.bak holds no complete save"), why);
                else if (state >= 0 && backup != state && backup != state - 1
                         && !(state <= bak_may_lag_until && backup < state))
                    fail(QStringLiteral("board.json.bak holds neither board.json's save nor the one before"),
                         QStringLiteral("%1 beside %2").arg(backup).arg(state));
            }

            // Opening gives the complete save on disk: board.json's, or the
            // backup's when board.json is damaged or gone.
            copy_folder(folder, scratch);
            try {
                const Board board = Board::open(scratch);
                const qint64 got = save_loop::state_of(board.data, &why);
                qint64 expected = state >= 0 ? state : backup;
                // With board.json gone, a complete board.json.tmp newer than
                // the backup is the later save, and opening prefers it.
                const QString tmp = board_of(folder) + QStringLiteral(".tmp");
                if (!QFileInfo::exists(board_of(folder)) && QFileInfo::exists(tmp)
                    && QFileInfo(tmp).lastModified() >= QFileInfo(bak_of(folder)).lastModified()) {
                    QString ignored;
                    if (const qint64 unfinished = file_state(tmp, &ignored); unfinished >= 0)
                        expected = unfinished;
                }
                if (got < 0)
                    fail(QStringLiteral("opening gives no complete save"), why);
                else if (expected >= 0 && got != expected)
                    fail(QStringLiteral("opening gives another save"), QStringLiteral("%1, not %2").arg(got).arg(expected));
            } catch (const std::exception& error) {
                fail(QStringLiteral("opening fails"), QString::fromUtf8(error.what()));
            }

            // Every damaged file the test planted is still somewhere in the folder.
            const QList<QByteArray> contents = folder_contents(folder);
            for (const auto& [when, file] : planted)
                if (!contents.contains(file))
                    fail(QStringLiteral("a damaged board.json that opening set aside is gone"),
                         QStringLiteral("the %1 bytes planted before kill %2").arg(file.size()).arg(when));
            // Reported once: the next kills would repeat it.
            planted.removeIf([&contents](const auto& file) { return !contents.contains(file.second); });
        }
        QDir(scratch).removeRecursively();

        qInfo("%d kills%s (%d right after start, %d with a board.json.tmp left, %d after a restore), %lld saves seen, "
              "%d kills failed a check; a start took %.1f ms, a save %.1f ms",
              round, round < kills ? " (time budget spent)" : "", early, tmp_left, restored, saves, failures.kills,
              static_cast<double>(ready_us) / 1000.0, static_cast<double>(save_us) / 1000.0);
        for (auto it = failures.count.cbegin(); it != failures.count.cend(); ++it)
            qWarning("%d x %s; first: %s", it.value(), qPrintable(it.key()), qPrintable(failures.first[it.key()]));
        const QString first_failure = failures.first.isEmpty() ? QString() : failures.first.first();
        QVERIFY2(failures.kills == 0, qPrintable(first_failure));
#endif
    }
};

QTEST_GUILESS_MAIN(TestCrashSave)
#include "test_crash_save.moc"
