#pragma once

// Records the window's questions and notices and answers them as a test says,
// so that tests of the window's life need no person at the screen. The usual
// dialogs come back when it goes, so declare it before the window it answers.

#include "window/dialogs.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

struct Answers
{
    // "title|text" of every warning and question, in order.
    QStringList warnings;
    QStringList questions;
    // The answer to every question, unless its title has an answer of its own.
    bool yes = false;
    QHash<QString, bool> by_title;
    std::optional<QString> text;
    QString folder;
    // What a chooser of existing files picks.
    QStringList files;
    // Every list of conflicts a merge showed, and what to keep of them; the
    // list's own choices when none is given (both texts, else ours).
    std::vector<std::vector<MergeConflict>> conflicts;
    std::optional<std::vector<MergeChoice>> keep;

    Answers()
    {
        Dialogs& d = *answering;
        d.warn = [this](QWidget*, const QString& title, const QString& body) { warnings << title + QLatin1Char('|') + body; };
        d.ask = [this](QWidget*, const QString& title, const QString& body) {
            questions << title + QLatin1Char('|') + body;
            return by_title.value(title, yes);
        };
        d.text = [this](QWidget*, const QString&, const QString&, const QString&) { return text; };
        d.folder = [this](QWidget*, const QString&, const QString&) { return folder; };
        d.files = [this](QWidget*, const QString&, const QString&, const QString&) { return files; };
        d.settle = [this](QWidget*, const std::vector<MergeConflict>& shown) {
            conflicts.push_back(shown);
            return keep ? *keep : default_choices(shown);
        };
    }

private:
    DialogsOverride answering;
};
