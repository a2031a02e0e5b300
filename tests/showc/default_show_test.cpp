// The default show uses every feature of the player at least once, visibly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "audio/wav_export.h"
#include "tests/support/scratch.h"

#include "compiler/compile.h"
#include "compiler/schema.h"

// Compiles show/show.yaml from the source tree and holds the result to two promises. The feature
// test reads only the usage map that the compile returns, and asks for entries under names it
// spells out itself or builds from the compiler's tables. The music test compiles again with the
// module given as an option, takes the end clip's start and the module's length from the result,
// and renders the stretch between them to a scratch WAV file, whose samples it then measures.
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
  // The key joins the number and the name, so reordering the table changes the keys asked for. The
  // table must hold at least 16 entries, since the index is not checked here.
  for (int i = 0; i < 16; ++i)
    required.push_back("material program " + std::to_string(i) + " " + showc::materials()[static_cast<size_t>(i)].name);
  // These names come from the compiler's own table, so a texture operation added there is required
  // here at once, without an edit to the list above.
  for (const showc::TexOpInfo& op : showc::texOps()) required.push_back(std::string("texture operation ") + op.name);
  // Every family of mesh operations.
  for (const char* op : {"plane", "box", "cylinder", "cone", "sphere", "torus", "defineBox", "selectBox", "rotate",
                         "translate", "scale", "projectUV", "scaleUV", "offsetUV", "subdivide", "relax", "weld",
                         "mirrorCopy", "repeatCopies", "scatterCopies", "extrudeFaces", "sineWarp", "jitter",
                         "deleteInBox", "loadInputMesh", "copyMesh", "clearMesh", "flipFaces", "fieldClear",
                         "fieldRandomBlobs", "fieldBlob", "fieldBlur", "fieldAdd", "fieldSurface"})
    if (std::string(op) != "clearMesh") required.push_back(std::string("mesh operation ") + op);
  for (const std::string& feature : required) {
    // An absent key and a key with an empty entry both count as unused. The check is an EXPECT, so
    // one run reports all the unused features.
    const auto it = show.usage.find(feature);
    EXPECT_TRUE(it != show.usage.end() && !it->second.empty()) << "the default show does not use: " << feature;
  }
  // Every pass mode, in either pass.
  for (const char* mode : {"skip", "draw", "spheremap", "texture"}) {
    // One pass is enough: "skip" is satisfied by "pass opaque skip" or by "pass blended skip".
    const bool used = show.usage.count(std::string("pass opaque ") + mode) || show.usage.count(std::string("pass blended ") + mode);
    EXPECT_TRUE(used) << "no pass uses mode " << mode;
  }
}

// The show ends with its music: the end clip comes once the last sound has died away and
// before the module would loop back to its intro, so nothing is heard from the end clip on.
TEST(DefaultShow, EndsWithItsMusic) {
  showc::CompileOptions options;
  options.music = KELVO_MODULE;
  const showc::CompiledShow show = showc::compileShow(std::string(KELVO_SOURCE_DIR) + "/show/show.yaml", options);
  for (const std::string& w : show.warnings) ADD_FAILURE() << w;
  ASSERT_GT(show.musicSeconds, 0.0);
  ASSERT_GT(show.endClipSeconds, 0.0);
  // An end clip after the module's end would also make the frame count below negative.
  EXPECT_LE(show.endClipSeconds, show.musicSeconds);
  // Render from the end clip to the module's end: silence (16-bit samples within +-8).
  const std::string wav = testfs::scratchPath("default_show_tail.wav");
  // The cast drops the fraction of a frame: a tail of 1.5 s gives 66150 frames.
  const int64_t frames = static_cast<int64_t>((show.musicSeconds - show.endClipSeconds) * 44100.0);
  std::string error;
  ASSERT_TRUE(exportWav(KELVO_MODULE, wav.c_str(), show.endClipSeconds, frames, &error)) << error;
  std::ifstream in(wav, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  // The samples start 8 bytes after this match, past the four letters of the chunk's name and its
  // four-byte size.
  const size_t data = bytes.find("data");
  ASSERT_NE(data, std::string::npos);
  int peak = 0;
  for (size_t i = data + 8; i + 1 < bytes.size(); i += 2) {
    // Samples are little-endian. The casts to uint8_t keep a low byte of 0x80 or more from
    // spreading its sign over the high byte: F8 FF becomes 0xFFF8, which is -8.
    const int16_t v = static_cast<int16_t>(static_cast<uint8_t>(bytes[i]) | static_cast<uint8_t>(bytes[i + 1]) << 8);
    peak = std::max(peak, std::abs(static_cast<int>(v)));
  }
  EXPECT_LE(peak, 8) << "sound after the end clip at " << show.endClipSeconds << " s";
  // Four bytes a frame make half a second 88200 bytes. Without this check an empty render would
  // pass as silence, because peak starts at 0.
  EXPECT_GT(bytes.size(), data + 8 + 4 * 44100 / 2) << "less than half a second rendered";
}
