#pragma once

// The board played as a film: each shot's main picture, fitted to the window,
// for the shot's duration, one after the other. A shot without a picture
// plays as a slate (its label, title and notes). Pictures come from the
// window's thumbnail service, which decodes the next shots ahead of the
// playhead, so the player never decodes a file itself. A shot whose picture
// is a clip plays the clip, cut at the shot's end or held on its last frame,
// with the clip's own sound under the sound track.

#include <QDialog>
#include <QElapsedTimer>
#include <QImage>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <vector>

class QAudioOutput;
class QMediaPlayer;
class ThumbHub;

struct PlayShot
{
    QString sid;
    QString label;
    QString title;
    QString notes;
    // The main picture's file; empty for a slate.
    QString path;
    double seconds = 0;
};

class Player : public QDialog
{
    Q_OBJECT

public:
    Player(QWidget* parent, ThumbHub* thumbs, std::vector<PlayShot> shots, int start, double frame_rate);
    ~Player() override;

    const std::vector<PlayShot>& shots() const { return shots_; }
    int index() const { return index_; }
    bool paused() const { return paused_; }
    bool overlay_shown() const { return overlay_; }
    // Seconds into the current shot, and into the whole film.
    double into_shot() const;
    double position() const { return starts_[static_cast<std::size_t>(index_)] + into_shot(); }
    // The overlay's lines: label and title, then the shot's and the film's
    // timecode, and why the sound track does not play when it does not.
    QStringList overlay_lines() const;
    // Plays the sound file under the film, following its clock: it starts,
    // pauses and jumps with the pictures.
    void set_sound(const QString& path);
    // The clip of the shot shown, playing or paused with the film; null when
    // the shot's picture is no clip.
    QMediaPlayer* clip() const { return clip_path_.isEmpty() ? nullptr : clip_; }

    // Every way of closing ends here: it says which shot was playing.
    void done(int result) override;

signals:
    void stopped_at(const QString& sid);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Starts a shot from its beginning, playing or paused as the player is;
    // `cut` when the film moved on by itself rather than being stepped.
    void _go(int index, bool cut = false);
    void _set_paused(bool paused);
    // Arms the timer for the end of the current shot.
    void _schedule();
    // Asks for the large pictures of the shots about to play.
    void _look_ahead();
    void _stop_listening();
    // Puts the sound track at the film's position, playing or paused as the film is.
    void _sync_sound(bool cut = false);
    // Puts the shot's clip where the shot is, playing or paused as the film
    // is; stops the one playing when the shot's picture is no clip.
    void _sync_clip();

    std::vector<PlayShot> shots_;
    std::vector<double> starts_;
    double frame_rate_;
    int index_ = 0;
    bool paused_ = false;
    bool overlay_ = true;
    // Seconds of the current shot played before the clock last started.
    double played_ = 0;
    QElapsedTimer clock_;
    QTimer next_;
    // Repaints the overlay's timecode while playing.
    QTimer tick_;
    QMediaPlayer* sound_ = nullptr;
    QAudioOutput* speaker_ = nullptr;
    QString sound_error_;
    QMediaPlayer* clip_ = nullptr;
    QAudioOutput* clip_speaker_ = nullptr;
    QString clip_path_;
    QImage clip_frame_;
    QPointer<ThumbHub> hub_;
    int listener_ = 0;
};
