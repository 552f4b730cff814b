// Picture icons: thumbnails from the hub, drawn placeholders meanwhile, and the
// short batching that renews the icons of arrived thumbnails together.

#include "window/pictureicons.h"

#include "theme.h"
#include "thumbs.h"

#include <QPainter>

#include <algorithm>

PictureIcons::PictureIcons(ThumbHub* hub, QObject* parent) : QObject(parent), hub_(hub)
{
    batch_.setSingleShot(true);
    batch_.setInterval(60);
    connect(&batch_, &QTimer::timeout, this, &PictureIcons::_renew);
    listener_ = hub_->add_listener([this](const QString& path, int px) { thumb_arrived(path, px); });
}

PictureIcons::~PictureIcons()
{
    if (hub_)
        hub_->remove_listener(listener_);
}

namespace {

// A ratio as Qt reports it (1, 1.25, 2...) gives a few keys only.
QString ratio_key(qreal dpr)
{
    return QString::number(dpr, 'g', 4);
}

// A transparent pixmap of `size` logical pixels at the ratio: painting on it
// takes logical coordinates, and its pixels are size * dpr.
QPixmap canvas(QSize size, qreal dpr)
{
    QPixmap pixmap(QSize(qRound(size.width() * dpr), qRound(size.height() * dpr)));
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

qreal usable_ratio(qreal dpr)
{
    return dpr > 0 ? std::clamp(dpr, 1.0, 4.0) : 1.0;
}

} // namespace

QIcon PictureIcons::placeholder(QSize size, const QString& kind, qreal dpr)
{
    dpr = usable_ratio(dpr);
    const QString key =
        QStringLiteral("%1x%2@%3:%4").arg(size.width()).arg(size.height()).arg(ratio_key(dpr), kind);
    if (const auto found = placeholders_.constFind(key); found != placeholders_.constEnd())
        return found.value();
    QPixmap pixmap = canvas(size, dpr);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect r = QRect(QPoint(0, 0), size).adjusted(1, 1, -2, -2);
    if (kind == QLatin1String("missing")) {
        const QColor pen(QStringLiteral("#e06c6c"));
        painter.setPen(QPen(pen, 1));
        painter.setBrush(QColor(QStringLiteral("#3a1d22")));
        painter.drawRoundedRect(r, 6, 6);
        painter.drawText(r, Qt::AlignCenter, tr("missing"));
    } else if (kind == QLatin1String("add")) {
        painter.setPen(QPen(QColor(QLatin1String(GOLD)), 2, Qt::DashLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(r, 6, 6);
        QFont font = painter.font();
        font.setPointSize(20);
        painter.setFont(font);
        painter.drawText(r, Qt::AlignCenter, QStringLiteral("+"));
    } else if (kind == QLatin1String("empty")) {
        painter.setPen(QPen(QColor(QLatin1String(LINE)), 1, Qt::DashLine));
        painter.setBrush(QColor(QLatin1String(PANEL2)));
        painter.drawRoundedRect(r, 6, 6);
    } else {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(QStringLiteral("#1f2733")));
        painter.drawRoundedRect(r, 6, 6);
        painter.setPen(QColor(QLatin1String(MUTED)));
        painter.drawText(r, Qt::AlignCenter, QStringLiteral("..."));
    }
    painter.end();
    const QIcon icon(pixmap);
    placeholders_.insert(key, icon);
    return icon;
}

namespace {

QString icon_key(const QString& path, QSize size, qreal dpr)
{
    return QString::number(size.width()) + QLatin1Char('x') + QString::number(size.height()) + QLatin1Char('@')
           + ratio_key(dpr) + QLatin1Char('|') + path;
}

} // namespace

QIcon PictureIcons::icon_for(const QString& path, QSize size, qreal dpr)
{
    dpr = usable_ratio(dpr);
    if (path.isEmpty())
        return placeholder(size, QStringLiteral("empty"), dpr);
    const QString key = icon_key(path, size, dpr);
    // Asked of the hub even when the icon is made: that keeps a thumbnail on
    // screen in the hub's cache, and one the hub let go is read again, so a
    // file that vanished turns to "missing" when it arrives. Meanwhile the icon
    // already made is shown.
    const std::optional<QPixmap> thumb = hub_->get(path, THUMB_PX);
    if (const QIcon* made = icons_.object(key))
        return *made;
    if (!thumb)
        return placeholder(size, QStringLiteral("loading"), dpr);
    if (thumb->isNull())
        return placeholder(size, QStringLiteral("missing"), dpr);
    // Scaled in device pixels straight from the thumbnail, so a 2x screen
    // gets the thumbnail's own detail rather than the 1x icon enlarged.
    QPixmap pixmap = canvas(size, dpr);
    const QSize device = pixmap.size();
    QPixmap scaled = thumb->scaled(device, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    scaled.setDevicePixelRatio(1.0);
    QPainter painter(&pixmap);
    painter.scale(1.0 / dpr, 1.0 / dpr);
    painter.drawPixmap((device.width() - scaled.width()) / 2, (device.height() - scaled.height()) / 2, scaled);
    if (const qint64 length = hub_->clip_length(path); length >= 0) {
        painter.resetTransform();
        const QRectF shown(QPointF((device.width() - scaled.width()) / 2, (device.height() - scaled.height()) / 2) / dpr,
                           QSizeF(scaled.size()) / dpr);
        paint_clip_mark(painter, shown.toAlignedRect(), length);
    }
    painter.end();
    const QIcon icon(pixmap);
    const std::pair<QSize, qreal> made{size, dpr};
    if (std::find(sizes_.begin(), sizes_.end(), made) == sizes_.end())
        sizes_.push_back(made);
    icons_.insert(key, new QIcon(icon), std::max(1, device.width() * device.height() * 4 / 1024));
    return icon;
}

void PictureIcons::thumb_arrived(const QString& path, int px)
{
    // A thumbnail read again from disk replaces whatever icon was made from
    // the one before.
    if (px <= THUMB_PX)
        for (const auto& [size, dpr] : sizes_)
            icons_.remove(icon_key(path, size, dpr));
    arrived_.insert(path);
    // The batch gathers what arrives while loads run; the last one of a
    // screenful ends it at once rather than a moment later.
    if (hub_ && hub_->loading().isEmpty())
        _renew();
    else if (!batch_.isActive())
        batch_.start();
}

void PictureIcons::_renew()
{
    batch_.stop();
    emit renewed(std::exchange(arrived_, {}));
}

