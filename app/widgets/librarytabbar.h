#pragma once

// The tab bar of the library: one tab per area, in area order. A tab takes
// dropped pictures for its area, a drag held over a tab opens that area, and a
// right-click offers the area commands.

#include "widgets/boardview.h"

#include <QString>
#include <QTabBar>

class QMenu;

class LibraryTabBar : public QTabBar
{
    Q_OBJECT

public:
    explicit LibraryTabBar(BoardView* view);

    // "library:" and the key of the area whose tab is under pos; empty when
    // no tab is there.
    QString container_at(const QPoint& pos) const;
    // The menu for a right-click at pos (bar coordinates), filled by whoever
    // listens to menu_asked.
    QMenu* menu_for(const QPoint& pos);

signals:
    // Pictures were dropped on an area's tab.
    void dropped(const QMimeData* data, const QString& target, const QString& before, bool copy);
    // A menu is about to be shown, for the area `key` (empty off the tabs):
    // the listener adds its entries, at once.
    void menu_asked(QMenu* menu, const QString& key);

protected:
    // The selected tab's title is drawn bold, and Qt measures a tab with the
    // bar's plain font: each tab is sized for its title in bold, so the title
    // is whole when the tab is selected and no tab changes width when the
    // selection moves. Tabs are never narrowed to shortened titles; a bar too
    // narrow for them scrolls.
    QSize tabSizeHint(int index) const override;
    QSize minimumTabSizeHint(int index) const override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    BoardView* view_;
};
