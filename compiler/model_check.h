// Builds a model's words with the mesh builder (no GL) to find capacity faults before the player does.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace showc {
// "" when the model builds within every capacity; otherwise the builder's fault.
std::string checkModelWords(const std::vector<int32_t>& words);
}
