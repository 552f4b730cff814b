#include "widgets/subscenes.h"

SubsceneStrip::SubsceneStrip(MainWindow* window) : window_(window)
{
    setViewMode(QListView::IconMode);
    setFlow(QListView::LeftToRight);
    setWrapping(false);
    setGridSize(QSize(150, CELL_HEIGHT));
    setAccessibleName(QStringLiteral("Sub-scene cards"));
}
