// What the interface tests of the application share: the built KT-UI package with the font packages it names, read
// into the resource cache, and the program's text styles of config/param.tc.
#pragma once

#include "Core/io/io_MemStream.h"
#include "Core/rc/rc_ResourceCache.h"
#include "Game/Config/kt_Param.h"

#include "TestSupport.h"

#include <sstream>
#include <string>
#include <vector>

namespace app_test {

// The font packages ("|" between their paths), then KT-UI, read into the cache.
inline bool read_ui(ResourceCache* cache) {
    std::vector<std::string> paths;
    std::istringstream fonts(TARVOS_UI_FONT_PACKAGES);
    for (std::string path; std::getline(fonts, path, '|');)
        paths.push_back(path);
    paths.push_back(TARVOS_UI_PACKAGE);
    for (const std::string& path : paths) {
        const std::string bytes = test::read_file(path);
        InMemStream stream(bytes.data(), u32(bytes.size()));
        if (bytes.empty() || !cache->read_package(stream, path.c_str()))
            return false;
    }
    return true;
}

// The program's text styles.
inline void use_program_styles() {
    ktw1::ktw1_Param::Ui& ui = ktw1::ktw1_Param::instance().ui;
    ui.style_default.font = "font'menu-item.outlined";
    ui.style_default.margin_top = ui.style_default.margin_bottom = 0.2f;
    ui.style_comics.font = "font'menu-item";
    ui.style_info.font = "font'info";
    ui.style_info.margin_top = ui.style_info.margin_bottom = 0.25f;
}

} // namespace app_test
