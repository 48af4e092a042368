/*
 * Derives both child texts afresh each frame from the row's own Text, so a line rewritten by
 * another component shows without any notification.
 */
#include "screens/figure_row.h"

#include "engine_api/object.h"
#include "engine_api/ui.h"

void FigureRow::split(const std::string& line, std::string& label, std::string& figure) {
    // "KO ..... 12" gives "KO ....." and "12"; a line ending in a blank gives an empty figure,
    // which is shown without the unit.
    const size_t blank = line.rfind(' ');
    if (blank == std::string::npos) {
        label = line;
        figure.clear();
        return;
    }
    label = line.substr(0, blank);
    figure = line.substr(blank + 1);
}

void FigureRow::on_update() {
    auto* own = object().get_component<hl::Text>();
    if (!own) return;
    std::string label, figure;
    split(own->text, label, figure);
    if (hl::GameObject* left = object().find_child("Etiqueta"))
        if (auto* text = left->get_component<hl::Text>()) text->SetText(label);
    if (hl::GameObject* right = object().find_child("Cifra"))
        if (auto* text = right->get_component<hl::Text>()) text->SetText(figure.empty() ? "" : figure + unit);
}

HL_REGISTER_COMPONENT(FigureRow) {
    b.field("unit", &FigureRow::unit);
}
