#pragma once

// The row of numbered scenes in the bar over the open scene. A feature film has
// thousands of them, so the strip knows every entry's text and width but makes
// buttons only for the entries in sight: scrolling, a new scene or an undo
// costs the buttons on screen, not the board's length. It scrolls itself, with
// a scroll bar of its own under the buttons when they do not fit, rather than
// being a widget as long as the row inside a scroll area: a widget that wide
// is not drawn whole on every window system.

#include <QFont>
#include <QHash>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

class PartButton;
class QScrollBar;

class SceneStrip : public QWidget
{
    Q_OBJECT

public:
    struct Entry
    {
        QString sid;
        QString text;
        bool operator==(const Entry& other) const = default;
    };
    // Makes the button of one scene, its signals connected; the strip places,
    // shows and deletes it.
    using Maker = std::function<PartButton*(const QString& sid, const QString& text, const QString& tip)>;
    // A scene's tooltip, asked for when its button is made: the thousands
    // out of sight are never worded.
    using Tipper = std::function<QString(const QString& sid)>;

    SceneStrip(Maker maker, Tipper tipper, QWidget* parent = nullptr);

    // Shows these entries; the buttons of entries that stay are kept, and
    // their tooltips are asked for again.
    void set_entries(std::vector<Entry> entries);
    const std::vector<Entry>& entries() const { return entries_; }
    // The one entry drawn as open, scrolled into view when it changes; an
    // empty or unknown sid checks none.
    void set_checked(const QString& sid);
    // Renames one entry, as typing in the title does.
    void set_text(const QString& sid, const QString& text);
    bool contains(const QString& sid) const { return index_.contains(sid); }
    // The button of an entry, or null while it is out of sight.
    PartButton* button_for(const QString& sid) const;
    // Where the entry's button stands or would stand, in the strip.
    QRect entry_rect(const QString& sid) const;
    // Scrolls the row so that the entry is in sight.
    void ensure_visible(const QString& sid);
    // The buttons made now: those in sight.
    int made() const { return static_cast<int>(made_.size()); }
    // The height of the strip's own scroll bar while it shows, else 0.
    int scroller_height() const;

signals:
    // The strip's scroll bar came or went, changing the strip's height.
    void scroller_toggled();

public:

    // The whole row; the strip takes less when the bar has less room.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    static constexpr int SPACING = 4;

    int _width(const QString& text, bool checked);
    // The width of an entry not drawn as open, from its letters' advances
    // where its text needs no shaping; corrected when its button is made.
    int _estimate(const QString& text);
    void _measure_metrics();
    void _measure_all();
    void _retip();
    void _sum_widths();
    // Makes the buttons in sight, places them, and lets go of the others.
    void _lay_out();
    // The scroll bar's range and place, for the row's length and the width.
    void _fit_scroller();
    void _follow();
    int _index(const QString& sid) const;

    Maker maker_;
    Tipper tipper_;
    std::vector<Entry> entries_;
    // Each entry's width, and the left edge of each with one past the last
    // (the strip's width). A button made corrects its entry's width to the
    // button's own.
    std::vector<int> widths_;
    std::vector<int> starts_;
    QHash<QString, int> index_;
    QHash<QString, PartButton*> made_;
    QString checked_;
    // Text widths by text, in the buttons' plain and bold fonts.
    QHash<QString, int> plain_widths_;
    QHash<QString, int> bold_widths_;
    // Advances in the plain font of the letters below U+0300, -1 until asked.
    std::vector<qreal> advances_;
    QFont plain_font_;
    QFont bold_font_;
    int padding_ = -1;
    int height_ = 0;
    QScrollBar* scroller_;
    bool laying_out_ = false;
    // The open scene changed and is to be scrolled into view.
    bool follow_ = false;
};
