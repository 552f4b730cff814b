#include "widgets/scenetree.h"

SceneTree::SceneTree(MainWindow* window) : window_(window)
{
    setHeaderHidden(true);
    setAccessibleName(QStringLiteral("Scenes"));
}
