// The dialog record's two attribute tables and the registration of the characters' positions.
#include "Game/Comics/kt_ComicsDialogConfig.h"

#include "Core/da/da_AttributeTable.h"
#include "Core/da/da_Serializable.h"

#include <cstddef>

namespace ktw1 {

namespace {

using D = kt_ComicsDialogConfig;

// The tables in their order (exit destroys them the other way round); the dialog is built before its lines, whose
// key its handler asks for at each use.
struct Tables {
    AttributeTable dialog{"kt_ComicsDialogConfig", "kt_ComicsDialogConfig", &create_reflected_object<D>};
    AttributeTable line{"line", "line", &create_reflected_object<D::Line>};

    Tables() {
        dialog.add_name("uid", offsetof(D, uid), "");
        dialog.add_struct_array(offsetof(D, line), static_cast<decltype(D::line)*>(nullptr), &line);
        dialog.finish();

        line.add_name("character", offsetof(D::Line, character), "", "", "defined in Comics-config");
        line.add_name("emotion", offsetof(D::Line, emotion), "default", "", "defined in Comics-config");
        line.add_enum("position", offsetof(D::Line, position), D::PositionEnum, "left");
        line.add_long_string("text", offsetof(D::Line, text), "");
        line.finish();
    }
};

Tables& tables() {
    static Tables t;
    return t;
}

// The tables exist before the program's entry point.
[[maybe_unused]] const Tables& s_tables_built = tables();

} // namespace

const AttributeTable& kt_ComicsDialogConfig::attribute_table() {
    return tables().dialog;
}
const AttributeTable& kt_ComicsDialogConfig::Line::attribute_table() {
    return tables().line;
}

void kt_ComicsDialogConfig::register_position_enum() {
    if (Enum::is_registered(PositionEnum))
        return;
    Enum::register_type(PositionEnum);
    Enum::register_item(PositionEnum, positionLeft, "Left");
    Enum::register_item(PositionEnum, positionCenter, "Center");
    Enum::register_item(PositionEnum, positionRight, "Right");
}

} // namespace ktw1
