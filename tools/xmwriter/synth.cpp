/*
 * Turns a shape name and parameter overrides into a normalised 16-bit sample. synthesize() merges
 * the overrides into the defaults held in specs(), range-checks the result, then calls the shape's
 * renderer, which fills a buffer of doubles and sets the sample's tuning. The tone renderer sums
 * sine partials into a seamless loop, while the others run oscillators and filtered noise once per
 * frame as one-shots. The buffer is then faded if it is a one-shot, scaled to the requested level
 * and rounded to integers. An optional process-wide cache, switched by setSynthCache(), returns
 * earlier results for identical inputs.
 */
#include "tools/xmwriter/synth.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace xm {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kNominalRate = 44100.0;
constexpr double kXmBaseRate = 8363.0;  // C-4 with no relative note or finetune
constexpr int kC4 = 49;

double noteHz(double note) { return 440.0 * std::pow(2.0, (note - 58.0) / 12.0); }  // A-4 = 58

// Fixed-seed white noise in -1..1 (xorshift32), the same on every platform.
struct Noise {
  uint32_t s;
  // Zero is the one state xorshift can never leave, so it is replaced by 1. The multiplier is odd,
  // so neighbouring seeds start far apart without colliding. The cast needs a seed within 32 bits,
  // which checkParams() enforces; a fraction is dropped.
  explicit Noise(double seed) : s(uint32_t(seed) * 2654435761u + 0x9E3779B9u) { if (!s) s = 1; }
  double next() {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return double(s) / 2147483648.0 - 1.0;
  }
};

// Zero-delay state-variable filter; cutoff in Hz, q > 0.
struct Svf {
  // Integrator memory carried from one frame to the next, so each filter stage needs its own
  // instance and exactly one run() per frame.
  double ic1 = 0, ic2 = 0;
  double lp = 0, bp = 0, hp = 0;
  void run(double x, double cutoff, double q, double rate) {
    // tan() grows without bound as the cutoff nears half the rate, so the cutoff is held at 0.49
    // of the rate. Parameters such as the hat's highpass have no upper limit of their own and rely
    // on this.
    const double g = std::tan(kPi * std::min(cutoff, rate * 0.49) / rate);
    const double k = 1.0 / q;
    const double a1 = 1.0 / (1.0 + g * (g + k));
    const double v3 = x - ic2;
    const double v1 = a1 * ic1 + g * a1 * v3;
    const double v2 = ic2 + g * v1;
    ic1 = 2 * v1 - ic1;
    ic2 = 2 * v2 - ic2;
    lp = v2;
    bp = v1;
    hp = x - k * v1 - v2;
  }
};

// A shape's parameters after defaults and overrides are merged. The renderers read each one
// once, before their per-frame loops (a lookup per frame was most of a drum's cost).
struct Values {
  std::map<std::string, double> v;
  // at() throws for a name the shape does not have, so a renderer may read only parameters listed
  // for it in specs(). Shared checks must test count() first.
  double operator[](const char* k) const { return v.at(k); }
};

using Renderer = void (*)(const Values&, Sample*, std::vector<double>*);
void renderTone(const Values& p, Sample* s, std::vector<double>* out);
void renderKick(const Values& p, Sample* s, std::vector<double>* out);
void renderSnare(const Values& p, Sample* s, std::vector<double>* out);
void renderClap(const Values& p, Sample* s, std::vector<double>* out);
void renderHat(const Values& p, Sample* s, std::vector<double>* out);
void renderSweep(const Values& p, Sample* s, std::vector<double>* out);

struct Spec {
  const char* shape;
  Renderer render;
  // Doubles as the list of accepted names: synthesize() rejects an override that is not here, and
  // synthParameterNames() reports this list in this order.
  std::vector<std::pair<const char*, double>> defaults;
};

// The parameters of every shape with their defaults. Times are seconds, frequencies Hz.
const std::vector<Spec>& specs() {
  static const std::vector<Spec> table = {
      {"tone", renderTone, {{"base", kC4}, {"wave", 0}, {"width", 0.5}, {"voices", 1}, {"detune", 0},
                {"sub", 0}, {"octave", 0}, {"cutoff", 20000}, {"cutoff0", 0}, {"res", 0.707},
                {"head", 0.0}, {"partials", 200}, {"seed", 1}, {"level", 0.9}}},
      {"kick", renderKick, {{"f0", 180}, {"f1", 48}, {"pitchdecay", 0.04}, {"decay", 0.35}, {"length", 0.6},
                {"click", 0.25}, {"drive", 1.5}, {"seed", 1}, {"level", 0.95}}},
      {"snare", renderSnare, {{"tone", 190}, {"tonedecay", 0.07}, {"body", 0.6}, {"noise", 0.8},
                 {"noisedecay", 0.16}, {"colour", 4000}, {"length", 0.4}, {"seed", 2}, {"level", 0.9}}},
      {"clap", renderClap, {{"colour", 1400}, {"q", 1.2}, {"spacing", 0.011}, {"decay", 0.14}, {"length", 0.45},
                {"seed", 3}, {"level", 0.9}}},
      {"hat", renderHat, {{"decay", 0.05}, {"length", 0.25}, {"highpass", 7000}, {"metal", 0.5}, {"noise", 0.7},
               {"pitch", 1.0}, {"seed", 4}, {"level", 0.85}}},
      {"sweep", renderSweep, {{"f0", 300}, {"f1", 9000}, {"q", 2.0}, {"length", 7.5}, {"rise", 1}, {"tone", 0},
                 {"seed", 5}, {"level", 0.85}}},
  };
  return table;
}

const Spec* findSpec(const std::string& shape) {
  for (const Spec& s : specs())
    if (shape == s.shape) return &s;
  return nullptr;
}

// Waveform codes of the tone shape: amplitude of harmonic h (before the filter).
double harmonicAmplitude(int wave, int h, double width) {
  switch (wave) {
    case 0: return 1.0 / h;                                       // saw
    case 1: return (h % 2) ? 1.0 / h : 0.0;                       // square
    case 2: return (h % 2) ? 1.0 / (double(h) * h) : 0.0;         // triangle
    case 3: return h == 1 ? 1.0 : 0.0;                            // sine
    // The width is the duty cycle: 0.5 gives 1, 0, 1/3, 0, ..., the same amplitudes as the square.
    default: return std::fabs(std::sin(kPi * h * width)) / h;     // pulse
  }
}

// Gain of a resonant two-pole low-pass at frequency f.
double lowpassGain(double f, double cutoff, double q) {
  const double x = f / cutoff;
  // Magnitude only, with no phase shift. At f == cutoff the first term vanishes and the gain
  // equals q, so the default 0.707 is 3 dB down there and larger values make a peak.
  return 1.0 / std::sqrt((1 - x * x) * (1 - x * x) + (x / q) * (x / q));
}

void renderTone(const Values& p, Sample* s, std::vector<double>* out) {
  const int base = int(p["base"]);
  const double f = noteHz(base);
  // One cycle of the base pitch is a whole number of frames, so the loop is seamless.
  const int period = std::max(8, int(std::lround(kNominalRate / f)));
  // The rate absorbs the rounding of the period, which keeps the pitch right. C-4 is 261.63 Hz, so
  // 168.56 frames become 169 and the rate becomes about 44215 Hz.
  const double rate = period * f;
  tuneSample(rate, base, &s->relativeNote, &s->finetune);

  // Voices sit k +- j cycles apart over k base cycles: detune d cents gives k = 1 / (2^(d/1200) - 1).
  const int voices = std::max(1, int(p["voices"]));
  int k = 2;
  // A detune of 10 cents gives 172.6, rounded to 173 and then made even as 174; one cycle more in
  // 174 is 9.9 cents. Smaller detunes therefore mean longer loops.
  if (voices > 1 && p["detune"] > 0) k = std::max(2, int(std::lround(1.0 / (std::pow(2.0, p["detune"] / 1200.0) - 1.0))));
  k += k % 2;  // even, so the sub octave also fits
  const size_t loopFrames = size_t(period) * size_t(k);
  const size_t head = size_t(std::lround(p["head"] * rate));

  struct Osc { double cycles; double amp; int wave; double phase; };
  std::vector<Osc> osc;
  Noise rnd(p["seed"]);
  const int wave = int(p["wave"]);
  for (int v = 0; v < voices; ++v) {
    const int j = (v + 1) / 2 * ((v % 2) ? 1 : -1);  // 0, +1, -1, +2, -2, ...
    // The centre voice starts at phase 0 and the others at a random phase in 0..2 pi, so their
    // peaks do not all line up at the start. The draws come in a fixed order, so enabling the
    // octave also changes the phases of later voices.
    osc.push_back({double(k + j), 1.0 / voices, wave, v == 0 ? 0.0 : (rnd.next() + 1) * kPi});
    if (p["octave"] > 0) osc.push_back({2.0 * (k + j), p["octave"] / voices, wave, (rnd.next() + 1) * kPi});
  }
  if (p["sub"] > 0) osc.push_back({k / 2.0, p["sub"], 3, 0.0});

  // Partials stop below this limit so that none folds back as an alias. At C-4 it is about 19897
  // Hz, which leaves room for 76 harmonics.
  const double nyquistLimit = 0.45 * rate;
  const double cutoffEnd = p["cutoff"];
  const double cutoffStart = p["cutoff0"] > 0 ? p["cutoff0"] : cutoffEnd;
  const double q = p["res"];
  const int maxPartials = std::max(1, int(p["partials"]));
  out->assign(head + loopFrames, 0.0);
  for (const Osc& o : osc) {
    const double fo = o.cycles * rate / double(loopFrames);
    for (int h = 1; h <= maxPartials && h * fo < nyquistLimit; ++h) {
      const double a = o.amp * harmonicAmplitude(o.wave, h, p["width"]);
      if (a == 0.0) continue;
      const double w = 2 * kPi * h * o.cycles / double(loopFrames);
      // The filter is applied as a gain on each partial instead of being run over the signal. It
      // has no state that could differ between the end of the loop and its start.
      const double endGain = lowpassGain(h * fo, cutoffEnd, q);
      for (size_t n = 0; n < out->size(); ++n) {
        double g = endGain;
        if (n < head) {  // cutoff glides from cutoff0 to cutoff over the head
          // Squaring u makes the cutoff move fastest at first and ease into its final value, on a
          // logarithmic scale. From 8000 to 1000 Hz, the halfway point has u = 0.5 and a cutoff of
          // 1000 * 8^0.25, about 1682 Hz.
          const double u = 1.0 - double(n) / double(head);
          g = lowpassGain(h * fo, cutoffEnd * std::pow(cutoffStart / cutoffEnd, u * u), q);
        }
        // Phase reduced modulo the loop, so every cycle of the loop is computed alike.
        (*out)[n] += a * g * std::sin(w * double(n % loopFrames) + h * o.phase);
      }
    }
  }
  s->loop = LoopType::Forward;
  // The head need not be a whole number of cycles. Frame head + loopFrames has the same reduced
  // phase as frame head, so the jump back is continuous wherever the loop starts.
  s->loopStart = uint32_t(head);
  s->loopLength = uint32_t(loopFrames);
}

// Returns the rate the rounded tuning really gives at C-4, about 44092 Hz, so that times and
// frequencies in the drum renderers match playback.
double drumRate(Sample* s) { return tuneSample(kNominalRate, kC4, &s->relativeNote, &s->finetune); }

// At least one frame, so a tiny length cannot yield an empty buffer.
size_t frames(double seconds, double rate) { return size_t(std::max(1.0, std::round(seconds * rate))); }

void renderKick(const Values& p, Sample* s, std::vector<double>* out) {
  const double rate = drumRate(s);
  out->assign(frames(p["length"], rate), 0.0);
  Noise rnd(p["seed"]);
  Svf click;
  double phase = 0;
  // The floor keeps the division by tanh(drive) below away from 0/0. That division maps an input
  // of 1 back to 1 whatever the drive.
  const double drive = std::max(0.01, p["drive"]);
  const double p_f1 = p["f1"];
  const double p_f0 = p["f0"];
  const double p_pitchdecay = p["pitchdecay"];
  const double p_decay = p["decay"];
  const double p_click = p["click"];
  for (size_t n = 0; n < out->size(); ++n) {
    const double t = n / rate;
    const double f = p_f1 + (p_f0 - p_f1) * std::exp(-t / p_pitchdecay);
    // The phase is accumulated because the frequency changes per frame; sin(2 pi f t) would bend
    // the pitch wrongly. With the defaults the pitch falls from 180 Hz to about 97 Hz after 40 ms,
    // on its way to 48 Hz.
    phase += 2 * kPi * f / rate;
    click.run(rnd.next(), 5000, 0.7, rate);
    const double body = std::sin(phase) * std::exp(-t / p_decay);
    const double x = body + p_click * click.lp * std::exp(-t / 0.004);
    (*out)[n] = std::tanh(drive * x) / std::tanh(drive);
  }
}

void renderSnare(const Values& p, Sample* s, std::vector<double>* out) {
  const double rate = drumRate(s);
  out->assign(frames(p["length"], rate), 0.0);
  Noise rnd(p["seed"]);
  Svf hp, lp;
  double phase = 0;
  const double p_tone = p["tone"];
  const double p_tonedecay = p["tonedecay"];
  const double p_colour = p["colour"];
  const double p_noisedecay = p["noisedecay"];
  const double p_body = p["body"];
  const double p_noise = p["noise"];
  for (size_t n = 0; n < out->size(); ++n) {
    const double t = n / rate;
    // The pitch starts at 1.5 times tone and settles within a few multiples of 15 ms: 285 Hz down
    // to 190 Hz by default.
    phase += 2 * kPi * p_tone * (1.0 + 0.5 * std::exp(-t / 0.015)) / rate;
    const double body = std::sin(phase) * std::exp(-t / p_tonedecay);
    hp.run(rnd.next(), 900, 0.7, rate);
    // Fed from the high-pass output, so the two stages together keep a band from 900 Hz up to
    // twice colour.
    lp.run(hp.hp, p_colour * 2.0, 0.7, rate);
    const double noise = lp.lp * std::exp(-t / p_noisedecay);
    (*out)[n] = p_body * body + p_noise * noise;
  }
}

void renderClap(const Values& p, Sample* s, std::vector<double>* out) {
  const double rate = drumRate(s);
  out->assign(frames(p["length"], rate), 0.0);
  Noise rnd(p["seed"]);
  Svf bp;
  const double sp = p["spacing"];
  const double p_decay = p["decay"];
  const double p_colour = p["colour"];
  const double p_q = p["q"];
  for (size_t n = 0; n < out->size(); ++n) {
    const double t = n / rate;
    double env = 0;
    // Three short bursts, at 0, 11 and 22 ms by default. Taking the maximum instead of the sum
    // keeps overlapping bursts from adding up to a louder peak.
    for (int b = 0; b < 3; ++b)
      if (t >= b * sp) env = std::max(env, std::exp(-(t - b * sp) / 0.006));
    // The longer tail enters one spacing after the last burst, at 33 ms by default, and starts at
    // 0.7 so the bursts stay dominant.
    if (t >= 3 * sp) env = std::max(env, 0.7 * std::exp(-(t - 3 * sp) / p_decay));
    bp.run(rnd.next(), p_colour, p_q, rate);
    (*out)[n] = bp.bp * env;
  }
}

void renderHat(const Values& p, Sample* s, std::vector<double>* out) {
  static const double kMetal[6] = {205.3, 304.4, 369.6, 522.7, 540.0, 800.0};
  const double rate = drumRate(s);
  out->assign(frames(p["length"], rate), 0.0);
  Noise rnd(p["seed"]);
  Svf hp1, hp2;
  double ph[6] = {};
  const double p_pitch = p["pitch"];
  const double p_metal = p["metal"];
  const double p_noise = p["noise"];
  const double p_highpass = p["highpass"];
  const double p_decay = p["decay"];
  for (size_t n = 0; n < out->size(); ++n) {
    const double t = n / rate;
    double metal = 0;
    for (int i = 0; i < 6; ++i) {
      // Phases are counted in cycles and wrapped to 0..1, which the half-cycle test for the square
      // wave depends on.
      ph[i] += kMetal[i] * 2.0 * p_pitch / rate;
      ph[i] -= std::floor(ph[i]);
      metal += ph[i] < 0.5 ? 1.0 : -1.0;
    }
    const double x = p_metal * metal / 6.0 + p_noise * rnd.next();
    hp1.run(x, p_highpass, 0.7, rate);
    // A second pass through the same cutoff doubles the slope, so less of the squares' low
    // fundamentals gets through.
    hp2.run(hp1.hp, p_highpass, 0.7, rate);
    // A 0.5 ms ramp from zero, so the sample does not open with a jump.
    const double attack = std::min(1.0, t / 0.0005);
    (*out)[n] = hp2.hp * attack * std::exp(-t / p_decay);
  }
}

void renderSweep(const Values& p, Sample* s, std::vector<double>* out) {
  const double rate = drumRate(s);
  out->assign(frames(p["length"], rate), 0.0);
  Noise rnd(p["seed"]);
  Svf bp;
  double phase = 0;
  const double len = double(out->size());
  const double p_f0 = p["f0"];
  const double p_f1 = p["f1"];
  const double p_q = p["q"];
  const double p_rise = p["rise"];
  const double p_tone = p["tone"];
  for (size_t n = 0; n < out->size(); ++n) {
    const double u = n / len;
    // Interpolates by ratio, so equal times cover equal musical intervals. Halfway from 300 to
    // 9000 Hz is about 1643 Hz, not 4650.
    const double f = p_f0 * std::pow(p_f1 / p_f0, u);
    bp.run(rnd.next(), f, p_q, rate);
    phase += 2 * kPi * f * 0.25 / rate;
    // A rising sweep is loudest at its last frame and depends on the tail fade in synthesize() to
    // end without a click.
    const double level = p_rise > 0 ? u * u : (1 - u) * (1 - u);
    (*out)[n] = level * (bp.bp + p_tone * std::sin(phase));
  }
}

// Frames and sine evaluations a tone takes, so a score cannot ask for hours of work.
struct ToneSize {
  double frames = 0, work = 0;
};
// Repeats the size arithmetic of renderTone(), so a change to one must be made in both. It works
// in doubles to avoid overflow, and k + 1 allows for the step to an even k. Default C-4 gives 169
// * 3 = 507 frames and 77 harmonics, or 39039 evaluations.
ToneSize toneSize(const Values& p) {
  const double f = noteHz(int(p["base"]));
  const int period = std::max(8, int(std::lround(kNominalRate / f)));
  const double rate = period * f;
  const int voices = std::max(1, int(p["voices"]));
  double k = 2;
  if (voices > 1 && p["detune"] > 0) k = std::max(2.0, std::round(1.0 / (std::pow(2.0, p["detune"] / 1200.0) - 1.0)));
  ToneSize t;
  t.frames = period * (k + 1) + std::round(p["head"] * rate);
  const double harmonics = std::min(p["partials"], std::floor(0.45 * rate / f) + 1);
  const int oscillators = voices * (p["octave"] > 0 ? 2 : 1) + (p["sub"] > 0 ? 1 : 0);
  t.work = t.frames * harmonics * oscillators;
  return t;
}

// Range checks that keep the renderers finite and the sample within the format.
std::string checkParams(const std::string& shape, const Values& p) {
  // Returns an empty string when the shape lacks the parameter or its value is fine. These values
  // serve as divisors, as bases of powers or as filter settings, where zero or less would give
  // infinities or NaN.
  auto positive = [&](const char* k) { return p.v.count(k) && !(p[k] > 0) ? std::string(k) + " must be above 0" : std::string(); };
  for (const char* k : {"length", "decay", "pitchdecay", "tonedecay", "noisedecay", "f0", "f1", "q", "res",
                        "cutoff", "colour", "highpass", "spacing", "tone", "level", "pitch"}) {
    // In the snare tone is a frequency, but in the sweep it is a mix amount whose default is 0.
    if (shape == "sweep" && std::string(k) == "tone") continue;
    std::string e = positive(k);
    if (!e.empty()) return e;
  }
  if (p.v.count("length") && p["length"] > 20) return "length above 20 seconds";
  if (p["level"] > 1) return "level above 1";
  if (p["seed"] < 0 || p["seed"] > 4294967295.0) return "seed not in 0..4294967295";
  if (shape == "tone") {
    if (p["base"] < 1 || p["base"] > 96) return "base note not in 1..96";
    if (p["partials"] < 1 || p["partials"] > 1000) return "partials not in 1..1000";
    if (p["voices"] > 1 && p["detune"] > 0 && p["detune"] < 2) return "detune between 0 and 2 cents (the loop would be too long)";
    if (p["wave"] < 0 || p["wave"] > 4) return "wave not in 0..4";
    if (p["voices"] < 1 || p["voices"] > 9) return "voices not in 1..9";
    if (p["detune"] < 0 || p["detune"] > 100) return "detune not in 0..100 cents";
    if (p["head"] < 0 || p["head"] > 5) return "head not in 0..5 seconds";
    // Comes after the single-value checks, because the size estimate converts base and voices to
    // int. It catches combinations that pass one by one: base 1 with two voices at 2 cents needs
    // 2697 * 866 frames, well over the 882000 allowed.
    const ToneSize t = toneSize(p);
    if (t.frames > 20 * kNominalRate) return "sample longer than 20 seconds (raise base or detune)";
    if (t.work > 4e8) return "too much to synthesise (fewer partials or voices, more detune)";
  }
  return "";
}

}  // namespace

// Finds the relative note and finetune that make a sample play at the given rate when the given
// note is struck. Returns the rate at C-4 after rounding and clamping, which equals the requested
// rate only approximately, and only when note is C-4.
double tuneSample(double rate, int note, int8_t* relativeNote, int8_t* finetune) {
  const double semis = 12.0 * std::log2(rate / kXmBaseRate) - (note - kC4);
  const long units = 2 * std::lround(semis * 64.0);  // even 1/128 semitones
  // Splits the units into whole semitones and a signed remainder. For 44100 Hz at C-4, 28.784
  // semitones become 3684 units, hence relative note 29 and finetune -28.
  long rel = std::lround(double(units) / 128.0);
  long ft = units - rel * 128;
  if (ft > 127) { ++rel; ft -= 128; }
  *relativeNote = int8_t(std::clamp(rel, -96L, 95L));
  *finetune = int8_t(ft);
  return kXmBaseRate * std::pow(2.0, (double(*relativeNote) + double(*finetune) / 128.0) / 12.0);
}

std::vector<std::string> synthParameterNames(const std::string& shape) {
  std::vector<std::string> names;
  // An unknown shape yields an empty list, not an error.
  if (const Spec* s = findSpec(shape))
    for (const auto& d : s->defaults) names.push_back(d.first);
  return names;
}

namespace {
// Samples already rendered, by shape, resolved parameters and the fields rendering writes (as
// they were before it). Off unless asked for; bounded in entries and frames, emptied when full.
struct CachedSample {
  std::vector<int16_t> data;
  bool sixteenBit;
  LoopType loop;
  uint32_t loopStart, loopLength;
  int8_t relativeNote, finetune;
};
// The flag, the frame count and the map are shared without a lock, so with the cache on, calls
// must not overlap between threads.
bool g_cacheOn = false;
size_t g_cachedFrames = 0;
constexpr size_t kMaxCachedSamples = 256;
// About 33.5 million frames, or 64 MiB of 16-bit data.
constexpr size_t kMaxCachedFrames = size_t(32) << 20;

std::unordered_map<std::string, CachedSample>& sampleCache() {
  static std::unordered_map<std::string, CachedSample> cache;
  return cache;
}

CachedSample fieldsOf(const Sample& s) {
  // The data stays empty for the caller to fill. The initialiser is positional and must follow the
  // field order of CachedSample.
  return {{}, s.sixteenBit, s.loop, s.loopStart, s.loopLength, s.relativeNote, s.finetune};
}

std::string cacheKey(const std::string& shape, const Values& p, const Sample& before) {
  std::string key = shape;
  key += '\0';
  // Values go in as raw bytes in the map's name order. The names can be left out because the shape
  // already fixes which parameters exist and in what order.
  for (const auto& [name, value] : p.v) key.append(reinterpret_cast<const char*>(&value), sizeof value);
  const CachedSample f = fieldsOf(before);
  // The one-shot renderers leave the loop fields as they find them, so those incoming values reach
  // the result and must be part of the key.
  const uint32_t words[] = {f.sixteenBit, uint32_t(f.loop), f.loopStart, f.loopLength, uint32_t(uint8_t(f.relativeNote)),
                            uint32_t(uint8_t(f.finetune))};
  key.append(reinterpret_cast<const char*>(words), sizeof words);
  return key;
}
}  // namespace

void setSynthCache(bool on) {
  g_cacheOn = on;
  // Switching on also starts from an empty cache, and the frame count has to be reset with the
  // map.
  sampleCache().clear();
  g_cachedFrames = 0;
}

bool synthesize(const std::string& shape, const SynthParams& params, Sample* out, std::string* error) {
  const Spec* spec = findSpec(shape);
  if (!spec) {
    *error = "unknown shape '" + shape + "'";
    return false;
  }
  Values p;
  // Defaults go in first, so that the lookup below can tell an unknown name from a valid override.
  for (const auto& d : spec->defaults) p.v[d.first] = d.second;
  for (const auto& [k, v] : params) {
    if (!p.v.count(k)) {
      *error = "shape " + shape + " has no parameter '" + k + "'";
      return false;
    }
    // Needed before checkParams(), since an infinite cutoff, for instance, would pass its test for
    // being above 0.
    if (!std::isfinite(v)) {
      *error = "parameter '" + k + "' is not a finite number";
      return false;
    }
    p.v[k] = v;
  }
  // Checks the merged set, as some limits involve several parameters. This is the last way to
  // fail, and nothing has been written to out yet.
  if (std::string e = checkParams(shape, p); !e.empty()) {
    *error = shape + ": " + e;
    return false;
  }
  std::string key;
  if (g_cacheOn) {
    // Built before rendering, which overwrites some of the fields the key covers.
    key = cacheKey(shape, p, *out);
    const auto hit = sampleCache().find(key);
    if (hit != sampleCache().end()) {
      const CachedSample& c = hit->second;
      out->data = c.data;
      out->sixteenBit = c.sixteenBit;
      out->loop = c.loop;
      out->loopStart = c.loopStart;
      out->loopLength = c.loopLength;
      out->relativeNote = c.relativeNote;
      out->finetune = c.finetune;
      return true;
    }
  }
  std::vector<double> wave;
  spec->render(p, out, &wave);
  // A tone is left out because fading its tail would break the loop. The factor is 0 at the last
  // frame and grows backwards over at most 220 frames; a shorter sample is faded over its whole
  // length.
  if (shape != "tone") {  // one-shots end on silence: 5 ms fade at the tail
    const size_t fade = std::min(wave.size(), size_t(220));
    for (size_t i = 0; i < fade; ++i) wave[wave.size() - 1 - i] *= double(i) / double(fade);
  }
  double peak = 0;
  for (double x : wave) peak = std::max(peak, std::fabs(x));
  // Measured after the fade, so the loudest remaining frame lands on the level: 0.9 gives a peak
  // of about 29490. An all-zero buffer gets scale 0, which avoids dividing by zero.
  const double scale = peak > 0 ? p["level"] * 32767.0 / peak : 0.0;
  out->data.resize(wave.size());
  for (size_t i = 0; i < wave.size(); ++i)
    out->data[i] = int16_t(std::clamp(std::lround(wave[i] * scale), -32767L, 32767L));
  out->sixteenBit = true;
  if (g_cacheOn) {
    // Tested before inserting, and the whole cache is dropped instead of single entries, so no
    // record of use is needed.
    if (sampleCache().size() >= kMaxCachedSamples || g_cachedFrames + out->data.size() > kMaxCachedFrames) {
      sampleCache().clear();
      g_cachedFrames = 0;
    }
    CachedSample c = fieldsOf(*out);
    c.data = out->data;
    g_cachedFrames += c.data.size();
    // The lookup above missed, so this inserts a new entry and the frame count stays in step with
    // the map.
    sampleCache().emplace(std::move(key), std::move(c));
  }
  return true;
}

}  // namespace xm
