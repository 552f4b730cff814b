#pragma once

// Picture icons at the sizes the views ask for: a thumbnail from the hub scaled
// once and kept (bounded in kilobytes), a drawn placeholder while it loads or
// when its file is missing, and the short batching that renews the icons of
// thumbnails arriving together in one go.

#include <QCache>
#include <QHash>
#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QSize>
#include <QString>
#include <QTimer>

#include <utility>
#include <vector>

class ThumbHub;

class PictureIcons : public QObject
{
    Q_OBJECT

public:
    PictureIcons(ThumbHub* hub, QObject* parent = nullptr);
    ~PictureIcons() override;

    // `size` is in logical pixels; the icon holds size * dpr device pixels
    // (and says so with its device pixel ratio), so a screen at 2x shows it
    // sharp. Icons are kept per size and ratio.
    QIcon icon_for(const QString& path, QSize size, qreal dpr = 1.0);
    // "empty", "missing", "add", or anything else for "loading".
    QIcon placeholder(QSize size, const QString& kind, qreal dpr = 1.0);
    // A thumbnail arrived from the hub: its icons are made again, together
    // with those of the others arriving within a moment, or at once when the
    // hub has no load left.
    void thumb_arrived(const QString& path, int px);
    // How many arrived thumbnails wait for the next renewal.
    int waiting() const { return static_cast<int>(arrived_.size()); }
    // Milliseconds until that renewal; -1 when nothing waits.
    int due_in() const { return batch_.isActive() ? batch_.remainingTime() : -1; }

signals:
    // The icons of these paths are new: views showing them repaint.
    void renewed(const QSet<QString>& paths);

private:
    // Hands every waiting arrival to the views, in one signal.
    void _renew();

    QPointer<ThumbHub> hub_;
    int listener_ = 0;
    QHash<QString, QIcon> placeholders_;
    QCache<QString, QIcon> icons_{64 * 1024};
    // The sizes and ratios icons were made at, for renewing them.
    std::vector<std::pair<QSize, qreal>> sizes_;
    QSet<QString> arrived_;
    QTimer batch_;
};
