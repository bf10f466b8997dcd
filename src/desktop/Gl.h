// Gl.h - the one place the desktop build names its GL headers and loader
// (libepoxy, which resolves functions on first use after the context exists).
// Everything drawn keeps to what OpenGL ES 3.0 also has, so a browser build
// swaps this header and the version line and nothing else.
#pragma once

#include <epoxy/gl.h>
#include <string>

namespace zo::desktop::gl {

// The first line of every shader: desktop GL 3.3 core. Bodies are written so
// that "#version 300 es" in its place compiles them too.
extern const char* const kShaderVersion;

// Compiles and links a program from two shader bodies; 0 and the compiler's
// log on failure.
GLuint program(const char* vertexBody, const char* fragmentBody, std::string* error);

// Sets a float vertex attribute per instance (divisor 1) or per vertex (divisor 0).
void attribute(GLuint location, int components, int strideBytes, std::size_t offsetBytes, GLuint divisor);

}  // namespace zo::desktop::gl
