#pragma once

// The tab bar of the library: one tab per area, in area order. A tab takes
// dropped pictures for its area, a drag held over a tab opens that area, and a
// right-click offers the area commands.

#include <QString>
#include <QTabBar>

class MainWindow;
class QMenu;

class LibraryTabBar : public QTabBar
{
    Q_OBJECT

public:
    explicit LibraryTabBar(MainWindow* window);

    // "library:" and the key of the area whose tab is under pos; empty when
    // no tab is there.
    QString _container(const QPoint& pos) const;
    // The menu for a right-click at pos (bar coordinates).
    QMenu* _menu_for(const QPoint& pos);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    MainWindow* win;
};
