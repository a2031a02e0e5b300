// PNG through libpng, JPEG through libjpeg; both report faults by longjmp, so each decoder's
// setjmp sits in a function that keeps all of its state in a record owned by its caller.
#include "project/image_file.h"

// clang-format off
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <png.h>
#include <jpeglib.h>
#include <SOIL.h>
// clang-format on

#include "base/gl.h"
#include "base/input_file.h"

namespace {

// SOIL flags: rescale to power-of-two sides, build mipmaps, take DDS files as stored (no DDS
// reaches SOIL any more; the value is kept as the show always passed it).
constexpr unsigned kSoilFlags = 67;
// libjpeg reads a progressive file scan by scan; real files have a dozen, a crafted one can ask
// for thousands over the same pixels.
constexpr int kMaxJpegScans = 256;

const unsigned char kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
const unsigned char kJpegSignature[3] = {0xff, 0xd8, 0xff};

std::string sizeFault(uint32_t w, uint32_t h, int maxSide) {
  char text[160];
  if (w == 0 || h == 0) {
    std::snprintf(text, sizeof text, "is %u x %u pixels (empty)", w, h);
  } else if (w > static_cast<uint32_t>(maxSide) || h > static_cast<uint32_t>(maxSide)) {
    std::snprintf(text, sizeof text, "is %u x %u pixels, a side above the largest texture (%d)", w, h, maxSide);
  } else if (static_cast<uint64_t>(w) * h > static_cast<uint64_t>(kMaxImagePixels)) {
    std::snprintf(text, sizeof text, "is %u x %u pixels, more than %lld", w, h,
                  static_cast<long long>(kMaxImagePixels));
  } else {
    return {};
  }
  return text;
}

// ---- PNG ----

struct PngDecode {
  const unsigned char* data = nullptr;
  size_t size = 0;
  size_t pos = 0;
  int maxSide = 0;
  png_structp png = nullptr;
  png_infop info = nullptr;
  std::vector<png_bytep> rows;
  std::string fault;
  DecodedImage* image = nullptr;
};

void pngRead(png_structp png, png_bytep out, png_size_t n) {
  auto* d = static_cast<PngDecode*>(png_get_io_ptr(png));
  if (n > d->size - d->pos) png_error(png, "file ends early");
  std::memcpy(out, d->data + d->pos, n);
  d->pos += n;
}

void pngError(png_structp png, png_const_charp message) {
  auto* d = static_cast<PngDecode*>(png_get_error_ptr(png));
  if (d->fault.empty()) d->fault = message;
  png_longjmp(png, 1);
}

void pngWarning(png_structp, png_const_charp) {}

// All state lives in d, so nothing of this frame is left indeterminate by the longjmp.
bool runPng(PngDecode& d) {
  if (setjmp(png_jmpbuf(d.png))) return false;
  png_set_read_fn(d.png, &d, pngRead);
  // The sides are checked below with the context's own limit and the pixel cap.
  png_set_user_limits(d.png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
  png_read_info(d.png, d.info);
  const png_uint_32 w = png_get_image_width(d.png, d.info);
  const png_uint_32 h = png_get_image_height(d.png, d.info);
  d.fault = sizeFault(w, h, d.maxSide);
  if (!d.fault.empty()) return false;
  png_set_expand(d.png);    // palette to RGB, grey below 8 bits to 8, transparency to alpha
  png_set_strip_16(d.png);  // 16-bit channels keep their high byte
  png_set_interlace_handling(d.png);
  png_read_update_info(d.png, d.info);
  const int channels = png_get_channels(d.png, d.info);
  if (channels < 1 || channels > 4 || png_get_rowbytes(d.png, d.info) != static_cast<size_t>(w) * channels) {
    d.fault = "unexpected pixel layout";
    return false;
  }
  DecodedImage& image = *d.image;
  image.pixels.resize(static_cast<size_t>(w) * h * channels);
  d.rows.resize(h);
  for (png_uint_32 y = 0; y < h; ++y) d.rows[y] = image.pixels.data() + static_cast<size_t>(y) * w * channels;
  png_read_image(d.png, d.rows.data());
  png_read_end(d.png, nullptr);
  image.width = static_cast<int>(w);
  image.height = static_cast<int>(h);
  image.channels = channels;
  return true;
}

uint32_t bigEndian32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 | p[3];
}

bool decodePng(const unsigned char* data, size_t size, int maxSide, DecodedImage& image, std::string* why) {
  // The header chunk comes first: its sides are judged before libpng reads on.
  if (size >= 24 && std::memcmp(data + 12, "IHDR", 4) == 0) {
    const std::string fault = sizeFault(bigEndian32(data + 16), bigEndian32(data + 20), maxSide);
    if (!fault.empty() && bigEndian32(data + 16) != 0 && bigEndian32(data + 20) != 0) {
      if (why) *why = fault;
      return false;
    }
  }
  PngDecode d;
  d.data = data;
  d.size = size;
  d.pos = sizeof kPngSignature;
  d.maxSide = maxSide;
  d.image = &image;
  d.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &d, pngError, pngWarning);
  if (d.png) d.info = png_create_info_struct(d.png);
  if (!d.png || !d.info) {
    png_destroy_read_struct(&d.png, &d.info, nullptr);
    if (why) *why = "PNG: out of memory";
    return false;
  }
  png_set_sig_bytes(d.png, sizeof kPngSignature);
  const bool ok = runPng(d);
  png_destroy_read_struct(&d.png, &d.info, nullptr);
  if (!ok) {
    image = DecodedImage{};
    if (why) *why = d.fault.rfind("is ", 0) == 0 ? d.fault : "PNG: " + d.fault;
  }
  return ok;
}

// ---- JPEG ----

struct JpegDecode {
  jpeg_decompress_struct cinfo{};
  jpeg_error_mgr errors{};
  jpeg_progress_mgr progress{};
  std::jmp_buf jump{};
  std::string fault;
  int maxSide = 0;
  DecodedImage* image = nullptr;
};

JpegDecode* jpegState(j_common_ptr cinfo) { return static_cast<JpegDecode*>(cinfo->client_data); }

void jpegFail(j_common_ptr cinfo) {
  JpegDecode* d = jpegState(cinfo);
  if (d->fault.empty()) {
    char text[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, text);
    d->fault = text;
  }
  std::longjmp(d->jump, 1);
}

// A warning means damaged data that libjpeg would paper over (a cut file is filled with grey):
// refuse it like an error.
void jpegMessage(j_common_ptr cinfo, int level) {
  if (level < 0) jpegFail(cinfo);
}

void jpegProgress(j_common_ptr cinfo) {
  auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
  if (d->input_scan_number > kMaxJpegScans) {
    jpegState(cinfo)->fault = "more than " + std::to_string(kMaxJpegScans) + " scans";
    std::longjmp(jpegState(cinfo)->jump, 1);
  }
}

bool runJpeg(JpegDecode& d, const unsigned char* data, size_t size) {
  if (setjmp(d.jump)) return false;
  jpeg_create_decompress(&d.cinfo);
  d.cinfo.progress = &d.progress;
  jpeg_mem_src(&d.cinfo, data, static_cast<unsigned long>(size));
  jpeg_read_header(&d.cinfo, TRUE);
  d.fault = sizeFault(d.cinfo.image_width, d.cinfo.image_height, d.maxSide);
  if (!d.fault.empty()) return false;
  int channels = 3;
  switch (d.cinfo.jpeg_color_space) {
    case JCS_GRAYSCALE:
      d.cinfo.out_color_space = JCS_GRAYSCALE;
      channels = 1;
      break;
    case JCS_YCbCr:
    case JCS_RGB:
      d.cinfo.out_color_space = JCS_RGB;
      break;
    default:
      d.fault = "colour space other than grey, RGB or YCbCr (CMYK?)";
      return false;
  }
  jpeg_start_decompress(&d.cinfo);
  if (d.cinfo.output_components != channels) {
    d.fault = "unexpected pixel layout";
    return false;
  }
  const size_t w = d.cinfo.output_width, h = d.cinfo.output_height;
  DecodedImage& image = *d.image;
  image.pixels.resize(w * h * channels);
  while (d.cinfo.output_scanline < d.cinfo.output_height) {
    JSAMPROW row = image.pixels.data() + static_cast<size_t>(d.cinfo.output_scanline) * w * channels;
    if (jpeg_read_scanlines(&d.cinfo, &row, 1) != 1) {
      d.fault = "file ends early";
      return false;
    }
  }
  jpeg_finish_decompress(&d.cinfo);
  image.width = static_cast<int>(w);
  image.height = static_cast<int>(h);
  image.channels = channels;
  return true;
}

bool decodeJpeg(const unsigned char* data, size_t size, int maxSide, DecodedImage& image, std::string* why) {
  JpegDecode d;
  d.maxSide = maxSide;
  d.image = &image;
  d.cinfo.err = jpeg_std_error(&d.errors);
  d.errors.error_exit = jpegFail;
  d.errors.emit_message = jpegMessage;
  d.cinfo.client_data = &d;
  d.progress.progress_monitor = jpegProgress;
  const bool ok = runJpeg(d, data, size);
  jpeg_destroy_decompress(&d.cinfo);
  if (!ok) {
    image = DecodedImage{};
    if (why) *why = d.fault.rfind("is ", 0) == 0 ? d.fault : "JPEG: " + d.fault;
  }
  return ok;
}

}  // namespace

bool decodeImage(const unsigned char* data, size_t size, int maxSide, DecodedImage& image, std::string* why) {
  image = DecodedImage{};
  if (size >= sizeof kPngSignature && std::memcmp(data, kPngSignature, sizeof kPngSignature) == 0)
    return decodePng(data, size, maxSide, image, why);
  if (size >= sizeof kJpegSignature && std::memcmp(data, kJpegSignature, sizeof kJpegSignature) == 0)
    return decodeJpeg(data, size, maxSide, image, why);
  if (why) *why = "not a PNG or JPEG image";
  return false;
}

bool decodeImageFile(const char* path, int maxSide, DecodedImage& image, std::string* why) {
  std::vector<unsigned char> bytes;
  if (!inputfile::readRegular(path, kMaxImageFileBytes, bytes, why)) return false;
  return decodeImage(bytes.data(), bytes.size(), maxSide, image, why);
}

namespace {
GLint largestTextureSide() {
  GLint maxSide = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSide);
  return maxSide > 0 ? maxSide : 1024;
}

unsigned int uploadDecoded(const DecodedImage& image, std::string* why) {
  return uploadImageTexture(image.pixels.data(), image.width, image.height, image.channels, why);
}
}  // namespace

unsigned int uploadImageTexture(const unsigned char* pixels, int width, int height, int channels, std::string* why) {
  const unsigned int texture = SOIL_create_OGL_texture(pixels, width, height, channels, SOIL_CREATE_NEW_ID, kSoilFlags);
  if (texture == 0 && why) *why = std::string("upload failed: ") + SOIL_last_result();
  return texture;
}

unsigned int loadImageTexture(const char* path, std::string* why) {
  DecodedImage image;
  if (!decodeImageFile(path, largestTextureSide(), image, why)) return 0;
  return uploadDecoded(image, why);
}

unsigned int loadImageTextureFromMemory(const unsigned char* data, size_t size, std::string* why) {
  DecodedImage image;
  if (!decodeImage(data, size, largestTextureSide(), image, why)) return 0;
  return uploadDecoded(image, why);
}
