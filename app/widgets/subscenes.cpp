#include "widgets/subscenes.h"

#include "widgets/picgrid.h"
#include "window/mainwindow.h"

SubsceneStrip::SubsceneStrip(MainWindow* window) : window_(window)
{
    setViewMode(QListView::IconMode);
    setFlow(QListView::LeftToRight);
    setWrapping(false);
    setGridSize(QSize(150, CELL_HEIGHT));
    setAccessibleName(QStringLiteral("Sub-scene cards"));
}

void SubsceneStrip::update_icons(const QSet<QString>& paths)
{
    for (int i = 0; i < count(); ++i) {
        QListWidgetItem* it = item(i);
        const QString path = it->data(PATH).toString();
        if (!path.isEmpty() && paths.contains(path))
            it->setIcon(window_->icon_for(path, iconSize()));
    }
}
