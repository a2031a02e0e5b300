/*
 * Turns a Module into the bytes of an extended module and builds one back from such bytes. write()
 * runs validate() first and then appends the song header, patterns and instruments through one
 * growing Out buffer, whose narrowing casts rely on the ranges that validate() has checked. read()
 * walks the same sequence with an In cursor, which keeps the first fault and makes later reads
 * give zero, so a run of fields can be read before the failure is tested. Tails of instrument and
 * sample headers travel with the in-memory objects, so their sizes survive a round trip. The cell
 * packing and the sample deltas each exist as a matching pair, and both halves must change
 * together.
 */
#include "tools/xmwriter/xm_module.h"

#include <cstring>

namespace xm {
namespace {

constexpr char kMagic[] = "Extended Module: ";  // 17 bytes
constexpr uint16_t kVersion = 0x0104;
// The sum is 4 bytes for this size field, 16 for the eight 16-bit fields after it and 256 for the
// order table. read() takes this as the minimum and steps over whatever a longer header holds.
constexpr uint32_t kHeaderSize = 276;            // from its own offset (60) to the end of the order table
constexpr uint32_t kPatternHeaderSize = 9;
constexpr uint32_t kInstrumentHeaderSize = 263;  // with samples; the tail after the fade-out is reserved (zero)
constexpr uint32_t kInstrumentHeaderShort = 29;  // without samples
// The sum is 29 bytes up to the sample count, 4 for the sample header size, 96 for the note map, 2
// x 48 for envelope points, 14 single bytes and 2 for the fade-out: 241. The reserved tail of a
// header made here is therefore 263 - 241 = 22 bytes.
constexpr uint32_t kInstrumentFields = 241;      // the defined fields of a header with samples
constexpr uint32_t kSampleHeaderSize = 40;

// ---- writing ----

struct Out {
  // The buffer's length doubles as the write position, so writeInstrument can measure how much of
  // a header it has produced.
  std::vector<uint8_t> b;
  // Keeps just the low 8 bits, so a value out of range would be cut without notice; the ranges are
  // checked beforehand in validate().
  void u8(unsigned v) { b.push_back(uint8_t(v)); }
  // Low byte first: 0x0104 goes out as 04 01. In::u16 and In::u32 put the bytes together in the
  // same order.
  void u16(unsigned v) { u8(v & 0xFF); u8(v >> 8); }
  void u32(uint32_t v) { u16(v & 0xFFFF); u16(v >> 16); }
  void text(const std::string& s, size_t n) {  // fixed field, zero padded
    for (size_t i = 0; i < n; ++i) u8(i < s.size() ? uint8_t(s[i]) : 0);
  }
  void zeros(size_t n) { b.insert(b.end(), n, 0); }
};

// The table has a fixed 12 slots of 4 bytes, 48 bytes in all, whatever the number of points.
// Unused slots are zero, and the real count is written separately after both tables.
void writeEnvelopePoints(Out& o, const Envelope& e) {
  for (int i = 0; i < kMaxEnvelopePoints; ++i) {
    EnvelopePoint p = i < int(e.points.size()) ? e.points[i] : EnvelopePoint{};
    o.u16(p.tick);
    o.u16(p.value);
  }
}

unsigned envelopeType(const Envelope& e) {
  return (e.enabled ? 1u : 0u) | (e.sustain ? 2u : 0u) | (e.loop ? 4u : 0u);
}

uint32_t frameBytes(const Sample& s) { return s.sixteenBit ? 2 : 1; }

// Each value is stored as its difference from the previous one, starting from 0, and the cast lets
// the difference wrap. In 8 bits, 127 followed by -128 gives -255, stored as 0x01; the reader adds
// 1 to 127 and wraps to -128 again. 16-bit data does the same modulo 65536: 300 followed by -50 is
// stored as 0xFEA2.
void writeSampleData(Out& o, const Sample& s) {
  int prev = 0;
  for (int16_t v : s.data) {
    int d = v - prev;
    prev = v;
    if (s.sixteenBit) o.u16(uint16_t(d));
    else o.u8(uint8_t(d));
  }
}

void writeInstrument(Out& o, const Instrument& in) {
  const size_t start = o.b.size();
  const uint32_t fields = in.samples.empty() ? kInstrumentHeaderShort : kInstrumentFields;
  // The size counts from its own first byte. A header kept from a read module gets its defined
  // fields plus its tail, so 241 fields and a 10-byte tail give 251; otherwise one of the two
  // fixed sizes is used. It must equal the bytes written below, because a reader jumps by it to
  // find what follows.
  const uint32_t headerSize = in.headerAsRead ? fields + uint32_t(in.headerTail.size())
                              : in.samples.empty() ? kInstrumentHeaderShort
                                                   : kInstrumentHeaderSize;
  o.u32(headerSize);
  o.text(in.name, 22);
  o.u8(0);  // instrument type: always 0
  o.u16(unsigned(in.samples.size()));
  // Without samples the header stops after the sample count: the map, envelopes, vibrato and
  // fade-out are not stored, so any values set there are lost when the module is written.
  if (in.samples.empty()) {
    o.b.insert(o.b.end(), in.headerTail.begin(), in.headerTail.end());
    return;
  }
  // Every sample header of an instrument has one size; a read one keeps its tail.
  o.u32(kSampleHeaderSize + uint32_t(in.samples.front().headerTail.size()));
  for (uint8_t s : in.sampleMap) o.u8(s);
  writeEnvelopePoints(o, in.volumeEnvelope);
  writeEnvelopePoints(o, in.panningEnvelope);
  o.u8(unsigned(in.volumeEnvelope.points.size()));
  o.u8(unsigned(in.panningEnvelope.points.size()));
  o.u8(in.volumeEnvelope.sustainPoint);
  o.u8(in.volumeEnvelope.loopStart);
  o.u8(in.volumeEnvelope.loopEnd);
  o.u8(in.panningEnvelope.sustainPoint);
  o.u8(in.panningEnvelope.loopStart);
  o.u8(in.panningEnvelope.loopEnd);
  o.u8(envelopeType(in.volumeEnvelope));
  o.u8(envelopeType(in.panningEnvelope));
  o.u8(in.vibratoType);
  o.u8(in.vibratoSweep);
  o.u8(in.vibratoDepth);
  o.u8(in.vibratoRate);
  o.u16(in.fadeout);
  // At this point 241 bytes have been written since start, so a header made here is filled with 22
  // zeros to reach 263.
  if (in.headerAsRead) o.b.insert(o.b.end(), in.headerTail.begin(), in.headerTail.end());
  else o.zeros(kInstrumentHeaderSize - (o.b.size() - start));  // reserved
  for (const Sample& s : in.samples) {
    const uint32_t fb = frameBytes(s);
    const bool looped = s.loop != LoopType::None;
    // Lengths are held in frames but stored in bytes: a 16-bit loop starting at frame 100 is
    // written as 200. The limits in checkSample keep these products within 32 bits. Loop fields of
    // an unlooped sample are written as zero, and the reader clears them too.
    o.u32(uint32_t(s.data.size()) * fb);
    o.u32(looped ? s.loopStart * fb : 0);
    o.u32(looped ? s.loopLength * fb : 0);
    o.u8(s.volume);
    o.u8(uint8_t(s.finetune));
    // The loop type takes the low two bits and 0x10 marks 16-bit data, so a forward-looped 16-bit
    // sample gives 0x11.
    o.u8(unsigned(s.loop) | (s.sixteenBit ? 0x10u : 0u));
    o.u8(s.panning);
    o.u8(uint8_t(s.relativeNote));
    o.u8(0);  // reserved: 0 = plain delta-encoded data
    o.text(s.name, 22);
    o.b.insert(o.b.end(), s.headerTail.begin(), s.headerTail.end());
  }
  // Sample data follows only after all the headers of the instrument, hence the second loop;
  // readInstrument makes its two passes in the same order.
  for (const Sample& s : in.samples) writeSampleData(o, s);
}

// Returns the first fault found, with what as its prefix, or an empty string. The point rules
// apply to a disabled envelope as well, because its points are still written.
std::string checkEnvelope(const Envelope& e, const std::string& what) {
  if (e.points.size() > size_t(kMaxEnvelopePoints)) return what + ": more than 12 points";
  if (e.enabled && e.points.empty()) return what + ": enabled without points";
  for (size_t i = 0; i < e.points.size(); ++i) {
    if (e.points[i].value > 64) return what + ": point value above 64";
    if (i == 0 && e.points[i].tick != 0) return what + ": first point not at tick 0";
    if (i > 0 && e.points[i].tick <= e.points[i - 1].tick) return what + ": ticks not increasing";
  }
  // With no points, n is 0 and any sustain or loop index is refused. A loop that starts and ends
  // on the same point is accepted.
  const size_t n = e.points.size();
  if (e.sustain && e.sustainPoint >= n) return what + ": sustain point out of range";
  if (e.loop && (e.loopStart > e.loopEnd || e.loopEnd >= n)) return what + ": loop out of range";
  return "";
}

std::string checkSample(const Sample& s, const std::string& what) {
  if (s.name.size() > 22) return what + ": name longer than 22 characters";
  if (s.volume > 64) return what + ": volume above 64";
  if (unsigned(s.loop) > 2) return what + ": unknown loop type";
  // At two bytes a frame this limit gives 0x7FFFFFFE bytes, which fits the 32-bit length field.
  if (s.data.size() > 0x3FFFFFFF) return what + ": too long";
  // Only the low byte of an 8-bit difference is stored, so a value such as 200 would come back as
  // -56.
  if (!s.sixteenBit)
    for (int16_t v : s.data)
      if (v < -128 || v > 127) return what + ": 8-bit sample value out of range";
  if (s.loop != LoopType::None) {
    if (s.loopLength == 0) return what + ": empty loop";
    // The sum is made in 64 bits; in 32 bits a large start and length could wrap round to a small
    // number and pass.
    if (uint64_t(s.loopStart) + s.loopLength > s.data.size()) return what + ": loop past the end";
  }
  return "";
}

// ---- reading ----

struct In {
  const uint8_t* d;
  size_t size;
  size_t pos = 0;
  std::string* error;
  bool failed = false;
  bool need(size_t n) {
    if (failed) return false;
    // Comparing with the bytes left, rather than testing pos + n, avoids overflow for a huge n. It
    // depends on pos never passing size, so code that sets pos directly must have checked the
    // distance first.
    if (n > size - pos) {
      fail("data ends early");
      return false;
    }
    return true;
  }
  // Only the first message is kept, since later faults are often just results of it. The offset is
  // where the cursor stands when the fault is noticed, which may be after the faulty field.
  void fail(const std::string& msg) {
    if (!failed && error) *error = "offset " + std::to_string(pos) + ": " + msg;
    failed = true;
  }
  unsigned u8() { return need(1) ? d[pos++] : 0; }
  // The low byte is read in a statement of its own because the operands of | have no fixed order
  // of evaluation. u32 does the same with its low half.
  unsigned u16() { unsigned lo = u8(); return lo | (u8() << 8); }
  uint32_t u32() { uint32_t lo = u16(); return lo | (uint32_t(u16()) << 16); }
  std::string text(size_t n) {
    if (!need(n)) return "";
    std::string s(reinterpret_cast<const char*>(d + pos), n);
    pos += n;
    // Cuts the field at its first zero byte. Anything after that byte is dropped and becomes zero
    // padding when the name is written again.
    s.resize(strnlen(s.c_str(), n));
    return s;
  }
  void skip(size_t n) { if (need(n)) pos += n; }
};

void readEnvelopePoints(In& in, std::array<EnvelopePoint, kMaxEnvelopePoints>* pts) {
  for (auto& p : *pts) {
    p.tick = uint16_t(in.u16());
    p.value = uint16_t(in.u16());
  }
}

// Runs after both point tables and all the index bytes have been read, because the counts and type
// flags come later in the header. The count is checked before it is used to step through the
// 12-entry array. A fault is reported through in.failed, which the caller tests afterwards.
void finishEnvelope(In& in, Envelope* e, const std::array<EnvelopePoint, kMaxEnvelopePoints>& pts,
                    unsigned count, unsigned type) {
  if (count > unsigned(kMaxEnvelopePoints)) return in.fail("more than 12 envelope points");
  e->points.assign(pts.begin(), pts.begin() + count);
  e->enabled = type & 1;
  e->sustain = type & 2;
  e->loop = type & 4;
}

bool readInstrument(In& in, Instrument* ins) {
  const size_t start = in.pos;
  const uint32_t headerSize = in.u32();
  ins->name = in.text(22);
  in.u8();  // type
  const unsigned sampleCount = in.u16();
  if (in.failed) return false;
  if (sampleCount > unsigned(kMaxSamples)) return in.fail("more than 16 samples"), false;
  // A header in this writer's own layout reads back as one made here.
  ins->headerAsRead = headerSize != (sampleCount == 0 ? kInstrumentHeaderShort : kInstrumentHeaderSize);
  if (sampleCount == 0) {
    if (headerSize < kInstrumentHeaderShort) return in.fail("instrument header too short"), false;
    // Sets the cursor to the end of the 29 defined bytes, so the tail is measured from there. For
    // a 40-byte header, 11 bytes are kept.
    in.pos = start + kInstrumentHeaderShort;
    if (!in.need(headerSize - kInstrumentHeaderShort)) return false;
    ins->headerTail.assign(in.d + in.pos, in.d + start + headerSize);
    in.pos = start + headerSize;
    return true;  // (a 29-byte header has no tail, and reads back as one made here)
  }
  // Besides refusing a short header, this keeps the unsigned subtraction of kInstrumentFields
  // further down from wrapping.
  if (headerSize < kInstrumentFields) return in.fail("instrument header too short"), false;
  const uint32_t sampleHeaderSize = in.u32();
  if (sampleHeaderSize < kSampleHeaderSize) return in.fail("sample header too short"), false;
  for (auto& s : ins->sampleMap) s = uint8_t(in.u8());
  std::array<EnvelopePoint, kMaxEnvelopePoints> vol{}, pan{};
  readEnvelopePoints(in, &vol);
  readEnvelopePoints(in, &pan);
  const unsigned volCount = in.u8(), panCount = in.u8();
  ins->volumeEnvelope.sustainPoint = uint8_t(in.u8());
  ins->volumeEnvelope.loopStart = uint8_t(in.u8());
  ins->volumeEnvelope.loopEnd = uint8_t(in.u8());
  ins->panningEnvelope.sustainPoint = uint8_t(in.u8());
  ins->panningEnvelope.loopStart = uint8_t(in.u8());
  ins->panningEnvelope.loopEnd = uint8_t(in.u8());
  const unsigned volType = in.u8(), panType = in.u8();
  finishEnvelope(in, &ins->volumeEnvelope, vol, volCount, volType);
  finishEnvelope(in, &ins->panningEnvelope, pan, panCount, panType);
  ins->vibratoType = uint8_t(in.u8());
  ins->vibratoSweep = uint8_t(in.u8());
  ins->vibratoDepth = uint8_t(in.u8());
  ins->vibratoRate = uint8_t(in.u8());
  ins->fadeout = uint16_t(in.u16());
  if (in.failed) return false;
  if (!in.need(headerSize - kInstrumentFields)) return false;
  ins->headerTail.assign(in.d + in.pos, in.d + start + headerSize);
  in.pos = start + headerSize;
  // A header of 263 bytes counts as one made here only if its tail is all zeros. Any other byte
  // marks it as read, so that the tail is written back. The zero tail is cleared because
  // validate() refuses a tail on a header not marked as read, and the writer makes those zeros
  // itself.
  if (!ins->headerAsRead) {
    for (uint8_t b : ins->headerTail) ins->headerAsRead |= b != 0;
    if (!ins->headerAsRead) ins->headerTail.clear();
  }
  // The headers of all samples come before the first data byte, so each length in bytes is held
  // here until the second pass.
  std::vector<uint32_t> byteLengths(sampleCount);
  ins->samples.resize(sampleCount);
  for (unsigned i = 0; i < sampleCount; ++i) {
    const size_t sampleStart = in.pos;
    Sample& s = ins->samples[i];
    const uint32_t length = in.u32(), loopStart = in.u32(), loopLength = in.u32();
    s.volume = uint8_t(in.u8());
    s.finetune = int8_t(in.u8());
    const unsigned type = in.u8();
    s.panning = uint8_t(in.u8());
    s.relativeNote = int8_t(in.u8());
    const unsigned packing = in.u8();
    s.name = in.text(22);
    if (in.failed) return false;
    if (packing == 0xAD)
      return in.fail("sample \"" + s.name + "\" is stored in the 4-bit ADPCM form, which this reader does not read"), false;
    if (packing != 0) return in.fail("sample \"" + s.name + "\" has unknown packing " + std::to_string(packing)), false;
    if ((type & 3) == 3) return in.fail("unknown loop type"), false;
    s.loop = LoopType(type & 3);
    s.sixteenBit = type & 0x10;
    const uint32_t fb = s.sixteenBit ? 2 : 1;
    // Byte counts are about to be halved for 16-bit data; a length of 7 would lose a byte and is
    // refused instead.
    if (length % fb || loopStart % fb || loopLength % fb) return in.fail("odd 16-bit sample length"), false;
    s.loopStart = s.loop == LoopType::None ? 0 : loopStart / fb;
    s.loopLength = s.loop == LoopType::None ? 0 : loopLength / fb;
    byteLengths[i] = length;
    // The 40 defined bytes are consumed by now, and the earlier minimum check keeps this
    // difference from going below zero.
    if (!in.need(sampleHeaderSize - kSampleHeaderSize)) return false;
    s.headerTail.assign(in.d + in.pos, in.d + sampleStart + sampleHeaderSize);
    in.pos = sampleStart + sampleHeaderSize;
  }
  for (unsigned i = 0; i < sampleCount; ++i) {
    Sample& s = ins->samples[i];
    // Comes before the resize, so a header claiming far more data than the buffer holds fails
    // without memory being requested for it.
    if (!in.need(byteLengths[i])) return false;
    const uint32_t frames = byteLengths[i] / (s.sixteenBit ? 2 : 1);
    s.data.resize(frames);
    const uint8_t* bytes = in.d + in.pos;  // need() above holds every byte read here
    in.pos += byteLengths[i];
    if (s.sixteenBit) {
      // The running sum is unsigned and cut to 16 bits at each step, which undoes the wrapped
      // differences of writeSampleData. The 8-bit branch needs an 8-bit sum for the same reason,
      // with the sign restored by the int8_t cast.
      uint16_t acc = 0;
      for (uint32_t f = 0; f < frames; ++f) {
        acc = uint16_t(acc + (bytes[2 * f] | bytes[2 * f + 1] << 8));
        s.data[f] = int16_t(acc);
      }
    } else {
      uint8_t acc = 0;
      for (uint32_t f = 0; f < frames; ++f) {
        acc = uint8_t(acc + bytes[f]);
        s.data[f] = int8_t(acc);
      }
    }
    if (s.loop != LoopType::None && uint64_t(s.loopStart) + s.loopLength > frames)
      return in.fail("sample loop past the end"), false;
  }
  return !in.failed;
}

}  // namespace

namespace {
// Appends the packed cells to out (the layout packPattern documents).
void packInto(const std::vector<Cell>& cells, std::vector<uint8_t>& out) {
  // Bits 0 to 4 of the flag byte stand for the five columns in order. Note 49 with instrument 1
  // and nothing else gives flags 3 and the bytes 83 31 01 in hex; an empty cell is the single byte
  // 0x80. A whole cell has no flag byte, so its note must stay below 0x80, which validate()
  // ensures for modules being written.
  for (const Cell& c : cells) {
    const uint8_t cols[5] = {c.note, c.instrument, c.volume, c.effect, c.param};
    unsigned flags = 0;
    for (int i = 0; i < 5; ++i)
      if (cols[i]) flags |= 1u << i;
    if (flags == 0x1F) {
      out.insert(out.end(), cols, cols + 5);  // whole cell; a note below 0x80 marks it
      continue;
    }
    out.push_back(uint8_t(0x80 | flags));
    for (int i = 0; i < 5; ++i)
      if (flags & (1u << i)) out.push_back(cols[i]);
  }
}

// The size packInto gives, without making the bytes: 5 for a whole cell, else the flag byte and
// one byte per column that is not zero.
size_t packedSize(const std::vector<Cell>& cells) {
  size_t n = 0;
  for (const Cell& c : cells) {
    const unsigned used = (c.note != 0) + (c.instrument != 0) + (c.volume != 0) + (c.effect != 0) + (c.param != 0);
    // Must agree with packInto, as write() stores this number ahead of the data. Four used columns
    // take 1 + 4 = 5 bytes, the same as a whole cell.
    n += used == 5 ? 5 : 1 + used;
  }
  return n;
}
}  // namespace

std::vector<uint8_t> packPattern(const std::vector<Cell>& cells) {
  std::vector<uint8_t> out;
  packInto(cells, out);
  return out;
}

bool unpackPattern(const uint8_t* data, size_t size, size_t cellCount, std::vector<Cell>* cells,
                   std::string* error) {
  cells->assign(cellCount, Cell{});
  size_t pos = 0;
  auto fail = [&](const char* msg) {
    if (error) *error = "pattern data offset " + std::to_string(pos) + ": " + msg;
    return false;
  };
  // The cells were already filled with defaults above, so a pattern without data comes out empty
  // at its full size.
  if (size == 0) return true;  // an empty pattern may be stored without data
  for (size_t i = 0; i < cellCount; ++i) {
    if (pos >= size) return fail("data ends before the last cell");
    uint8_t cols[5] = {};
    unsigned flags = 0x1F;
    // A byte with the top bit set is consumed as flags. Otherwise it is left in place, since it is
    // the note of a whole cell, and all five columns are read from it on.
    if (data[pos] & 0x80) flags = data[pos++] & 0x1F;
    for (int k = 0; k < 5; ++k) {
      if (!(flags & (1u << k))) continue;
      if (pos >= size) return fail("data ends inside a cell");
      cols[k] = data[pos++];
    }
    (*cells)[i] = Cell{cols[0], cols[1], cols[2], cols[3], cols[4]};
  }
  // Leftover bytes mean that the row or channel count does not match the data, so the cells found
  // may be in the wrong places.
  if (pos != size) return fail("data left after the last cell");
  return true;
}

// Returns at the first fault. The order of checks matters: the channel count and the pattern list
// are checked before cells and orders are compared with them.
std::string validate(const Module& m) {
  if (m.name.size() > 20) return "module name longer than 20 characters";
  if (m.trackerName.size() > 20) return "tracker name longer than 20 characters";
  // Trackers of the format mix channels in pairs: the count is even.
  if (m.channels < 2 || m.channels > kMaxChannels || m.channels % 2) return "channel count not an even number in 2..32";
  if (m.orders.empty() || m.orders.size() > size_t(kMaxOrders)) return "order count not in 1..256";
  if (m.patterns.empty() || m.patterns.size() > size_t(kMaxPatterns)) return "pattern count not in 1..256";
  if (m.instruments.size() > size_t(kMaxInstruments)) return "more than 128 instruments";
  if (m.restart >= m.orders.size()) return "restart position past the song";
  if (m.speed < 1 || m.speed > 31) return "speed not in 1..31";
  if (m.tempo < 32 || m.tempo > 255) return "tempo not in 32..255";
  for (size_t i = 0; i < m.orders.size(); ++i)
    if (m.orders[i] >= m.patterns.size()) return "order " + std::to_string(i) + " names a missing pattern";
  for (size_t p = 0; p < m.patterns.size(); ++p) {
    const Pattern& pat = m.patterns[p];
    const std::string what = "pattern " + std::to_string(p);
    if (pat.rows < 1 || pat.rows > kMaxRows) return what + ": row count not in 1..256";
    if (pat.cells.size() != size_t(pat.rows) * size_t(m.channels)) return what + ": cell count is not rows x channels";
    for (const Cell& c : pat.cells) {
      if (c.note > kNoteOff) return what + ": note above 97";
      if (c.instrument > m.instruments.size()) return what + ": cell names a missing instrument";
      // Allowed are 0, 0x10 to 0x50 and 0x60 upwards: 0x50 sets volume 64, while 0x51 is refused.
      if (c.volume != 0 && (c.volume < 0x10 || (c.volume > 0x50 && c.volume < 0x60))) return what + ": undefined volume column value";
      if (c.effect > 35) return what + ": effect above Z";
    }
    if (packedSize(pat.cells) > 0xFFFF) return what + ": packed data longer than 65535 bytes";
  }
  for (size_t i = 0; i < m.instruments.size(); ++i) {
    const Instrument& in = m.instruments[i];
    const std::string what = "instrument " + std::to_string(i + 1);
    if (in.name.size() > 22) return what + ": name longer than 22 characters";
    if (in.samples.size() > size_t(kMaxSamples)) return what + ": more than 16 samples";
    if (in.fadeout > kMaxFadeout) return what + ": fade-out above 0xFFF";
    if (in.vibratoType > 3) return what + ": unknown vibrato type";
    // The map matters only when there are samples, as it is not written otherwise. All 96 entries
    // must then be valid, including those for notes the song does not play.
    for (uint8_t s : in.sampleMap)
      if (!in.samples.empty() && s >= in.samples.size()) return what + ": sample map names a missing sample";
    if (!in.headerAsRead && !in.headerTail.empty()) return what + ": header tail without a header size";
    if (in.headerTail.size() > 0xFFFF) return what + ": header longer than 65535 bytes";
    // An instrument stores a single size for all its sample headers, taken from the first sample,
    // so tails of unequal length could not be located again.
    for (const Sample& s : in.samples)
      if (s.headerTail.size() != in.samples.front().headerTail.size() || s.headerTail.size() > 0xFFFF)
        return what + ": its samples' headers differ in size";
    std::string e = checkEnvelope(in.volumeEnvelope, what + " volume envelope");
    if (e.empty()) e = checkEnvelope(in.panningEnvelope, what + " panning envelope");
    for (size_t s = 0; e.empty() && s < in.samples.size(); ++s)
      e = checkSample(in.samples[s], what + " sample " + std::to_string(s));
    if (!e.empty()) return e;
  }
  return "";
}

std::vector<uint8_t> write(const Module& m, std::string* error) {
  std::string fault = validate(m);
  if (!fault.empty()) {
    if (error) *error = fault;
    return {};
  }
  Out o;
  o.text(kMagic, 17);
  o.text(m.name, 20);
  o.u8(0x1A);
  o.text(m.trackerName, 20);
  o.u16(kVersion);
  o.u32(kHeaderSize);
  o.u16(unsigned(m.orders.size()));
  o.u16(m.restart);
  o.u16(unsigned(m.channels));
  o.u16(unsigned(m.patterns.size()));
  o.u16(unsigned(m.instruments.size()));
  o.u16(m.linearFrequencies ? 1 : 0);
  o.u16(m.speed);
  o.u16(m.tempo);
  // The table is 256 bytes long whatever the song length; entries past the song are zero.
  for (int i = 0; i < kMaxOrders; ++i) o.u8(i < int(m.orders.size()) ? m.orders[i] : 0);
  for (const Pattern& p : m.patterns) {
    o.u32(kPatternHeaderSize);
    o.u8(0);  // packing type: always 0
    o.u16(unsigned(p.rows));
    o.u16(unsigned(packedSize(p.cells)));
    packInto(p.cells, o.b);
  }
  for (const Instrument& in : m.instruments) writeInstrument(o, in);
  // The move is explicit because o.b is a member of a local object, which a plain return would
  // copy.
  return std::move(o.b);
}

bool read(const uint8_t* data, size_t size, Module* m, std::string* error) {
  // The output module is reset before parsing, so after a failure it holds whatever had been read
  // up to that point, not its earlier contents.
  In in{data, size, 0, error};
  *m = Module{};
  if (in.text(17) != kMagic) return in.fail("not an extended module"), false;
  m->name = in.text(20);
  if (in.u8() != 0x1A) return in.fail("missing 0x1A after the name"), false;
  m->trackerName = in.text(20);
  if (in.u16() != kVersion) return in.fail("version is not 0x0104"), false;
  const size_t headerStart = in.pos;
  const uint32_t headerSize = in.u32();
  const unsigned songLength = in.u16();
  m->restart = uint16_t(in.u16());
  m->channels = int(in.u16());
  const unsigned patternCount = in.u16(), instrumentCount = in.u16();
  m->linearFrequencies = in.u16() & 1;
  m->speed = uint16_t(in.u16());
  m->tempo = uint16_t(in.u16());
  if (in.failed) return false;
  if (headerSize < 20 + unsigned(kMaxOrders)) return in.fail("song header too short"), false;
  if (songLength < 1 || songLength > unsigned(kMaxOrders)) return in.fail("song length not in 1..256"), false;
  if (m->channels < 1 || m->channels > kMaxChannels) return in.fail("channel count not in 1..32"), false;
  if (patternCount > unsigned(kMaxPatterns)) return in.fail("more than 256 patterns"), false;
  if (instrumentCount > unsigned(kMaxInstruments)) return in.fail("more than 128 instruments"), false;
  for (unsigned i = 0; i < unsigned(kMaxOrders); ++i) {
    const unsigned o = in.u8();
    // Entries past the song length are read but neither checked nor kept, so unused slots may hold
    // any value.
    if (i < songLength && o >= patternCount) return in.fail("order " + std::to_string(i) + " names a missing pattern"), false;
    if (i < songLength) m->orders.push_back(uint8_t(o));
  }
  // Goes back to the size field and moves by the stated size, so the patterns are found even when
  // the header is longer than 276 bytes.
  in.pos = headerStart;
  in.skip(headerSize);
  m->patterns.resize(patternCount);
  for (unsigned p = 0; p < patternCount && !in.failed; ++p) {
    const size_t start = in.pos;
    const uint32_t len = in.u32();
    const unsigned packing = in.u8();
    const unsigned rows = in.u16();
    const unsigned packedSize = in.u16();
    if (in.failed) return false;
    if (len < kPatternHeaderSize) return in.fail("pattern header too short"), false;
    if (packing != 0) return in.fail("unknown pattern packing"), false;
    if (rows < 1 || rows > unsigned(kMaxRows)) return in.fail("row count not in 1..256"), false;
    // The stated length counts from the start of the pattern header, so extra header bytes are
    // stepped over in the same way.
    in.pos = start;
    in.skip(len);
    if (!in.need(packedSize)) return false;
    m->patterns[p].rows = int(rows);
    std::string e;
    // The cursor still stands at the start of the packed data here, so a message carries two
    // offsets: that of the data in the file and that of the fault within it.
    if (!unpackPattern(data + in.pos, packedSize, size_t(rows) * m->channels, &m->patterns[p].cells, &e))
      return in.fail(e), false;
    in.pos += packedSize;
  }
  m->instruments.resize(instrumentCount);
  for (unsigned i = 0; i < instrumentCount && !in.failed; ++i)
    if (!readInstrument(in, &m->instruments[i])) return false;
  // Bytes after the last instrument are ignored, unlike leftovers within a pattern.
  return !in.failed;
}

double plainDurationSeconds(const Module& m) {
  double ticks = 0;
  for (uint8_t o : m.orders) ticks += double(m.patterns.at(o).rows) * m.speed;
  return ticks * 2.5 / m.tempo;
}

}  // namespace xm
