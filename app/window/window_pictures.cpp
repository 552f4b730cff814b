// Picture commands of the window.

#include "window/mainwindow.h"

#include "window/dialogs.h"

#include <QFileInfo>
#include <QSettings>

#include <algorithm>

void MainWindow::add_pictures_dialog(const QString& container)
{
    if (container.isEmpty() || !board)
        return;
    QStringList patterns;
    for (const QString& ext : IMAGE_EXTS)
        patterns << QLatin1Char('*') + ext;
    std::sort(patterns.begin(), patterns.end());
    const QStringList files = dialogs().files(this, QStringLiteral("Add pictures to %1").arg(container_title(container)),
                                              settings->value(QStringLiteral("last_pic_dir")).toString(),
                                              QStringLiteral("Pictures (%1)").arg(patterns.join(QLatin1Char(' '))));
    if (files.isEmpty())
        return;
    settings->setValue(QStringLiteral("last_pic_dir"), QFileInfo(files.first()).absolutePath());
    const int count = board->add_files(container, files);
    after_change(QStringLiteral("Added %1 picture(s) to %2").arg(count).arg(container_title(container)));
}

void MainWindow::add_folder_dialog(const QString& container)
{
    if (container.isEmpty() || !board)
        return;
    const QString folder = dialogs().folder(this, QStringLiteral("Add every picture in a folder"),
                                            settings->value(QStringLiteral("last_pic_dir")).toString());
    if (folder.isEmpty())
        return;
    settings->setValue(QStringLiteral("last_pic_dir"), folder);
    const int count = board->add_files(container, {folder});
    after_change(QStringLiteral("Added %1 picture(s) from %2").arg(count).arg(folder));
}
