/*
 * Lays a board's shots out on pages and paints those pages, on a screen or into a PDF. The
 * SheetLayout constructor does the measuring: it gathers each shot's text, breaks it into lines
 * and gives the shot a cell, a row or pages of its own. The result is shots_ and pages_, which the
 * other methods only read. A placement names its shot by index and its text by a range of lines.
 * paint_page scales this fixed layout to the paper it is given. export_sheets paints into a staged
 * file, appends the bookmarks once the PDF is complete, and commits last.
 */
#include "sheets/sheets.h"

#include "decode.h"
#include "decode/budget.h"
#include "film/reel.h"
#include "model/fileops.h"
#include "model/timing.h"
#include "sheets/pdfoutline.h"
#include "thumbs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QLocale>
#include <QPainter>
#include <QPdfWriter>
#include <QSet>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <future>
#include <set>

// Everything below is measured in pixels at SHEET_DPI.

struct SheetLine
{
    // Shared by all the lines of one paragraph, with index telling them apart; the layout lives as
    // long as one of its lines does.
    std::shared_ptr<QTextLayout> layout;
    int index = 0;
    // The line's height, and the gap after it when it ends a paragraph.
    qreal height = 0;
};

// One shot as it is printed. lines runs on through all its paragraphs and placements refer to it
// by index, so laying the text out again makes earlier line ranges meaningless.
struct SheetShot
{
    QString label;
    QString title;
    // The scene at the top of the shot's parts, for the bookmarks.
    QString scene_label;
    QString scene_title;
    QString path;
    bool missing = false;
    std::vector<SheetLine> lines;
    qreal text_height = 0;
};

// Where a shot, or a stretch of its text, goes on a page, in layout pixels. The lines run from
// first_line up to but not including end_line, and shot is an index into shots_.
struct SheetPlacement
{
    int shot = 0;
    // Empty on a page that goes on with a shot's text.
    QRectF frame;
    QRectF text;
    int first_line = 0;
    int end_line = 0;
    bool continued = false;
};

struct SheetPage
{
    std::vector<SheetPlacement> items;
};

namespace {

QString tr_(const char* text)
{
    return QCoreApplication::translate("Sheets", text);
}

constexpr qreal INCH = SHEET_DPI;
constexpr qreal MARGIN = INCH / 2;
constexpr qreal GUTTER = INCH / 6;

qreal px_of_points(double points)
{
    return points * INCH / 72.0;
}

QFont font_of(double points, bool bold = false)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setStyleHint(QFont::SansSerif);
    // Sized in pixels, since a point size would depend on the resolution of the device painted on.
    // The size is whole and at least 1: at 300 dpi, 9 points are 37.5 pixels and become 38.
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(px_of_points(points)))));
    font.setBold(bold);
    return font;
}

// Columns and rows of a grid of `count` cells on an upright or a lying page.
QSize grid_of(int count, bool landscape)
{
    QSize grid;
    switch (count) {
    case 1: grid = {1, 1}; break;
    case 2: grid = {1, 2}; break;
    case 3: grid = {1, 3}; break;
    case 4: grid = {2, 2}; break;
    case 6: grid = {2, 3}; break;
    case 8: grid = {2, 4}; break;
    case 9: grid = {3, 3}; break;
    // 12, the one other count the constructor lets through to here.
    default: grid = {3, 4}; break;
    }
    // Lying swaps the two: 6 shots are 2 columns by 3 rows upright, and 3 by 2 on a lying page.
    return landscape ? grid.transposed() : grid;
}

// Lays a paragraph out in lines of width; bold for the heading.
void add_paragraph(SheetShot& shot, const QString& text, const QFont& font, qreal width)
{
    auto layout = std::make_shared<QTextLayout>(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // Design metrics keep the lines the same at every resolution, so a
    // preview breaks them where the PDF does.
    option.setUseDesignMetrics(true);
    layout->setTextOption(option);
    // Without the shaped glyphs kept, a feature film's layout holds the
    // lines alone: a page shapes its few shots again when painted.
    layout->setCacheEnabled(false);
    layout->beginLayout();
    qreal y = 0;
    for (;;) {
        QTextLine line = layout->createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout->endLayout();
    const qreal gap = QFontMetricsF(font).height() * 0.35;
    for (int i = 0; i < layout->lineCount(); ++i) {
        // Only a paragraph's last line carries the gap, so the lines within a paragraph stay close
        // together.
        const qreal height = layout->lineAt(i).height() + (i + 1 == layout->lineCount() ? gap : 0);
        shot.lines.push_back({layout, i, height});
        shot.text_height += height;
    }
}

struct ShotText
{
    QString heading;
    QStringList paragraphs;
};

// Starts from nothing, so the constructor can call it again for a wider text area. The lines of
// the last call are the ones that stay, and the placement must be made from them.
void lay_text(SheetShot& shot, const ShotText& text, double points, qreal width)
{
    shot.lines.clear();
    shot.text_height = 0;
    add_paragraph(shot, text.heading, font_of(points, true), width);
    const QFont body = font_of(points);
    for (const QString& paragraph : text.paragraphs)
        add_paragraph(shot, paragraph, body, width);
}

// How many of the lines from `first` fit in height, at least one so that a
// page always moves on.
int lines_fitting(const SheetShot& shot, int first, qreal height)
{
    int end = first;
    qreal used = 0;
    // The 0.01 forgives rounding in the sums. With lines of 40, 40 and 60 and a height of 100, the
    // first two make 80 and the third does not fit, so the result is first + 2.
    while (end < static_cast<int>(shot.lines.size()) && used + shot.lines[end].height <= height + 0.01) {
        used += shot.lines[end].height;
        ++end;
    }
    return std::max(end, std::min(first + 1, static_cast<int>(shot.lines.size())));
}

// Whether a picture is made of a few flat colours (a drawing, a diagram, a
// screenshot) rather than a photograph: JPEG would blur its edges and grow
// it, so it goes into the PDF without loss. A grid of samples is enough.
bool flat_colours(const QImage& image)
{
    constexpr int GRID = 64;
    constexpr int MOST = 48;
    QSet<QRgb> seen;
    for (int y = 0; y < GRID; ++y)
        for (int x = 0; x < GRID; ++x) {
            // The samples reach from edge to edge: in a picture 640 pixels wide, x = 63 reads
            // column 639. A picture smaller than the grid has pixels read more than once, which
            // adds no colours to the set.
            seen.insert(image.pixel(x * (image.width() - 1) / (GRID - 1), y * (image.height() - 1) / (GRID - 1)));
            if (seen.size() > MOST)
                return false;
        }
    return true;
}

enum class Unplaced { Missing, TooLarge, Unreadable };

// Why a picture could not be decoded: gone, far larger than the memory
// decodes may hold, or a file that is not a readable one.
Unplaced unplaced_reason(const QString& path, QSize* size)
{
    const QFileInfo info(path);
    if (!info.isFile())
        return Unplaced::Missing;
    const PictureHeader header = picture_header(path);
    *size = header.size;
    // What a byte of the file can stand for in its own format.
    qint64 per_byte = decode::OTHER_PIXELS_PER_BYTE;
    if (header.ext == QLatin1String(".jpg"))
        per_byte = decode::JPEG_PIXELS_PER_BYTE;
    else if (header.ext == QLatin1String(".heic") || header.ext == QLatin1String(".avif"))
        per_byte = decode::HEIF_PIXELS_PER_BYTE;
    else if (header.ext == QLatin1String(".jxl"))
        per_byte = decode::JXL_PIXELS_PER_BYTE;
    else if (header.ext == QLatin1String(".webp"))
        per_byte = decode::LOSSLESS_WEBP_PIXELS_PER_BYTE;
    // TooLarge needs a valid size from the header: either the decoded pixels go over the budget,
    // or could_hold rejects that size for a file of this length. Without a valid size the answer
    // is Unreadable.
    return size->isValid() && (decode::pixel_bytes(*size) > decode::BUDGET_BYTES
                               || !decode::could_hold(*size, info.size(), per_byte))
               ? Unplaced::TooLarge
               : Unplaced::Unreadable;
}

// How much of the layout's resolution the device shows: 1 in a PDF at 300
// dpi, less in a preview on the screen.
qreal device_scale(const QPainter& painter, const QRectF& frame)
{
    // Depends on the transform that paint_page has set. A frame 1000 wide that covers 250 device
    // pixels gives 0.25; the floor of 0.05 keeps the size asked of the decoder from shrinking to
    // nothing.
    const QRectF on_device = painter.deviceTransform().mapRect(frame);
    return std::min<qreal>(1.0, std::max(on_device.width() / frame.width(), 0.05));
}

// The shot's picture decoded for the size its frame takes on the device. On
// a screen, a frame no larger than a thumbnail shows the thumbnail the board
// shows (from the disk cache, which it fills when empty): a preview costs a
// small file, not the photograph's decode. Paper always gets its own decode.
QImage picture_for(const SheetShot& shot, const QRectF& frame, qreal scale)
{
    if (shot.path.isEmpty() || shot.missing)
        return QImage();
    // The frame's longer side on the device, rounded up: 900 by 506 at a scale of 0.25 asks for
    // 225 pixels.
    const int px = static_cast<int>(std::ceil(std::max(frame.width(), frame.height()) * scale));
    if (scale < 1 && px <= THUMB_PX)
        return load_scaled(shot.path, THUMB_PX);
    return decode_scaled(shot.path, px);
}

// Draws the picture whole and centred in its frame, or a grey box that says why there is none.
// image comes decoded from picture_for and is null when that gave nothing; only then is the reason
// looked up. notes may be null, and gets nothing for a shot that simply has no picture.
void paint_frame(QPainter& painter, const QRectF& frame, const SheetShot& shot, double points, QStringList* notes,
                 QImage image)
{
    painter.setPen(QPen(QColor(120, 120, 120), INCH / 100));
    painter.setBrush(Qt::NoBrush);
    const qreal scale = device_scale(painter, frame);
    if (!shot.path.isEmpty() && !shot.missing) {
        if (!image.isNull()) {
            // A picture of 3000 by 2000 in a frame of 1200 by 675 is limited by the height and
            // becomes 1012.5 by 675.
            QSizeF fitted = QSizeF(image.size()).scaled(frame.size(), Qt::KeepAspectRatio);
            const QSize wanted(std::max(1, static_cast<int>(std::ceil(fitted.width() * scale))),
                               std::max(1, static_cast<int>(std::ceil(fitted.height() * scale))));
            // Never more pixels than the print holds.
            if (image.width() > wanted.width() && image.height() > wanted.height())
                image = image.scaled(wanted, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            const QRectF target(frame.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted);
            painter.save();
            painter.setRenderHint(QPainter::LosslessImageRendering, flat_colours(image));
            painter.drawImage(target, image);
            painter.restore();
            painter.drawRect(frame);
            return;
        }
    }
    QString mark = tr_("No picture");
    if (!shot.path.isEmpty() || shot.missing) {
        QSize size;
        const Unplaced reason = shot.missing ? Unplaced::Missing : unplaced_reason(shot.path, &size);
        const QString where = QDir::toNativeSeparators(shot.path);
        QString note;
        if (reason == Unplaced::TooLarge) {
            mark = tr_("Picture too large to print");
            note = tr_("%1: the picture is too large to print (%2 × %3 pixels): %4")
                       .arg(shot.label).arg(size.width()).arg(size.height()).arg(where);
        } else if (reason == Unplaced::Unreadable) {
            mark = tr_("Picture cannot be read");
            note = tr_("%1: the picture cannot be read: %2").arg(shot.label, where);
        } else {
            mark = tr_("Picture missing");
            note = tr_("%1: the picture is missing: %2").arg(shot.label, where);
        }
        if (notes)
            notes->append(note);
    }
    painter.fillRect(frame, QColor(238, 238, 238));
    painter.drawRect(frame);
    painter.setFont(font_of(points * 1.3));
    painter.setPen(QColor(110, 110, 110));
    painter.drawText(frame.adjusted(GUTTER, 0, -GUTTER, 0), Qt::AlignCenter | Qt::TextWordWrap, mark);
}

void paint_lines(QPainter& painter, const SheetShot& shot, int first, int end, QPointF at)
{
    painter.setPen(Qt::black);
    for (int i = first; i < end; ++i) {
        const SheetLine& line = shot.lines[i];
        const QTextLine text_line = line.layout->lineAt(line.index);
        // draw adds the line's own place in its paragraph to the point it is given, so that is
        // taken off first: a line at 90 that belongs at 500 is drawn from 410.
        text_line.draw(&painter, QPointF(at.x(), at.y() - text_line.y()));
        at.ry() += line.height;
    }
}

} // namespace

// The counts the constructor accepts. A new one needs its grid in grid_of, where 12 is the
// default, and a place in the constructor's message, which spells the numbers out.
QList<int> sheet_shot_counts()
{
    return {1, 2, 3, 4, 6, 8, 9, 12};
}

QPageSize page_size_of(PaperSize paper)
{
    switch (paper) {
    case PaperSize::Letter: return QPageSize(QPageSize::Letter);
    case PaperSize::A3: return QPageSize(QPageSize::A3);
    case PaperSize::Tabloid: return QPageSize(QPageSize::Tabloid);
    case PaperSize::A4: break;
    }
    return QPageSize(QPageSize::A4);
}

// Spaces around the name and its case do not matter; a name that is not listed gives nullopt.
std::optional<PaperSize> paper_of(const QString& name)
{
    const QString lower = name.trimmed().toLower();
    if (lower == QLatin1String("a4"))
        return PaperSize::A4;
    if (lower == QLatin1String("letter"))
        return PaperSize::Letter;
    if (lower == QLatin1String("a3"))
        return PaperSize::A3;
    if (lower == QLatin1String("tabloid"))
        return PaperSize::Tabloid;
    return std::nullopt;
}

// SheetShot and SheetPage are defined in this file, so the members that destroy or move them are
// defaulted here, where the types are complete.
SheetLayout::~SheetLayout() = default;
SheetLayout::SheetLayout(SheetLayout&&) noexcept = default;
SheetLayout& SheetLayout::operator=(SheetLayout&&) noexcept = default;

// Places the shots in the reel's order and tries the smallest place first: a cell, then a row
// across the page, then pages of its own. Each wider place has the text laid out again for its
// width. Throws for options out of range, an unknown scene or nothing to print; a stop leaves a
// layout without pages instead.
SheetLayout::SheetLayout(const Board& board, const SheetOptions& options, const std::atomic<bool>* stop)
    : options_(options)
{
    // Written as a negation so that NaN, which fails every such comparison, is refused too.
    if (!(options.font_points >= SMALLEST_FONT_POINTS))
        throw BoardFileError(tr_("Text of %1 points is too small to read on paper; give %2 points or more.")
                                 .arg(options.font_points)
                                 .arg(SMALLEST_FONT_POINTS));
    if (options.font_points > 72)
        throw BoardFileError(tr_("Text of %1 points is too large for a sheet; give 72 points or fewer.").arg(options.font_points));
    if (!sheet_shot_counts().contains(options.per_page))
        throw BoardFileError(tr_("A page cannot hold %1 shots; give 1, 2, 3, 4, 6, 8, 9 or 12.").arg(options.per_page));
    title_ = options.title.trimmed().isEmpty() ? board.name() : options.title.trimmed();
    date_ = QLocale().toString(options.date.isNull() ? QDate::currentDate() : options.date, QLocale::LongFormat);

    // The scenes asked for, by the index paths their parts begin with.
    std::vector<QList<int>> chosen;
    if (!options.scenes.isEmpty()) {
        // Blank labels are dropped; if nothing else was given, chosen stays empty and the whole
        // board is printed.
        std::set<QString> wanted;
        for (const QString& label : options.scenes)
            if (!label.trimmed().isEmpty())
                wanted.insert(label.trimmed());
        std::set<QString> found;
        board.walk([&](const Json&, const QList<int>& path) {
            const QString label = Board::label_at(path);
            if (wanted.count(label)) {
                found.insert(label);
                chosen.push_back(path);
            }
        });
        for (const QString& label : wanted)
            if (!found.count(label))
                throw BoardFileError(tr_("There is no scene %1 on this board.").arg(label));
    }

    const QPageSize size = page_size_of(options.paper);
    QSizeF page = size.size(QPageSize::Inch) * INCH;
    if (options.landscape)
        page.transpose();
    page_px_ = page;
    const QFont heading_font = font_of(options.font_points * 1.2, true);
    // One band at the top is for the title and one at the bottom for the date and page number,
    // which paint_page draws against the margins; content is what is left between them.
    const qreal band = QFontMetricsF(heading_font).height() * 1.6;
    const QRectF content(MARGIN, MARGIN + band, page.width() - 2 * MARGIN, page.height() - 2 * MARGIN - 2 * band);

    const bool beside = options.text == TextPlacement::Beside;
    // Beside puts one shot in a row and has 3 to 5 rows whatever was asked: 1 gives 3 rows, 4
    // gives 4 and 12 gives 5.
    const QSize grid = beside ? QSize(1, std::clamp(options.per_page, 3, 5)) : grid_of(options.per_page, options.landscape);
    const QSizeF cell((content.width() - GUTTER * (grid.width() - 1)) / grid.width(),
                      (content.height() - GUTTER * (grid.height() - 1)) / grid.height());
    // Under: the frame takes the cell's width at 16:9, at most 60% of its
    // height. Beside: 40% of the row's width at 16:9, at most the row's
    // height, and the text all the row's height beside it.
    const QSizeF frame = beside ? QSizeF(cell.width() * 0.4, std::min(cell.height(), cell.width() * 0.4 * 9 / 16))
                                : QSizeF(cell.width(), std::min(cell.width() * 9 / 16, cell.height() * 0.6));
    // Measured from the cell's corner; cell_origin supplies the rest. With the text under the
    // picture, a cell of 1000 by 600 has a frame of 1000 by 360, as 60% of the height is less than
    // the 562.5 of 16:9, and the text starts half a gutter below.
    const QRectF text_in_cell = beside ? QRectF(frame.width() + GUTTER, 0, cell.width() - frame.width() - GUTTER, cell.height())
                                       : QRectF(0, frame.height() + GUTTER / 2, cell.width(), cell.height() - frame.height() - GUTTER / 2);
    // A shot on a page of its own: the frame across the page at 16:9, at
    // most half of it, the text under it.
    const QSizeF own_frame(content.width(), std::min(content.width() * 9 / 16, content.height() * 0.5));
    const QRectF own_text(content.left(), content.top() + own_frame.height() + GUTTER / 2, content.width(),
                          content.height() - own_frame.height() - GUTTER / 2);

    // The loop reads reel.shots[i] and sequence[i] as the same shot, so the two must list the
    // shots in the same order.
    const Reel reel = reel_of(board);
    const std::vector<Shot> sequence = sequence_of(board);
    const double rate = timing_of(board).frame_rate;
    SheetPage current;
    // Cells of the current page taken, in reading order.
    int used = 0;
    const int columns = grid.width();
    const int cells = columns * grid.height();
    // An empty page is not stored, so callers can close without checking first. current is made
    // anew because it has been moved from.
    auto close_page = [&] {
        if (!current.items.empty())
            pages_.push_back(std::move(current));
        current = SheetPage();
        used = 0;
    };
    // Cells count from left to right, then down: with 2 columns, cell 3 is the second one in the
    // second row.
    auto cell_origin = [&](int at) {
        return QPointF(content.left() + (at % columns) * (cell.width() + GUTTER),
                       content.top() + (at / columns) * (cell.height() + GUTTER));
    };
    for (std::size_t i = 0; i < reel.shots.size(); ++i) {
        // Asked once for each shot. A stopped layout has a page_count of 0, which tells it from a
        // finished one, since that has at least one page.
        if (stop && stop->load(std::memory_order_relaxed)) {
            shots_.clear();
            pages_.clear();
            return;
        }
        const ReelShot& from = reel.shots[i];
        const Shot& shot = sequence[i];
        // A shot belongs to a chosen scene when its path begins with the scene's: [2] takes in [2,
        // 0] and [2] itself.
        if (!chosen.empty()
            && std::none_of(chosen.begin(), chosen.end(), [&](const QList<int>& path) {
                   return shot.path.size() >= path.size() && shot.path.mid(0, path.size()) == path;
               }))
            continue;
        auto out = std::make_unique<SheetShot>();
        out->label = from.label;
        out->title = from.title.simplified();
        out->scene_label = Board::label_at(shot.path.mid(0, 1));
        if (const Json* scene = board.top_level_of(from.sid))
            out->scene_title = title_of(*scene).simplified();
        out->path = from.path;
        out->missing = from.missing;
        // The path is taken from the record here so that the note in paint_frame can say which
        // file is missing.
        if (out->missing)
            if (const Json* main = main_of(*shot.record); main && main->is_string())
                out->path = board.pic_path(qs(*main));
        ShotText text;
        text.heading = out->title.isEmpty() ? out->label : QStringLiteral("%1  %2").arg(out->label, out->title);
        if (options.duration)
            text.paragraphs << tr_("Duration: %1").arg(format_duration(from.seconds, TimeUnit::Seconds, rate));
        if (options.notes)
            for (const QString& line : from.notes.split(QLatin1Char('\n')))
                if (!line.trimmed().isEmpty())
                    text.paragraphs << line;
        if (options.prompt && shot.record) {
            const QString prompt = prompt_of(*shot.record).trimmed();
            if (!prompt.isEmpty())
                text.paragraphs << tr_("Prompt: %1").arg(prompt);
        }
        if (options.row_pictures) {
            for (const SlotRow& row : board.scene_slot_ids(from.sid)) {
                QStringList names;
                for (const QString& id : row.ids)
                    if (const Json* picture = board.pic(id))
                        names << name_of(*picture);
                if (!names.isEmpty())
                    text.paragraphs << QStringLiteral("%1: %2").arg(row.title, names.join(QStringLiteral(", ")));
            }
        }
        lay_text(*out, text, options.font_points, text_in_cell.width());
        // The index the shot will have: it joins shots_ at the end of this round, once its final
        // layout is known.
        const int index = static_cast<int>(shots_.size());
        bool placed = false;
        if (out->text_height <= text_in_cell.height()) {
            // A full page is closed only when another shot needs a cell, so used may stand at
            // cells between two shots.
            if (used == cells)
                close_page();
            const QPointF origin = cell_origin(used++);
            SheetPlacement placement;
            placement.shot = index;
            placement.frame = QRectF(origin, frame);
            placement.text = text_in_cell.translated(origin);
            placement.end_line = static_cast<int>(out->lines.size());
            current.items.push_back(placement);
            placed = true;
        } else if (!beside && columns > 1) {
            // First a row of its own: the picture in its cell, the text
            // across the row under it.
            lay_text(*out, text, options.font_points, content.width());
            if (out->text_height <= text_in_cell.height()) {
                // Rounds up to the start of a row and leaves the rest of the row begun empty: with
                // 3 columns, 4 cells used become 6.
                used = (used + columns - 1) / columns * columns;
                if (used >= cells)
                    close_page();
                const QPointF origin = cell_origin(used);
                used += columns;
                SheetPlacement placement;
                placement.shot = index;
                placement.frame = QRectF(origin, frame);
                placement.text = QRectF(origin.x(), origin.y() + text_in_cell.top(), content.width(), text_in_cell.height());
                placement.end_line = static_cast<int>(out->lines.size());
                current.items.push_back(placement);
                placed = true;
            }
        }
        if (!placed) {
            // A page of its own, laid out again for the page's width, and
            // the pages after it while the text lasts.
            close_page();
            lay_text(*out, text, options.font_points, own_text.width());
            SheetPlacement placement;
            placement.shot = index;
            placement.frame = QRectF(content.topLeft(), own_frame);
            placement.text = own_text;
            placement.end_line = lines_fitting(*out, 0, own_text.height());
            current.items.push_back(placement);
            close_page();
            const QFont continued_font = font_of(options.font_points, true);
            // The strip kept free above the text for the heading that paint_page writes there.
            // Both places must use the same font and the same factor of 1.4, or heading and text
            // would overlap or drift apart.
            const qreal heading = QFontMetricsF(continued_font).height() * 1.4;
            // Each page begins at the line where the one before ended, and lines_fitting moves on
            // by at least one line, so the loop ends.
            while (placement.end_line < static_cast<int>(out->lines.size())) {
                SheetPlacement next;
                next.shot = index;
                next.continued = true;
                next.text = QRectF(content.left(), content.top() + heading, content.width(), content.height() - heading);
                next.first_line = placement.end_line;
                next.end_line = lines_fitting(*out, next.first_line, next.text.height());
                current.items.push_back(next);
                close_page();
                placement = next;
            }
        }
        shots_.push_back(std::move(out));
    }
    close_page();
    // Also reached when the chosen scenes hold no shots.
    if (pages_.empty())
        throw BoardFileError(tr_("There is nothing to print: the board has no shots."));
}

int SheetLayout::page_count() const
{
    return static_cast<int>(pages_.size());
}

// Without margins, since MARGIN is already part of the layout.
QPageLayout SheetLayout::page_layout() const
{
    return QPageLayout(page_size_of(options_.paper), options_.landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                       QMarginsF());
}

QString SheetLayout::title() const
{
    return title_;
}

// Draws one page over paper, which is given in the painter's own units, and puts the painter's
// state back at the end. Pages count from 0 here and from 1 in the printed number; one out of
// range draws nothing.
void SheetLayout::paint_page(QPainter& painter, int page, const QRectF& paper, QStringList* notes) const
{
    if (page < 0 || page >= page_count())
        return;
    painter.save();
    painter.translate(paper.topLeft());
    // From here on everything is drawn in layout pixels. device_scale reads this transform, so it
    // has to be set before the pictures are asked for.
    painter.scale(paper.width() / page_px_.width(), paper.height() / page_px_.height());
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.fillRect(QRectF(QPointF(0, 0), page_px_), Qt::white);

    const QRectF inside(MARGIN, MARGIN, page_px_.width() - 2 * MARGIN, page_px_.height() - 2 * MARGIN);
    painter.setPen(Qt::black);
    painter.setFont(font_of(options_.font_points * 1.2, true));
    painter.drawText(inside, Qt::AlignTop | Qt::AlignLeft | Qt::TextSingleLine,
                     QFontMetricsF(painter.font()).elidedText(title_, Qt::ElideRight, inside.width()));
    painter.setFont(font_of(options_.font_points));
    if (options_.footer_date)
        painter.drawText(inside, Qt::AlignBottom | Qt::AlignLeft | Qt::TextSingleLine, date_);
    if (options_.page_numbers)
        painter.drawText(inside, Qt::AlignBottom | Qt::AlignRight | Qt::TextSingleLine,
                         tr_("Page %1 of %2").arg(page + 1).arg(page_count()));

    // The page's pictures are decoded side by side before it is painted:
    // decoding is most of a page's time, and a page holds at most a dozen.
    const std::vector<SheetPlacement>& items = pages_[static_cast<std::size_t>(page)].items;
    std::vector<std::future<QImage>> pictures;
    for (const SheetPlacement& item : items) {
        const SheetShot& shot = *shots_[static_cast<std::size_t>(item.shot)];
        // An empty future keeps the list in step with items. It is never asked for a picture, as
        // the painting loop takes its other branch for a continued item.
        if (item.continued)
            pictures.emplace_back();
        else
            pictures.push_back(std::async([&shot, frame = item.frame, scale = device_scale(painter, item.frame)] {
                return picture_for(shot, frame, scale);
            }));
    }
    for (std::size_t i = 0; i < items.size(); ++i) {
        const SheetPlacement& item = items[i];
        const SheetShot& shot = *shots_[static_cast<std::size_t>(item.shot)];
        if (item.continued) {
            painter.setPen(Qt::black);
            painter.setFont(font_of(options_.font_points, true));
            const QString heading = shot.title.isEmpty() ? shot.label : QStringLiteral("%1  %2").arg(shot.label, shot.title);
            painter.drawText(QRectF(item.text.left(), item.text.top() - QFontMetricsF(painter.font()).height() * 1.4,
                                    item.text.width(), QFontMetricsF(painter.font()).height() * 1.4),
                             Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                             tr_("%1 (continued)").arg(heading));
        } else {
            // get waits for this one picture and passes on anything its task threw. Painting stays
            // in reading order, and so do the notes.
            paint_frame(painter, item.frame, shot, options_.font_points, notes, pictures[i].get());
        }
        paint_lines(painter, shot, item.first_line, item.end_line, item.text.topLeft());
    }
    painter.restore();
}

// Gives each shot one mark, on the page that has its frame, and gathers the parts under their
// scene. Page numbers are indexes into pages_, which hold for the PDF because export_sheets makes
// one PDF page of each.
std::vector<PdfBookmark> SheetLayout::bookmarks() const
{
    auto heading = [](const QString& label, const QString& title) {
        return title.isEmpty() ? label : QStringLiteral("%1  %2").arg(label, title);
    };
    constexpr double POINTS_PER_PX = 72.0 / INCH;
    std::vector<PdfBookmark> scenes;
    QString last_scene;
    std::vector<bool> marked(shots_.size(), false);
    for (std::size_t page = 0; page < pages_.size(); ++page)
        for (const SheetPlacement& item : pages_[page].items) {
            if (item.continued || marked[static_cast<std::size_t>(item.shot)])
                continue;
            marked[static_cast<std::size_t>(item.shot)] = true;
            const SheetShot& shot = *shots_[static_cast<std::size_t>(item.shot)];
            // Opens a gutter above the frame, in points: at 300 dpi a frame at 450 pixels gives
            // 400, which is 96 points.
            PdfBookmark mark{heading(shot.label, shot.title), static_cast<int>(page),
                             std::max(0.0, item.frame.top() - GUTTER) * POINTS_PER_PX, {}};
            // The shots come in label order, so a scene's parts follow one
            // another; a scene without parts is its own shot.
            if (scenes.empty() || last_scene != shot.scene_label || shot.label == shot.scene_label) {
                // The scene's mark opens where its first printed part does, with the scene's
                // heading in place of the shot's.
                last_scene = shot.scene_label;
                PdfBookmark scene = mark;
                scene.title = heading(shot.scene_label, shot.scene_title);
                scenes.push_back(scene);
            }
            if (shot.label != shot.scene_label)
                scenes.back().children.push_back(std::move(mark));
        }
    return scenes;
}

int sheet_page_count(const Board& board, const SheetOptions& options)
{
    return SheetLayout(board, options).page_count();
}


// Returns false when progress asks to stop, and then nothing is committed; failures are thrown.
// progress may be empty; otherwise it is called after each page with the pages done and the total.
bool export_sheets(const Board& board, const SheetOptions& options, const QString& file, const SheetProgress& progress,
                   QStringList* notes)
{
    const SheetLayout layout(board, options);
    // ReadWrite, because append_pdf_outline reads the finished PDF back.
    StagedFile staged(file, QIODevice::ReadWrite);
    const int total = layout.page_count();
    {
        // Writer and painter have a block of their own: the PDF gets its cross-reference table
        // when painting ends, and append_pdf_outline needs the complete file.
        QPdfWriter writer(&staged.file());
        writer.setResolution(SHEET_DPI);
        writer.setPageLayout(layout.page_layout());
        writer.setTitle(layout.title());
        writer.setCreator(QStringLiteral("Plotmere"));
#if QT_VERSION >= QT_VERSION_CHECK(6, 9, 0)
        // From 6.9 the writer keeps an author itself, always: a second one
        // added after it would repeat the key.
        writer.setAuthor(options.author);
#endif
        QPainter painter;
        if (!painter.begin(&writer))
            throw BoardFileError(tr_("Cannot write %1.").arg(QDir::toNativeSeparators(file)));
        const QRectF paper(0, 0, writer.width(), writer.height());
        for (int page = 0; page < total; ++page) {
            // The writer starts out on its first page, so a new one is due only from the second
            // on.
            if (page > 0 && !writer.newPage())
                throw BoardFileError(tr_("Cannot write %1.").arg(QDir::toNativeSeparators(file)));
            layout.paint_page(painter, page, paper, notes);
            if (progress && !progress(page + 1, total)) {
                painter.end();
                return false;
            }
        }
        if (!painter.end())
            throw BoardFileError(tr_("Cannot write %1.").arg(QDir::toNativeSeparators(file)));
    }
#if QT_VERSION >= QT_VERSION_CHECK(6, 9, 0)
    append_pdf_outline(staged.file(), layout.bookmarks(), QString());
#else
    append_pdf_outline(staged.file(), layout.bookmarks(), options.author);
#endif
    staged.commit();
    return true;
}
