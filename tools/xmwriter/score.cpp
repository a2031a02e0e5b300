/*
 * Turns the text of a score into a Module plus a list of named sections with their start times.
 * loadScore reads the file and hands its text to parseScore, which splits it into statements, lets
 * a Builder resolve them and finally runs validate() on the finished module. The Builder goes over
 * the statements several times, from settings to instruments, phrases, patterns and the order,
 * because each stage looks up names stored by an earlier one. Errors inside the parser travel as a
 * thrown Fault, which parseScore turns into a false return and a message with file name and line.
 */
#include "tools/xmwriter/score.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include "tools/xmwriter/synth.h"

namespace xm {
namespace {

constexpr size_t kMaxScoreBytes = 4 << 20;
constexpr int kStepNote = 49;  // step lines play C-4, the pitch drums are rendered at

// A source line cut into words, with comments removed. number counts from 1 and includes blank
// lines, so it matches what an editor shows.
struct Line {
  int number;
  std::vector<std::string> words;
};

// A column-0 line with the indented lines below it. Both head and body lines hold at least one
// word, so words[0] can be read without a check.
struct Statement {
  Line head;
  std::vector<Line> body;
};

struct Fault {
  int line;
  std::string message;
};

std::vector<std::string> splitWords(const std::string& s) {
  std::vector<std::string> w;
  std::istringstream in(s);
  for (std::string t; in >> t;) w.push_back(t);
  return w;
}

// Top-level statements start in column 0; indented lines belong to the statement above.
std::vector<Statement> splitStatements(const std::string& text) {
  std::vector<Statement> out;
  std::istringstream in(text);
  std::string raw;
  for (int n = 1; std::getline(in, raw); ++n) {
    // '#' opens a comment at the start of a line or after a blank; inside a word it is a sharp.
    for (size_t i = 0; i < raw.size(); ++i)
      if (raw[i] == '#' && (i == 0 || raw[i - 1] == ' ' || raw[i - 1] == '\t')) {
        raw.resize(i);
        break;
      }
    std::vector<std::string> words = splitWords(raw);
    // Blank and comment-only lines vanish here and do not end a statement, so a body may contain
    // them. It also guarantees that raw[0] below exists.
    if (words.empty()) continue;
    const bool indented = raw[0] == ' ' || raw[0] == '\t';
    if (indented && out.empty()) throw Fault{n, "indented line before any statement"};
    if (indented) out.back().body.push_back({n, words});
    else out.push_back({{n, words}, {}});
  }
  return out;
}

// The whole word must be consumed: "12x" leaves end at the x and is refused. Infinity and NaN are
// refused too, so callers can compare and round the result freely.
double number(const std::string& s, int line, const std::string& what) {
  char* end = nullptr;
  const double v = std::strtod(s.c_str(), &end);
  if (s.empty() || *end || !std::isfinite(v)) throw Fault{line, what + ": '" + s + "' is not a number"};
  return v;
}

// Goes through number(), so "1e2" is accepted as 100 while "2.5" is refused. The range is checked
// while the value is still a double, which keeps the final conversion to int from overflowing.
int integer(const std::string& s, int line, const std::string& what, int lo, int hi) {
  const double v = number(s, line, what);
  if (v != std::floor(v) || v < lo || v > hi)
    throw Fault{line, what + " must be a whole number in " + std::to_string(lo) + ".." + std::to_string(hi)};
  return int(v);
}

// "C-4", "C#4" -> 1..96 (C-0 = 1, C-4 = 49); 0 when the text is not a note.
int parseNote(const std::string& s) {
  // Indexed by letter, and octaves start at C, so A and B carry the highest values. C#4 gives 4 *
  // 12 + 1 + 1 = 50 and B-7 gives 84 + 11 + 1 = 96. E# and B# are refused below.
  static const int kSemitone[7] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
  if (s.size() != 3 || s[0] < 'A' || s[0] > 'G' || (s[1] != '-' && s[1] != '#') || s[2] < '0' || s[2] > '7') return 0;
  const int semi = kSemitone[s[0] - 'A'] + (s[1] == '#' ? 1 : 0);
  if (s[1] == '#' && (s[0] == 'E' || s[0] == 'B')) return 0;
  return (s[2] - '0') * 12 + semi + 1;
}

// Maps 0-9 to 0..9 and A-Z to 10..35; lower case gives -1, which the caller reports as a fault.
int effectCode(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return -1;
}

// A cell of a phrase before it is placed: the note is relative to nothing yet, the volume optional.
struct PhraseCell {
  // 0 means no note here, unlike volume below, where 0 is a real value and -1 marks absence.
  int note = 0;     // 0 none, 1..96, kNoteOff
  int volume = -1;  // -1: none
  int effect = 0, param = 0;
  double level = 0;  // step lines: fraction of the instrument's volume; 0 when not a step
};

// Each voice fills one channel, and voices may differ in length. The longest one decides how many
// rows the phrase takes up in a pattern.
struct Phrase {
  int instrument = 0;  // 1-based
  std::vector<std::vector<PhraseCell>> voices;
};

// A run of neighbouring channels; first is 0-based. first and count stay fixed after the channels
// statement, while cursor is working state that pattern() resets.
struct Group {
  int first = 0, count = 1;
  int cursor = 0;  // next free row while a pattern is built
};

// One character is one row, and bars and blanks take no row. "X..x|o..." gives eight cells: levels
// 1.0 at row 0, 0.75 at row 3 and 0.5 at row 4, the rest empty.
std::vector<PhraseCell> parseStepLine(const std::string& line, int n) {
  std::vector<PhraseCell> cells;
  for (char c : line) {
    static const std::string kSteps = "Xxo,";
    static const double kLevels[4] = {1.0, 0.75, 0.5, 0.25};
    if (c == '|' || c == ' ' || c == '\t') continue;
    if (c == '.') cells.push_back({});
    else if (size_t i = kSteps.find(c); i != std::string::npos) cells.push_back({kStepNote, -1, 0, 0, kLevels[i]});
    else throw Fault{n, std::string("unknown step '") + c + "'"};
  }
  return cells;
}

// A word is NOTE/VOLUME+EFFECT:LENGTH with optional suffixes, stripped from the right, so they
// must appear in this order. "C-4/32+A0F:4" yields note 49, volume 32, effect 10 with parameter
// 15, and then three empty cells.
std::vector<PhraseCell> parseTokenLine(const std::vector<std::string>& words, int n) {
  std::vector<PhraseCell> cells;
  for (const std::string& w : words) {
    if (w == "|") continue;
    std::string t = w;
    int length = 1;
    if (size_t c = t.find(':'); c != std::string::npos) {
      length = integer(t.substr(c + 1), n, "length of '" + w + "'", 1, kMaxRows);
      t.resize(c);
    }
    PhraseCell cell;
    if (size_t e = t.find('+'); e != std::string::npos) {
      const std::string fx = t.substr(e + 1);
      char* end = nullptr;
      // end stays null when the text is not three characters long; the size test in the next
      // condition comes first, so *end is not read then.
      const long param = fx.size() == 3 ? std::strtol(fx.c_str() + 1, &end, 16) : -1;
      if (fx.size() != 3 || effectCode(fx[0]) < 0 || *end) throw Fault{n, "effect '" + fx + "' is not E followed by two hex digits"};
      cell.effect = effectCode(fx[0]);
      cell.param = int(param);
      t.resize(e);
    }
    if (size_t v = t.find('/'); v != std::string::npos) {
      cell.volume = integer(t.substr(v + 1), n, "volume of '" + w + "'", 0, 64);
      t.resize(v);
    }
    if (t == "===") cell.note = kNoteOff;
    else if (t != "...") {
      cell.note = parseNote(t);
      if (!cell.note) throw Fault{n, "'" + t + "' is not a note, === or ..."};
    }
    cells.push_back(cell);
    // The note sits in the first row of its length; the remaining length - 1 rows are empty cells,
    // which let it ring on. Length 1 adds nothing.
    cells.resize(cells.size() + length - 1);
  }
  return cells;
}

class Builder {
 public:
  // The passes depend on each other: phrases look up instruments, patterns look up phrases and
  // need the final channel count, and the order looks up patterns. Settings such as speed and rows
  // therefore hold for the whole score, wherever they are written.
  void run(const std::vector<Statement>& statements, Score* out) {
    score_ = out;
    Module& m = out->module;
    m = Module{};
    m.name = "untitled";
    // Definitions first, so a pattern may name a phrase written below it.
    for (const Statement& s : statements) header(s);
    if (groups_.empty()) throw Fault{0, "no channels statement"};
    for (const Statement& s : statements)
      if (s.head.words[0] == "instrument") instrument(s);
    for (const Statement& s : statements)
      if (s.head.words[0] == "phrase") phrase(s);
    for (const Statement& s : statements)
      if (s.head.words[0] == "pattern") pattern(s);
    bool haveOrder = false;
    for (const Statement& s : statements)
      if (s.head.words[0] == "order") { order(s); haveOrder = true; }
    if (!haveOrder || m.orders.empty()) throw Fault{0, "no order"};
    // Section starts are summed from the rows of each order entry. Sections were stored in order
    // of firstOrder, so one moving index is enough to match them up.
    double t = 0;
    size_t next = 0;
    for (size_t i = 0; i < m.orders.size(); ++i) {
      while (next < out->sections.size() && out->sections[next].firstOrder == int(i)) out->sections[next++].startSeconds = t;
      // A tick lasts 2.5 / tempo seconds and a row lasts speed ticks: 64 rows at speed 6 and tempo
      // 125 take 7.68 seconds. The score's initial speed and tempo are used throughout; effects in
      // the cells do not enter this sum.
      t += m.patterns[m.orders[i]].rows * m.speed * 2.5 / m.tempo;
    }
  }

 private:
  // count includes the keyword itself, so "tempo 125" needs 2.
  void need(const Line& l, size_t count, const char* usage) {
    if (l.words.size() != count) throw Fault{l.number, std::string("expected: ") + usage};
  }

  // Names of groups, instruments, phrases and patterns: the item syntax reserves + - * > @ ~ :.
  static void checkName(const std::string& name, int line) {
    for (char c : name)
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '.')
        throw Fault{line, "name '" + name + "' may hold only letters, digits, _ and ."};
  }

  // Handles the settings and rejects unknown keywords. The four block statements pass through
  // untouched here and are picked up by the later passes of run().
  void header(const Statement& s) {
    const Line& l = s.head;
    const std::string& k = l.words[0];
    Module& m = score_->module;
    if (k == "song") {
      need(l, 2, "song NAME");
      if (l.words[1].size() > 20) throw Fault{l.number, "song name longer than 20 characters"};
      m.name = l.words[1];
    } else if (k == "tempo") {
      need(l, 2, "tempo BPM");
      m.tempo = uint16_t(integer(l.words[1], l.number, "tempo", 32, 255));
    } else if (k == "speed") {
      need(l, 2, "speed TICKS");
      m.speed = uint16_t(integer(l.words[1], l.number, "speed", 1, 31));
    } else if (k == "rows") {
      need(l, 2, "rows N");
      defaultRows_ = integer(l.words[1], l.number, "rows", 1, kMaxRows);
    } else if (k == "channels") {
      if (!groups_.empty()) throw Fault{l.number, "channels given twice"};
      int next = 0;
      // Groups receive channels from left to right: "channels lead:2 drums:4" puts lead on
      // channels 0-1 and drums on 2-5. A name without a count gets one channel.
      for (size_t i = 1; i < l.words.size(); ++i) {
        std::string name = l.words[i];
        int count = 1;
        if (size_t c = name.find(':'); c != std::string::npos) {
          count = integer(name.substr(c + 1), l.number, "channel count of " + name, 1, kMaxChannels);
          name.resize(c);
        }
        checkName(name, l.number);
        if (groups_.count(name)) throw Fault{l.number, "channel group '" + name + "' given twice"};
        groups_[name] = {next, count, 0};
        next += count;
      }
      // The total is checked after all groups are known, since single groups may have odd sizes. A
      // channels statement without names ends here too, with next still 0.
      if (next < 2 || next > kMaxChannels || next % 2) throw Fault{l.number, "channel count not an even number in 2..32"};
      m.channels = next;
    } else if (k != "instrument" && k != "phrase" && k != "pattern" && k != "order") {
      throw Fault{l.number, "unknown statement '" + k + "'"};
    }
    if ((k == "song" || k == "tempo" || k == "speed" || k == "rows" || k == "channels") && !s.body.empty())
      throw Fault{s.body[0].number, "'" + k + "' takes no indented lines"};
  }

  // Collects the key=value words first and applies the ones that depend on each other afterwards,
  // so their order in the score does not matter. The name is registered at the very end, once the
  // sound and envelope have passed their checks.
  void instrument(const Statement& s) {
    const Line& l = s.head;
    need(l, 3, "instrument NAME SHAPE");
    const std::string& name = l.words[1];
    checkName(name, l.number);
    if (instruments_.count(name)) throw Fault{l.number, "instrument '" + name + "' given twice"};
    if (name.size() > 22) throw Fault{l.number, "instrument name longer than 22 characters"};
    Module& m = score_->module;
    if (m.instruments.size() >= size_t(kMaxInstruments)) throw Fault{l.number, "more than 128 instruments"};
    Instrument in;
    in.name = name;
    Sample smp;
    smp.name = name;
    SynthParams synth;
    std::string envelope, envLoop;
    // -1 marks a sustain that was not given, because 0 is a valid envelope point.
    int sustain = -1, bits = 16;
    for (const Line& b : s.body) {
      for (const std::string& w : b.words) {
        const size_t eq = w.find('=');
        if (eq == std::string::npos || eq == 0) throw Fault{b.number, "'" + w + "' is not key=value"};
        const std::string key = w.substr(0, eq), value = w.substr(eq + 1);
        if (key == "vol") smp.volume = uint8_t(integer(value, b.number, key, 0, 64));
        else if (key == "pan") smp.panning = uint8_t(integer(value, b.number, key, 0, 255));
        else if (key == "bits") bits = integer(value, b.number, key, 8, 16);
        else if (key == "env") envelope = value;
        else if (key == "sustain") sustain = integer(value, b.number, key, 0, kMaxEnvelopePoints - 1);
        else if (key == "envloop") envLoop = value;
        else if (key == "fade") in.fadeout = uint16_t(integer(value, b.number, key, 0, kMaxFadeout));
        else if (key == "vibtype") in.vibratoType = uint8_t(integer(value, b.number, key, 0, 3));
        else if (key == "vibsweep") in.vibratoSweep = uint8_t(integer(value, b.number, key, 0, 255));
        else if (key == "vibdepth") in.vibratoDepth = uint8_t(integer(value, b.number, key, 0, 15));
        else if (key == "vibrate") in.vibratoRate = uint8_t(integer(value, b.number, key, 0, 63));
        else if (key == "wave") {
          static const std::vector<std::string> kWaves = {"saw", "square", "triangle", "sine", "pulse"};
          auto it = std::find(kWaves.begin(), kWaves.end(), value);
          if (it == kWaves.end()) throw Fault{b.number, "wave '" + value + "' is not saw, square, triangle, sine or pulse"};
          // The wave name becomes its index in kWaves, so wave=triangle passes 2. Reordering that
          // list would change the numbers synthesize() receives.
          synth[key] = double(it - kWaves.begin());
        } else if (key == "base") {
          const int note = parseNote(value);
          if (!note) throw Fault{b.number, "base '" + value + "' is not a note"};
          // Keys that belong to neither the sample nor the instrument are collected in synth as
          // plain numbers and handed to synthesize() below.
          synth[key] = note;
        } else synth[key] = number(value, b.number, key);
      }
    }
    if (bits != 8 && bits != 16) throw Fault{l.number, "bits must be 8 or 16"};
    std::string error;
    if (!synthesize(l.words[2], synth, &smp, &error)) throw Fault{l.number, error};
    // Rescales to the 8-bit range after synthesis. 32767 / 256 rounds to 128, one more than fits,
    // hence the cap at 127; the lowest value, -32768, gives exactly -128.
    if (bits == 8) {
      smp.sixteenBit = false;
      for (int16_t& v : smp.data) v = int16_t(std::min(127L, std::lround(v / 256.0)));
    }
    if (!envelope.empty()) {
      Envelope& e = in.volumeEnvelope;
      e.enabled = true;
      std::istringstream points(envelope);
      // Points are separated by commas, as in env=0:64,20:32,60:0, where each pair is tick:value.
      for (std::string p; std::getline(points, p, ',');) {
        const size_t c = p.find(':');
        if (c == std::string::npos) throw Fault{l.number, "envelope point '" + p + "' is not tick:value"};
        if (e.points.size() >= size_t(kMaxEnvelopePoints)) throw Fault{l.number, "more than 12 envelope points"};
        e.points.push_back({uint16_t(integer(p.substr(0, c), l.number, "envelope tick", 0, 65535)),
                            uint16_t(integer(p.substr(c + 1), l.number, "envelope value", 0, 64))});
      }
      if (sustain >= 0) {
        e.sustain = true;
        e.sustainPoint = uint8_t(sustain);
      }
      if (!envLoop.empty()) {
        const size_t dash = envLoop.find('-');
        if (dash == std::string::npos) throw Fault{l.number, "envloop must be FIRST-LAST"};
        e.loop = true;
        e.loopStart = uint8_t(integer(envLoop.substr(0, dash), l.number, "envloop", 0, 11));
        e.loopEnd = uint8_t(integer(envLoop.substr(dash + 1), l.number, "envloop", 0, 11));
      }
      // Checked here and not left to the final validate(), so that the message can point at the
      // instrument's line.
      std::string fault = validate(probe(in));
      if (!fault.empty()) throw Fault{l.number, fault};
    } else if (sustain >= 0 || !envLoop.empty()) {
      throw Fault{l.number, "sustain or envloop without env"};
    }
    in.samples.push_back(std::move(smp));
    m.instruments.push_back(std::move(in));
    // Taken after push_back, so numbers start at 1. pattern() relies on this, using 0 for "no
    // instrument override".
    instruments_[name] = int(m.instruments.size());
  }

  // A one-instrument module around `in`, to reuse the envelope checks of validate().
  Module probe(const Instrument& in) {
    Module p;
    p.orders = {0};
    p.patterns.resize(1);
    p.patterns[0].rows = 1;
    p.patterns[0].cells.resize(size_t(p.channels));
    p.instruments.push_back(in);
    p.instruments[0].samples.clear();
    return p;
  }

  // Each indented line becomes one voice. Its first character selects the notation: '|' starts a
  // step line, anything else is read as note words.
  void phrase(const Statement& s) {
    const Line& l = s.head;
    need(l, 3, "phrase NAME INSTRUMENT");
    checkName(l.words[1], l.number);
    if (phrases_.count(l.words[1])) throw Fault{l.number, "phrase '" + l.words[1] + "' given twice"};
    auto in = instruments_.find(l.words[2]);
    if (in == instruments_.end()) throw Fault{l.number, "unknown instrument '" + l.words[2] + "'"};
    Phrase p;
    p.instrument = in->second;
    for (const Line& b : s.body) {
      if (b.words[0][0] == '|') {
        // The words are joined again because blanks carry no meaning in a step line.
        std::string joined;
        for (const std::string& w : b.words) joined += w;
        p.voices.push_back(parseStepLine(joined, b.number));
      } else {
        p.voices.push_back(parseTokenLine(b.words, b.number));
      }
      // Checked after parsing because lengths such as C-4:64 expand into many cells, so the word
      // count says little about the rows.
      if (p.voices.back().size() > size_t(kMaxRows)) throw Fault{b.number, "voice longer than 256 rows"};
    }
    if (p.voices.empty()) throw Fault{l.number, "phrase without voices"};
    phrases_[l.words[1]] = std::move(p);
  }

  // Copies a phrase into the pattern's cells with its transpose, volume scale and instrument
  // applied. Cells are stored row by row: with 8 channels, row 2 of channel 3 (0-based) is cell 2
  // * 8 + 3 = 19.
  void place(const Phrase& ph, int instrument, const Group& g, int row, int transpose, double scale, bool scaled,
             int rows, std::vector<Cell>& cells, std::vector<char>& used, int line) {
    const Module& m = score_->module;
    // Taken from the instrument in use, so an @ override also changes the volume that steps and
    // scales start from.
    const int defaultVolume = m.instruments[instrument - 1].samples[0].volume;
    for (size_t v = 0; v < ph.voices.size(); ++v) {
      const int ch = g.first + int(v);
      for (size_t r = 0; r < ph.voices[v].size(); ++r) {
        const PhraseCell& pc = ph.voices[v][r];
        const int at = row + int(r);
        if (at >= rows) break;  // delayed past the pattern's end
        // Empty cells are skipped and not marked as used, so the tail of a delayed phrase may
        // overlap another one as long as no two filled cells meet.
        if (pc.note == 0 && pc.volume < 0 && pc.effect == 0 && pc.param == 0) continue;
        const size_t idx = size_t(at) * m.channels + ch;
        if (used[idx]) throw Fault{line, "row " + std::to_string(at) + " of channel " + std::to_string(ch + 1) + " written twice"};
        used[idx] = 1;
        Cell c;
        int volume = pc.volume;
        if (pc.note >= 1 && pc.note <= 96) {
          const int note = pc.note + transpose;
          if (note < 1 || note > 96) throw Fault{line, "transposed note out of C-0..B-7"};
          c.note = uint8_t(note);
          // A tone portamento glides the playing note: without an instrument number the
          // envelopes and volume carry on instead of restarting.
          if (pc.effect != 3 && pc.effect != 5) c.instrument = uint8_t(instrument);
          // A step's level becomes a volume relative to the instrument: 0.75 of 48 gives 36.
          if (pc.level > 0) volume = int(std::lround(defaultVolume * pc.level));
          // A note without its own volume would leave the scale nothing to work on, so it starts
          // from the instrument's volume. Unscaled, its volume field is left at the default.
          if (scaled && volume < 0) volume = defaultVolume;
        } else {
          // Note-offs and cells with just a volume or effect land here; they are neither
          // transposed nor given an instrument number.
          c.note = uint8_t(pc.note);
        }
        if (volume >= 0) {
          if (scaled) volume = int(std::lround(volume * scale));
          // Volumes 0..64 are stored as 0x10..0x50. Volume 36 scaled by 0.5 gives 18, stored as
          // 0x22; a scale that goes beyond 64 is capped.
          c.volume = uint8_t(0x10 + std::min(64, std::max(0, volume)));
        }
        c.effect = uint8_t(pc.effect);
        c.param = uint8_t(pc.param);
        cells[idx] = c;
      }
    }
  }

  // Each body line names a channel group and lists the phrases and rests it plays one after
  // another. Phrases start at the group's cursor, so a second line for the same group continues
  // where the first stopped.
  void pattern(const Statement& s) {
    const Line& l = s.head;
    if (l.words.size() != 2 && l.words.size() != 3) throw Fault{l.number, "expected: pattern NAME [ROWS]"};
    checkName(l.words[1], l.number);
    if (patterns_.count(l.words[1])) throw Fault{l.number, "pattern '" + l.words[1] + "' given twice"};
    Module& m = score_->module;
    if (m.patterns.size() >= size_t(kMaxPatterns)) throw Fault{l.number, "more than 256 patterns"};
    Pattern p;
    p.rows = l.words.size() == 3 ? integer(l.words[2], l.number, "rows", 1, kMaxRows) : defaultRows_;
    p.cells.assign(size_t(p.rows) * m.channels, Cell{});
    std::vector<char> used(p.cells.size(), 0);
    // groups_ outlives the pattern, so the cursors left by the previous one must be cleared.
    for (auto& [name, g] : groups_) g.cursor = 0;
    for (const Line& b : s.body) {
      std::string gname = b.words[0];
      if (gname.empty() || gname.back() != ':') throw Fault{b.number, "expected GROUP: items"};
      gname.pop_back();
      auto git = groups_.find(gname);
      if (git == groups_.end()) throw Fault{b.number, "unknown channel group '" + gname + "'"};
      Group& g = git->second;
      for (size_t i = 1; i < b.words.size(); ++i) {
        std::string item = b.words[i];
        // "~8" is a rest: it moves the cursor by 8 rows and writes no cells.
        if (item[0] == '~') {
          g.cursor += integer(item.substr(1), b.number, "rest", 1, kMaxRows);
          continue;
        }
        // Suffixes are cut off from the right, which fixes their order as
        // PHRASE@INSTRUMENT+TRANSPOSE*SCALE>DELAY. "riff@bass-12*0.5>2" plays riff on bass, an
        // octave lower, at half volume and two rows late.
        int delay = 0, transpose = 0;
        double scale = 1.0;
        bool scaled = false;
        if (size_t d = item.find('>'); d != std::string::npos) {
          delay = integer(item.substr(d + 1), b.number, "delay", 0, kMaxRows);
          item.resize(d);
        }
        if (size_t st = item.find('*'); st != std::string::npos) {
          scale = number(item.substr(st + 1), b.number, "scale");
          if (scale < 0) throw Fault{b.number, "negative volume scale"};
          scaled = true;
          item.resize(st);
        }
        if (size_t t = item.find_first_of("+-"); t != std::string::npos) {
          transpose = integer(item.substr(t + 1), b.number, "transpose", 0, 95) * (item[t] == '-' ? -1 : 1);
          item.resize(t);
        }
        int instrument = 0;
        if (size_t at = item.find('@'); at != std::string::npos) {
          auto in = instruments_.find(item.substr(at + 1));
          if (in == instruments_.end()) throw Fault{b.number, "unknown instrument '" + item.substr(at + 1) + "'"};
          instrument = in->second;
          item.resize(at);
        }
        auto pit = phrases_.find(item);
        if (pit == phrases_.end()) throw Fault{b.number, "unknown phrase '" + item + "'"};
        const Phrase& ph = pit->second;
        if (!instrument) instrument = ph.instrument;
        if (int(ph.voices.size()) > g.count)
          throw Fault{b.number, "phrase '" + item + "' has more voices than group '" + gname + "' has channels"};
        // The longest voice counts, so the next phrase starts after all voices have ended.
        size_t length = 0;
        for (const auto& v : ph.voices) length = std::max(length, v.size());
        if (g.cursor + int(length) > p.rows) throw Fault{b.number, "phrase '" + item + "' runs past the pattern's last row"};
        // The delay shifts the notes but not the cursor, so the phrases that follow keep their
        // places. The length check above leaves the delay out as well, and place() drops rows
        // pushed past the end.
        place(ph, instrument, g, g.cursor + delay, transpose, scale, scaled, p.rows, p.cells, used, b.number);
        g.cursor += int(length);
      }
      // Catches rests at the end of a line, which no phrase check has seen.
      if (g.cursor > p.rows) throw Fault{b.number, "group '" + gname + "' runs past the pattern's last row"};
    }
    // The index is read before push_back and so counts from 0, unlike instrument numbers.
    patterns_[l.words[1]] = int(m.patterns.size());
    m.patterns.push_back(std::move(p));
  }

  void order(const Statement& s) {
    Module& m = score_->module;
    if (!m.orders.empty()) throw Fault{s.head.number, "order given twice"};
    for (const Line& b : s.body) {
      std::string section = b.words[0];
      if (section.size() < 2 || section.back() != ':' || b.words.size() < 2)
        throw Fault{b.number, "expected SECTION: PATTERN ..."};
      section.pop_back();
      // The section starts at the next free order position. Its time stays 0 until run() has all
      // orders and can add up their durations.
      score_->sections.push_back({section, int(m.orders.size()), 0});
      for (size_t i = 1; i < b.words.size(); ++i) {
        std::string name = b.words[i];
        int repeat = 1;
        if (size_t st = name.find('*'); st != std::string::npos) {
          repeat = integer(name.substr(st + 1), b.number, "repeat", 1, kMaxOrders);
          name.resize(st);
        }
        auto it = patterns_.find(name);
        if (it == patterns_.end()) throw Fault{b.number, "unknown pattern '" + name + "'"};
        // "verse*3" appends the same pattern index three times. The limit is tested per entry, so
        // a repeat cannot overshoot it.
        for (int r = 0; r < repeat; ++r) {
          if (m.orders.size() >= size_t(kMaxOrders)) throw Fault{b.number, "more than 256 orders"};
          m.orders.push_back(uint8_t(it->second));
        }
      }
    }
  }

  Score* score_ = nullptr;
  // Row count for patterns that give none of their own; a rows statement replaces it.
  int defaultRows_ = 64;
  std::map<std::string, Group> groups_;
  // Values are 1-based instrument numbers; those in patterns_ are 0-based indices into the
  // module's patterns.
  std::map<std::string, int> instruments_;
  std::map<std::string, Phrase> phrases_;
  std::map<std::string, int> patterns_;
};

}  // namespace

// On failure *out may hold a partly built score, so callers must look at the return value before
// using it.
bool parseScore(const std::string& text, const std::string& fileName, Score* out, std::string* error) {
  *out = Score{};
  try {
    Builder b;
    b.run(splitStatements(text), out);
  } catch (const Fault& f) {
    *error = fileName + ":" + (f.line > 0 ? std::to_string(f.line) + ":" : "") + " " + f.message;
    return false;
  }
  // Covers rules that concern the module as a whole; such messages name the file but no line.
  std::string fault = validate(out->module);
  if (!fault.empty()) {
    *error = fileName + ": " + fault;
    return false;
  }
  return true;
}

bool loadScore(const std::string& path, Score* out, std::string* error) {
  // Opened without blocking and read only when it is a regular file: a FIFO or a directory given
  // as the score is refused instead of waited on.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    *error = path + ": cannot open: " + std::strerror(errno);
    return false;
  }
  struct stat st {};
  // The open descriptor is examined, not the path, so the check and the reads below concern the
  // same file. st starts zeroed, which keeps the S_ISDIR test defined even when fstat fails.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    *error = path + (S_ISDIR(st.st_mode) ? ": is a directory" : ": is not a regular file");
    return false;
  }
  std::string text;
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    // A signal may interrupt read() before any data arrives; that is no error and the read is
    // repeated.
    if (n < 0 && errno == EINTR) continue;
    // The message is built before close(), which could overwrite errno.
    if (n < 0) {
      *error = path + ": read error: " + std::strerror(errno);
      close(fd);
      return false;
    }
    if (n == 0) break;
    text.append(buf, size_t(n));
    // Tested after each chunk, so text exceeds the limit by at most one 64 KiB buffer before
    // reading stops.
    if (text.size() > kMaxScoreBytes) {
      close(fd);
      *error = path + ": larger than 4 MiB";
      return false;
    }
  }
  close(fd);
  return parseScore(text, path, out, error);
}

}  // namespace xm
