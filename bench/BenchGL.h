// The direct-GL peer the video benchmarks measure against: one GLSL pair, compiled and linked on the
// current context with its attributes bound to locations 0, 1, 2 … in the order given.
#pragma once

#include "Platform/d3d9/d3d9_GL.h"

#include <cstdio>
#include <initializer_list>

namespace bench {

// The linked program; 0, with a line on stderr, when the pair does not link.
inline GLuint link_glsl_pair(d3d9::GL& gl, const char* vertex, const char* pixel,
                             std::initializer_list<const char*> attributes) {
    const GLuint vs = gl.CreateShader(GL_VERTEX_SHADER), ps = gl.CreateShader(GL_FRAGMENT_SHADER);
    gl.ShaderSource(vs, 1, &vertex, nullptr);
    gl.ShaderSource(ps, 1, &pixel, nullptr);
    gl.CompileShader(vs);
    gl.CompileShader(ps);
    const GLuint program = gl.CreateProgram();
    gl.AttachShader(program, vs);
    gl.AttachShader(program, ps);
    GLuint location = 0;
    for (const char* attribute : attributes)
        gl.BindAttribLocation(program, location++, attribute);
    gl.LinkProgram(program);
    GLint linked = 0;
    gl.GetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!linked) {
        std::fprintf(stderr, "bench: the direct GLSL pair does not link\n");
        return 0;
    }
    return program;
}

} // namespace bench
