#pragma once

// The program's one dark look: eight colours and the application style sheet.

#include <QString>

inline constexpr const char* GOLD = "#d2a85a";
inline constexpr const char* CYAN = "#3fb6e8";
inline constexpr const char* BG = "#0d1117";
inline constexpr const char* PANEL = "#151b24";
inline constexpr const char* PANEL2 = "#1b2330";
inline constexpr const char* LINE = "#2a3444";
inline constexpr const char* TEXT = "#e6e9ef";
inline constexpr const char* MUTED = "#8b96a8";

// The application style sheet, applied once at start-up.
extern const QString QSS;

class QApplication;
class QPalette;

// The same colours as a palette, for what the style sheet does not reach: the
// insides of the toolkit's own dialogs (file lists, combo boxes, headers).
QPalette dark_palette();
// Gives the application its look: the "Fusion" style, the palette and the sheet.
void apply_look(QApplication& app);

class QPainter;
class QRect;

// A clip's mark on its tile, drawn over the picture in `picture` (logical
// pixels): a play mark in the lower left corner and the clip's length, as
// clip_length_text gives it, in the lower right; sized to the tile.
void paint_clip_mark(QPainter& painter, const QRect& picture, qint64 length_ms);
