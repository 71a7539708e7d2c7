// Compiled rule sets from outside bytes: the first byte chooses the stream record (read_li)
// or a file (load_li); what reads is asked through its accessors and written again. Seeds:
// the writer's record of a small set at the newest and an old version, the newest cut in
// half, its file with the header, and a set carrying two programs.
#include <cstdio>
#include <string>

#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "qvfs/core/fso.h"
#include "qvfs/repr/at_l44.h"
#include "qvfs/repr/at_l44_fso.h"
#include "qvkowa/li/li.h"
#include "qvkowa/li/li_context.h"
#include "qvkowa/li/li_file.h"
#include "qvkowa/li/li_trigset.h"
#include "qvkowa/li_classifier/li_classifier.h"
#include "qvkowa/pli/pli_prog.h"
#include "qvkowa/tests/li_test_support.h"
#include "qvkowa/tests/pli_test_support.h"
#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/static_d_strings.h"
#include "qvtkzo/qvtkzo_kinds.h"
#include "zade/hash_string.h"
#include "zade/static_hash_string.h"
#include "zade/zade_kinds.h"

using qv_fuzz::bytes_written;
using qv_fuzz::selected;

namespace {

// Reads a compiled set from a record or a file, asks it through its accessors, writes it back and
// removes it. A set that does not read comes back null and ends the run without further calls. The
// seeds come from one hand-built set: sample() makes it with names, one level and one classifier,
// and add_programs() later extends the same object. The loops here run up to and including each
// count, so with 2 concepts the indexes are 0, 1 and 2, and an accessor must cope with an index
// equal to the count.
void exercise(const li *set)
{
    d_string *s = init_d_string(16);
    for (uint32_t i = 0; i <= get_nb_concepts_li(set); i++)
        get_ith_concept_name_li(s, i, set);
    for (uint32_t i = 0; i <= get_nb_predicates_li(set); i++)
        get_ith_predicate_name_li(s, i, set);
    for (uint32_t i = 0; i <= set->nb_field_names; i++)
        get_ith_fieldname_li(i, set);
    for (const char *name : {"PERSON", "CITY", ""})
        get_fullpath_name_li(s, name, set);
    get_tkzo_li(set);
    get_mapped_concept_id_li(1, set);
    li_context *options = init_li_context();
    add_ignore_fields_li_context(options, set, nullptr);
    rm_li_context(options, 0);
    free_d_string(s);
    bytes_written([set](FILE *f) { return write_li(f, set) == 1; });
}

li *sample()
{
    li *set = li_test::set_with_names({"PERSON", "CITY"});
    li_test::set_field_names(set, {"title", "default_fields:title", "meta,,script"}, 1, 2);
    at_l44 *a = init_at_l44(2);
    // Both states must exist before they are named by number: state 1 gets type 1, and one
    // transition carrying 70 joins 0 and 1.
    add_state_at_l44(a);
    add_state_at_l44(a);
    set_type_at_l44(a, 1, 1);
    add_tr_at_l44_ordered(a, 0, 70, 1);
    fso *f = at_l44_to_fsobject(a);
    set->nb_levels = 1;
    // One slot more than nb_levels says; only slot 0 is filled. The extension classifiers below
    // are laid out the same way.
    set->levels = static_cast<li_trigset **>(qv_alloc0(2 * sizeof(li_trigset *)));
    set->levels[0] = build_from_fso_li_trigset(f);
    free_fso_surface(&f);
    // Freed last, once f has been made from it and the trigset from f.
    free_at_l44(a);
    set->nb_extension_classifiers = 1;
    set->extension_classifiers = static_cast<li_classifier **>(qv_alloc0(2 * sizeof(li_classifier *)));
    set->extension_classifiers[0] = init_li_classifier();
    return set;
}

// The programs' block: their names, the name index and each program record.
void add_programs(li *set)
{
    // The order here is a contract: a name's position, its value in the index and its slot in
    // programs must agree, so "main.pli" is 0 in all three and "empty.pli" is 1.
    d_strings *names = init_d_strings(4);
    d_strings_add_str(names, "main.pli");
    d_strings_add_str(names, "empty.pli");
    set->program_names = d_strings_to_static_d_strings(2, names);
    rm_d_strings(names, 0);
    hash_string *index = init_hash_string(4, 0);
    add_elt_hash_string(index, "main.pli", 0);
    add_elt_hash_string(index, "empty.pli", 1);
    // The set keeps the static form; the working table is dropped right after the conversion, as
    // the name list was above.
    set->program_index = hash_string_to_static_hash_string(index);
    free_hash_string(index);
    set->nb_programs = 2;
    set->programs = static_cast<pli_prog **>(qv_alloc0(2 * sizeof(pli_prog *)));
    set->programs[0] = pli_test::sample_prog();
    set->programs[1] = pli_test::empty_prog();
}

}  // namespace

QV_FUZZ_TARGET(li)
{
    // Kinds are registered ahead of the read here, and ahead of building the sample in the seeds.
    register_zade_kinds();
    register_qvtkzo_kinds();
    qv_fuzz::Selected s;
    if (!qv_fuzz::select_reader(data, size, 2, &s))
        return 0;
    li *set = qv_fuzz::read_stream_or_file(
        s, [](FILE *in) { return read_li(in); }, [](const char *path) { return load_li(path); });
    if (set != nullptr) {
        exercise(set);
        rm_li(set, 0);
    }
    return 0;
}

QV_FUZZ_SEEDS(li)
{
    register_zade_kinds();
    register_qvtkzo_kinds();
    li *set = sample();
    // Kept in a variable so that the whole seed and the half seed come from the same bytes.
    const std::string record = bytes_written([set](FILE *f) { return write_version_li(f, set, 15) == 1; });
    sink.add(selected(0, record));
    sink.add(selected(0, record.substr(0, record.size() / 2)));
    sink.add(selected(0, bytes_written([set](FILE *f) { return write_version_li(f, set, 6) == 1; })));
    sink.add(selected(1, bytes_written([set](FILE *f) { return savef_li(f, set) == 1; })));
    // Has to come after the seeds above, which are records of the set without programs. Only the
    // last seed carries the two programs.
    add_programs(set);
    sink.add(selected(0, bytes_written([set](FILE *f) { return write_version_li(f, set, 15) == 1; })));
    // The only release of the set: the levels, classifiers and programs attached to it are not
    // freed separately here.
    rm_li(set, 0);
}
