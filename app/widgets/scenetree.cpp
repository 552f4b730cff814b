#include "widgets/scenetree.h"

#include "window/mainwindow.h"

#include <QTreeWidgetItemIterator>

SceneTree::SceneTree(MainWindow* window) : window_(window)
{
    setHeaderHidden(true);
    setIconSize(QSize(64, 36));
    setAccessibleName(QStringLiteral("Scenes"));
}

void SceneTree::update_icons(const QSet<QString>& paths)
{
    for (QTreeWidgetItemIterator it(this); *it; ++it) {
        const QString path = (*it)->data(0, Qt::UserRole + 1).toString();
        if (!path.isEmpty() && paths.contains(path))
            (*it)->setIcon(0, window_->icon_for(path, iconSize()));
    }
}
