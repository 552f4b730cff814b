// Renewing the icons on screen when their thumbnails arrive.

#include "window/mainwindow.h"

#include "window/pictureicons.h"

#include "widgets/mainpicture.h"
#include "widgets/picgrid.h"
#include "widgets/scenetree.h"
#include "widgets/subscenes.h"

void MainWindow::_renew_icons(const QSet<QString>& paths)
{
    for (PicGrid* grid : all_grids())
        grid->update_icons(paths);
    tree->update_icons(paths);
    strip->update_icons(paths);
    main_pic->update();
}

std::vector<PicGrid*> MainWindow::all_grids() const
{
    std::vector<PicGrid*> out{scene_grid, tray_grid};
    for (const auto& [key, grid] : lib_grids)
        out.push_back(grid);
    for (const auto& [key, grid] : slot_grids)
        out.push_back(grid);
    return out;
}

QIcon MainWindow::icon_for(const QString& path, QSize size, qreal dpr)
{
    return icons_->icon_for(path, size, dpr);
}

QIcon MainWindow::placeholder(QSize size, const QString& kind, qreal dpr)
{
    return icons_->placeholder(size, kind, dpr);
}
