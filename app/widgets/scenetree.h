#pragma once

// The list of scenes and parts on the left.

#include <QTreeWidget>

class MainWindow;

class SceneTree : public QTreeWidget
{
    Q_OBJECT

public:
    explicit SceneTree(MainWindow* window);

private:
    MainWindow* window_;
};
