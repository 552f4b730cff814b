#pragma once

// The tab bar of the library: one tab per area.

#include <QTabBar>

class MainWindow;

class LibraryTabBar : public QTabBar
{
    Q_OBJECT

public:
    explicit LibraryTabBar(MainWindow* window);

private:
    MainWindow* window_;
};
