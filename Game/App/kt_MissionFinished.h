// Kitewing01App::MissionFinished: the results of a finished level; the start-up registers it under the stage id 8.
//
// Each visit reads the level's results from the world variables ("LevelTime_Minutes", "LevelTime_Seconds", "Gold",
// "MaxGold", "RespawnCount", each a float taken as a whole unsigned number; a negative or not-a-number value counts
// as 0), logs them raw with the level's target time and scores them into 0 to 5 stars: more than half the gold
// (halved as an integer) gives 1, more than three quarters (the product truncated) 1 more, all the gold 1 more, a
// time under the target 1 more and no re-spawn 1 more, each bonus logged. When the world's boolean "MissionComplete"
// is true the level counts as finished: gold and rank go into the current profile's record, the next level is
// unlocked and made current, the save data is written and the level's achievements unlock (finishing it, and with 5
// stars finishing it perfectly); the boolean is then cleared, so that the completion counts once. A level ended
// another way (the hero's health ran out) shows its results and changes nothing stored.
//
// Behind the results panel (the stars, "$IDS_GOLD", "$IDS_TIME", "$IDS_ATTEMPTS" and the buttons "$IDS_BACK" and
// "$IDS_NEXT") the stage shows the small level "level-Finish.tc", loaded through the game module and seen through its
// "camera" marker. "Next" leads to the world map, "Back" to the main menu (Next wins when both arrive in one frame).
// Outside retail mode Q quits. Each visit runs the gameplay segment 111 "mission-finished". Main thread only.
#pragma once

#include "Engine/Camera/cam_Camera.h"
#include "Game/App/kt_App.h"
#include "Game/App/kt_Stage.h"

namespace ktw1 {

class Kitewing01App::MissionFinished : public GameStage {
public:
    static constexpr const char* LevelFile = "level-Finish.tc";
    static constexpr u32 SegmentId = 111;
    static constexpr const char* SegmentName = "mission-finished";
    static constexpr u32 MaxRank = 5;

    // A level's results as the world variables hold them.
    struct Results {
        u32 minutes = 0, seconds = 0;
        u32 gold = 0, max_gold = 0;
        u32 respawns = 0;
    };
    // A row of the achievements by level: the level uid, the achievement for finishing it and for 5 stars.
    struct LevelTrophies {
        i32 level_uid;
        u32 finished;
        u32 perfect;
    };
    static constexpr u32 LevelTrophyCount = 12;
    static const LevelTrophies LevelTrophyTable[LevelTrophyCount];

    MissionFinished();
    ~MissionFinished() override;

    // Scores, records, saves and unlocks (see above), then loads the finish scene and places the camera.
    void enter() override;
    // Stops listening, kills every actor, unloads the finish scene and ends the segment.
    void leave() override;
    // The store front's callbacks, the results panel and the switch rules.
    void update(u32 dt_ms) override;
    // The finish scene, the panel through the menu skin and the debug drawing; nothing without the render device.
    void draw() override;
    // Q quits outside retail mode.
    void on__keyboard_key_pressed(int key) override;

    // The world's results now.
    static Results read_results();
    // The rank of the results against the target time in seconds, each bonus and the rank logged raw.
    static u32 score(const Results& results, u32 par);
    // Unlocks the achievements of the level for the rank; a level in no row unlocks nothing.
    static void unlock_level_achievements(i32 level_uid, u32 rank);
    // The stage the buttons lead to: 5 for Next (also with Back), 1 for Back alone, 0 for none.
    static u32 target_stage(bool back, bool next);

    const Results& results() const { return _results; }
    u32 rank() const { return _rank; }
    const cam::Camera& camera() const { return _camera; }
    bool level_loaded() const { return _level_loaded; }

private:
    Kitewing01App* app() const;

    cam::Camera _camera;
    Results _results;
    u32 _rank = 0;
    // Seconds since the stage was entered: a click in its first second is one of the level's last fight.
    f32 _shown_seconds = 0.0f;
    bool _level_loaded = false;
};

} // namespace ktw1
