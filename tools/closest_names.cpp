#include "tools/closest_names.h"

#include <algorithm>
#include <set>
#include <utility>

namespace kestrin::project {

namespace {

// Names beyond this length are not compared: the work stays small whatever a project holds.
constexpr size_t kLongestCompared = 64;

// Edits (insert, delete, replace, ASCII case ignored) from a to b, or more than `limit`.
size_t EditDistance(std::string_view a, std::string_view b, size_t limit) {
    const size_t apart = a.size() > b.size() ? a.size() - b.size() : b.size() - a.size();
    if (apart > limit) return limit + 1;
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    std::vector<size_t> row(b.size() + 1), next(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        next[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t replace = row[j - 1] + (lower(a[i - 1]) == lower(b[j - 1]) ? 0 : 1);
            next[j] = std::min({row[j] + 1, next[j - 1] + 1, replace});
        }
        std::swap(row, next);
    }
    return row[b.size()];
}

} // namespace

std::vector<std::string> ClosestNames(std::string_view name, const std::vector<std::string>& candidates,
                                      size_t most) {
    if (name.empty() || name.size() > kLongestCompared) return {};
    // A third of the name may be wrong, at least one character and at most three.
    const size_t limit = std::clamp<size_t>(name.size() / 3, 1, 3);
    std::set<std::pair<size_t, std::string>> near;
    for (const std::string& candidate : candidates) {
        if (candidate.empty() || candidate.size() > kLongestCompared || candidate == name) continue;
        const size_t distance = EditDistance(name, candidate, limit);
        if (distance <= limit) near.emplace(distance, candidate);
    }
    std::vector<std::string> names;
    for (const auto& [distance, candidate] : near) {
        // Only the nearest: a name one edit away hides those three away.
        if (names.size() == most || distance > near.begin()->first) break;
        if (std::find(names.begin(), names.end(), candidate) == names.end()) names.push_back(candidate);
    }
    return names;
}

std::string ClosestHint(std::string_view name, const std::vector<std::string>& candidates) {
    const std::vector<std::string> names = ClosestNames(name, candidates);
    if (names.empty()) return "";
    std::string hint = " (closest: ";
    for (size_t i = 0; i < names.size(); ++i) hint += (i ? ", \"" : "\"") + names[i] + "\"";
    return hint + ")";
}

} // namespace kestrin::project
