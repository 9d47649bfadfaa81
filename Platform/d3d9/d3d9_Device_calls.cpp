// Call records, their text, injected failures and the leak count.
#include "Platform/d3d9/d3d9_Device.h"

#include "Core/base/Log.h"
#include "Core/str/StringUtil.h"

#include <cstdarg>
#include <cstring>

namespace d3d9 {

u32 detail::armed_methods = 0;

namespace {

constexpr const char* Channel = "Direct3D9";

constexpr const char* s_method_names[] = {
#define TV_D3D9_METHOD_NAME(name, text) text,
    TV_D3D9_METHODS(TV_D3D9_METHOD_NAME)
#undef TV_D3D9_METHOD_NAME
};
static_assert(sizeof(s_method_names) / sizeof(s_method_names[0]) == methodCount, "a name for every method");

struct Failure {
    u32 remaining;
    HRESULT code;
    u32 after; // calls that run as usual before the first failure
};
Failure s_failures[methodCount];
u32 s_leaks = 0;

struct ResultName {
    HRESULT code;
    const char* name;
};
constexpr ResultName s_result_names[] = {
    {D3D_OK, "D3D_OK"},
    {S_FALSE, "S_FALSE"},
    {D3DOK_NOAUTOGEN, "D3DOK_NOAUTOGEN"},
    {E_NOTIMPL, "E_NOTIMPL"},
    {E_NOINTERFACE, "E_NOINTERFACE"},
    {E_FAIL, "E_FAIL"},
    {E_OUTOFMEMORY, "E_OUTOFMEMORY"},
    {E_INVALIDARG, "E_INVALIDARG"},
    {D3DERR_OUTOFVIDEOMEMORY, "D3DERR_OUTOFVIDEOMEMORY"},
    {D3DERR_WASSTILLDRAWING, "D3DERR_WASSTILLDRAWING"},
    {D3DERR_WRONGTEXTUREFORMAT, "D3DERR_WRONGTEXTUREFORMAT"},
    {D3DERR_UNSUPPORTEDCOLOROPERATION, "D3DERR_UNSUPPORTEDCOLOROPERATION"},
    {D3DERR_UNSUPPORTEDCOLORARG, "D3DERR_UNSUPPORTEDCOLORARG"},
    {D3DERR_UNSUPPORTEDALPHAOPERATION, "D3DERR_UNSUPPORTEDALPHAOPERATION"},
    {D3DERR_UNSUPPORTEDALPHAARG, "D3DERR_UNSUPPORTEDALPHAARG"},
    {D3DERR_TOOMANYOPERATIONS, "D3DERR_TOOMANYOPERATIONS"},
    {D3DERR_CONFLICTINGTEXTUREFILTER, "D3DERR_CONFLICTINGTEXTUREFILTER"},
    {D3DERR_UNSUPPORTEDFACTORVALUE, "D3DERR_UNSUPPORTEDFACTORVALUE"},
    {D3DERR_CONFLICTINGRENDERSTATE, "D3DERR_CONFLICTINGRENDERSTATE"},
    {D3DERR_UNSUPPORTEDTEXTUREFILTER, "D3DERR_UNSUPPORTEDTEXTUREFILTER"},
    {D3DERR_CONFLICTINGTEXTUREPALETTE, "D3DERR_CONFLICTINGTEXTUREPALETTE"},
    {D3DERR_DRIVERINTERNALERROR, "D3DERR_DRIVERINTERNALERROR"},
    {D3DERR_NOTFOUND, "D3DERR_NOTFOUND"},
    {D3DERR_MOREDATA, "D3DERR_MOREDATA"},
    {D3DERR_DEVICELOST, "D3DERR_DEVICELOST"},
    {D3DERR_DEVICENOTRESET, "D3DERR_DEVICENOTRESET"},
    {D3DERR_NOTAVAILABLE, "D3DERR_NOTAVAILABLE"},
    {D3DERR_INVALIDDEVICE, "D3DERR_INVALIDDEVICE"},
    {D3DERR_INVALIDCALL, "D3DERR_INVALIDCALL"},
    {D3DERR_DRIVERINVALIDCALL, "D3DERR_DRIVERINVALIDCALL"},
};

} // namespace

const char* method_name(Method method) {
    return method < methodCount ? s_method_names[method] : "?";
}

const char* result_name(HRESULT code) {
    for (const ResultName& entry : s_result_names)
        if (entry.code == code)
            return entry.name;
    return nullptr;
}

bool inject_failure(Method method, u32 count, HRESULT code, u32 after) {
    if (method >= methodCount) {
        Log::warning(Channel, "inject_failure: method %u is not in the list\n", method);
        return false;
    }
    if (SUCCEEDED(code)) {
        Log::warning(Channel, "inject_failure: %s would not fail with the success code 0x%08X\n", method_name(method),
                     u32(code));
        return false;
    }
    if (method == methodGetAdapterCount || method == methodGetAdapterModeCount || method == methodPreLoad) {
        Log::warning(Channel, "inject_failure: %s cannot fail\n", method_name(method));
        return false;
    }
    detail::armed_methods -= s_failures[method].remaining != 0;
    s_failures[method] = {count, code, count ? after : 0};
    detail::armed_methods += count != 0;
    return true;
}

u32 pending_failures(Method method) {
    return method < methodCount ? s_failures[method].remaining : 0;
}

void clear_failures() {
    for (Failure& failure : s_failures)
        failure = {};
    detail::armed_methods = 0;
}

HRESULT take_failure(Method method) {
    if (method >= methodCount || s_failures[method].remaining == 0)
        return S_OK;
    if (s_failures[method].after) {
        --s_failures[method].after;
        return S_OK;
    }
    if (--s_failures[method].remaining == 0)
        --detail::armed_methods;
    return s_failures[method].code;
}

u32 leaked_objects() {
    return s_leaks;
}

void count_leaks(u32 count) {
    s_leaks += count;
}

namespace {

// Appends bounded text; the buffer stays terminated.
struct TextWriter {
    char* buffer;
    u32 size;
    u32 used = 0;

    void put(const char* format, ...) TV_PRINTF_FORMAT(2, 3) {
        if (used + 1 >= size)
            return;
        va_list args;
        va_start(args, format);
        const int written = StringUtil::vformat(buffer + used, size - used, format, args);
        va_end(args);
        if (written > 0)
            used = used + u32(written) < size ? used + u32(written) : size - 1;
    }
};

} // namespace

u32 format_call(const Call& call, char* buffer, u32 size) {
    if (!buffer || size == 0)
        return 0;
    buffer[0] = 0;
    TextWriter out{buffer, size};
    out.put("%s(", method_name(call.method));
    for (u32 i = 0; i < call.arg_count && i < MaxCallArgs; ++i) {
        const CallArg& arg = call.args[i];
        const char* comma = i ? ", " : "";
        switch (arg.kind) {
        case argUint:
            out.put("%s%llu", comma, static_cast<unsigned long long>(arg.value));
            break;
        case argInt:
            out.put("%s%lld", comma, static_cast<long long>(arg.value));
            break;
        case argHex:
            out.put("%s0x%08llX", comma, static_cast<unsigned long long>(arg.value));
            break;
        case argFloat: {
            float value;
            const u32 bits = u32(arg.value);
            memcpy(&value, &bits, sizeof(value));
            out.put("%s%g", comma, double(value));
            break;
        }
        case argObject:
            if (arg.value)
                out.put("%s#%llu", comma, static_cast<unsigned long long>(arg.value));
            else
                out.put("%snull", comma);
            break;
        case argPointer:
            out.put("%s%s", comma, arg.value ? "ptr" : "null");
            break;
        }
    }
    if (call.returns_count)
        out.put(") = %u", u32(call.result));
    else if (const char* name = result_name(call.result))
        out.put(") = %s", name);
    else
        out.put(") = 0x%08X", u32(call.result));
    return out.used;
}

void CallRecord::hand_over() {
    Call call;
    call.method = _method;
    call.arg_count = _arg_count;
    for (u32 i = 0; i < _arg_count; ++i)
        call.args[i] = _args[i];
    call.result = _result;
    call.returns_count = _returns_count;
    _backend->on_call(call);
}

CallRecord& CallRecord::f(float value) {
    u32 bits;
    memcpy(&bits, &value, sizeof(bits));
    return arg(argFloat, bits);
}

bool CallRecord::take_injected() {
    const HRESULT code = take_failure(_method);
    if (SUCCEEDED(code))
        return false;
    _result = code;
    return true;
}

HRESULT CallRecord::refuse(const char* format, ...) {
    char rule[512];
    va_list args;
    va_start(args, format);
    StringUtil::vformat(rule, sizeof(rule), format, args);
    va_end(args);
    Log::warning(Channel, "%s: %s\n", method_name(_method), rule);
    return _result = D3DERR_INVALIDCALL;
}

} // namespace d3d9
