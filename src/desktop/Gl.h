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

// A program asked for and not yet looked at: the driver compiles and links
// it while the caller goes on (in a browser, in the GPU process).
struct PendingProgram {
    GLuint program = 0, vertex = 0, fragment = 0;
};
// Asks for a program from two shader bodies, reading back nothing.
PendingProgram startProgram(const char* vertexBody, const char* fragmentBody);
// The linked program; 0 and the compiler's log on failure. Waits for the driver.
GLuint finishProgram(const PendingProgram& pending, std::string* error);
// Both at once.
GLuint program(const char* vertexBody, const char* fragmentBody, std::string* error);

// Sets a float vertex attribute per instance (divisor 1) or per vertex (divisor 0).
void attribute(GLuint location, int components, int strideBytes, std::size_t offsetBytes, GLuint divisor);

}  // namespace zo::desktop::gl
