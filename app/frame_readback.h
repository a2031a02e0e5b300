// Frame read-back of a capture: copies each finished frame out of the GL back buffer, BGRA
// (the framebuffer's own order, so the read is a copy), rows bottom-up.
//
// Usage: open(width, height, ring) once with the context current; read() after every frame's
// drawing; drain() at the end. Both hand finished frames, oldest first, to the sink.
//
// ring >= 2 reads through that many pixel-pack buffers in turn: read() only queues the copy of
// this frame and hands on the frame read ring - 1 frames ago, so a driver that copies into pack
// buffers asynchronously finishes frame N's copy while frame N + 1 is drawn. (Mesa's software
// rasteriser copies at once, inside the read call; there the gain is the writer thread's.)
// ring 0 is the plain order: glReadPixels into memory and the sink at once (the benchmark's
// comparison). Nothing is allocated after open().
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

class FrameReadback {
 public:
  // Receives one frame of width x height BGRA rows bottom-up; the pointer is valid during the
  // call. Returns false to stop (the reason stays with the sink).
  using Sink = bool (*)(void* user, const uint8_t* bgra);

  static constexpr int kMaxRing = 4;

  FrameReadback() = default;
  FrameReadback(const FrameReadback&) = delete;
  FrameReadback& operator=(const FrameReadback&) = delete;
  ~FrameReadback();  // frees the buffers; needs the context current when they were made

  // Prepares the buffers. ring is 0 or 2..kMaxRing. Falls back to ring 0 when the driver has
  // no pixel-pack buffers. Needs a current GL context. False with the reason.
  bool open(int width, int height, int ring, std::string* error);

  // Reads the frame just drawn (before the buffer swap) and hands on any frame now complete.
  bool read(Sink sink, void* user);

  // Hands on every frame still in flight, oldest first.
  bool drain(Sink sink, void* user);

  int ring() const { return ring_; }

 private:
  bool handOn(int slot, Sink sink, void* user);

  int width_ = 0, height_ = 0;
  size_t bytes_ = 0;
  int ring_ = 0;
  unsigned buffers_[kMaxRing] = {};
  int64_t queued_ = 0;    // frames whose copy was queued
  int64_t handedOn_ = 0;  // frames given to the sink
  uint8_t* plain_ = nullptr;  // ring 0: the frame in memory
};
