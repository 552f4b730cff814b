#pragma once

// The program's icon: the window's, the desktop menu's and the installer's
// all come from this one drawing, so they never drift apart.

#include <QImage>

// The icon drawn at `px` by `px` pixels on a transparent ground. The drawing is
// made for 64 pixels and scaled, so every size shows the same picture.
QImage draw_app_icon(int px);
