// FigureRow: one line of figures on the end screen, shown as a table row. The row's own Text keeps the
// line as the end screen writes it (a label, its dots and a figure); the row shows it through two
// children: "Etiqueta", the label and its dots on the left, and "Cifra", the figure followed by `unit`
// on the right, so that the figures of a panel stand in one column. The row's own Text is drawn
// invisible by the scene content.
#pragma once

#include <string>

#include "engine_api/component.h"
#include "engine_api/reflect.h"

class FigureRow : public hl::Component {
public:
    std::string unit;  // shown after the figure, such as " 秒"; "" for none

    // Splits a line at its last blank: the label (with its dots) and the figure after it.
    static void split(const std::string& line, std::string& label, std::string& figure);

    void on_update() override;
};
