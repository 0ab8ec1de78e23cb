// What every screen uses: the console helpers, by their short names.
#pragma once

#include "console/io.h"
#include "console/style.h"

namespace modules {

using console::out;
using console::Style;
using console::styled;

}  // namespace modules
