// The written modules in two independent players: libopenmpt and libxmp.
#include <gtest/gtest.h>
#include <xmp.h>

#include <cmath>
#include <libopenmpt/libopenmpt.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "tools/xmwriter/score.h"
#include "tools/xmwriter/xm_module.h"

namespace {

constexpr int kRate = 44100;

std::vector<uint8_t> compile(const std::string& text, xm::Score* score) {
  std::string error;
  EXPECT_TRUE(xm::parseScore(text, "inline", score, &error)) << error;
  std::vector<uint8_t> bytes = xm::write(score->module, &error);
  EXPECT_FALSE(bytes.empty()) << error;
  return bytes;
}

// Mono render from the start (seeking would not restart notes already sounding), cut to
// [from, from + seconds).
std::vector<float> render(openmpt::module& m, double from, double seconds) {
  std::vector<float> out(size_t((from + seconds) * kRate));
  size_t got = 0;
  while (got < out.size()) {
    const size_t n = m.read(kRate, std::min<size_t>(4096, out.size() - got), out.data() + got);
    if (n == 0) break;
    got += n;
  }
  out.resize(got);
  out.erase(out.begin(), out.begin() + std::min(out.size(), size_t(from * kRate)));
  return out;
}

// Frequency from the rising zero crossings, interpolated between frames.
double measuredHz(const std::vector<float>& x) {
  double first = -1, last = -1;
  int crossings = 0;
  for (size_t i = 1; i < x.size(); ++i) {
    if (x[i - 1] < 0 && x[i] >= 0) {
      const double t = double(i - 1) + x[i - 1] / double(x[i - 1] - x[i]);
      if (first < 0) first = t;
      last = t;
      ++crossings;
    }
  }
  return crossings > 1 ? (crossings - 1) * kRate / (last - first) : 0.0;
}

TEST(XmPlayers, NotesSoundAtTheirEqualTemperedPitch) {
  xm::Score score;
  const std::vector<uint8_t> bytes = compile(
      "song pitch\ntempo 125\nspeed 6\nrows 16\nchannels a b\n"
      "instrument s tone\n  base=A-4 wave=sine\n"
      "phrase n s\n  A-4:16\nphrase m s\n  E-5:16\nphrase l s\n  A-2:16\n"
      "pattern p\n  a: n\npattern q\n  a: m\npattern r\n  a: l\n"
      "order\n  x: p q r\n",
      &score);
  // A pattern of 16 rows lasts 16 x 6 x 2.5 / 125 = 1.92 s; measure inside each.
  struct Case {
    double from, hz;
  } cases[] = {{0.2, 440.0}, {1.92 + 0.2, 440.0 * std::pow(2.0, 7 / 12.0)}, {3.84 + 0.2, 110.0}};
  for (const Case& c : cases) {
    openmpt::module m(bytes.data(), bytes.size());
    const double hz = measuredHz(render(m, c.from, 1.5));
    EXPECT_NEAR(1200.0 * std::log2(hz / c.hz), 0.0, 2.0) << c.hz << " Hz measured as " << hz;
  }
}

// Generated patterns read back by libxmp, cell by cell. libxmp stores notes 12 higher, a
// key-off as XMP_KEY_OFF and a set-volume column as volume + 1; other columns as written
// (extended E commands are left out: libxmp rewrites some of them on load).
TEST(XmPlayers, LibxmpReadsEveryGeneratedCell) {
  uint32_t s = 12345;
  auto next = [&](unsigned n) {
    s = s * 1664525u + 1013904223u;
    return (s >> 8) % n;
  };
  xm::Module m;
  m.name = "cells";
  m.channels = 8;
  m.orders = {0, 1, 2};
  for (int rows : {64, 1, 200}) {
    xm::Pattern p;
    p.rows = rows;
    for (int i = 0; i < rows * m.channels; ++i) {
      xm::Cell c;
      if (next(2)) c.note = uint8_t(1 + next(97));
      if (c.note != xm::kNoteOff && next(2)) c.instrument = uint8_t(1 + next(2));
      if (next(2)) c.volume = uint8_t(0x10 + next(65));
      if (next(2)) c.effect = uint8_t(1 + next(13));  // 1..D: commands libxmp keeps as written
      if (next(2)) c.param = uint8_t(next(256));
      p.cells.push_back(c);
    }
    m.patterns.push_back(p);
  }
  for (int i = 0; i < 2; ++i) {
    xm::Instrument in;
    in.name = "i";
    in.samples.push_back(xm::Sample{});
    in.samples[0].data = {0, 100, -100};
    m.instruments.push_back(in);
  }
  std::string error;
  const std::vector<uint8_t> bytes = xm::write(m, &error);
  ASSERT_FALSE(bytes.empty()) << error;
  xmp_context ctx = xmp_create_context();
  ASSERT_EQ(xmp_load_module_from_memory(ctx, bytes.data(), long(bytes.size())), 0);
  xmp_module_info info;
  xmp_get_module_info(ctx, &info);
  for (size_t p = 0; p < m.patterns.size(); ++p)
    for (int row = 0; row < m.patterns[p].rows; ++row)
      for (int ch = 0; ch < m.channels; ++ch) {
        const xm::Cell& c = m.patterns[p].cells[size_t(row) * m.channels + ch];
        const xmp_event& e = info.mod->xxt[info.mod->xxp[p]->index[ch]]->event[row];
        const int note = c.note == xm::kNoteOff ? XMP_KEY_OFF : c.note ? c.note + 12 : 0;
        ASSERT_EQ(e.note, note) << p << "/" << row << "/" << ch;
        ASSERT_EQ(e.ins, c.instrument) << p << "/" << row << "/" << ch;
        ASSERT_EQ(e.vol, c.volume ? c.volume - 0x0F : 0) << p << "/" << row << "/" << ch;
        ASSERT_EQ(e.fxt, c.effect) << p << "/" << row << "/" << ch;
        ASSERT_EQ(e.fxp, c.param) << p << "/" << row << "/" << ch;
      }
  xmp_release_module(ctx);
  xmp_free_context(ctx);
}

class DefaultScore : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string error;
    score_ = new xm::Score;
    ASSERT_TRUE(xm::loadScore("../../show/music/score.txt", score_, &error)) << error;
    bytes_ = new std::vector<uint8_t>(xm::write(score_->module, &error));
    ASSERT_FALSE(bytes_->empty()) << error;
  }
  static void TearDownTestSuite() {
    delete score_;
    delete bytes_;
  }
  static xm::Score* score_;
  static std::vector<uint8_t>* bytes_;
};
xm::Score* DefaultScore::score_ = nullptr;
std::vector<uint8_t>* DefaultScore::bytes_ = nullptr;

TEST_F(DefaultScore, LoadsCleanlyWithTheDurationItsRowsImply) {
  const xm::Module& mod = score_->module;
  // The formula holds only without tempo, speed, jump, break, loop or delay commands.
  for (const xm::Pattern& p : mod.patterns)
    for (const xm::Cell& c : p.cells) {
      ASSERT_TRUE(c.effect != 0x0F && c.effect != 0x0B && c.effect != 0x0D) << int(c.effect);
      ASSERT_FALSE(c.effect == 0x0E && ((c.param >> 4) == 6 || (c.param >> 4) == 0xE)) << int(c.param);
    }
  double rows = 0;
  for (uint8_t o : mod.orders) rows += mod.patterns[o].rows;
  const double expected = rows * mod.speed * 2.5 / mod.tempo;
  EXPECT_NEAR(expected, 150.0, 15.0);  // about two and a half minutes

  std::ostringstream log;
  openmpt::module m(bytes_->data(), bytes_->size(), log);
  EXPECT_EQ(log.str(), "");
  EXPECT_NEAR(m.get_duration_seconds(), expected, 0.0005);
  EXPECT_EQ(m.get_num_orders(), int(mod.orders.size()));
  EXPECT_EQ(m.get_num_channels(), mod.channels);
  EXPECT_EQ(m.get_metadata("type"), "xm");
}

TEST_F(DefaultScore, LibxmpSeesTheSameLayout) {
  xmp_context ctx = xmp_create_context();
  ASSERT_EQ(xmp_load_module_from_memory(ctx, bytes_->data(), long(bytes_->size())), 0);
  xmp_module_info info;
  xmp_get_module_info(ctx, &info);
  const xm::Module& mod = score_->module;
  EXPECT_EQ(info.mod->len, int(mod.orders.size()));
  // libxmp appends one blank 64-row pattern of its own after the module's patterns.
  EXPECT_EQ(info.mod->pat, int(mod.patterns.size()) + 1);
  for (size_t p = 0; p < mod.patterns.size(); ++p) EXPECT_EQ(info.mod->xxp[p]->rows, mod.patterns[p].rows);
  EXPECT_EQ(info.mod->ins, int(mod.instruments.size()));
  EXPECT_EQ(info.mod->chn, mod.channels);
  EXPECT_EQ(info.mod->spd, mod.speed);
  EXPECT_EQ(info.mod->bpm, mod.tempo);
  EXPECT_EQ(info.mod->rst, mod.restart);
  for (size_t i = 0; i < mod.orders.size(); ++i) EXPECT_EQ(info.mod->xxo[i], mod.orders[i]) << i;
  xmp_release_module(ctx);
  xmp_free_context(ctx);
}

TEST_F(DefaultScore, SectionsAreNeitherSilentNorClipped) {
  const std::vector<std::string> names = {"intro", "build", "main", "break", "finale"};
  ASSERT_EQ(score_->sections.size(), names.size());
  openmpt::module m(bytes_->data(), bytes_->size());
  const double end = xm::plainDurationSeconds(score_->module);
  std::vector<double> rmsOf;
  size_t rendered = 0;
  for (size_t i = 0; i < names.size(); ++i) {
    const xm::Section& s = score_->sections[i];
    EXPECT_EQ(s.name, names[i]);
    const double until = i + 1 < names.size() ? score_->sections[i + 1].startSeconds : end;
    // Stereo, the way the player hears it, rendered on from where the last section ended.
    std::vector<float> lr(2 * (size_t(std::lround(until * kRate)) - rendered));
    size_t got = 0;
    while (got < lr.size() / 2) {
      const size_t n = m.read_interleaved_stereo(kRate, std::min<size_t>(4096, lr.size() / 2 - got), lr.data() + 2 * got);
      if (n == 0) break;
      got += n;
    }
    rendered += got;
    ASSERT_GT(got, size_t(kRate));
    double peak = 0, sum = 0;
    for (size_t k = 0; k < 2 * got; ++k) {
      peak = std::max(peak, double(std::fabs(lr[k])));
      sum += double(lr[k]) * lr[k];
    }
    const double rms = std::sqrt(sum / double(2 * got));
    rmsOf.push_back(rms);
    // Not clipped: peaks at most -1 dBFS; not silent: peaks above -26 dBFS, RMS -40..-12 dBFS.
    EXPECT_LT(peak, 0.89) << s.name;
    EXPECT_GT(peak, 0.05) << s.name;
    EXPECT_GT(rms, 0.01) << s.name;
    EXPECT_LT(rms, 0.25) << s.name;
  }
  // The shape the visuals cut to: the main groove is louder than the intro and the break.
  EXPECT_GT(rmsOf[2], rmsOf[0] * 1.4);
  EXPECT_GT(rmsOf[2], rmsOf[3] * 1.2);
}

TEST_F(DefaultScore, EndsInSilence) {
  openmpt::module m(bytes_->data(), bytes_->size());
  const double end = xm::plainDurationSeconds(score_->module);
  const std::vector<float> tail = render(m, end - 0.5, 0.5);
  ASSERT_GT(tail.size(), size_t(kRate / 4));
  double peak = 0;
  for (float v : tail) peak = std::max(peak, double(std::fabs(v)));
  EXPECT_LT(peak, 0.001);
}

}  // namespace
