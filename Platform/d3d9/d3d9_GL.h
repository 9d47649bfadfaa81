// The OpenGL entry points the OpenGL backend calls, loaded from the current GL library through SDL (never
// linked), and the check of GL's error flag. For the OpenGL backend's sources only.
#pragma once

#include "Core/base/Types.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

namespace d3d9 {

// Every entry point the backend calls, without the "gl" prefix. Add a name here before calling it.
#define TV_GL_FUNCTIONS(X)                                                                                             \
    X(GetError)                                                                                                        \
    X(GetString)                                                                                                       \
    X(GetStringi)                                                                                                      \
    X(GetIntegerv)                                                                                                     \
    X(GetFloatv)                                                                                                       \
    X(Enable)                                                                                                          \
    X(Disable)                                                                                                         \
    X(Finish)                                                                                                          \
    X(ClipControl)                                                                                                     \
    X(Viewport)                                                                                                        \
    X(DepthRange)                                                                                                      \
    X(Scissor)                                                                                                         \
    X(ColorMask)                                                                                                       \
    X(DepthMask)                                                                                                       \
    X(StencilMask)                                                                                                     \
    X(ClearColor)                                                                                                      \
    X(ClearDepth)                                                                                                      \
    X(ClearStencil)                                                                                                    \
    X(Clear)                                                                                                           \
    X(GenTextures)                                                                                                     \
    X(DeleteTextures)                                                                                                  \
    X(BindTexture)                                                                                                     \
    X(TexImage2D)                                                                                                      \
    X(TexParameteri)                                                                                                   \
    X(TexParameteriv)                                                                                                  \
    X(CompressedTexImage2D)                                                                                            \
    X(TexSubImage2D)                                                                                                   \
    X(CompressedTexSubImage2D)                                                                                         \
    X(ActiveTexture)                                                                                                   \
    X(GenerateMipmap)                                                                                                  \
    X(GenSamplers)                                                                                                     \
    X(DeleteSamplers)                                                                                                  \
    X(BindSampler)                                                                                                     \
    X(SamplerParameteri)                                                                                               \
    X(SamplerParameterf)                                                                                               \
    X(SamplerParameterfv)                                                                                              \
    X(GenRenderbuffers)                                                                                                \
    X(DeleteRenderbuffers)                                                                                             \
    X(BindRenderbuffer)                                                                                                \
    X(RenderbufferStorage)                                                                                             \
    X(GenFramebuffers)                                                                                                 \
    X(DeleteFramebuffers)                                                                                              \
    X(BindFramebuffer)                                                                                                 \
    X(FramebufferTexture2D)                                                                                            \
    X(FramebufferRenderbuffer)                                                                                         \
    X(CheckFramebufferStatus)                                                                                          \
    X(BlitFramebuffer)                                                                                                 \
    X(PixelStorei)                                                                                                     \
    X(ReadBuffer)                                                                                                      \
    X(DrawBuffer)                                                                                                      \
    X(ReadPixels)                                                                                                      \
    X(GenBuffers)                                                                                                      \
    X(DeleteBuffers)                                                                                                   \
    X(BindBuffer)                                                                                                      \
    X(BufferData)                                                                                                      \
    X(BufferSubData)                                                                                                   \
    X(VertexAttribPointer)                                                                                             \
    X(EnableVertexAttribArray)                                                                                         \
    X(DisableVertexAttribArray)                                                                                        \
    X(VertexAttrib4f)                                                                                                  \
    X(CreateShader)                                                                                                    \
    X(ShaderSource)                                                                                                    \
    X(CompileShader)                                                                                                   \
    X(GetShaderiv)                                                                                                     \
    X(GetShaderInfoLog)                                                                                                \
    X(DeleteShader)                                                                                                    \
    X(CreateProgram)                                                                                                   \
    X(AttachShader)                                                                                                    \
    X(BindAttribLocation)                                                                                              \
    X(LinkProgram)                                                                                                     \
    X(GetProgramiv)                                                                                                    \
    X(GetProgramInfoLog)                                                                                               \
    X(DeleteProgram)                                                                                                   \
    X(UseProgram)                                                                                                      \
    X(GetUniformLocation)                                                                                              \
    X(Uniform4fv)                                                                                                      \
    X(Uniform2f)                                                                                                       \
    X(Uniform1i)                                                                                                       \
    X(DrawArrays)                                                                                                      \
    X(DrawElements)                                                                                                    \
    X(DrawElementsBaseVertex)                                                                                          \
    X(FrontFace)                                                                                                       \
    X(CullFace)                                                                                                        \
    X(PolygonMode)                                                                                                     \
    X(BlendFunc)                                                                                                       \
    X(BlendEquation)                                                                                                   \
    X(DepthFunc)                                                                                                       \
    X(PolygonOffset)                                                                                                   \
    X(AlphaFunc)

struct GL {
#define TV_GL_MEMBER(name) decltype(&::gl##name) name = nullptr;
    TV_GL_FUNCTIONS(TV_GL_MEMBER)
#undef TV_GL_MEMBER

    // Loads every entry point from the GL library of the current context; false, with an error naming the
    // first one missing, when any is.
    bool load();

    // Takes every error GL has flagged since the last check; each is logged as an error on channel
    // "Direct3D9" ("OpenGL error 0x0502 (GL_INVALID_OPERATION) in Clear\n") and counted. Returns how many
    // were taken.
    u32 check(const char* where);
    // Errors taken by check since the GL was loaded.
    u32 errors = 0;
};

// The name of a GL error code ("GL_INVALID_ENUM"), "?" when unknown.
const char* gl_error_name(GLenum code);

} // namespace d3d9
