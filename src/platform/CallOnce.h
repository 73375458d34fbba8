#pragma once
// A completion that may run at most once: it is taken out of its holder before it runs, so a
// second call finds nothing, and whatever it holds is let go of when it returns.

#include <utility>
#include <vector>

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

// The same for every completion that waits on one outcome: all are taken out first, so a block
// that asks again starts a new wait instead of joining the one that is ending.
template <class Block, class... Arguments>
void callEachOnce(std::vector<Block>& blocks, const Arguments&... arguments)
{
    const std::vector<Block> taken = std::move(blocks);
    blocks.clear();
    for (const Block& block : taken) {
        if (block)
            block(arguments...);
    }
}

} // namespace platform
