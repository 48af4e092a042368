// Shader programs for the OpenGL drawing code (renderer, particles).
#pragma once

#include <string>

namespace hl::render {

// Compiles and links a vertex and a fragment shader. Compile and link errors go to the log, named by
// `what`; `linked` tells whether the program can be used. Returns the program name (0 never).
unsigned link_program(const char* vertex_source, const char* fragment_source, const std::string& what,
                      bool& linked);

}  // namespace hl::render
