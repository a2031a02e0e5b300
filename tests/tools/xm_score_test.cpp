// Score reader and instrument synthesis.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <string>

#include "tests/support/scratch.h"
#include "tools/xmwriter/score.h"
#include "tools/xmwriter/synth.h"

namespace {

// Two cheap instruments (short drums), a channel group of two and two of one.
const char* kHeader =
    "song t\n"
    "tempo 150\n"
    "speed 4\n"
    "rows 16\n"
    "channels drums:2 lead spare\n"
    "instrument kick kick\n"
    "  length=0.05 vol=40\n"
    "instrument hat hat\n"
    "  length=0.05 vol=20\n";

xm::Score parse(const std::string& body) {
  xm::Score s;
  std::string error;
  EXPECT_TRUE(xm::parseScore(std::string(kHeader) + body, "t.score", &s, &error)) << error;
  return s;
}

// Cells lie row by row in one vector. The header's groups give four channels: drums on 0 and 1,
// lead on 2, spare on 3, so row 4 of the lead is index 4 * 4 + 2 = 18. at() throws past the
// vector's end, but too large a channel would quietly reach into the next row.
const xm::Cell& cell(const xm::Score& s, int pattern, int row, int channel) {
  return s.module.patterns.at(size_t(pattern)).cells.at(size_t(row) * size_t(s.module.channels) + size_t(channel));
}

TEST(XmScore, PhrasesPlaceNotesVolumesAndEffects) {
  const xm::Score s = parse(
      "phrase beat kick\n"
      "  |X.x.|o.,.\n"
      "  |....|X...\n"
      "phrase tune hat\n"
      "  C-4:2 D#4/32+E93 ===:3 .../10 A-7\n"
      "pattern p 24\n"
      "  drums: beat beat@hat*0.5\n"
      "  lead: tune+2*0.5>1 ~4 tune-12\n"
      "pattern q 8\n"
      "  lead: tune>4\n"
      "order\n"
      "  one: p\n"
      "  two: q*2 p\n");
  // Steps: X x o , are the instrument's volume 40 times 1, 3/4, 1/2, 1/4 at C-4 (49).
  EXPECT_EQ(cell(s, 0, 0, 0), (xm::Cell{49, 1, 0x10 + 40, 0, 0}));
  // The volume column holds 0x10 plus the volume, so 0 there means that none is given. Bars in a
  // phrase take up no row: X.x.o.,. are rows 0 to 7.
  EXPECT_EQ(cell(s, 0, 2, 0), (xm::Cell{49, 1, 0x10 + 30, 0, 0}));
  EXPECT_EQ(cell(s, 0, 4, 0), (xm::Cell{49, 1, 0x10 + 20, 0, 0}));
  EXPECT_EQ(cell(s, 0, 6, 0), (xm::Cell{49, 1, 0x10 + 10, 0, 0}));
  EXPECT_EQ(cell(s, 0, 1, 0), xm::Cell{});
  EXPECT_EQ(cell(s, 0, 4, 1), (xm::Cell{49, 1, 0x10 + 40, 0, 0}));  // second voice, second channel
  // Second copy on the hat (instrument 2, volume 20) at half: 20 * 1 * 0.5 = 10, 20 * 0.75 * 0.5 = 7.5 -> 8.
  EXPECT_EQ(cell(s, 0, 8, 0), (xm::Cell{49, 2, 0x10 + 10, 0, 0}));
  EXPECT_EQ(cell(s, 0, 10, 0), (xm::Cell{49, 2, 0x10 + 8, 0, 0}));
  // Lead: tune up 2, volumes halved, delayed one row. C-4+2 = D-4 (51) at hat volume 20 / 2 = 10.
  EXPECT_EQ(cell(s, 0, 1, 2), (xm::Cell{51, 2, 0x10 + 10, 0, 0}));
  // The tune's tokens last 2, 1, 3, 1 and 1 rows, so they start at rows 0, 2, 3, 6 and 7; the
  // delay of one moves them to 1, 3, 4, 7 and 8. A volume written on the note replaces the
  // instrument's before scaling.
  EXPECT_EQ(cell(s, 0, 3, 2), (xm::Cell{54, 2, 0x10 + 16, 0x0E, 0x93}));  // D#4 + 2 = F-4, 32 / 2
  EXPECT_EQ(cell(s, 0, 4, 2), (xm::Cell{97, 0, 0, 0, 0}));                 // key-off is not transposed
  EXPECT_EQ(cell(s, 0, 7, 2), (xm::Cell{0, 0, 0x10 + 5, 0, 0}));           // volume alone
  // This note falls in the gap that ~4 opens: the delay of its own copy does not push the next
  // copy back.
  EXPECT_EQ(cell(s, 0, 8, 2), (xm::Cell{96, 2, 0x10 + 10, 0, 0}));         // A-7 + 2 = B-7
  // ~4 after the 8-row phrase: the next copy starts at row 12, an octave down, unscaled.
  EXPECT_EQ(cell(s, 0, 12, 2), (xm::Cell{37, 2, 0, 0, 0}));
  // Pattern q has 8 rows; a delay of 4 drops the phrase's last four rows.
  EXPECT_EQ(s.module.patterns[1].rows, 8);
  // With no volume on the note and no scale on the copy, the volume column stays 0.
  EXPECT_EQ(cell(s, 1, 4, 2), (xm::Cell{49, 2, 0, 0, 0}));
  EXPECT_EQ(cell(s, 1, 6, 2), (xm::Cell{52, 2, 0x10 + 32, 0x0E, 0x93}));
  EXPECT_EQ(cell(s, 1, 7, 2), (xm::Cell{97, 0, 0, 0, 0}));
  // Order and sections: a row lasts 4 ticks x 2.5 / 150 s = 1/15 s.
  EXPECT_EQ(s.module.orders, (std::vector<uint8_t>{0, 1, 1, 0}));
  ASSERT_EQ(s.sections.size(), 2u);
  EXPECT_EQ(s.sections[1].name, "two");
  // A position in the order list, not a pattern number: section one takes up position 0.
  EXPECT_EQ(s.sections[1].firstOrder, 1);
  EXPECT_NEAR(s.sections[1].startSeconds, 24.0 / 15.0, 1e-12);
  EXPECT_NEAR(xm::plainDurationSeconds(s.module), (24 + 8 + 8 + 24) / 15.0, 1e-12);
}

TEST(XmScore, TonePortamentoKeepsThePlayingInstrument) {
  const xm::Score s = parse(
      "phrase glide hat\n"
      "  C-4:4 E-4+3FF:4 G-4+508\n"
      "pattern p\n"
      "  lead: glide\n"
      "order\n"
      "  a: p\n");
  EXPECT_EQ(cell(s, 0, 0, 2).instrument, 2);
  // An effect after a note has three digits, here 3 and FF. With effect 3 or 5 the cell carries no
  // instrument number, whereas the E93 note in the test above keeps its own. E-4 is 49 + 4 = 53.
  EXPECT_EQ(cell(s, 0, 4, 2), (xm::Cell{53, 0, 0, 3, 0xFF}));
  EXPECT_EQ(cell(s, 0, 8, 2), (xm::Cell{56, 0, 0, 5, 0x08}));
}

TEST(XmScore, FaultsNameTheFileAndLine) {
  // Several cases sit just past a limit. C-4:17 needs 17 rows where the header sets 16, and C-4
  // transposed by -49 gives note 0. In "a>1 a" the first copy is delayed to row 1, where the
  // second also starts after the one-row phrase. Such placing faults are expected at the lane's
  // line in the pattern, not at the phrase.
  struct Case {
    const char* body;
    int line;  // the header has 9 lines, so the body starts at line 10
    const char* fault;
  } cases[] = {
      {"phrase a nothing\n", 10, "unknown instrument 'nothing'"},
      {"phrase a kick\n  H-4\n", 11, "'H-4' is not a note"},
      {"phrase a kick\n  C-4+G1\n", 11, "is not E followed by two hex digits"},
      {"phrase a kick\n  C-4/65\n", 11, "volume of 'C-4/65'"},
      {"phrase a kick\n  |X.q.\n", 11, "unknown step 'q'"},
      {"pattern p\n  lead: missing\n", 11, "unknown phrase 'missing'"},
      {"pattern p\n  nogroup: x\n", 11, "unknown channel group 'nogroup'"},
      {"bogus 1\n", 10, "unknown statement 'bogus'"},
      {"instrument x tone\n  base=A-4 wobble=3\n", 10, "no parameter 'wobble'"},
      {"instrument x tone\n  env=0:0,0:64\n", 10, "ticks not increasing"},
      {"instrument x warble\n", 10, "unknown shape 'warble'"},
      {"phrase a-b kick\n", 10, "name 'a-b' may hold only"},
      {"order\n  empty:\n", 11, "expected SECTION: PATTERN"},
      {"instrument x tone\n  base=C-0 voices=9 detune=2\n", 10, "longer than 20 seconds"},
      {"instrument x tone\n  base=A-2 voices=9 detune=2 partials=1000\n", 10, "too much to synthesise"},
      {"phrase a kick\n  C-4:17\npattern p\n  lead: a\n", 13, "runs past the pattern's last row"},
      {"phrase a kick\n  C-4\npattern p\n  lead: a>1 a\n", 13, "written twice"},
      {"phrase a kick\n  C-4\n  C-4\npattern p\n  lead: a\n", 14, "more voices than group 'lead'"},
      {"phrase a kick\n  C-4\npattern p\n  lead: a-49\n", 13, "transposed note out of"},
  };
  // The order added to each body names pattern p, which many bodies do not define. The expected
  // line is still the body's, so the earlier fault has to be the one reported.
  for (const Case& c : cases) {
    xm::Score s;
    std::string error;
    EXPECT_FALSE(xm::parseScore(std::string(kHeader) + c.body + "order\n  a: p\n", "t.score", &s, &error));
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    EXPECT_EQ(error.rfind("t.score:" + std::to_string(c.line) + ": ", 0), 0u) << error;
    EXPECT_NE(error.find(c.fault), std::string::npos) << error;
  }
}

// A score that is missing, a folder or a FIFO is refused with its name, without waiting for a
// writer that never comes.
TEST(XmScore, UnreadableFilesAreNamed) {
  const std::string fifo = testfs::scratchPath("score.fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const struct {
    std::string path, error;
  } cases[] = {
      {"no/such/score.txt", "no/such/score.txt: cannot open: No such file or directory"},
      {testfs::scratchDir(), testfs::scratchDir() + ": is a directory"},
      {fifo, fifo + ": is not a regular file"},
  };
  for (const auto& c : cases) {
    xm::Score s;
    std::string error;
    EXPECT_FALSE(xm::loadScore(c.path, &s, &error));
    EXPECT_EQ(error, c.error);
  }
}

TEST(XmSynth, TuningMapsTheRateToTheNote) {
  // 44100 Hz at C-4: 12 log2(44100 / 8363) = 28.784 semitones = 3684 of 1/128 (even) -> 29 and -28.
  int8_t rel = 0, ft = 0;
  const double rate = xm::tuneSample(44100.0, 49, &rel, &ft);
  EXPECT_EQ(rel, 29);
  EXPECT_EQ(ft, -28);
  // The tuning moves in steps of 2/128 semitone, so rounding shifts the pitch by at most 1/128
  // semitone, or 100/128 cents.
  EXPECT_NEAR(1200.0 * std::log2(rate / 44100.0), 0.0, 100.0 / 128.0);
  // 44000 Hz at A-4: 19.745 semitones above the C-4 rate less 9 for A-4 = 2528 / 128 -> 20 and -32.
  xm::tuneSample(44000.0, 58, &rel, &ft);
  EXPECT_EQ(rel, 20);
  EXPECT_EQ(ft, -32);
}

TEST(XmSynth, TonesLoopWithoutAJumpAndRepeatExactly) {
  struct Case {
    const char* name;
    xm::SynthParams params;
  } cases[] = {
      {"saw", {{"base", 58}}},
      {"detuned square with sub and sweep", {{"base", 34}, {"wave", 1}, {"voices", 5}, {"detune", 14}, {"sub", 0.5},
                                             {"cutoff", 900}, {"cutoff0", 4000}, {"head", 0.1}, {"res", 1.4}}},
      {"pulse octave", {{"base", 46}, {"wave", 4}, {"width", 0.3}, {"voices", 3}, {"detune", 8}, {"octave", 0.3}}},
  };
  for (const Case& c : cases) {
    xm::Sample a, b;
    std::string error;
    ASSERT_TRUE(xm::synthesize("tone", c.params, &a, &error)) << error;
    ASSERT_TRUE(xm::synthesize("tone", c.params, &b, &error)) << error;
    EXPECT_EQ(a.data, b.data) << c.name;
    ASSERT_EQ(a.loop, xm::LoopType::Forward);
    // The loop must reach the last sample, because the wrap measured below runs from data.back()
    // to loopStart.
    ASSERT_EQ(a.loopStart + a.loopLength, a.data.size());
    int maxStep = 0;
    // The largest step between neighbours inside the loop is the yardstick for the wrap, so the
    // limit follows each waveform.
    for (size_t i = a.loopStart + 1; i < a.data.size(); ++i) maxStep = std::max(maxStep, std::abs(a.data[i] - a.data[i - 1]));
    const int wrapStep = std::abs(a.data[a.loopStart] - a.data.back());
    EXPECT_LE(wrapStep, maxStep) << c.name;
    int peak = 0;
    for (int16_t v : a.data) peak = std::max(peak, std::abs(int(v)));
    EXPECT_NEAR(peak, 0.9 * 32767, 1.0) << c.name;  // default level
  }
}

// A remembered sample is the sample rendering gives: for every shape, and for parameters that
// differ only in one value.
TEST(XmSynth, RememberedSamplesEqualRenderedOnes) {
  const std::pair<const char*, xm::SynthParams> cases[] = {
      {"tone", {{"voices", 3}, {"detune", 12}, {"head", 0.01}}}, {"tone", {{"voices", 3}, {"detune", 13}, {"head", 0.01}}},
      {"kick", {}}, {"snare", {{"seed", 7}}}, {"clap", {}}, {"hat", {{"decay", 0.2}}}, {"sweep", {{"length", 0.5}}},
  };
  std::vector<xm::Sample> plain;
  std::string error;
  for (const auto& [shape, params] : cases) {
    xm::Sample s;
    ASSERT_TRUE(xm::synthesize(shape, params, &s, &error)) << error;
    plain.push_back(s);
  }
  xm::setSynthCache(true);
  for (int round = 0; round < 2; ++round)  // the first renders and stores, the second reads back
    for (size_t i = 0; i < std::size(cases); ++i) {
      xm::Sample s;
      ASSERT_TRUE(xm::synthesize(cases[i].first, cases[i].second, &s, &error)) << error;
      EXPECT_EQ(s, plain[i]) << cases[i].first << " case " << i << " round " << round;
    }
  xm::setSynthCache(false);
}

TEST(XmSynth, DrumsEndOnSilence) {
  for (const char* shape : {"kick", "snare", "clap", "hat", "sweep"}) {
    xm::Sample s;
    std::string error;
    ASSERT_TRUE(xm::synthesize(shape, {{"length", 0.3}}, &s, &error)) << error;
    // Without a loop, playback runs off the last sample, and a value other than 0 there would be
    // heard as a click.
    EXPECT_EQ(s.loop, xm::LoopType::None) << shape;
    EXPECT_EQ(s.data.back(), 0) << shape;
    int peak = 0;
    for (int16_t v : s.data) peak = std::max(peak, std::abs(int(v)));
    // Silence would also pass the check for a final 0, so the peak has to show that there is a
    // sound.
    EXPECT_GT(peak, 0.8 * 32767) << shape;
  }
}

}  // namespace
