/*
 * Builds an OpenGL program from two shader sources, in the current context, and logs what the
 * driver rejects.
 */
#include "engine/render/gl_program.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include "engine_api/log.h"

namespace hl::render {

namespace {

// Returns the shader name even when compiling fails; linking then fails too, so link_program()
// reports it through `linked`.
GLuint compile(GLenum type, const char* source, const std::string& what) {
    GLuint s = glCreateShader(type);
    glShaderSource(s, 1, &source, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2048];
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        log_line(what + ": shader does not compile: " + log);
    }
    return s;
}

}  // namespace

unsigned link_program(const char* vertex_source, const char* fragment_source, const std::string& what,
                      bool& linked) {
    GLuint p = glCreateProgram();
    GLuint v = compile(GL_VERTEX_SHADER, vertex_source, what);
    GLuint f = compile(GL_FRAGMENT_SHADER, fragment_source, what);
    glAttachShader(p, v);
    glAttachShader(p, f);
    glLinkProgram(p);
    // Attached shaders are only marked for deletion here and go when the program is deleted, so
    // the caller has one name to free.
    glDeleteShader(v);
    glDeleteShader(f);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    linked = ok != 0;
    if (!linked) {
        char log[2048];
        glGetProgramInfoLog(p, sizeof log, nullptr, log);
        log_line(what + ": shader does not link: " + log);
    }
    return p;
}

}  // namespace hl::render
