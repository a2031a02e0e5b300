// The default show compiled into the player: the project stream and the model table.
#pragma once
#include <cstddef>
#include <cstdint>

extern const int32_t embeddedProjectStream[];
extern const size_t embeddedProjectStreamWords;

// Models back to back, each as its word count W followed by its W words.
extern const int32_t embeddedModelTable[];
extern const size_t embeddedModelTableWords;
extern const int32_t embeddedModelCount;
