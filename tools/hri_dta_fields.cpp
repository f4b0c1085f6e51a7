// SPDX-License-Identifier: GPL-2.0-or-later
#include "hri_dta_fields.h"

namespace hri::dta {

namespace {

// Turns a record field's name into a short explanation by searching a small table from the top. A
// name missing from the table gets a fixed text, so the result is never null, and being a literal
// it needs no freeing.
struct FieldWords {
  const char* field;
  const char* words;
};

constexpr FieldWords kFieldWords[] = {
    {"lpt_number", "the parallel port: 1 is LPT1, any other number LPT2"},
    {"command_base", "control number at the counter-clockwise stop"},
    {"command_top", "upper limit of the control number"},
    {"command_per_degree", "control-number units per degree"},
    {"ccw_stop_direction", "direction of the counter-clockwise stop"},
    {"cw_stop_direction", "direction of the clockwise stop"},
    {"guard_band", "margin beside each stop, in control-number units"},
};

}  // namespace

const char* words_for(std::string_view field) {
  // Comparing through string_view compares the characters, not the pointers, so a name stored
  // elsewhere still matches.
  for (const auto& w : kFieldWords)
    if (field == w.field) return w.words;
  return "not used by these programs";
}

}  // namespace hri::dta
