// tcalc_units: the unit table made by rule and from the generated customary rows.
#include "qvltk/tcalc_units.h"

#include <cstring>
#include <iterator>

#include "qvmemd/mem.h"
#include "qvstd/plmr.h"
#include "qvstd/qv_defs.h"
#include "zade/hash_string.h"

namespace {

// Builds and serves the table that maps a unit name to its SI factor and exponents.
// init_tcalc_units sizes one entry array up front, add_prefixed then writes the base units bare
// and under the SI and binary prefixes, and the customary rows come last. add_entry appends an
// entry and files its number in the name hash, so a lookup goes from name to number to entry. The
// order of these steps matters, because a name met again resolves to the later entry. After a
// failure the partly filled table is released and the caller gets null.
constexpr uint32_t kNameBlock = 8192;   // first block of the name region; later ones double

// One generated row: name, factor to the SI base units, exponents of m, kg, s, K, A.
struct customary_row {
    const char *name;
    double factor;
    int32_t exponents[TCALC_NB_BASE_DIMENSIONS];
};

// The number of rows is taken with std::size when the entry array is sized, so rows can come and
// go here without a constant to adjust.
const customary_row kCustomary[] = {
#include "qvltk/tcalc_units_customary.inc"
};

struct base_unit {
    const char *spelled[4];   // null-padded
    const char *symbol;       // null for ohm and smoot
    double factor;
    int32_t exponents[TCALC_NB_BASE_DIMENSIONS];   // m, kg, s, K, A
};

// Factors lead to metre, kilogram, second, kelvin and ampere, hence 0.001 for the gram. Exponents
// of derived units add and subtract: an ohm is a volt per ampere, {2, 1, -3, 0, -1} less {0, 0, 0,
// 0, 1}, which gives {2, 1, -3, 0, -2}. The entry-count constants in the header follow from the
// spellings and symbols listed here, so they must change together with these rows.
const base_unit kBaseUnits[] = {
    {{"second", "seconds"}, "s", 1, {0, 0, 1, 0, 0}},
    {{"meter", "meters", "metre", "metres"}, "m", 1, {1, 0, 0, 0, 0}},
    {{"gram", "grams", "gramme", "grammes"}, "g", 0.001, {0, 1, 0, 0, 0}},
    {{"newton", "newtons"}, "N", 1, {1, 1, -2, 0, 0}},
    {{"joule", "joules"}, "J", 1, {2, 1, -2, 0, 0}},
    {{"watt", "watts"}, "W", 1, {2, 1, -3, 0, 0}},
    {{"pascal", "pascals"}, "Pa", 1, {-1, 1, -2, 0, 0}},
    {{"liter", "liters", "litre", "litres"}, "l", 0.001, {3, 0, 0, 0, 0}},
    {{"hertz"}, "Hz", 1, {0, 0, -1, 0, 0}},
    {{"kelvin", "kelvins"}, "K", 1, {0, 0, 0, 1, 0}},
    {{"ampere", "amperes", "amp", "amps"}, "A", 1, {0, 0, 0, 0, 1}},
    {{"coulomb", "coulombs"}, "C", 1, {0, 0, 1, 0, 1}},
    {{"volt", "volts"}, "V", 1, {2, 1, -3, 0, -1}},
    {{"ohm", "ohms"}, nullptr, 1, {2, 1, -3, 0, -2}},
    {{"siemen", "siemens"}, "S", 1, {-2, -1, 3, 0, 2}},
    {{"farad", "farads"}, "F", 1, {-2, -1, 4, 0, 2}},
    {{"weber", "webers"}, "Wb", 1, {2, 1, -2, 0, -1}},
    {{"henry", "henries"}, "H", 1, {2, 1, -2, 0, -2}},
    {{"tesla", "teslas"}, "T", 1, {0, 1, -2, 0, -1}},
    {{"tonne", "tonnes"}, "t", 1000, {0, 1, 0, 0, 0}},
    {{"smoot", "smoots", "smeet"}, nullptr, 1.7018, {1, 0, 0, 0, 0}},
};

struct prefix {
    const char *name;
    const char *symbol;
    double factor;
    bool capitalised_too;   // spelled also with an upper-case first letter (10^6 and up)
};

const prefix kSiPrefixes[] = {
    {"yocto", "y", 1e-24, false}, {"zepto", "z", 1e-21, false}, {"atto", "a", 1e-18, false},
    {"femto", "f", 1e-15, false}, {"pico", "p", 1e-12, false},  {"nano", "n", 1e-9, false},
    {"micro", "u", 1e-6, false},  {"milli", "m", 1e-3, false},  {"centi", "c", 1e-2, false},
    {"deci", "d", 1e-1, false},   {"deka", "da", 1e1, false},   {"hecto", "h", 1e2, false},
    {"kilo", "k", 1e3, false},    {"mega", "M", 1e6, true},     {"giga", "G", 1e9, true},
    {"tera", "T", 1e12, true},    {"peta", "P", 1e15, true},    {"exa", "E", 1e18, true},
    {"zetta", "Z", 1e21, true},   {"yotta", "Y", 1e24, true},
};

// Tebi, pebi and exbi (2^40, 2^50, 2^60) kept with 11, 9 and 8 significant digits.
const prefix kBinaryPrefixes[] = {
    {"kibi", "Ki", 1024.0, false},           {"mebi", "Mi", 1048576.0, false},
    {"gibi", "Gi", 1073741824.0, false},     {"tebi", "Ti", 1.0995116278e12, false},
    {"pebi", "Pi", 1.12589991e15, false},    {"exbi", "Ei", 1.1529215e18, false},
};

// The joined name in the table's region: one block chain for the table's 2,400 names
// instead of a heap block each.
const char *copy_joined(tcalc_units *units, const char *head, const char *tail, bool capitalise)
{
    const size_t a = strlen(head);
    const size_t b = strlen(tail);
    auto *text = static_cast<char *>(plmr_alloc(units->name_region, a + b + 1));
    if (text == nullptr)
        return nullptr;
    memcpy(text, head, a);
    // The extra byte brings tail's terminator along: "kilo" and "gram" fill 4 + 4 + 1 bytes.
    memcpy(text + a, tail, b + 1);
    if (capitalise && text[0] >= 'a' && text[0] <= 'z')
        text[0] = static_cast<char>(text[0] - 'a' + 'A');
    return text;
}

// The caller guarantees room, since entries has a fixed size computed in init_tcalc_units. The
// entry keeps the name pointer itself, so the text must live as long as the table. A null name, as
// a failed copy_joined gives, is reported as failure here, which lets callers nest the two calls.
bool add_entry(tcalc_units *units, const char *name, double factor, const int32_t *exponents)
{
    if (name == nullptr)
        return false;
    tcalc_unit &entry = units->entries[units->nb_entries];
    entry.name = name;
    entry.factor = factor;
    memcpy(entry.exponents, exponents, sizeof entry.exponents);
    const uint32_t number = units->nb_entries++;
    return add_elt_hash_string(units->names, name, number) != HASH_STRING_ADD_FAILED;
}

// The unprefixed forms when p is null; otherwise every form with the prefix.
bool add_prefixed(tcalc_units *units, const prefix *p)
{
    const char *name_head = p != nullptr ? p->name : "";
    const char *symbol_head = p != nullptr ? p->symbol : "";
    for (const base_unit &unit : kBaseUnits) {
        // The prefix scales the unit as a whole, not its metre: a millilitre is 1e-3 * 0.001 =
        // 1e-6 cubic metre. A kilogram comes out as 1e3 * 0.001 = 1, the base unit.
        const double factor = p != nullptr ? p->factor * unit.factor : unit.factor;
        for (const char *spelled : unit.spelled) {
            if (spelled == nullptr)
                break;
            if (!add_entry(units, copy_joined(units, name_head, spelled, false), factor, unit.exponents))
                return false;
        }
        if (unit.symbol != nullptr &&
            !add_entry(units, copy_joined(units, symbol_head, unit.symbol, false), factor, unit.exponents))
            return false;
    }
    if (p == nullptr || !p->capitalised_too)
        return true;
    // This second pass repeats the spelled names alone, so "Megawatt" joins "megawatt". Symbols
    // stay out of it because their case carries meaning: "mW" and "MW" are different units.
    for (const base_unit &unit : kBaseUnits)
        for (const char *spelled : unit.spelled) {
            if (spelled == nullptr)
                break;
            if (!add_entry(units, copy_joined(units, p->name, spelled, true), p->factor * unit.factor, unit.exponents))
                return false;
        }
    return true;
}

}  // namespace

tcalc_units *init_tcalc_units()
{
    auto *units = static_cast<tcalc_units *>(qv_alloc0(sizeof(tcalc_units)));
    if (units == nullptr)
        return nullptr;
    // The rows give 50 spellings and 19 symbols, 69 names per round. Bare plus twenty SI prefixes
    // makes 21 * 69 = 1449, and seven capitalised prefixes add 7 * 50 = 350, in total 1799. Six
    // binary prefixes make 6 * 69 = 414.
    const uint32_t most = TCALC_NB_SI_ENTRIES + TCALC_NB_BINARY_ENTRIES + static_cast<uint32_t>(std::size(kCustomary));
    units->entries = static_cast<tcalc_unit *>(qv_alloc0(static_cast<uint64_t>(most) * sizeof(tcalc_unit)));
    units->names = init_hash_string(4 * most, 0);
    units->name_region = init_plmr(kNameBlock);
    // From here on each step runs only while ok holds, so nothing is written into an array that
    // could not be allocated.
    bool ok = units->entries != nullptr && units->names != nullptr && units->name_region != nullptr &&
              add_prefixed(units, nullptr);
    for (const prefix &p : kSiPrefixes)
        ok = ok && add_prefixed(units, &p);
    for (const prefix &p : kBinaryPrefixes)
        ok = ok && add_prefixed(units, &p);
    for (const customary_row &row : kCustomary) {
        // A customary abbreviation over a prefixed tonne ("ft", "kt", "pt") means the former.
        ok = ok && add_entry(units, row.name, row.factor, row.exponents);   // the literal itself
    }
    if (!ok) {
        free_tcalc_units(units);
        return nullptr;
    }
    return units;
}

void free_tcalc_units(tcalc_units *units)
{
    if (units == nullptr)
        return;
    qv_free(units->entries);
    free_hash_string(units->names);
    // Generated names go with the region. Customary names are string literals and need no release.
    free_plmr(units->name_region);
    qv_free(units);
}

const tcalc_unit *get_tcalc_units(const tcalc_units *units, const char *name)
{
    if (units == nullptr || name == nullptr)
        return nullptr;
    const uint32_t number = get_info_hash_string(name, units->names);
    // The range check doubles as the test for absence: valid numbers run from 0 to nb_entries - 1,
    // and a number outside that gives null.
    return number < units->nb_entries ? &units->entries[number] : nullptr;
}
