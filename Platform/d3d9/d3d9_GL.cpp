#include "Platform/d3d9/d3d9_GL.h"

#include "Core/base/Log.h"

#include <SDL_video.h>

namespace d3d9 {

namespace {

constexpr const char* Channel = "Direct3D9";
// A lost context may flag errors without end; a check stops after this many.
constexpr u32 MaxErrorsPerCheck = 16;

} // namespace

bool GL::load() {
#define TV_GL_LOAD(name)                                                                                               \
    name = reinterpret_cast<decltype(name)>(SDL_GL_GetProcAddress("gl" #name));                                        \
    if (!name) {                                                                                                       \
        Log::error(Channel, "OpenGL: no entry point gl%s\n", #name);                                                   \
        return false;                                                                                                  \
    }
    TV_GL_FUNCTIONS(TV_GL_LOAD)
#undef TV_GL_LOAD
    errors = 0;
    return true;
}

u32 GL::check(const char* where) {
    u32 taken = 0;
    for (GLenum code = GetError(); code != GL_NO_ERROR && taken < MaxErrorsPerCheck; code = GetError()) {
        Log::error(Channel, "OpenGL error 0x%04X (%s) in %s\n", code, gl_error_name(code), where);
        ++taken;
    }
    errors += taken;
    return taken;
}

const char* gl_error_name(GLenum code) {
    switch (code) {
    case GL_INVALID_ENUM:
        return "GL_INVALID_ENUM";
    case GL_INVALID_VALUE:
        return "GL_INVALID_VALUE";
    case GL_INVALID_OPERATION:
        return "GL_INVALID_OPERATION";
    case GL_STACK_OVERFLOW:
        return "GL_STACK_OVERFLOW";
    case GL_STACK_UNDERFLOW:
        return "GL_STACK_UNDERFLOW";
    case GL_OUT_OF_MEMORY:
        return "GL_OUT_OF_MEMORY";
    case GL_INVALID_FRAMEBUFFER_OPERATION:
        return "GL_INVALID_FRAMEBUFFER_OPERATION";
    default:
        return "?";
    }
}

} // namespace d3d9
