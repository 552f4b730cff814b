#include "widgets/viewer.h"

#include "widgets/boardview.h"

#include "prompts.h"
#include "theme.h"
#include "thumbs.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

Viewer::Viewer(QWidget* parent, ThumbHub* thumbs, PromptHub* prompts, Items pictures, int start)
    : QDialog(parent), items(std::move(pictures)), hub_(thumbs), prompts_(prompts)
{
    index = start >= 0 && start < static_cast<int>(items.size()) ? start : 0;
    setWindowTitle(tr("Picture"));
    const QScreen* screen = parent ? parent->screen() : nullptr;
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1600, 900);
    resize(area.width() * 80 / 100, area.height() * 85 / 100);
    if (hub_)
        listener_ = hub_->add_listener([this](const QString& path, int px) { _loaded(path, px); });
    if (prompts_)
        connect(prompts_, &PromptHub::ready, this, [this](const QString& path) {
            if (!items.empty() && path == items[static_cast<std::size_t>(index)].second)
                update();
        });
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
    return tr("%1   (%2 of %3)   %4").arg(name).arg(index + 1).arg(items.size()).arg(path);
}

QString Viewer::prompt_text() const
{
    if (items.empty() || !prompts_)
        return QString();
    const std::optional<PicturePrompt> prompt = prompts_->get(items[static_cast<std::size_t>(index)].second);
    return prompt ? prompt->positive : QString();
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
        if (!settle_.isActive() || hub_->holds(ThumbKey{path, BIG_PX}))
            picture = hub_->get(path, BIG_PX);
        // The thumbnail stands in until the large picture is ready.
        if (!picture || picture->isNull())
            picture = hub_->get(path, THUMB_PX);
    }
    // The prompt, when the file holds one, takes up to three lines under the
    // caption, and the picture gives up that room.
    const QString prompt = prompt_text();
    const int prompt_height = prompt.isEmpty() ? 0 : 3 * fontMetrics().lineSpacing() + 6;
    const QRect area = rect().adjusted(16, 16, -16, -44 - prompt_height);
    if (!picture) {
        painter.setPen(QColor(QLatin1String(MUTED)));
        painter.drawText(area, Qt::AlignCenter, tr("Loading..."));
    } else if (picture->isNull()) {
        painter.setPen(QColor(QStringLiteral("#e06c6c")));
        painter.drawText(area, Qt::AlignCenter | Qt::TextWordWrap, unusable_picture_text(path));
    } else {
        const QSize size = picture->size().scaled(area.size(), Qt::KeepAspectRatio);
        const QRect target(area.left() + (area.width() - size.width()) / 2,
                           area.top() + (area.height() - size.height()) / 2, size.width(), size.height());
        painter.drawPixmap(target, *picture);
    }
    painter.setPen(QColor(QLatin1String(TEXT)));
    painter.drawText(QRect(16, height() - 38 - prompt_height, width() - 32, 30), Qt::AlignLeft | Qt::AlignVCenter,
                     caption());
    if (!prompt.isEmpty()) {
        const QRect box(16, height() - 8 - prompt_height, width() - 32, prompt_height);
        // Long prompts are cut at the box's end, with an ellipsis.
        const QString shown = fontMetrics().elidedText(QString(prompt).replace(QLatin1Char('\n'), QLatin1Char(' ')),
                                                       Qt::ElideRight, box.width() * 3 - fontMetrics().averageCharWidth() * 8);
        painter.setPen(QColor(QLatin1String(MUTED)));
        painter.drawText(box, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, shown);
    }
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
