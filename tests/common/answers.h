#pragma once

// Records the window's questions and notices and answers them as a test says,
// so that tests of the window's life need no person at the screen. The usual
// dialogs come back when it goes, so declare it before the window it answers.

#include "window/dialogs.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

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
    }

private:
    DialogsOverride answering;
};
