#pragma once

// One card per part of the open scene.

#include <QListWidget>
#include <QSet>

class MainWindow;

class SubsceneStrip : public QListWidget
{
    Q_OBJECT

public:
    static constexpr int CELL_HEIGHT = 118;

    explicit SubsceneStrip(MainWindow* window);

    // Renews the icons of the cards whose main picture is one of these paths.
    void update_icons(const QSet<QString>& paths);

private:
    MainWindow* window_;
};
