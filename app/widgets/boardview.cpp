#include "widgets/boardview.h"

#include <QDragMoveEvent>

void accept_if_usable(const BoardView* view, QDragMoveEvent* event)
{
    if (view->can_accept(event->mimeData())) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}
