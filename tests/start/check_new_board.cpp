// Checks that a folder holds a board exactly as the program makes a new one:
// used by the smoke test of the installed program, which cannot look inside
// the program it runs. Prints what differs and exits 1; exits 0 when the board
// matches.
//
// Usage: check_new_board BOARD_FOLDER

#include "model/board.h"

#include <QCoreApplication>
#include <QDir>
#include <QRegularExpression>

#include <cstdio>

namespace {

// Ids are random and the creation time is the clock's: everything else of a
// new board is fixed.
QString without_ids_and_times(const std::string& text)
{
    QString out = QString::fromStdString(text);
    out.replace(QRegularExpression(QStringLiteral(R"("id": "[0-9a-f]+")")), QStringLiteral(R"("id": "")"));
    out.replace(QRegularExpression(QStringLiteral(R"("created": [0-9.e+]+)")), QStringLiteral(R"("created": 0)"));
    return out;
}

int fail(const QString& text)
{
    std::fprintf(stderr, "check_new_board: %s\n", qPrintable(text));
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 2)
        return fail(QStringLiteral("usage: check_new_board BOARD_FOLDER"));
    const QString folder = args.at(1);
    try {
        const Json written = Board::_read(QDir(folder).filePath(QStringLiteral("board.json")));
        const Board opened = Board::open(folder);
        if (!opened.recovered_from.isEmpty() || !opened.restored_missing.isEmpty() || !opened.repairs.isEmpty())
            return fail(QStringLiteral("the board needed mending on opening: %1 %2 %3")
                            .arg(opened.recovered_from, opened.restored_missing, opened.repairs.join(QLatin1Char(' '))));
        const QString got = without_ids_and_times(board_text(written));
        const QString want = without_ids_and_times(board_text(empty_board(opened.name())));
        if (got != want)
            return fail(QStringLiteral("the board is not a new board:\n--- written\n%1\n--- a new board\n%2").arg(got, want));
        if (!written.contains("created") || !written["created"].is_number() || written["created"].get<double>() <= 0)
            return fail(QStringLiteral("the board has no creation time"));
    } catch (const std::exception& e) {
        return fail(QString::fromUtf8(e.what()));
    }
    return 0;
}
