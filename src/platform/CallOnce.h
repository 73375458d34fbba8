#pragma once
// A completion that may run at most once: it is taken out of its holder before it runs, so a
// second call finds nothing, and whatever it holds is let go of when it returns.

#include <utility>

namespace platform {

template <class Block, class... Arguments>
void callOnce(Block& block, Arguments&&... arguments)
{
    if (!block)
        return;
    const Block taken = std::move(block);
    block = nullptr;
    taken(std::forward<Arguments>(arguments)...);
}

} // namespace platform
