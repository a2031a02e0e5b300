// Image files: what PNG and JPEG decode to (the channel layout SOIL's upload expects), and every
// damaged, foreign or oversized file refused with its reason before any pixel is decoded.
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <png.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "project/image_file.h"
#include "tests/support/scratch.h"

namespace {

using Bytes = std::vector<unsigned char>;

// ---- PNG files made byte by byte ----

uint32_t crc32(const unsigned char* p, size_t n, uint32_t crc = 0) {
  // The inversion here and the one on return cancel when a result is passed back in as crc, so a
  // sum can go on over a second block. The default of 0 becomes the all-ones start value that PNG
  // asks for.
  crc = ~crc;
  for (size_t i = 0; i < n; ++i) {
    crc ^= p[i];
    // The subtraction turns the low bit into a mask, all ones when it is set and zero otherwise,
    // so the polynomial is applied only for a set bit and without a branch.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}
// PNG integers have their high byte first, so 258 is stored as 0, 0, 1, 2.
void put32(Bytes& b, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<unsigned char>(v >> s));
}
// The length counts the body alone, while the CRC covers the type and the body but not the length.
// The start of the type is kept as an index, since a pointer would dangle once the inserts make
// the vector grow.
void chunk(Bytes& b, const char* type, const Bytes& body) {
  put32(b, static_cast<uint32_t>(body.size()));
  const size_t at = b.size();
  b.insert(b.end(), type, type + 4);
  b.insert(b.end(), body.begin(), body.end());
  put32(b, crc32(b.data() + at, 4 + body.size()));
}
Bytes pngSignature() { return {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'}; }
// The body is 13 bytes: two sizes of 4 bytes, then depth, colour type, compression, filter and
// interlace. Nothing is checked here, so a test can ask for a width of 0 or a huge size.
Bytes ihdr(uint32_t w, uint32_t h, int depth, int colourType, int interlace = 0) {
  Bytes body;
  put32(body, w);
  put32(body, h);
  body.insert(body.end(), {static_cast<unsigned char>(depth), static_cast<unsigned char>(colourType), 0, 0,
                           static_cast<unsigned char>(interlace)});
  return body;
}
// A PNG holding only its header: enough to be judged by its size.
Bytes headerOnlyPng(uint32_t w, uint32_t h) {
  // The header chunk is well formed, CRC included, and no image data follows. A fault that names
  // the size therefore shows that it was judged from the header, before any pixel was needed.
  Bytes b = pngSignature();
  chunk(b, "IHDR", ihdr(w, h, 8, 2));
  return b;
}

// A whole PNG written by libpng from rows of the given layout.
struct PngSpec {
  // The colour type is libpng's constant and must agree with the depth and with the number of
  // bytes in pixels.
  int width, height, depth, colourType;
  Bytes pixels;  // rows as stored in the file
  // Three bytes, red, green and blue, for each entry.
  Bytes palette = {};
  // For a palette image, one alpha byte per entry, counted from entry 0.
  Bytes transparency = {};
  int interlace = PNG_INTERLACE_NONE;
};
// libpng's write callback. The io pointer is the vector that writePng registered, which must
// outlive the last write.
void appendToBytes(png_structp png, png_bytep data, png_size_t n) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + n);
}
Bytes writePng(const PngSpec& s) {
  Bytes out;
  // No error handlers are given and no jump point is set, so libpng would end the process on an
  // error. The specs must therefore describe valid images; damage is added to the bytes
  // afterwards.
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(png, &out, appendToBytes, nullptr);
  png_set_IHDR(png, info, s.width, s.height, s.depth, s.colourType, s.interlace, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  std::vector<png_color> palette;
  for (size_t i = 0; i + 2 < s.palette.size(); i += 3) palette.push_back({s.palette[i], s.palette[i + 1], s.palette[i + 2]});
  if (!palette.empty()) png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
  if (!s.transparency.empty())
    png_set_tRNS(png, info, s.transparency.data(), static_cast<int>(s.transparency.size()), nullptr);
  // The palette and transparency have to be set before this call, which writes them ahead of the
  // image data.
  png_write_info(png, info);
  // The row length follows from the bytes supplied, so packed depths need no arithmetic: the 2-bit
  // case has one byte for its row of four pixels. The byte count must be a multiple of the height.
  const size_t rowBytes = s.pixels.size() / s.height;
  std::vector<png_bytep> rows;
  for (int y = 0; y < s.height; ++y) rows.push_back(const_cast<png_bytep>(s.pixels.data() + y * rowBytes));
  // png_write_image runs all the passes of an interlaced file itself, so the interlaced spec gives
  // its rows in the ordinary order.
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// ---- JPEG files written by libjpeg ----

Bytes writeJpeg(int width, int height, int components, unsigned char value, bool progressive = false) {
  jpeg_compress_struct c{};
  jpeg_error_mgr err{};
  // The error manager is attached before the compressor is created, because creation can already
  // report through it.
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* mem = nullptr;
  unsigned long size = 0;
  // libjpeg allocates the output and may move it as it grows, so mem and size hold their final
  // values only after jpeg_finish_compress. The buffer is then the caller's, so it is copied out
  // and released with free.
  jpeg_mem_dest(&c, &mem, &size);
  c.image_width = width;
  c.image_height = height;
  c.input_components = components;
  c.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
  // The defaults are chosen from the input colour space, so that has to be set first. Quality and
  // progression change those defaults and so come after.
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 95, TRUE);
  if (progressive) jpeg_simple_progression(&c);
  jpeg_start_compress(&c, TRUE);
  Bytes row(static_cast<size_t>(width) * components, value);
  while (c.next_scanline < c.image_height) {
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  Bytes out(mem, mem + size);
  jpeg_destroy_compress(&c);
  std::free(mem);
  return out;
}
// The same JPEG with its frame header claiming another size.
Bytes withJpegSize(Bytes b, uint16_t w, uint16_t h) {
  // After the marker come two length bytes and one precision byte, so the height is at offsets 5
  // and 6 and the width at 7 and 8. 0xc0 marks a baseline frame and 0xc2 a progressive one. 60000
  // is 0xea60 and is written as ea, 60. The scan data stays as it was.
  for (size_t i = 0; i + 9 < b.size(); ++i) {
    if (b[i] == 0xff && (b[i + 1] == 0xc0 || b[i + 1] == 0xc2)) {
      b[i + 5] = h >> 8, b[i + 6] = h & 0xff, b[i + 7] = w >> 8, b[i + 8] = w & 0xff;
      return b;
    }
  }
  ADD_FAILURE() << "no frame header";
  return b;
}

bool decode(const Bytes& b, DecodedImage& image, std::string& why, int maxSide = 16384) {
  return decodeImage(b.data(), b.size(), maxSide, image, &why);
}

// The channel count follows the file: grey 1, grey with alpha 2, RGB 3, RGBA 4. A palette is
// expanded to 3 channels, or 4 when it has transparency. There the pixels 1, 0 pick entry 1 first,
// giving 200, 100, 50 with alpha 128, then entry 0 with alpha 255.
TEST(ImageDecode, PngLayoutsArriveAsSoilExpectsThem) {
  struct Case {
    const char* what;
    PngSpec spec;
    int channels;
    Bytes pixels;  // decoded, top row first
  };
  // 2 x 2 images; each row's pixels as in the file.
  const Case cases[] = {
      {"RGB", {2, 2, 8, PNG_COLOR_TYPE_RGB, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}}, 3,
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
      {"RGBA", {2, 1, 8, PNG_COLOR_TYPE_RGBA, {1, 2, 3, 4, 5, 6, 7, 8}}, 4, {1, 2, 3, 4, 5, 6, 7, 8}},
      {"grey", {2, 2, 8, PNG_COLOR_TYPE_GRAY, {0, 85, 170, 255}}, 1, {0, 85, 170, 255}},
      {"grey + alpha", {2, 1, 8, PNG_COLOR_TYPE_GRAY_ALPHA, {10, 20, 30, 40}}, 2, {10, 20, 30, 40}},
      // 2-bit grey: four pixels 0, 1, 2, 3 packed in one byte, widened to 0, 85, 170, 255.
      {"2-bit grey", {4, 1, 2, PNG_COLOR_TYPE_GRAY, {0x1b}}, 1, {0, 85, 170, 255}},
      {"palette", {2, 1, 8, PNG_COLOR_TYPE_PALETTE, {1, 0}, {9, 8, 7, 200, 100, 50}}, 3, {200, 100, 50, 9, 8, 7}},
      {"palette with transparency",
       {2, 1, 8, PNG_COLOR_TYPE_PALETTE, {1, 0}, {9, 8, 7, 200, 100, 50}, {255, 128}},
       4,
       {200, 100, 50, 128, 9, 8, 7, 255}},
      // 16-bit channels keep their high byte: 0x1234 -> 0x12.
      {"16-bit RGB", {1, 1, 16, PNG_COLOR_TYPE_RGB, {0x12, 0x34, 0xab, 0xcd, 0xff, 0x00}}, 3, {0x12, 0xab, 0xff}},
      {"interlaced", {3, 3, 8, PNG_COLOR_TYPE_GRAY, {1, 2, 3, 4, 5, 6, 7, 8, 9}, {}, {}, PNG_INTERLACE_ADAM7}, 1,
       {1, 2, 3, 4, 5, 6, 7, 8, 9}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DecodedImage image;
    std::string why;
    ASSERT_TRUE(decode(writePng(c.spec), image, why)) << why;
    EXPECT_EQ(image.width, c.spec.width);
    EXPECT_EQ(image.height, c.spec.height);
    EXPECT_EQ(image.channels, c.channels);
    // The whole vector is compared, so padding bytes at the end of a row would fail as surely as a
    // wrong value.
    EXPECT_EQ(image.pixels, c.pixels);
  }
}

TEST(ImageDecode, JpegGreyAndColour) {
  for (int components : {1, 3}) {
    for (bool progressive : {false, true}) {
      SCOPED_TRACE(std::to_string(components) + (progressive ? " progressive" : " baseline"));
      DecodedImage image;
      std::string why;
      ASSERT_TRUE(decode(writeJpeg(16, 8, components, 180, progressive), image, why)) << why;
      EXPECT_EQ(image.width, 16);
      EXPECT_EQ(image.height, 8);
      EXPECT_EQ(image.channels, components);
      // The size is asserted because the loop below would pass on an empty picture. For colour it
      // is 16 x 8 x 3 = 384 bytes.
      ASSERT_EQ(image.pixels.size(), 16u * 8 * components);
      // A flat picture survives the lossy coding within a step or two.
      for (unsigned char v : image.pixels) EXPECT_NEAR(v, 180, 2);
    }
  }
}

TEST(ImageDecode, RefusesForeignDamagedAndOversizedFiles) {
  const Bytes goodPng = writePng({4, 4, 8, PNG_COLOR_TYPE_RGB, Bytes(48, 7)});
  const Bytes goodJpeg = writeJpeg(8, 8, 3, 100);
  Bytes badCrc = goodPng;
  // Offset 29 is the first CRC byte: 8 bytes of signature, 8 of chunk length and type, then the 13
  // of the body.
  badCrc[8 + 8 + 13] ^= 1;  // the IHDR chunk's CRC
  // This header carries a correct CRC, so the width of 0 is the reason left for refusing it.
  Bytes zeroWidth = pngSignature();
  chunk(zeroWidth, "IHDR", ihdr(0, 4, 8, 2));
  Bytes noImageData = pngSignature();
  chunk(noImageData, "IHDR", ihdr(4, 4, 8, 2));
  chunk(noImageData, "IEND", {});
  struct Case {
    const char* what;
    Bytes bytes;
    const char* fault;
  };
  // The pixel cap of 67108864 is 8192 x 8192, and the side limit is judged before it: 60000 x
  // 60000 breaks both and reports the side, while 16000 x 16000 passes the side limit and meets
  // the cap. Where only a prefix such as PNG: is given, the test pins which decoder refused the
  // file and leaves the rest of the wording open.
  const Case cases[] = {
      {"empty file", {}, "not a PNG or JPEG image"},
      {"BMP", {'B', 'M', 0x36, 0, 0, 0, 0, 0, 0, 0, 0x36, 0, 0, 0, 40, 0, 0, 0, 0xff, 0xff, 0xff, 0x7f},
       "not a PNG or JPEG image"},
      // A TGA with a colour map type of 1 and no palette after the header.
      {"TGA", {0, 1, 1, 0, 0, 0, 1, 24, 0, 0, 0, 0, 4, 0, 4, 0, 8, 0}, "not a PNG or JPEG image"},
      {"PSD of 16 channels", {'8', 'B', 'P', 'S', 0, 1, 0, 0, 0, 0, 0, 0, 0, 16, 0, 0, 0, 4, 0, 0, 0, 4, 0, 8, 0, 3},
       "not a PNG or JPEG image"},
      {"Radiance", {'#', '?', 'R', 'A', 'D', 'I', 'A', 'N', 'C', 'E', '\n'}, "not a PNG or JPEG image"},
      {"DDS", {'D', 'D', 'S', ' ', 124, 0, 0, 0}, "not a PNG or JPEG image"},
      {"PNG signature only", pngSignature(), "PNG: "},
      {"PNG cut inside its image data", Bytes(goodPng.begin(), goodPng.end() - 20), "PNG: "},
      {"PNG with a bad CRC", badCrc, "PNG: "},
      {"PNG of zero width", zeroWidth, "PNG: "},
      {"PNG without image data", noImageData, "PNG: "},
      // 16384 x 16384 (a 783 KB file could hold it): within the side limit, above the pixel cap.
      {"PNG of 256 M pixels", headerOnlyPng(16384, 16384), "is 16384 x 16384 pixels, more than 67108864"},
      {"PNG wider than a texture", headerOnlyPng(16385, 1), "a side above the largest texture (16384)"},
      {"PNG of 2^31 - 1 rows", headerOnlyPng(1, 0x7fffffff), "a side above the largest texture"},
      {"JPEG cut short", Bytes(goodJpeg.begin(), goodJpeg.begin() + goodJpeg.size() / 2), "JPEG: "},
      {"JPEG header only", Bytes(goodJpeg.begin(), goodJpeg.begin() + 3), "JPEG: "},
      {"JPEG of 60000 x 60000", withJpegSize(goodJpeg, 60000, 60000), "a side above the largest texture"},
      {"JPEG of 16000 x 16000", withJpegSize(goodJpeg, 16000, 16000), "more than 67108864"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DecodedImage image;
    std::string why;
    EXPECT_FALSE(decode(c.bytes, image, why));
    EXPECT_NE(why.find(c.fault), std::string::npos) << why;
    // A refused file must leave no partly decoded pixels for a caller to upload.
    EXPECT_TRUE(image.pixels.empty());
  }
  // The side limit is the caller's (the context's largest texture).
  DecodedImage image;
  std::string why;
  // The limit is inclusive: a 4 x 4 image is refused at 3 and accepted at 4. The same image object
  // is reused after the failure, so a refusal must leave it fit for another decode.
  EXPECT_FALSE(decode(goodPng, image, why, 3));
  EXPECT_NE(why.find("is 4 x 4 pixels, a side above the largest texture (3)"), std::string::npos) << why;
  EXPECT_TRUE(decode(goodPng, image, why, 4)) << why;
}

// Opening a FIFO for reading normally waits for a writer, and /dev/zero never ends. Either would
// hang a decoder that simply opened the path and read to the end, so the kind of file has to be
// settled first.
TEST(ImageDecode, FilesThatAreNotRegularAreRefusedWithoutBlocking) {
  const std::string dir = testfs::scratchPath("image_dir.png");
  const std::string fifo = testfs::scratchPath("image_fifo.png");
  ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    std::string path;
    const char* fault;
  };
  const Case cases[] = {{dir, "is a directory"},
                        {fifo, "is not a regular file"},
                        {"/dev/zero", "is not a regular file"},
                        {testfs::scratchPath("no_such.png"), "cannot open: No such file or directory"}};
  for (const Case& c : cases) {
    DecodedImage image;
    std::string why;
    EXPECT_FALSE(decodeImageFile(c.path.c_str(), 16384, image, &why));
    // The reason is compared whole and holds no path. The caller adds the file name, as the
    // texture loader does in its own messages.
    EXPECT_EQ(why, c.fault) << c.path;
  }
}

}  // namespace
