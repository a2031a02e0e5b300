// Extended module (XM, version 0x0104) in memory, its writer and a checked reader.
//
// The writer turns an XmModule into the exact byte layout of the format: the 336-byte song
// header with its 256-entry order table, packed patterns, instruments with their sample maps,
// envelopes and fade-out, and delta-encoded 8- or 16-bit sample data. Every byte written is a
// field the format defines; reserved bytes are written as zero. The reader is the writer's
// inverse and treats its input as outside data: every read is bounded by the buffer it comes
// from and a fault is answered with a message naming the byte offset.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace xm {

constexpr int kMaxChannels = 32;
constexpr int kMaxPatterns = 256;
constexpr int kMaxOrders = 256;
constexpr int kMaxRows = 256;
constexpr int kMaxInstruments = 128;
constexpr int kMaxSamples = 16;       // per instrument
constexpr int kMaxEnvelopePoints = 12;
constexpr int kNoteOff = 97;          // note column value of a key-off; 1..96 are C-0..B-7
constexpr int kMaxFadeout = 0xFFF;

// One pattern cell. Zero in every column means "nothing here".
struct Cell {
  uint8_t note = 0;        // 0 none, 1..96 notes, 97 key-off
  uint8_t instrument = 0;  // 0 none, 1..128
  uint8_t volume = 0;      // volume column byte: 0 none, 0x10..0x50 set volume 0..64, 0x60..0xFF commands
  uint8_t effect = 0;      // 0..35 (0-9, A-Z)
  uint8_t param = 0;
  bool operator==(const Cell&) const = default;
};

struct Pattern {
  int rows = 64;
  std::vector<Cell> cells;  // rows * channels, row-major
};

struct EnvelopePoint {
  uint16_t tick = 0;
  uint16_t value = 0;  // 0..64
  bool operator==(const EnvelopePoint&) const = default;
};

struct Envelope {
  std::vector<EnvelopePoint> points;  // up to 12, ticks strictly increasing, first at tick 0
  bool enabled = false;
  bool sustain = false;
  bool loop = false;
  uint8_t sustainPoint = 0, loopStart = 0, loopEnd = 0;
  bool operator==(const Envelope&) const = default;
};

enum class LoopType : uint8_t { None = 0, Forward = 1, PingPong = 2 };

struct Sample {
  std::string name;            // up to 22 characters
  std::vector<int16_t> data;   // frames; for 8-bit samples each value lies in -128..127
  bool sixteenBit = true;
  LoopType loop = LoopType::None;
  uint32_t loopStart = 0;      // in frames
  uint32_t loopLength = 0;     // in frames
  uint8_t volume = 64;         // 0..64
  int8_t finetune = 0;         // 1/128 semitone
  uint8_t panning = 128;       // 0..255
  int8_t relativeNote = 0;     // semitones added to the played note
  // Bytes of the sample header past its 40 defined ones, as read (players tell trackers apart
  // by such sizes, so a module that is read and written again keeps them).
  std::vector<uint8_t> headerTail;
  bool operator==(const Sample&) const = default;
};

struct Instrument {
  std::string name;                  // up to 22 characters
  std::array<uint8_t, 96> sampleMap{};  // sample index for each note
  Envelope volumeEnvelope, panningEnvelope;
  uint8_t vibratoType = 0, vibratoSweep = 0, vibratoDepth = 0, vibratoRate = 0;
  uint16_t fadeout = 0;              // 0..0xFFF
  std::vector<Sample> samples;       // 0..16
  // The header as another tracker wrote it: the bytes past its defined fields (29 without
  // samples, 241 with), and whether a size was read at all. A read module is written back with
  // the same header size, which players use to tell trackers apart and mix by. An instrument
  // made here has no tail and gets this writer's sizes (29, 263).
  std::vector<uint8_t> headerTail;
  bool headerAsRead = false;
  bool operator==(const Instrument&) const = default;
};

struct Module {
  std::string name;                  // up to 20 characters
  std::string trackerName = "xmwrite";
  int channels = 8;                  // even, 2..32
  uint16_t restart = 0;              // order index the song loops back to
  bool linearFrequencies = true;
  uint16_t speed = 6;                // ticks per row
  uint16_t tempo = 125;              // beats per minute; a tick lasts 2.5 / tempo seconds
  std::vector<uint8_t> orders;       // 1..256 pattern indices
  std::vector<Pattern> patterns;
  std::vector<Instrument> instruments;
};

// Packs rows * channels cells into the format's pattern data (a cell with all five columns is
// written whole, any other with a leading flag byte naming the columns that follow).
std::vector<uint8_t> packPattern(const std::vector<Cell>& cells);
// Unpacks exactly `cellCount` cells; false with a message when the data is short or overlong.
bool unpackPattern(const uint8_t* data, size_t size, size_t cellCount, std::vector<Cell>* cells,
                   std::string* error);

// Checks every field against the ranges of the format; "" when the module can be written.
std::string validate(const Module& m);
// Writes the module's bytes; empty with a message in *error when validate() fails.
std::vector<uint8_t> write(const Module& m, std::string* error);
// Reads a module written in this format; false with "offset N: fault" in *error otherwise.
bool read(const uint8_t* data, size_t size, Module* m, std::string* error);

// Song length in seconds for a module without tempo or speed changes:
// orders x rows x speed x 2.5 / tempo.
double plainDurationSeconds(const Module& m);

}  // namespace xm
