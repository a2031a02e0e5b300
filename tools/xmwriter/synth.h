// Instrument synthesis: a named shape and numeric parameters -> one 16-bit sample.
//
// Everything is computed in double from the parameters and a fixed-seed noise generator, so
// the same score gives the same sample bytes on every build. Shapes:
//   tone   additive oscillators (saw, square, pulse, triangle, sine), detuned voices, a sub
//          octave, a resonant low-pass applied per harmonic with a cutoff sweep over the head;
//          loops seamlessly after the head (the loop holds whole cycles of every voice).
//   kick   sine with an exponential pitch drop, click and soft saturation.
//   snare  pitched body plus band-passed noise.
//   clap   band-passed noise in three quick bursts and a tail.
//   hat    metallic square cluster plus noise, high-passed (also cymbals with a long decay).
//   sweep  noise through a band-pass whose centre glides, with a rising or falling level.
// Each sample is tuned so that the note named by `base` (C-4 for drums) plays the rendered
// pitch, through the sample's relative note and finetune.
#pragma once
#include <map>
#include <string>

#include "tools/xmwriter/xm_module.h"

namespace xm {

using SynthParams = std::map<std::string, double>;

// Names of the parameters a shape takes; empty when the shape is unknown.
std::vector<std::string> synthParameterNames(const std::string& shape);

// Renders the sample for `shape` with `params` (missing ones take their defaults) into *out
// (data, loop, relative note, finetune). False with a message on an unknown shape, an
// unknown parameter or a value out of range.
bool synthesize(const std::string& shape, const SynthParams& params, Sample* out, std::string* error);

// Remembers every sample rendered from then on, so the same shape and parameters give the stored
// sample without rendering it again (for callers that make one instrument many times, such as a
// fuzzer of scores); off by default. Turning it on or off empties it.
void setSynthCache(bool on);

// Relative note and finetune (even, 1/128 semitone) that make a sample rendered at `rate`
// frames per second play at that rate for note `note` (1..96, C-4 = 49); the rate they
// actually give is returned.
double tuneSample(double rate, int note, int8_t* relativeNote, int8_t* finetune);

}  // namespace xm
