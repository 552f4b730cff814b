// Undo and redo by whole-document snapshots: the document is plain data, so a
// copy is a complete, independent state and no operation needs an inverse.

#include "model/board.h"

void Board::checkpoint()
{
    undo_stack.push_back(data);
    while (undo_stack.size() > static_cast<std::size_t>(UNDO_LIMIT))
        undo_stack.pop_front();
    redo_stack.clear();
}

bool Board::undo()
{
    if (undo_stack.empty())
        return false;
    // The current document is not used again, so it moves instead of copying.
    redo_stack.push_back(std::move(data));
    data = std::move(undo_stack.back());
    undo_stack.pop_back();
    return true;
}

bool Board::redo()
{
    if (redo_stack.empty())
        return false;
    undo_stack.push_back(std::move(data));
    data = std::move(redo_stack.back());
    redo_stack.pop_back();
    return true;
}
