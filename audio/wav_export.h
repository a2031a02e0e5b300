// WAV export of a module's audio, rendered by libopenmpt the same way the live player plays it
// (44100 Hz, 16-bit stereo, looping), for the audio track of a captured video.
#pragma once
#include <cstdint>
#include <string>

// Sample frames of audio that match frames video frames at fps (rounded to the nearest frame).
int64_t audioFramesForVideo(int64_t frames, int fps);

// Renders sampleFrames frames of modulePath starting exactly at fromSeconds into wavPath.
// False with a message naming the file and the fault in error.
bool exportWav(const char* modulePath, const char* wavPath, double fromSeconds, int64_t sampleFrames,
               std::string* error);
