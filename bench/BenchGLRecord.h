// The GL calls of a frame, recorded through the OpenGL backend's table of entry points (d3d9_GLHook.h) and
// replayed through the real entry points: the peer of the frame benchmarks, the same GL work on the same data
// without our layers above GL.
//
// The recorder puts one entry point of its own into every slot of the table; each forwards to the real one
// and, while recording, keeps the call: its arguments by value and the memory the call reads (buffer data,
// uniforms, texels, indices, names), copied, so that a replay issues exactly what the frame issued. Queries are
// replayed with their results going into scratch memory the recorder keeps. The buffer swap is a call into
// SDL, not GL: this header also stands in for SDL_GL_SwapWindow in the program, so that the swaps of a
// recorded frame are kept in their place among the GL calls. Include it in one file of a program only.
//
// A replay starts from the GL state the recorded frame started from when it follows a frame like the
// recorded one (a steady frame leaves GL as it found it). A call it cannot replay (one that makes or deletes
// GL objects, reads client memory of an unknown size or draws from client arrays) is named by problem();
// such a record is not replayed.
#pragma once

#include "Platform/d3d9/d3d9_GL.h"

#include <SDL.h>

#include <cstdint>
#include <cstring>
#include <deque>
#include <dlfcn.h>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

namespace bench {

class GLRecorder;

namespace glrecord {

#define TV_GL_RECORD_ID(name) call##name,
enum CallId : u32 { TV_GL_FUNCTIONS(TV_GL_RECORD_ID) callSwap };
#undef TV_GL_RECORD_ID

inline GLRecorder*& active() {
    static GLRecorder* recorder = nullptr;
    return recorder;
}

using SwapFunction = void (*)(SDL_Window*);

// SDL's own swap, past the stand-in below.
inline SwapFunction real_swap() {
    static const SwapFunction swap = reinterpret_cast<SwapFunction>(dlsym(RTLD_NEXT, "SDL_GL_SwapWindow"));
    return swap;
}

template <class T> void put(std::vector<u8>& out, const T& value) {
    const size_t at = out.size();
    out.resize(at + sizeof(T));
    std::memcpy(out.data() + at, &value, sizeof(T));
}

template <class T> T take(const u8*& p) {
    T value;
    std::memcpy(&value, p, sizeof(T));
    p += sizeof(T);
    return value;
}

// Bytes of one pixel of client memory in the given format and type; 0 when unknown.
inline u32 pixel_bytes(GLenum format, GLenum type) {
    switch (type) {
    case GL_UNSIGNED_SHORT_5_6_5:
    case GL_UNSIGNED_SHORT_4_4_4_4:
    case GL_UNSIGNED_SHORT_5_5_5_1:
    case GL_UNSIGNED_SHORT_1_5_5_5_REV:
    case GL_UNSIGNED_SHORT_4_4_4_4_REV:
        return 2;
    case GL_UNSIGNED_INT_8_8_8_8:
    case GL_UNSIGNED_INT_8_8_8_8_REV:
    case GL_UNSIGNED_INT_2_10_10_10_REV:
    case GL_UNSIGNED_INT_24_8:
        return 4;
    default:
        break;
    }
    u32 size = 0;
    switch (type) {
    case GL_UNSIGNED_BYTE:
    case GL_BYTE:
        size = 1;
        break;
    case GL_UNSIGNED_SHORT:
    case GL_SHORT:
    case GL_HALF_FLOAT:
        size = 2;
        break;
    case GL_UNSIGNED_INT:
    case GL_INT:
    case GL_FLOAT:
        size = 4;
        break;
    default:
        return 0;
    }
    switch (format) {
    case GL_RED:
    case GL_ALPHA:
    case GL_LUMINANCE:
    case GL_DEPTH_COMPONENT:
        return size;
    case GL_RG:
    case GL_LUMINANCE_ALPHA:
        return 2 * size;
    case GL_RGB:
    case GL_BGR:
        return 3 * size;
    case GL_RGBA:
    case GL_BGRA:
        return 4 * size;
    default:
        return 0;
    }
}

template <CallId Id, auto Member, class Signature> struct Entry;

} // namespace glrecord

class GLRecorder {
public:
    GLRecorder() = default;
    ~GLRecorder() { detach(); }
    GLRecorder(const GLRecorder&) = delete;
    GLRecorder& operator=(const GLRecorder&) = delete;

    // Puts the recorder's entry points into the table; the real ones are kept for forwarding and replays.
    // One recorder is attached at a time.
    void attach(d3d9::GL& table);
    // Puts the real entry points back.
    void detach() {
        if (!_table)
            return;
        const u32 errors = _table->errors;
        *_table = _real;
        _table->errors = errors;
        _table = nullptr;
        if (glrecord::active() == this)
            glrecord::active() = nullptr;
    }

    // Forgets the record and keeps every call from now on.
    void start() {
        _ops.clear();
        _args.clear();
        _blobs.clear();
        _problem.clear();
        _presented = _last_drawn = 0;
        _recording = true;
    }
    // Stops keeping calls; the framebuffer bound for drawing now is the one the record drew into last.
    void stop() {
        _recording = false;
        _last_drawn = GLuint(get(GL_DRAW_FRAMEBUFFER_BINDING));
    }

    // Issues the recorded calls through the real entry points, in their order.
    void replay() const {
        const u8* args = _args.data();
        for (const Op& op : _ops)
            op.run(*this, args + op.at);
    }

    size_t calls() const { return _ops.size(); }
    // The first call of the record that cannot be replayed; empty when every one can.
    const std::string& problem() const { return _problem; }
    const d3d9::GL& real() const { return _real; }
    // The framebuffer the record's last blit into the window read from (the frame's back buffer), with the
    // size of that blit's source; 0 when it made none.
    GLuint presented_framebuffer() const { return _presented; }
    GLint presented_width() const { return _presented_width; }
    GLint presented_height() const { return _presented_height; }

    // The framebuffer that holds the recorded frame's picture: the one it presented, else the one it drew
    // into last.
    GLuint picture_framebuffer() const { return _presented ? _presented : _last_drawn; }

    // The framebuffer's pixels, width x height from its bottom row (RGBA, 8 bits a channel); the GL state the
    // read touches is put back.
    void read_pixels(GLuint framebuffer, GLint width, GLint height, std::vector<u8>& out) const {
        out.assign(size_t(width) * size_t(height) * 4, 0);
        const GLint read = get(GL_READ_FRAMEBUFFER_BINDING), pack = get(GL_PIXEL_PACK_BUFFER_BINDING);
        const GLint alignment = get(GL_PACK_ALIGNMENT);
        _real.BindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
        _real.BindBuffer(GL_PIXEL_PACK_BUFFER, 0);
        _real.PixelStorei(GL_PACK_ALIGNMENT, 1);
        _real.ReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
        _real.PixelStorei(GL_PACK_ALIGNMENT, alignment);
        _real.BindBuffer(GL_PIXEL_PACK_BUFFER, GLuint(pack));
        _real.BindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(read));
    }
    // Fills colour attachment 0 of the framebuffer with the colour, whatever the scissor and the write mask;
    // the GL state it touches is put back.
    void fill(GLuint framebuffer, const GLfloat colour[4]) const {
        using ClearBuffer = void (*)(GLenum, GLint, const GLfloat*);
        using GetBooleans = void (*)(GLenum, GLboolean*);
        const auto clear_buffer = reinterpret_cast<ClearBuffer>(SDL_GL_GetProcAddress("glClearBufferfv"));
        const auto get_booleans = reinterpret_cast<GetBooleans>(SDL_GL_GetProcAddress("glGetBooleanv"));
        if (!clear_buffer || !get_booleans)
            return;
        GLboolean scissor = GL_FALSE, mask[4] = {};
        get_booleans(GL_SCISSOR_TEST, &scissor);
        get_booleans(GL_COLOR_WRITEMASK, mask);
        const GLint draw = get(GL_DRAW_FRAMEBUFFER_BINDING);
        _real.BindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
        _real.Disable(GL_SCISSOR_TEST);
        _real.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        clear_buffer(GL_COLOR, 0, colour);
        _real.ColorMask(mask[0], mask[1], mask[2], mask[3]);
        if (scissor)
            _real.Enable(GL_SCISSOR_TEST);
        _real.BindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(draw));
    }

    // Called by the swap stand-in: records the swap among the GL calls.
    void note_swap(SDL_Window* window) {
        if (!_recording)
            return;
        const u32 at = u32(_args.size());
        glrecord::put(_args, window);
        _ops.push_back(Op{&run_swap, at});
    }

private:
    template <glrecord::CallId, auto, class> friend struct glrecord::Entry;

    struct Op {
        void (*run)(const GLRecorder&, const u8*);
        u32 at;
    };

    static void run_swap(const GLRecorder&, const u8* p) { glrecord::real_swap()(glrecord::take<SDL_Window*>(p)); }

    void fail(const char* name, const char* why) {
        if (_problem.empty())
            _problem = std::string("gl") + name + ": " + why;
    }
    // A copy of the bytes that stays where it is until the next start.
    const void* keep(const void* data, size_t bytes) {
        _blobs.emplace_back(static_cast<const u8*>(data), static_cast<const u8*>(data) + bytes);
        return _blobs.back().data();
    }
    // Writable memory of at least the given size for a query's result, shared by every query of a replay.
    void* scratch(size_t bytes) {
        if (_scratch.size() < bytes)
            _scratch.resize(bytes);
        return _scratch.data();
    }
    GLint get(GLenum name) const {
        GLint value = 0;
        _real.GetIntegerv(name, &value);
        return value;
    }
    // The client memory a pixel upload reads, under the current unpack state; 0 for an unknown layout.
    size_t upload_bytes(GLsizei width, GLsizei height, GLenum format, GLenum type) const {
        const u32 pixel = glrecord::pixel_bytes(format, type);
        if (pixel == 0 || width <= 0 || height <= 0)
            return 0;
        const GLint row_length = get(GL_UNPACK_ROW_LENGTH), alignment = get(GL_UNPACK_ALIGNMENT);
        const size_t row = size_t(row_length > 0 ? row_length : width) * pixel;
        const size_t a = size_t(alignment > 0 ? alignment : 4);
        const size_t stride = (row + a - 1) / a * a;
        return stride * size_t(height - 1) + size_t(width) * pixel;
    }

    // Fills in the copies of what the call reads; false when it cannot be replayed.
    template <glrecord::CallId Id, class... A> void fix(const char* name, std::tuple<A...>& t) {
        using namespace glrecord;
        constexpr bool pointers = (std::is_pointer_v<A> || ...);
        if constexpr (Id == callGenTextures || Id == callGenSamplers || Id == callGenRenderbuffers ||
                      Id == callGenFramebuffers || Id == callGenBuffers || Id == callCreateShader ||
                      Id == callCreateProgram) {
            fail(name, "the frame makes GL objects");
        } else if constexpr (Id == callDeleteTextures || Id == callDeleteSamplers || Id == callDeleteRenderbuffers ||
                             Id == callDeleteFramebuffers || Id == callDeleteBuffers || Id == callDeleteShader ||
                             Id == callDeleteProgram) {
            fail(name, "the frame deletes GL objects");
        } else if constexpr (Id == callShaderSource || Id == callCompileShader || Id == callAttachShader ||
                             Id == callBindAttribLocation || Id == callLinkProgram) {
            fail(name, "the frame builds programs");
        } else if constexpr (Id == callGetIntegerv || Id == callGetFloatv || Id == callGetShaderiv ||
                             Id == callGetProgramiv) {
            std::get<sizeof...(A) - 1>(t) =
                static_cast<std::tuple_element_t<sizeof...(A) - 1, std::tuple<A...>>>(scratch(64 * sizeof(GLfloat)));
        } else if constexpr (Id == callGetShaderInfoLog || Id == callGetProgramInfoLog) {
            // (object, size, length, log)
            std::get<2>(t) = static_cast<GLsizei*>(scratch(size_t(std::get<1>(t)) + 64));
            std::get<3>(t) = static_cast<GLchar*>(scratch(size_t(std::get<1>(t)) + 64)) + 16;
        } else if constexpr (Id == callReadPixels) {
            // (x, y, width, height, format, type, pixels): into a pack buffer (an offset) or scratch memory
            if (get(GL_PIXEL_PACK_BUFFER_BINDING) == 0) {
                const size_t bytes = size_t(std::get<2>(t)) * size_t(std::get<3>(t)) * 16 + 64;
                std::get<6>(t) = scratch(bytes);
            }
        } else if constexpr (Id == callBufferData) {
            // (target, size, data, usage)
            if (std::get<2>(t))
                std::get<2>(t) = keep(std::get<2>(t), size_t(std::get<1>(t)));
        } else if constexpr (Id == callBufferSubData) {
            // (target, offset, size, data)
            std::get<3>(t) = keep(std::get<3>(t), size_t(std::get<2>(t)));
        } else if constexpr (Id == callTexImage2D) {
            // (target, level, internal format, width, height, border, format, type, pixels)
            if (std::get<8>(t) && get(GL_PIXEL_UNPACK_BUFFER_BINDING) == 0) {
                const size_t bytes = upload_bytes(std::get<3>(t), std::get<4>(t), std::get<6>(t), std::get<7>(t));
                if (bytes == 0)
                    fail(name, "texels of a layout the recorder does not know");
                else
                    std::get<8>(t) = keep(std::get<8>(t), bytes);
            }
        } else if constexpr (Id == callCompressedTexImage2D) {
            // (target, level, internal format, width, height, border, size, data)
            if (std::get<7>(t) && get(GL_PIXEL_UNPACK_BUFFER_BINDING) == 0)
                std::get<7>(t) = keep(std::get<7>(t), size_t(std::get<6>(t)));
        } else if constexpr (Id == callTexParameteriv || Id == callSamplerParameterfv) {
            // (object, name, values): four for a border colour or a swizzle, else one
            const GLenum what = GLenum(std::get<1>(t));
            const size_t count = what == GL_TEXTURE_BORDER_COLOR || what == GL_TEXTURE_SWIZZLE_RGBA ? 4 : 1;
            std::get<2>(t) = static_cast<std::tuple_element_t<2, std::tuple<A...>>>(
                keep(std::get<2>(t), count * sizeof(*std::get<2>(t))));
        } else if constexpr (Id == callUniform4fv) {
            // (location, count, values)
            std::get<2>(t) =
                static_cast<const GLfloat*>(keep(std::get<2>(t), size_t(std::get<1>(t)) * 4 * sizeof(GLfloat)));
        } else if constexpr (Id == callGetUniformLocation) {
            // (program, name)
            std::get<1>(t) = static_cast<const GLchar*>(keep(std::get<1>(t), std::strlen(std::get<1>(t)) + 1));
        } else if constexpr (Id == callVertexAttribPointer) {
            if (get(GL_ARRAY_BUFFER_BINDING) == 0)
                fail(name, "the frame draws from client arrays");
        } else if constexpr (Id == callDrawElements || Id == callDrawElementsBaseVertex) {
            // (mode, count, type, indices[, base]): from client memory without an index buffer
            if (get(GL_ELEMENT_ARRAY_BUFFER_BINDING) == 0) {
                const GLenum type = std::get<2>(t);
                const size_t size = type == GL_UNSIGNED_INT ? 4 : type == GL_UNSIGNED_SHORT ? 2 : 1;
                std::get<3>(t) = keep(std::get<3>(t), size * size_t(std::get<1>(t)));
            }
        } else if constexpr (pointers) {
            fail(name, "a pointer argument the recorder does not know");
        }
    }

    bool _recording = false;
    d3d9::GL* _table = nullptr;
    d3d9::GL _real;
    std::vector<Op> _ops;
    std::vector<u8> _args;
    std::deque<std::vector<u8>> _blobs;
    mutable std::vector<u8> _scratch;
    std::string _problem;
    GLuint _presented = 0, _last_drawn = 0;
    GLint _presented_width = 0, _presented_height = 0;
};

namespace glrecord {

inline const char* const* names() {
#define TV_GL_RECORD_NAME(name) #name,
    static const char* const list[] = {TV_GL_FUNCTIONS(TV_GL_RECORD_NAME) "Swap"};
#undef TV_GL_RECORD_NAME
    return list;
}

template <CallId Id, auto Member, class R, class... A> struct Entry<Id, Member, R (*)(A...)> {
    static R call(A... a) {
        GLRecorder& r = *active();
        if (r._recording)
            record(r, a...);
        return (r._real.*Member)(a...);
    }
    static void record(GLRecorder& r, A... a) {
        std::tuple<A...> t{a...};
        r.template fix<Id>(names()[Id], t);
        if constexpr (Id == callBlitFramebuffer) {
            // The blit into the window: its source is the frame's back buffer.
            if (r.get(GL_DRAW_FRAMEBUFFER_BINDING) == 0) {
                r._presented = GLuint(r.get(GL_READ_FRAMEBUFFER_BINDING));
                r._presented_width = std::get<2>(t) - std::get<0>(t);
                r._presented_height = std::get<3>(t) - std::get<1>(t);
            }
        }
        const u32 at = u32(r._args.size());
        std::apply([&r](const auto&... v) { (put(r._args, v), ...); }, t);
        r._ops.push_back(GLRecorder::Op{&run, at});
    }
    static void run(const GLRecorder& r, const u8* p) {
        (void)p;
        std::tuple<A...> t{take<A>(p)...}; // a braced list: taken in order
        std::apply(r._real.*Member, t);
    }
};

} // namespace glrecord

inline void GLRecorder::attach(d3d9::GL& table) {
    detach();
    _table = &table;
    _real = table;
#define TV_GL_RECORD_SLOT(name)                                                                                        \
    table.name = &glrecord::Entry<glrecord::call##name, &d3d9::GL::name, decltype(d3d9::GL::name)>::call;
    TV_GL_FUNCTIONS(TV_GL_RECORD_SLOT)
#undef TV_GL_RECORD_SLOT
    glrecord::active() = this;
}

} // namespace bench

// The program's SDL_GL_SwapWindow: SDL's, with the swap kept by a recording recorder.
extern "C" void SDL_GL_SwapWindow(SDL_Window* window) {
    if (bench::GLRecorder* recorder = bench::glrecord::active())
        recorder->note_swap(window);
    bench::glrecord::real_swap()(window);
}
