#pragma once

// The row of numbered scenes in the bar over the open scene. A feature film has
// thousands of them, so the strip knows every entry's text and width but makes
// buttons only for the entries its scroll area shows: scrolling, a new scene or
// an undo costs the buttons on screen, not the board's length.

#include <QFont>
#include <QHash>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

class PartButton;
class QAbstractScrollArea;

class SceneStrip : public QWidget
{
    Q_OBJECT

public:
    struct Entry
    {
        QString sid;
        QString text;
        QString tip;
        bool operator==(const Entry& other) const = default;
    };
    // Makes the button of one scene, its signals connected; the strip places,
    // shows and deletes it.
    using Maker = std::function<PartButton*(const QString& sid, const QString& text, const QString& tip)>;

    explicit SceneStrip(Maker maker, QWidget* parent = nullptr);

    // Shows these entries; the buttons of entries that stay are kept.
    void set_entries(std::vector<Entry> entries);
    const std::vector<Entry>& entries() const { return entries_; }
    // The one entry drawn as open; an empty or unknown sid checks none.
    void set_checked(const QString& sid);
    // Renames one entry, as typing in the title does.
    void set_text(const QString& sid, const QString& text);
    bool contains(const QString& sid) const { return index_.contains(sid); }
    // The button of an entry, or null while it is out of sight.
    PartButton* button_for(const QString& sid) const;
    // Where the entry's button stands or would stand, in the strip.
    QRect entry_rect(const QString& sid) const;
    // The buttons made now: those in sight.
    int made() const { return static_cast<int>(made_.size()); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static constexpr int SPACING = 4;

    int _width(const QString& text, bool checked);
    void _measure_all();
    void _sum_widths();
    // Makes the buttons in sight, places them, and lets go of the others.
    void _lay_out();
    void _watch_scroller();
    int _index(const QString& sid) const;

    Maker maker_;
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
    QFont plain_font_;
    QFont bold_font_;
    int padding_ = -1;
    int height_ = 0;
    QPointer<QAbstractScrollArea> scroller_;
    bool laying_out_ = false;
};
