#include "widgets/picgrid.h"

#include "theme.h"
#include "window/mainwindow.h"

#include <QPainter>

PicGrid::PicGrid(MainWindow* window, const QString& container_, QSize icon, const QString& empty_text_)
    : container(container_), empty_text(empty_text_), window_(window)
{
    setViewMode(QListView::IconMode);
    setIconSize(icon);
    setResizeMode(QListView::Adjust);
    setMovement(QListView::Static);
    setWrapping(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setAccessibleName(QStringLiteral("Pictures"));
}

void PicGrid::update_icons(const QSet<QString>& paths)
{
    for (int i = 0; i < count(); ++i) {
        QListWidgetItem* it = item(i);
        const QString path = it->data(Qt::UserRole + 1).toString();
        if (paths.contains(path))
            it->setIcon(window_->icon_for(path, iconSize()));
    }
}

void PicGrid::paintEvent(QPaintEvent* event)
{
    QListWidget::paintEvent(event);
    if (count() > 0 || empty_text.isEmpty())
        return;
    QPainter painter(viewport());
    painter.setPen(QColor(QLatin1String(MUTED)));
    painter.drawText(viewport()->rect().adjusted(12, 8, -12, -8), Qt::AlignCenter | Qt::TextWordWrap, empty_text);
    painter.end();
}
