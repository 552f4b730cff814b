#pragma once

// A grid of picture thumbnails for one container.

#include <QListWidget>
#include <QSet>
#include <QString>

class MainWindow;

class PicGrid : public QListWidget
{
    Q_OBJECT

public:
    PicGrid(MainWindow* window, const QString& container, QSize icon, const QString& empty_text = QString());

    QString container;
    QString empty_text;

    // Renews the icons of the items that show one of these picture paths.
    void update_icons(const QSet<QString>& paths);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    MainWindow* window_;
};
