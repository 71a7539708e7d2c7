// The stored rule-script symbol table from outside bytes: what reads is asked through its
// lookups and written again. Seeds: the writer's record of an empty table and of one using
// every section (variable, array, functions, classes with member variables and arrays, an
// external class, predicates, a fact, a pattern, a module), and the latter cut in half.
#include <cstdio>
#include <string>

#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "qvkowa/pli/pli_sytb.h"
#include "qvstd/d_strings.h"
#include "qvstd/pcre_matcher.h"
#include "qvstd/qv_diag.h"

using qv_fuzz::bytes_written;

namespace {

// Ids returned by one call feed later ones, so the order matters: f must exist before its code
// position and the trigger are set, and c before its members and method. The caller owns the
// returned table.
pli_dyn_sytb *sample()
{
    pli_dyn_sytb *t = init_pli_dyn_sytb();
    if (t == nullptr)
        return nullptr;
    add_variable_pli_dyn_sytb(t, "count", 1, 4, 0);
    // The 2 passed before dims is the number of dimensions, so it has to match this initializer: a
    // 3 by 5 grid.
    const int32_t dims[] = {3, 5};
    add_array_pli_dyn_sytb(t, 7, "grid", 11, 12, 13, 14, 2, dims);
    uint32_t f = 0, c = 0, m = 0, p = 0;
    const int32_t sizes[] = {4, 8}, types[] = {1, 2};
    add_function_pli_dyn_sytb(&f, t, 0, "add", 4, 1, 2, sizes, types);
    set_function_start_code_pos_pli_dyn_sytb(t, f, 40, 16);
    add_class_pli_dyn_sytb(&c, t, 0, "point");
    int32_t offset = 0;
    add_class_variable_pli_dyn_sytb(&offset, t, c, "x", 1, 4);
    const int32_t member_dims[] = {2};
    add_class_array_pli_dyn_sytb(&offset, t, c, 1, 4, 2, 1, member_dims, "pair");
    // A method is first added as an ordinary function under the dotted name, then tied to the
    // class through the two ids c and m.
    add_function_pli_dyn_sytb(&m, t, 0, "point.move", 0, static_cast<int32_t>(PLI_SYTB_NONE), 0, nullptr, nullptr);
    add_method_pli_dyn_sytb(t, c, m);
    add_external_ref_class_pli_dyn_sytb(t, "outside");
    const char *args[] = {"who", "what"};
    add_predicate_pli_dyn_sytb(&p, t, "likes", 2, args);
    set_trigger_pli_dyn_sytb(t, "likes", f);
    add_fact_pli_dyn_sytb(t, "f1", "likes");
    // If the pattern does not compile, the table is still returned, only without its regex
    // section.
    if (pcre_matcher *matcher = init_pcre_matcher("a(b+)c")) {
        add_regex_pli_dyn_sytb(t, "a(b+)c", matcher);
        free_pcre_matcher(matcher);
    }
    add_module_info_pli_dyn_sytb(t, "util", "util.pli", nullptr);
    return t;
}

// Only the static form can be written, so the dynamic table is converted first and the temporary
// freed here; d stays with the caller. An empty string means the conversion failed.
std::string record_of(const pli_dyn_sytb *d)
{
    pli_sytb *t = make_static_pli_dyn_sytb(d);
    if (t == nullptr)
        return {};
    std::string bytes = bytes_written([t](FILE *f) { return write_pli_sytb(f, t) == 1; });
    free_pli_sytb(t);
    return bytes;
}

void quiet_sink(uint32_t, const char *, size_t) {}

void exercise(pli_sytb *t)
{
    // Scratch space for out parameters: later calls overwrite the same slots, and no value is
    // checked, since the lookups only have to survive the table.
    int32_t a[8] = {0}, dims[64] = {0};
    uint8_t flag = 0, kind = 0;
    // Each name is put to every kind of lookup, so misses are covered as well as hits: "grid" is
    // also asked for as a function, and "x" is a class member, not a variable of its own.
    for (const char *name : {"count", "grid", "add", "point", "outside", "util", "likes", "x"}) {
        get_variable_pli_sytb(&a[0], &a[1], &a[2], name, t);
        int32_t n = 0;
        get_array_pli_sytb(&a[0], &a[1], &a[2], &a[3], &n, nullptr, &flag, name, t);
        get_function_info_by_name_pli_sytb(&a[0], &a[1], &a[2], &a[3], &kind, &a[4], nullptr, nullptr, name, t);
        // The id goes on unchecked, so the member lookups below also run with the answer for a
        // name that is no class, such as "count".
        uint32_t c = get_class_id_pli_sytb(name, &flag, t);
        get_class_size_by_name_pli_sytb(name, t);
        uint32_t position = 0;
        get_class_variable_info_pli_sytb(&position, &a[0], &a[1], &a[2], "x", c, t);
        get_class_array_info_pli_sytb(&position, &a[0], &flag, &a[1], &a[2], &a[3], nullptr, "pair", c, t);
        get_type_id_from_class_id_pli_sytb(c, t);
        get_predicate_id_pli_sytb(&a[0], name, t);
        get_fact_predicate_pli_sytb(name, t);
        get_module_pointer_pli_sytb(t, name);
    }
    // The ids are not limited by the table's own counts. The full sample adds two functions and
    // one predicate, so some of these eight ids must name nothing.
    for (uint32_t i = 0; i < 8; i++) {
        get_function_name_pli_sytb(i, t);
        get_class_id_from_type_id_pli_sytb(i, t);
        int32_t size = 0, members = 0, methods = 0;
        get_class_info_pli_sytb(&size, &flag, &members, &methods, i, t);
        get_predicate_name_pli_sytb(i, t);
        get_predicate_arg_id_pli_sytb(i, "who", t);
        get_trigger_pli_sytb(i, t);
        get_regex_code_pli_sytb(t, i);
        // The caller owns this array and frees it at once; a null result would be harmless to
        // delete[].
        delete[] get_regex_ovector_pli_sytb(t, i);
    }
    (void)dims;
    // The sink is shared state, so it is saved and put back around the one lookup that runs
    // silenced.
    qv_diag_sink previous = get_qv_diag_sink();
    set_qv_diag_sink(quiet_sink);
    get_regex_id_pli_sytb(t, "a(b+)c");
    set_qv_diag_sink(previous);
    bytes_written([t](FILE *f) { return write_pli_sytb(f, t) == 1; });
}

}  // namespace

QV_FUZZ_TARGET(pli_sytb)
{
    qv_fuzz::MemFile in(data, size);
    if (in.get() == nullptr)
        return 0;
    if (pli_sytb *t = read_pli_sytb(in.get())) {
        exercise(t);
        free_pli_sytb(t);
    }
    return 0;
}

QV_FUZZ_SEEDS(pli_sytb)
{
    pli_dyn_sytb *empty = init_pli_dyn_sytb();
    sink.add(record_of(empty));
    free_pli_dyn_sytb(empty);
    pli_dyn_sytb *full = sample();
    const std::string bytes = record_of(full);
    free_pli_dyn_sytb(full);
    sink.add(bytes);
    sink.add(bytes.substr(0, bytes.size() / 2));
}
