// Texture generator: paints a texture description file layer by layer with the texture-operation
// programs and leaves the pixels in pendingImages for upload.
#pragma once
#include <cstdint>

// Builds the 26 texture-operation programs into texOpPrograms. Needs glExt loaded.
void buildTexOpPrograms();

// Renders the description file at path for asset number assetIndex into pendingImages[assetIndex].
// A missing or malformed file is reported on stderr (file and fault) and leaves no image.
void generateTexture(const char* path, int32_t assetIndex);
