#include "widgets/viewer.h"

#include "theme.h"
#include "thumbs.h"
#include "window/mainwindow.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

Viewer::Viewer(MainWindow* window, Items pictures, int start)
    : QDialog(window), win(window), items(std::move(pictures)), hub_(window ? window->hub : nullptr)
{
    index = start >= 0 && start < static_cast<int>(items.size()) ? start : 0;
    setWindowTitle(QStringLiteral("Picture"));
    const QScreen* screen = window ? window->screen() : nullptr;
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1600, 900);
    resize(area.width() * 80 / 100, area.height() * 85 / 100);
    if (hub_)
        listener_ = hub_->add_listener([this](const QString& path, int px) { _loaded(path, px); });
    settle_.setSingleShot(true);
    settle_.setInterval(40);
    connect(&settle_, &QTimer::timeout, this, [this] { update(); });
}

Viewer::~Viewer()
{
    _stop_listening();
}

void Viewer::_stop_listening()
{
    if (listener_ && hub_)
        hub_->remove_listener(listener_);
    listener_ = 0;
}

void Viewer::done(int result)
{
    _stop_listening();
    QDialog::done(result);
}

QString Viewer::caption() const
{
    if (items.empty())
        return QString();
    const auto& [name, path] = items[static_cast<std::size_t>(index)];
    return QStringLiteral("%1   (%2 of %3)   %4").arg(name).arg(index + 1).arg(items.size()).arg(path);
}

void Viewer::_loaded(const QString& path, int)
{
    if (!items.empty() && path == items[static_cast<std::size_t>(index)].second)
        update();
}

void Viewer::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.fillRect(rect(), QColor(QStringLiteral("#07090d")));
    if (items.empty())
        return;
    const QString& path = items[static_cast<std::size_t>(index)].second;
    std::optional<QPixmap> picture;
    if (hub_) {
        if (!settle_.isActive() || hub_->big.contains(ThumbKey{path, BIG_PX}))
            picture = hub_->get(path, BIG_PX);
        // The thumbnail stands in until the large picture is ready.
        if (!picture || picture->isNull())
            picture = hub_->get(path, THUMB_PX);
    }
    const QRect area = rect().adjusted(16, 16, -16, -44);
    if (!picture) {
        painter.setPen(QColor(QLatin1String(MUTED)));
        painter.drawText(area, Qt::AlignCenter, QStringLiteral("Loading..."));
    } else if (picture->isNull()) {
        painter.setPen(QColor(QStringLiteral("#e06c6c")));
        painter.drawText(area, Qt::AlignCenter | Qt::TextWordWrap, QStringLiteral("Picture file not found:\n") + path);
    } else {
        const QSize size = picture->size().scaled(area.size(), Qt::KeepAspectRatio);
        const QRect target(area.left() + (area.width() - size.width()) / 2,
                           area.top() + (area.height() - size.height()) / 2, size.width(), size.height());
        painter.drawPixmap(target, *picture);
    }
    painter.setPen(QColor(QLatin1String(TEXT)));
    painter.drawText(QRect(16, height() - 38, width() - 32, 30), Qt::AlignLeft | Qt::AlignVCenter, caption());
}

void Viewer::_step(int delta)
{
    const int count = static_cast<int>(items.size());
    index = (index + delta + count) % count;
    // The picture stopped on is the one to decode next, not those passed by.
    if (hub_)
        hub_->drop_waiting_big(items[static_cast<std::size_t>(index)].second);
    settle_.start();
    update();
}

void Viewer::keyPressEvent(QKeyEvent* event)
{
    if (!items.empty()) {
        switch (event->key()) {
        case Qt::Key_Right:
        case Qt::Key_Down:
        case Qt::Key_Space:
            _step(1);
            event->accept();
            return;
        case Qt::Key_Left:
        case Qt::Key_Up:
            _step(-1);
            event->accept();
            return;
        default:
            break;
        }
    }
    QDialog::keyPressEvent(event);
}

void Viewer::mouseDoubleClickEvent(QMouseEvent* event)
{
    event->accept();
    reject();
}
