// What the rule-program targets share: int32 cells read and written little-endian, the
// program the rule parser writes for a rule line, and one engine for the whole run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvtcat/mcatrules/mcat_engine.h"
#include "qvtcat/mcatrules/mcat_fields.h"
#include "qvtcat/mcatrules/mcat_rule_macros.h"
#include "qvtcat/mcatrules/mcat_rule_parse.h"

namespace mcat_program_fuzz {

inline int32_t word_at(const uint8_t *p)
{
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                              static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

inline void put_word(std::string &out, int32_t value)
{
  const auto v = static_cast<uint32_t>(value);
  for (int shift = 0; shift < 32; shift += 8)
    out.push_back(static_cast<char>((v >> shift) & 0xff));
}

// A parse context with its own field manager and macros, freed together.
struct parse_setup {
  mcat_rule_parse_context *cx = init_mcat_rule_parse_context();
  mcat_field_manager *fields = init_field_manager();
  mcat_rule_macros *macros = init_mcat_rule_macros();

  parse_setup()
  {
    if (ready()) {
      cx->fields = fields;
      cx->macros = macros;
    }
  }
  parse_setup(const parse_setup &) = delete;
  parse_setup &operator=(const parse_setup &) = delete;
  ~parse_setup()
  {
    free_mcat_rule_parse_context(cx);
    rm_mcat_field_manager(fields, 0);
    rm_mcat_rule_macros(macros, 0);
  }
  bool ready() const { return cx != nullptr && fields != nullptr && macros != nullptr; }
};

inline std::vector<int32_t> parsed_program(const char *rule)
{
  std::vector<int32_t> cells;
  parse_setup setup;
  if (setup.ready()) {
    setup.cx->text = rule;
    if (parse_rule_mcatrules(setup.cx) == 1)
      for (uint32_t i = 0; i < setup.cx->nb_cells; ++i)
        cells.push_back(get_at_dl_tab(setup.cx->cells, i));
  }
  return cells;
}

inline mcat_engine *fuzz_engine()
{
  static mcat_engine *engine = [] {
    qv_error_trap trap{};   // the engine comes even before init_mcat
    set_qv_error_trap(&trap);
    mcat_engine *made = init_mcat_engine();
    unset_qv_error_trap(&trap);
    return made;
  }();
  return engine;
}

}  // namespace mcat_program_fuzz
