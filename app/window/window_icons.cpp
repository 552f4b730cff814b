// Renewing the icons on screen when their thumbnails arrive.

#include "window/mainwindow.h"

#include "window/pictureicons.h"

#include "widgets/mainpicture.h"
#include "widgets/picgrid.h"
#include "widgets/scenetree.h"
#include "widgets/subscenes.h"

// Passes the paths of renewed thumbnails to the picture grids, the scene tree and the sub-scene
// strip; icon requests go straight on to icons_.
void MainWindow::_renew_icons(const QSet<QString>& paths)
{
    for (PicGrid* grid : _all_grids())
        grid->update_icons(paths);
    tree_->update_icons(paths);
    strip_->update_icons(paths);
    // Takes no paths, so this repaint is queued whichever pictures changed.
    main_pic_->update();
}

// Gathered afresh on each call, so the two maps' current grids are included; _build() must have
// made scene_grid_ and tray_grid_ first.
std::vector<PicGrid*> MainWindow::_all_grids() const
{
    std::vector<PicGrid*> out{scene_grid_, tray_grid_};
    for (const auto& [key, grid] : lib_grids_)
        out.push_back(grid);
    for (const auto& [key, grid] : slot_grids_)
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
