// Asset list and texture slots: reads the list of textures, makes every texture (generated ones
// first, then all uploads and image loads) and builds every model of a model table.
//
// Asset list: whitespace-separated tokens: a header word, the count N (0..64), N names (paths
// relative to the working directory, under 512 characters), a closing word. An entry's position
// is its texture slot. A name whose last character is 'x' and third-to-last 'e' (sky.eax) is a
// texture description file; every other name is an image loaded through SOIL. The texts of the
// text operation are read from "texts.txt" in the list's folder, one a line, when it exists.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr int kMaxAssetNameLength = 511;

struct AssetList {
  int32_t count = 0;
  std::string names[64];
};

// A model table: models back to back, each its word count W then its W words.
struct ModelTableView {
  const int32_t* words = nullptr;
  size_t wordCount = 0;
  int32_t modelCount = 0;
};

// True for texture description file names (last character 'x', third-to-last 'e').
bool isTextureDescriptionName(const char* name);

// Reads and checks the asset list. False with a message naming the file and the fault when it
// cannot be opened, ends early, has a count outside 0..64 or a name of 512 characters or more.
bool readAssetList(const char* listPath, AssetList& list, std::string* error);

// The texts file beside the asset list: the list's folder + "texts.txt".
std::string textsPathFor(const char* listPath);

// Both texture passes: work textures, one generateTexture per description file (layer table
// cleared before each), work textures deleted, then the uploads and image loads in list order
// into textureSlot. A file that cannot be made keeps a blank texture, an image that cannot be
// loaded keeps slot 0; both are reported on stderr. Needs a current GL context, glExt and
// texOpPrograms.
void makeAssetTextures(const AssetList& list);

// Walks the table's counts: every model's word count within what is left, and nothing after the
// last model. False with the fault and its word offset (offsets counted from firstWord, where
// the table starts in its file): "model 3 has 900 words at word 57, 12 left", "ends before
// model 5 of 9 (word 211)", "40 words after the last model (word 300)".
bool checkModelTable(const ModelTableView& models, size_t firstWord, std::string* error);

// Copies the model count, writes "\nMODELZ" (with traceOutput on), then builds every model from its own copy of its
// words (kept for the life of the process). A table whose counts run past its words stops the
// loop at that model with a message; the models before it are built. Needs a current GL context.
void buildModels(const ModelTableView& models);

// Called between textures and between models: the player's check for a stop signal, so a long
// load ends promptly when asked (it may not return). None by default.
void setAssetLoadCheck(void (*check)());

// The whole load: the list, the texts, both texture passes, the models. False (nothing made)
// when the list is unusable; the caller stops the show with the message.
bool loadAssets(const char* listPath, const ModelTableView& models, std::string* error);

// ---------------------------------------------------------------------------------------------
// Making one thing again, for an edit session that changes a loaded show. Every entry point
// counts what it makes in buildCounts (project/build_counts.h), as the load does.

// One asset held in memory: its list name (which says description file or image) and the bytes
// of that file.
struct AssetData {
  std::string name;
  std::vector<unsigned char> bytes;
  bool picture = false;  // bytes are a description whose painting is loaded as the PNG of it would be
};

// Makes texture slot `slot` again the way the load makes it: for a description file, work textures
// made, the file generated, the work textures deleted and the pixels uploaded; for an image, the
// bytes loaded through SOIL. The slot's previous texture is replaced only when the new one was
// made; otherwise it stays and false comes back with the fault naming the asset. Needs a current
// GL context, glExt and texOpPrograms.
bool remakeTextureSlot(int slot, const AssetData& asset, std::string* error);

// The whole texture pass again, for a list whose length or order changed: every description
// checked and every image decoded first, so a fault leaves every slot as it was (false, with the
// fault); then work textures, every description generated, work textures deleted, every slot
// replaced in list order, and slots past the new list emptied. Needs what remakeTextureSlot needs.
bool remakeAllTextures(const std::vector<AssetData>& assets, std::string* error);

// Builds model `index` again from its words (copied and kept, as the load keeps them): display
// list and surface triangles. Words that fault leave the model as it was: false, with the mesh
// builder's message naming the model and the record. Needs a current GL context.
bool remakeModel(int32_t index, const int32_t* words, int32_t wordCount, std::string* error);

// A texture of a show held in memory (a show compiled in the player) rather than in data/.
struct MemoryAsset {
  enum Kind { Description, Image, Picture };
  Kind kind = Description;
  std::string name;                            // names the texture in messages
  std::string imagePath;                       // Image: the file to load
  const std::vector<int32_t>* words = nullptr; // Description, Picture: the description's words
};

// Both texture passes over assets held in memory, slot i for assets[i] (at most 64): descriptions
// are painted and uploaded as makeAssetTextures does; images load from their files through SOIL;
// a picture is painted and then loaded exactly as the PNG a build paints of it would be. Needs
// what makeAssetTextures needs.
void makeMemoryAssetTextures(const MemoryAsset* assets, int count);
