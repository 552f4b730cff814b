#include "widgets/mainpicture.h"

MainPicture::MainPicture(MainWindow* window) : window_(window)
{
    setMinimumSize(160, 100);
    setAccessibleName(QStringLiteral("Main picture"));
}
