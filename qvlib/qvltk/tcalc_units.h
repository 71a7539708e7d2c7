// tcalc_units: the calculator's unit table. Base units with every SI and binary prefix are
// made by rule; customary units, constants and number words come from a table generated
// once from the units package's definitions (tcalc_units_customary.inc). Read-only once
// made, so any number of threads look names up at once.
#pragma once

#include <cstdint>

struct hash_string;
struct plmr;

constexpr uint32_t TCALC_NB_BASE_DIMENSIONS = 5;   // m, kg, s, K, A, in this order
constexpr uint32_t TCALC_NB_SI_ENTRIES = 1799;      // base units with the twenty SI prefixes
constexpr uint32_t TCALC_NB_BINARY_ENTRIES = 414;   // base units with kibi .. exbi

// Exponent slots of a quantity or a unit.
constexpr uint32_t TCALC_METRE = 0;
constexpr uint32_t TCALC_KILOGRAM = 1;
constexpr uint32_t TCALC_SECOND = 2;
constexpr uint32_t TCALC_KELVIN = 3;
constexpr uint32_t TCALC_AMPERE = 4;

struct tcalc_unit {
    const char *name;                             // in the table's name region, NUL-terminated
    double factor;                                // to the SI base units
    int32_t exponents[TCALC_NB_BASE_DIMENSIONS];  // m, kg, s, K, A
};

struct tcalc_units {
    tcalc_unit *entries;    // numbered in the fixed order: SI, binary, customary
    uint32_t nb_entries;
    hash_string *names;     // name -> entry number; a later entry of the same name wins
    plmr *name_region;      // owned: every entry's name, released at once with the table
};

// A new table, or null after a memory error (raised).
tcalc_units *init_tcalc_units();
void free_tcalc_units(tcalc_units *units);   // null passes
// The entry of exactly this name (case matters), borrowed; null when absent.
const tcalc_unit *get_tcalc_units(const tcalc_units *units, const char *name);
