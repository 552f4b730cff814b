#include "widgets/librarytabbar.h"

#include "window/mainwindow.h"

#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMenu>

LibraryTabBar::LibraryTabBar(MainWindow* window) : win(window)
{
    setChangeCurrentOnDrag(true);
    setAcceptDrops(true);
    setAccessibleName(QStringLiteral("Library areas"));
}

QString LibraryTabBar::_container(const QPoint& pos) const
{
    const int index = tabAt(pos);
    if (index < 0 || !win->board)
        return QString();
    // Tab i is area i: the window adds the tabs in area order.
    const auto areas = win->board->categories();
    if (index >= static_cast<int>(areas.size()))
        return QString();
    return QStringLiteral("library:") + areas[static_cast<std::size_t>(index)].first;
}

QMenu* LibraryTabBar::_menu_for(const QPoint& pos)
{
    auto* menu = new QMenu(this);
    MainWindow* w = win;
    menu->addAction(QStringLiteral("New area..."), w, [w] { w->add_category(); });
    const QString container = _container(pos);
    if (!container.isEmpty()) {
        const QString key = container.mid(8);
        menu->addAction(QStringLiteral("Rename this area..."), w, [w, key] { w->rename_category(key); });
        menu->addAction(QStringLiteral("Remove this area (pictures go back to Unsorted)"), w,
                        [w, key] { w->remove_category(key); });
    }
    return menu;
}

void LibraryTabBar::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = _menu_for(event->pos());
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void LibraryTabBar::dragEnterEvent(QDragEnterEvent* event)
{
    if (!_container(event->position().toPoint()).isEmpty() && win->can_accept(event->mimeData())) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
        return;
    }
    QTabBar::dragEnterEvent(event);
}

void LibraryTabBar::dragMoveEvent(QDragMoveEvent* event)
{
    // The bar itself opens the tab under a held drag (its event handling runs
    // before this), so the picture can then be dropped at a place in the grid.
    if (!_container(event->position().toPoint()).isEmpty() && win->can_accept(event->mimeData())) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    }
}

void LibraryTabBar::dropEvent(QDropEvent* event)
{
    const QString container = _container(event->position().toPoint());
    if (container.isEmpty()) {
        event->ignore();
        return;
    }
    win->handle_drop(event->mimeData(), container, QString(), event->modifiers().testFlag(Qt::ControlModifier));
    event->setDropAction(Qt::CopyAction);
    event->accept();
}
