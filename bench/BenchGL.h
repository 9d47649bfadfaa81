// What the GL benchmarks share: their entry point, which pins the measuring thread only once the contexts
// exist, and the direct-GL peer the video benchmarks measure against: one GLSL pair, compiled and linked on
// the current context with its attributes bound to locations 0, 1, 2 … in the order given.
#pragma once

#include "BenchMain.h"
#include "Core/mt/mt_Thread.h"
#include "Platform/d3d9/d3d9_GL.h"

#include <cstdio>
#include <initializer_list>

namespace bench {

// Pins the calling thread to the core it runs on, for itself alone: the threads made after it (a context's
// rasteriser threads) start on every processor the process has.
inline void pin_measuring_thread() {
    const int cpu = sched_getcpu();
    Thread::pin_current(1u << (cpu < 0 || cpu > 31 ? 0 : cpu));
}

// The GL benchmarks' entry: the set-up runs on every processor the process has, so that the rasteriser threads
// Mesa starts with a context are not bound to the measuring core, then the measuring thread alone is pinned
// and the registered benchmarks run. prepare, when given, builds the shared data and the contexts.
inline int run_gl(int argc, char** argv, void (*prepare)() = nullptr, int default_repetitions = DefaultRepetitions) {
    if (!initialize(argc, argv, default_repetitions, false))
        return 1;
    if (prepare)
        prepare();
    pin_measuring_thread();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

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
