// The comics configuration's ten attribute tables and its reset.
#include "Game/Comics/kt_ComicsConfig.h"

#include "Core/da/da_AttributeTable.h"
#include "Core/da/da_Serializable.h"
#include "Game/Config/kt_RecordSlots.h"

#include <cstddef>

namespace ktw1 {

namespace {

using C = kt_ComicsConfig;

constexpr u32 OpaqueRed = 0xFFFF0000u;
constexpr u32 OpaqueWhite = 0xFFFFFFFFu;

// The array member's type, for the handler's element layout.
#define KT_ARRAY_OF(Record, member) static_cast<decltype(Record::member)*>(nullptr)

// The tables in their order (exit destroys them the other way round, "size" first); each owner is built before
// the records it embeds, whose keys its handlers ask for at each use.
struct Tables {
    AttributeTable config{"kt_ComicsConfig", "kt_ComicsConfig", &create_reflected_object<C>};
    AttributeTable text_area{"text_area", "text_area", &create_reflected_object<C::TextArea>};
    AttributeTable frame{"frame", "frame", &create_reflected_object<C::Frame>};
    AttributeTable character{"character", "character", &create_reflected_object<C::Character>};
    AttributeTable icon{"icon", "icon", &create_reflected_object<C::Icon>};
    AttributeTable balloon{"balloon", "balloon", &create_reflected_object<C::Balloon>};
    AttributeTable balloon_origin{"origin", "origin", &create_reflected_object<C::BalloonOrigin>};
    AttributeTable balloon_text_area{"text_area", "text_area", &create_reflected_object<C::BalloonTextArea>};
    AttributeTable text_area_origin{"origin", "origin", &create_reflected_object<C::TextAreaOrigin>};
    AttributeTable size{"size", "size", &create_reflected_object<C::Size>};

    static void add_point(AttributeTable& t) {
        t.add_float("x", offsetof(C::Point, x), 0.0f);
        t.add_float("y", offsetof(C::Point, y), 0.0f);
        t.finish();
    }

    Tables() {
        config.add_name("font", offsetof(C, font), "");
        config.add_color("text_color", offsetof(C, text_color), OpaqueRed);
        config.add_float("emotion_blend_duration", offsetof(C, emotion_blend_duration), 0.5f);
        config.add_struct(offsetof(C, text_area), &text_area);
        config.add_struct_array(offsetof(C, character), KT_ARRAY_OF(C, character), &character);
        config.add_struct_array(offsetof(C, balloon), KT_ARRAY_OF(C, balloon), &balloon);
        config.finish();

        text_area.add_string("bg_image", offsetof(C::TextArea, bg_image), "");
        text_area.add_string("click_icon", offsetof(C::TextArea, click_icon), "");
        text_area.add_struct(offsetof(C::TextArea, frame), &frame);
        text_area.finish();

        frame.add_string("corner", offsetof(C::Frame, corner), "");
        frame.add_string("htile", offsetof(C::Frame, htile), "");
        frame.add_string("vtile", offsetof(C::Frame, vtile), "");
        frame.finish();

        character.add_name("uid", offsetof(C::Character, uid), "");
        character.add_color("text_color", offsetof(C::Character, text_color), OpaqueWhite);
        character.add_struct_array(offsetof(C::Character, icon), KT_ARRAY_OF(C::Character, icon), &icon);
        character.finish();

        icon.add_name("emotion", offsetof(C::Icon, emotion), "");
        icon.add_string("image", offsetof(C::Icon, image), "");
        icon.add_long_string("sound", offsetof(C::Icon, sound), "emotion--default");
        icon.finish();

        balloon.add_string("image", offsetof(C::Balloon, image), "");
        balloon.add_struct(offsetof(C::Balloon, origin), &balloon_origin, nullptr, "", "", "vector2f");
        balloon.add_struct(offsetof(C::Balloon, text_area), &balloon_text_area);
        balloon.finish();

        add_point(balloon_origin);

        using T = C::BalloonTextArea;
        balloon_text_area.add_struct(offsetof(T, origin), &text_area_origin, nullptr, "", "", "vector2f");
        balloon_text_area.add_struct(offsetof(T, size), &size, nullptr, "", "", "vector2f");
        balloon_text_area.finish();

        add_point(text_area_origin);
        add_point(size);
    }
};

#undef KT_ARRAY_OF

Tables& tables() {
    static Tables t;
    return t;
}

// The tables exist before the program's entry point.
[[maybe_unused]] const Tables& s_tables_built = tables();

} // namespace

const AttributeTable& kt_ComicsConfig::attribute_table() {
    return tables().config;
}
const AttributeTable& kt_ComicsConfig::TextArea::attribute_table() {
    return tables().text_area;
}
const AttributeTable& kt_ComicsConfig::Frame::attribute_table() {
    return tables().frame;
}
const AttributeTable& kt_ComicsConfig::Character::attribute_table() {
    return tables().character;
}
const AttributeTable& kt_ComicsConfig::Icon::attribute_table() {
    return tables().icon;
}
const AttributeTable& kt_ComicsConfig::Balloon::attribute_table() {
    return tables().balloon;
}
const AttributeTable& kt_ComicsConfig::BalloonOrigin::attribute_table() {
    return tables().balloon_origin;
}
const AttributeTable& kt_ComicsConfig::BalloonTextArea::attribute_table() {
    return tables().balloon_text_area;
}
const AttributeTable& kt_ComicsConfig::TextAreaOrigin::attribute_table() {
    return tables().text_area_origin;
}
const AttributeTable& kt_ComicsConfig::Size::attribute_table() {
    return tables().size;
}

void kt_ComicsConfig::reset() {
    set_defaults_in_every_slot(tables().config, this);
}

} // namespace ktw1
