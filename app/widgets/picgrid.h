#pragma once

// A grid of picture thumbnails for one container. Items carry the picture id in
// PID and its file path in PATH.

#include <QListWidget>
#include <QSet>
#include <QString>

class MainWindow;

inline constexpr int PID = Qt::UserRole;
inline constexpr int PATH = Qt::UserRole + 1;

// Paints a grid's empty text on its viewport.
void _paint_empty_text(QWidget* viewport, const QString& text);

class PicGrid : public QListWidget
{
    Q_OBJECT

public:
    PicGrid(MainWindow* window, const QString& container, QSize icon, const QString& empty_text = QString());

    QString container;
    QString empty_text;
    QString filter_text;

    // Rebuilds the items from the board's container.
    void refresh();
    QStringList selected_ids() const;

    // Renews the icons of the items that show one of these picture paths.
    void update_icons(const QSet<QString>& paths);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    MainWindow* window_;
};
