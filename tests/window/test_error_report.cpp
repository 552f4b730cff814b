/*
 * Checks what becomes of exceptions that escape a slot while the event loop runs, and of errors
 * reported by a direct call. init() removes the old log and puts a recorder in place of
 * report_box, so each report leaves one string in boxes and no dialog waits for a click. The tests
 * throw from single-shot timers, wait on the event loop, then compare boxes with the text of
 * error.log. main() builds the PlotmereApp before the tests, since the timers need its event loop.
 */
#include "main.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <QTimer>

#include <stdexcept>

namespace {

QString log_text()
{
    QFile file(QDir(log_dir()).filePath(QStringLiteral("error.log")));
    // A log that is missing or cannot be opened reads as empty text, so the checks on its content
    // fail instead of crashing.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

// Named, and deep below the slot that calls it, so that the chain can show
// where the error was raised and not only where it was caught.
[[gnu::noinline]] void raise_the_error_for_the_log(int depth)
{
    // Called with 3, it recurses through 2 and 1 and throws at 0, four frames below the caller.
    if (depth > 0)
        raise_the_error_for_the_log(depth - 1);
    else
        throw std::runtime_error("raised deep down");
    // The empty asm after the recursive call keeps that call from being a tail call; otherwise the
    // frames could be merged and vanish from the chain.
    asm volatile("");
}

class TestErrorReport : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        QFile::remove(QDir(log_dir()).filePath(QStringLiteral("error.log")));
        boxes.clear();
        report_box = [this](const QString& title, const QString& text) { boxes << title + QLatin1Char('|') + text; };
    }

    void log_goes_under_local_app_data()
    {
        QCOMPARE(log_dir(), QDir(qEnvironmentVariable("LOCALAPPDATA")).filePath(QStringLiteral("Kestrune_Plotmere")));
    }

    void throwing_slot_is_reported_and_the_loop_goes_on()
    {
        bool later = false;
        QTimer::singleShot(0, this, [] { throw std::runtime_error("boom"); });
        // Fires after the throwing timer, so it can set the flag only if the loop outlived the
        // exception.
        QTimer::singleShot(5, this, [&later] { later = true; });
        QTRY_VERIFY(later);
        QCOMPARE(boxes.size(), 1);
        const QString path = QDir::toNativeSeparators(QDir(log_dir()).filePath(QStringLiteral("error.log")));
        QCOMPARE(boxes[0], QStringLiteral("Kestrune Plotmere - something went wrong|std::runtime_error: boom\n\n"
                                          "Your board is saved automatically. Details are in:\n") + path);
        const QString log = log_text();
        QVERIFY(log.startsWith(QStringLiteral("---- ")));
        QVERIFY(QRegularExpression(QStringLiteral("^---- \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\n")).match(log).hasMatch());
        QVERIFY(log.contains(QStringLiteral("Call chain")));
        QVERIFY(log.endsWith(QStringLiteral("std::runtime_error: boom\n\n")));
    }

    void the_chain_starts_where_the_error_was_raised()
    {
        QTimer::singleShot(0, this, [] { raise_the_error_for_the_log(3); });
        QTRY_COMPARE(boxes.size(), 1);
        const QString log = log_text();
        QVERIFY2(log.contains(QStringLiteral("raise_the_error_for_the_log(int)")), qPrintable(log));
        QVERIFY(log.endsWith(QStringLiteral("std::runtime_error: raised deep down\n\n")));
    }

    void two_errors_give_two_entries_in_order()
    {
        QTimer::singleShot(0, this, [] { throw std::logic_error("first"); });
        // An empty message must still give a box and an entry, with nothing after the colon.
        QTimer::singleShot(1, this, [] { throw std::runtime_error(""); });
        QTRY_COMPARE(boxes.size(), 2);
        const QString log = log_text();
        QCOMPARE(log.count(QStringLiteral("---- ")), 2);
        QVERIFY(log.indexOf(QStringLiteral("std::logic_error: first\n")) < log.indexOf(QStringLiteral("std::runtime_error: \n")));
        QVERIFY(boxes[1].contains(QStringLiteral("|std::runtime_error: \n\n")));
    }

    void unwritable_log_still_shows_the_box()
    {
        QDir().mkpath(log_dir());
        const QString log = QDir(log_dir()).filePath(QStringLiteral("error.log"));
        // Opening a folder for writing fails, which makes the log unwritable on any account.
        QDir().mkpath(log); // a folder where the file should be
        report_error(QStringLiteral("Kind"), QStringLiteral("message"), QString());
        QCOMPARE(boxes.size(), 1);
        QVERIFY(boxes[0].endsWith(QDir::toNativeSeparators(log)));
        // init() removes only a file, so the folder has to go here or it would block the log in
        // later runs.
        QDir(log).removeRecursively();
    }

private:
    QStringList boxes;
};

int main(int argc, char** argv)
{
    PlotmereApp app(argc, argv);
    TestErrorReport test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_error_report.moc"
