#pragma once

// The list of scenes and parts on the left.

#include <QSet>
#include <QTreeWidget>

class MainWindow;

class SceneTree : public QTreeWidget
{
    Q_OBJECT

public:
    explicit SceneTree(MainWindow* window);

    // Renews the icons of the entries whose main picture is one of these paths.
    void update_icons(const QSet<QString>& paths);

private:
    MainWindow* window_;
};
