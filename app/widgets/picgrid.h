#pragma once

// A grid of picture thumbnails for one container. Rows carry the picture id in
// PID and its file path in PATH.
//
// The grid is a view over a list of the container's ids. A refresh compares
// the board with what the grid shows and changes only the rows that differ, and
// icons are asked for only when a row is painted, so a grid of thousands of
// pictures costs what is on screen.

#include "model/json.h"
#include "widgets/boardview.h"

#include <QListView>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>

class QMenu;
class PicRows;

inline constexpr int PID = Qt::UserRole;
inline constexpr int PATH = Qt::UserRole + 1;

// Paints a grid's empty text on its viewport.
void paint_empty_text(QWidget* viewport, const QString& text);
// True when a drag at pos (viewport coordinates) is close enough to an edge of
// the view that the view should scroll towards it.
bool near_edge(const QAbstractItemView* view, const QPoint& pos);

class PicGrid : public QListView
{
    Q_OBJECT

public:
    PicGrid(BoardView* view, const QString& container, QSize icon = QSize(150, 96),
            const QString& empty_text = QString(), bool click_adds = false);

    const bool click_adds;

    const QString& container() const { return container_; }
    const QString& empty_text() const { return empty_text_; }
    // Shows another container (empty: none), with the text an empty grid
    // shows.
    void show_container(const QString& container, const QString& empty_text);
    // Shows only the pictures whose names hold this text.
    void set_filter(const QString& text);

    // Brings the rows in line with the board's container, keeping the selection
    // and the scroll position; rows that did not change are left alone.
    void refresh();
    // The ids of the selected pictures, in the grid's order.
    QStringList selected_ids() const;
    // Number of rows shown.
    int count() const;
    // Repaints the rows that show one of these picture paths.
    void update_icons(const QSet<QString>& paths);
    // Unbinds the grid for good and schedules it for deletion: a drag still
    // over it, or an event already queued for it, then does nothing.
    void retire();

    // The menu for a right-click at pos (viewport coordinates); on a picture
    // that is not selected it first selects that picture alone. Its entries
    // come from whoever listens to menu_asked.
    QMenu* menu_for(const QPoint& pos);

signals:
    // Pictures were dropped on the grid, in front of `before` (empty: at the end).
    void dropped(const QMimeData* data, const QString& target, const QString& before, bool copy);
    // Delete pressed on selected pictures.
    void remove_asked(const QString& container, const QStringList& pids);
    // A single click on a picture of a grid that adds on a click.
    void add_asked(const QString& container, const QString& pid);
    // A double click on a picture.
    void view_asked(const QString& container, const QString& pid);
    // A menu is about to be shown: on the picture `pid` with the selected
    // `pids`, or off the pictures when `pid` is empty. The listener adds its
    // entries, at once.
    void menu_asked(QMenu* menu, const QString& container, const QString& pid, const QStringList& pids);

protected:
    void paintEvent(QPaintEvent* event) override;
    void startDrag(Qt::DropActions supported) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void _clicked(const QModelIndex& index);
    void _click_fire();
    void _double(const QModelIndex& index);
    void _menu(const QPoint& pos);
    // Where a drop at pos lands: the row it goes in front of, or the row count
    // for the end; -1 when the grid takes no drop there.
    int _drop_row(const QPoint& pos) const;
    void _set_drop_mark(int row);
    // Brings the rows in line with a list of ids that changed between a head
    // and a tail it shares with the shown one, the registry being the same;
    // false when that cannot be done so (an id without a record).
    bool _update_middle(const Json& list);
    // Selects the rows in [from, to) whose id is one of `ids`.
    void _select_again(const QStringList& ids, std::size_t from, std::size_t to);

    QString container_;
    QString empty_text_;
    QString filter_;
    BoardView* view_;
    PicRows* rows_;
    QTimer click_timer_;
    QString pending_;
    int drop_mark_ = -1;
    // What the rows were made from: the container's list of ids (or its one id,
    // for a main picture), the filter and the picture registry; the lists are
    // shared storage, so an unchanged one is the same one.
    Json shown_list_;
    QString shown_filter_;
    QString shown_container_;
    QString shown_empty_;
    Json shown_registry_;
};
