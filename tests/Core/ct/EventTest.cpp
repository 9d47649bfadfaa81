#include "Core/ct/Event.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Appends its name to a shared trace and runs an optional action when called.
class Recorder : public EventHandler {
public:
    Recorder(std::vector<std::string>& trace, std::string name) : _trace(trace), _name(std::move(name)) {}
    void on__event() override {
        _trace.push_back(_name);
        if (action)
            action();
    }
    std::function<void()> action;

private:
    std::vector<std::string>& _trace;
    std::string _name;
};

using Trace = std::vector<std::string>;

TEST(Event, FiresEveryHandlerOnceInListOrder) {
    test::AssertRecorder recorder;
    Trace trace;
    Event event;
    event.fire(); // no handlers: nothing happens
    EXPECT_TRUE(trace.empty());

    Recorder a(trace, "a"), b(trace, "b"), c(trace, "c");
    EXPECT_TRUE(event.add_handler(&b, 5));
    EXPECT_TRUE(event.add_handler(&a)); // priorities do not reorder
    EXPECT_TRUE(event.add_handler(&c, 2000));
    event.fire();
    EXPECT_EQ(trace, (Trace{"b", "a", "c"}));

    EXPECT_TRUE(event.remove_handler(&a));
    EXPECT_FALSE(event.remove_handler(&a));
    trace.clear();
    event.fire();
    EXPECT_EQ(trace, (Trace{"b", "c"}));
    EXPECT_EQ(recorder.count(), 0u);
}

TEST(Event, ChangesDuringAFiringTakeEffectAfterIt) {
    Trace trace;
    Event event;
    Recorder self_removing(trace, "self"), removed_by_other(trace, "other"), late(trace, "late"), first(trace, "first");
    first.action = [&] {
        event.remove_handler(&removed_by_other);
        event.add_handler(&late);
    };
    self_removing.action = [&] { event.remove_handler(&self_removing); };
    event.add_handler(&first);
    event.add_handler(&self_removing);
    event.add_handler(&removed_by_other);
    event.fire();
    EXPECT_EQ(trace, (Trace{"first", "self", "other"}));
    trace.clear();
    first.action = nullptr;
    event.fire();
    EXPECT_EQ(trace, (Trace{"first", "late"}));
}

TEST(Event, AFullListNeverOverflowsTheFiring) {
    test::LogSession log;
    test::AssertRecorder recorder;
    Trace trace;
    std::vector<std::unique_ptr<Recorder>> handlers;
    Event event;
    for (u32 i = 0; i < 40; ++i) {
        handlers.push_back(std::make_unique<Recorder>(trace, std::to_string(i)));
        EXPECT_EQ(event.add_handler(handlers.back().get()), i < Event::MaxHandlers) << i;
    }
    EXPECT_EQ(event.handler_count(), Event::MaxHandlers);
    EXPECT_FALSE(event.add_handler(nullptr));

    // 31 handlers fire without complaint; the 32nd fills the list, which is reported.
    event.remove_handler(handlers[31].get());
    event.fire();
    EXPECT_EQ(trace.size(), 31u);
    EXPECT_EQ(recorder.count(), 0u);
    event.add_handler(handlers[31].get());
    trace.clear();
    event.fire();
    EXPECT_TRUE(recorder.fired("_handler.count() < (sizeof(handler)/sizeof(handler[0]))"));
    ASSERT_EQ(trace.size(), 32u);
    EXPECT_EQ(trace.front(), "0");
    EXPECT_EQ(trace.back(), "31");
}

} // namespace
