/*
 * Renders a module to a 16-bit stereo WAV file in blocks of at most 4096 frames, so the sample
 * buffer stays the same size for any length. exportWav checks the size limit, opens the module and
 * then the output, discards the lead-in, and writes the header before the samples. The header can
 * come first because the caller fixes the frame count, and render pads with silence to meet it.
 */
#include "audio/wav_export.h"

#include <libopenmpt/libopenmpt.h>

#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "audio/module_file.h"
#include "audio/music_player.h"  // MusicSampleRate

static_assert(std::endian::native == std::endian::little, "WAV samples are little-endian");

namespace {

constexpr int kChannels = 2;
constexpr int kBytesPerFrame = kChannels * 2;
constexpr size_t kChunkFrames = 4096;
// The cap keeps 36 + dataBytes within 32 bits; at 4 bytes a frame it allows 1073741814 frames,
// about 6 hours 45 minutes.
constexpr int64_t kMaxDataBytes = 0xFFFFFFFFLL - 36;  // the RIFF size field is 32 bits

// Low byte first: 44100 is 0xAC44, so as four bytes it goes out as 44 AC 00 00.
void putLe(std::vector<unsigned char>& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

std::vector<unsigned char> wavHeader(uint32_t dataBytes) {
  std::vector<unsigned char> h;
  const auto tag = [&h](const char* t) { h.insert(h.end(), t, t + 4); };
  tag("RIFF");
  // The size leaves out the first 8 bytes: 4 for WAVE, 24 for the format chunk and 8 for the data
  // chunk's head make 36.
  putLe(h, 36 + dataBytes, 4);
  tag("WAVE");
  tag("fmt ");
  putLe(h, 16, 4);                                    // PCM format chunk size
  putLe(h, 1, 2);                                     // PCM
  putLe(h, kChannels, 2);
  putLe(h, MusicSampleRate, 4);
  putLe(h, MusicSampleRate * kBytesPerFrame, 4);      // bytes per second
  putLe(h, kBytesPerFrame, 2);                        // block align
  putLe(h, 16, 2);                                    // bits per sample
  tag("data");
  putLe(h, dataBytes, 4);
  return h;
}

// Renders count frames into buf (silence past an end that a looping module never reaches).
void render(openmpt_module* module, int16_t* buf, size_t count) {
  size_t done = 0;
  while (done < count) {
    const size_t n = openmpt_module_read_interleaved_stereo(module, MusicSampleRate, count - done,
                                                            buf + kChannels * done);
    if (n == 0) break;
    done += n;
  }
  std::memset(buf + kChannels * done, 0, (count - done) * kBytesPerFrame);
}

}  // namespace

int64_t audioFramesForVideo(int64_t frames, int fps) {
  // Adding half the divisor before dividing rounds halves up: 1 frame at 24 fps is 1837.5, and
  // 88224 / 48 gives 1838. fps must not be 0.
  return (frames * MusicSampleRate * 2 + fps) / (2 * static_cast<int64_t>(fps));
}

bool exportWav(const char* modulePath, const char* wavPath, double fromSeconds, int64_t sampleFrames,
               std::string* error) {
  if (sampleFrames < 0 || sampleFrames * kBytesPerFrame > kMaxDataBytes) {
    *error = std::string(wavPath) + ": audio too long for a WAV file";
    return false;
  }
  int code = 0;
  std::string why;
  openmpt_module* module = openModuleFile(modulePath, &code, &why);
  if (!module) {
    *error = std::string(modulePath) + ": " + why;
    return false;
  }
  FILE* out = std::fopen(wavPath, "wb");
  if (!out) {
    *error = std::string(wavPath) + ": " + std::strerror(errno);
    openmpt_module_destroy(module);
    return false;
  }
  std::vector<int16_t> buf(kChunkFrames * kChannels);
  // Rendering from the top and dropping the lead-in gives the exact start sample; a seek would
  // snap to a row.
  int64_t skip = std::llround(std::fmax(fromSeconds, 0.0) * MusicSampleRate);
  // The module keeps its own read position, so each discarded block moves it on: 1.0 second is ten
  // blocks of 4096 and one of 3140.
  while (skip > 0) {
    const size_t n = skip < static_cast<int64_t>(kChunkFrames) ? static_cast<size_t>(skip) : kChunkFrames;
    render(module, buf.data(), n);
    skip -= static_cast<int64_t>(n);
  }
  const std::vector<unsigned char> header = wavHeader(static_cast<uint32_t>(sampleFrames * kBytesPerFrame));
  bool ok = std::fwrite(header.data(), 1, header.size(), out) == header.size();
  for (int64_t left = sampleFrames; ok && left > 0;) {
    const size_t n = left < static_cast<int64_t>(kChunkFrames) ? static_cast<size_t>(left) : kChunkFrames;
    render(module, buf.data(), n);
    // Samples go out in host order, which is the file's order (asserted below).
    ok = std::fwrite(buf.data(), kBytesPerFrame, n, out) == n;
    left -= static_cast<int64_t>(n);
  }
  // fclose flushes what stdio still buffers, so a full disk may show only here; it runs even after
  // a failed write.
  if (std::fclose(out) != 0) ok = false;
  openmpt_module_destroy(module);
  if (!ok) *error = std::string(wavPath) + ": write failed";
  return ok;
}
