#include "widgets/picgrid.h"

#include "theme.h"
#include "window/mainwindow.h"

#include <QPainter>
#include <QScrollBar>

PicGrid::PicGrid(MainWindow* window, const QString& container_, QSize icon, const QString& empty_text_)
    : container(container_), empty_text(empty_text_), window_(window)
{
    setViewMode(QListView::IconMode);
    setIconSize(icon);
    setResizeMode(QListView::Adjust);
    setMovement(QListView::Static);
    setGridSize(QSize(icon.width() + 16, icon.height() + 38));
    setWordWrap(true);
    setUniformItemSizes(true);
    setTextElideMode(Qt::ElideMiddle);
    setWrapping(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setAccessibleName(QStringLiteral("Pictures"));
}

void PicGrid::refresh()
{
    QSet<QString> selected;
    for (const QString& id : selected_ids())
        selected.insert(id);
    const int scrolled = verticalScrollBar()->value();
    clear();
    if (!window_->board || container.isEmpty())
        return;
    const QString filter = filter_text.toLower();
    for (const QString& id : window_->board->container_ids(container)) {
        const Json* record = window_->board->pic(id);
        if (!record)
            continue;
        const QString name = qs(record->value("name", Json()));
        if (!filter.isEmpty() && !name.toLower().contains(filter))
            continue;
        const QString path = window_->board->pic_path(id);
        auto* item = new QListWidgetItem(window_->icon_for(path, iconSize()), name, this);
        item->setData(PID, id);
        item->setData(PATH, path);
        item->setToolTip(QStringLiteral("%1\n%2").arg(name, path));
        if (selected.contains(id))
            item->setSelected(true);
    }
    verticalScrollBar()->setValue(scrolled);
}

QStringList PicGrid::selected_ids() const
{
    QStringList out;
    for (const QListWidgetItem* item : selectedItems())
        out << item->data(PID).toString();
    return out;
}

void PicGrid::update_icons(const QSet<QString>& paths)
{
    for (int i = 0; i < count(); ++i) {
        QListWidgetItem* it = item(i);
        const QString path = it->data(PATH).toString();
        if (paths.contains(path))
            it->setIcon(window_->icon_for(path, iconSize()));
    }
}

void PicGrid::paintEvent(QPaintEvent* event)
{
    QListWidget::paintEvent(event);
    if (count() == 0)
        _paint_empty_text(viewport(), empty_text);
}

void _paint_empty_text(QWidget* viewport, const QString& text)
{
    if (text.isEmpty())
        return;
    QPainter painter(viewport);
    painter.setPen(QColor(QLatin1String(MUTED)));
    painter.drawText(viewport->rect().adjusted(16, 10, -16, -10), Qt::AlignCenter | Qt::TextWordWrap, text);
    painter.end();
}
