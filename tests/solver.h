// A shortest solution of a dealt board, by breadth-first search over its positions.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <queue>
#include <unordered_map>
#include <vector>

namespace fixtures {

// `cells[n]` is the cell (3 * row + column) of tile n; tile 8 is the blank. The result
// lists the tiles to click in turn, or nothing when the board cannot be solved.
inline std::optional<std::vector<int>> solve(const std::array<int, 9>& cells) {
    // A position is the tile on each cell, four bits per cell.
    auto encode = [](const std::array<int, 9>& tileAt) {
        std::uint64_t key = 0;
        for (int c = 8; c >= 0; --c) key = key << 4 | std::uint64_t(tileAt[c]);
        return key;
    };
    auto decode = [](std::uint64_t key) {
        std::array<int, 9> tileAt{};
        for (int c = 0; c < 9; ++c, key >>= 4) tileAt[c] = int(key & 15);
        return tileAt;
    };
    std::array<int, 9> start{};
    for (int n = 0; n < 9; ++n) start[cells[n]] = n;
    std::array<int, 9> goal{};
    for (int c = 0; c < 9; ++c) goal[c] = c;
    const std::uint64_t from = encode(start), to = encode(goal);

    // For each position reached: the position before it and the tile that moved.
    std::unordered_map<std::uint64_t, std::pair<std::uint64_t, int>> came;
    came.reserve(200000);
    came[from] = {from, -1};
    std::queue<std::uint64_t> todo;
    todo.push(from);
    while (!todo.empty() && !came.contains(to)) {
        const std::uint64_t key = todo.front();
        todo.pop();
        const std::array<int, 9> tileAt = decode(key);
        int blank = 0;
        while (tileAt[blank] != 8) ++blank;
        const int r = blank / 3, c = blank % 3;
        const int steps[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
        for (const auto& s : steps) {
            const int nr = r + s[0], nc = c + s[1];
            if (nr < 0 || nr > 2 || nc < 0 || nc > 2) continue;
            std::array<int, 9> next = tileAt;
            std::swap(next[blank], next[3 * nr + nc]);
            const std::uint64_t nk = encode(next);
            if (came.contains(nk)) continue;
            came[nk] = {key, tileAt[3 * nr + nc]};
            todo.push(nk);
        }
    }
    if (!came.contains(to)) return std::nullopt;
    std::vector<int> clicks;
    for (std::uint64_t k = to; k != from; k = came[k].first) clicks.push_back(came[k].second);
    return std::vector<int>(clicks.rbegin(), clicks.rend());
}

}  // namespace fixtures
