/*
 * Links each library tab to the board area of the same index and turns mouse events on it into
 * signals. Drops, drags and right-clicks all find their area through container_at, which asks the
 * view for the current board each time. The bar changes no data: listeners to dropped and
 * menu_asked do the work.
 */
#include "widgets/librarytabbar.h"

#include "model/board.h"
#include "model/container.h"

#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFontMetrics>
#include <QMenu>

#include <algorithm>

LibraryTabBar::LibraryTabBar(BoardView* view) : view_(view)
{
    setChangeCurrentOnDrag(true);
    setElideMode(Qt::ElideNone);
    setUsesScrollButtons(true);
    setAcceptDrops(true);
    setAccessibleName(tr("Library areas"));
}

QSize LibraryTabBar::tabSizeHint(int index) const
{
    QSize size = QTabBar::tabSizeHint(index);
    QFont bold = font();
    bold.setBold(true);
    const QString text = tabText(index);
    // If a title is 60 pixels wide in plain type and 66 in bold, the tab gets 6 more; a narrower
    // bold adds nothing.
    const int extra = QFontMetrics(bold).horizontalAdvance(text) - fontMetrics().horizontalAdvance(text);
    size.rwidth() += std::max(0, extra);
    return size;
}

QSize LibraryTabBar::minimumTabSizeHint(int index) const
{
    return tabSizeHint(index);
}

QString LibraryTabBar::container_at(const QPoint& pos) const
{
    const int index = tabAt(pos);
    const Board* board = view_->shown_board();
    if (index < 0 || !board)
        return QString();
    // Tab i is area i: the window adds the tabs in area order.
    const auto areas = board->categories();
    // Tabs and areas may differ in number for a moment, so the index is checked against the board
    // too.
    if (index >= static_cast<int>(areas.size()))
        return QString();
    return Container::library(areas[static_cast<std::size_t>(index)].first);
}

QMenu* LibraryTabBar::menu_for(const QPoint& pos)
{
    auto* menu = new QMenu(this);
    // The menu is filled during this signal, before the caller shows it.
    emit menu_asked(menu, Container::parse(container_at(pos)).key);
    return menu;
}

void LibraryTabBar::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = menu_for(event->pos());
    // popup returns at once and the menu's parent is the bar, so without this each right-click
    // would leave a menu behind until the bar goes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void LibraryTabBar::dragEnterEvent(QDragEnterEvent* event)
{
    if (!container_at(event->position().toPoint()).isEmpty() && view_->can_accept(event->mimeData())) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
        return;
    }
    // Off the tabs, or with data the board cannot take, the base class decides.
    QTabBar::dragEnterEvent(event);
}

void LibraryTabBar::dragMoveEvent(QDragMoveEvent* event)
{
    // The bar itself opens the tab under a held drag (its event handling runs
    // before this), so the picture can then be dropped at a place in the grid.
    if (!container_at(event->position().toPoint()).isEmpty() && view_->can_accept(event->mimeData())) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    }
}

void LibraryTabBar::dropEvent(QDropEvent* event)
{
    const QString container = container_at(event->position().toPoint());
    if (container.isEmpty()) {
        event->ignore();
        return;
    }
    emit dropped(event->mimeData(), container, QString(), event->modifiers().testFlag(Qt::ControlModifier));
    event->setDropAction(Qt::CopyAction);
    event->accept();
}
