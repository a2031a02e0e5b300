// Module writer: byte layout, pattern packing, checked reading and validation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "tools/xmwriter/xm_module.h"

namespace {

// Reads two bytes with the low one first. There is no bounds check, so the caller must know that
// at + 1 lies inside the vector.
uint16_t u16At(const std::vector<uint8_t>& b, size_t at) { return uint16_t(b[at] | (b[at + 1] << 8)); }
// The upper half is widened to uint32_t before the shift, because a uint16_t would promote to int
// and a value such as 0x8000 would not fit after moving up 16 bits.
uint32_t u32At(const std::vector<uint8_t>& b, size_t at) { return u16At(b, at) | (uint32_t(u16At(b, at + 2)) << 16); }

// Deterministic cell generator covering every column combination.
struct Lcg {
  // The whole state, so a failure reported with its seed can be replayed exactly.
  uint32_t s;
  unsigned next(unsigned n) {
    // Unsigned arithmetic wraps modulo 2^32, which the recurrence relies on.
    s = s * 1664525u + 1013904223u;
    // The low eight bits are dropped because they repeat quickly: with an odd multiplier and an
    // odd increment the lowest bit simply alternates. n must not be zero.
    return (s >> 8) % n;
  }
};

// Five mask bits decide independently which columns are filled, so all 32 combinations can occur.
// Each filled column gets a nonzero value, since zero is how an empty column looks to the packer.
// instruments must be at least 1, or the modulo in next() divides by zero.
xm::Cell randomCell(Lcg& r, int instruments) {
  xm::Cell c;
  const unsigned mask = r.next(32);
  if (mask & 1) c.note = uint8_t(1 + r.next(97));
  if (mask & 2) c.instrument = uint8_t(1 + r.next(unsigned(instruments)));
  // Yields 0x10..0x50 or 0x60..0xFF and skips the gap between them, where the writer refuses
  // values (0x55 is tested below). The condition draws first, then just one branch draws again, so
  // the sequence stays reproducible.
  if (mask & 4) c.volume = uint8_t(r.next(2) ? 0x10 + r.next(65) : 0x60 + r.next(0xA0));
  if (mask & 8) c.effect = uint8_t(1 + r.next(35));
  if (mask & 16) c.param = uint8_t(1 + r.next(255));
  return c;
}

// Samples are held as int16_t at either width, so data for a narrow sample must already lie in
// -128..127; the writer refuses 128 there.
xm::Sample sample(std::vector<int16_t> data, bool sixteen) {
  xm::Sample s;
  s.name = sixteen ? "wide" : "narrow";
  s.data = std::move(data);
  s.sixteenBit = sixteen;
  return s;
}

// Two patterns of generated cells, two instruments (16- and 8-bit samples, envelopes).
xm::Module generatedModule(uint32_t seed) {
  // Everything random comes from this one generator, so equal seeds give equal modules. The tests
  // below also depend on the fixed counts here: 3 orders, 2 patterns, 2 instruments.
  Lcg r{seed};
  xm::Module m;
  m.name = "generated";
  // Must be even: the writer refuses an odd channel count.
  m.channels = 6;
  m.speed = 5;
  m.tempo = 140;
  // Has to stay below the number of orders; 3 would already be refused.
  m.restart = 1;
  m.orders = {0, 1, 0};
  for (int rows : {64, 17}) {
    xm::Pattern p;
    p.rows = rows;
    // Cells are stored row by row, and the writer insists on exactly rows * channels of them: 384
    // for the first pattern and 102 for the second.
    for (int i = 0; i < rows * m.channels; ++i) p.cells.push_back(randomCell(r, 2));
    m.patterns.push_back(p);
  }
  xm::Instrument a;
  a.name = "a";
  a.samples.push_back(sample({0, 1000, -32768, 32767, -5, 7}, true));
  a.samples[0].loop = xm::LoopType::Forward;
  a.samples[0].loopStart = 2;
  // The loop covers frames 2 to 4 and ends at 5, within the 6 frames. A length of 5 would end at 7
  // and be refused.
  a.samples[0].loopLength = 3;
  a.samples[0].finetune = -28;
  a.samples[0].relativeNote = 29;
  a.samples[0].panning = 200;
  a.samples.push_back(sample({-128, 127, 0, 64}, false));
  a.samples[1].loop = xm::LoopType::PingPong;
  a.samples[1].loopLength = 4;
  // The upper half of the 96 notes plays the second sample. Entries are zero-based sample indices,
  // so with two samples 1 is the largest allowed.
  for (size_t i = 48; i < 96; ++i) a.sampleMap[i] = 1;
  // Points are tick and value pairs whose ticks must strictly increase, and point indices count
  // from zero, so a sustain point of 3 is already out of range here.
  a.volumeEnvelope = {{{0, 0}, {10, 64}, {40, 32}}, true, true, true, 1, 1, 2};
  a.panningEnvelope = {{{0, 32}, {5, 60}}, true, false, false, 0, 0, 0};
  // The largest fade-out the writer takes; 0x1000 is refused.
  a.fadeout = 0xFFF;
  a.vibratoType = 2;
  a.vibratoSweep = 9;
  a.vibratoDepth = 3;
  a.vibratoRate = 12;
  xm::Instrument b;
  b.name = "b";
  b.samples.push_back(sample({5, -5}, true));
  m.instruments = {a, b};
  return m;
}

// Compares field by field so that a failure names what differs. A fatal assertion in here returns
// from this helper only, and the calling test carries on.
void expectSameModule(const xm::Module& a, const xm::Module& b) {
  EXPECT_EQ(a.name, b.name);
  EXPECT_EQ(a.trackerName, b.trackerName);
  EXPECT_EQ(a.channels, b.channels);
  EXPECT_EQ(a.restart, b.restart);
  EXPECT_EQ(a.linearFrequencies, b.linearFrequencies);
  EXPECT_EQ(a.speed, b.speed);
  EXPECT_EQ(a.tempo, b.tempo);
  EXPECT_EQ(a.orders, b.orders);
  // Fatal, because the loop below indexes both pattern lists by the size of the first.
  ASSERT_EQ(a.patterns.size(), b.patterns.size());
  for (size_t p = 0; p < a.patterns.size(); ++p) {
    EXPECT_EQ(a.patterns[p].rows, b.patterns[p].rows);
    EXPECT_EQ(a.patterns[p].cells, b.patterns[p].cells) << "pattern " << p;
  }
  EXPECT_EQ(a.instruments, b.instruments);
}

// A packed cell starts with a byte whose top bit is set and whose low five bits announce note,
// instrument, volume, effect and parameter, in that order. Note 12 with instrument 3 gives 0x80 |
// 1 | 2 = 0x83, then 12 and 3. A full cell needs no such byte: its first byte is the note, at most
// 97, so the top bit is clear and the two forms can't be confused.
TEST(XmPacking, CellsPackAsTheFormatDefines) {
  struct Case {
    xm::Cell cell;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {{}, {0x80}},
      {{49, 0, 0, 0, 0}, {0x81, 49}},
      {{97, 0, 0, 0, 0}, {0x81, 97}},
      {{0, 0, 0x30, 0, 0}, {0x84, 0x30}},
      {{0, 0, 0, 0x0A, 0x04}, {0x98, 0x0A, 0x04}},
      {{0, 0, 0, 0, 0x20}, {0x90, 0x20}},
      {{12, 3, 0, 0, 0}, {0x83, 12, 3}},
      {{49, 1, 0x40, 0x0C, 0x20}, {49, 1, 0x40, 0x0C, 0x20}},  // all five: written whole
  };
  for (const Case& c : cases) {
    EXPECT_EQ(xm::packPattern({c.cell}), c.bytes) << int(c.cell.note) << "/" << int(c.cell.effect);
    std::vector<xm::Cell> back;
    std::string error;
    ASSERT_TRUE(xm::unpackPattern(c.bytes.data(), c.bytes.size(), 1, &back, &error)) << error;
    EXPECT_EQ(back[0], c.cell);
  }
}

TEST(XmPacking, GeneratedPatternsRoundTrip) {
  for (uint32_t seed = 1; seed <= 20; ++seed) {
    Lcg r{seed};
    std::vector<xm::Cell> cells;
    // 2048 cells, with instrument numbers up to the format's limit of 128.
    for (int i = 0; i < 64 * 32; ++i) cells.push_back(randomCell(r, 128));
    const std::vector<uint8_t> packed = xm::packPattern(cells);
    std::vector<xm::Cell> back;
    std::string error;
    ASSERT_TRUE(xm::unpackPattern(packed.data(), packed.size(), cells.size(), &back, &error)) << error;
    EXPECT_EQ(back, cells) << "seed " << seed;
  }
}

TEST(XmPacking, MalformedDataIsRejected) {
  std::vector<xm::Cell> cells;
  std::string error;
  const std::vector<uint8_t> shortCell = {0x83, 12};      // flags promise two bytes, one follows
  const std::vector<uint8_t> overlong = {0x80, 0x80, 0x80};  // three cells for two
  EXPECT_FALSE(xm::unpackPattern(shortCell.data(), shortCell.size(), 1, &cells, &error));
  EXPECT_NE(error.find("inside a cell"), std::string::npos) << error;
  EXPECT_FALSE(xm::unpackPattern(overlong.data(), overlong.size(), 2, &cells, &error));
  EXPECT_NE(error.find("left after"), std::string::npos) << error;
  // Only the first byte is passed, so the data ends cleanly after one cell of two. That is a
  // different fault from ending inside a cell and has its own message.
  EXPECT_FALSE(xm::unpackPattern(overlong.data(), 1, 2, &cells, &error));
  EXPECT_NE(error.find("before the last cell"), std::string::npos) << error;
}

// Each offset follows from the sizes before it: the header size of 276 counts from its own field
// at 60, so the pattern starts at 336; its 9-byte header and 4 data bytes put the instrument at
// 349. A change to any size moves everything after it.
TEST(XmWriter, HeaderPatternAndSampleBytes) {
  xm::Module m;
  m.name = "tiny";
  m.channels = 2;
  m.speed = 3;
  m.tempo = 150;
  m.orders = {0, 0, 0};
  m.restart = 2;
  m.patterns.push_back({1, {{49, 1, 0, 0, 0}, {}}});
  xm::Instrument in;
  in.name = "i";
  in.samples.push_back(sample({100, 50, -20}, true));
  in.samples.push_back(sample({10, -10, 127, -128}, false));
  in.sampleMap[95] = 1;
  m.instruments.push_back(in);
  std::string error;
  const std::vector<uint8_t> b = xm::write(m, &error);
  ASSERT_FALSE(b.empty()) << error;

  EXPECT_EQ(std::string(b.begin(), b.begin() + 17), "Extended Module: ");
  // Reads up to the first zero byte, so it also checks that the name is zero-padded within its 20
  // bytes, 17 to 36.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[17])), "tiny");
  EXPECT_EQ(b[37], 0x1A);
  EXPECT_EQ(u16At(b, 58), 0x0104);
  EXPECT_EQ(u32At(b, 60), 276u);
  EXPECT_EQ(u16At(b, 64), 3);  // song length
  EXPECT_EQ(u16At(b, 66), 2);  // restart
  EXPECT_EQ(u16At(b, 68), 2);  // channels
  EXPECT_EQ(u16At(b, 70), 1);  // patterns
  EXPECT_EQ(u16At(b, 72), 1);  // instruments
  EXPECT_EQ(u16At(b, 74), 1);  // linear frequencies
  EXPECT_EQ(u16At(b, 76), 3);  // speed
  EXPECT_EQ(u16At(b, 78), 150);
  for (size_t i = 80; i < 336; ++i) ASSERT_EQ(b[i], 0) << i;  // orders 0,0,0 then unused zeros

  // Pattern: header length 9, packing 0, 1 row, 4 bytes of data (0x83 49 1, then 0x80).
  EXPECT_EQ(u32At(b, 336), 9u);
  EXPECT_EQ(b[340], 0);
  EXPECT_EQ(u16At(b, 341), 1);
  EXPECT_EQ(u16At(b, 343), 4);
  EXPECT_EQ(std::vector<uint8_t>(b.begin() + 345, b.begin() + 349), (std::vector<uint8_t>{0x83, 49, 1, 0x80}));

  // Instrument header of 263 bytes, two sample headers of 40, then the delta-encoded data.
  const size_t ins = 349;
  EXPECT_EQ(u32At(b, ins), 263u);
  EXPECT_EQ(u16At(b, ins + 27), 2);      // samples
  EXPECT_EQ(u32At(b, ins + 29), 40u);    // sample header size
  EXPECT_EQ(b[ins + 33 + 95], 1);        // sample map, last note
  // Both sample headers come before any sample data, which puts the data at 349 + 263 + 80 = 692.
  const size_t s0 = ins + 263, s1 = s0 + 40, data = s1 + 40;
  EXPECT_EQ(u32At(b, s0), 6u);            // 3 frames of 16 bits
  EXPECT_EQ(b[s0 + 14], 0x10);            // type: 16-bit, no loop
  EXPECT_EQ(u32At(b, s1), 4u);
  EXPECT_EQ(b[s1 + 14], 0x00);
  // 100, 50, -20 -> deltas 100, -50, -70; 10, -10, 127, -128 -> 10, -20, 137, -255 (low bytes).
  const std::vector<uint8_t> expected = {100, 0, 0xCE, 0xFF, 0xBA, 0xFF, 10, 0xEC, 0x89, 0x01};
  // Compares through to the end of the file, so stray trailing bytes fail too. Deltas start again
  // from zero for each sample: the second begins with 10, not with a step from -20. Summing its
  // bytes modulo 256 restores 10, -10, 127, -128.
  EXPECT_EQ(std::vector<uint8_t>(b.begin() + data, b.end()), expected);
}

TEST(XmWriter, ModuleRoundTripsThroughTheReader) {
  for (uint32_t seed : {3u, 77u}) {
    const xm::Module m = generatedModule(seed);
    std::string error;
    const std::vector<uint8_t> bytes = xm::write(m, &error);
    // An empty result is how the writer reports a refusal, with the reason in error.
    ASSERT_FALSE(bytes.empty()) << error;
    xm::Module back;
    ASSERT_TRUE(xm::read(bytes.data(), bytes.size(), &back, &error)) << error;
    expectSameModule(m, back);
  }
}

// Modules from other trackers carry header sizes of their own (an empty instrument with the full
// 263-byte header, longer sample headers); players identify the tracker by them, so a module read
// and written again must keep them byte for byte.
TEST(XmReader, HeaderSizesOfOtherTrackersSurviveARoundTrip) {
  xm::Module m = generatedModule(11);
  ASSERT_GE(m.instruments.size(), 1u);
  xm::Instrument empty;
  empty.name = "unused";
  empty.headerAsRead = true;
  // The first 29 bytes, up to and including the sample count, are written from known fields; the
  // tail holds the 234 that follow.
  empty.headerTail.assign(263 - 29, 0);
  empty.headerTail[0] = 40;  // a sample header size left in the unused fields, as trackers do
  m.instruments.push_back(empty);
  // Taken after the push_back above, which may reallocate the vector and leave an earlier
  // reference dangling.
  xm::Instrument& first = m.instruments.front();
  ASSERT_FALSE(first.samples.empty());
  first.headerAsRead = true;
  first.headerTail.assign(263 - 241 + 4, 0x5A);  // a longer reserved tail
  // Set on all samples alike, because the instrument header has a single field for the sample
  // header size.
  for (xm::Sample& s : first.samples) s.headerTail = {1, 2};  // 42-byte sample headers
  std::string error;
  const std::vector<uint8_t> bytes = xm::write(m, &error);
  ASSERT_FALSE(bytes.empty()) << error;
  xm::Module back;
  ASSERT_TRUE(xm::read(bytes.data(), bytes.size(), &back, &error)) << error;
  EXPECT_EQ(back.instruments.back().headerTail, empty.headerTail);
  EXPECT_EQ(back.instruments.front().headerTail, first.headerTail);
  EXPECT_EQ(back.instruments.front().samples.front().headerTail, (std::vector<uint8_t>{1, 2}));
  // Equal fields are not enough: writing the module that was read must reproduce the file itself.
  EXPECT_EQ(xm::write(back, &error), bytes);
  // The empty instrument's size field reads 263 (0x107), not this writer's 29.
  const std::string name = "unused";
  const auto at = std::search(bytes.begin(), bytes.end(), name.begin(), name.end());
  ASSERT_NE(at, bytes.end());
  // The 4-byte size field sits directly before the instrument name.
  const size_t sizeField = size_t(at - bytes.begin()) - 4;
  EXPECT_EQ(bytes[sizeField] | bytes[sizeField + 1] << 8, 263);
}

TEST(XmReader, AdpcmSamplesAreRefusedByName) {
  xm::Module m = generatedModule(12);
  ASSERT_FALSE(m.instruments.empty() || m.instruments.front().samples.empty());
  // A distinctive name, so that the search below lands on this sample's header and not on a chance
  // match elsewhere.
  m.instruments.front().samples.front().name = "snare hit";
  std::string error;
  std::vector<uint8_t> bytes = xm::write(m, &error);
  const std::string name = "snare hit";
  const auto at = std::search(bytes.begin(), bytes.end(), name.begin(), name.end());
  ASSERT_NE(at, bytes.end());
  *(at - 1) = 0xAD;  // the packing byte just before the name
  xm::Module back;
  ASSERT_FALSE(xm::read(bytes.data(), bytes.size(), &back, &error));
  EXPECT_NE(error.find("\"snare hit\" is stored in the 4-bit ADPCM form"), std::string::npos) << error;
}

TEST(XmReader, EveryTruncationIsReportedWithItsOffset) {
  std::string error;
  const std::vector<uint8_t> bytes = xm::write(generatedModule(5), &error);
  ASSERT_FALSE(bytes.empty()) << error;
  // Stops one byte short of the full length, since the complete file is valid. Length 0 is
  // included, where the data pointer may be null.
  for (size_t n = 0; n < bytes.size(); ++n) {
    std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + n);  // exact size, so overreads show
    xm::Module m;
    // Without this, a message left from the previous length could satisfy the prefix check.
    error.clear();
    ASSERT_FALSE(xm::read(cut.data(), cut.size(), &m, &error)) << n;
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    ASSERT_EQ(error.rfind("offset ", 0), 0u) << n << ": " << error;
  }
}

TEST(XmReader, CorruptFieldsAreRejected) {
  std::string error;
  const std::vector<uint8_t> good = xm::write(generatedModule(9), &error);
  struct Case {
    size_t at;
    uint8_t value;
    const char* fault;
  } cases[] = {
      {0, 'X', "not an extended module"},
      {37, 0, "0x1A"},
      {58, 0x03, "version"},
      {64, 0, "song length"},
      {68, 33, "channel count"},
      {72, 200, "more than 128 instruments"},
      {80, 2, "order 0 names a missing pattern"},
      {340, 1, "packing"},
  };
  for (const Case& c : cases) {
    // Each case spoils one byte of a fresh copy. For a two-byte field that is the low byte: 200 at
    // offset 72 makes the instrument count 200.
    std::vector<uint8_t> bad = good;
    bad[c.at] = c.value;
    xm::Module m;
    EXPECT_FALSE(xm::read(bad.data(), bad.size(), &m, &error)) << c.fault;
    // error is not cleared between cases, but each case looks for different text, so an old
    // message can't pass for a new one.
    EXPECT_NE(error.find(c.fault), std::string::npos) << error;
  }
}

TEST(XmWriter, FieldsOutsideTheFormatAreRefused) {
  struct Case {
    const char* fault;
    void (*spoil)(xm::Module&);
  } cases[] = {
      {"channel count", [](xm::Module& m) { m.channels = 33; }},
      {"channel count", [](xm::Module& m) {  // odd
         m.channels = 5;
         // The cells are resized to match 5 channels, so that the odd count is the only fault left
         // to report.
         for (xm::Pattern& p : m.patterns) p.cells.resize(size_t(p.rows) * 5);
       }},
      {"missing pattern", [](xm::Module& m) { m.orders.push_back(9); }},
      {"restart position", [](xm::Module& m) { m.restart = 3; }},
      {"tempo", [](xm::Module& m) { m.tempo = 31; }},
      {"cell count", [](xm::Module& m) { m.patterns[0].cells.pop_back(); }},
      {"note above 97", [](xm::Module& m) { m.patterns[0].cells[0].note = 98; }},
      {"missing instrument", [](xm::Module& m) { m.patterns[0].cells[0].instrument = 3; }},
      {"volume column", [](xm::Module& m) { m.patterns[0].cells[0].volume = 0x55; }},
      {"ticks not increasing", [](xm::Module& m) { m.instruments[0].volumeEnvelope.points[2].tick = 10; }},
      {"sustain point", [](xm::Module& m) { m.instruments[0].volumeEnvelope.sustainPoint = 3; }},
      {"loop past the end", [](xm::Module& m) { m.instruments[0].samples[0].loopLength = 5; }},
      {"8-bit sample value", [](xm::Module& m) { m.instruments[0].samples[1].data[0] = 128; }},
      {"sample map", [](xm::Module& m) { m.instruments[0].sampleMap[0] = 2; }},
      {"fade-out", [](xm::Module& m) { m.instruments[0].fadeout = 0x1000; }},
  };
  for (const Case& c : cases) {
    // Built anew for each case so that faults don't add up. Most cases go just one step past a
    // limit, such as instrument 3 of 2.
    xm::Module m = generatedModule(1);
    c.spoil(m);
    std::string error;
    EXPECT_TRUE(xm::write(m, &error).empty()) << c.fault;
    EXPECT_NE(error.find(c.fault), std::string::npos) << c.fault << " -> " << error;
  }
}

}  // namespace
