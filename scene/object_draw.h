// Object drawing: one SceneObject at a moment, with its material, enables, optional material
// program and up to two passes (opaque, then blended), and the blend factor table.
//
// Object kinds: 0 a model display list, > 0 a procedural tube of kind + 1 sides, -1 the
// environment sphere, -2 the screen-fixed backdrop quad, other negative kinds nothing.
// Pass modes: 0 nothing; 1 draw with the texture already bound; 2 bind the pass texture and draw
// with sphere-map coordinates; 3 bind the pass texture and draw.
#pragma once
#include <cstdint>
#include "base/gl.h"

// Blend factor numbers 0..9 of the project to GL blend factors.
constexpr int kBlendFactorCount = 10;
extern const GLenum BlendFactorTable[kBlendFactorCount];
// Table lookup; a number outside 0..9 gives GL_ONE.
GLenum blendFactor(int32_t number);

// Material program index in use while an object draws (program word - 1), -1 when none.
extern int32_t activeProgram;

// Draws object `object` of `scene` at t under the current modelview matrix. fromParticles 1
// keeps the caller's blend function; 0 sets (GL_SRC_ALPHA, GL_ONE). Every GL attribute it
// changes is restored and the program binding is left at 0. Needs a current GL context and glExt
// when the object names a material program.
void drawSceneObject(int32_t object, int32_t scene, float t, int32_t fromParticles);

// Transform (translate, scale unless a tube or the backdrop, rotate X, Y, Z) and the two passes
// in the pass colour 0.5 x current colour + 0.5 x the model's base colour. Needs a GL context.
void drawObjectGeometry(int32_t model, float px, float py, float pz, float rx, float ry, float rz, float sx,
                        float sy, float sz, const int32_t passMode[2], const int32_t passTexture[2], int32_t kind);

// Unit sphere of six sphere-face patches, each textured with its environment-cube face
// (render targets 4..9), in the current transform. Needs a GL context.
void drawEnvironmentSphere();

// Quad at z = -29 under the identity modelview that just covers the height of a 45-degree view,
// whatever the current transform. Needs a GL context.
void drawBackdropQuad();
