// Storyboard sheets as PDF, read back with poppler's tools: the pages each
// layout makes, every word of the text (never cut), the pictures' resolution
// and encoding, marked empty frames, and that a stopped export leaves nothing.

#include "decode.h"
#include "model/timing.h"
#include "sheets/sheets.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <memory>

namespace {

// What a poppler tool prints for a file; empty when it fails.
QString poppler(const QString& tool, const QStringList& args)
{
    QProcess process;
    process.start(tool, args);
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}

int pages_of(const QString& file)
{
    static const QRegularExpression pages(QStringLiteral("^Pages:\\s+(\\d+)$"), QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = pages.match(poppler(QStringLiteral("pdfinfo"), {file}));
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

QString text_of(const QString& file)
{
    return poppler(QStringLiteral("pdftotext"), {file, QStringLiteral("-")});
}

Json no_scenes()
{
    Json document = empty_board(QStringLiteral("Harbour night"));
    document["scenes"] = Json::array();
    return document;
}

// 5,000 characters of words that are each found only once.
QString long_notes()
{
    QStringList words;
    for (int i = 0; words.join(QLatin1Char(' ')).size() < 5000; ++i)
        words << QStringLiteral("word%1").arg(i, 4, 10, QLatin1Char('0'));
    return words.join(QLatin1Char(' '));
}

} // namespace

class TestSheets : public QObject
{
    Q_OBJECT

    QTemporaryDir dir_;
    QString out_;
    QString photo_;

    // count shots, titled "Title N" with a line of notes; the pictures given
    // as main pictures of the first ones.
    Board board_of(int count, const QStringList& pictures = {})
    {
        Board board(dir_.filePath(QStringLiteral("board")), no_scenes());
        for (int i = 0; i < count; ++i) {
            const QString sid = board.add_scene(0);
            board.set_title(sid, QStringLiteral("Title %1").arg(i + 1));
            board.set_notes(sid, QStringLiteral("Notes of shot %1").arg(i + 1));
            if (i < pictures.size())
                board.set_main(sid, board.add_path(pictures[i]));
        }
        return board;
    }

    QString pdf(const QString& name) const { return QDir(out_).filePath(name); }

private slots:
    void initTestCase()
    {
        for (const char* tool : {"pdfinfo", "pdftotext", "pdfimages", "pdftohtml", "pdffonts"})
        {
            QProcess process;
            process.start(QString::fromLatin1(tool), {QStringLiteral("-v")});
            QVERIFY2(process.waitForFinished() && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0,
                     "poppler's tools (Debian's poppler-utils) check the sheets; scripts/test installs them");
        }
        install_decode_message_watch();
        out_ = dir_.filePath(QStringLiteral("out"));
        QDir().mkpath(out_);
        // A photograph: noise over a gradient, which no lossless encoding
        // makes small.
        QImage photo(1600, 1200, QImage::Format_RGB32);
        QRandomGenerator random(7);
        for (int y = 0; y < photo.height(); ++y)
            for (int x = 0; x < photo.width(); ++x) {
                const int n = static_cast<int>(random.bounded(40));
                photo.setPixel(x, y, qRgb(x * 200 / 1600 + n, y * 200 / 1200 + n, 120 + n));
            }
        photo_ = dir_.filePath(QStringLiteral("photo.jpg"));
        QVERIFY(photo.save(photo_, "JPEG", 90));
    }

    void cleanup()
    {
        for (const QString& name : QDir(out_).entryList(QDir::Files | QDir::Hidden))
            QFile::remove(QDir(out_).filePath(name));
    }

    void every_layout_has_its_pages_data()
    {
        QTest::addColumn<int>("per_page");
        QTest::addColumn<bool>("beside");
        QTest::addColumn<int>("pages");
        QTest::newRow("1 under") << 1 << false << 10;
        QTest::newRow("4 under") << 4 << false << 3;
        QTest::newRow("6 under") << 6 << false << 2;
        QTest::newRow("12 under") << 12 << false << 1;
        // A list holds 3 to 5 rows a page.
        QTest::newRow("1 beside") << 1 << true << 4;
        QTest::newRow("4 beside") << 4 << true << 3;
        QTest::newRow("6 beside") << 6 << true << 2;
        QTest::newRow("12 beside") << 12 << true << 2;
    }
    void every_layout_has_its_pages()
    {
        QFETCH(int, per_page);
        QFETCH(bool, beside);
        QFETCH(int, pages);
        const Board board = board_of(10);
        SheetOptions options;
        options.per_page = per_page;
        options.text = beside ? TextPlacement::Beside : TextPlacement::Under;
        QCOMPARE(sheet_page_count(board, options), pages);
        // A layout no longer wanted ends early, with nothing laid out.
        const std::atomic<bool> stop{true};
        QCOMPARE(SheetLayout(board, options, &stop).page_count(), 0);
        QVERIFY(export_sheets(board, options, pdf(QStringLiteral("sheets.pdf"))));
        QCOMPARE(pages_of(pdf(QStringLiteral("sheets.pdf"))), pages);
        const QString info = poppler(QStringLiteral("pdfinfo"), {pdf(QStringLiteral("sheets.pdf"))});
        QVERIFY2(info.contains(QRegularExpression(QStringLiteral("Title:\\s+Harbour night"))), qPrintable(info));
        QVERIFY2(info.contains(QRegularExpression(QStringLiteral("Creator:\\s+Plotmere"))), qPrintable(info));
        const QString text = text_of(pdf(QStringLiteral("sheets.pdf")));
        for (int i = 1; i <= 10; ++i) {
            QVERIFY2(text.contains(QStringLiteral("Title %1").arg(i)), qPrintable(text));
            QVERIFY2(text.contains(QStringLiteral("Notes of shot %1").arg(i)), qPrintable(text));
        }
    }

    // A shot whose notes fill more than a page gets pages of its own, and
    // every word of them is printed.
    void long_text_is_never_cut()
    {
        Board board = board_of(3);
        const QString sid = sequence_of(board)[1].sid;
        board.set_notes(sid, long_notes());
        SheetOptions options;
        options.per_page = 6;
        QVERIFY(export_sheets(board, options, pdf(QStringLiteral("long.pdf"))));
        const QString text = text_of(pdf(QStringLiteral("long.pdf")));
        const QStringList words = long_notes().split(QLatin1Char(' '));
        for (const QString& word : words)
            QVERIFY2(text.contains(word), qPrintable(word));
        for (const QString& label : {QStringLiteral("Title 1"), QStringLiteral("Title 2"), QStringLiteral("Title 3")})
            QVERIFY(text.contains(label));
        QVERIFY(text.contains(QStringLiteral("(continued)")));
        // The first shot, the long one over two pages, the last one.
        QCOMPARE(pages_of(pdf(QStringLiteral("long.pdf"))), 4);
    }

    // Text too long for its cell but not for the row takes a row of its
    // own, and the next shots go on after it.
    void longer_text_takes_a_row_of_its_own()
    {
        Board board = board_of(5);
        const QString sid = sequence_of(board)[1].sid;
        const QString notes = long_notes().left(450);
        board.set_notes(sid, notes);
        SheetOptions options;
        options.per_page = 6;
        // The first shot, the row of the second and the next two shots on
        // the first page; the fifth on the second.
        QCOMPARE(sheet_page_count(board, options), 2);
        QVERIFY(export_sheets(board, options, pdf(QStringLiteral("row.pdf"))));
        const QString text = text_of(pdf(QStringLiteral("row.pdf")));
        for (const QString& word : notes.split(QLatin1Char(' '), Qt::SkipEmptyParts).mid(0, 55))
            QVERIFY2(text.contains(word), qPrintable(word));
        QVERIFY(!text.contains(QStringLiteral("(continued)")));
    }

    // Pictures go in at 300 dpi of the size they are printed at, never the
    // whole original; Qt writes an opaque photograph as JPEG.
    void pictures_are_printed_at_print_resolution_data()
    {
        QTest::addColumn<int>("per_page");
        QTest::addColumn<bool>("beside");
        QTest::newRow("6 under") << 6 << false;
        QTest::newRow("12 under") << 12 << false;
        QTest::newRow("4 beside") << 4 << true;
    }
    void pictures_are_printed_at_print_resolution()
    {
        QFETCH(int, per_page);
        QFETCH(bool, beside);
        const Board board = board_of(2, {photo_, photo_});
        SheetOptions options;
        options.per_page = per_page;
        options.text = beside ? TextPlacement::Beside : TextPlacement::Under;
        QVERIFY(export_sheets(board, options, pdf(QStringLiteral("pictures.pdf"))));
        const QStringList rows = poppler(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf(QStringLiteral("pictures.pdf"))})
                                     .split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                                     .mid(2);
        QCOMPARE(rows.size(), 2);
        for (const QString& row : rows) {
            // page num type width height color comp bpc enc interp object ID x-ppi y-ppi size ratio
            const QStringList cells = row.simplified().split(QLatin1Char(' '));
            QVERIFY2(cells.size() >= 14, qPrintable(row));
            QCOMPARE(cells[8], QStringLiteral("jpeg"));
            QVERIFY2(cells[12].toInt() >= 290 && cells[13].toInt() >= 290, qPrintable(row));
            // Reduced to the print, not the 1600 pixels of the file.
            QVERIFY2(cells[3].toInt() < 1600, qPrintable(row));
        }
    }

    // A drawing of flat colours goes in without loss, where JPEG would blur
    // its edges; a photograph beside it stays JPEG.
    void flat_pictures_stay_lossless()
    {
        QImage drawing(1200, 800, QImage::Format_RGB32);
        drawing.fill(Qt::white);
        QPainter painter(&drawing);
        painter.fillRect(100, 100, 500, 300, QColor(200, 30, 30));
        painter.fillRect(700, 300, 300, 400, QColor(30, 30, 200));
        painter.end();
        const QString flat = dir_.filePath(QStringLiteral("drawing.png"));
        QVERIFY(drawing.save(flat));
        const Board board = board_of(2, {flat, photo_});
        QVERIFY(export_sheets(board, SheetOptions(), pdf(QStringLiteral("mixed.pdf"))));
        const QStringList rows = poppler(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf(QStringLiteral("mixed.pdf"))})
                                     .split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                                     .mid(2);
        QStringList encodings;
        for (const QString& row : rows)
            encodings << row.simplified().split(QLatin1Char(' ')).value(8);
        encodings.sort();
        QCOMPARE(encodings, (QStringList{QStringLiteral("image"), QStringLiteral("jpeg")}));
    }

    // Each frame says why it is empty, and the export names the pictures it
    // could not place: one gone, one that is no picture, one whose header
    // claims more pixels than decodes may hold.
    void empty_frames_are_marked()
    {
        const QString gone = dir_.filePath(QStringLiteral("gone.jpg"));
        QVERIFY(QFile::copy(photo_, gone));
        const QString broken = dir_.filePath(QStringLiteral("broken.jpg"));
        const QString huge = dir_.filePath(QStringLiteral("huge.jpg"));
        {
            QFile file(broken);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("not a picture at all");
            // A small JPEG whose frame header is made to claim 60000 × 60000.
            QImage small(16, 16, QImage::Format_RGB32);
            small.fill(Qt::darkCyan);
            QByteArray bytes;
            QBuffer buffer(&bytes);
            QVERIFY(buffer.open(QIODevice::WriteOnly) && small.save(&buffer, "JPEG"));
            const qsizetype frame = bytes.indexOf(QByteArray("\xff\xc0", 2));
            QVERIFY(frame > 0);
            for (const qsizetype at : {frame + 5, frame + 7}) {
                bytes[at] = char(60000 >> 8);
                bytes[at + 1] = char(60000 & 0xff);
            }
            QFile jpeg(huge);
            QVERIFY(jpeg.open(QIODevice::WriteOnly));
            jpeg.write(bytes);
        }
        const Board board = board_of(4, {gone, broken, huge});
        QFile::remove(gone);
        QStringList notes;
        QVERIFY(export_sheets(board, SheetOptions(), pdf(QStringLiteral("empty.pdf")), {}, &notes));
        const QString text = text_of(pdf(QStringLiteral("empty.pdf")));
        for (const char* mark : {"Picture missing", "Picture cannot be read", "Picture too large to print", "No picture"})
            QVERIFY2(text.contains(QLatin1String(mark)), qPrintable(text));
        QCOMPARE(notes.size(), 3);
        QVERIFY2(notes[0].startsWith(QStringLiteral("1: the picture is missing: ")), qPrintable(notes[0]));
        QVERIFY2(notes[1].startsWith(QStringLiteral("2: the picture cannot be read: ")), qPrintable(notes[1]));
        QVERIFY2(notes[2].startsWith(QStringLiteral("3: the picture is too large to print (60000 × 60000 pixels): ")),
                 qPrintable(notes[2]));
    }

    // A bookmark for each scene on the page where it begins, its parts
    // folded under it, and the title and author in the information.
    void scenes_are_bookmarked()
    {
        Board board(dir_.filePath(QStringLiteral("board")), no_scenes());
        board.set_title(board.add_scene(0), QStringLiteral("Lonely"));
        const QString two = board.add_scene(2);
        board.set_title(two, QStringLiteral("Harbour (night)"));
        SheetOptions options;
        options.per_page = 1;
        options.title = QStringLiteral("Night shoot");
        options.author = QStringLiteral("Mira Okafor");
        QVERIFY(export_sheets(board, options, pdf(QStringLiteral("marks.pdf"))));
        const QString info = poppler(QStringLiteral("pdfinfo"), {pdf(QStringLiteral("marks.pdf"))});
        QVERIFY2(info.contains(QRegularExpression(QStringLiteral("^Title:\\s+Night shoot$"), QRegularExpression::MultilineOption)), qPrintable(info));
        QVERIFY2(info.contains(QRegularExpression(QStringLiteral("^Author:\\s+Mira Okafor$"), QRegularExpression::MultilineOption)), qPrintable(info));
        QCOMPARE(pages_of(pdf(QStringLiteral("marks.pdf"))), 3);
        QString outline = poppler(QStringLiteral("pdftohtml"), {QStringLiteral("-xml"), QStringLiteral("-stdout"), QStringLiteral("-i"),
                                                                 QStringLiteral("-q"), pdf(QStringLiteral("marks.pdf"))});
        outline = outline.mid(outline.indexOf(QStringLiteral("<outline>")));
        outline.remove(QLatin1Char('\n'));
        QCOMPARE(outline.left(outline.indexOf(QStringLiteral("</pdf2xml>"))),
                 QStringLiteral("<outline><item page=\"1\">1  Lonely</item><item page=\"2\">2  Harbour (night)</item>"
                                "<outline><item page=\"2\">2a</item><item page=\"3\">2b</item></outline></outline>"));
        // The pages themselves still read as before.
        QVERIFY(text_of(pdf(QStringLiteral("marks.pdf"))).contains(QStringLiteral("2b")));
    }

    // Right-to-left scripts and emoji are laid out by Qt's text engine with
    // a fallback font: nothing after an emoji is lost.
    void mixed_scripts_keep_every_word()
    {
        Board board = board_of(1);
        board.set_notes(sequence_of(board).front().sid,
                        QStringLiteral("Hebrew שלום עולם and Arabic مرحبا بالعالم, a clapper 🎬 then the end of the line"));
        QVERIFY(export_sheets(board, SheetOptions(), pdf(QStringLiteral("scripts.pdf"))));
        const QString text = text_of(pdf(QStringLiteral("scripts.pdf"))).normalized(QString::NormalizationForm_KC);
        QVERIFY2(text.contains(QStringLiteral("then the end of the line")), qPrintable(text));
        for (const QString& word : {QStringLiteral("שלום"), QStringLiteral("עולם"), QStringLiteral("مرحبا")}) {
            QString backwards = word;
            std::reverse(backwards.begin(), backwards.end());
            QVERIFY2(text.contains(word) || text.contains(backwards), qPrintable(word + QLatin1Char(' ') + text));
        }
        const QString fonts = poppler(QStringLiteral("pdffonts"), {pdf(QStringLiteral("scripts.pdf"))});
        QVERIFY2(fonts.contains(QStringLiteral("Symbola")), qPrintable(fonts));
    }

    void a_stopped_export_leaves_no_file()
    {
        const Board board = board_of(10, {photo_});
        SheetOptions options;
        options.per_page = 1;
        int pages = 0;
        QVERIFY(!export_sheets(board, options, pdf(QStringLiteral("stopped.pdf")), [&](int done, int total) {
            pages = done;
            return done < total / 2;
        }));
        QCOMPARE(pages, 5);
        QCOMPARE(QDir(out_).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    // The window exports from a thread of its own.
    void the_export_runs_on_another_thread()
    {
        const Board board = board_of(3, {photo_});
        bool written = false;
        std::unique_ptr<QThread> thread(QThread::create([&] {
            written = export_sheets(board, SheetOptions(), pdf(QStringLiteral("thread.pdf")));
        }));
        thread->start();
        QVERIFY(thread->wait());
        QVERIFY(written);
        QCOMPARE(pages_of(pdf(QStringLiteral("thread.pdf"))), 1);
        QVERIFY(text_of(pdf(QStringLiteral("thread.pdf"))).contains(QStringLiteral("Title 3")));
    }

    void what_cannot_be_printed_says_why_data()
    {
        QTest::addColumn<int>("shots");
        QTest::addColumn<double>("points");
        QTest::addColumn<QString>("scene");
        QTest::addColumn<QString>("sentence");
        QTest::newRow("no shots") << 0 << 9.0 << QString() << "There is nothing to print: the board has no shots.";
        QTest::newRow("tiny text") << 2 << 6.5 << QString() << "Text of 6.5 points is too small to read on paper; give 7 points or more.";
        QTest::newRow("unknown scene") << 2 << 9.0 << "7" << "There is no scene 7 on this board.";
    }
    void what_cannot_be_printed_says_why()
    {
        QFETCH(int, shots);
        QFETCH(double, points);
        QFETCH(QString, scene);
        QFETCH(QString, sentence);
        SheetOptions options;
        options.font_points = points;
        if (!scene.isEmpty())
            options.scenes << scene;
        try {
            export_sheets(board_of(shots), options, pdf(QStringLiteral("none.pdf")));
            QFAIL("the export went ahead");
        } catch (const BoardFileError& error) {
            QCOMPARE(error.message(), sentence);
        }
        QCOMPARE(QDir(out_).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    // The label and title always; the rest as the options say.
    void the_text_holds_what_is_asked_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<QString>("text");
        QTest::newRow("notes") << "notes" << true << "Notes of shot 1";
        QTest::newRow("no notes") << "no notes" << false << "Notes of shot 1";
        QTest::newRow("prompt") << "prompt" << true << "Prompt: a lighthouse in fog";
        QTest::newRow("duration") << "duration" << true << "Duration: 2.5s";
        QTest::newRow("row pictures") << "rows" << true << "Places: Harbour wall";
    }
    void the_text_holds_what_is_asked()
    {
        QFETCH(QString, field);
        QFETCH(bool, shown);
        QFETCH(QString, text);
        Board board = board_of(1);
        const QString sid = sequence_of(board)[0].sid;
        board.set_prompt(sid, QStringLiteral("a lighthouse in fog"));
        set_duration(board, sid, 2.5);
        const QString wall = dir_.filePath(QStringLiteral("Harbour wall.jpg"));
        QFile::copy(photo_, wall);
        const QString key = board.add_category(QStringLiteral("Places"));
        board._place(QStringLiteral("slot:%1:%2").arg(sid, key), {board.add_path(wall)});
        SheetOptions options;
        options.notes = field != QLatin1String("no notes");
        options.prompt = field == QLatin1String("prompt");
        options.duration = field == QLatin1String("duration");
        options.row_pictures = field == QLatin1String("rows");
        QVERIFY(export_sheets(board, options, pdf(QStringLiteral("fields.pdf"))));
        const QString printed = text_of(pdf(QStringLiteral("fields.pdf")));
        QVERIFY2(printed.contains(QStringLiteral("Title 1")), qPrintable(printed));
        QVERIFY2(printed.contains(text) == shown, qPrintable(printed));
    }

    // The preview paints the same page into whatever it shows.
    void a_page_paints_into_a_picture()
    {
        QImage blue(800, 450, QImage::Format_RGB32);
        blue.fill(QColor(30, 90, 200));
        const QString file = dir_.filePath(QStringLiteral("blue.png"));
        QVERIFY(blue.save(file));
        const SheetLayout layout(board_of(1, {file}), SheetOptions());
        QCOMPARE(layout.page_count(), 1);
        QImage page(420, 594, QImage::Format_RGB32);
        page.fill(Qt::red);
        {
            QPainter painter(&page);
            layout.paint_page(painter, 0, QRectF(0, 0, page.width(), page.height()));
        }
        QCOMPARE(page.pixelColor(2, 2), QColor(Qt::white));
        // The middle of the first frame, in the top left cell.
        const QColor middle = page.pixelColor(page.width() / 4, page.height() / 5);
        QVERIFY2(qAbs(middle.blue() - 200) < 12 && qAbs(middle.red() - 30) < 12, qPrintable(middle.name()));
    }

    // Only the scenes asked for, a scene with parts bringing its parts.
    void chosen_scenes_bring_their_parts()
    {
        Board board(dir_.filePath(QStringLiteral("board")), no_scenes());
        const QString one = board.add_scene(0);
        board.set_title(one, QStringLiteral("Lonely"));
        const QString two = board.add_scene(2);
        for (const Shot& shot : sequence_of(board))
            if (shot.sid != one)
                board.set_title(shot.sid, QStringLiteral("Part %1").arg(shot.label));
        SheetOptions options;
        options.scenes << board.label(two);
        QVERIFY(export_sheets(board, options, pdf(QStringLiteral("chosen.pdf"))));
        const QString text = text_of(pdf(QStringLiteral("chosen.pdf")));
        QVERIFY2(!text.contains(QStringLiteral("Lonely")), qPrintable(text));
        QCOMPARE(text.count(QStringLiteral("Part ")), 2);
    }
};

int main(int argc, char** argv)
{
    // Text and pictures are painted, which takes fonts: a GUI application,
    // off screen.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    TestSheets test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_sheets.moc"
