// The two-page menu the dashboard's drawing tests show: "<root>" with Run (ctrl+R), a separator, the link Sub and
// the toggle God mode; "Sub" with the choice Sky (sun, fog) and the command Go. open_two_pages activates it and
// opens Sub through the navigation keys of scheme 1 (keypad 5 down, Enter), so Sky is selected.
#pragma once

#include "Engine/DebugDraw/dbg_Dashboard.h"

namespace dashboard_test {

inline void open_two_pages(DbgDashboard& dash) {
    DbgDashboard::Entry* run = dash.add_command("run")->set_text("Run");
    run->shortcut_key = 'R';
    run->ctrl = true;
    dash.add_separator(DbgDashboard::RootGroup);
    dash.add_page_link("Sub")->set_text("Sub");
    dash.add_toggle(DbgDashboard::RootGroup, "god")->set_text("God mode");
    dash.add_choice("Sub", "sky")->set_text("Sky")->add_item("sun")->add_item("fog");
    dash.add_group_command("Sub", "go")->set_text("Go");
    dash.set_active(true);
    dash.on__keyboard_key_released(101);
    dash.on__keyboard_key_released(13);
}

} // namespace dashboard_test
