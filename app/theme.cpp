/*
 * Gives the application its dark look and paints the mark that tells a clip from a still picture.
 * The colour constants feed two routes: they replace the @ names in a style sheet template, giving
 * QSS, and they fill a QPalette for what is drawn from palette colours. apply_look installs both
 * on the application, on top of the Fusion style. The clip mark shares nothing with the sheet or
 * the palette: it takes its sizes from the picture's rectangle and its colours are fixed, since it
 * lies on a video frame and not on the theme's background.
 */
#include "theme.h"

#include "decode.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QPalette>
#include <QStyleFactory>

#include <algorithm>

namespace {

QString build_qss()
{
    // Where a focus rule thickens the border it takes the same amount off the padding, so that a
    // widget does not change size or shift its neighbours when focus arrives. A QPushButton has 1
    // + 5 pixels above its text and 2 + 4 when focused; the accent button, with no border, goes
    // from 0 + 5 to 2 + 3. Change both numbers together.
    const QString sheet = QStringLiteral(R"(
* { font-family: 'Segoe UI', 'Arial'; font-size: 10pt; color: @TEXT; }
*:disabled { color: #5b6577; }
QMainWindow, QWidget#root { background: @BG; }
QWidget#panel { background: @PANEL; border: 1px solid @LINE; border-radius: 8px; }
QLabel#heading { color: @GOLD; font-size: 9pt; font-weight: 700; letter-spacing: 1px; padding: 2px 2px; }
QLabel#sceneLabel { color: @GOLD; font-size: 20pt; font-weight: 700; }
QLabel#hint { color: @MUTED; font-size: 9pt; }
QLineEdit, QPlainTextEdit { background: @PANEL2; border: 1px solid @LINE; border-radius: 6px; padding: 6px; selection-background-color: @GOLD; selection-color: #111; }
QLineEdit:focus, QPlainTextEdit:focus { border: 1px solid @GOLD; }
QLineEdit#title { font-size: 13pt; padding: 4px 6px; }
QPushButton { background: @PANEL2; border: 1px solid @LINE; border-radius: 6px; padding: 5px 10px; }
QPushButton:hover { border: 1px solid @GOLD; }
QPushButton:pressed { background: @LINE; }
QPushButton:focus { border: 2px solid @GOLD; padding: 4px 9px; outline: none; }
QPushButton#accent { background: @GOLD; color: #111; border: none; font-weight: 700; }
QPushButton#accent:hover { background: #e2bd74; }
QPushButton#accent:focus { border: 2px solid @TEXT; padding: 3px 8px; }
QToolButton#part { background: @PANEL2; border: 1px solid @LINE; border-radius: 13px; padding: 4px 12px; color: @MUTED; font-size: 9pt; }
QToolButton#part:hover { border: 1px solid @GOLD; color: @TEXT; }
QToolButton#part:checked { background: @GOLD; color: #111; border: 1px solid @GOLD; font-weight: 700; }
QToolButton#part:focus { border: 2px solid @GOLD; padding: 3px 11px; color: @TEXT; outline: none; }
QToolButton#part:checked:focus { border: 2px solid @TEXT; color: #111; }
QToolButton#partAdd { background: transparent; border: 1px dashed @LINE; border-radius: 13px; padding: 4px 12px; color: @GOLD; font-size: 9pt; }
QToolButton#partAdd:hover { border: 1px dashed @GOLD; background: @PANEL2; }
QToolButton#partAdd:focus { border: 2px solid @GOLD; padding: 3px 11px; outline: none; }
QLabel#runningTime { color: @MUTED; padding: 0 2px 2px 2px; }
QLabel#barLabel { color: @MUTED; font-size: 8pt; font-weight: 700; letter-spacing: 1px; padding-right: 4px; }
QToolBar { background: @BG; border: none; spacing: 6px; padding: 2px 4px; }
QToolButton { background: transparent; border: 1px solid transparent; border-radius: 6px; padding: 4px 8px; }
QToolButton:hover { border: 1px solid @LINE; background: @PANEL2; }
QToolButton:focus { border: 1px solid @GOLD; outline: none; }
QListView { background: @PANEL2; border: 1px solid @LINE; border-radius: 6px; outline: none; }
QListView:focus { border: 1px solid @GOLD; }
QListView::item:selected { background: #3a3020; color: @TEXT; border: 1px solid @GOLD; }
QListView::item:hover { background: #202a38; }
QListView::item { border-radius: 6px; padding: 4px; }
QListView#sceneList::item { padding: 4px 2px; border-radius: 4px; }
QListView::item:focus { border: 1px dashed @GOLD; }
QListView::item:selected:focus { border: 2px solid @GOLD; }
QTabWidget::pane { border: 1px solid @LINE; border-radius: 6px; top: -1px; background: @PANEL2; }
QTabBar::tab { background: @PANEL; border: 1px solid @LINE; border-bottom: none; padding: 6px 6px; min-width: 60px; border-top-left-radius: 6px; border-top-right-radius: 6px; margin-right: 2px; color: @MUTED; }
QTabBar::tab:selected { background: @PANEL2; color: @GOLD; font-weight: 700; }
QTabBar::tab:focus { border: 2px solid @GOLD; border-bottom: none; padding: 5px 5px 6px 5px; }
QTabBar QToolButton { background: @PANEL2; border: 1px solid @LINE; border-radius: 4px; padding: 0; }
QTabBar QToolButton:hover { border: 1px solid @GOLD; }
QSplitter::handle { background: @BG; }
QScrollArea#clearScroll, QWidget#clearHost { background: transparent; }
QScrollArea#clearScroll > QWidget { background: transparent; }
QStatusBar { background: @BG; color: @MUTED; }
QMenu { background: @PANEL2; border: 1px solid @LINE; padding: 4px; }
QMenu::item { padding: 5px 18px; border-radius: 4px; }
QMenu::item:selected { background: #3a3020; }
QScrollBar:vertical, QScrollBar:horizontal { background: transparent; width: 10px; height: 10px; margin: 0; }
QScrollBar::handle { background: @LINE; border-radius: 5px; min-height: 24px; min-width: 24px; }
QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }
QDialog { background: @BG; }
QToolButton#helpButton { color: @GOLD; border: 1px solid @GOLD; font-weight: 700; padding: 4px 14px; }
QToolButton#helpButton:hover { background: #3a3020; }
QTextBrowser { background: @PANEL2; border: 1px solid @LINE; border-radius: 6px; }
QLineEdit:disabled, QPlainTextEdit:disabled { background: @PANEL; }
QAbstractItemView { background: @PANEL2; alternate-background-color: @PANEL; selection-background-color: #3a3020; selection-color: @TEXT; }
QHeaderView::section { background: @PANEL; color: @MUTED; border: none; border-right: 1px solid @LINE; border-bottom: 1px solid @LINE; padding: 4px 6px; }
QComboBox { background: @PANEL2; border: 1px solid @LINE; border-radius: 6px; padding: 4px 8px; }
QComboBox:hover { border: 1px solid @GOLD; }
QComboBox QAbstractItemView { background: @PANEL2; border: 1px solid @LINE; }
QMenu::item:disabled { color: #5b6577; }
)");
    QString out = sheet.trimmed();
    // The order matters for names that begin alike: @PANEL2 must be replaced before @PANEL, or the
    // shorter name would match inside the longer one and leave a colour with a stray 2 behind it.
    // A new name that extends an existing one has to stand before it.
    const std::pair<const char*, const char*> colours[] = {
        {"@GOLD", GOLD}, {"@CYAN", CYAN}, {"@BG", BG}, {"@PANEL2", PANEL2}, {"@PANEL", PANEL},
        {"@LINE", LINE}, {"@TEXT", TEXT}, {"@MUTED", MUTED},
    };
    for (const auto& [name, value] : colours)
        out.replace(QLatin1String(name), QLatin1String(value));
    return out;
}

} // namespace

// Built once during static initialisation. The order of that between source files is not fixed, so
// another file's static initialiser must not read it.
const QString QSS = build_qss();

// Setting a role without naming a group sets it for the active, inactive and disabled groups
// alike.
QPalette dark_palette()
{
    const auto c = [](const char* name) { return QColor(QLatin1String(name)); };
    QPalette palette;
    palette.setColor(QPalette::Window, c(BG));
    palette.setColor(QPalette::WindowText, c(TEXT));
    palette.setColor(QPalette::Base, c(PANEL2));
    palette.setColor(QPalette::AlternateBase, c(PANEL));
    palette.setColor(QPalette::Text, c(TEXT));
    palette.setColor(QPalette::Button, c(PANEL2));
    palette.setColor(QPalette::ButtonText, c(TEXT));
    palette.setColor(QPalette::ToolTipBase, c(PANEL2));
    palette.setColor(QPalette::ToolTipText, c(TEXT));
    palette.setColor(QPalette::PlaceholderText, c(MUTED));
    // The same brown the style sheet gives selected rows, so both ways of drawing a selection
    // agree.
    palette.setColor(QPalette::Highlight, QColor(QStringLiteral("#3a3020")));
    palette.setColor(QPalette::HighlightedText, c(TEXT));
    palette.setColor(QPalette::Link, c(GOLD));
    palette.setColor(QPalette::BrightText, c(GOLD));
    palette.setColor(QPalette::Light, c(LINE));
    palette.setColor(QPalette::Midlight, c(LINE));
    palette.setColor(QPalette::Mid, c(PANEL2));
    palette.setColor(QPalette::Dark, c(BG));
    palette.setColor(QPalette::Shadow, QColor(Qt::black));
    const QColor faded(QStringLiteral("#5b6577"));
    // Has to follow the calls above, which also write the disabled group and would undo the
    // fading. The grey is the one the sheet uses for disabled widgets.
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, faded);
    return palette;
}

void apply_look(QApplication& app)
{
    // Fusion draws itself from the palette, where native styles may keep the system's colours. It
    // goes first because changing the style can bring in that style's own palette. The application
    // takes ownership of the style object.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setPalette(dark_palette());
    app.setStyleSheet(QSS);
}

// Draws a play disc and, where there is room, the clip's length over a picture already painted at
// that rectangle. The painter gets its state back afterwards.
void paint_clip_mark(QPainter& painter, const QRect& picture, qint64 length_ms)
{
    // Too small for a readable mark. Leaving before save() keeps save and restore paired.
    if (picture.width() < 24 || picture.height() < 16)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // A quarter of the height, or of one and a half times the width if that is less, kept within
    // 10 to 28 pixels. A 160 by 90 picture gives min(90, 240) / 4 = 22, with a margin of 4 and a
    // 12 pixel font. At the smallest accepted size, 24 by 16, the lower limit of 10 applies and
    // the disc still fits.
    const int side = std::clamp(std::min(picture.height(), picture.width() * 3 / 2) / 4, 10, 28);
    const int margin = std::max(2, side / 5);
    QFont font = painter.font();
    font.setPixelSize(std::max(8, side * 11 / 20));
    font.setBold(true);
    const QString text = clip_length_text(length_ms);
    // The extra half side is the label's padding, a quarter at each end as the text is centred.
    const int width = QFontMetrics(font).horizontalAdvance(text) + side / 2;
    // Beside the length in the lower corners; on a narrow tile (a clip
    // filmed upright) the mark goes to the upper left.
    const bool beside = width + side + 3 * margin <= picture.width();
    // QRect::bottom() is the last row inside the rectangle, hence the + 1 to reach the edge. With
    // side 22, margin 4 and a 41 pixel label, 41 + 22 + 12 = 75 fits a width of 160, so the disc
    // sits at the bottom; at a width of 60 it moves to the top, clear of the label.
    const int disc_top = beside ? picture.bottom() + 1 - margin - side : picture.top() + margin;
    // The play mark: a light triangle in a dark disc, seen on any frame.
    const QRectF disc(picture.left() + margin, disc_top, side, side);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 160));
    painter.drawEllipse(disc);
    const qreal r = side / 4.0;
    // The triangle's corners lie at -r, -r and 1.2r, so its centre of mass is about 0.27r left of
    // its origin. Shifting by r / 4 brings it back to the middle of the disc.
    const QPointF centre = disc.center() + QPointF(r / 4, 0);
    const QPointF triangle[3] = {centre + QPointF(-r, -r * 1.15), centre + QPointF(-r, r * 1.15), centre + QPointF(r * 1.2, 0)};
    painter.setBrush(QColor(245, 245, 245));
    painter.drawPolygon(triangle, 3);
    painter.setFont(font);
    // A label wider than the picture less its margins is left out whole, and the play mark stands
    // alone.
    if (width + 2 * margin <= picture.width()) {
        // Height 0.7 of the side, starting 0.15 below the top of a disc in the lower corner, so
        // the two are centred on one line.
        const QRectF label(picture.right() + 1 - margin - width, picture.bottom() + 1 - margin - side * 0.85, width, side * 0.7);
        painter.setBrush(QColor(0, 0, 0, 160));
        painter.drawRoundedRect(label, 3, 3);
        // The pen has been off since the disc, to keep the shapes without outlines; text is drawn
        // with the pen and would not show without one.
        painter.setPen(QColor(245, 245, 245));
        painter.drawText(label, Qt::AlignCenter, text);
    }
    painter.restore();
}
