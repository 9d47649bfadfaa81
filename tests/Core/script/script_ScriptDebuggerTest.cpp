// The script debugger over its request server: a client on its own thread drives a script thread that the
// main loop resumes, through breakpoints, halts, steps, inspection and running on, with the exact answers.
#include "Core/app/SimpleConfig.h"
#include "Core/app/Updatable.h"
#include "Core/da/RemoteRequest.h"
#include "Core/io/io_MemStream.h"
#include "Core/mt/mt_Thread.h"
#include "Core/net/net_RequestServer.h"
#include "Core/script/script_ScriptDebugger.h"
#include "Core/script/script_ScriptThread.h"
#include "HttpTestClient.h"
#include "ScriptTestSupport.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace {

// The module the tests debug, one entry per line (Lua's line k is entry k - 1).
const std::vector<std::string> ModuleLines = {
    "function worker()",
    "  for i = 1, 1000000 do",
    "    local label = \"n\" .. i",
    "    counter = i",
    "    coroutine.yield()",
    "  end",
    "end",
    "function idler() while true do coroutine.yield() end end",
};

using Clock = std::chrono::steady_clock;

long ms_since(Clock::time_point start) {
    return long(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

class ScriptDebuggerTest : public test::ScriptEnvTest {
protected:
    void SetUp() override {
        test::ScriptEnvTest::SetUp();
        port = test::free_loopback_port();
        ASSERT_NE(port, 0);
    }
    void TearDown() override {
        test::ScriptEnvTest::TearDown();
        TimeLine::Instance()->freeze(false);
    }
    bool start_debugging() {
        set_bool("debug_enabled", true);
        set_number("debug_server_port", f32(port));
        return start();
    }
    // Records the module and returns its text.
    void load_module() {
        std::string text;
        for (const std::string& line : ModuleLines)
            text += line + "\n";
        text.pop_back();
        env->load_module(file("dbg.lua", text).c_str(), true);
        ASSERT_EQ(env->module_count(), 1u);
    }
    // The main loop: updates the environment frame by frame until the client, on its own thread, is done.
    // With frozen_frames the loop runs the frame pass of a frozen TimeLine instead (the update list only).
    // each_frame runs on the main thread before every frame.
    void drive(const std::function<void()>& client, bool frozen_frames = false,
               const std::function<void()>& each_frame = nullptr) {
        std::atomic<bool> done{false};
        std::thread t([&] {
            client();
            done = true;
        });
        while (!done.load()) {
            if (each_frame)
                each_frame();
            if (frozen_frames)
                Updatable::update_all(16.0f);
            else
                env->update(16.0f);
            ++frames;
            Thread::sleep(1);
        }
        t.join();
    }
    std::string get(const std::string& target) { return test::http_get(port, target).body; }
    // Waits (bounded) until the main thread is halted in the line hook, or runs again.
    bool wait_halted(bool halted) {
        for (int i = 0; i < 500; ++i) {
            if (ScriptDebugger::position().halted == halted)
                return true;
            Thread::sleep(10);
        }
        return false;
    }
    // The Part's line list for the module with a breakpoint on the given lines and no step.
    static std::string script_code(const std::vector<u32>& breakpoint_lines) {
        std::string out = "{ \"script\" : { \"line\" : [ ";
        for (u32 k = 1; k <= ModuleLines.size(); ++k) {
            std::string text;
            for (char c : ModuleLines[k - 1])
                text += c == '"' ? std::string("\\\"") : std::string(1, c);
            bool bp = false;
            for (u32 b : breakpoint_lines)
                bp = bp || b == k;
            out += "{ \"bp\":" + std::to_string(bp) + ", \"step\":0, \"num\" : " + std::to_string(k) +
                   ", \"text\" : \"" + text + "\" }" + (k < ModuleLines.size() ? "," : "") + " ";
        }
        return out + " ] } }";
    }
    // True when Python's json module reads every text.
    bool python_parses(const std::vector<std::string>& texts) {
        std::string lines;
        for (const std::string& t : texts)
            lines += t + "\n";
        const std::string path = file("answers.txt", lines);
        const std::string command = "/usr/bin/python3 -c \"import json,sys; [json.loads(l) for l in "
                                    "open(sys.argv[1]) if l.strip()]\" " +
                                    path;
        return std::system(command.c_str()) == 0;
    }

    unsigned short port = 0;
    std::atomic<u32> frames{0};
};

TEST_F(ScriptDebuggerTest, AClientHaltsStepsInspectsAndRunsAScriptThread) {
    ASSERT_TRUE(start_debugging());
    load_module();
    const i32 worker = ScriptThread::create("worker");
    const i32 idler = ScriptThread::create("idler");
    ASSERT_GT(worker, 0);
    ASSERT_GT(idler, 0);
    const std::string t = std::to_string(worker);
    const std::string toggle = "script-env/breakpoint-toggle?tid=" + t + "&file_id=0&line=";
    // The worker starts once its breakpoint is set, so that it halts in its first round.
    env->exec_expression(("ScriptThread.Freeze(" + t + ")").c_str(), "test", 0);
    std::atomic<bool> go{false};
    bool started = false;
    const auto start_worker = [&] {
        if (go.load() && !started) {
            env->exec_expression(("ScriptThread.UnFreeze(" + t + ")").c_str(), "test", 0);
            started = true;
        }
    };

    struct Step {
        std::string target;
        std::string expected;
        bool json; // a standard-form answer
    };
    const std::vector<Step> halted_steps = {
        {"script-env/cur-line", "{ \"file_id\" : \"0\", \"line\" : 4 } }", false},
        {"script-env/breakpoint-active", "{ breakpoint : { \"active\" : 0, \"file_id\" : \"0\", \"line\" : 4 } }",
         false},
        {"script-env/thread-list",
         "{ \"thread\" : [  { \"id\" : " + t + ", \"name\" : \"worker\" }, { \"id\" : " + std::to_string(idler) +
             ", \"name\" : \"idler\" } ] }",
         true},
        // Halted in the hook of line 5: the worker's own function, called by the resume, has no name.
        {"script-env/thread-call-stack?tid=" + t,
         "{ \"frame\" : [  { \"level\" : 0, \"file_id\" : 0, \"file_name\" : \"dbg.lua\", \"line\" : 5, \"func\" : "
         "\"?\", \"type\" : \"Lua ,      \" }  ] }",
         true},
        {"script-env/thread-call-stack?tid=-1", "", false},
        {"script-env/thread-call-stack?tid=4294967295", "", false},
        {"script-env/thread-call-stack?tid=999999", "", false},
        // Locals 1 to 3 are the loop's own, so the first one written follows a comma.
        {"script-env/thread-locals?tid=" + t + "&level=0",
         "{ \"thread_local\" : { \"variable\" : [ ,{ \"name\" : \"i\", \"val\" : 1.000000 },{ \"name\" : \"label\", "
         "\"val\" : \"n1\" } ] } }",
         false},
        {"script-env/thread-locals?tid=" + t + "&level=1", "{ \"thread_local\" : { \"variable\" : [  ] } }", true},
        {"script-env/thread-locals?tid=-1&level=0", "", false},
        {"script-env/script-code?file_id=0", script_code({4}), true},
        {"script-env/script-code?file_id=1", "{ \"script\" : { \"line\" : [  ] } }", true},
        {"script-env/script-code?file_id=-1", "{ \"script\" : { \"line\" : [  ] } }", true},
        // Break mode is set: no answer, nothing changes.
        {"script-env/debug-break?tid=" + t, "", false},
        {"script-env/cur-line", "{ \"file_id\" : \"0\", \"line\" : 4 } }", false},
        // Each step halts on the next line the worker runs in the module: 5, the loop's line 2, then 3.
        {"script-env/debug-step?step_into=true", "{ \"file_id\" : 0, \"line_n\" : 5 }", true},
        {"script-env/debug-step", "{ \"file_id\" : 0, \"line_n\" : 2 }", true},
        {"script-env/debug-step?step_into=false", "{ \"file_id\" : 0, \"line_n\" : 3 }", true},
        {"script-env/thread-locals?tid=" + t + "&level=0",
         "{ \"thread_local\" : { \"variable\" : [ ,{ \"name\" : \"i\", \"val\" : 2.000000 },{ \"name\" : \"label\", "
         "\"val\" : \"n2\" } ] } }",
         false},
        {"script-env/breakpoint-active", "{ breakpoint : { \"active\" : 0, \"file_id\" : \"0\", \"line\" : 3 } }",
         false},
        {"script-env/breakpoint-clearall", "", false},
        {"script-env/script-code?file_id=0", script_code({}), true},
        {"script-env/debug-run", "", false},
    };

    std::vector<std::string> answers, standard;
    std::vector<std::string> first_toggles;
    bool halted_at_hit = false, frozen_at_hit = false, idler_held = false, frames_stood = false;
    bool ran_again = false, frozen_after_run = true;
    std::string after_run, break_answer, second_break;
    long break_ms = 0;
    drive(
        [&] {
            first_toggles.push_back(get(toggle + "1"));
            first_toggles.push_back(get(toggle + "1"));
            first_toggles.push_back(get(toggle + "4"));
            go = true;
            halted_at_hit = wait_halted(true);
            frozen_at_hit = TimeLine::Instance()->is_frozen();
            idler_held = (ScriptThread::find_live(idler)->flags() & ScriptThread::flagHeld) != 0;
            const u32 before = frames.load();
            Thread::sleep(300);
            frames_stood = frames.load() == before;
            for (const Step& s : halted_steps) {
                answers.push_back(get(s.target));
                if (s.json)
                    standard.push_back(answers.back());
            }
            ran_again = wait_halted(false);
            const u32 resumed = frames.load();
            for (int i = 0; i < 500 && frames.load() < resumed + 3; ++i)
                Thread::sleep(10);
            ran_again = ran_again && frames.load() >= resumed + 3;
            frozen_after_run = TimeLine::Instance()->is_frozen();
            after_run = get("script-env/cur-line");
            // The worker runs lines of the recorded module only, so the break answers after one line without
            // halting, at the position it set.
            const Clock::time_point start = Clock::now();
            break_answer = get("script-env/debug-break?tid=" + t);
            break_ms = ms_since(start);
            second_break = get("script-env/debug-break?tid=" + t);
            standard.push_back(break_answer);
            get("script-env/debug-run");
        },
        false, start_worker);

    EXPECT_EQ(first_toggles, (std::vector<std::string>{"", "", ""}));
    EXPECT_TRUE(halted_at_hit);
    EXPECT_TRUE(frozen_at_hit);
    EXPECT_TRUE(idler_held);
    EXPECT_TRUE(frames_stood) << "the main loop ran on while halted";
    ASSERT_EQ(answers.size(), halted_steps.size());
    for (size_t i = 0; i < answers.size(); ++i)
        EXPECT_EQ(answers[i], halted_steps[i].expected) << halted_steps[i].target;
    EXPECT_TRUE(ran_again);
    EXPECT_FALSE(frozen_after_run);
    EXPECT_EQ(after_run, "{ \"file_id\" : \"-1\", \"line\" : 0 } }");
    EXPECT_EQ(break_answer, "{ \"file_id\" : -1, \"line_n\" : 4294967295 }");
    EXPECT_LT(break_ms, long(ScriptDebugger::WaitLimitMs));
    EXPECT_EQ(second_break, "");
    EXPECT_TRUE(python_parses(standard));
    EXPECT_EQ(ScriptDebugger::breakpoint_count(), 0u);
    EXPECT_EQ(ScriptDebugger::position().break_module, -1);

    const std::vector<std::string> notes = lines_of("note|ScriptEnv");
    const std::vector<std::string> expected_notes = {
        "note|ScriptEnv|bp-set  dbg.lua : 1 (thread " + t + ")\n",
        "note|ScriptEnv|bp-clear dbg.lua : 1\n",
        "note|ScriptEnv|bp-set  dbg.lua : 4 (thread " + t + ")\n",
        "note|ScriptEnv|bp-hit  dbg.lua : 4\n",
        "note|ScriptEnv|step  dbg.lua : 5\n",
        "note|ScriptEnv|dbg-step\n",
        "note|ScriptEnv|step  dbg.lua : 2\n",
        "note|ScriptEnv|dbg-step\n",
        "note|ScriptEnv|step  dbg.lua : 3\n",
        "note|ScriptEnv|dbg-step\n",
        "note|ScriptEnv|dbg-run\n",
        "note|ScriptEnv|dbg-break " + t + "\n",
        "note|ScriptEnv|dbg-run\n",
    };
    EXPECT_EQ(notes, expected_notes);
    // Frozen at the hit and by each step's halt, running during each step and after the run.
    const std::vector<std::string> timeline = lines_of("note|TimeLine");
    EXPECT_EQ(timeline, (std::vector<std::string>{"note|TimeLine|frozen\n", "note|TimeLine|un-frozen\n",
                                                  "note|TimeLine|frozen\n", "note|TimeLine|un-frozen\n",
                                                  "note|TimeLine|frozen\n", "note|TimeLine|un-frozen\n",
                                                  "note|TimeLine|frozen\n", "note|TimeLine|un-frozen\n",
                                                  "note|TimeLine|frozen\n", "note|TimeLine|un-frozen\n"}));
}

TEST_F(ScriptDebuggerTest, WaitsForTheMainThreadAreBounded) {
    ASSERT_TRUE(start_debugging());
    // With the main loop running but no script line, debug-break answers after the wait limit with the
    // position it set, and leaves the TimeLine frozen.
    std::string answer;
    long answer_ms = 0;
    drive([&] {
        const Clock::time_point start = Clock::now();
        answer = get("script-env/debug-break?tid=7");
        answer_ms = ms_since(start);
    });
    EXPECT_EQ(answer, "{ \"file_id\" : -1, \"line_n\" : 4294967295 }");
    EXPECT_GE(answer_ms, long(ScriptDebugger::WaitLimitMs) - 50);
    EXPECT_LT(answer_ms, long(ScriptDebugger::WaitLimitMs) + 2000);
    EXPECT_TRUE(TimeLine::Instance()->is_frozen());
    EXPECT_TRUE(logged("note|ScriptEnv|dbg-break 7\n"));

    // Nobody takes a handed-over request: it is withdrawn with 503 and no text.
    test::HttpAnswer withdrawn;
    std::thread client([&] { withdrawn = test::http_get(port, "script-env/thread-list"); });
    client.join();
    EXPECT_EQ(withdrawn.status, 503);
    EXPECT_EQ(withdrawn.body, "");
    // What reads only the break position needs no main thread.
    std::string position;
    std::thread reader([&] { position = get("script-env/cur-line"); });
    reader.join();
    EXPECT_EQ(position, "{ \"file_id\" : \"-1\", \"line\" : 4294967295 } }");

    // Frozen frames update only what runs when frozen; the debugger still takes its requests there.
    test::HttpAnswer run;
    drive([&] { run = test::http_get(port, "script-env/debug-run"); }, true);
    EXPECT_EQ(run.status, 200);
    EXPECT_FALSE(TimeLine::Instance()->is_frozen());
    EXPECT_EQ(ScriptDebugger::position().break_line, 0u);
}

TEST_F(ScriptDebuggerTest, TogglesNeedARecordedModuleAndParametersConvertThroughA64BitInteger) {
    ASSERT_TRUE(start_debugging());
    load_module();
    // Requests made on the main thread run there at once.
    struct Toggle {
        const char* params;
        u32 count_after;
    };
    const std::vector<Toggle> toggles = {
        {"tid=-1;file_id=-1;line=3", 0},         // no module -1
        {"tid=-1;file_id=4294967295;line=3", 0}, // the same
        {"tid=-1;file_id=1;line=3", 0},          // not a recorded module
        {"tid=-1;file_id=0;line=3", 1},          // set: thread 4294967295
        {"tid=2;file_id=0;line=5", 2},           // set
        {"tid=9;file_id=0;line=3", 1},           // cleared, whatever the thread
        {"tid=2;file_id=0.9;line=6", 2},         // file id 0, line 6
    };
    RemoteRequest::Handler handler = RemoteRequest::find_http_handler("script-env/breakpoint-toggle");
    ASSERT_NE(handler, nullptr);
    for (const Toggle& c : toggles) {
        SimpleConfig params;
        params.load(c.params);
        handler(params, nullptr);
        EXPECT_EQ(ScriptDebugger::breakpoint_count(), c.count_after) << c.params;
    }
    ScriptDebugger::Breakpoint b{};
    ASSERT_TRUE(ScriptDebugger::breakpoint(0, b));
    EXPECT_EQ(b.file_id, 0u);
    EXPECT_EQ(b.line, 5u);
    EXPECT_EQ(b.thread_id, 2u);
    ASSERT_TRUE(ScriptDebugger::breakpoint(1, b));
    EXPECT_EQ(b.line, 6u);
    EXPECT_TRUE(logged("note|ScriptEnv|bp-set  dbg.lua : 3 (thread 4294967295)\n"));

    const std::vector<std::pair<const char*, u32>> numbers = {
        {"-1", 4294967295u}, {"4294967295", 4294967295u}, {"4294967296", 0u}, {"7.9", 7u},
        {"-2", 4294967294u}, {"1e30", 4294967295u},       {"", 0u},
    };
    for (const auto& [text, value] : numbers) {
        SimpleConfig params;
        params.set("n", text);
        EXPECT_EQ(ScriptDebugger::param_u32(params, "n"), value) << text;
    }
    EXPECT_EQ(ScriptDebugger::param_u32(SimpleConfig(), "n"), 0u);
}

TEST_F(ScriptDebuggerTest, TheScriptCodeAnswerIsJsonForEveryLine) {
    ASSERT_TRUE(start_debugging());
    // Each line a comment; a carriage return ends a line as a line feed does.
    const std::vector<std::string> lines = {
        "-- tab\there",    "-- back\\slash \\n \\u0041", "-- \"quoted\"",    "-- cr",
        "-- after the cr", "-- \x01 and \x1f",           "-- form\f feed\b", "-- UTF-8: \xc3\xa9 \xe2\x9c\x93 \x7f",
    };
    std::string accents;
    for (int i = 0; i < 300; ++i)
        accents += "\xc3\xa9";
    // A line longer than the answer's 511 characters is cut before the sequence that would not fit whole.
    const std::string cut_line = "--" + accents;
    const std::string text = lines[0] + "\n" + lines[1] + "\n" + lines[2] + "\n" + lines[3] + "\r" + lines[4] + "\r\n" +
                             lines[5] + "\n" + lines[6] + "\n" + lines[7] + "\n" + cut_line;
    std::vector<std::string> texts = lines;
    texts.push_back("--" + accents.substr(0, 2 * 254));
    env->load_module(file("code.lua", text).c_str(), true);
    ASSERT_EQ(env->module_count(), 1u);
    RemoteRequest::Handler handler = RemoteRequest::find_json_handler("script-env/script-code");
    ASSERT_NE(handler, nullptr);
    SimpleConfig params;
    params.load("file_id=0");
    GrowOutMemStream out;
    handler(params, &out); // on the main thread: at once
    const std::string answer(reinterpret_cast<const char*>(out.data()), out.size());
    // Python's json module reads the answer; its texts are the lines, byte for byte.
    std::string expected;
    for (const std::string& line : texts) {
        for (unsigned char c : line) {
            char hex[3];
            std::snprintf(hex, sizeof(hex), "%02x", c);
            expected += hex;
        }
        expected += "\n";
    }
    const std::string answer_path = file("answer.json", answer);
    const std::string expected_path = file("expected.txt", expected);
    const std::string command =
        "/usr/bin/python3 -c \"import json,sys; a = json.loads(open(sys.argv[1], 'rb').read()); "
        "t = [l['text'] for l in a['script']['line']]; "
        "e = [bytes.fromhex(h).decode('utf-8') for h in open(sys.argv[2]).read().split('\\n')[:-1]]; "
        "sys.exit(0 if t == e else print(t, e) or 1)\" '" +
        answer_path + "' '" + expected_path + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << answer;
}

TEST_F(ScriptDebuggerTest, TheServerListensOnlyWithDebuggingAndAPort) {
    // No port: nothing listens; the address keeps its default.
    DataTree other;
    other.create_root();
    const u32 other_node = u32(other.add_node(0, "ScriptEnv"));
    other.add_attribute(other_node, "debug_enabled")->set_bool(true);
    ASSERT_TRUE(env->initialize(other.node(other_node)));
    EXPECT_TRUE(env->debug_enabled());
    EXPECT_EQ(env->debug_server(), nullptr);
    EXPECT_EQ(env->debug_server_port(), 0);
    EXPECT_STREQ(env->debug_server_address(), "127.0.0.1");
    env->uninitialize();

    // A port without debugging: nothing listens there either.
    set_number("debug_server_port", f32(port));
    ASSERT_TRUE(start());
    EXPECT_EQ(env->debug_server_port(), port);
    EXPECT_EQ(env->debug_server(), nullptr);
    EXPECT_EQ(test::http_get(port, "script-env/cur-line").status, 0);
    env->uninitialize();

    // Both: it serves, and stops before the state closes.
    set_bool("debug_enabled", true);
    ASSERT_TRUE(start());
    ASSERT_NE(env->debug_server(), nullptr);
    EXPECT_TRUE(env->debug_server()->is_running());
    EXPECT_EQ(test::http_get(port, "script-env/cur-line").body, "{ \"file_id\" : \"-1\", \"line\" : 0 } }");
    env->uninitialize();
    EXPECT_EQ(env->debug_server(), nullptr);
    EXPECT_EQ(test::http_get(port, "script-env/cur-line").status, 0);

    // A port that is no port is refused with an error.
    DataTree bad;
    bad.create_root();
    const u32 bad_node = u32(bad.add_node(0, "ScriptEnv"));
    bad.add_attribute(bad_node, "debug_enabled")->set_bool(true);
    bad.add_attribute(bad_node, "debug_server_port")->set_number(70000.0f);
    log.clear();
    ASSERT_TRUE(env->initialize(bad.node(bad_node)));
    EXPECT_EQ(env->debug_server(), nullptr);
    EXPECT_TRUE(logged("error|ScriptEnv|invalid debug_server_port specified (70000.000000), no debug server\n"));
}

TEST_F(ScriptDebuggerTest, TracedLinesNameTheFunctionSourceAndLineAsTheInterpreterSeesThem) {
    set_bool("debug_enabled", true);
    set_bool("trace_script", true);
    ASSERT_TRUE(start());
    const std::string path = file("traced.lua", "local function add(a, b)\n"
                                                "  return a + b\n"
                                                "end\n"
                                                "function twice(x)\n"
                                                "  local y = add(x, x)\n"
                                                "  return y\n"
                                                "end\n"
                                                "total = twice(3)\n");
    env->load_module(path.c_str(), false);
    EXPECT_EQ(global_number("total"), 6.0);
    const std::string out = path + ".out";
    const std::string command =
        "lua5.2 " TARVOS_SCRIPT_DATA_DIR "/trace_reference.lua '" + path + "' traced.lua > '" + out + "' 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    std::string expected;
    const std::string reference = test::read_file(out);
    for (size_t at = 0, end; (end = reference.find('\n', at)) != std::string::npos; at = end + 1)
        expected += "raw|" + reference.substr(at, end + 1 - at);
    ASSERT_FALSE(expected.empty());
    std::string traced;
    for (const std::string& line : log.lines())
        if (line.find("traced.lua : ") != std::string::npos)
            traced += line;
    EXPECT_EQ(traced, expected);
}

} // namespace
