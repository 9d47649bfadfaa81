// The listener list under changes made by its own listeners: removal, addition, duplicates, stop and
// priorities inside and outside a dispatch, and dispatches started inside a dispatch.
#include "Driver/input/input_ListenerList.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

class Probe {
public:
    virtual ~Probe() = default;
    virtual void on_event(int /*event*/) {}
};

enum class Op { Add, Remove, Stop, Priority, Dispatch };

// What a listener does inside its callback for one event (who, event); target is a listener name and
// value a priority or the event number of a nested dispatch.
struct Step {
    char who;
    int event;
    Op op;
    char target;
    int value;
};

// An operation made outside any dispatch, before the first event.
struct Before {
    Op op;
    char target;
    int value;
};

struct ListCase {
    const char* name;
    const char* registered; // added in this order
    std::vector<Before> before;
    std::vector<Step> steps;
    int events;           // events 1 to events are dispatched
    const char* expected; // every call, "<listener><event>", in order
};

void PrintTo(const ListCase& c, std::ostream* out) {
    *out << c.name;
}

class ListenerListCases : public testing::TestWithParam<ListCase> {
protected:
    class Named : public Probe {
    public:
        void on_event(int event) override { owner->called(name, event); }
        ListenerListCases* owner = nullptr;
        char name = 0;
    };

    void SetUp() override {
        for (u32 i = 0; i < std::size(_probes); ++i)
            _probes[i].owner = this, _probes[i].name = char('A' + i);
    }

    Named* probe(char name) { return &_probes[name - 'A']; }

    void apply(Op op, char target, int value) {
        switch (op) {
        case Op::Add:
            _list.add(probe(target));
            break;
        case Op::Remove:
            _list.remove(probe(target));
            break;
        case Op::Stop:
            _list.stop();
            break;
        case Op::Priority:
            _list.set_priority(probe(target), value);
            break;
        case Op::Dispatch:
            _list.dispatch(&Probe::on_event, value);
            break;
        }
    }

    void called(char name, int event) {
        _log += (_log.empty() ? "" : " ") + std::string(1, name) + std::to_string(event);
        for (const Step& s : GetParam().steps)
            if (s.who == name && s.event == event)
                apply(s.op, s.target, s.value);
    }

    ListenerList<Probe> _list;
    Named _probes[6];
    std::string _log;
};

TEST_P(ListenerListCases, DeliversInOrderUnderChanges) {
    const ListCase& c = GetParam();
    for (const char* p = c.registered; *p; ++p)
        _list.add(probe(*p));
    for (const Before& b : c.before)
        apply(b.op, b.target, b.value);
    for (int event = 1; event <= c.events; ++event)
        _list.dispatch(&Probe::on_event, event);
    EXPECT_EQ(_log, c.expected);
    EXPECT_FALSE(_list.dispatching());
}

const ListCase ListCases[] = {
    {"PlainOrderOfRegistration", "ABC", {}, {}, 2, "A1 B1 C1 A2 B2 C2"},
    {"SelfRemovalInsideACallback", "ABC", {}, {{'B', 1, Op::Remove, 'B', 0}}, 2, "A1 B1 C1 A2 C2"},
    {"RemovalOfALaterListenerInsideACallback", "ABC", {}, {{'A', 1, Op::Remove, 'C', 0}}, 2, "A1 B1 A2 B2"},
    {"AdditionInsideACallbackGetsTheNextEventAndComesLast", "AB", {}, {{'A', 1, Op::Add, 'C', 0}}, 2, "A1 B1 A2 B2 C2"},
    {"AnAdditionInsideADispatchIsPutInPriorityOrderAfterIt",
     "AB",
     {{Op::Priority, 'A', 10}},
     {{'B', 1, Op::Add, 'C', 0}},
     2,
     "B1 A1 B2 C2 A2"},
    {"AddedTwiceOutsideADispatchIsOneEntry", "AB", {{Op::Add, 'A', 0}, {Op::Add, 'B', 0}}, {}, 1, "A1 B1"},
    {"AddedAgainInsideADispatchIsTwoEntries", "AB", {}, {{'B', 1, Op::Add, 'A', 0}}, 2, "A1 B1 A2 B2 A2"},
    {"RemovedInsideTheDispatchThatAddedItNeverJoins",
     "AB",
     {},
     {{'A', 1, Op::Add, 'C', 0}, {'B', 1, Op::Remove, 'C', 0}},
     2,
     "A1 B1 A2 B2"},
    {"RemovingAnUnregisteredListenerIsIgnored", "AB", {{Op::Remove, 'C', 0}}, {}, 1, "A1 B1"},
    {"StopOutsideADispatchHasNoEffect", "ABC", {{Op::Stop, 0, 0}}, {}, 1, "A1 B1 C1"},
    {"StopInsideACallbackEndsThatEventOnly", "ABC", {}, {{'A', 1, Op::Stop, 0, 0}}, 2, "A1 A2 B2 C2"},
    {"APriorityChangeReSorts", "ABC", {{Op::Priority, 'C', 2000}, {Op::Priority, 'A', 10}}, {}, 1, "C1 B1 A1"},
    {"EqualPrioritiesKeepTheirOrder", "ABC", {{Op::Priority, 'B', 1000}}, {}, 1, "A1 B1 C1"},
    {"APriorityChangeInsideADispatchTakesEffectAfterIt",
     "ABC",
     {},
     {{'A', 1, Op::Priority, 'C', 2000}},
     2,
     "A1 B1 C1 C2 A2 B2"},
    {"ANestedDispatchReachesEveryone", "ABC", {}, {{'B', 1, Op::Dispatch, 0, 10}}, 1, "A1 B1 A10 B10 C10 C1"},
    {"ARemovalInANestedDispatchMovesNothingUnderTheOuterOne",
     "ABC",
     {},
     {{'B', 1, Op::Dispatch, 0, 10}, {'A', 10, Op::Remove, 'A', 0}},
     2,
     "A1 B1 A10 B10 C10 C1 B2 C2"},
    {"AnAdditionInANestedDispatchJoinsAfterTheOuterOne",
     "ABC",
     {},
     {{'B', 1, Op::Dispatch, 0, 10}, {'A', 10, Op::Add, 'D', 0}},
     2,
     "A1 B1 A10 B10 C10 C1 A2 B2 C2 D2"},
    {"AStopInANestedDispatchEndsOnlyThatOne",
     "ABC",
     {},
     {{'B', 1, Op::Dispatch, 0, 10}, {'A', 10, Op::Stop, 0, 0}},
     1,
     "A1 B1 A10 C1"},
    {"AStopBeforeANestedDispatchStillEndsTheOuterOne",
     "ABC",
     {},
     {{'A', 1, Op::Stop, 0, 0}, {'A', 1, Op::Dispatch, 0, 10}},
     1,
     "A1 A10 B10 C10"},
};

INSTANTIATE_TEST_SUITE_P(Listeners, ListenerListCases, testing::ValuesIn(ListCases),
                         [](const testing::TestParamInfo<ListCase>& info) { return std::string(info.param.name); });

TEST(ListenerList, PriorityOfAnUnregisteredListenerIsRefused) {
    ListenerList<Probe> list;
    Probe a;
    EXPECT_FALSE(list.set_priority(&a, 5));
    list.add(nullptr);
    EXPECT_EQ(list.count(), 0u);
    list.add(&a);
    EXPECT_TRUE(list.set_priority(&a, 5));
    EXPECT_EQ(list.count(), 1u);
}

} // namespace
