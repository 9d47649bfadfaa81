#include "Core/ct/Sort.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace sort_test {

std::vector<int> numbers(const std::string& text) {
    std::vector<int> out;
    std::istringstream in(text);
    for (std::string item; std::getline(in, item, ',');)
        out.push_back(std::stoi(item));
    return out;
}

std::vector<std::string> fields(const std::string& line) {
    std::vector<std::string> out;
    size_t from = 0;
    for (size_t at; (at = line.find(';', from)) != std::string::npos; from = at + 1)
        out.push_back(line.substr(from, at - from));
    out.push_back(line.substr(from));
    return out;
}

struct Keyed {
    int key;
    int payload;
};

// The runs and their orders from the transcription of the documented partition.
TEST(Sort, LeavesEveryElementWhereTheDocumentedPartitionPutsIt) {
    FILE* pipe = popen("/usr/bin/python3 " TARVOS_CT_TEST_DIR "/sort_partition.py", "r");
    ASSERT_NE(pipe, nullptr);
    std::string text;
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof(buffer), pipe)) > 0;)
        text.append(buffer, n);
    ASSERT_EQ(pclose(pipe), 0);

    std::istringstream lines(text);
    int runs = 0;
    for (std::string line; std::getline(lines, line); ++runs) {
        const std::vector<std::string> f = fields(line);
        ASSERT_EQ(f.size(), 4u) << line;
        SCOPED_TRACE(f[0] + ", " + f[1]);
        const std::vector<int> keys = numbers(f[2]);
        const std::vector<int> expected = numbers(f[3]);
        ASSERT_EQ(keys.size(), expected.size());
        std::vector<Keyed> elements;
        for (size_t i = 0; i < keys.size(); ++i)
            elements.push_back({keys[i], int(i)});
        if (f[1] == "ascending")
            containers::sort(elements.data(), u32(elements.size()),
                             [](const Keyed& a, const Keyed& b) { return a.key < b.key; });
        else
            containers::sort(elements.data(), u32(elements.size()),
                             [](const Keyed& a, const Keyed& b) { return a.key > b.key; });
        std::vector<int> payloads;
        for (const Keyed& e : elements)
            payloads.push_back(e.payload);
        EXPECT_EQ(payloads, expected);
        for (const Keyed& e : elements)
            EXPECT_EQ(e.key, keys[size_t(e.payload)]);
    }
    EXPECT_GT(runs, 0);
}

// Values for an input decided while it is sorted: the element the pivot is copied from is made the largest of
// its range, so each partition splits one element off the top (the documented partition compares a[i] with the
// pivot first, so the pivot is the second operand of the first comparison of both unknown elements). After
// adversarial_steps such pivots, or at the end, every unknown element gets a value at random below the known ones.
class Adversary {
public:
    Adversary(u32 count, u32 adversarial_steps)
        : _value(count, Unknown), _next(i32(count) - 1), _steps(adversarial_steps) {}

    bool before(i32 x, i32 y) {
        if (_value[size_t(x)] == Unknown && _value[size_t(y)] == Unknown)
            fix(y);
        return _value[size_t(x)] < _value[size_t(y)];
    }
    // Gives the elements still unknown their values.
    const std::vector<i32>& values() {
        settle();
        return _value;
    }

private:
    static constexpr i32 Unknown = -1; // below every known value, as every later value is

    void fix(i32 pivot) {
        if (_steps > 0) {
            --_steps;
            _value[size_t(pivot)] = _next--;
            return;
        }
        settle();
    }
    void settle() {
        std::vector<i32> rest(size_t(_next + 1));
        for (i32 v = 0; v <= _next; ++v)
            rest[size_t(v)] = v;
        std::mt19937 random(7);
        for (size_t i = rest.size(); i > 1; --i)
            std::swap(rest[i - 1], rest[random() % i]);
        size_t at = 0;
        for (i32& v : _value)
            if (v == Unknown)
                v = rest[at++];
        _next = -1;
    }

    std::vector<i32> _value;
    i32 _next;
    u32 _steps;
};

struct DepthProbe {
    u32 max_depth = 0;
    i64 count = 0;
    u32 one_off = 0; // partitions that left a part one element smaller than their range
    i64 last_count = -1;
    void step(u32 depth, i64 range) {
        max_depth = depth > max_depth ? depth : max_depth;
        if (range + 1 == last_count)
            ++one_off;
        last_count = range;
        ++count;
    }
};

// Inputs that make each middle pivot the largest of its range: a sort that recursed into the left part would
// go one level deeper for every such partition (as deep as the input is long for the second run).
TEST(Sort, RecursesAtMostTwiceLog2OfTheCountDeepOnInputsThatDefeatTheMiddlePivot) {
    const struct { u32 count, adversarial_steps; } cases[] = {{1000000, 150}, {15000, 15000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        Adversary adversary(c.count, c.adversarial_steps);
        std::vector<i32> order(c.count);
        for (u32 i = 0; i < c.count; ++i)
            order[i] = i32(i);
        containers::sort(order.data(), u32(order.size()),
                         [&adversary](i32 x, i32 y) { return adversary.before(x, y); });

        // The input the adversary decided, sorted again as plain keys.
        std::vector<i32> keys = adversary.values();
        DepthProbe probe;
        containers::sort(
            keys.data(), i64(0), i64(keys.size()) - 1, [](i32 a, i32 b) { return a < b; }, probe);
        for (u32 i = 0; i < c.count; ++i)
            ASSERT_EQ(keys[i], i32(i));
        const u32 adversarial = c.adversarial_steps < c.count - 1 ? c.adversarial_steps : c.count - 2;
        EXPECT_GE(probe.one_off, adversarial);
        EXPECT_LE(probe.max_depth, u32(2.0 * std::log2(double(c.count))));
    }
}

TEST(LowerBound, FindsTheFirstElementNotBeforeTheKey) {
    const struct {
        const char* name;
        std::vector<int> items;
        int key;
        u32 first_not_below, first_above;
    } cases[] = {
        {"empty", {}, 5, 0, 0},
        {"all less", {1, 2, 3}, 9, 3, 3},
        {"all greater", {4, 6, 8}, 2, 0, 0},
        {"equal to the first", {4, 6, 8}, 4, 0, 1},
        {"equal to the last", {4, 6, 8}, 8, 2, 3},
        {"between", {4, 6, 8}, 7, 2, 2},
        {"duplicates", {1, 3, 3, 3, 3, 5}, 3, 1, 5},
        {"all duplicates", {2, 2, 2, 2, 2, 2, 2}, 2, 0, 7},
        {"one below", {2}, 1, 0, 0},
        {"one equal", {2}, 2, 0, 1},
        {"one above", {2}, 3, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int key = c.key;
        const u32 count = u32(c.items.size());
        EXPECT_EQ(containers::lower_bound(c.items.data(), count, [key](int v) { return v < key; }), c.first_not_below);
        EXPECT_EQ(containers::lower_bound(c.items.data(), count, [key](int v) { return v <= key; }), c.first_above);
    }
}

} // namespace sort_test
