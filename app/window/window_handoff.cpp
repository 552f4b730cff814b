// The hand-off to a generator: the prompt, the prompt with its numbered picture
// list, the picture files on the clipboard, a scene pack, and the shot list of
// the whole board.

#include "window/mainwindow.h"
#include "window/places.h"
#include "window/smallparts.h"

#include "window/dialogs.h"

#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QStatusBar>
#include <QUrl>

// Exports the current scene into a folder the user picks. The board's exports folder is made
// beforehand so that the chooser has somewhere to start, and it remains after a cancel.
void MainWindow::export_pack()
{
    if (!board())
        return;
    const QString start = QDir(board()->folder).filePath(QStringLiteral("exports"));
    QDir().mkpath(start);
    const QString folder = dialogs().folder(this, tr("Export scene pack into..."), start);
    if (folder.isEmpty())
        return;
    // The result is the path of the finished pack, which is shown and opened below; an empty one
    // means there was nothing to export.
    const QString pack = board()->export_scene(current_, folder);
    if (pack.isEmpty()) {
        statusBar()->showMessage(tr("Nothing to export"), 6000);
        return;
    }
    statusBar()->showMessage(tr("Exported to %1").arg(pack), 10000);
    open_folder(pack);
}

void MainWindow::export_shot_list()
{
    if (!board())
        return;
    const QString folder = QDir(board()->folder).filePath(QStringLiteral("exports"));
    QDir().mkpath(folder);
    const QString csv = tr("Shot list, for spreadsheets (*.csv)");
    const QString md = tr("Shot list, as a Markdown page (*.md)");
    const auto [chosen, filter] = dialogs().save_file(
        this, tr("Export shot list..."),
        QDir(folder).filePath(safe_name(board()->name() + QStringLiteral(" shot list")) + QStringLiteral(".csv")),
        csv + QStringLiteral(";;") + md);
    if (chosen.isEmpty())
        return;
    // The name decides the format; a name without an extension gets the one
    // of the filter that was chosen.
    QString file = chosen;
    // Lowered so that "Shots.MD" counts as Markdown. Any other ending, such as ".txt", keeps its
    // name and is written as CSV, the value the format starts with.
    const QString ext = QFileInfo(file).suffix().toLower();
    ShotListFormat format = ShotListFormat::Csv;
    if (ext == QLatin1String("md") || ext == QLatin1String("markdown")) {
        format = ShotListFormat::Markdown;
    } else if (ext.isEmpty()) {
        // Only a name with no ending gets here: "shots" with the Markdown filter becomes
        // "shots.md", and with any other filter "shots.csv".
        format = filter == md ? ShotListFormat::Markdown : ShotListFormat::Csv;
        file += format == ShotListFormat::Markdown ? QStringLiteral(".md") : QStringLiteral(".csv");
    }
    // A failed write arrives as an exception, so the success message below is reached only when
    // the list was written.
    try {
        board()->write_shot_list(file, format);
    } catch (const BoardFileError& error) {
        dialogs().warn(this, tr("Export shot list"), error.message());
        return;
    }
    statusBar()->showMessage(tr("Shot list written to %1").arg(file), 10000);
}

void MainWindow::copy_prompt()
{
    // The scene is looked up only when there is a board and a current id. Otherwise the pointer is
    // null and an empty text replaces what the clipboard held.
    const Json* scene = board() && !current_.isEmpty() ? board()->scene(current_) : nullptr;
    QGuiApplication::clipboard()->setText(scene ? prompt_of(*scene) : QString());
    statusBar()->showMessage(tr("Prompt copied"), 5000);
}

void MainWindow::copy_prompt_block()
{
    QGuiApplication::clipboard()->setText(board() ? board()->picture_block(current_) : QString());
    statusBar()->showMessage(tr("Prompt and picture list copied, pictures numbered in order"), 6000);
}

// Pictures whose file is absent are left out, and the rest keep the order of scene_all_ids(). If
// none is left, the clipboard is not touched.
void MainWindow::copy_scene_files()
{
    QStringList paths;
    if (board())
        for (const QString& id : board()->scene_all_ids(current_))
            if (const QString path = board()->pic_path(id); !path.isEmpty() && QFileInfo(path).isFile())
                paths << path;
    if (paths.isEmpty()) {
        statusBar()->showMessage(tr("This scene has no picture files yet"), 5000);
        return;
    }
    auto* data = new QMimeData;
    QList<QUrl> urls;
    for (const QString& path : paths)
        urls << QUrl::fromLocalFile(path);
    data->setUrls(urls);
    // The same paths as plain text, for programs that take text but no files.
    data->setText(paths.join(LINE_BREAK));
    // Copy and link, never move: pasting into a folder must not move the
    // user's own files.
    data->setData(QStringLiteral("application/x-qt-windows-mime;value=\"Preferred DropEffect\""),
                  QByteArray("\x05\x00\x00\x00", 4));
    // The clipboard takes ownership of the data object, so it must not be deleted or used after
    // this.
    QGuiApplication::clipboard()->setMimeData(data);
    statusBar()->showMessage(tr("%1 picture file(s) copied - paste them into a folder or an upload box").arg(paths.size()),
                             7000);
}
