#pragma once

// Small pieces the window's parts share: widget makers, the line separator
// of texts the platform shows, and the type of the program's own drags.

#include <QString>

class QLabel;
class QWidget;

QLabel* heading(const QString& text);
QLabel* hint(const QString& text);
QWidget* panel();

// The platform's line separator, for texts that the platform shows.
#ifdef Q_OS_WIN
inline const QString LINE_BREAK = QStringLiteral("\r\n");
#else
inline const QString LINE_BREAK = QStringLiteral("\n");
#endif

// Lets go of a widget that a rebuild replaced: hidden now and deleted later, as
// an event may still be on its way to it; a picture grid is unbound first, so
// such an event does nothing.
void let_go(QWidget* widget);

// The private type of the program's own drags.
extern const QString MIME;
