// How many times the loaders made each item since the process started. An edit session and its
// tests read the counts before and after a reload to tell which items it touched.
#pragma once
#include <cstdint>

#include "base/shared_state.h"    // kMaxAssets
#include "mesh/model_tables.h"    // kMaxModels

struct BuildCounts {
  int32_t projectLoads = 0;            // project streams loaded into the tables
  int32_t texturePasses = 0;           // whole texture passes (every slot of a list)
  int32_t textures[kMaxAssets] = {};   // per slot: generated and uploaded, or image loaded
  int32_t models[kMaxModels] = {};     // per model: display list and surface triangles built
};
extern BuildCounts buildCounts;
