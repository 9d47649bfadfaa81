// The UI parameters' five attribute tables, their defaults and the binding of the process-wide record.
#include "Game/Config/kt_Param.h"

#include "Core/da/da_AttributeTable.h"
#include "Core/da/da_Serializable.h"

#include <cstddef>

namespace ktw1 {

namespace {

using P = ktw1_Param;

// The tables in their order; each owner is built before the records it embeds, whose keys its handlers ask for
// at each use.
struct Tables {
    AttributeTable param{"ktw1_Param", "ktw1_Param", &create_reflected_object<P>};
    AttributeTable ui{"ui", "ui", &create_reflected_object<P::Ui>};
    AttributeTable style_default{"style_default", "style_default", &create_reflected_object<P::StyleDefault>};
    AttributeTable style_comics{"style_comics", "style_comics", &create_reflected_object<P::StyleComics>};
    AttributeTable style_info{"style_info", "style_info", &create_reflected_object<P::StyleInfo>};

    static void add_style(AttributeTable& t) {
        t.add_name("font", offsetof(P::Style, font), "");
        t.add_float("margin_top", offsetof(P::Style, margin_top), 0.0f);
        t.add_float("margin_bottom", offsetof(P::Style, margin_bottom), 0.0f);
        t.finish();
    }

    Tables() {
        param.add_struct(offsetof(P, ui), &ui);
        param.finish();

        ui.add_float("button_height", offsetof(P::Ui, button_height), 0.1f);
        ui.add_struct(offsetof(P::Ui, style_default), &style_default);
        ui.add_struct(offsetof(P::Ui, style_comics), &style_comics);
        ui.add_struct(offsetof(P::Ui, style_info), &style_info);
        ui.finish();

        add_style(style_default);
        add_style(style_comics);
        add_style(style_info);
    }
};

Tables& tables() {
    static Tables t;
    return t;
}

// The tables exist before the program's entry point.
[[maybe_unused]] const Tables& s_tables_built = tables();

} // namespace

const AttributeTable& ktw1_Param::attribute_table() {
    return tables().param;
}
const AttributeTable& ktw1_Param::Ui::attribute_table() {
    return tables().ui;
}
const AttributeTable& ktw1_Param::StyleDefault::attribute_table() {
    return tables().style_default;
}
const AttributeTable& ktw1_Param::StyleComics::attribute_table() {
    return tables().style_comics;
}
const AttributeTable& ktw1_Param::StyleInfo::attribute_table() {
    return tables().style_info;
}

ktw1_Param& ktw1_Param::instance() {
    static ktw1_Param s_param{};
    return s_param;
}

void ktw1_Param::reset() {
    tables().param.set_defaults(this);
}

Serializable* ktw1_Param::bind(const char* file_name) {
    ktw1_Param& param = instance();
    param.reset();
    Serializable* view = Serializable::get_or_create(&param, &tables().param);
    Serializable::bind_file(view, file_name, NodePath);
    return view;
}

} // namespace ktw1
