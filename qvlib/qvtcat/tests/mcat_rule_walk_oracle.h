// A plain statement of the Boolean rule decisions (AND, OR, NOT, MIN_n) over the set of a
// rule's matched terms, for checking the rule walker: recursive, over std:: containers.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "qvtcat/mcatrules/mcat_opcodes.h"

// matched[t] != 0 when term t has a record. The decision of the expression at cells[*at].
inline bool decide_plain_rule(const std::vector<int32_t> &cells, size_t *at, const std::vector<uint8_t> &matched)
{
  const int32_t cell = cells[(*at)++];
  if (cell >= MCAT_TERM_CELL_OFFSET) {
    const auto t = static_cast<size_t>(cell - MCAT_TERM_CELL_OFFSET);
    return t < matched.size() && matched[t] != 0;
  }
  const auto code = static_cast<uint32_t>(cell);
  const int32_t number = mcat_op_has_number(code) ? cells[(*at)++] : 0;
  const int32_t operands = code == MCAT_OP_NOT ? 1 : cells[(*at)++];
  std::vector<bool> holds;
  for (int32_t i = 0; i < operands; i++)
    holds.push_back(decide_plain_rule(cells, at, matched));
  switch (code) {
    case MCAT_OP_AND: return std::find(holds.begin(), holds.end(), false) == holds.end();
    case MCAT_OP_OR: return std::find(holds.begin(), holds.end(), true) != holds.end();
    case MCAT_OP_NOT: return !holds[0];
    case MCAT_OP_MIN: return std::count(holds.begin(), holds.end(), true) >= number;
    default: return false;
  }
}
