// The one place that includes the OpenGL headers: GL 1.x, the extension typedefs, GLU.
// Extension entry points are never called through prototypes; they go through GlExtensions (gpu/).
#pragma once
#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>
