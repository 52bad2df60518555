#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <string>

// N empty strings made in one allocation, each a string of its own: every pointer shares
// the block, which lives while any of them does. For records that start with several empty
// shared texts, most of which are replaced by texts of their own later. Never for texts that
// may hold credentials: one kept pointer keeps every string of the block.
template <std::size_t N>
std::array<std::shared_ptr<std::string>, N> wcomEmptyTexts() {
    const auto block = std::make_shared<std::string[]>(N);
    std::array<std::shared_ptr<std::string>, N> texts;
    for (std::size_t i = 0; i < N; ++i) {
        texts[i] = std::shared_ptr<std::string>(block, &block[i]);
    }
    return texts;
}
