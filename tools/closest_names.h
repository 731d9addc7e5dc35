#pragma once
// The names nearest to a misspelt one, for the hints of build messages.

#include <string>
#include <string_view>
#include <vector>

namespace kestrin::project {

// Up to `most` of the candidates nearest to `name` (by name among equals), if any is within a
// few edits; none for a name too long to be a misspelling of anything.
std::vector<std::string> ClosestNames(std::string_view name, const std::vector<std::string>& candidates,
                                      size_t most = 3);

// " (closest: "a", "b")", or "" when nothing is close.
std::string ClosestHint(std::string_view name, const std::vector<std::string>& candidates);

} // namespace kestrin::project
