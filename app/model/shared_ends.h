#pragma once

// How much of a list kept its storage since an earlier share of it was taken:
// the elements at the front and at the back that are still the very same. A
// view that made something for each element remakes only the stretch between,
// which is what a new, deleted or moved scene changes.

#include "model/json.h"

#include <cstddef>

struct SharedEnds
{
    std::size_t front = 0;
    std::size_t back = 0;
};

inline SharedEnds shared_ends(const Json& now, const Json& before)
{
    SharedEnds ends;
    const std::size_t count = now.is_array() ? now.size() : 0;
    const std::size_t known = before.is_array() ? before.size() : 0;
    while (ends.front < count && ends.front < known && same_storage(now[ends.front], before[ends.front]))
        ++ends.front;
    while (ends.back < count - ends.front && ends.back < known - ends.front
           && same_storage(now[count - 1 - ends.back], before[known - 1 - ends.back]))
        ++ends.back;
    return ends;
}
