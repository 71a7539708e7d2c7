// pli_sytb: the growable symbol table, its freezing, and the frozen table's lookups. Every
// frozen lookup checks its indexes, because a table read from a file may carry any values.
#include "qvkowa/pli/pli_sytb.h"

#include <cstring>

#include "qvkowa/pli/pli_c_predef.h"
#include "qvkowa/pli/pli_sytb_data.h"
#include "qvstd/dl_tab.h"
#include "qvstd/d_strings.h"
#include "qvstd/pcre_matcher.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/static_d_strings.h"
#include "qvstd/static_dl2_tab.h"
#include "zade/hash_string.h"

namespace {

// Size given for a type that is one of the table's own classes: 8, because a value of such a type
// is a reference. The size of the object itself comes from get_class_size_pli_dyn_sytb.
constexpr int32_t reference_size = 8;

const pli_c_predef *registry() { return get_static_pli_c_predef(); }

// Variables, arrays, functions, classes and modules share this one name space. A null table gives
// QV_NONE, and the callers rely on that: they test the id before they touch the table.
uint32_t name_id(const pli_dyn_sytb *t, const char *name)
{
    if (t == nullptr || name == nullptr || *name == '\0')
        return QV_NONE;
    return get_info_hash_string(name, t->names);
}

// Bounds-checked read: an index past the end gives QV_NONE instead of reading outside the vector,
// so an id can be looked up without knowing whether it exists.
template <typename V>
uint32_t at(const V &v, uint32_t i)
{
    return i < v.size() ? static_cast<uint32_t>(v[i]) : QV_NONE;
}

// A new name of the kind; its id, or QV_NONE when it exists.
uint32_t new_name(pli_dyn_sytb *t, const char *name, int32_t kind)
{
    // A name can be taken once whatever its kind, so a function cannot reuse the name of a
    // variable. The test comes before any change, so a refused name leaves the table as it was.
    if (t == nullptr || name == nullptr || *name == '\0' || name_id(t, name) != QV_NONE)
        return QV_NONE;
    // The id is the position the name is about to get in kinds, so it must be read before the push
    // below.
    uint32_t id = static_cast<uint32_t>(t->kinds.size());
    add_elt_hash_string(t->names, name, id);
    t->kinds.push_back(kind);
    // Every per-kind vector grows by one slot for each name, so one name id indexes them all. The
    // third name gets id 2 and leaves kinds and these five vectors with three entries. The caller
    // then fills the slot of its own kind; the others stay QV_NONE, which is how lookups tell the
    // kinds apart.
    for (auto *v : {&t->variable_of_name, &t->array_of_name, &t->function_of_name, &t->class_of_name,
                    &t->module_of_name})
        v->push_back(QV_NONE);
    return id;
}

// Copies the values, so the caller's array need not outlive the call. A null array or a count of
// zero or less gives an empty list, while callers still store the count they were given; code that
// walks a list must therefore use the list's own size.
std::vector<int32_t> list_of(const int32_t *values, int32_t count)
{
    if (values == nullptr || count <= 0)
        return {};
    return std::vector<int32_t>(values, values + count);
}

// Class ids count the built-in classes first. With 10 built-ins and 3 added classes, ids 10 to 12
// are found here and id 12 is classes[2]; ids 0 to 9 give nullptr, as built-ins have no entry in
// this vector. The pointer goes stale when a class is added, since the vector may move.
dyn_sytb_class *class_at(pli_dyn_sytb *t, uint32_t class_id)
{
    // The lower bound is tested first so that the unsigned subtraction cannot wrap.
    if (t == nullptr || class_id < t->builtin_classes || class_id - t->builtin_classes >= t->classes.size())
        return nullptr;
    return &t->classes[class_id - t->builtin_classes];
}

// The cast only lets both versions share one range check; nothing is written and the result is
// const again.
const dyn_sytb_class *class_at(const pli_dyn_sytb *t, uint32_t class_id)
{
    return class_at(const_cast<pli_dyn_sytb *>(t), class_id);
}

// The index is the position in functions, not a name id. The pointer holds only until the next
// function is added.
const dyn_sytb_function *function_at(const pli_dyn_sytb *t, uint32_t index)
{
    return t != nullptr && index < t->functions.size() ? &t->functions[index] : nullptr;
}

// Linear search for the first equal entry. The position is written only on a match, and the name
// must not be null, which the callers check beforehand.
template <typename T>
int find_member(const std::vector<T> &list, const char *name, uint32_t *position)
{
    for (uint32_t i = 0; i < list.size(); i++)
        if (list[i] == name) {
            *position = i;
            return 1;
        }
    return 0;
}

}   // namespace

// Zero when no registry or no type list is there. The loop that seeds a new table then does
// nothing, and the table's own type ids start at 0.
uint32_t builtin_type_count_pli_sytb()
{
    const pli_c_predef *r = registry();
    return r == nullptr || r->types == nullptr ? 0 : static_cast<uint32_t>(r->types->nb_types);
}

// Callers may read the registry's class list without a further null test when this is above zero,
// because zero covers both a missing registry and a missing list.
uint32_t builtin_class_count_pli_sytb()
{
    const pli_c_predef *r = registry();
    return r == nullptr || r->classes == nullptr ? 0 : static_cast<uint32_t>(r->classes->nb_classes);
}

// ---------------------------------------------------------------------------------------
// Growable table.

pli_dyn_sytb *init_pli_dyn_sytb()
{
    auto *t = new pli_dyn_sytb;
    t->names = init_hash_string(100, 0);
    // Nothing else works without the name hash, so the half-built table is given back and the
    // caller gets nullptr.
    if (t->names == nullptr) {
        delete t;
        return nullptr;
    }
    // The id spaces start after the built-in types and classes, which map through the registry.
    const pli_c_predef *r = registry();
    // Fixed once per table: every class id handed out later is offset by this number, so it must
    // not change afterwards.
    t->builtin_classes = builtin_class_count_pli_sytb();
    // type_of_class is indexed by class id and class_of_type by type id. Filling both with the
    // built-ins makes their sizes the next free ids: with 2 built-in classes and 6 built-in types,
    // the first added class gets class id 2 and type id 6.
    for (uint32_t c = 0; c < t->builtin_classes; c++)
        t->type_of_class.push_back(static_cast<uint32_t>(get_at_dl_tab(r->classes->type_ids, c)));
    for (uint32_t ty = 0; ty < builtin_type_count_pli_sytb(); ty++)
        t->class_of_type.push_back(static_cast<uint32_t>(get_at_dl_tab(r->types->class_ids, ty)));
    return t;
}

// The name hash has its own release call and must go before the struct that points to it. The
// pli_prog pointers kept for classes and modules are not released by this function.
void free_pli_dyn_sytb(pli_dyn_sytb *table)
{
    if (table == nullptr)
        return;
    free_hash_string(table->names);
    delete table;
}

// Counts names of all kinds together, so it is also the next name id. Predicates, facts, patterns
// and pre-declared functions are kept outside the name hash and do not count.
uint32_t get_name_count_pli_dyn_sytb(const pli_dyn_sytb *table)
{
    return table == nullptr ? 0 : static_cast<uint32_t>(table->kinds.size());
}

uint32_t get_function_count_pli_dyn_sytb(const pli_dyn_sytb *table)
{
    return table == nullptr ? 0 : static_cast<uint32_t>(table->functions.size());
}

// Counts added classes only. Valid ids for them run from builtin_classes up to builtin_classes
// plus this count, not from zero.
uint32_t get_class_count_pli_dyn_sytb(const pli_dyn_sytb *table)
{
    return table == nullptr ? 0 : static_cast<uint32_t>(table->classes.size());
}

uint32_t get_predicate_count_pli_dyn_sytb(const pli_dyn_sytb *table)
{
    return table == nullptr ? 0 : static_cast<uint32_t>(table->predicates.size());
}

uint32_t get_module_count_pli_dyn_sytb(const pli_dyn_sytb *table)
{
    return table == nullptr ? 0 : static_cast<uint32_t>(table->modules.size());
}

// Returns 0 when the name is missing or already taken by any kind, and then adds nothing.
int add_variable_pli_dyn_sytb(pli_dyn_sytb *table, const char *name, int32_t type_id, int32_t size, int32_t address)
{
    uint32_t id = new_name(table, name, PLI_NAME_VARIABLE);
    if (id == QV_NONE)
        return 0;
    // Taken before the push, so it is the position the new variable will occupy.
    table->variable_of_name[id] = static_cast<uint32_t>(table->variables.size());
    table->variables.push_back({type_id, size, address});
    return 1;
}

int get_variable_pli_dyn_sytb(int32_t *type_id, int32_t *size, int32_t *address, const char *name,
                              const pli_dyn_sytb *table)
{
    uint32_t id = name_id(table, name);
    // A name of another kind, arrays included, has QV_NONE in this slot and is reported as not
    // found. On that path the outputs are left untouched.
    uint32_t v = id == QV_NONE ? QV_NONE : table->variable_of_name[id];
    if (v == QV_NONE)
        return 0;
    const dyn_sytb_variable &var = table->variables[v];
    *type_id = var.type_id;
    *size = var.size;
    *address = var.address;
    return 1;
}

int add_array_pli_dyn_sytb(pli_dyn_sytb *table, uint8_t flag, const char *name, int32_t a1, int32_t a2, int32_t a3,
                           int32_t a4, int32_t dimension_count, const int32_t *dimensions)
{
    // Arrays take the same name kind as plain variables. What sets them apart is the filled slot
    // in array_of_name, so kinds alone cannot tell the two.
    uint32_t id = new_name(table, name, PLI_NAME_VARIABLE);
    if (id == QV_NONE)
        return 0;
    table->array_of_name[id] = static_cast<uint32_t>(table->arrays.size());
    dyn_sytb_array a;
    a.flag = flag;
    a.attributes[0] = a1;
    a.attributes[1] = a2;
    a.attributes[2] = a3;
    a.attributes[3] = a4;
    // The count is stored as passed, even when no dimensions came with it. The list is then empty,
    // and a reader sees a count without values.
    a.dimension_count = dimension_count;
    a.dimensions = list_of(dimensions, dimension_count);
    table->arrays.push_back(std::move(a));
    return 1;
}

int get_array_pli_dyn_sytb(int32_t *a1, int32_t *a2, int32_t *a3, int32_t *a4, int32_t *dimension_count,
                           int32_t *dimensions, uint8_t *flag, const char *name, const pli_dyn_sytb *table)
{
    uint32_t id = name_id(table, name);
    uint32_t i = id == QV_NONE ? QV_NONE : table->array_of_name[id];
    if (i == QV_NONE)
        return 0;
    const dyn_sytb_array &a = table->arrays[i];
    *a1 = a.attributes[0];
    *a2 = a.attributes[1];
    *a3 = a.attributes[2];
    *a4 = a.attributes[3];
    *dimension_count = a.dimension_count;
    *flag = a.flag;
    // The buffer must have room for the stored dimensions. A caller that does not know how many
    // there are can pass null first, read dimension_count and call again.
    if (dimensions != nullptr && !a.dimensions.empty())
        std::memcpy(dimensions, a.dimensions.data(), a.dimensions.size() * sizeof(int32_t));
    return 1;
}

// The index is the position in functions and is written only on success. Note the argument order:
// sizes come before types here, but after them in set_function_info_pli_dyn_sytb. All are int32_t,
// so the compiler does not catch a swap.
int add_function_pli_dyn_sytb(uint32_t *index, pli_dyn_sytb *table, uint8_t kind, const char *name,
                              int32_t result_size, int32_t result_type, int32_t argument_count,
                              const int32_t *argument_sizes, const int32_t *argument_types)
{
    uint32_t id = new_name(table, name, PLI_NAME_FUNCTION);
    if (id == QV_NONE)
        return 0;
    *index = static_cast<uint32_t>(table->functions.size());
    table->function_of_name[id] = *index;
    dyn_sytb_function f;
    f.name = name;
    f.kind = kind;
    f.result_size = result_size;
    f.result_type = result_type;
    f.argument_count = argument_count;
    f.argument_sizes = list_of(argument_sizes, argument_count);
    f.argument_types = list_of(argument_types, argument_count);
    table->functions.push_back(std::move(f));
    return 1;
}

// Returns a name id, not a function index; the index goes out through the pointer. A name already
// known, of whatever kind, gives its old id with the index set to QV_NONE, so the caller sees from
// the index whether a function was created.
uint32_t add_implicit_function_pli_dyn_sytb(uint32_t *index, pli_dyn_sytb *table, uint8_t kind, const char *name)
{
    uint32_t existing = name_id(table, name);
    if (existing != QV_NONE) {
        *index = QV_NONE;
        return existing;
    }
    uint32_t id = new_name(table, name, PLI_NAME_FUNCTION);
    // Since an existing name was handled above, this is reached for a null table or a null or
    // empty name.
    if (id == QV_NONE) {
        *index = QV_NONE;
        return QV_NONE;
    }
    *index = static_cast<uint32_t>(table->functions.size());
    table->function_of_name[id] = *index;
    // Only the name and kind are known at this point. The signature can follow through
    // set_function_info_pli_dyn_sytb and the code position through
    // set_function_start_code_pos_pli_dyn_sytb, both using the index given out here.
    dyn_sytb_function f;
    f.name = name;
    f.kind = kind;
    table->functions.push_back(std::move(f));
    return id;
}

// Replaces the whole signature, including both argument lists, and leaves the name, kind, start
// and frame size alone. Types come before sizes here, the reverse of add_function_pli_dyn_sytb.
int set_function_info_pli_dyn_sytb(pli_dyn_sytb *table, uint32_t index, int32_t result_type, int32_t result_size,
                                   int32_t argument_count, const int32_t *argument_types,
                                   const int32_t *argument_sizes)
{
    if (function_at(table, index) == nullptr)
        return 0;
    dyn_sytb_function &f = table->functions[index];
    f.result_type = result_type;
    f.result_size = result_size;
    f.argument_count = argument_count;
    f.argument_types = list_of(argument_types, argument_count);
    f.argument_sizes = list_of(argument_sizes, argument_count);
    return 1;
}

// Kept apart from the signature so that a function can be declared first and given its position
// later. A second call overwrites the first.
int set_function_start_code_pos_pli_dyn_sytb(pli_dyn_sytb *table, uint32_t index, int32_t start, int32_t frame_size)
{
    if (function_at(table, index) == nullptr)
        return 0;
    table->functions[index].start = start;
    table->functions[index].frame_size = frame_size;
    return 1;
}

namespace {

// Both buffers are needed: if either is null, neither is filled. Each list runs to its own length
// because one may be empty while the other is not, so the stored argument count is no bound for
// these loops.
void copy_arguments(int32_t *sizes, int32_t *types, const dyn_sytb_function &f)
{
    if (sizes == nullptr || types == nullptr)
        return;
    for (size_t i = 0; i < f.argument_sizes.size(); i++)
        sizes[i] = f.argument_sizes[i];
    for (size_t i = 0; i < f.argument_types.size(); i++)
        types[i] = f.argument_types[i];
}

}   // namespace

// The value returned is the function's index, usable with the calls that take an index, and not
// its name id. Without a match the outputs stay untouched.
uint32_t get_function_id_pli_dyn_sytb(int32_t *result_type, int32_t *result_size, int32_t *argument_count,
                                      int32_t *argument_sizes, int32_t *argument_types, const pli_dyn_sytb *table,
                                      const char *name)
{
    uint32_t id = name_id(table, name);
    uint32_t index = id == QV_NONE ? QV_NONE : table->function_of_name[id];
    if (index == QV_NONE)
        return QV_NONE;
    const dyn_sytb_function &f = table->functions[index];
    *result_type = f.result_type;
    *result_size = f.result_size;
    *argument_count = f.argument_count;
    copy_arguments(argument_sizes, argument_types, f);
    return index;
}

// An index out of range returns 0 before any output is written.
int get_function_info_pli_dyn_sytb(int32_t *frame_size, int32_t *start, int32_t *result_type, int32_t *result_size,
                                   uint8_t *kind, int32_t *argument_count, int32_t *argument_sizes,
                                   int32_t *argument_types, uint32_t index, const pli_dyn_sytb *table)
{
    const dyn_sytb_function *f = function_at(table, index);
    if (f == nullptr)
        return 0;
    *frame_size = f->frame_size;
    *start = f->start;
    *result_type = f->result_type;
    *result_size = f->result_size;
    *kind = f->kind;
    *argument_count = f->argument_count;
    copy_arguments(argument_sizes, argument_types, *f);
    return 1;
}

uint32_t get_function_info_by_name_pli_dyn_sytb(int32_t *frame_size, int32_t *start, int32_t *result_type,
                                                int32_t *result_size, uint8_t *kind, int32_t *argument_count,
                                                int32_t *argument_sizes, int32_t *argument_types, const char *name,
                                                const pli_dyn_sytb *table)
{
    uint32_t id = name_id(table, name);
    uint32_t index = id == QV_NONE ? QV_NONE : table->function_of_name[id];
    if (index == QV_NONE)
        return QV_NONE;
    // The result needs no test: the index was just read from function_of_name, so it is in range.
    get_function_info_pli_dyn_sytb(frame_size, start, result_type, result_size, kind, argument_count,
                                   argument_sizes, argument_types, index, table);
    return index;
}

// The string belongs to the table. Adding a function may move the entries, so a caller that goes
// on building should copy it.
const char *get_function_name_pli_dyn_sytb(uint32_t index, const pli_dyn_sytb *table)
{
    const dyn_sytb_function *f = function_at(table, index);
    return f == nullptr ? nullptr : f->name.c_str();
}

// Predicates live in their own list, outside the name hash, so a predicate may share its name with
// a function or class. A repeated name is not refused; searches by name then find the earliest
// entry.
int add_predicate_pli_dyn_sytb(uint32_t *index, pli_dyn_sytb *table, const char *name, int32_t argument_count,
                               const char *const *argument_names)
{
    if (table == nullptr || name == nullptr)
        return 0;
    dyn_sytb_predicate p;
    p.name = name;
    // A negative count is stored as zero, because the resize below would turn it into a huge
    // unsigned size.
    p.argument_count = argument_count < 0 ? 0 : argument_count;
    for (int32_t i = 0; argument_names != nullptr && i < p.argument_count; i++)
        p.arguments.emplace_back(argument_names[i] == nullptr ? "" : argument_names[i]);
    // Makes the list as long as the count even when no names were passed. A count of 3 with a null
    // argument_names gives three empty strings, so every argument position exists.
    p.arguments.resize(static_cast<size_t>(p.argument_count));
    *index = static_cast<uint32_t>(table->predicates.size());
    table->predicates.push_back(std::move(p));
    return 1;
}

int add_external_predicate_pli_dyn_sytb(uint32_t *index, pli_dyn_sytb *table, const char *name)
{
    if (add_predicate_pli_dyn_sytb(index, table, name, 0, nullptr) == 0)
        return 0;
    // The call above has just appended the predicate, so the last entry is the one to mark.
    table->predicates.back().external = 1;
    return 1;
}

// The predicate must have been added before. The function index is stored as given, without a
// check against functions.
int set_trigger_pli_dyn_sytb(pli_dyn_sytb *table, const char *predicate, uint32_t function_index)
{
    uint8_t external = 0;
    // The value is not used, but the lookup writes the count through its pointer on every match,
    // so it needs a real variable.
    int32_t count = 0;
    uint32_t index = get_predicate_id_pli_dyn_sytb(&count, predicate, &external, table);
    if (index == QV_NONE)
        return 0;
    table->predicates[index].trigger = function_index;
    return 1;
}

// Scans in order of addition and returns the position, which is the id the other predicate calls
// expect. The external pointer may be null, the count pointer may not.
uint32_t get_predicate_id_pli_dyn_sytb(int32_t *argument_count, const char *name, uint8_t *external,
                                       const pli_dyn_sytb *table)
{
    if (table == nullptr || name == nullptr)
        return QV_NONE;
    for (uint32_t i = 0; i < table->predicates.size(); i++)
        if (table->predicates[i].name == name) {
            *argument_count = table->predicates[i].argument_count;
            if (external != nullptr)
                *external = table->predicates[i].external;
            return i;
        }
    return QV_NONE;
}

const char *get_predicate_name_pli_dyn_sytb(uint32_t index, const pli_dyn_sytb *table)
{
    if (table == nullptr || index >= table->predicates.size())
        return nullptr;
    return table->predicates[index].name.c_str();
}

// Adds the argument names in declaration order, and does not empty the target first.
int get_predicate_arguments_pli_dyn_sytb(d_strings *into, uint32_t index, const pli_dyn_sytb *table)
{
    if (table == nullptr || into == nullptr || index >= table->predicates.size())
        return 0;
    for (const std::string &a : table->predicates[index].arguments)
        d_strings_add_str(into, a.c_str());
    return 1;
}

// The result is the zero-based position of the argument within its predicate: for arguments a, b
// and c, asking for c gives 2.
uint32_t get_predicate_arg_id_pli_dyn_sytb(uint32_t index, const char *argument, const pli_dyn_sytb *table)
{
    uint32_t position = QV_NONE;
    if (table == nullptr || argument == nullptr || index >= table->predicates.size())
        return QV_NONE;
    return find_member(table->predicates[index].arguments, argument, &position) ? position : QV_NONE;
}

int get_predicate_info_pli_dyn_sytb(int32_t *, d_strings *, uint32_t, const pli_dyn_sytb *) { return 0; }

uint32_t get_trigger_pli_dyn_sytb(uint32_t index, const pli_dyn_sytb *table)
{
    if (table == nullptr || index >= table->predicates.size())
        return QV_NONE;
    return table->predicates[index].trigger;
}

// The predicate is kept by name and need not exist yet. When a fact is added twice,
// get_fact_predicate_pli_dyn_sytb answers with the first pair.
int add_fact_pli_dyn_sytb(pli_dyn_sytb *table, const char *fact, const char *predicate)
{
    if (table == nullptr || fact == nullptr || predicate == nullptr)
        return 0;
    table->facts.emplace_back(fact, predicate);
    return 1;
}

const char *get_fact_predicate_pli_dyn_sytb(const char *fact, const pli_dyn_sytb *table)
{
    if (table == nullptr || fact == nullptr)
        return nullptr;
    for (const auto &f : table->facts)
        if (f.first == fact)
            return f.second.c_str();
    return nullptr;
}

bool type_is_a_fact_pli_dyn_sytb(const pli_dyn_sytb *, uint32_t type_id)
{
    // The fact class is only known once an embedding program registers "pli_fact".
    const pli_c_predef *r = registry();
    // A fact_type of 0 means that none is registered, so type id 0 is never taken for a fact.
    return r != nullptr && r->fact_type != 0 && static_cast<uint32_t>(r->fact_type) == type_id;
}

// Creates a class and its type in one step. The new class id must equal the size of type_of_class,
// and the type id the size of class_of_type; one push to each per class keeps both true. With 2
// built-in classes and 6 built-in types, the first call gives class 2 and type 6, the second class
// 3 and type 7.
int add_class_pli_dyn_sytb(uint32_t *class_id, pli_dyn_sytb *table, uint8_t external, const char *name)
{
    uint32_t id = new_name(table, name, PLI_NAME_CLASS);
    if (id == QV_NONE)
        return 0;
    *class_id = table->builtin_classes + static_cast<uint32_t>(table->classes.size());
    // Read before the push to class_of_type further down, so it is the slot that push will fill.
    uint32_t type_id = static_cast<uint32_t>(table->class_of_type.size());
    table->class_of_name[id] = *class_id;
    dyn_sytb_class c;
    c.name = name;
    c.external = external;
    table->classes.push_back(std::move(c));
    table->type_of_class.push_back(type_id);
    table->class_of_type.push_back(*class_id);
    return 1;
}

// An external class is known by name only. Members added to it do not enlarge it, and the member
// lookups answer 0 for it.
uint32_t add_external_ref_class_pli_dyn_sytb(pli_dyn_sytb *table, const char *name)
{
    uint32_t class_id = QV_NONE;
    return add_class_pli_dyn_sytb(&class_id, table, 1, name) ? class_id : QV_NONE;
}

// Members are laid out in the order they are added, with no padding between them. Starting from
// size 0, a member of 4 bytes gets offset 0 and a following one of 8 bytes gets offset 4, leaving
// the class at 12.
int add_class_variable_pli_dyn_sytb(int32_t *offset, pli_dyn_sytb *table, uint32_t class_id, const char *name,
                                    int32_t type_id, int32_t size)
{
    dyn_sytb_class *c = class_at(table, class_id);
    uint32_t position = 0;
    if (c == nullptr || name == nullptr || find_member(c->member_names, name, &position))
        return 0;
    *offset = c->size;
    // An external class keeps its size, so all members added to it get the same offset unless
    // set_class_size_pli_dyn_sytb changes the size in between.
    if (c->external != 1)
        c->size += size;
    // The four member lists run in parallel: a position found in the names is used to index the
    // other three, so they must always grow together.
    c->member_names.emplace_back(name);
    c->member_types.push_back(type_id);
    c->member_sizes.push_back(size);
    c->member_offsets.push_back(*offset);
    return 1;
}

// The array is stored inside the object, after whatever was added before it. In a class of size
// 12, ten elements of 4 bytes start at offset 12 and bring the class to 52.
int add_class_array_pli_dyn_sytb(int32_t *offset, pli_dyn_sytb *table, uint32_t class_id, uint8_t flag,
                                 int32_t element_size, int32_t element_count, int32_t dimension_count,
                                 const int32_t *dimensions, const char *name)
{
    dyn_sytb_class *c = class_at(table, class_id);
    if (c == nullptr || name == nullptr)
        return 0;
    for (const dyn_sytb_member_array &a : c->arrays)
        if (a.name == name)
            return 0;
    *offset = c->size;
    if (c->external != 1)
        c->size += element_size * element_count;
    dyn_sytb_member_array a;
    a.name = name;
    a.flag = flag;
    a.element_size = element_size;
    a.offset = *offset;
    a.element_count = element_count;
    a.dimension_count = dimension_count;
    // Records whether an array was passed at all, which the list cannot show: it is empty both for
    // a null pointer and for a count of 0.
    a.has_dimensions = dimensions != nullptr;
    a.dimensions = list_of(dimensions, dimension_count);
    c->arrays.push_back(std::move(a));
    return 1;
}

int add_method_pli_dyn_sytb(pli_dyn_sytb *table, uint32_t class_id, uint32_t function_index)
{
    // A null table returns quietly. Without this test class_at would give nullptr for it as well,
    // and the class id would be reported as the error.
    if (table == nullptr)
        return 0;
    dyn_sytb_class *c = class_at(table, class_id);
    if (c == nullptr) {
        // Recording it would make a class no name or type knows of, which a stored table
        // could not describe.
        pup_exeption(0, "Incorrect class_id");
        return 0;
    }
    // The function index is kept as given, in the order of the calls; it is not compared with the
    // functions present.
    c->methods.push_back(static_cast<int32_t>(function_index));
    return 1;
}

// Overwrites the size summed up from the members. Members added later start from the new value:
// after setting 16, the next one gets offset 16.
int set_class_size_pli_dyn_sytb(pli_dyn_sytb *table, uint32_t class_id, int32_t size)
{
    dyn_sytb_class *c = class_at(table, class_id);
    if (c == nullptr)
        return 0;
    c->size = size;
    return 1;
}

// QV_NONE, cast to the signed result type, stands for an unknown id. Built-in class ids give it
// too, as class_at does not cover them.
int32_t get_class_size_pli_dyn_sytb(uint32_t class_id, const pli_dyn_sytb *table)
{
    const dyn_sytb_class *c = class_at(table, class_id);
    return c == nullptr ? static_cast<int32_t>(QV_NONE) : c->size;
}

uint32_t get_class_id_pli_dyn_sytb(const char *name, uint8_t *external, const pli_dyn_sytb *table)
{
    uint32_t id = name_id(table, name);
    // The name hash holds every kind, so a variable or module of this name must be turned away
    // before class_of_name is used.
    if (id == QV_NONE || table->kinds[id] != PLI_NAME_CLASS)
        return QV_NONE;
    uint32_t class_id = table->class_of_name[id];
    // No null test is needed: the slot of a class name was filled by add_class_pli_dyn_sytb with
    // an id that class_at accepts.
    if (external != nullptr)
        *external = class_at(table, class_id)->external;
    return class_id;
}

int get_class_variable_info_pli_dyn_sytb(uint32_t *position, int32_t *type_id, int32_t *offset, int32_t *size,
                                         const char *member, uint32_t class_id, const pli_dyn_sytb *table)
{
    const dyn_sytb_class *c = class_at(table, class_id);
    // The search comes last because it needs a class and a name that are not null. The position is
    // written only when the member exists.
    if (c == nullptr || c->external == 1 || member == nullptr || !find_member(c->member_names, member, position))
        return 0;
    *type_id = c->member_types[*position];
    *offset = c->member_offsets[*position];
    *size = c->member_sizes[*position];
    return 1;
}

// Positions here count arrays only. Variables and arrays of a class sit in separate lists, so
// position 0 can mean one of each.
int get_class_array_info_pli_dyn_sytb(uint32_t *position, int32_t *offset, uint8_t *flag, int32_t *element_size,
                                      int32_t *element_count, int32_t *dimension_count, int32_t *dimensions,
                                      const char *member, uint32_t class_id, const pli_dyn_sytb *table)
{
    const dyn_sytb_class *c = class_at(table, class_id);
    if (c == nullptr || c->external == 1 || member == nullptr)
        return 0;
    for (uint32_t i = 0; i < c->arrays.size(); i++) {
        const dyn_sytb_member_array &a = c->arrays[i];
        if (a.name != member)
            continue;
        *position = i;
        *offset = a.offset;
        *flag = static_cast<uint8_t>(a.flag);
        *element_size = a.element_size;
        *element_count = a.element_count;
        *dimension_count = a.dimension_count;
        if (dimensions != nullptr && !a.dimensions.empty())
            std::memcpy(dimensions, a.dimensions.data(), a.dimensions.size() * sizeof(int32_t));
        return 1;
    }
    return 0;
}

namespace {

// Adapts the registry's signed class output to the unsigned ids used here. The class id is written
// even when the name is unknown, so it means something only if the returned type is not QV_NONE.
uint32_t builtin_type(int32_t *size, uint32_t *class_id, const char *name)
{
    int32_t c = 0;
    uint32_t type_id = get_type_id_pli_c_predef(size, &c, name, registry());
    *class_id = static_cast<uint32_t>(c);
    return type_id;
}

}   // namespace

// Built-in types are looked up first and so win over a class of the same name. For a class of the
// table, the size is that of a reference, 8, even if the object takes 52 bytes.
uint32_t get_type_id_pli_dyn_sytb(int32_t *size, uint32_t *class_id, uint8_t *external, const char *type_name,
                                  const pli_dyn_sytb *table)
{
    uint32_t type_id = builtin_type(size, class_id, type_name);
    if (type_id != QV_NONE) {
        *external = 0;
        return type_id;
    }
    uint32_t c = get_class_id_pli_dyn_sytb(type_name, external, table);
    if (c == QV_NONE)
        return QV_NONE;
    *size = reference_size;
    *class_id = c;
    return get_type_id_from_class_id_pli_dyn_sytb(c, table);
}

// Accepts the pair only if both maps agree. If types 3 and 4 both name class 1 but class 1 names
// type 3, type 3 gives class 1 and type 4 gives QV_NONE. Added classes pass this test because both
// directions are filled together.
uint32_t get_class_id_from_type_id_pli_dyn_sytb(uint32_t type_id, const pli_dyn_sytb *table)
{
    if (table == nullptr)
        return QV_NONE;
    uint32_t c = at(table->class_of_type, type_id);
    return c != QV_NONE && at(table->type_of_class, c) == type_id ? c : QV_NONE;
}

// The same check in the other direction: the type found must name this class in turn.
uint32_t get_type_id_from_class_id_pli_dyn_sytb(uint32_t class_id, const pli_dyn_sytb *table)
{
    if (table == nullptr)
        return QV_NONE;
    uint32_t t = at(table->type_of_class, class_id);
    return t != QV_NONE && at(table->class_of_type, t) == class_id ? t : QV_NONE;
}

uint32_t get_class_info_pli_dyn_sytb(const pli_dyn_sytb *) { return QV_NONE; }

// Only the pointer is stored, so the program must stay alive as long as the definition may be
// asked for.
int set_external_class_module_pli_dyn_sytb(pli_dyn_sytb *table, uint32_t class_id, pli_prog *program)
{
    dyn_sytb_class *c = class_at(table, class_id);
    if (c == nullptr)
        return 0;
    c->definition = program;
    return 1;
}

// Null means either an unknown class or one without a definition; the two cannot be told apart
// here.
pli_prog *get_class_definition_prog_pli_dyn_sytb(const pli_dyn_sytb *table, uint32_t class_id)
{
    const dyn_sytb_class *c = class_at(table, class_id);
    return c == nullptr ? nullptr : c->definition;
}

// Copies everything it needs out of the matcher, text, compiled bytes and capture vector size, so
// the entry does not depend on the matcher afterwards. Texts are not compared with earlier ones; a
// search by text gives the first.
int add_regex_pli_dyn_sytb(pli_dyn_sytb *table, const char *text, const pcre_matcher *matcher)
{
    if (table == nullptr || text == nullptr || matcher == nullptr)
        return 0;
    dyn_sytb_pattern p;
    p.text = text;
    const real_pcre *code = get_code_pcre_matcher(matcher);
    uint64_t length = get_code_size_pcre_matcher(code);
    const auto *bytes = reinterpret_cast<const unsigned char *>(code);
    // With no bytes the code stays empty, and get_regex_code_pli_dyn_sytb then returns nullptr
    // with length 0.
    if (length > 0)
        p.code.assign(bytes, bytes + length);
    p.ovecsize = get_ovecsize_pcre_matcher(matcher);
    // The capture vector is a match's scratch and a new pattern has matched nothing: it is
    // stored as zeros, so the file never carries leftover memory.
    if (p.ovecsize > 0)
        p.ovector.assign(static_cast<size_t>(p.ovecsize), 0);
    table->patterns.push_back(std::move(p));
    return 1;
}

uint32_t get_regex_id_pli_dyn_sytb(const pli_dyn_sytb *table, const char *text)
{
    if (table == nullptr || text == nullptr)
        return QV_NONE;
    for (uint32_t i = 0; i < table->patterns.size(); i++)
        if (table->patterns[i].text == text)
            return i;
    return QV_NONE;
}

// The length is zeroed first, so it is valid on every path. The bytes belong to the table and may
// move when another pattern is added.
const unsigned char *get_regex_code_pli_dyn_sytb(const pli_dyn_sytb *table, uint32_t index, uint64_t *length)
{
    *length = 0;
    if (table == nullptr || index >= table->patterns.size() || table->patterns[index].code.empty())
        return nullptr;
    *length = table->patterns[index].code.size();
    return table->patterns[index].code.data();
}

int32_t get_regex_ovecsize_pli_dyn_sytb(const pli_dyn_sytb *table, uint32_t index)
{
    if (table == nullptr || index >= table->patterns.size())
        return 0;
    return table->patterns[index].ovecsize;
}

// Each call allocates a new vector, so two users of a pattern do not write into each other's
// captures. The table keeps no hold on it: the caller must release it with delete[].
int32_t *get_regex_ovector_pli_dyn_sytb(const pli_dyn_sytb *table, uint32_t index)
{
    if (table == nullptr || index >= table->patterns.size())
        return nullptr;
    const dyn_sytb_pattern &p = table->patterns[index];
    // At least one element is allocated, so nullptr is left to mean a bad index. The trailing
    // parentheses zero the array, which covers any part the stored vector does not fill.
    auto *out = new int32_t[p.ovecsize > 0 ? p.ovecsize : 1]();
    for (size_t i = 0; i < p.ovector.size() && i < static_cast<size_t>(p.ovecsize); i++)
        out[i] = p.ovector[i];
    return out;
}

// Returns a name id, not a module index; get_module_id_pli_dyn_sytb gives the index. A name
// already in use returns its id and leaves the stored file name and child as they were, so a new
// child has to go through update_module_info_pli_dyn_sytb.
uint32_t add_module_info_pli_dyn_sytb(pli_dyn_sytb *table, const char *name, const char *file_name, pli_prog *child)
{
    uint32_t existing = name_id(table, name);
    if (existing != QV_NONE)
        return existing;
    uint32_t id = new_name(table, name, PLI_NAME_MODULE);
    if (id == QV_NONE)
        return QV_NONE;
    table->module_of_name[id] = static_cast<uint32_t>(table->modules.size());
    table->modules.push_back({name, file_name == nullptr ? "" : file_name, child});
    return id;
}

namespace {

// The cast lets the one updating call share this search with the reading ones. The pointer holds
// until the next module is added.
dyn_sytb_module *module_named(const pli_dyn_sytb *table, const char *name)
{
    uint32_t id = name_id(table, name);
    uint32_t m = id == QV_NONE ? QV_NONE : table->module_of_name[id];
    return m == QV_NONE ? nullptr : const_cast<dyn_sytb_module *>(&table->modules[m]);
}

}   // namespace

// The earlier child pointer is replaced, not released.
int update_module_info_pli_dyn_sytb(pli_dyn_sytb *table, const char *name, pli_prog *child)
{
    dyn_sytb_module *m = module_named(table, name);
    if (m == nullptr)
        return 0;
    m->child = child;
    return 1;
}

// Null covers both an unknown module and one whose child has not been set.
pli_prog *get_module_pointer_pli_dyn_sytb(const pli_dyn_sytb *table, const char *name)
{
    dyn_sytb_module *m = module_named(table, name);
    return m == nullptr ? nullptr : m->child;
}

// Takes the position in modules, as get_module_id_pli_dyn_sytb returns it. The name id from
// add_module_info_pli_dyn_sytb is a different number once other names exist: if the first module
// is the fifth name, its name id is 4 and its index 0.
pli_prog *get_module_pointer_by_id_pli_dyn_sytb(const pli_dyn_sytb *table, uint32_t module_index)
{
    if (table == nullptr || module_index >= table->modules.size())
        return nullptr;
    return table->modules[module_index].child;
}

// File names are not hashed, so this scans the list. If several modules share a file, the first
// one added is returned.
pli_prog *get_module_pointer_by_file_name_pli_dyn_sytb(const pli_dyn_sytb *table, const char *file_name)
{
    if (table == nullptr || file_name == nullptr)
        return nullptr;
    for (const dyn_sytb_module &m : table->modules)
        if (m.file_name == file_name)
            return m.child;
    return nullptr;
}

const char *get_module_filename_pli_dyn_sytb(const pli_dyn_sytb *table, const char *name)
{
    dyn_sytb_module *m = module_named(table, name);
    return m == nullptr ? nullptr : m->file_name.c_str();
}

// A name of another kind gives QV_NONE as well, because its module slot was never filled.
uint32_t get_module_id_pli_dyn_sytb(const pli_dyn_sytb *table, const char *name)
{
    uint32_t id = name_id(table, name);
    return id == QV_NONE ? QV_NONE : table->module_of_name[id];
}

const char *get_module_name_pli_dyn_sytb(const pli_dyn_sytb *table, uint32_t module_index)
{
    if (table == nullptr || module_index >= table->modules.size())
        return nullptr;
    return table->modules[module_index].name.c_str();
}

// Built-in classes give nullptr, as only added classes have an entry here.
const char *get_class_name_pli_dyn_sytb(uint32_t class_id, const pli_dyn_sytb *table)
{
    const dyn_sytb_class *c = class_at(table, class_id);
    return c == nullptr ? nullptr : c->name.c_str();
}

// Pre-declared functions have their own list, so clearing it leaves the name hash and the real
// functions alone.
void clear_pre_declared_functions_pli_dyn_sytb(pli_dyn_sytb *table)
{
    if (table != nullptr)
        table->pre_declared.clear();
}

// The id is chosen by the caller and handed back on success; QV_NONE reports a missing name or one
// already pre-declared. The name is not checked against the name hash, so the real function can
// still be added under it.
uint32_t add_pre_declared_function_pli_dyn_sytb(pli_dyn_sytb *table, const char *name, uint32_t id, int32_t v1,
                                                int32_t v2, int32_t argument_count, const int32_t *list1,
                                                const int32_t *list2)
{
    if (table == nullptr || name == nullptr || get_pre_declared_function_id_pli_dyn_sytb(table, name) != QV_NONE)
        return QV_NONE;
    dyn_sytb_pre_declared p;
    p.name = name;
    p.id = id;
    p.value1 = v1;
    p.value2 = v2;
    p.argument_count = argument_count;
    p.list1 = list_of(list1, argument_count);
    p.list2 = list_of(list2, argument_count);
    table->pre_declared.push_back(std::move(p));
    return id;
}

// Returns the id stored with the name, not the position in the list.
uint32_t get_pre_declared_function_id_pli_dyn_sytb(const pli_dyn_sytb *table, const char *name)
{
    if (table == nullptr || name == nullptr)
        return QV_NONE;
    for (const dyn_sytb_pre_declared &p : table->pre_declared)
        if (p.name == name)
            return p.id;
    return QV_NONE;
}

// Applies to the entry added last, so it belongs right after a successful add. After a refused add
// the last entry is still the earlier function, which would be changed instead. With which equal
// to 0 only the line is set and value2 is ignored.
int add_line_nb_pre_declared_function_pli_dyn_sytb(pli_dyn_sytb *table, int which, int32_t value, int32_t value2)
{
    if (table == nullptr || table->pre_declared.empty())
        return 0;
    dyn_sytb_pre_declared &p = table->pre_declared.back();
    if (which == 0) {
        p.line = value;
    } else {
        p.value3 = value;
        p.value4 = value2;
    }
    return 1;
}

// Works on the last entry too. Only the pointer is kept, so the token must outlive its use through
// the table.
int add_token_pre_declared_func_pli_dyn_sytb(pli_dyn_sytb *table, const void *token)
{
    if (table == nullptr || table->pre_declared.empty())
        return 0;
    table->pre_declared.back().token = token;
    return 1;
}
