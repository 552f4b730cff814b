#pragma once

// A grid of picture thumbnails for one container.

#include <QListWidget>
#include <QString>

class MainWindow;

class PicGrid : public QListWidget
{
    Q_OBJECT

public:
    PicGrid(MainWindow* window, const QString& container, QSize icon, const QString& empty_text = QString());

    QString container;
    QString empty_text;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    MainWindow* window_;
};
