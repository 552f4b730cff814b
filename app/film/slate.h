#pragma once

// A shot without a picture shows a slate: its label, title and notes on the
// dark background. The player paints it in its window, the animatic into its
// frames and the editors' exports into a picture beside the export, so the
// three look alike.

#include <QImage>
#include <QRect>
#include <QString>

class QPainter;
struct ReelShot;

void paint_slate(QPainter& painter, const QRect& area, const QString& label, const QString& title,
                 const QString& notes, bool missing);
QImage render_slate(const ReelShot& shot, QSize size);
