#include "widgets/librarytabbar.h"

LibraryTabBar::LibraryTabBar(MainWindow* window) : window_(window)
{
    setAccessibleName(QStringLiteral("Library areas"));
}
