#include "widgets/viewer.h"

#include "widgets/boardview.h"

#include "decode.h"
#include "prompts.h"
#include "theme.h"
#include "thumbs.h"

#include <QAudioOutput>
#include <QKeyEvent>
#include <QMediaPlayer>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QSignalBlocker>
#include <QSlider>
#include <QUrl>
#include <QVideoFrame>
#include <QVideoSink>

namespace {

// A position in a clip, in the whole seconds passed: "0:00", "1:05".
QString position_text(qint64 ms)
{
    return clock_text(ms / 1000);
}

// Room for "1:02:03 / 1:02:03" left of the bar.
constexpr int TIME_WIDTH = 130;

// The keys that step through the pictures.
bool steps(const QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Right:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Up:
        return true;
    default:
        return false;
    }
}

} // namespace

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
    connect(&settle_, &QTimer::timeout, this, [this] { update(); });
    _sync_clip();
}

Viewer::~Viewer()
{
    _stop_listening();
    // The clip's player and its frames' sink go with the children, after
    // this object's members: nothing they say may reach it by then.
    if (clip_) {
        clip_->disconnect(this);
        if (QVideoSink* sink = clip_->videoSink())
            sink->disconnect(this);
    }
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
    if (clip_)
        clip_->stop();
    QDialog::done(result);
}

void Viewer::_sync_clip()
{
    const QString path = items.empty() ? QString() : items[static_cast<std::size_t>(index)].second;
    const qint64 length = hub_ && !path.isEmpty() ? hub_->clip_length(path) : -1;
    if (length >= 0 && path == clip_path_)
        return;
    if (clip_) {
        clip_->stop();
        clip_->setSource(QUrl());
    }
    clip_path_.clear();
    clip_error_.clear();
    frame_ = QImage();
    if (bar_)
        bar_->hide();
    if (length < 0)
        return;
    if (!clip_) {
        clip_ = new QMediaPlayer(this);
        speaker_ = new QAudioOutput(this);
        clip_->setAudioOutput(speaker_);
        auto* sink = new QVideoSink(this);
        clip_->setVideoSink(sink);
        connect(sink, &QVideoSink::videoFrameChanged, this, &Viewer::_clip_frame);
        bar_ = new QSlider(Qt::Horizontal, this);
        bar_->setObjectName(QStringLiteral("clipPosition"));
        // The arrow keys keep stepping between pictures.
        bar_->setFocusPolicy(Qt::NoFocus);
        connect(bar_, &QSlider::valueChanged, this, [this](int ms) {
            if (clip_)
                clip_->setPosition(ms);
        });
        connect(clip_, &QMediaPlayer::positionChanged, this, [this](qint64 ms) {
            if (!bar_->isSliderDown()) {
                const QSignalBlocker quiet(bar_);
                bar_->setValue(int(std::min<qint64>(ms, bar_->maximum())));
            }
            update();
        });
        connect(clip_, &QMediaPlayer::durationChanged, this, [this](qint64 ms) {
            if (ms > 0) {
                const QSignalBlocker quiet(bar_);
                bar_->setRange(0, int(std::min<qint64>(ms, INT_MAX)));
            }
        });
        connect(clip_, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error, const QString& why) {
            if (clip_path_.isEmpty())
                return;
            clip_error_ = why.isEmpty() ? tr("it is damaged or of a kind this computer cannot play") : why;
            update();
        });
    }
    clip_path_ = path;
    {
        const QSignalBlocker quiet(bar_);
        bar_->setRange(0, int(std::min<qint64>(length, INT_MAX)));
        bar_->setValue(0);
    }
    bar_->setGeometry(_bar_rect());
    bar_->show();
    clip_->setSource(QUrl::fromLocalFile(path));
    clip_->play();
}

void Viewer::_clip_frame(const QVideoFrame& frame)
{
    if (clip_path_.isEmpty() || !frame.isValid())
        return;
    frame_ = frame.toImage();
    update();
}

int Viewer::_prompt_height() const
{
    // The prompt, when the file holds one, takes up to three lines under the
    // caption, and the picture gives up that room.
    return prompt_text().isEmpty() ? 0 : 3 * fontMetrics().lineSpacing() + 6;
}

QRect Viewer::_bar_rect() const
{
    return QRect(16 + TIME_WIDTH, height() - 44 - _prompt_height() - 26, std::max(40, width() - 32 - TIME_WIDTH), 22);
}

QRect Viewer::_picture_area() const
{
    return rect().adjusted(16, 16, -16, -44 - _prompt_height() - (clip() ? 30 : 0));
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
    if (!items.empty() && path == items[static_cast<std::size_t>(index)].second) {
        // A thumbnail tells whether the picture is a clip.
        _sync_clip();
        update();
    }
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
        // While keys come fast, only what the memory cache holds is shown: a
        // load for every picture passed would keep the workers busy when the
        // one stopped on is asked for.
        const bool stepping = settle_.isActive();
        if (!stepping || hub_->holds(ThumbKey{path, BIG_PX}))
            picture = hub_->get(path, BIG_PX);
        // The thumbnail stands in until the large picture is ready, when it
        // is in memory or in the disk cache. It is not decoded from the
        // picture beside the large one: both read the whole file, and on a
        // photograph the thumbnail would come little sooner and hold the
        // large one back. When the large load failed it is asked for all the
        // same: a picture may still be read at the small size.
        // The disk is looked at once: an asked-for thumbnail is then loading.
        const ThumbKey small{path, THUMB_PX};
        const bool failed = picture && picture->isNull();
        if ((!picture || failed)
            && (failed || hub_->holds(small) || hub_->loading().contains(small)
                || (!stepping && ThumbHub::thumb_on_disk(path))))
            picture = hub_->get(path, THUMB_PX);
    }
    const QString prompt = prompt_text();
    const int prompt_height = _prompt_height();
    const QRect area = _picture_area();
    // A clip shows its frames as they play, its still until the first comes.
    const bool clip_fails = clip() && !clip_error_.isEmpty();
    if (clip()) {
        // The prompt arrives after the bar was placed.
        if (bar_->geometry() != _bar_rect())
            bar_->setGeometry(_bar_rect());
        painter.setPen(QColor(QLatin1String(TEXT)));
        painter.drawText(QRect(16, bar_->y(), TIME_WIDTH - 8, bar_->height()), Qt::AlignLeft | Qt::AlignVCenter,
                         QStringLiteral("%1 / %2").arg(position_text(clip_->position()), position_text(bar_->maximum())));
        if (!frame_.isNull())
            picture = QPixmap::fromImage(frame_);
    }
    if (clip_fails) {
        painter.setPen(QColor(QStringLiteral("#e06c6c")));
        painter.drawText(area, Qt::AlignCenter | Qt::TextWordWrap, tr("This clip cannot be played: %1").arg(clip_error_));
    } else if (!picture) {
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
    // After a single press the wait is short: a person's next press comes
    // later than that. A held key's repeats may come slower than a press
    // could follow, and letting the key go ends the wait anyway; the long
    // wait only shows when the release never comes, as when the window loses
    // the key while it is down.
    settle_.start(held_ ? 150 : 40);
    _sync_clip();
    update();
}

void Viewer::keyPressEvent(QKeyEvent* event)
{
    if (!items.empty()) {
        // Known before the step, which waits according to it.
        if (steps(event))
            held_ = event->isAutoRepeat();
        switch (event->key()) {
        case Qt::Key_Space:
            if (clip()) {
                if (clip_->playbackState() == QMediaPlayer::PlayingState)
                    clip_->pause();
                else
                    clip_->play();
                event->accept();
                return;
            }
            _step(1);
            event->accept();
            return;
        case Qt::Key_Right:
        case Qt::Key_Down:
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

void Viewer::keyReleaseEvent(QKeyEvent* event)
{
    // Repeats come as releases and presses marked as such on some systems;
    // only the last release is the key let go.
    if (steps(event) && !event->isAutoRepeat() && held_) {
        held_ = false;
        if (settle_.isActive()) {
            settle_.stop();
            update();
        }
    }
    QDialog::keyReleaseEvent(event);
}

void Viewer::mouseDoubleClickEvent(QMouseEvent* event)
{
    event->accept();
    reject();
}
