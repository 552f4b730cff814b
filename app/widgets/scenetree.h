#pragma once

// The list of scenes and parts on the left: the board's tree of scenes, each
// with its main picture as icon. It changes nothing itself: it says what the
// user asked for with its signals.

#include "model/json.h"
#include "widgets/boardview.h"

#include <QSet>
#include <QTreeWidget>

#include <vector>

class QMenu;

class SceneTree : public QTreeWidget
{
    Q_OBJECT

public:
    explicit SceneTree(BoardView* view);

    // Builds every item again from the board; opens nothing, keeps `collapsed`.
    void rebuild();
    // Rebuilds only when the scenes or the pictures changed since the last
    // build; otherwise only makes the open scene's item current.
    void refresh();
    QTreeWidgetItem* item_for(const QString& sid) const;
    // Renews the icons of the entries whose main picture is one of these paths.
    void update_icons(const QSet<QString>& paths);
    // The entry a drag is over, highlighted; null when none is.
    QTreeWidgetItem* drop_item() const { return drop_item_; }

    // The context menu for a right-click at pos (viewport coordinates). On an
    // item it first makes that item current, which opens its scene. Its
    // entries come from whoever listens to menu_asked.
    QMenu* menu_for(const QPoint& pos);

signals:
    // The user made an entry current: its scene is to open.
    void scene_activated(const QString& sid);
    // The user folded or unfolded the branch of a scene.
    void collapsed_changed(const QString& sid, bool collapsed);
    // Pictures were dropped on a scene's entry.
    void dropped(const QMimeData* data, const QString& target, const QString& before, bool copy);
    // A menu is about to be shown for the scene `sid` (empty off the
    // entries): the listener adds its entries, at once.
    void menu_asked(QMenu* menu, const QString& sid);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void _set_drop_item(QTreeWidgetItem* item);
    void _current_changed(QTreeWidgetItem* item, QTreeWidgetItem* previous);
    // Brings the items in line with the board, keeping the branches of
    // numbered scenes that did not change.
    void _update();
    // A new entry for a scene record at an index path, with its parts.
    QTreeWidgetItem* _make(const Json& scene, QList<int>& path) const;
    void _menu(const QPoint& pos);

    BoardView* view_;
    QTreeWidgetItem* drop_item_ = nullptr;
    // What the items were built from (copies share the board's storage).
    Json built_scenes_;
    Json built_registry_;
    bool built_ = false;
    // The index of the record behind each top-level entry.
    std::vector<std::size_t> built_places_;
};
