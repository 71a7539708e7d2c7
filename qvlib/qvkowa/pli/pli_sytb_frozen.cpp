// pli_sytb_frozen: freezing a growable symbol table and the frozen table's lookups. Every
// lookup checks its indexes, because a table read from a file may carry any values.
#include <cstring>

#include "qvkowa/pli/pli_sytb.h"
#include "qvkowa/pli/pli_sytb_data.h"
#include "qvstd/d_strings.h"
#include "qvstd/pcre_matcher.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/qv_diag.h"
#include "qvstd/static_d_strings.h"
#include "qvstd/static_dl2_tab.h"
#include "zade/hash_string.h"
#include "zade/static_hash_string.h"

// Turns a growable symbol table into parallel arrays and packed row tables, and answers lookups on
// the result. make_static_pli_dyn_sytb runs freeze, which copies section after section; when a
// step it checks fails, the half-built table goes to free_pli_sytb. A lookup of a function,
// variable, array, class or module goes from the name hash to a name id, through that section's
// per-name list to an index, and from there into the parallel arrays. Predicates, facts, patterns
// and class members are found by scanning a string list instead. Module pointers are set after
// freezing, through a module name the table already holds.
static_dl2_tab *rows_to_static_pli_sytb(const std::vector<std::vector<int32_t>> &rows)
{
    // An empty list asks for 1 instead of 0. No row is added then, and a null result stays a sign
    // of failure alone.
    static_dl2_tab *t = init_semi_static_dl2_tab(rows.empty() ? 1 : static_cast<uint32_t>(rows.size()));
    if (t == nullptr)
        return nullptr;
    // Gives the add call a valid address for an empty row, because data() of an empty vector may
    // be null. The length passed with it is still 0.
    static const int32_t none = 0;
    // Empty rows are added too, so row i of the result is row i of the input. Three functions with
    // 2, 0 and 1 arguments give rows of those lengths, and the function index serves as the row
    // number.
    for (const auto &row : rows)
        if (!add_row_static_dl2_tab(t, row.empty() ? &none : row.data(), static_cast<uint32_t>(row.size()))) {
            rm_static_dl2_tab(t, 0);
            return nullptr;
        }
    // Freezing follows the last row. If it fails the table is released here, so a caller that gets
    // null has nothing to clean up.
    if (!freeze_static_dl2_tab(t)) {
        rm_static_dl2_tab(t, 0);
        return nullptr;
    }
    return t;
}

// Null means either an empty list or a lack of memory. A caller that treats null as failure must
// know the list has entries, as freeze does by testing nb_functions before it checks
// function_names.
static_d_strings *strings_to_static_pli_sytb(const std::vector<std::string> &strings)
{
    if (strings.empty())
        return nullptr;
    d_strings *v = init_d_strings(static_cast<uint32_t>(strings.size()));
    if (v == nullptr)
        return nullptr;
    for (const std::string &s : strings)
        d_strings_add_str(v, s.c_str());
    static_d_strings *t = d_strings_to_static_d_strings(static_cast<uint32_t>(strings.size()), v);
    rm_d_strings(v, 0);
    return t;
}

pcre_matcher *compile_pattern_pli_sytb(const char *text)
{
    pcre_matcher *m = init_pcre_matcher(text);
    // A matcher is handed out, with its ownership, when it exists, recorded no error and has
    // compiled code.
    if (m != nullptr && !has_error_pcre_matcher(m) && get_code_pcre_matcher(m) != nullptr)
        return m;
    // Released before the error is raised, so the failed matcher is not left behind if raising
    // does not return here.
    free_pcre_matcher(m);
    QV_RAISE(QV_ERR_ERROR, "Corrupt symbol table: pattern %s does not compile", text);
    return nullptr;
}

pli_sytb *init_pli_sytb() { return new pli_sytb; }

// Module pointers are left alone because the child programs are borrowed. A table abandoned midway
// through freeze may be passed: its pointer members start as null and its lists hold just what was
// pushed so far. Null entries do reach the release calls, for instance for classes without
// members.
void free_pli_sytb(pli_sytb *t)
{
    if (t == nullptr)
        return;
    // Tested first because the release call reads owner through this pointer.
    if (t->names != nullptr)
        rm_static_hash_string(t->names, t->names->owner);
    for (static_d_strings *s : {t->module_names, t->function_names, t->class_names, t->predicate_names,
                                t->fact_names, t->fact_predicates, t->pattern_texts})
        rm_static_d_strings(s, 0);
    for (auto *list : {&t->member_names, &t->member_array_names, &t->predicate_arguments})
        for (static_d_strings *s : *list)
            rm_static_d_strings(s, 0);
    for (static_dl2_tab *r : {t->array_dimensions, t->argument_sizes, t->argument_types, t->member_types,
                              t->member_sizes, t->member_offsets, t->member_array_dimension_index, t->methods,
                              t->ovectors})
        rm_static_dl2_tab(r, 0);
    for (static_dl2_tab *r : t->member_arrays)
        rm_static_dl2_tab(r, 0);
    for (static_dl2_tab *r : t->dimension_tables)
        rm_static_dl2_tab(r, 0);
    for (pcre_matcher *m : t->patterns)
        free_pcre_matcher(m);
    delete t;
}

namespace {

// The frozen table holds its indexes as signed values. The none value 100000000 fits in int32_t,
// so it survives this conversion and the cast back to unsigned in the lookups.
std::vector<int32_t> as_ints(const std::vector<uint32_t> &v) { return std::vector<int32_t>(v.begin(), v.end()); }

// Pushes one entry per class into each per-class list and row table, even for a class without
// members, arrays or methods. That is what lets a single class position address all of them.
bool freeze_classes(pli_sytb *s, const pli_dyn_sytb *t)
{
    s->nb_classes = static_cast<uint32_t>(t->classes.size());
    s->nb_types = static_cast<uint32_t>(t->class_of_type.size());
    s->class_of_name = as_ints(t->class_of_name);
    s->class_of_type = as_ints(t->class_of_type);
    // With no classes of its own the table leaves type_of_class empty, so class_position and both
    // class/type conversions give none for any id. The two maps copied above are filled in either
    // case.
    if (s->nb_classes == 0)
        return true;
    s->type_of_class = as_ints(t->type_of_class);
    std::vector<std::string> names;
    std::vector<std::vector<int32_t>> types, sizes, offsets, arrays[5], dimension_index, methods;
    for (const dyn_sytb_class &c : t->classes) {
        names.push_back(c.name);
        s->class_external.push_back(c.external);
        s->class_sizes.push_back(c.size);
        s->member_counts.push_back(static_cast<int32_t>(c.member_names.size()));
        s->member_names.push_back(strings_to_static_pli_sytb(c.member_names));
        types.push_back(c.member_types);
        sizes.push_back(c.member_sizes);
        offsets.push_back(c.member_offsets);
        s->member_array_counts.push_back(static_cast<int32_t>(c.arrays.size()));
        std::vector<std::string> array_names;
        // Opens this class's row in the five tables before its arrays are visited. A class without
        // arrays thus keeps an empty row, and the rows of later classes do not move up.
        for (auto &row : arrays)
            row.emplace_back();
        dimension_index.emplace_back();
        for (const dyn_sytb_member_array &a : c.arrays) {
            array_names.push_back(a.name);
            // The slots 0 to 4 are read back by number in get_class_array_info_pli_sytb, so a
            // change of order has to be made in both places.
            arrays[0].back().push_back(a.flag);
            arrays[1].back().push_back(a.element_size);
            arrays[2].back().push_back(a.offset);
            arrays[3].back().push_back(a.element_count);
            arrays[4].back().push_back(a.dimension_count);
            if (a.has_dimensions) {
                // The size is taken before the push, so it is the index of the table about to be
                // added. Numbering runs on across classes: if the first class has two arrays with
                // dimensions and the next has one, they get 0, 1 and 2.
                dimension_index.back().push_back(static_cast<int32_t>(s->dimension_tables.size()));
                s->dimension_tables.push_back(rows_to_static_pli_sytb({a.dimensions}));
                if (s->dimension_tables.back() == nullptr)
                    return false;
            } else {
                // Keeps the columns of this row in step with the array names. The range test in
                // get_class_array_info_pli_sytb then skips the copy for such an array.
                dimension_index.back().push_back(static_cast<int32_t>(QV_NONE));
            }
        }
        s->member_array_names.push_back(strings_to_static_pli_sytb(array_names));
        s->method_counts.push_back(static_cast<int32_t>(c.methods.size()));
        methods.push_back(c.methods);
    }
    s->nb_dimension_tables = static_cast<uint32_t>(s->dimension_tables.size());
    s->class_names = strings_to_static_pli_sytb(names);
    s->member_types = rows_to_static_pli_sytb(types);
    s->member_sizes = rows_to_static_pli_sytb(sizes);
    s->member_offsets = rows_to_static_pli_sytb(offsets);
    for (int i = 0; i < 5; i++)
        s->member_arrays[i] = rows_to_static_pli_sytb(arrays[i]);
    s->member_array_dimension_index = rows_to_static_pli_sytb(dimension_index);
    s->methods = rows_to_static_pli_sytb(methods);
    // There is at least one class here, so a null class_names means failure and not an empty
    // section. What was built before the failure is freed by make_static_pli_dyn_sytb.
    return s->class_names && s->member_types && s->member_sizes && s->member_offsets && s->member_arrays[0] &&
           s->member_arrays[1] && s->member_arrays[2] && s->member_arrays[3] && s->member_arrays[4] &&
           s->member_array_dimension_index && s->methods;
}

// On false the frozen table is left partly filled and the caller must free it. The lists strings
// and rows are scratch space shared by several sections, so each reuse has to start with a clear.
bool freeze(pli_sytb *s, const pli_dyn_sytb *t)
{
    // kinds has one entry per name id, so its size is the number of names.
    s->nb_names = static_cast<uint32_t>(t->kinds.size());
    s->kinds = t->kinds;
    s->names = hash_string_to_static_hash_string(t->names);
    if (s->names == nullptr)
        return false;

    s->nb_modules = static_cast<uint32_t>(t->modules.size());
    s->module_of_name = as_ints(t->module_of_name);
    std::vector<std::string> strings;
    // File names and child pointers are not carried over. A frozen table starts without module
    // pointers, and they have to be set by module name before a module can be reached.
    for (const dyn_sytb_module &m : t->modules)
        strings.push_back(m.name);
    s->module_names = strings_to_static_pli_sytb(strings);

    s->nb_variables = static_cast<uint32_t>(t->variables.size());
    s->variable_of_name = as_ints(t->variable_of_name);
    for (const dyn_sytb_variable &v : t->variables) {
        s->variable_types.push_back(v.type_id);
        s->variable_sizes.push_back(v.size);
        s->variable_addresses.push_back(v.address);
    }

    s->nb_arrays = static_cast<uint32_t>(t->arrays.size());
    s->array_of_name = as_ints(t->array_of_name);
    std::vector<std::vector<int32_t>> rows;
    for (const dyn_sytb_array &a : t->arrays) {
        s->array_flags.push_back(a.flag);
        for (int i = 0; i < 4; i++)
            s->array_attributes[i].push_back(a.attributes[i]);
        s->array_dimension_counts.push_back(a.dimension_count);
        rows.push_back(a.dimensions);
    }
    // Without arrays the pointer stays null. get_array_pli_sytb does not reach it then, because
    // item rejects every index against a count of 0.
    if (s->nb_arrays > 0 && (s->array_dimensions = rows_to_static_pli_sytb(rows)) == nullptr)
        return false;

    s->nb_functions = static_cast<uint32_t>(t->functions.size());
    s->function_of_name = as_ints(t->function_of_name);
    // Still holds the module names. Without the clear, a table with two modules would give
    // function 0 the name of the first module.
    strings.clear();
    std::vector<std::vector<int32_t>> sizes, types;
    for (const dyn_sytb_function &f : t->functions) {
        s->function_kinds.push_back(f.kind);
        strings.push_back(f.name);
        s->result_sizes.push_back(f.result_size);
        s->result_types.push_back(f.result_type);
        s->argument_counts.push_back(f.argument_count);
        sizes.push_back(f.argument_sizes);
        types.push_back(f.argument_types);
        s->starts.push_back(f.start);
        s->frame_sizes.push_back(f.frame_size);
    }
    // Inside this test the lists have entries, so a null result can be taken as failure.
    if (s->nb_functions > 0) {
        s->function_names = strings_to_static_pli_sytb(strings);
        s->argument_sizes = rows_to_static_pli_sytb(sizes);
        s->argument_types = rows_to_static_pli_sytb(types);
        if (!s->function_names || !s->argument_sizes || !s->argument_types)
            return false;
    }

    if (!freeze_classes(s, t))
        return false;

    s->nb_predicates = static_cast<uint32_t>(t->predicates.size());
    strings.clear();
    // Order and duplicates are kept, so a predicate's index is unchanged and a lookup by name
    // finds the first one added. The trigger is copied as it stands, none included.
    for (const dyn_sytb_predicate &p : t->predicates) {
        strings.push_back(p.name);
        s->predicate_argument_counts.push_back(p.argument_count);
        s->predicate_arguments.push_back(strings_to_static_pli_sytb(p.arguments));
        s->triggers.push_back(static_cast<int32_t>(p.trigger));
    }
    s->predicate_names = strings_to_static_pli_sytb(strings);

    s->nb_facts = static_cast<uint32_t>(t->facts.size());
    std::vector<std::string> predicates;
    strings.clear();
    // Both lists grow together, so the predicate of fact i is string i of the second list.
    for (const auto &f : t->facts) {
        strings.push_back(f.first);
        predicates.push_back(f.second);
    }
    s->fact_names = strings_to_static_pli_sytb(strings);
    s->fact_predicates = strings_to_static_pli_sytb(predicates);

    s->nb_patterns = static_cast<uint32_t>(t->patterns.size());
    strings.clear();
    // Still holds the array dimensions. Left in place, they would come first and the vector of
    // pattern 0 would no longer be row 0.
    rows.clear();
    for (const dyn_sytb_pattern &p : t->patterns) {
        strings.push_back(p.text);
        // Compiled from the text; the code bytes kept in the growable table are not used. A single
        // text that does not compile makes the whole freeze fail.
        s->patterns.push_back(compile_pattern_pli_sytb(p.text.c_str()));
        if (s->patterns.back() == nullptr)
            return false;
        s->ovecsizes.push_back(p.ovecsize);
        rows.push_back(p.ovector);
    }
    s->pattern_texts = strings_to_static_pli_sytb(strings);
    if (s->nb_patterns > 0 && (s->ovectors = rows_to_static_pli_sytb(rows)) == nullptr)
        return false;
    return true;
}

// Turns a name id into an index below count, or none. With count 3, a stored 2 gives 2, while 3 or
// the none value gives none. A stored -1 becomes 4294967295 by the cast and fails the same test.
uint32_t item(const std::vector<int32_t> &of_name, uint32_t id, uint32_t count)
{
    uint32_t i = id < of_name.size() ? static_cast<uint32_t>(of_name[id]) : QV_NONE;
    return i < count ? i : QV_NONE;
}

// Rejects a null table and a null or empty name before the hash is asked. An id that is not none
// lies inside kinds, and get_class_id_pli_sytb relies on this when it indexes kinds directly.
uint32_t name_id(const pli_sytb *t, const char *name)
{
    if (t == nullptr || t->names == nullptr || name == nullptr || *name == '\0')
        return QV_NONE;
    uint32_t id = get_info_static_hash_string(name, t->names);
    return id < t->nb_names && id < t->kinds.size() ? id : QV_NONE;
}

// A list shorter than expected reads as 0, which a caller cannot tell from a stored 0.
int32_t value(const std::vector<int32_t> &v, uint32_t i) { return i < v.size() ? v[i] : 0; }

// Copies as many values as the row itself holds, so into needs room for the full row. A null
// target or an empty row copies nothing and leaves into as it was.
void copy_row(int32_t *into, const static_dl2_tab *rows, uint32_t row)
{
    const int32_t *line = get_line_static_dl2_tab(rows, row);
    uint32_t n = get_row_size_static_dl2_tab(rows, row);
    if (into != nullptr && line != nullptr && n > 0)
        std::memcpy(into, line, n * sizeof(int32_t));
}

// Sections with no items have no string table at all.
const char *string_at(uint32_t index, const static_d_strings *list)
{
    return list == nullptr ? nullptr : get_at_static_d_strings(index, list);
}

// Compares from the start, so the first of several equal strings wins. A null list gives none,
// which covers sections without items and classes or predicates without entries.
uint32_t find_string(const static_d_strings *list, const char *text)
{
    if (list == nullptr || text == nullptr)
        return QV_NONE;
    for (uint32_t i = 0; i < list->nb_strings; i++) {
        const char *s = string_at(i, list);
        if (s != nullptr && std::strcmp(s, text) == 0)
            return i;
    }
    return QV_NONE;
}

// Turns a class id into a position in the per-class lists. If type_of_class has 12 entries and 2
// of them are the table's own classes, p is 10: ids 10 and 11 give 0 and 1, while 9 and 12 give
// none.
uint32_t class_position(const pli_sytb *t, uint32_t class_id)
{
    if (t == nullptr)
        return QV_NONE;
    // The class -> type array holds the built-in classes the table was made with, then its own.
    uint32_t p = static_cast<uint32_t>(t->type_of_class.size()) - t->nb_classes;
    // The first test catches a subtraction above that wrapped around, and class_id < p comes
    // before class_id - p for the same reason. The none value passed as an id ends here too.
    if (t->type_of_class.size() < t->nb_classes || class_id < p || class_id - p >= t->nb_classes ||
        class_id - p >= t->class_sizes.size())
        return QV_NONE;
    return class_id - p;
}

static_d_strings *list_at(const std::vector<static_d_strings *> &v, uint32_t i)
{
    return i < v.size() ? v[i] : nullptr;
}

}   // namespace

// Null comes back for a null table, for an allocation failure that freeze checks, and for a
// pattern that does not compile.
pli_sytb *make_static_pli_dyn_sytb(const pli_dyn_sytb *table)
{
    if (table == nullptr)
        return nullptr;
    auto *s = new pli_sytb;
    if (!freeze(s, table)) {
        free_pli_sytb(s);
        return nullptr;
    }
    return s;
}

uint32_t get_name_count_pli_sytb(const pli_sytb *table) { return table == nullptr ? 0 : table->nb_names; }

// Apart from the two argument lists, the output pointers are written without a test, so callers
// must supply them all. On a result of 0 nothing has been written.
int get_function_info_pli_sytb(int32_t *frame_size, int32_t *start, int32_t *result_type, int32_t *result_size,
                               uint8_t *kind, int32_t *argument_count, int32_t *argument_sizes,
                               int32_t *argument_types, uint32_t index, const pli_sytb *t)
{
    if (t == nullptr || index >= t->nb_functions)
        return 0;
    *frame_size = value(t->frame_sizes, index);
    *start = value(t->starts, index);
    *result_type = value(t->result_types, index);
    *result_size = value(t->result_sizes, index);
    *kind = index < t->function_kinds.size() ? t->function_kinds[index] : 0;
    *argument_count = value(t->argument_counts, index);
    // The lists are filled as a pair; if one is null the other is left untouched as well.
    if (argument_sizes != nullptr && argument_types != nullptr) {
        copy_row(argument_sizes, t->argument_sizes, index);
        copy_row(argument_types, t->argument_types, index);
    }
    return 1;
}

uint32_t get_function_info_by_name_pli_sytb(int32_t *frame_size, int32_t *start, int32_t *result_type,
                                            int32_t *result_size, uint8_t *kind, int32_t *argument_count,
                                            int32_t *argument_sizes, int32_t *argument_types, const char *name,
                                            const pli_sytb *t)
{
    uint32_t id = name_id(t, name);
    // The test for none must come before t is used: name_id also gives none for a null table, and
    // this is what keeps t from being read then. The lookups for variables, arrays and modules
    // follow the same pattern.
    uint32_t index = id == QV_NONE ? QV_NONE : item(t->function_of_name, id, t->nb_functions);
    if (index == QV_NONE)
        return QV_NONE;
    // The result can be ignored, since t is not null and item has already checked the index
    // against nb_functions.
    get_function_info_pli_sytb(frame_size, start, result_type, result_size, kind, argument_count, argument_sizes,
                               argument_types, index, t);
    return index;
}

const char *get_function_name_pli_sytb(uint32_t index, const pli_sytb *t)
{
    return t == nullptr ? nullptr : string_at(index, t->function_names);
}

int get_variable_pli_sytb(int32_t *type_id, int32_t *size, int32_t *address, const char *name, const pli_sytb *t)
{
    uint32_t id = name_id(t, name);
    uint32_t v = id == QV_NONE ? QV_NONE : item(t->variable_of_name, id, t->nb_variables);
    if (v == QV_NONE)
        return 0;
    *type_id = value(t->variable_types, v);
    *size = value(t->variable_sizes, v);
    *address = value(t->variable_addresses, v);
    return 1;
}

int get_array_pli_sytb(int32_t *a1, int32_t *a2, int32_t *a3, int32_t *a4, int32_t *dimension_count,
                       int32_t *dimensions, uint8_t *flag, const char *name, const pli_sytb *t)
{
    uint32_t id = name_id(t, name);
    uint32_t a = id == QV_NONE ? QV_NONE : item(t->array_of_name, id, t->nb_arrays);
    if (a == QV_NONE)
        return 0;
    *a1 = value(t->array_attributes[0], a);
    *a2 = value(t->array_attributes[1], a);
    *a3 = value(t->array_attributes[2], a);
    *a4 = value(t->array_attributes[3], a);
    *dimension_count = value(t->array_dimension_counts, a);
    *flag = a < t->array_flags.size() ? t->array_flags[a] : 0;
    // dimensions may be null. If the stored row is empty, dimension_count is still reported while
    // dimensions keeps its former contents.
    copy_row(dimensions, t->array_dimensions, a);
    return 1;
}

uint32_t get_predicate_id_pli_sytb(int32_t *argument_count, const char *name, const pli_sytb *t)
{
    if (t == nullptr)
        return QV_NONE;
    uint32_t i = find_string(t->predicate_names, name);
    // For an unknown predicate argument_count keeps the value the caller had in it.
    if (i != QV_NONE)
        *argument_count = value(t->predicate_argument_counts, i);
    return i;
}

const char *get_predicate_name_pli_sytb(uint32_t index, const pli_sytb *t)
{
    return t == nullptr ? nullptr : string_at(index, t->predicate_names);
}

int get_predicate_arguments_pli_sytb(d_strings *into, uint32_t index, const pli_sytb *t)
{
    if (t == nullptr || into == nullptr || index >= t->nb_predicates)
        return 0;
    const static_d_strings *names = list_at(t->predicate_arguments, index);
    // The null test covers a predicate without arguments: nothing is appended and the result is
    // still 1.
    for (uint32_t i = 0; names != nullptr && i < names->nb_strings; i++)
        d_strings_add_str(into, string_at(i, names));
    return 1;
}

// Gives the argument's place in the predicate's list. An index past the count and an unknown
// argument both give none.
uint32_t get_predicate_arg_id_pli_sytb(uint32_t index, const char *argument, const pli_sytb *t)
{
    if (t == nullptr || index >= t->nb_predicates)
        return QV_NONE;
    return find_string(list_at(t->predicate_arguments, index), argument);
}

int get_predicate_info_pli_sytb(int32_t *argument_count, d_strings *names, uint32_t index, const pli_sytb *t)
{
    if (t == nullptr || index >= t->nb_predicates)
        return 0;
    *argument_count = value(t->predicate_argument_counts, index);
    // The index was checked above, so the result of the call needs no test.
    if (names != nullptr)
        get_predicate_arguments_pli_sytb(names, index, t);
    return 1;
}

// A predicate without a trigger has none stored, so it looks the same to the caller as an index
// past the list.
uint32_t get_trigger_pli_sytb(uint32_t index, const pli_sytb *t)
{
    if (t == nullptr || index >= t->triggers.size())
        return QV_NONE;
    return static_cast<uint32_t>(t->triggers[index]);
}

const char *get_fact_predicate_pli_sytb(const char *fact, const pli_sytb *t)
{
    if (t == nullptr)
        return nullptr;
    uint32_t i = find_string(t->fact_names, fact);
    return i == QV_NONE ? nullptr : string_at(i, t->fact_predicates);
}

uint32_t get_class_id_pli_sytb(const char *name, uint8_t *external, const pli_sytb *t)
{
    uint32_t id = name_id(t, name);
    // name_id has made sure that id is inside kinds. The kind is compared because classes share
    // their name ids with variables, functions and modules.
    if (id == QV_NONE || t->kinds[id] != PLI_NAME_CLASS)
        return QV_NONE;
    // The stored value is read as a class id, with the built-in classes counted in, and not as a
    // position. It is therefore checked through class_position and not through item.
    uint32_t c = id < t->class_of_name.size() ? static_cast<uint32_t>(t->class_of_name[id]) : QV_NONE;
    uint32_t p = class_position(t, c);
    if (p == QV_NONE)
        return QV_NONE;
    if (external != nullptr)
        *external = p < t->class_external.size() ? t->class_external[p] : 0;
    return c;
}

int32_t get_class_size_by_name_pli_sytb(const char *name, const pli_sytb *t)
{
    uint32_t c = get_class_id_pli_sytb(name, nullptr, t);
    // The id has just passed class_position inside the call above, so the second conversion gives
    // a valid position.
    return c == QV_NONE ? static_cast<int32_t>(QV_NONE) : value(t->class_sizes, class_position(t, c));
}

int get_class_variable_info_pli_sytb(uint32_t *position, int32_t *type_id, int32_t *offset, int32_t *size,
                                     const char *member, uint32_t class_id, const pli_sytb *t)
{
    uint32_t p = class_position(t, class_id);
    // A class flagged 1 as external reports no member, whatever its lists hold.
    if (p == QV_NONE || (p < t->class_external.size() && t->class_external[p] == 1))
        return 0;
    // The place in the name list is also the column in row p of the type, offset and size tables.
    uint32_t i = find_string(list_at(t->member_names, p), member);
    if (i == QV_NONE)
        return 0;
    *position = i;
    *type_id = get_at_static_dl2_tab(t->member_types, p, i);
    *offset = get_at_static_dl2_tab(t->member_offsets, p, i);
    *size = get_at_static_dl2_tab(t->member_sizes, p, i);
    return 1;
}

int get_class_array_info_pli_sytb(uint32_t *position, int32_t *offset, uint8_t *flag, int32_t *element_size,
                                  int32_t *element_count, int32_t *dimension_count, int32_t *dimensions,
                                  const char *member, uint32_t class_id, const pli_sytb *t)
{
    uint32_t p = class_position(t, class_id);
    if (p == QV_NONE || (p < t->class_external.size() && t->class_external[p] == 1))
        return 0;
    uint32_t i = find_string(list_at(t->member_array_names, p), member);
    if (i == QV_NONE)
        return 0;
    *position = i;
    *flag = static_cast<uint8_t>(get_at_static_dl2_tab(t->member_arrays[0], p, i));
    *element_size = get_at_static_dl2_tab(t->member_arrays[1], p, i);
    *offset = get_at_static_dl2_tab(t->member_arrays[2], p, i);
    *element_count = get_at_static_dl2_tab(t->member_arrays[3], p, i);
    *dimension_count = get_at_static_dl2_tab(t->member_arrays[4], p, i);
    uint32_t d = static_cast<uint32_t>(get_at_static_dl2_tab(t->member_array_dimension_index, p, i));
    // Row 0 is the one row of a dimension table. When the index is none or out of range,
    // dimensions is left as it was and the result is still 1.
    if (dimensions != nullptr && d < t->dimension_tables.size())
        copy_row(dimensions, t->dimension_tables[d], 0);
    return 1;
}

uint32_t get_class_id_from_type_id_pli_sytb(uint32_t type_id, const pli_sytb *t)
{
    if (t == nullptr || type_id >= t->class_of_type.size())
        return QV_NONE;
    uint32_t c = static_cast<uint32_t>(t->class_of_type[type_id]);
    // Both maps must agree. If type 75 gives class 12, the answer is 12 when class 12 leads back
    // to type 75, and none when it leads to another type.
    return c < t->type_of_class.size() && static_cast<uint32_t>(t->type_of_class[c]) == type_id ? c : QV_NONE;
}

uint32_t get_type_id_from_class_id_pli_sytb(uint32_t class_id, const pli_sytb *t)
{
    if (t == nullptr || class_id >= t->type_of_class.size())
        return QV_NONE;
    uint32_t ty = static_cast<uint32_t>(t->type_of_class[class_id]);
    // The same agreement is asked for in the other direction, so the two conversions undo each
    // other wherever they give an id.
    return ty < t->class_of_type.size() && static_cast<uint32_t>(t->class_of_type[ty]) == class_id ? ty : QV_NONE;
}

int get_class_info_pli_sytb(int32_t *size, uint8_t *external, int32_t *member_count, int32_t *method_count,
                            uint32_t position, const pli_sytb *t)
{
    if (t == nullptr || position >= t->nb_classes)
        return 0;
    *size = value(t->class_sizes, position);
    *external = position < t->class_external.size() ? t->class_external[position] : 0;
    *member_count = value(t->member_counts, position);
    *method_count = value(t->method_counts, position);
    return 1;
}

uint32_t get_regex_id_pli_sytb(const pli_sytb *t, const char *text)
{
    uint32_t i = t == nullptr ? QV_NONE : find_string(t->pattern_texts, text);
    // Also reached with a null table. A null text is printed as an empty string, because %s needs
    // a string to read.
    if (i == QV_NONE)
        qv_diag(QV_DIAG_OUTPUT, "In function get_regex_id_pli_dyn_sytb,pattern %s not found\n",
                text == nullptr ? "" : text);
    return i;
}

// The pointer belongs to the table's matcher, so it must not be used after free_pli_sytb.
const real_pcre *get_regex_code_pli_sytb(const pli_sytb *t, uint32_t index)
{
    if (t == nullptr || index >= t->patterns.size())
        return nullptr;
    return get_code_pcre_matcher(t->patterns[index]);
}

int32_t get_regex_ovecsize_pli_sytb(const pli_sytb *t, uint32_t index)
{
    if (t == nullptr || index >= t->nb_patterns)
        return 0;
    return value(t->ovecsizes, index);
}

int32_t *get_regex_ovector_pli_sytb(const pli_sytb *t, uint32_t index)
{
    if (t == nullptr || index >= t->nb_patterns)
        return nullptr;
    int32_t n = value(t->ovecsizes, index);
    // Zero-filled and never empty, so a size of 0 still gives the caller an array to delete. With
    // a size of 6 and 4 stored values, out[4] and out[5] stay 0.
    auto *out = new int32_t[n > 0 ? n : 1]();
    uint32_t stored = get_row_size_static_dl2_tab(t->ovectors, index);
    const int32_t *line = get_line_static_dl2_tab(t->ovectors, index);
    for (uint32_t i = 0; line != nullptr && i < stored && i < static_cast<uint32_t>(n); i++)
        out[i] = line[i];
    return out;
}

namespace {

uint32_t module_index(const pli_sytb *t, const char *name)
{
    uint32_t id = name_id(t, name);
    return id == QV_NONE ? QV_NONE : item(t->module_of_name, id, t->nb_modules);
}

}   // namespace

// The file name is ignored, and an unknown module name is not added. A pointer set earlier is
// replaced without being freed, since child programs are borrowed.
uint32_t add_module_info_pli_sytb(pli_sytb *t, const char *name, const char *, pli_prog *child)
{
    uint32_t m = module_index(t, name);
    if (m == QV_NONE)
        return QV_NONE;
    // The list starts empty and grows on demand. Setting module 2 first makes it 3 long with null
    // for modules 0 and 1, which is what get_module_pointer_by_id_pli_sytb then returns for them.
    if (t->module_pointers.size() <= m)
        t->module_pointers.resize(m + 1, nullptr);
    t->module_pointers[m] = child;
    return m;
}

// A null child counts as success too and clears the pointer set before.
int update_module_info_pli_sytb(pli_sytb *t, const char *name, pli_prog *child)
{
    return add_module_info_pli_sytb(t, name, nullptr, child) == QV_NONE ? 0 : 1;
}

pli_prog *get_module_pointer_pli_sytb(const pli_sytb *t, const char *name)
{
    // An unknown name arrives as none, which the range check there turns into null.
    return get_module_pointer_by_id_pli_sytb(t, module_index(t, name));
}

pli_prog *get_module_pointer_by_id_pli_sytb(const pli_sytb *t, uint32_t m)
{
    if (t == nullptr || m >= t->module_pointers.size())
        return nullptr;
    return t->module_pointers[m];
}

// freeze keeps no file names, so there is nothing to search.
pli_prog *get_module_pointer_by_file_name_pli_sytb(const pli_sytb *, const char *) { return nullptr; }

// The table is not consulted, so a name that is no module comes back unchanged as well.
const char *get_module_filename_pli_sytb(const pli_sytb *, const char *name) { return name; }
