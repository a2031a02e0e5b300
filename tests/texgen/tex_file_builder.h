// Builds texture description files word by word for the texgen and asset tests.
#pragma once
#include <cstdint>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

namespace texfile {

inline uint32_t floatWord(float f) {
  uint32_t w;
  std::memcpy(&w, &f, sizeof w);
  return w;
}

struct Builder {
  std::vector<uint32_t> words;

  // Header word, size exponent and layer count N (records 1..N-1 follow).
  Builder(int32_t exponent, int32_t layerCount) { words = {0x1234u, uint32_t(exponent), uint32_t(layerCount)}; }
  Builder& layer(int32_t op, std::initializer_list<float> params) {
    words.push_back(uint32_t(params.size()));
    words.push_back(uint32_t(op));
    for (float p : params) words.push_back(floatWord(p));
    return *this;
  }
  Builder& word(uint32_t w) {
    words.push_back(w);
    return *this;
  }
  Builder& noGrids() {
    words.insert(words.end(), 10, 0u);
    return *this;
  }
  std::vector<unsigned char> bytes() const {
    std::vector<unsigned char> out(words.size() * 4);
    for (size_t i = 0; i < words.size(); ++i)
      for (int b = 0; b < 4; ++b) out[4 * i + b] = static_cast<unsigned char>(words[i] >> (8 * b));
    return out;
  }
  void write(const std::string& path) const {
    const std::vector<unsigned char> b = bytes();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
  }
};

}  // namespace texfile
