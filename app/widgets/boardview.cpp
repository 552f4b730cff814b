/*
 * Shared helpers for picture widgets: one answers a drag by asking the view, the other words the
 * message for a picture that cannot be shown.
 */
#include "widgets/boardview.h"

#include <QCoreApplication>
#include <QFileInfo>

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

QString unusable_picture_text(const QString& path)
{
    // A folder at that path counts as not found.
    if (!path.isEmpty() && QFileInfo(path).isFile())
        return QCoreApplication::translate("BoardView", "Picture file could not be read (the file exists):\n") + path;
    return QCoreApplication::translate("BoardView", "Picture file not found:\n") + path;
}
