// The film handed on: the animatic video, the editors' timelines and the
// sound track.

#include "window/mainwindow.h"

#include "film/reel.h"
#include "window/animaticdialog.h"
#include "window/dialogs.h"

#include <QDir>
#include <QFileInfo>
#include <QStatusBar>

namespace {

// The first name in the board's exports folder that no file has yet, so that
// a suggestion never points at an earlier export.
QString free_export_name(const Board& board, const QString& stem, const QString& suffix)
{
    const QDir folder(QDir(board.folder).filePath(QStringLiteral("exports")));
    const QString base = safe_name(board.name() + QLatin1Char(' ') + stem);
    QString name = base + suffix;
    for (int n = 2; QFileInfo::exists(folder.filePath(name)); ++n)
        name = QStringLiteral("%1 %2%3").arg(base).arg(n).arg(suffix);
    return folder.filePath(name);
}

} // namespace

void MainWindow::export_animatic()
{
    if (!board())
        return;
    Reel reel = reel_of(*board());
    if (reel.empty()) {
        statusBar()->showMessage(tr("There is nothing to export: the board has no shots."), 8000);
        return;
    }
    auto* dialog = new AnimaticDialog(this, std::move(reel),
                                      free_export_name(*board(), tr("animatic"), QStringLiteral(".mp4")), settings_);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &AnimaticDialog::written, this, [this](const QString& file) {
        statusBar()->showMessage(tr("Animatic video written to %1").arg(QDir::toNativeSeparators(file)), 10000);
    });
    connect(dialog, &AnimaticDialog::failed, this,
            [this](const QString& message) { dialogs().warn(this, tr("Export animatic video"), message); });
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}
