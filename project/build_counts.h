// How many times the loaders made each item since the process started. An edit session and its
// tests read the counts before and after a reload to tell which items it touched.
#pragma once
#include <cstdint>
#include <string>

#include "base/shared_state.h"    // kMaxAssets
#include "mesh/model_tables.h"    // kMaxModels

struct BuildCounts {
  int32_t projectLoads = 0;            // project streams loaded into the tables
  int32_t texturePasses = 0;           // whole texture passes (every slot of a list)
  int32_t textures[kMaxAssets] = {};   // per slot: generated and uploaded, or image loaded
  int32_t models[kMaxModels] = {};     // per model: display list and surface triangles built
};
extern BuildCounts buildCounts;

// The items made between two readings of the counts, as " project", " pass", " textureN" and
// " modelN" in that order ("" when nothing was made).
inline std::string rebuiltBetween(const BuildCounts& before, const BuildCounts& after) {
  std::string out;
  if (after.projectLoads != before.projectLoads) out += " project";
  if (after.texturePasses != before.texturePasses) out += " pass";
  for (int i = 0; i < kMaxAssets; ++i)
    if (after.textures[i] != before.textures[i]) out += " texture" + std::to_string(i);
  for (int i = 0; i < kMaxModels; ++i)
    if (after.models[i] != before.models[i]) out += " model" + std::to_string(i);
  return out;
}
