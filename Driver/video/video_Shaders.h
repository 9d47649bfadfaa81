// The engine's vertex layouts and shaders: resources of the classes "VertexDecl", "VertexProg" and
// "FragmentShader" that arrive precompiled in packages, made by the render device and implemented by
// its driver. Each object stands in the global handle table (type 1) from its construction to its
// destruction, and other parts of the engine name it by that handle (VertexDecl_ref, VertexProg_ref,
// FragmentShader_ref), resolving it on every use; the object a handle gives is the VertexDecl,
// VertexProg or FragmentShader.
#pragma once

#include "Core/rc/rc_Resource.h"
#include "Driver/video/video_Types.h"

class VertexDecl : public Resource {
public:
    static constexpr const char* ClassName = "VertexDecl";

    explicit VertexDecl(const char* name) : Resource(name) { Handle::create(_handle.handle, this, 1); }
    ~VertexDecl() override {
        if (!_handle.handle.is_null())
            Handle::release(_handle.handle);
    }

    VertexDecl_ref ref() const { return _handle; }

    // An operation without a known use; the default answers 0 and no class replaces it.
    virtual i32 reserved(u32, u32) { return 0; }

private:
    VertexDecl_ref _handle;
};

class VertexProg : public Resource {
public:
    static constexpr const char* ClassName = "VertexProg";

    explicit VertexProg(const char* name) : Resource(name) { Handle::create(_handle.handle, this, 1); }
    ~VertexProg() override {
        if (!_handle.handle.is_null())
            Handle::release(_handle.handle);
    }

    VertexProg_ref ref() const { return _handle; }

private:
    VertexProg_ref _handle;
};

class FragmentShader : public Resource {
public:
    static constexpr const char* ClassName = "FragmentShader";

    explicit FragmentShader(const char* name) : Resource(name) { Handle::create(_handle.handle, this, 1); }
    ~FragmentShader() override {
        if (!_handle.handle.is_null())
            Handle::release(_handle.handle);
    }

    FragmentShader_ref ref() const { return _handle; }

    // An operation without a known use; the default answers -1 and no class replaces it.
    virtual i32 reserved() { return -1; }

private:
    FragmentShader_ref _handle;
};
