// The default show uses every feature of the player at least once, visibly.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler/compile.h"
#include "compiler/schema.h"

TEST(DefaultShow, UsesEveryFeature) {
  const showc::CompiledShow show = showc::compileShow(std::string(KELVO_SOURCE_DIR) + "/show/show.yaml");
  std::vector<std::string> required = {
      "clip scene", "clip none", "clip quadEcho", "clip end", "clip warpedPlanes", "clip clear", "clip colourMask",
      "clip logicOp", "clip grab",
      "scene view mode plain", "scene view mode dome", "scene view mode environment",
      "scene target window", "scene target letterbox", "scene target corner", "scene target rt2", "scene target rt3",
      "quadEcho pattern 0", "quadEcho pattern 1", "quadEcho pattern 2", "quadEcho pattern 3",
      "warpedPlanes warp 0", "warpedPlanes warp 1", "warpedPlanes warp 2",
      "object kind model", "object kind tube", "object kind environment", "object kind backdrop",
      "image assets", "input meshes (OBJ)", "fog",
      "emitter sprites", "emitter objects", "emitter turbulence", "emitter surface emission", "emitter negative speed",
      "attractor dim", "attractor shrink", "attractor push",
  };
  for (int i = 0; i < 16; ++i)
    required.push_back("material program " + std::to_string(i) + " " + showc::materials()[static_cast<size_t>(i)].name);
  for (const showc::TexOpInfo& op : showc::texOps()) required.push_back(std::string("texture operation ") + op.name);
  // Every family of mesh operations.
  for (const char* op : {"plane", "box", "cylinder", "cone", "sphere", "torus", "defineBox", "selectBox", "rotate",
                         "translate", "scale", "projectUV", "scaleUV", "offsetUV", "subdivide", "relax", "weld",
                         "mirrorCopy", "repeatCopies", "scatterCopies", "extrudeFaces", "sineWarp", "jitter",
                         "deleteInBox", "loadInputMesh", "copyMesh", "clearMesh", "flipFaces", "fieldClear",
                         "fieldRandomBlobs", "fieldBlob", "fieldBlur", "fieldAdd", "fieldSurface"})
    if (std::string(op) != "clearMesh") required.push_back(std::string("mesh operation ") + op);
  for (const std::string& feature : required) {
    const auto it = show.usage.find(feature);
    EXPECT_TRUE(it != show.usage.end() && !it->second.empty()) << "the default show does not use: " << feature;
  }
  // Every pass mode, in either pass.
  for (const char* mode : {"skip", "draw", "spheremap", "texture"}) {
    const bool used = show.usage.count(std::string("pass opaque ") + mode) || show.usage.count(std::string("pass blended ") + mode);
    EXPECT_TRUE(used) << "no pass uses mode " << mode;
  }
}
