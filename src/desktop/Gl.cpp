// Gl.cpp - shader compiling and attribute set-up.
#include "desktop/Gl.h"

#include <vector>

namespace zo::desktop::gl {

#ifdef __EMSCRIPTEN__
const char* const kShaderVersion = "#version 300 es\n";
#else
const char* const kShaderVersion = "#version 330 core\n";
#endif

namespace {

// Compiling is asked for only; its status is read once the program is
// linked. Each status read waits for the driver (in a browser, a round trip
// to its GPU process), so a good program costs one wait instead of three.
GLuint compile(GLenum stage, const char* body) {
    const GLuint s = glCreateShader(stage);
    const char* parts[] = {kShaderVersion, "precision highp float;\n", body};
    glShaderSource(s, 3, parts, nullptr);
    glCompileShader(s);
    return s;
}

// The compile log of a shader that did not compile; false when it did.
bool compileFailure(GLuint s, GLenum stage, std::string* error) {
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (ok) return false;
    GLint len = 0;
    glGetShaderiv(s, GL_INFO_LOG_LENGTH, &len);
    std::vector<char> log(static_cast<std::size_t>(len > 1 ? len : 1), '\0');
    glGetShaderInfoLog(s, len, nullptr, log.data());
    *error = std::string(stage == GL_VERTEX_SHADER ? "vertex" : "fragment") + " shader: " + log.data();
    return true;
}

}  // namespace

PendingProgram startProgram(const char* vertexBody, const char* fragmentBody) {
    PendingProgram p{glCreateProgram(), compile(GL_VERTEX_SHADER, vertexBody), compile(GL_FRAGMENT_SHADER, fragmentBody)};
    glAttachShader(p.program, p.vertex);
    glAttachShader(p.program, p.fragment);
    glLinkProgram(p.program);
    return p;
}

GLuint finishProgram(const PendingProgram& pending, std::string* error) {
    GLint ok = 0;
    glGetProgramiv(pending.program, GL_LINK_STATUS, &ok);
    if (!ok && !compileFailure(pending.vertex, GL_VERTEX_SHADER, error) &&
        !compileFailure(pending.fragment, GL_FRAGMENT_SHADER, error)) {
        GLint len = 0;
        glGetProgramiv(pending.program, GL_INFO_LOG_LENGTH, &len);
        std::vector<char> log(static_cast<std::size_t>(len > 1 ? len : 1), '\0');
        glGetProgramInfoLog(pending.program, len, nullptr, log.data());
        *error = std::string("shader link: ") + log.data();
    }
    glDeleteShader(pending.vertex);
    glDeleteShader(pending.fragment);
    if (ok) return pending.program;
    glDeleteProgram(pending.program);
    return 0;
}

GLuint program(const char* vertexBody, const char* fragmentBody, std::string* error) {
    return finishProgram(startProgram(vertexBody, fragmentBody), error);
}

void attribute(GLuint location, int components, int strideBytes, std::size_t offsetBytes, GLuint divisor) {
    glEnableVertexAttribArray(location);
    glVertexAttribPointer(location, components, GL_FLOAT, GL_FALSE, strideBytes, reinterpret_cast<const void*>(offsetBytes));
    glVertexAttribDivisor(location, divisor);
}

}  // namespace zo::desktop::gl
