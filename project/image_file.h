// Image files: PNG and JPEG only, recognised by their first bytes (never by their name), decoded
// by libpng and libjpeg, and uploaded through SOIL with the flags the show has always used.
//
// Sizes are checked from the header before any pixel is decoded: a side above the context's
// largest texture, or more than kMaxImagePixels pixels, is refused. Decoded rows run top first,
// 8 bits a channel, with the channel count of the file (1 grey, 2 grey + alpha, 3 RGB, 4 RGBA),
// which is what SOIL's own loader handed to its upload.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr int64_t kMaxImagePixels = 64ll * 1024 * 1024;
// Larger files are refused before they are read (a 64 M pixel image compresses far below it).
constexpr size_t kMaxImageFileBytes = 256u * 1024 * 1024;

struct DecodedImage {
  std::vector<unsigned char> pixels;
  int width = 0;
  int height = 0;
  int channels = 0;
};

// Decodes an image held in memory. False with the fault ("not a PNG or JPEG image", "PNG: ...",
// "JPEG: ...", "is W x H pixels, more than ...") when it is not a whole, valid PNG or JPEG of at
// most maxSide a side and kMaxImagePixels pixels. Pure.
bool decodeImage(const unsigned char* data, size_t size, int maxSide, DecodedImage& image, std::string* why);

// Reads and decodes a file: as decodeImage, and also refuses what is not a regular file.
bool decodeImageFile(const char* path, int maxSide, DecodedImage& image, std::string* why);

// Decodes the file and uploads it into a new texture with SOIL (rescaled to power-of-two sides,
// mipmaps built; the texture is left bound). 0 with the fault in why when the file is refused.
// Needs a current GL context.
unsigned int loadImageTexture(const char* path, std::string* why);
// The same as loadImageTexture for a file's bytes held in memory.
unsigned int loadImageTextureFromMemory(const unsigned char* data, size_t size, std::string* why);

// Uploads decoded pixels (rows top first, channels 1 to 4) as loadImageTexture does. 0 with the
// fault in why. Needs a current GL context.
unsigned int uploadImageTexture(const unsigned char* pixels, int width, int height, int channels, std::string* why);
