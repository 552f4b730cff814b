/*
 * Runs a list of shots as a film inside a dialog, using a wall clock rather than the media players
 * as the time reference. The film's place is the current shot index, the seconds already played in
 * it and an elapsed timer; the picture, sound track, clip and timecode all derive from these. A
 * single-shot timer ends each shot and moves to the next through _go(), which the keys use too.
 * Code that changes the index, played time or paused flag must do so before calling the sync
 * methods, since they read that state to seek, play or pause.
 */
#include "widgets/player.h"

#include "film/slate.h"

#include "model/timing.h"
#include "theme.h"
#include "thumbs.h"

#include <QAudioOutput>
#include <QKeyEvent>
#include <QMediaPlayer>
#include <QPainter>
#include <QScreen>
#include <QUrl>
#include <QVideoFrame>
#include <QVideoSink>

#include <algorithm>

namespace {

// How many shots ahead of the playhead have their large picture asked for.
constexpr int LOOK_AHEAD = 3;
// How far the sound track may stray from the film before it is put back.
constexpr qint64 SOUND_DRIFT_MS = 80;
// A clip's own sound, under the sound track.
constexpr float CLIP_VOLUME = 0.6f;

} // namespace

// A frame rate of zero or less falls back to the default, and a start index outside the list is
// clamped to it. The first _go() comes last because it needs the start times filled and the timers
// connected.
Player::Player(QWidget* parent, ThumbHub* thumbs, std::vector<PlayShot> shots, int start, double frame_rate)
    : QDialog(parent), shots_(std::move(shots)), frame_rate_(frame_rate > 0 ? frame_rate : DEFAULT_FRAME_RATE),
      hub_(thumbs)
{
    setWindowTitle(tr("Play"));
    setObjectName(QStringLiteral("player"));
    const QScreen* screen = parent ? parent->screen() : nullptr;
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1600, 900);
    resize(area.width() * 80 / 100, area.height() * 85 / 100);
    double at = 0;
    for (const PlayShot& shot : shots_) {
        starts_.push_back(at);
        at += shot.seconds;
    }
    // One entry more than there are shots: lengths of 2, 3 and 1.5 s give 0, 2, 5, 6.5. The last
    // is the film's length, and with no shots the single 0 still gives position() something to
    // read.
    starts_.push_back(at);
    next_.setSingleShot(true);
    connect(&next_, &QTimer::timeout, this, [this] {
        if (index_ + 1 < static_cast<int>(shots_.size())) {
            _go(index_ + 1, true);
        } else {
            // The end of the film: it stays on the last shot, paused at its end.
            played_ = shots_.empty() ? 0 : shots_.back().seconds;
            // Set before the two sync calls, which read it to decide that sound and clip must
            // pause.
            paused_ = true;
            tick_.stop();
            _sync_sound();
            _sync_clip();
            update();
        }
    });
    // At 24 frames a second this is 41 ms; the floor of 10 ms limits repaints at rates above 100.
    tick_.setInterval(std::max(10, static_cast<int>(1000 / frame_rate_)));
    connect(&tick_, &QTimer::timeout, this, [this] {
        // With the overlay hidden no timecode needs redrawing, and a clip asks for its own
        // repaints as frames arrive.
        if (overlay_)
            update();
    });
    if (hub_)
        listener_ = hub_->add_listener([this](const QString& path, int) {
            if (!shots_.empty() && path == shots_[static_cast<std::size_t>(index_)].path) {
                // Its thumbnail tells whether the picture is a clip.
                _sync_clip();
                update();
            }
        });
    if (!shots_.empty())
        _go(std::clamp(start, 0, static_cast<int>(shots_.size()) - 1));
}

Player::~Player()
{
    _stop_listening();
    // The players go with the children, after this object's members: nothing
    // they say may reach it by then.
    if (clip_) {
        clip_->disconnect(this);
        if (QVideoSink* sink = clip_->videoSink())
            sink->disconnect(this);
    }
    if (sound_)
        sound_->disconnect(this);
}

// Runs from both done() and the destructor; zeroing the id makes the second call do nothing. The
// hub pointer is a QPointer, so a hub destroyed first is skipped.
void Player::_stop_listening()
{
    if (listener_ && hub_)
        hub_->remove_listener(listener_);
    listener_ = 0;
}

// May be called again with another file: the player and its connections are made once, and only
// the source and the old error message are replaced.
void Player::set_sound(const QString& path)
{
    if (path.isEmpty())
        return;
    if (!sound_) {
        sound_ = new QMediaPlayer(this);
        speaker_ = new QAudioOutput(this);
        sound_->setAudioOutput(speaker_);
        connect(sound_, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error, const QString& why) {
            sound_error_ = tr("The sound track does not play: %1").arg(why);
            update();
        });
        // Seeking before the file is loaded is lost: it is done again once it is.
        connect(sound_, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
            if (status == QMediaPlayer::LoadedMedia)
                _sync_sound();
        });
    }
    sound_error_.clear();
    sound_->setSource(QUrl::fromLocalFile(path));
    _sync_sound();
}

void Player::_sync_sound(bool cut)
{
    if (!sound_)
        return;
    const auto at = static_cast<qint64>(std::llround((shots_.empty() ? 0 : position()) * 1000));
    // The duration is 0 until the file is loaded, so an unknown length does not count as being
    // past the end.
    const bool beyond = sound_->duration() > 0 && at >= sound_->duration();
    // At a cut the film makes by itself the track plays on: seeking would
    // flush the sound and click. It is put back only when it has drifted.
    if (cut && !paused_ && !beyond && sound_->playbackState() == QMediaPlayer::PlayingState
        && std::abs(sound_->position() - at) < SOUND_DRIFT_MS)
        return;
    if (paused_ || beyond)
        sound_->pause();
    sound_->setPosition(at);
    if (!paused_ && !beyond)
        sound_->play();
}

void Player::_sync_clip()
{
    const QString path = shots_.empty() ? QString() : shots_[static_cast<std::size_t>(index_)].path;
    // A negative length means the hub does not know the picture as a clip, or not yet; the
    // listener calls this method again when news of the path arrives.
    const qint64 length = hub_ && !path.isEmpty() ? hub_->clip_length(path) : -1;
    if (length < 0) {
        if (clip_ && !clip_path_.isEmpty()) {
            clip_->stop();
            clip_->setSource(QUrl());
        }
        clip_path_.clear();
        clip_frame_ = QImage();
        return;
    }
    if (!clip_) {
        clip_ = new QMediaPlayer(this);
        clip_->setObjectName(QStringLiteral("clipPlayer"));
        clip_speaker_ = new QAudioOutput(this);
        clip_speaker_->setVolume(CLIP_VOLUME);
        clip_->setAudioOutput(clip_speaker_);
        auto* sink = new QVideoSink(this);
        clip_->setVideoSink(sink);
        connect(sink, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame& frame) {
            // An empty path marks that no clip is current, so a late frame from a clip just
            // dropped is not kept.
            if (clip_path_.isEmpty() || !frame.isValid())
                return;
            clip_frame_ = frame.toImage();
            update();
        });
        // Seeking before the clip is loaded is lost: it is done again once it is.
        connect(clip_, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
            if (status == QMediaPlayer::LoadedMedia)
                _sync_clip();
        });
    }
    // Consecutive shots using the same file keep the loaded source and only seek. For a new file
    // the old frame is dropped, so that the previous clip is not painted over this shot; the still
    // picture shows until a frame comes.
    if (path != clip_path_) {
        clip_path_ = path;
        clip_frame_ = QImage();
        clip_->setSource(QUrl::fromLocalFile(path));
    }
    const auto at = static_cast<qint64>(std::llround(into_shot() * 1000));
    const QMediaPlayer::PlaybackState state = clip_->playbackState();
    // Past its end the clip holds its last frame until the shot is over: a
    // clip that stopped there is left alone, since pausing it would start it
    // over at its first frame.
    if (at >= length) {
        if (state == QMediaPlayer::PlayingState)
            clip_->pause();
        return;
    }
    if (paused_ && state != QMediaPlayer::PausedState)
        clip_->pause();
    // Small differences are left alone, as each seek would disturb playback: 50 ms off plays on,
    // 200 ms off is moved.
    if (std::abs(clip_->position() - at) >= SOUND_DRIFT_MS)
        clip_->setPosition(at);
    if (!paused_ && state != QMediaPlayer::PlayingState)
        clip_->play();
}

void Player::done(int result)
{
    // The timers stop first so that the shot cannot advance before its sid is reported below.
    next_.stop();
    tick_.stop();
    if (sound_)
        sound_->stop();
    if (clip_)
        clip_->stop();
    _stop_listening();
    if (!shots_.empty())
        emit stopped_at(shots_[static_cast<std::size_t>(index_)].sid);
    QDialog::done(result);
}

double Player::into_shot() const
{
    if (shots_.empty())
        return 0;
    const double running = paused_ || !clock_.isValid() ? 0 : clock_.elapsed() / 1000.0;
    // The cap covers a timer that fires late: with 1 s played and 2.1 s on the clock, a 3 s shot
    // still reports 3.
    return std::min(played_ + running, shots_[static_cast<std::size_t>(index_)].seconds);
}

// Does not check the index, so callers must pass a valid one. The index, played time and clock are
// reset first because everything after them reads the new position.
void Player::_go(int index, bool cut)
{
    index_ = index;
    played_ = 0;
    clock_.restart();
    _schedule();
    _sync_sound(cut);
    _sync_clip();
    _look_ahead();
    update();
}

void Player::_set_paused(bool paused)
{
    if (paused == paused_ || shots_.empty())
        return;
    if (paused) {
        // Taken while still unpaused, since into_shot() ignores the running clock once the flag is
        // set.
        played_ = into_shot();
        paused_ = true;
        next_.stop();
        tick_.stop();
    } else {
        // Played to the end, it starts again from the first shot.
        if (index_ + 1 == static_cast<int>(shots_.size()) && played_ >= shots_.back().seconds) {
            // Cleared before _go(), which would otherwise leave the timers stopped and the media
            // paused. _go() also does the syncing, hence the return.
            paused_ = false;
            _go(0);
            return;
        }
        paused_ = false;
        clock_.restart();
        _schedule();
    }
    _sync_sound();
    _sync_clip();
    update();
}

void Player::_schedule()
{
    next_.stop();
    if (paused_ || shots_.empty()) {
        tick_.stop();
        return;
    }
    // Counts from played_ alone, so the clock must have just been restarted. A 4 s shot with 1.5 s
    // played arms the timer for 2500 ms; a shot of no length ends as soon as the event loop runs.
    const double left = shots_[static_cast<std::size_t>(index_)].seconds - played_;
    next_.start(std::max(0, static_cast<int>(std::lround(left * 1000))));
    tick_.start();
}

void Player::_look_ahead()
{
    if (!hub_)
        return;
    // Includes the current shot: at index 2 of 10 it asks for 2 to 5, at index 8 only for 8 and 9.
    const int last = std::min(static_cast<int>(shots_.size()) - 1, index_ + LOOK_AHEAD);
    for (int i = index_; i <= last; ++i)
        if (const QString& path = shots_[static_cast<std::size_t>(i)].path; !path.isEmpty())
            (void)hub_->get(path, BIG_PX);
}

QStringList Player::overlay_lines() const
{
    if (shots_.empty())
        return {};
    const PlayShot& shot = shots_[static_cast<std::size_t>(index_)];
    const QString name = shot.title.isEmpty() ? tr("Scene %1").arg(shot.label)
                                              : tr("Scene %1 - %2").arg(shot.label, shot.title);
    QString times = tr("shot %1 of %2   film %3 of %4")
                        .arg(format_duration(into_shot(), TimeUnit::Timecode, frame_rate_),
                             format_duration(shot.seconds, TimeUnit::Timecode, frame_rate_),
                             format_duration(position(), TimeUnit::Timecode, frame_rate_),
                             format_duration(starts_.back(), TimeUnit::Timecode, frame_rate_));
    if (paused_)
        times += QStringLiteral("   ") + tr("Paused");
    QStringList lines{name, times};
    if (!sound_error_.isEmpty())
        lines << sound_error_;
    return lines;
}

void Player::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.fillRect(rect(), Qt::black);
    if (shots_.empty()) {
        painter.setPen(QColor(QLatin1String(MUTED)));
        painter.drawText(rect(), Qt::AlignCenter, tr("There is nothing to play."));
        return;
    }
    const PlayShot& shot = shots_[static_cast<std::size_t>(index_)];
    std::optional<QPixmap> picture;
    if (!shot.path.isEmpty() && hub_) {
        picture = hub_->get(shot.path, BIG_PX);
        // The thumbnail stands in for the moment the large picture takes.
        if (!picture || picture->isNull())
            if (const std::optional<QPixmap> small = hub_->get(shot.path, THUMB_PX); small && !small->isNull())
                picture = small;
    }
    // A decoded frame wins over the still, but only if it belongs to the shot being shown.
    if (!clip_path_.isEmpty() && clip_path_ == shot.path && !clip_frame_.isNull())
        picture = QPixmap::fromImage(clip_frame_);
    // Three outcomes: no path or a null picture gives a slate, a usable picture is drawn, and no
    // answer from the hub leaves the black background.
    if (shot.path.isEmpty() || (picture && picture->isNull())) {
        paint_slate(painter, rect(), shot.label, shot.title, shot.notes, !shot.path.isEmpty());
    } else if (picture) {
        // Fits the whole picture and centres it: 1920x1080 in a 1000x1000 window becomes 1000x562,
        // with 219 pixels above.
        const QSize size = picture->size().scaled(this->size(), Qt::KeepAspectRatio);
        painter.drawPixmap(QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size), *picture);
    }
    if (!overlay_)
        return;
    const QStringList lines = overlay_lines();
    QFont font = painter.font();
    font.setPointSizeF(font.pointSizeF() * 1.2);
    painter.setFont(font);
    const int line = painter.fontMetrics().lineSpacing();
    const auto count = static_cast<int>(lines.size());
    // The extra 24 pixels are the 12 of padding above and below the text, so two lines of 20 make
    // a band 64 high.
    const QRect band(0, height() - count * line - 24, width(), count * line + 24);
    painter.fillRect(band, QColor(0, 0, 0, 160));
    painter.setPen(QColor(QLatin1String(TEXT)));
    painter.drawText(band.adjusted(16, 12, -16, -12), Qt::AlignLeft | Qt::AlignTop, lines.join(QLatin1Char('\n')));
}

void Player::keyPressEvent(QKeyEvent* event)
{
    const int count = static_cast<int>(shots_.size());
    switch (event->key()) {
    case Qt::Key_Space:
        _set_paused(!paused_);
        break;
    case Qt::Key_Right:
        if (index_ + 1 < count)
            _go(index_ + 1);
        break;
    case Qt::Key_Left:
        // Steps to the previous shot even from the middle of this one; on the first shot it
        // restarts it.
        if (count > 0)
            _go(std::max(0, index_ - 1));
        break;
    case Qt::Key_Home:
        if (count > 0)
            _go(0);
        break;
    case Qt::Key_End:
        if (count > 0)
            _go(count - 1);
        break;
    case Qt::Key_I:
        overlay_ = !overlay_;
        update();
        break;
    case Qt::Key_F11:
        // Flips only the full screen bit, so a maximized window keeps that state when it comes
        // back.
        setWindowState(windowState() ^ Qt::WindowFullScreen);
        break;
    default:
        // Escape is handled here by QDialog, whose reject() leads to done(). Returning early
        // leaves it to the base class whether the event is accepted.
        QDialog::keyPressEvent(event);
        return;
    }
    event->accept();
}
