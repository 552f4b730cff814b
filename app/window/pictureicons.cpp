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
    connect(&batch_, &QTimer::timeout, this, [this] { emit renewed(std::exchange(arrived_, {})); });
    listener_ = hub_->add_listener([this](const QString& path, int px) { thumb_arrived(path, px); });
}

PictureIcons::~PictureIcons()
{
    if (hub_)
        hub_->remove_listener(listener_);
}

QIcon PictureIcons::placeholder(QSize size, const QString& kind)
{
    const QString key = QStringLiteral("%1x%2:%3").arg(size.width()).arg(size.height()).arg(kind);
    if (const auto found = placeholders_.constFind(key); found != placeholders_.constEnd())
        return found.value();
    QPixmap pixmap(size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect r = pixmap.rect().adjusted(1, 1, -2, -2);
    if (kind == QLatin1String("missing")) {
        const QColor pen(QStringLiteral("#e06c6c"));
        painter.setPen(QPen(pen, 1));
        painter.setBrush(QColor(QStringLiteral("#3a1d22")));
        painter.drawRoundedRect(r, 6, 6);
        painter.drawText(r, Qt::AlignCenter, QStringLiteral("missing"));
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

QString icon_key(const QString& path, QSize size)
{
    return QString::number(size.width()) + QLatin1Char('x') + QString::number(size.height()) + QLatin1Char('|') + path;
}

} // namespace

QIcon PictureIcons::icon_for(const QString& path, QSize size)
{
    if (path.isEmpty())
        return placeholder(size, QStringLiteral("empty"));
    const QString key = icon_key(path, size);
    // Asked of the hub even when the icon is made: that keeps a thumbnail on
    // screen in the hub's cache, and one the hub let go is read again, so a
    // file that vanished turns to "missing" when it arrives. Meanwhile the icon
    // already made is shown.
    const std::optional<QPixmap> thumb = hub_->get(path, THUMB_PX);
    if (const QIcon* made = icons_.object(key))
        return *made;
    if (!thumb)
        return placeholder(size, QStringLiteral("loading"));
    if (thumb->isNull())
        return placeholder(size, QStringLiteral("missing"));
    QPixmap pixmap(size);
    pixmap.fill(Qt::transparent);
    const QPixmap scaled = thumb->scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QPainter painter(&pixmap);
    painter.drawPixmap((size.width() - scaled.width()) / 2, (size.height() - scaled.height()) / 2, scaled);
    painter.end();
    const QIcon icon(pixmap);
    if (std::find(sizes_.begin(), sizes_.end(), size) == sizes_.end())
        sizes_.push_back(size);
    icons_.insert(key, new QIcon(icon), std::max(1, size.width() * size.height() * 4 / 1024));
    return icon;
}

void PictureIcons::thumb_arrived(const QString& path, int px)
{
    // A thumbnail read again from disk replaces whatever icon was made from
    // the one before.
    if (px <= THUMB_PX)
        for (const QSize& size : sizes_)
            icons_.remove(icon_key(path, size));
    arrived_.insert(path);
    if (!batch_.isActive())
        batch_.start();
}

