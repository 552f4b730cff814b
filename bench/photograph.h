/*
 * Fills an image pixel by pixel with gradients, an XOR pattern and noise, then paints translucent
 * ellipses and a caption over it. One seeded generator feeds first the grain and then the shapes,
 * so adding a draw shifts all later ones.
 */
#pragma once

// Generated pictures for the benchmarks, with detail everywhere (gradients,
// shapes, grain, a caption), so that decoding one costs what a real
// photograph of that size does.

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>

#include <algorithm>

inline QImage photograph(int seed, int width, int height, int shapes)
{
    // The pixels start uninitialised; the loops below set each one.
    QImage image(width, height, QImage::Format_RGB32);
    QRandomGenerator random(static_cast<quint32>(seed));
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const int grain = static_cast<int>(random.bounded(40)) - 20;
            // Clamping matters because qRgb keeps only the low 8 bits: at x = 0 a grain of -20
            // would wrap to 236.
            line[x] = qRgb(std::clamp((x * 255) / width + grain, 0, 255), std::clamp((y * 255) / height + grain, 0, 255),
                           std::clamp(128 + ((x ^ y) & 63) + grain, 0, 255));
        }
    }
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < shapes; ++i) {
        // Alpha 150 lets the grain show through.
        painter.setBrush(QColor::fromHsv(static_cast<int>(random.bounded(360)), 160, 200, 150));
        painter.drawEllipse(QPoint(static_cast<int>(random.bounded(width)), static_cast<int>(random.bounded(height))),
                            static_cast<int>(random.bounded(width / 10)), static_cast<int>(random.bounded(height / 10)));
    }
    QFont font = painter.font();
    font.setPixelSize(height / 10);
    painter.setFont(font);
    painter.drawText(image.rect(), Qt::AlignCenter, QStringLiteral("Shot %1").arg(seed));
    // The painter must release the image before it is handed out.
    painter.end();
    return image;
}
