// Test helpers shared by the error-family tests: a handler that records what reaches it and a
// registration that lasts for one test.
#pragma once

#include "Core/base/Error.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace test {

// Records what reaches it and answers with a fixed result.
class RecordingHandler : public ErrorHandler {
public:
    explicit RecordingHandler(int result) : _result(result) {}
    int handle(const char* kind_name, const char* text) override {
        calls.push_back(std::string(kind_name) + "|" + text);
        return _result;
    }
    int handle_fatal(const char* kind_name, const char* text) override {
        calls.push_back(std::string("fatal|") + kind_name + "|" + text);
        return _result;
    }
    std::vector<std::string> calls;

private:
    int _result;
};

// Registers a handler with the registry for the lifetime of a test.
template <class Registry> class ScopedHandler {
public:
    ScopedHandler(u32 mask, ErrorHandler* handler) : _handler(handler) {
        EXPECT_TRUE(Registry::instance().add_handler(mask, handler));
    }
    ~ScopedHandler() { Registry::instance().remove_handler(_handler); }

private:
    ErrorHandler* _handler;
};

} // namespace test
