// Frame read-back through a ring of pixel-pack buffers (or plainly into memory).
#include "app/frame_readback.h"

#include <cstdlib>
#include <cstring>

#include "base/gl.h"
#include "platform/platform.h"

namespace {

// Buffer-object entry points, fetched once a context is current.
struct BufferEntryPoints {
  PFNGLGENBUFFERSPROC genBuffers = nullptr;
  PFNGLDELETEBUFFERSPROC deleteBuffers = nullptr;
  PFNGLBINDBUFFERPROC bindBuffer = nullptr;
  PFNGLBUFFERDATAPROC bufferData = nullptr;
  PFNGLMAPBUFFERPROC mapBuffer = nullptr;
  PFNGLUNMAPBUFFERPROC unmapBuffer = nullptr;

  // All six pointers must resolve. A partial set returns false, and open() then takes the plain
  // path.
  bool load() {
    genBuffers = reinterpret_cast<PFNGLGENBUFFERSPROC>(platform::glProcAddress("glGenBuffers"));
    deleteBuffers = reinterpret_cast<PFNGLDELETEBUFFERSPROC>(platform::glProcAddress("glDeleteBuffers"));
    bindBuffer = reinterpret_cast<PFNGLBINDBUFFERPROC>(platform::glProcAddress("glBindBuffer"));
    bufferData = reinterpret_cast<PFNGLBUFFERDATAPROC>(platform::glProcAddress("glBufferData"));
    mapBuffer = reinterpret_cast<PFNGLMAPBUFFERPROC>(platform::glProcAddress("glMapBuffer"));
    unmapBuffer = reinterpret_cast<PFNGLUNMAPBUFFERPROC>(platform::glProcAddress("glUnmapBuffer"));
    return genBuffers && deleteBuffers && bindBuffer && bufferData && mapBuffer && unmapBuffer;
  }
};
BufferEntryPoints gl;

void readInto(int width, int height, void* target) {
  // Rows are packed without padding, so a frame fills exactly width * height * 4 bytes, the size
  // open() computes.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadBuffer(GL_BACK);
  // BGRA is the framebuffer's own order: the read is a copy, not a conversion.
  glReadPixels(0, 0, width, height, GL_BGRA, GL_UNSIGNED_BYTE, target);
}

}  // namespace

FrameReadback::~FrameReadback() {
  // Without a window there is no context to delete the names in, so only the plain memory is
  // released.
  if (ring_ > 0 && gl.deleteBuffers && platform::hasGlWindow()) gl.deleteBuffers(ring_, buffers_);
  std::free(plain_);
}

bool FrameReadback::open(int width, int height, int ring, std::string* error) {
  if (width <= 0 || height <= 0 || ring < 0 || ring == 1 || ring > kMaxRing) {
    *error = "read-back needs a positive size and a ring of 0 or 2 to 4 buffers";
    return false;
  }
  width_ = width;
  height_ = height;
  // Widened before multiplying so the product is not formed in int; 1024 x 768 gives 3145728
  // bytes.
  bytes_ = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
  // From here a nonzero ring_ means every entry point in gl is loaded, which handOn() and read()
  // rely on without checking.
  ring_ = ring > 0 && gl.load() ? ring : 0;
  if (ring_ == 0) {
    plain_ = static_cast<uint8_t*>(std::malloc(bytes_));
    if (!plain_) {
      *error = "no memory for the read-back frame";
      return false;
    }
    return true;
  }
  gl.genBuffers(ring_, buffers_);
  for (int i = 0; i < ring_; ++i) {
    gl.bindBuffer(GL_PIXEL_PACK_BUFFER, buffers_[i]);
    gl.bufferData(GL_PIXEL_PACK_BUFFER, static_cast<GLsizeiptr>(bytes_), nullptr, GL_STREAM_READ);
  }
  // While a pack buffer stays bound, glReadPixels takes its pointer as an offset into that buffer,
  // so reads elsewhere into memory would go astray.
  gl.bindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  return true;
}

bool FrameReadback::handOn(int slot, Sink sink, void* user) {
  gl.bindBuffer(GL_PIXEL_PACK_BUFFER, buffers_[slot]);
  const void* pixels = gl.mapBuffer(GL_PIXEL_PACK_BUFFER, GL_READ_ONLY);
  // The sink runs while the buffer is mapped, since unmapping ends the pointer's validity. A
  // failed map skips the sink and reports false.
  bool ok = pixels != nullptr && sink(user, static_cast<const uint8_t*>(pixels));
  if (pixels) gl.unmapBuffer(GL_PIXEL_PACK_BUFFER);
  gl.bindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  // Counted even on failure, so a later drain() moves on to the next frame instead of repeating
  // this one.
  ++handedOn_;
  return ok;
}

bool FrameReadback::read(Sink sink, void* user) {
  if (ring_ == 0) {
    readInto(width_, height_, plain_);
    // Both counts advance together, so drain() finds nothing in flight in plain mode.
    ++queued_;
    ++handedOn_;
    return sink(user, plain_);
  }
  // With a ring of 3, frames 0 and 1 are only queued. Frame 2 goes to slot 2 and brings the
  // difference to 3, so slot 0 is handed on, just before frame 3 reuses it.
  gl.bindBuffer(GL_PIXEL_PACK_BUFFER, buffers_[queued_ % ring_]);
  readInto(width_, height_, nullptr);  // offset 0 into the bound buffer
  gl.bindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  ++queued_;
  // Keep one buffer free for the next frame, so a frame is handed on one frame after its read.
  if (queued_ - handedOn_ == ring_) return handOn(static_cast<int>(handedOn_ % ring_), sink, user);
  return true;
}

bool FrameReadback::drain(Sink sink, void* user) {
  while (handedOn_ < queued_)
    if (!handOn(static_cast<int>(handedOn_ % ring_), sink, user)) return false;
  return true;
}
