// The library's area commands: add, rename and remove an area.

#include "window/mainwindow.h"

#include "widgets/picgrid.h"
#include "window/dialogs.h"

#include <QAction>
#include <QStatusBar>
#include <QTabWidget>

void MainWindow::add_category()
{
    if (!board)
        return;
    const auto typed = dialogs().text(this, QStringLiteral("New area"),
                                      QStringLiteral("Name the new area (for example Props, Creatures, Ships):"), QString());
    if (!typed || typed->trimmed().isEmpty())
        return;
    const QString key = board->add_category(*typed);
    build_library_tabs();
    schedule_save();
    for (std::size_t i = 0; i < lib_grids.size(); ++i)
        if (lib_grids[i].first == key)
            tabs->setCurrentIndex(static_cast<int>(i));
    statusBar()->showMessage(QStringLiteral("Added the area %1").arg(typed->trimmed()), 6000);
}

void MainWindow::rename_category(const QString& key)
{
    if (!board)
        return;
    const auto typed = dialogs().text(this, QStringLiteral("Rename area"), QStringLiteral("New name:"), board->category_title(key));
    if (typed && board->rename_category(key, *typed)) {
        build_library_tabs();
        schedule_save();
    }
}

void MainWindow::remove_category(const QString& key)
{
    if (!board)
        return;
    const QString title = board->category_title(key);
    const int count = static_cast<int>(board->container_ids(QStringLiteral("library:") + key).size());
    QString text = QStringLiteral("Remove the area %1?").arg(title) + LINE_BREAK + LINE_BREAK;
    if (count != 0)
        text += QStringLiteral("Its %1 picture(s) go back to Unsorted. ").arg(count);
    text += QStringLiteral("No files on disk are touched.");
    if (!dialogs().ask(this, QStringLiteral("Remove area"), text))
        return;
    if (!board->remove_category(key))
        return;
    build_library_tabs();
    tray_grid->refresh();
    scene_grid->refresh();
    act_undo->setEnabled(!board->undo_stack.empty());
    act_redo->setEnabled(!board->redo_stack.empty());
    schedule_save();
    statusBar()->showMessage(QStringLiteral("Removed the area %1 (Ctrl+Z to bring it back)").arg(title), 8000);
}
