#pragma once

// The open scene's main picture, shown large.

#include <QFrame>

class MainWindow;

class MainPicture : public QFrame
{
    Q_OBJECT

public:
    explicit MainPicture(MainWindow* window);

private:
    MainWindow* window_;
};
