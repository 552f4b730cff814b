#pragma once

// What one change did to the board, as far as it is cheap to know. The window
// announces every change once with one of these; the Undo and Redo actions,
// the autosave and the views all follow from that announcement, and the views
// use it to leave alone what did not change.

#include "model/board.h"

#include <QString>

struct BoardChange
{
    // Text typed into the open scene's fields, which show it already; the
    // views have nothing to redo.
    bool typing = false;
    // The picture registry (names, paths) is not the one announced before.
    bool pictures = true;
    // Some list of a library area, or the areas themselves, changed.
    bool library = true;
    // The areas themselves: added, renamed or removed.
    bool areas = true;
    // For the status bar; empty for none.
    QString message;

    // A change that may have touched anything.
    static BoardChange any(const QString& message = QString())
    {
        BoardChange change;
        change.message = message;
        return change;
    }
    static BoardChange typed()
    {
        BoardChange change;
        change.typing = true;
        change.pictures = change.library = change.areas = false;
        return change;
    }

    // Works out from the storage the two documents share which parts can be
    // the same: an object that is still shared did not change. Costs a few
    // pointer comparisons and the small list of areas.
    static BoardChange between(const Json& before, const Json& after, const QString& message)
    {
        BoardChange change = any(message);
        const auto same = [&](const char* key) {
            const Json* a = member(before, key);
            const Json* b = member(after, key);
            return a && b && same_storage(*a, *b);
        };
        change.pictures = !same("pictures");
        const Json* tabs_before = member(before, "library_tabs");
        const Json* tabs_after = member(after, "library_tabs");
        const bool same_tabs = tabs_before && tabs_after && *tabs_before == *tabs_after;
        change.areas = !same_tabs;
        change.library = !same("library") || change.areas;
        return change;
    }

    // Two changes waiting for the same refresh.
    void merge(const BoardChange& other)
    {
        typing = typing && other.typing;
        pictures = pictures || other.pictures;
        library = library || other.library;
        areas = areas || other.areas;
        if (!other.message.isEmpty())
            message = other.message;
    }
};
