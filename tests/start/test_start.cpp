// What the command line asks for: the options answered on the console, the
// ones Qt takes for itself, and which argument names the board folder.

#include "main.h"

#include <QTest>

// Table-driven: the slot ending in _data fills the rows, and the slot of the same name without it
// runs once for each row.
class TestStart : public QObject
{
    Q_OBJECT

private slots:
    void the_command_line_decides_what_starts_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("folder");

        // A row's values must have exactly the types of the columns, and kind is a column of int,
        // so the enum values become int before they go in.
        const int run = StartRequest::Run;
        QTest::newRow("nothing") << QStringList{} << run << QString();
        QTest::newRow("a folder") << QStringList{"/boards/One"} << run << "/boards/One";
        QTest::newRow("only the first folder counts") << QStringList{"/a", "/b"} << run << "/a";
        QTest::newRow("a folder that starts with a dash, after --") << QStringList{"--", "-odd"} << run << "-odd";
        QTest::newRow("-- alone") << QStringList{"--"} << run << QString();
        QTest::newRow("--version after -- is a folder") << QStringList{"--", "--version"} << run << "--version";
        // Fusion is the value of -style and must not be taken for a folder, so the expected folder
        // is empty.
        QTest::newRow("Qt's options with their values") << QStringList{"-style", "Fusion", "-reverse"}
                                                        << run << QString();
        QTest::newRow("Qt's option in two dashes") << QStringList{"--session", "abc"} << run << QString();
        QTest::newRow("a lone dash is a name") << QStringList{"-"} << run << "-";
        QTest::newRow("version") << QStringList{"--version"} << int(StartRequest::Version) << QString();
        QTest::newRow("version after a folder") << QStringList{"/a", "-v"} << int(StartRequest::Version) << QString();
        QTest::newRow("help") << QStringList{"--help"} << int(StartRequest::Help) << QString();
        QTest::newRow("unknown") << QStringList{"--bogus"} << int(StartRequest::Error) << QString();
        QTest::newRow("unknown after a folder") << QStringList{"/a", "-q"} << int(StartRequest::Error) << QString();
        QTest::newRow("unknown with a value") << QStringList{"--open=/a"} << int(StartRequest::Error) << QString();
        QTest::newRow("Qt's option with = is not Qt's") << QStringList{"-platform=offscreen"} << int(StartRequest::Error)
                                                        << QString();
    }

    void the_command_line_decides_what_starts()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, kind);
        QFETCH(QString, folder);
        // The first argument is the program's own name, as in a real argument list; the loop below
        // starts at 1 to step over it.
        arguments.prepend(QStringLiteral("plotmere"));
        const StartRequest request = start_request(arguments);
        QCOMPARE(int(request.kind), kind);
        if (kind == StartRequest::Run) {
            QVERIFY(request.text.isEmpty());
            // The application object takes its own options out before the
            // window looks for the folder, as Qt does.
            QStringList left = arguments;
            // After a removal the next argument slides into place i, so i grows only when an
            // argument is kept. With -style, Fusion and -reverse, both removals happen at i = 1
            // and only the program name is left. Just the Qt options that the rows use are known
            // here: a row with another one needs its own branch.
            for (qsizetype i = 1; i < left.size();) {
                const QString& a = left.at(i);
                if (a == QLatin1String("-style") || a == QLatin1String("--session"))
                    left.remove(i, 2);
                else if (a == QLatin1String("-reverse"))
                    left.remove(i);
                else
                    ++i;
            }
            QCOMPARE(board_folder_argument(left), folder);
        } else {
            QVERIFY(request.text.endsWith(QLatin1Char('\n')));
        }
        // The message must name the refused option without its value: --open=/a is looked for as
        // --open. The last argument is taken, so an Error row has to put the bad one last.
        if (kind == StartRequest::Error)
            QVERIFY(request.text.contains(arguments.last().section(QLatin1Char('='), 0, 0)));
    }
};

QTEST_GUILESS_MAIN(TestStart)
#include "test_start.moc"
