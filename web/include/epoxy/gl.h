// epoxy/gl.h for the browser build: WebGL 2 is OpenGL ES 3.0, whose
// functions emscripten links directly, so no loader stands in between.
#pragma once

#include <GLES3/gl3.h>
