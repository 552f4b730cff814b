// Undo and redo by whole-document snapshots: the document is plain data, so a
// copy is a complete, independent state and no operation needs an inverse.

#include "model/board.h"

void Board::checkpoint(const QString& text, const QString& merge_key)
{
    if (!merge_key.isEmpty() && merge_keys_.contains(merge_key) && !undo_stack.empty()) {
        // The change joins the newest step, so the state that step left is
        // gone: it gets a new number, and is no longer the saved one.
        state_ = ++last_state_;
        return;
    }
    undo_stack.push_back({data, text, state_});
    while (undo_stack.size() > static_cast<std::size_t>(UNDO_LIMIT))
        undo_stack.pop_front();
    redo_stack.clear();
    state_ = ++last_state_;
    if (merge_key.isEmpty())
        merge_keys_.clear();
    else
        merge_keys_.insert(merge_key);
}

void Board::end_merge(const QString& merge_key)
{
    if (merge_key.isEmpty())
        merge_keys_.clear();
    else
        merge_keys_.remove(merge_key);
}

bool Board::undo()
{
    if (undo_stack.empty())
        return false;
    merge_keys_.clear();
    UndoStep step = std::move(undo_stack.back());
    undo_stack.pop_back();
    // The current document is not used again, so it moves instead of copying.
    redo_stack.push_back({std::move(data), step.text, state_});
    data = std::move(step.document);
    state_ = step.state;
    return true;
}

bool Board::redo()
{
    if (redo_stack.empty())
        return false;
    merge_keys_.clear();
    UndoStep step = std::move(redo_stack.back());
    redo_stack.pop_back();
    undo_stack.push_back({std::move(data), step.text, state_});
    data = std::move(step.document);
    state_ = step.state;
    return true;
}

QString Board::undo_text() const
{
    return undo_stack.empty() ? QString() : undo_stack.back().text;
}

QString Board::redo_text() const
{
    return redo_stack.empty() ? QString() : redo_stack.back().text;
}
