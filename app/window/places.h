#pragma once

// Where boards go, and folders shown to the user: for any file that needs a
// place without needing the window.

#include <QString>

// The folder where new boards go, worked out once at start-up.
QString default_boards_dir();
const QString& BOARDS_DIR();

// A path under folder for name + ext that does not exist yet: "name", then
// "name (2)", "name (3)" ...
QString unique_path(const QString& folder, const QString& name, const QString& ext);
// Shows a folder in the desktop's file manager.
void open_folder(const QString& path);
