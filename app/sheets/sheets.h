#pragma once

// The board on paper: storyboard sheets of the shots in label order, each
// shot's picture fitted in its frame with its text under or beside it. The
// layout is worked out once, from a copy of what the board says, so that a
// preview, a printer and a PDF file all paint the same pages through
// SheetLayout::paint_page, on whatever thread holds the layout.
//
// Text is never cut: a shot whose text does not fit its cell gets a row of
// its own in a grid, else a page of its own, and text longer than a page
// goes on over the next pages under "(continued)".

#include "model/board.h"
#include "sheets/pdfoutline.h"

#include <QDate>
#include <QPageLayout>
#include <QPageSize>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QPainter;

enum class TextPlacement {
    // A grid: each picture with its text under it.
    Under,
    // A list: the picture on the left, its text on the right.
    Beside,
};

enum class PaperSize { A4, Letter, A3, Tabloid };

// Below this, printed text is hard to read.
constexpr double SMALLEST_FONT_POINTS = 7.0;
// The resolution pages are laid out and pictures decoded at.
constexpr int SHEET_DPI = 300;

struct SheetOptions
{
    // One of sheet_shot_counts(). Beside the text, a page holds this many
    // rows, at least 3 and at most 5.
    int per_page = 6;
    TextPlacement text = TextPlacement::Under;
    PaperSize paper = PaperSize::A4;
    bool landscape = false;
    // The label and title are always printed; these say what else is.
    bool notes = true;
    bool prompt = false;
    bool duration = false;
    // The names of the pictures in each of the scene's rows.
    bool row_pictures = false;
    // Labels of the scenes to print; empty for all. A scene with parts
    // brings all its parts.
    QStringList scenes;
    double font_points = 9.0;
    // Printed at the top of each page; the board's name when empty.
    QString title;
    bool page_numbers = true;
    // The date in the footer; today when null.
    bool footer_date = true;
    QDate date;
    // Put in the PDF's information when not empty.
    QString author;
};

// The counts of shots a page can hold.
QList<int> sheet_shot_counts();
QPageSize page_size_of(PaperSize paper);
// "A4", "Letter", "A3", "Tabloid" in any case; nothing for another name.
std::optional<PaperSize> paper_of(const QString& name);

struct SheetShot;
struct SheetPage;

class SheetLayout
{
public:
    // Lays the board out. Throws BoardFileError with a sentence when the
    // options cannot be printed (a font too small, a count of shots a page
    // cannot hold, a scene the board does not have) or there is nothing to
    // print. Reads the board only here: the layout keeps what it needs.
    // Once *stop turns true the layout ends early, with no pages.
    SheetLayout(const Board& board, const SheetOptions& options, const std::atomic<bool>* stop = nullptr);
    ~SheetLayout();
    SheetLayout(SheetLayout&&) noexcept;
    SheetLayout& operator=(SheetLayout&&) noexcept;

    int page_count() const;
    // The paper, its orientation and its margins, for a QPdfWriter or a
    // QPrinter.
    QPageLayout page_layout() const;
    // The sheet's title as printed at the top of each page.
    QString title() const;
    // A bookmark for each scene, opening the page where its first shot is,
    // with its parts folded under it.
    std::vector<PdfBookmark> bookmarks() const;
    // Paints one page (0-based) into paper, the whole sheet of paper in the
    // painter's coordinates (margins included). Pictures are decoded for the
    // size they take on the painter's device, at most SHEET_DPI, and dropped
    // when the page is painted. The layout's text is shared by its pages,
    // so one thread at a time paints a layout. A sentence for each picture
    // that could not be placed (missing, unreadable, too large to decode in
    // the memory decodes may hold) goes into notes.
    void paint_page(QPainter& painter, int page, const QRectF& paper, QStringList* notes = nullptr) const;

private:
    SheetOptions options_;
    QString title_;
    QString date_;
    QSizeF page_px_;
    std::vector<std::unique_ptr<SheetShot>> shots_;
    std::vector<SheetPage> pages_;
};

int sheet_page_count(const Board& board, const SheetOptions& options);

// Told after each page how many are written of how many; answering false
// stops the export.
using SheetProgress = std::function<bool(int done, int total)>;

// Writes the sheets as a PDF file, with a bookmark for each scene, the title
// and the author in its information: into a new temporary file beside it,
// renamed over file once complete, so that a stopped or failed export leaves
// nothing under the chosen name. False when stopped. Throws BoardFileError
// with a sentence as SheetLayout does, and when the disk refuses the file.
// Safe on any thread for a board no one changes meanwhile (a copy).
// The pictures that could not be placed, each a sentence, go into notes.
bool export_sheets(const Board& board, const SheetOptions& options, const QString& file,
                   const SheetProgress& progress = {}, QStringList* notes = nullptr);
