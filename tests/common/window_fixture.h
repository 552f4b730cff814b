#pragma once

// One main window on a board and a settings file of its own, with warning
// boxes silenced, for tests that need a window but no questions answered.

#include "window/dialogs.h"
#include "window/mainwindow.h"

#include <QSettings>
#include <QTest>
#include <QTemporaryDir>

#include <memory>

struct WindowFixture
{
    // Outlives the window, which may warn while it closes. A test gives other
    // answers for the fixture's life here, or for less in a DialogsOverride
    // of its own.
    DialogsOverride answers;
    QTemporaryDir dir;
    std::unique_ptr<QSettings> settings;
    std::unique_ptr<MainWindow> window;

    WindowFixture()
    {
        answers->warn = [](QWidget*, const QString&, const QString&) {};
        answers->settle = [](QWidget*, const std::vector<MergeConflict>& shown) { return default_choices(shown); };
    }

    void open()
    {
        settings = std::make_unique<QSettings>(dir.filePath(QStringLiteral("s.ini")), QSettings::IniFormat);
        window = std::make_unique<MainWindow>(dir.filePath(QStringLiteral("Board")), settings.get());
    }
    // The window, open on its board.
    MainWindow* opened()
    {
        open();
        return window.get();
    }
    // The window, open and shown on the screen; null when it never showed.
    MainWindow* shown()
    {
        open();
        window->show();
        return QTest::qWaitForWindowExposed(window.get()) ? window.get() : nullptr;
    }
    void close() { window.reset(); }
};
