#pragma once

// The list of scenes and parts on the left: the board's tree of scenes, each
// with its main picture as icon. It changes nothing itself: it says what the
// user asked for with its signals.
//
// A board can hold tens of thousands of scene records, so the list is a flat
// view over the entries that are shown (the branches the user folded leave
// their parts out). An entry holds only its scene's id, depth and fold; its
// number, title, icon and tooltip are read from the board when it is painted,
// so a change costs the entries that moved plus what is on screen.

#include "model/json.h"
#include "widgets/boardview.h"

#include <QListView>
#include <QSet>

#include <vector>

class QMenu;
class SceneRows;
struct SceneRow;

class SceneTree : public QListView
{
    Q_OBJECT

public:
    // Roles of an entry besides PID (the scene's id) and PATH (its main picture).
    static constexpr int DEPTH = Qt::UserRole + 10;
    // FOLD is NO_PARTS, PARTS_SHOWN or FOLDED.
    static constexpr int FOLD = Qt::UserRole + 11;
    // How long the scene lasts, as shown at the entry's right.
    static constexpr int DURATION = Qt::UserRole + 12;
    // True for the shot in which the sound track ends.
    static constexpr int SOUND_END = Qt::UserRole + 13;
    enum Fold { NO_PARTS = 0, PARTS_SHOWN = 1, FOLDED = 2 };

    explicit SceneTree(BoardView* view);

    // Builds every entry again from the board; opens nothing.
    void rebuild();
    // Brings the entries in line with the board, making again only the
    // branches that changed, and makes the open scene's entry current.
    void refresh();

    // The entry shown for a scene; invalid when it is folded away or missing.
    QModelIndex index_for(const QString& sid) const;
    QRect entry_rect(const QString& sid) const { return visualRect(index_for(sid)); }
    // The scene of the current entry; empty when there is none.
    QString current_id() const;

    // Folds or unfolds the branch of a scene, as the user does with its arrow.
    void set_folded(const QString& sid, bool folded);
    // Unfolds the branches above a scene and makes its entry current, which
    // opens it. False when the board has no such scene.
    bool reveal(const QString& sid);
    // Paints the entries again after a title changed.
    void reword();
    // Repaints when an entry on screen shows one of these pictures.
    void update_icons(const QSet<QString>& paths);
    // The scene a drag is over, highlighted; empty when none is.
    QString drop_target() const;

    // The context menu for a right-click at pos (viewport coordinates). On an
    // entry it first makes that entry current, which opens its scene. Its
    // entries come from whoever listens to menu_asked.
    QMenu* menu_for(const QPoint& pos);

signals:
    // The user made an entry current: its scene is to open.
    void scene_activated(const QString& sid);
    // The user folded or unfolded the branch of a scene.
    void collapsed_changed(const QString& sid, bool collapsed);
    // Space or F5 on the list: the board is to play from the open scene.
    void play_asked();
    // Pictures were dropped on a scene's entry.
    void dropped(const QMimeData* data, const QString& target, const QString& before, bool copy);
    // A menu is about to be shown for the scene `sid` (empty off the
    // entries): the listener adds its entries, at once.
    void menu_asked(QMenu* menu, const QString& sid);

protected:
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    struct Range
    {
        std::size_t from = 0;
        std::size_t to = 0;
    };

    // Brings the entries in line with the board. With `reuse`, the branches of
    // numbered scenes whose records did not change are copied as they are.
    void _update(bool reuse);
    void _append(const Json& scene, int depth, std::vector<SceneRow>& rows) const;
    // Makes the open scene's entry current without opening anything.
    void _follow_open_scene();
    // The area of an entry that folds and unfolds its branch.
    QRect _arrow_rect(const QModelIndex& index) const;
    void _toggle(const QModelIndex& index);
    void _menu(const QPoint& pos);

    BoardView* view_;
    SceneRows* rows_;
    // Set while the entries change under the current one, which must not
    // open another scene.
    bool updating_ = false;
    // What the entries were built from (the copy shares the records'
    // storage), and the entries each numbered scene record made.
    Json built_scenes_;
    std::vector<Range> built_ranges_;
};
