// Comparing two compiled shows: which parts of a loaded show have to be made again so that it
// equals a new compile of its source.
//
// Usage: snapshotShow(compiled) reads every file the compiled show names (images, music) into
// memory; keep the snapshot of what is loaded; after the next compile, diffShows(loaded, next)
// says which steps make them equal: the project stream, single texture slots or the whole
// texture pass, single models, the music. Pure: no GL, no tables; safe on a worker thread.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "compiler/compile.h"

namespace showc {

// One entry of the asset list as the player loads it.
struct SnapshotTexture {
  std::string fileName;              // list name: a description file (x.eax) or an image (x.png)
  std::vector<unsigned char> bytes;  // the description file, or the image file's contents
  bool picture = false;              // an image painted from a description: bytes are the description
  std::vector<std::string> texts;    // the texts its text layers draw, in layer order
};

struct ShowSnapshot {
  std::vector<int32_t> project;
  std::vector<std::vector<int32_t>> models;  // each model's words (input meshes included)
  std::vector<SnapshotTexture> textures;
  std::vector<std::string> texts;
  std::string musicPath;                     // "" none
  std::vector<unsigned char> music;          // the module file's contents
};

// Largest image or module file a snapshot reads; a larger file is a fault, not an allocation.
constexpr size_t kMaxSnapshotFileBytes = 256u * 1024u * 1024u;

// Reads the images and the music of a compiled show and splits its model table. False with
// "file: fault" when a file cannot be read or the model table is malformed.
bool snapshotShow(const CompiledShow& show, ShowSnapshot& out, std::string* error);

// The steps that turn the loaded show into the next one, smallest first.
struct ShowChanges {
  bool project = false;       // stream words differ: reset the tables, load the stream
  bool texts = false;         // the texts table differs: install it before making textures
  bool allTextures = false;   // the list's length or order (its names) differ: the whole pass
  std::vector<int> textures;  // otherwise the slots whose bytes or drawn texts differ
  bool modelCount = false;    // the number of models differs
  std::vector<int> models;    // models whose words differ, or that are new
  bool music = false;         // the module differs (contents, or present against absent)

  bool any() const {
    return project || texts || allTextures || !textures.empty() || modelCount || !models.empty() || music;
  }
};

ShowChanges diffShows(const ShowSnapshot& loaded, const ShowSnapshot& next);

// The texts a description's text layers draw, in layer order ("" for an index without a text).
// Reads only within the words; a malformed description gives what was read before the fault.
std::vector<std::string> textsDrawnBy(const std::vector<unsigned char>& description,
                                      const std::vector<std::string>& texts);

// Little-endian bytes of description words, as the description file holds them.
std::vector<unsigned char> descriptionBytes(const std::vector<int32_t>& words);

}  // namespace showc
