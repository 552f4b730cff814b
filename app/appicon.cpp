/*
 * Paints a dark rounded square edged in GOLD with a bold P centred on it, working in a 64-unit
 * square that the painter scales onto a transparent image.
 */
#include "appicon.h"

#include "theme.h"

#include <QColor>
#include <QFont>
#include <QPainter>
#include <QPen>

QImage draw_app_icon(int px)
{
    QImage image(px, px, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // At px 128 the factor is 2, so the 3-unit outline comes out 6 pixels wide.
    painter.scale(px / 64.0, px / 64.0);
    painter.setPen(QPen(QColor(QLatin1String(GOLD)), 3));
    painter.setBrush(QColor(QStringLiteral("#151b24")));
    painter.drawRoundedRect(QRectF(4, 4, 56, 56), 12, 12);
    QFont font = painter.font();
    font.setPointSize(26);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(QColor(QLatin1String(GOLD)));
    painter.drawText(QRect(0, 0, 64, 64), Qt::AlignCenter, QStringLiteral("P"));
    painter.end();
    return image;
}
