// What every device of the stand-in shares: the cooperative level, acquisition and its loss, the ring of
// buffered records, the event notification and the call hooks. A device adds its data format's state, its
// objects and its properties. Included only by the stand-in's sources.
#pragma once

#include "Platform/dinput/dinput_Internal.h"

namespace dinput::detail {

class DeviceBase : public Unknown<IDirectInputDevice7A, IID_IDirectInputDevice7A> {
public:
    HRESULT Acquire() override;
    HRESULT Unacquire() override;
    HRESULT GetDeviceState(DWORD size, void* data) override;
    HRESULT GetDeviceData(DWORD record_size, DIDEVICEOBJECTDATA* records, DWORD* count, DWORD flags) override;
    HRESULT SetDataFormat(const DIDATAFORMAT* format) override;
    HRESULT SetCooperativeLevel(HWND window, DWORD flags) override;
    HRESULT GetDeviceInfo(DIDEVICEINSTANCEA* instance) override;
    HRESULT Poll() override;
    HRESULT SetEventNotification(HANDLE event) override;

    // A record taken as it is: buffered (and signalled) while acquired with a buffer.
    void on_record(const DIDEVICEOBJECTDATA& record);

protected:
    // format: the one data format SetDataFormat accepts.
    explicit DeviceBase(const DIDATAFORMAT& format) : _data_format(format) {}
    ~DeviceBase() { delete[] _records; }

    // The hooks of the device's script: an injected result for the call (true, with the code), the record
    // of a finished call.
    virtual bool injected(Method method, HRESULT& code) = 0;
    virtual void record(const script::Call& call) = 0;
    // Whether the device's controller is still attached.
    virtual bool present() { return true; }
    // Called after acquisition begins or ends (also by its loss).
    virtual void acquisition_changed() {}
    // GetDeviceInfo's guidInstance, guidProduct, dwDevType and wUsage; the name (MAX_PATH characters) for
    // both name fields.
    virtual const char* describe(DIDEVICEINSTANCEA& info) = 0;
    // GetDeviceState's answer once the call is allowed: the state in the data format's layout (dwDataSize
    // bytes).
    virtual void read_state(void* data) = 0;

    // The record of a SetProperty call: the property, the header's dwHow and dwObj, and dwData of a
    // DIPROPDWORD.
    static script::Call set_property_call(DIPROPERTY property, const DIPROPHEADER* header);
    HRESULT done(Method method, HRESULT result, script::Call call = {}) {
        call.method = method;
        call.result = result;
        record(call);
        return result;
    }
    // Ends acquisition when the controller has gone or a foreground device's window is no longer active;
    // the next call that needs acquisition reports the loss.
    void refresh();
    void lose();
    // DI_OK when the device may be read now.
    HRESULT readable();
    // Adds a record to the buffer (none without one); a full buffer drops it and notes the overflow.
    void push(const DIDEVICEOBJECTDATA& record);
    void signal();
    bool buffered() const { return _capacity > 0; }
    // DIPROP_BUFFERSIZE: records kept up to a bound; DIERR_ACQUIRED while acquired.
    HRESULT set_buffer_size(DWORD size);
    DWORD buffer_size() const { return _buffer_size; }

    bool _format = false;
    HWND _window = nullptr;
    DWORD _level = DISCL_NONEXCLUSIVE | DISCL_BACKGROUND;
    bool _acquired = false;

private:
    const DIDATAFORMAT& _data_format;
    bool _lost = false;
    DWORD _buffer_size = 0;
    DIDEVICEOBJECTDATA* _records = nullptr; // a ring of _capacity records
    u32 _capacity = 0;
    u32 _first = 0;
    u32 _count = 0;
    bool _overflow = false;
    HANDLE _event = nullptr;
};

} // namespace dinput::detail
