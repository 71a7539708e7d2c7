// Rewrites of P.ccd for the maintenance jobs: sorting an index reorders the codes, a union
// codes the second index's texts again with the first index's code.
#pragma once

#include <cstdint>

struct rux_concordance;

// Each writes <new prefix>.ccd and gives a new record over it (no mapping, no stream), the
// code moved from the old (first) record; null after "%s: cannot open file\n",
// "%s: cannot write concordance\n" or the error named (code 0), the old record unchanged.
// Sorting: new document i is old document order[i] (count entries), its code copied as it is;
// an order naming a document the record does not cover is refused ("wrong document order\n").
rux_concordance *sort_on_disk_rux_concordance(rux_concordance *ccd, const char *old_prefix, const char *new_prefix,
                                              const uint32_t *order, uint32_t count);
// Union: the first index's codes copied as they are, at their offsets ("ccd size wrong\n", also
// on standard error, when they do not fill its size), then the second index's texts coded
// again with the first code.
rux_concordance *union_on_disk_rux_concordance(rux_concordance *first, const char *first_prefix,
                                               const rux_concordance *second, const char *second_prefix,
                                               const char *new_prefix);
// The same from the mapped files of both (first written as one block).
rux_concordance *union_rux_concordance(rux_concordance *first, const rux_concordance *second, const char *new_prefix);
