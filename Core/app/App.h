// App: the base of the application: its state flags, the location and working directory of the program,
// the settings of the start-up script, and the first virtual operations the shell's application class
// fills in. Main thread only.
#pragma once

#include "Core/app/SimpleConfig.h"
#include "Core/base/Types.h"

class App {
public:
    enum : u8 { flagActive = 1, flagDeactivated = 2, flagRetail = 4, flagQuit = 8 };

    App();
    // Frees both strings.
    virtual ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    virtual void pre_initialize() = 0;
    virtual int on_paint() { return 0; }
    virtual void initialize() {}
    virtual void shutdown() {}
    virtual void update(u32 dt_ms) { (void)dt_ms; }
    virtual void visualize() {}
    virtual void on_window_resized(i32 width, i32 height) {
        (void)width;
        (void)height;
    }

    void set_active(bool on) { set_flag(flagActive, on); }
    void set_deactivated(bool on) { set_flag(flagDeactivated, on); }
    void set_retail(bool on) { set_flag(flagRetail, on); }
    // Sets the quit bit and clears the active bit; the frame loop ends when it sees the quit bit.
    void quit() { _flags = u8((_flags | flagQuit) & ~flagActive); }

    u8 flags() const { return _flags; }
    bool is_active() const { return _flags & flagActive; }
    bool is_deactivated() const { return _flags & flagDeactivated; }
    bool is_retail() const { return _flags & flagRetail; }
    bool is_quit() const { return _flags & flagQuit; }

    // Store a copy (the previous one is freed); null stores nothing. False when no memory was left.
    bool set_location(const char* text);
    bool set_working_dir(const char* text);
    const char* location() const { return _location; }
    const char* working_dir() const { return _working_dir; }

    // Loads the text itself (the value of the command-line option startup_script) as statements into the
    // start-up settings; null loads nothing. False when nothing was loaded.
    bool set_startup_script(const char* text);
    const SimpleConfig& startup_settings() const { return _startup_settings; }

private:
    void set_flag(u8 bit, bool on) { _flags = u8(on ? (_flags | bit) : (_flags & ~bit)); }
    static bool replace(char*& field, const char* text);

    u8 _flags = 0;
    char* _location = nullptr;
    char* _working_dir = nullptr;
    SimpleConfig _startup_settings;
};
