#pragma once

// One card per part of the open scene.

#include <QListWidget>

class MainWindow;

class SubsceneStrip : public QListWidget
{
    Q_OBJECT

public:
    static constexpr int CELL_HEIGHT = 118;

    explicit SubsceneStrip(MainWindow* window);

private:
    MainWindow* window_;
};
