/*
 * Draws a shot's text as a slate, either through a painter the caller already has or into a new
 * image of a given size. render_slate is a thin wrapper that hands its whole image to paint_slate,
 * so the layout exists once.
 */
#include "film/slate.h"

#include "film/reel.h"
#include "theme.h"

#include <QCoreApplication>
#include <QPainter>

#include <algorithm>

void paint_slate(QPainter& painter, const QRect& area, const QString& label, const QString& title,
                 const QString& notes, bool missing)
{
    // Font and pen change below, so the caller's painter state is saved here and put back at the
    // end.
    painter.save();
    painter.fillRect(area, QColor(QLatin1String(BG)));
    const QRect inner = area.adjusted(area.width() / 8, area.height() / 6, -area.width() / 8, -area.height() / 6);
    // Sized by the frame, not the screen, so that a slate reads the same in a
    // small window, full screen and a video frame.
    const int unit = std::max(6, area.height() / 40);
    QFont font = painter.font();
    font.setPixelSize(unit * 3);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(QColor(QLatin1String(GOLD)));
    const int label_height = painter.fontMetrics().lineSpacing();
    painter.drawText(QRect(inner.left(), inner.top(), inner.width(), label_height), Qt::AlignLeft | Qt::AlignVCenter,
                     QCoreApplication::translate("Player", "Scene %1").arg(label));
    font.setBold(false);
    font.setPixelSize(unit * 3 / 2);
    painter.setFont(font);
    painter.setPen(QColor(QLatin1String(TEXT)));
    const int title_top = inner.top() + label_height + unit / 2;
    // Room for two lines whatever the title's length, so the notes start at the same height on
    // every slate of one size. At 1080 lines unit is 27, which makes the label 81, the title 40
    // and the notes 27 pixels high.
    const int title_height = painter.fontMetrics().lineSpacing() * 2;
    painter.drawText(QRect(inner.left(), title_top, inner.width(), title_height), Qt::AlignLeft | Qt::TextWordWrap,
                     missing ? QCoreApplication::translate("Player", "%1 (picture missing)").arg(title).trimmed()
                             : title);
    font.setPixelSize(unit);
    painter.setFont(font);
    painter.setPen(QColor(QLatin1String(MUTED)));
    painter.drawText(QRect(inner.left(), title_top + title_height + unit, inner.width(),
                           inner.bottom() - title_top - title_height - unit),
                     Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, notes);
    painter.restore();
}

QImage render_slate(const ReelShot& shot, QSize size)
{
    // The new image's pixels are undefined until paint_slate fills the whole area.
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    paint_slate(painter, image.rect(), shot.label, shot.title, shot.notes, shot.missing);
    painter.end();
    return image;
}
