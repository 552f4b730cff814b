// Sheets benchmark: a board of 2,000 shots whose main pictures are 4000x3000
// JPEG photographs, put on paper.
//
// The PDF: plotmere-tool writes the whole board as sheets (the default
// layout: six shots a page on upright A4, notes under each picture) in a
// process of its own, so that its peak resident memory is its own and not
// this program's. Against it, this program decodes every picture at the size
// the sheets ask for (the width of a frame of that layout at 300 dpi) with
// the same scaled decoder, one after another as the export does: the time of
// the pictures alone, which the export adds the text, the pages and the
// JPEG-encoding of each placed picture to. Every shot names a path of its own
// (2,000 hard links over 40 files), so no decode is shared; the files were
// just written, so both read them from the operating system's file cache.
// The export decodes a page's pictures side by side, so it is compared on
// the wall clock and in processor time (every thread's, user and system).
//
// The preview (twice: before the board's thumbnails are made, then with them
// in the disk cache, as for a board that has been worked on): the sheets'
// dialog opened on that board (the layout of every shot's text and the
// first page painted for the preview's size, on the preview's own thread),
// with how long the window's thread is away from its events meanwhile, then
// paged forward: first with a look at each page between turns, so the page
// after it is painted ahead, then as fast as the pages come. Each turn is
// timed until the page shows fully painted.
//
// PLOTMERE_BENCH_KEEP=1 keeps the generated data; PLOTMERE_BENCH_SHOTS sets
// another count of shots (15000 for a feature film's);
// PLOTMERE_BENCH_PREVIEW_ONLY=1 leaves the PDF out.

#include "bench/photograph.h"
#include "bench/report.h"
#include "decode.h"
#include "sheets/sheets.h"
#include "window/sheetsdialog.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QTest>

#include <algorithm>
#include <cstdio>

#include <sys/resource.h>
#include <unistd.h>

namespace {

constexpr int SOURCES = 40;
constexpr QSize PHOTO(4000, 3000);
// The frame's width in the default layout: upright A4 (8.27 inches) at 300
// dpi, half an inch of margin each side, two columns a sixth of an inch apart.
constexpr int FRAME_PX = 1066;
constexpr int PAGES_PAGED = 12;

double since_ms(const QElapsedTimer& timer)
{
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

// A board of `count` shots, each with a picture path of its own and a few
// lines of notes, saved in folder.
std::shared_ptr<Board> sheets_board(const QString& folder, const QStringList& sources, int count)
{
    Json doc = empty_board(QStringLiteral("Sheets"));
    Json scenes = Json::array();
    const QString pictures = QDir(folder).filePath(QStringLiteral("pictures"));
    QDir().mkpath(pictures);
    for (int i = 0; i < count; ++i) {
        const QString path = QDir(pictures).filePath(QStringLiteral("shot_%1.jpg").arg(i, 4, 10, QLatin1Char('0')));
        if (::link(QFile::encodeName(sources[i % sources.size()]).constData(), QFile::encodeName(path).constData()) != 0)
            std::fprintf(stderr, "could not link %s\n", qPrintable(path));
        const std::string id = ss(new_id());
        Json record = Json::object();
        record["path"] = ss(path);
        record["name"] = ss(QFileInfo(path).completeBaseName());
        record["added"] = 1765000000.0 + i;
        doc["pictures"][id] = std::move(record);
        Json scene = new_scene(QStringLiteral("Shot %1").arg(i + 1));
        scene["main"] = id;
        scene["notes"] = ss(QStringLiteral("The camera holds on the quay as the ferry %1 comes in.\n"
                                           "Rain on the lens; the harbour lights behind.")
                                .arg(i + 1));
        scenes.push_back(std::move(scene));
    }
    doc["scenes"] = std::move(scenes);
    auto board = std::make_shared<Board>(QDir(folder).filePath(QStringLiteral("board")), std::move(doc));
    board->save();
    return board;
}

void pdf_against_decoding(const QTemporaryDir& data, const Board& board, const QStringList& paths)
{
    const QString tool = QStringLiteral(PLOTMERE_TOOL);
    const QString pdf = data.filePath(QStringLiteral("sheets.pdf"));
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer timer;
    timer.start();
    process.start(tool, {QStringLiteral("sheets"), board.folder, QStringLiteral("-o"), pdf});
    if (!process.waitForFinished(-1) || process.exitCode() != 0) {
        std::printf("sheets: plotmere-tool failed MISS\n");
        return;
    }
    const double pdf_ms = since_ms(timer);
    struct rusage children {};
    getrusage(RUSAGE_CHILDREN, &children);
    const double peak_mb = static_cast<double>(children.ru_maxrss) / 1024.0;
    const auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3; };
    const double pdf_cpu = ms(children.ru_utime) + ms(children.ru_stime);
    report_value("sheets: PDF of the whole board (plotmere-tool)", pdf_ms, "ms");
    report_value("sheets: PDF file size", static_cast<double>(QFileInfo(pdf).size()) / (1 << 20), "MB");
    report_value("sheets: peak resident memory of the export", peak_mb, "MB");
    std::printf("sheets: peak memory under 400 MB: %s\n", peak_mb < 400 ? "ok" : "MISS");

    struct rusage before {};
    getrusage(RUSAGE_THREAD, &before);
    timer.restart();
    qint64 pixels = 0;
    for (const QString& path : paths) {
        const QImage image = decode_scaled(path, FRAME_PX);
        pixels += static_cast<qint64>(image.width()) * image.height();
    }
    const double decode_ms = since_ms(timer);
    struct rusage after {};
    getrusage(RUSAGE_THREAD, &after);
    const double decode_cpu = ms(after.ru_utime) + ms(after.ru_stime) - ms(before.ru_utime) - ms(before.ru_stime);
    report_value("sheets: decoding every picture at its print size alone", decode_ms, "ms");
    report_value("sheets: pixels decoded", static_cast<double>(pixels), "count");
    report_ratio("sheets: whole PDF against decoding its pictures, wall clock", pdf_ms / decode_ms, "<=", 1.5);
    // The export decodes a page's pictures side by side; in processor time,
    // every thread's, the comparison holds on any count of cores.
    report_value("sheets: PDF export, processor time", pdf_cpu, "ms");
    report_value("sheets: decoding alone, processor time", decode_cpu, "ms");
    report_ratio("sheets: whole PDF against decoding its pictures, processor time", pdf_cpu / decode_cpu, "<=", 1.5);
}

// Whether the preview shows `page` (from 1) fully painted within 10 s. The
// wait looks every 10 ms at most.
bool shows(QWidget* sheet, int page)
{
    return QTest::qWaitFor([&] { return sheet->property("shownPage").toInt() == page; }, 10000);
}

void report_turns(const std::string& name, std::vector<double> turns)
{
    std::sort(turns.begin(), turns.end());
    report_value(name + ", median", turns[turns.size() / 2], "ms");
    report_value(name + ", slowest", turns.back(), "ms");
}

void preview(const QTemporaryDir& data, std::shared_ptr<const Board> board, const std::string& when)
{
    QSettings settings(data.filePath(QStringLiteral("sheets.ini")), QSettings::IniFormat);
    QElapsedTimer timer;
    timer.start();
    SheetsDialog dialog(nullptr, board, QString(), &settings);
    dialog.show();
    const double open_ms = since_ms(timer);
    // The longest the window's thread is away from its events while the
    // first page is laid out and painted.
    StallWatch stall;
    QWidget* sheet = dialog.findChild<QWidget*>(QStringLiteral("sheetPreview"));
    if (!shows(sheet, 1)) {
        std::printf("sheets: the preview never showed its first page MISS\n");
        return;
    }
    const double first_ms = since_ms(timer);
    const double stall_ms = stall.longest_ms();
    report_value("sheets: opening the dialog, on the window's thread, " + when, open_ms, "ms");
    report_value("sheets: longest the window's thread is busy until the first page shows, " + when, stall_ms, "ms");
    std::printf("sheets: the window's thread answers within 50 ms, %s: %s\n", when.c_str(),
                std::max(open_ms, stall_ms) <= 50 ? "ok" : "MISS");
    report_value("sheets: preview's first page painted, from opening the dialog, " + when, first_ms, "ms");
    std::printf("sheets: first page within 300 ms, %s: %s\n", when.c_str(), first_ms <= 300 ? "ok" : "MISS");

    // Turning on after a look at each page, as someone reading the sheets
    // does, then turning as fast as the pages come.
    auto* next = dialog.findChild<QPushButton*>(QStringLiteral("sheetsNext"));
    std::vector<double> reading;
    std::vector<double> hurried;
    for (int i = 0; i < PAGES_PAGED; ++i) {
        const bool hurry = i >= PAGES_PAGED / 2;
        if (!hurry)
            QTest::qWait(600);
        timer.restart();
        next->click();
        if (!shows(sheet, i + 2)) {
            std::printf("sheets: the preview never showed page %d MISS\n", i + 2);
            return;
        }
        (hurry ? hurried : reading).push_back(since_ms(timer));
    }
    report_turns("sheets: preview's page turn after a look at the page, " + when, reading);
    report_turns("sheets: preview's page turn at once, " + when, hurried);
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir data;
    data.setAutoRemove(qEnvironmentVariableIsEmpty("PLOTMERE_BENCH_KEEP"));
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("LOCALAPPDATA", data.filePath(QStringLiteral("appdata")).toLocal8Bit());
    qputenv("HOME", data.filePath(QStringLiteral("home")).toLocal8Bit());
    QDir().mkpath(data.filePath(QStringLiteral("home")));
    QApplication app(argc, argv);
    install_decode_message_watch();
    if (!qEnvironmentVariableIsEmpty("PLOTMERE_BENCH_KEEP"))
        std::printf("data in %s\n", qPrintable(data.path()));
    const int shots = qEnvironmentVariableIsSet("PLOTMERE_BENCH_SHOTS") ? qEnvironmentVariableIntValue("PLOTMERE_BENCH_SHOTS")
                                                                         : 2000;

    QElapsedTimer preparing;
    preparing.start();
    QStringList sources;
    for (int i = 0; i < SOURCES; ++i) {
        sources << data.filePath(QStringLiteral("source_%1.jpg").arg(i));
        photograph(i, PHOTO.width(), PHOTO.height(), 40).save(sources.last(), "JPG", 90);
    }
    const std::shared_ptr<Board> board = sheets_board(data.path(), sources, shots);
    QStringList paths;
    for (int i = 0; i < shots; ++i)
        paths << QDir(data.filePath(QStringLiteral("pictures"))).filePath(QStringLiteral("shot_%1.jpg").arg(i, 4, 10, QLatin1Char('0')));
    report_value("sheets: shots", shots, "count");
    report_value("sheets: preparing the photographs and the board", since_ms(preparing), "ms");

    report_value("sheets: laying out every shot's text (SheetLayout)",
                 median_ms([&] { SheetLayout layout(*board, SheetOptions()); }, 3), "ms");
    // The preview's frames are thumbnail-sized on a screen: a board that has
    // been worked on has its thumbnails in the disk cache, a board just made
    // does not (the first pass fills it for the pages it shows).
    preview(data, board, "no thumbnails made yet");
    preview(data, board, "thumbnails in the disk cache");
    // The preview's figures alone, for a feature film's count of shots.
    if (qEnvironmentVariableIsEmpty("PLOTMERE_BENCH_PREVIEW_ONLY"))
        pdf_against_decoding(data, *board, paths);
    return 0;
}
