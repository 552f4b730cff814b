#pragma once

// A board's pictures one at a time, as large as the dialog allows, stepped
// through with the arrow keys. Pictures come from the window's thumbnail
// service, so the viewer never decodes a file itself. A clip plays, with its
// sound and a position bar; Space pauses it, and stepping away stops it.

#include <QDialog>
#include <QImage>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <utility>
#include <vector>

class PromptHub;
class QAudioOutput;
class QMediaPlayer;
class QSlider;
class QVideoFrame;
class ThumbHub;

class Viewer : public QDialog
{
    Q_OBJECT

public:
    // Name and path of each picture, in the order they are stepped through.
    using Items = std::vector<std::pair<QString, QString>>;

    // Pictures come from `thumbs`, prompts from `prompts` (either may be null).
    Viewer(QWidget* parent, ThumbHub* thumbs, PromptHub* prompts, Items pictures, int start = 0);
    ~Viewer() override;

    Items items;
    int index = 0;

    // The line under the picture: name, position and path; empty without pictures.
    QString caption() const;
    // The prompt written into the shown picture's file, shown under the
    // caption; empty when it holds none or is still being read.
    QString prompt_text() const;

    // Every way of closing ends here, so the listener goes with the dialog.
    void done(int result) override;

    // The clip playing or paused, when the picture shown is a clip; null
    // otherwise. Its position bar is the slider named "clipPosition".
    QMediaPlayer* clip() const { return clip_path_.isEmpty() ? nullptr : clip_; }
    // Why the clip shown cannot play, as the viewer says it; empty otherwise.
    QString clip_error() const { return clip_error_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    // A finished load: repaints when it is the picture shown.
    void _loaded(const QString& path, int px);
    void _step(int delta);
    void _stop_listening();
    // Starts the clip when the picture shown is one, and stops the one
    // playing when it is not (or is another).
    void _sync_clip();
    void _clip_frame(const QVideoFrame& frame);
    // Where the position bar goes, above the caption; and the picture's area.
    QRect _bar_rect() const;
    // The room the shown picture's prompt takes under the caption.
    int _prompt_height() const;
    QRect _picture_area() const;

    // Held apart from the window: the dialog may outlive the window's own
    // members while the window's destructor deletes its children.
    QPointer<ThumbHub> hub_;
    QPointer<PromptHub> prompts_;
    int listener_ = 0;
    // Runs for a moment after each step: while keys come faster than that,
    // only pictures already in memory are shown and nothing is asked for, so
    // holding a key never starts a decode for every picture passed. The
    // moment is longer for a held key's repeats.
    QTimer settle_;
    // A stepping key is held down: its repeats have come since it was
    // pressed. Letting it go is the end of the steps, so the picture stopped
    // on is asked for then, without the moment's wait a single press gets.
    bool held_ = false;
    // Made when the first clip is shown.
    QMediaPlayer* clip_ = nullptr;
    QAudioOutput* speaker_ = nullptr;
    QSlider* bar_ = nullptr;
    QString clip_path_;
    QString clip_error_;
    QImage frame_;
};
