// The Lua state's memory function: small blocks Lua gives back serve its next requests of their size without the
// allocator, large ones go to the allocator as they come, contents survive a move between sizes, and everything kept
// goes back to the allocator at release_kept; stacks that the collector shrinks grow back in place. A whole Lua
// state runs on it with lua5.2's own garbage collector.
#include "Core/mem/HeapAllocator.h"
#include "Core/script/script_LuaBlocks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include <lua.hpp>

namespace {

i64 calls(HeapAllocator& heap) {
    const AllocatorStats& s = heap.stats();
    return i64(s.alloc) + s.realloc + s.expand;
}

TEST(LuaBlocks, GivenBackBlocksServeTheNextRequestsOfTheirSizeAndGoBackAtTheEnd) {
    HeapAllocator heap("LuaBlocksTest");
    LuaBlocks blocks;
    blocks.set_allocator(&heap);
    // A new object's old size is its Lua type, not a size.
    void* a = LuaBlocks::lua_alloc(&blocks, nullptr, LUA_TTABLE, 56);
    void* b = LuaBlocks::lua_alloc(&blocks, nullptr, LUA_TSTRING, 40);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    std::memset(a, 0x5A, 56);
    const i64 made = calls(heap);
    EXPECT_EQ(LuaBlocks::lua_alloc(&blocks, a, 56, 0), nullptr);
    // The same size class comes back from the list, without the allocator.
    void* c = LuaBlocks::lua_alloc(&blocks, nullptr, LUA_TTABLE, 60);
    EXPECT_EQ(c, a);
    EXPECT_EQ(calls(heap), made);
    // Growing within the class keeps the block; across classes the contents move.
    std::memset(c, 0x33, 60);
    EXPECT_EQ(LuaBlocks::lua_alloc(&blocks, c, 60, 64), c);
    void* d = LuaBlocks::lua_alloc(&blocks, c, 64, 300);
    ASSERT_NE(d, nullptr);
    for (u32 i = 0; i < 60; ++i)
        ASSERT_EQ(static_cast<const u8*>(d)[i], 0x33) << i;
    // Past the largest kept size the allocator serves and takes blocks directly.
    void* big = LuaBlocks::lua_alloc(&blocks, d, 300, LuaBlocks::LargestKept + 1);
    ASSERT_NE(big, nullptr);
    for (u32 i = 0; i < 60; ++i)
        ASSERT_EQ(static_cast<const u8*>(big)[i], 0x33) << i;
    const i32 live_before = heap.stats().live;
    EXPECT_EQ(LuaBlocks::lua_alloc(&blocks, big, LuaBlocks::LargestKept + 1, 0), nullptr);
    EXPECT_EQ(heap.stats().live, live_before - 1);
    EXPECT_EQ(LuaBlocks::lua_alloc(&blocks, b, 40, 0), nullptr);
    EXPECT_GT(blocks.kept_bytes(), 0u);
    blocks.release_kept();
    EXPECT_EQ(blocks.kept_bytes(), 0u);
    EXPECT_EQ(heap.stats().live, 0);
}

// A Lua state on LuaBlocks runs the script, then its global step() n times with lua_gc(gc) after each call, and n
// times again: the second n calls reach the allocator no more. Every block is back with the allocator at the end.
void expect_steady_steps(const char* script, int gc, int n, const char* why) {
    HeapAllocator heap("LuaBlocksTest");
    LuaBlocks blocks;
    blocks.set_allocator(&heap);
    lua_State* L = lua_newstate(&LuaBlocks::lua_alloc, &blocks);
    ASSERT_NE(L, nullptr);
    luaL_openlibs(L);
    ASSERT_EQ(luaL_dostring(L, script), 0) << lua_tostring(L, -1);
    const auto run = [&] {
        for (int i = 0; i < n; ++i) {
            lua_getglobal(L, "step");
            ASSERT_EQ(lua_pcall(L, 0, 0, 0), 0) << lua_tostring(L, -1);
            lua_gc(L, gc, 0);
        }
    };
    run();
    const i64 warm = calls(heap);
    run();
    EXPECT_EQ(calls(heap), warm) << why;
    lua_close(L);
    blocks.release_kept();
    EXPECT_EQ(heap.stats().live, 0);
}

TEST(LuaBlocks, AStateThatMakesAndDropsTablesEachStepReachesTheAllocatorOnlyWhileItGrows) {
    expect_steady_steps("function step() local t = {x = 1, y = 2, z = 3} return {t, t.x + t.y} end", LUA_GCSTEP, 2000,
                        "allocator calls once the garbage is recycled");
}

// Script threads suspended at changing depths while full collections run between their steps: the collector
// shrinks each stack to what it uses at that moment, a size that changes from step to step, and the thread's next
// deeper call grows it again. Once each thread has been as deep as it goes, the stacks grow back where they are.
TEST(LuaBlocks, ThreadStacksThatTheCollectorShrinksGrowBackWithoutTheAllocator) {
    expect_steady_steps("local function dive(n)\n"
                        "  if n == 0 then return coroutine.yield() end\n"
                        "  local a, b, c, d, e, f = n, n, n, n, n, n\n"
                        "  local r = dive(n - 1)\n"
                        "  return r + a - b + c - d + e - f\n"
                        "end\n"
                        "threads = {}\n"
                        "for i = 1, 8 do\n"
                        "  threads[i] = coroutine.wrap(function(n) while true do n = dive(n) end end)\n"
                        "end\n"
                        "seed = 7\n"
                        "function step()\n"
                        "  for i = 1, #threads do\n"
                        "    seed = (seed * 1103515245 + 12345) % 2147483648\n"
                        "    threads[i](seed % 12)\n"
                        "  end\n"
                        "end\n",
                        LUA_GCCOLLECT, 300, "allocator calls once every thread has been as deep as it goes");
}

// A thread's stack that first grows into a kept block of just the size it asks, is cut by the collector while the
// thread waits shallow, and is then resumed deeper again (as a thread is resumed to end it): it grows back where it
// is, even though no kept block of the larger size is at hand.
TEST(LuaBlocks, AStackThatGrowsIntoAKeptBlockOfItsSizeStillGrowsBackInPlace) {
    struct Growths {
        LuaBlocks blocks;
        std::vector<size_t> sizes; // the new sizes of the blocks of at least RoomyLeast that grew
        static void* alloc(void* ud, void* block, size_t old_size, size_t new_size) {
            Growths* self = static_cast<Growths*>(ud);
            if (block && old_size >= LuaBlocks::RoomyLeast && new_size > old_size)
                self->sizes.push_back(new_size);
            return LuaBlocks::lua_alloc(&self->blocks, block, old_size, new_size);
        }
    };
    const char* script = "local function dive(n)\n"
                         "  if n == 0 then return coroutine.yield() end\n"
                         "  local a, b, c, d, e, f = n, n, n, n, n, n\n"
                         "  return dive(n - 1) + a - b + c - d + e - f\n"
                         "end\n"
                         "thread = coroutine.create(function(n) while true do n = dive(n) end end)\n";
    // Drops tables whose array parts are blocks of the given size (or just above it, as a constructor rounds its
    // count), so that the lists keep blocks of about that size and none larger.
    const char* keep = "local bytes = ...\n"
                       "local make = load('return {' .. string.rep('0,', math.floor(bytes / 16)) .. '}')\n"
                       "for i = 1, 4 do make() end\n"
                       "collectgarbage()\n";
    constexpr int Deep = 4, Mid = 1;
    const auto resume = [](lua_State* L, int depth) {
        lua_getglobal(L, "thread");
        lua_State* t = lua_tothread(L, -1);
        lua_pop(L, 1);
        lua_pushinteger(t, depth);
        return lua_resume(t, L, 1);
    };
    // A state on Growths with the script run (null if it fails).
    const auto open = [script](HeapAllocator& heap, Growths& g) -> lua_State* {
        g.blocks.set_allocator(&heap);
        lua_State* L = lua_newstate(&Growths::alloc, &g);
        if (L) {
            luaL_openlibs(L);
            if (luaL_dostring(L, script) != 0)
                ADD_FAILURE() << lua_tostring(L, -1);
        }
        return L;
    };
    // A first state shows the sizes: the first growth, and the growth after the collector's cut.
    size_t first = 0, again = 0;
    {
        HeapAllocator heap("LuaBlocksTest");
        Growths g;
        lua_State* L = open(heap, g);
        ASSERT_NE(L, nullptr);
        lua_gc(L, LUA_GCCOLLECT, 0);
        g.sizes.clear();
        ASSERT_EQ(resume(L, Deep), LUA_YIELD);
        ASSERT_FALSE(g.sizes.empty()) << "the thread's stack grew";
        first = g.sizes.back();
        ASSERT_EQ(resume(L, Mid), LUA_YIELD);
        lua_gc(L, LUA_GCCOLLECT, 0);
        g.sizes.clear();
        ASSERT_EQ(resume(L, Deep), LUA_YIELD);
        ASSERT_EQ(g.sizes.size(), 1u) << "the cut stack grew again";
        again = g.sizes[0];
        ASSERT_LE(again, LuaBlocks::LargestKept);
        lua_close(L);
        g.blocks.release_kept();
    }
    ASSERT_GT(again, first) << "the stack grows past its first size the second time";
    ASSERT_EQ(first % 16, 0u);
    HeapAllocator heap("LuaBlocksTest");
    Growths g;
    lua_State* L = open(heap, g);
    ASSERT_NE(L, nullptr);
    ASSERT_EQ(luaL_loadstring(L, keep), 0);
    lua_pushinteger(L, lua_Integer(first));
    ASSERT_EQ(lua_pcall(L, 1, 0, 0), 0) << lua_tostring(L, -1);
    ASSERT_EQ(resume(L, Deep), LUA_YIELD);
    ASSERT_EQ(resume(L, Mid), LUA_YIELD);
    lua_gc(L, LUA_GCCOLLECT, 0);
    g.sizes.clear();
    const i64 before = calls(heap);
    ASSERT_EQ(resume(L, Deep), LUA_YIELD);
    ASSERT_EQ(g.sizes, std::vector<size_t>{again});
    EXPECT_EQ(calls(heap), before) << "allocator calls for the stack's growth back to " << again << " bytes";
    lua_close(L);
    g.blocks.release_kept();
    EXPECT_EQ(heap.stats().live, 0);
}

} // namespace
