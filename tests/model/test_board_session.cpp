// The open board's life on disk, driven without a window: the autosave, how a
// failed save comes back, and the lock beside the board.

#include "session/boardsession.h"

#include "common/files.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// Drives BoardSession on temporary folders and compares what it reports with the bytes of
// board.json on disk. A test opens a folder, takes a clean first save or the lock, then edits the
// board directly and tells the session through changed(). An autosave ends in a signal, so those
// paths wait on a QSignalSpy through the event loop, while save_now hands back its SaveResult at
// once. The failure test runs one body for both ways of saving.
Q_DECLARE_METATYPE(SaveResult::Kind)

namespace {

QByteArray board_file(const QString& folder)
{
    return read_bytes(QDir(folder).filePath(QStringLiteral("board.json")));
}

} // namespace

class TestBoardSession : public QObject
{
    Q_OBJECT

private slots:
    void the_autosave_writes_what_changed()
    {
        QTemporaryDir dir;
        BoardSession session;
        // Short intervals let the autosave fire well within the time QTRY_COMPARE waits.
        session.set_intervals(20, 200);
        session.open(dir.path());
        QCOMPARE(session.take_lock(), BoardLock::Taken);
        QVERIFY(session.save_now().ok());
        QVERIFY(!session.has_changes());
        // Attached after the first save, so the count of 1 below can only come from the autosave.
        QSignalSpy saved(&session, &BoardSession::saved);
        const QString sid = session.board()->add_scene();
        session.changed();
        QVERIFY(session.has_changes());
        QVERIFY(session.save_pending());
        QTRY_COMPARE(saved.count(), 1);
        QVERIFY(!session.has_changes());
        QVERIFY(board_file(dir.path()).contains(sid.toUtf8()));
        // Undoing past the save is a change; coming back to it is not.
        QVERIFY(session.board()->undo());
        QVERIFY(session.has_changes());
        QVERIFY(session.board()->redo());
        QVERIFY(!session.has_changes());
    }

    void a_failed_save_comes_back_data()
    {
        QTest::addColumn<QString>("trouble");
        QTest::addColumn<bool>("autosave");
        QTest::addColumn<SaveResult::Kind>("kind");
        // Three troubles times two ways of saving give six rows, such as "folder gone, autosave".
        for (const bool autosave : {false, true}) {
            const char* how = autosave ? "autosave" : "save now";
            QTest::addRow("written elsewhere, %s", how) << "elsewhere" << autosave << SaveResult::Conflict;
            QTest::addRow("folder gone, %s", how) << "gone" << autosave << SaveResult::FolderGone;
            QTest::addRow("read-only, %s", how) << "read-only" << autosave << SaveResult::ReadOnly;
        }
    }

    void a_failed_save_comes_back()
    {
        QFETCH(QString, trouble);
        QFETCH(bool, autosave);
        QFETCH(SaveResult::Kind, kind);
        QTemporaryDir root;
        // A path inside root that the test itself never creates, so it can be removed whole while
        // root stays.
        const QString folder = QDir(root.path()).filePath(QStringLiteral("board"));
        BoardSession session;
        session.set_intervals(20, 200);
        session.open(folder);
        QVERIFY(session.save_now().ok());
        session.board()->add_scene();
        if (trouble == QLatin1String("elsewhere")) {
            // A second Board saves after the session did, so board.json is no longer what the
            // session last wrote.
            Board other = Board::open(folder);
            other.add_scene();
            QTest::qWait(20); // a later time stamp on coarse clocks
            other.save();
        } else if (trouble == QLatin1String("gone")) {
            QVERIFY(QDir(folder).removeRecursively());
        } else {
            session.set_read_only(true);
        }
        const QByteArray before = board_file(folder);
        SaveResult result;
        if (autosave) {
            // The spy has to exist before changed(), since the failure of an autosave arrives only
            // as the signal's first argument.
            QSignalSpy failed(&session, &BoardSession::save_failed);
            session.changed();
            QTRY_COMPARE(failed.count(), 1);
            result = failed.at(0).at(0).value<SaveResult>();
        } else {
            result = session.save_now();
        }
        QCOMPARE(result.kind, kind);
        QVERIFY(!result.message.isEmpty());
        QVERIFY(session.has_changes());
        // Nothing of theirs was replaced, and ours went beside it.
        QCOMPARE(board_file(folder), before);
        // A save into a removed folder must fail without making the folder again.
        QCOMPARE(QFileInfo::exists(folder), trouble != QLatin1String("gone"));
        if (kind == SaveResult::Conflict)
            QVERIFY(QFileInfo(result.ours).isFile());
    }

    void a_second_session_finds_the_lock_held()
    {
        QTemporaryDir dir;
        // On the heap, so that reset() can end the first session, and with it the lock, while the
        // second lives on.
        auto first = std::make_unique<BoardSession>();
        first->open(dir.path());
        QCOMPARE(first->take_lock(), BoardLock::Taken);
        BoardSession second;
        second.open(dir.path());
        qint64 pid = 0;
        bool this_machine = false;
        // Both sessions run in this process, so the holder's pid is the test's own.
        QCOMPARE(second.take_lock(&pid, &this_machine), BoardLock::HeldElsewhere);
        QCOMPARE(pid, QCoreApplication::applicationPid());
        QVERIFY(this_machine);
        first.reset();
        QCOMPARE(second.take_lock(), BoardLock::Taken);
    }
};

QTEST_GUILESS_MAIN(TestBoardSession)
#include "test_board_session.moc"
