#pragma once

// The window's questions and notices go through these, so that tests can answer
// them without a person at the screen. The defaults are the usual Qt dialogs;
// only a DialogsOverride changes them.

#include "model/merge.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>

class QPrinter;
class QWidget;

struct Dialogs
{
    // A warning box with an OK button.
    std::function<void(QWidget* parent, const QString& title, const QString& text)> warn;
    // An information box with an OK button.
    std::function<void(QWidget* parent, const QString& title, const QString& text)> inform;
    // A Yes/No question; true only for Yes.
    std::function<bool(QWidget* parent, const QString& title, const QString& text)> ask;
    // A one-line text input, pre-filled with `initial`; nothing when cancelled.
    std::function<std::optional<QString>(QWidget* parent, const QString& title, const QString& label,
                                         const QString& initial)>
        text;
    // A folder chooser starting in `start`; empty when cancelled.
    std::function<QString(QWidget* parent, const QString& title, const QString& start)> folder;
    // A chooser of several existing files; empty when cancelled.
    std::function<QStringList(QWidget* parent, const QString& title, const QString& start, const QString& filter)> files;
    // A chooser of a file to write, starting at `start` (a folder or a
    // suggested file), with filters separated by ";;". Gives the path and the
    // filter chosen; an empty path when cancelled.
    std::function<std::pair<QString, QString>(QWidget* parent, const QString& title, const QString& start,
                                              const QString& filters)>
        save_file;
    // A notice with a list the user may want to keep: `text` above, `details`
    // in a box that can be selected and copied.
    std::function<void(QWidget* parent, const QString& title, const QString& text, const QString& details)> report;
    // The print dialog for `printer`, offering pages 1 to `pages`; true when
    // the user prints.
    std::function<bool(QWidget* parent, const QString& title, QPrinter* printer, int pages)> print;
    // The fields a merge found changed on both sides, with what to keep of
    // each: a choice for every conflict, in their order.
    std::function<std::vector<MergeChoice>(QWidget* parent, const std::vector<MergeConflict>& conflicts)> settle;
};

// The dialogs in use.
const Dialogs& dialogs();

// `chosen` with `suffix` (".mp4") added when it does not end with it. The
// file dialog asked about replacing the name as typed, not that one: when the
// name with its suffix is taken, the user is asked again. Empty when they
// decline.
QString with_suffix(QWidget* parent, const QString& title, const QString& chosen, const QString& suffix);

// Replaces dialogs for as long as it lives, through -> and *, and then puts
// back the ones it found. Tests answer questions with lambdas that capture
// their locals; going through this, no answer outlives what it captured.
// Overrides nest: an inner one restores the outer one's answers.
class DialogsOverride
{
public:
    DialogsOverride();
    ~DialogsOverride();
    DialogsOverride(const DialogsOverride&) = delete;
    DialogsOverride& operator=(const DialogsOverride&) = delete;

    Dialogs* operator->();
    Dialogs& operator*();

private:
    Dialogs saved_;
};
