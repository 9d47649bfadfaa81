// The gameplay segment timer's lines as the log receives them raw: the stamps against skin_ref.py's model of the
// stamp rule, the id after a stop, the clock running on, and the name kept whole in the start line and cut to 59
// characters in the stop line.
#include "Game/Common/kt_SegmentTimer.h"

#include "SkinTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace ktw1;

// The raw lines written since the last clear.
std::vector<std::string> raw_lines(test::LogSession& log) {
    std::vector<std::string> out;
    for (const std::string& line : log.lines())
        if (line.rfind("raw|", 0) == 0)
            out.push_back(line.substr(4));
    return out;
}

TEST(SegmentTimer, StampsFollowTheMinutesSecondsAndTenthsOfTheClock) {
    test::LogSession log;
    const auto rows = skin_test::ref_rows("stamps");
    ASSERT_GE(rows.size(), 10u);
    for (const auto& row : rows) {
        ASSERT_EQ(row.size(), 2u);
        SCOPED_TRACE(row[0]);
        start_segment(3, "table");
        add_segment_time(std::stof(row[0]));
        log.clear();
        log_segment("hit by %s for %d", "rock", 12);
        EXPECT_EQ(raw_lines(log), std::vector<std::string>{"{3} " + row[1] + "  hit by rock for 12\n"});
    }
}

TEST(SegmentTimer, At75Point46SecondsTheStampReads011504) {
    test::LogSession log;
    start_segment(7, "mission");
    EXPECT_EQ(raw_lines(log), std::vector<std::string>{"{7} start segment \"mission\"\n"});
    add_segment_time(75.0f);
    add_segment_time(0.46f);
    log.clear();
    log_segment("died");
    EXPECT_EQ(raw_lines(log), std::vector<std::string>{"{7} 01:15'04  died\n"});
}

TEST(SegmentTimer, AfterAStopLinesCarryTheAllBitsIdAndTheClockRunsOn) {
    test::LogSession log;
    start_segment(12, "world map");
    add_segment_time(2.5f);
    log.clear();
    stop_segment();
    EXPECT_EQ(raw_lines(log), std::vector<std::string>{"{12} 00:02'05  stop segment \"world map\"\n"});
    EXPECT_EQ(segment_id(), NoSegment);
    add_segment_time(1.0f);
    log.clear();
    log_segment("still here");
    EXPECT_EQ(raw_lines(log), std::vector<std::string>{"{4294967295} 00:03'05  still here\n"});
    start_segment(13, "next");
    EXPECT_EQ(segment_elapsed(), 0.0f);
    EXPECT_EQ(segment_id(), 13u);
}

TEST(SegmentTimer, ASeventyCharacterNameIsWholeInTheStartLineAndCutTo59InTheStopLine) {
    test::LogSession log;
    std::string name;
    for (u32 i = 0; i < 70; ++i)
        name += char('a' + i % 26);
    start_segment(1, name.c_str());
    stop_segment();
    EXPECT_EQ(raw_lines(log),
              (std::vector<std::string>{"{1} start segment \"" + name + "\"\n",
                                        "{1} 00:00'00  stop segment \"" + name.substr(0, 59) + "\"\n"}));
}

TEST(SegmentTimer, ALineTextIsCutTo127CharactersAndLinesIgnoreTheLogLevel) {
    test::LogSession log;
    Log::set_level(0);
    start_segment(2, "quiet");
    log.clear();
    const std::string long_text(200, 'x');
    log_segment("%s", long_text.c_str());
    Log::set_level(4);
    EXPECT_EQ(raw_lines(log), std::vector<std::string>{"{2} 00:00'00  " + long_text.substr(0, 127) + "\n"});
}

} // namespace
