// The compiled show the player runs: the embedded default show, or one read from a folder.
//
// A compiled show folder holds data/ (asset list, description files, texts, images, module),
// project.words (the project stream) and models.words (the model count, then the model table),
// both little-endian 32-bit words.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The show's module, relative to the show's folder.
constexpr const char* kShowModulePath = "data/kelvo[r]ama.xm";

struct ShowStreams {
  std::vector<int32_t> project;
  std::vector<int32_t> modelTable;
  int32_t modelCount = 0;
};

// The streams compiled into the player.
ShowStreams embeddedShow();

// Reads the two stream files of a compiled show folder. False with a message naming the file
// and the fault (missing, unreadable, not a whole number of words, too large, bad model count).
bool readShowStreams(const std::string& dir, ShowStreams& streams, std::string* error);

// Reads a whole file of little-endian 32-bit words, at most maxWords.
bool readWordFile(const std::string& path, size_t maxWords, std::vector<int32_t>& words, std::string* error);
