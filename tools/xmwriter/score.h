// Text score -> extended module.
//
// A score is a plain text file of top-level statements, each followed by indented body lines;
// '#' at the start of a line or after a blank starts a comment (in C#4 it is a sharp). Statements:
//   song NAME                  module name (up to 20 characters)
//   tempo BPM / speed TICKS / rows N     defaults: 125, 6, 64 rows a pattern
//   channels NAME[:COUNT] ...  named channel groups, in channel order
//   instrument NAME SHAPE      body: key=value pairs; the synthesis parameters of SHAPE plus
//                              vol pan bits env sustain envloop fade vibtype vibsweep vibdepth vibrate;
//                              base is a note name, wave one of saw square triangle sine pulse
//   phrase NAME INSTRUMENT     body: one line per voice; tokens ITEM[/VOL][+EPP][:LEN] where ITEM
//                              is a note (C-4, C#4), === (key-off) or ... (nothing); or a step
//                              line starting with '|': X x o , play C-4 at 1, 3/4, 1/2, 1/4 of
//                              the instrument's volume, . is an empty row
//   pattern NAME [ROWS]        body: GROUP: item ... with item PHRASE[@INSTRUMENT][+N|-N][*F][>D]
//                              or ~N (N empty rows); @ plays the phrase on another instrument,
//                              +N transposes, *F scales volumes, >D delays by D rows (cells pushed
//                              past the pattern's end are dropped). A note with effect 3 or 5
//                              (tone portamento) carries no instrument number, so it glides.
//   order                      body: SECTION: PATTERN[*N] ...  the song in play order
// Faults are reported as "file:line: message".
#pragma once
#include <string>
#include <vector>

#include "tools/xmwriter/xm_module.h"

namespace xm {

struct Section {
  std::string name;
  int firstOrder = 0;
  double startSeconds = 0;  // from the rows, speed and tempo before it
};

struct Score {
  Module module;
  std::vector<Section> sections;
};

// Parses and synthesises; false with "file:line: message" in *error.
bool parseScore(const std::string& text, const std::string& fileName, Score* out, std::string* error);
// Reads the file and parses it; false with a message naming the file on any fault.
bool loadScore(const std::string& path, Score* out, std::string* error);

}  // namespace xm
