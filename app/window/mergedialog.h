#pragma once

// The fields that both this window and another writer changed, listed after
// a merge, each with what to keep. Closing the list keeps what it shows.

#include "model/merge.h"

#include <vector>

class QWidget;

std::vector<MergeChoice> ask_merge_choices(QWidget* parent, const std::vector<MergeConflict>& conflicts);
