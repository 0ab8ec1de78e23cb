// What every screen uses: the console helpers, by their short names.
#pragma once

#include <string>

#include "console/io.h"
#include "console/style.h"

namespace modules {

using console::out;
using console::Style;
using console::styled;

// Two spaces, the text in `style`, a reset, then the line end.
inline void line(Style style, const std::string& text) {
    out("  ");
    styled(style, "%s", text.c_str());
    out("\n");
}

// "  [ERR]" in bold-red, for a line whose text follows (from " ").
inline void err_tag() {
    out("  ");
    styled(Style::bold_red, "[ERR]");
}

}  // namespace modules
