// Fact engines from outside bytes. The first byte chooses the stream record (read_lei), a
// file with its header (load_lei), or an engine set's partial record read over a fixed base
// engine (read_partial_lei_set). What reads is asked for its tokenizer and alphabets, its
// rule outputs, and written again. Seeds: the writer's record of a small engine with
// rules, sentence tokenizer, database, finite-state rules, history and light concepts, that
// record cut in half, its file, an empty engine, and a set of two members.
#include <cstdio>
#include <string>

#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "qvfs/algo/at_l13_dict.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvfs/core/fso.h"
#include "qvfs/repr/at_l13.h"
#include "qvfs/repr/at_l13_fso.h"
#include "qvltk/qvltk_kinds.h"
#include "qvltk/sentence_tkzo.h"
#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvstd/file_cookies.h"
#include "qvtcat/lei/lei_d.h"
#include "qvtcat/light_concepts/light_concepts.h"
#include "qvtcat/light_concepts/light_concepts_build.h"
#include "qvtcat/ssem_db/ssem_db.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/qvtkzo_kinds.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/alph_o.h"
#include "zade/hash_alph.h"
#include "zade/hash_string.h"

using qv_fuzz::bytes_written;
using qv_fuzz::selected;

namespace {

// Run by both the target and the seed maker before any part is built, written or read. The target
// repeats it on every input, so registering must bear repetition.
void register_kinds()
{
    register_qvtkzo_kinds();
    register_qvfs_kinds();
    register_qvltk_kinds();
}

tokenizer_o *word_tokenizer()
{
    return charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize("[A-Za-z0-9]"));
}

// A one-band automaton of the words, one use held by the caller.
fso *words_fso(std::initializer_list<const char *> words)
{
    at_l13_stack *stack = init_at_l13_stack();
    if (stack == nullptr)
        return nullptr;
    for (const char *w : words)
        add_word_at_l13_stack(stack, w, 1, 0);
    at_l13 *a = at_l13_stack_to_at_l13(stack);
    // The stack is removed before the automaton is converted; this use keeps the automaton alive
    // through that removal.
    if (a != nullptr)
        a->count++;
    rm_at_l13_stack(stack, 0);
    if (a == nullptr)
        return nullptr;
    // Takes back the temporary use without freeing, so the conversion receives the automaton with
    // the count it was made with.
    a->count--;
    fso *f = at_l13_to_fsobject(a);
    // Set to one here, so callers store the result in a field without adding a use.
    if (f != nullptr)
        f->count = 1;
    return f;
}

// The block comes from qv_alloc so that an engine can own it. Null means memory ran out; sample
// tests its six arrays together at the end instead of one by one.
uint32_t *array_of(std::initializer_list<uint32_t> values)
{
    auto *a = static_cast<uint32_t *>(qv_alloc(values.size() * sizeof(uint32_t)));
    if (a != nullptr)
        std::copy(values.begin(), values.end(), a);
    return a;
}

lei_fst_rules *fst_rules()
{
    lei_fst_rules *r = init_lei_fst_rules();
    if (r == nullptr)
        return nullptr;
    r->automaton = words_fso({"he", "she"});
    r->nb_outputs = 2;
    // Two output letters: letter 0 gives concept 3 at position 0 and letter 1 concept 4 at
    // position 1, both with predicate letter 7 and predicate 0.
    for (uint32_t letter = 0; letter < 2; letter++) {
        set_at_dl_tab(r->out_concepts, letter, static_cast<int32_t>(letter + 3));
        set_at_dl_tab(r->out_positions, letter, static_cast<int32_t>(letter));
        set_at_dl_tab(r->out_predicate_letters, letter, 7);
        set_at_dl_tab(r->out_predicates, letter, 0);
    }
    // Returned with its one use already counted, unlike the parts sample makes itself and counts
    // as it attaches them.
    r->count = 1;
    return r;
}

light_concepts *lights()
{
    light_concepts_builder *b = init_light_concepts_builder();
    light_concepts_builder_engine *e = init_light_concepts_builder_engine();
    tokenizer_o *tk = word_tokenizer();
    light_concepts *lc = nullptr;
    // The builder takes the tokenizer over once it is set, so only the path that never sets it
    // releases it here.
    if (b != nullptr && e != nullptr && tk != nullptr) {
        set_tkzo_light_concepts_builder(b, tk);
        add_classifier_entry_light_concepts_builder(b, "CITY", "New York");
        lc = build_from_builder_light_concepts(b, e);
    } else {
        rm_tokenizer_o(tk, 0);
    }
    rm_light_concepts_builder_engine(e, 0);
    rm_light_concepts_builder(b, 0);
    if (lc != nullptr)
        lc->count++;
    return lc;
}

// Returns an engine to which no use has been added: each caller that keeps it counts its own.
// Optional parts may stay null when memory runs out, but the rule arrays and the rule automaton
// must all be there.
lei *sample()
{
    lei *e = init_lei();
    if (e == nullptr)
        return nullptr;
    if ((e->tokenizer = word_tokenizer()) != nullptr)
        add_count_tokenizer_o(e->tokenizer);
    if (tokenizer_o *words = word_tokenizer(); words != nullptr && (e->sentence_tokenizer = build_sentence_tkzo(words)))
        e->sentence_tokenizer->count++;
    if (hash_string *names = init_hash_string(16, 1)) {
        set_id_mapping_hash_string(names);
        if ((e->alphabet = hash_string_to_alph_o(names)) != nullptr) {
            e->alphabet->type = ALPH_DICTIONARY;
            inAddString_alph_o(e->alphabet, "WORD");
            add_count_alph_o(e->alphabet);
        }
    }
    e->nb_rules = 2;
    // Each rule is followed by one end mark, which its length leaves out. Rule 0 starts at 0 with
    // length 1 and ends at slot 1; rule 1 starts at 2 with length 2 and ends at slot 4, which
    // makes 2 + 3 = 5 elements. The starts, lengths and element count must change together.
    e->rule_starts = array_of({0, 2});
    e->rule_lengths = array_of({1, 2});
    e->nb_elements = 5;
    e->element_inputs = array_of({5, QV_END_OF_LIST, 6, 7, QV_END_OF_LIST});
    // Only the first element of rule 1, in slot 2, has an output; the end marks' slots are filled
    // too, since all element arrays run in parallel.
    e->element_outputs = array_of({QV_NONE, QV_NONE, 1, QV_NONE, QV_NONE});
    e->element_ops = array_of({0, 0, 1, 2, 0});
    e->element_weights = array_of({1, 0, 3, 4, 0});
    e->rule_fso = words_fso({"ab", "b"});
    if ((e->ssem_db = init_ssem_db()) != nullptr) {
        // The concepts are added first because the predicate refers to them by the ids returned,
        // PERSON as argument 0 and COMP as argument 1.
        const uint32_t args[2] = {add_concept_ssem_db(e->ssem_db, "PERSON"), add_concept_ssem_db(e->ssem_db, "COMP")};
        add_predicate_ssem_db(e->ssem_db, "works_for", 2, args);
        e->ssem_db->count++;
    }
    e->fst_rules = fst_rules();
    if ((e->history = init_lei_history()) != nullptr) {
        e->history->count++;
        if ((e->history->nh_history = init_lei_nh_history()) != nullptr) {
            e->history->nh_history->count++;
            // A second rule set is built instead of sharing the engine's, as each comes with a
            // single use for a single owner.
            e->history->nh_history->nh_rules = fst_rules();
        }
    }
    e->light_concepts = lights();
    // A rule array lost to memory leaves no engine to write.
    if (e->rule_starts == nullptr || e->rule_lengths == nullptr || e->element_inputs == nullptr ||
        e->element_outputs == nullptr || e->element_ops == nullptr || e->element_weights == nullptr ||
        e->rule_fso == nullptr) {
        rm_lei(e, 0);
        return nullptr;
    }
    return e;
}

// What reads must answer its getters and write again.
void exercise(lei *e)
{
    // The answers are dropped; the calls are made for the reads they do on whatever the record
    // left in the engine.
    get_tkzo_lei(e);
    get_alph_lei(e);
    has_taggger_lei(e);
    get_hntagger_lei(e);
    get_ssemdb_lei(e, 0);
    get_ssemdb_lei(e, 1);
    if (e->fst_rules != nullptr) {
        uint32_t c = 0, p = 0, pl = 0, pid = 0;
        // Asks for letters 0 to 3 although the sample defines only 0 and 1, so letters without an
        // output are looked up as well.
        for (uint32_t letter = 0; letter < 4; letter++)
            get_output_info_lei_fst_rules(&c, &p, &pl, &pid, letter, e->fst_rules);
    }
    // Every rule's elements are read as matching walks them; the sanitizer checks the reads.
    volatile uint32_t sum = 0;
    // For the sample this reads slots 0, 2 and 3 and passes over the end marks. The indices come
    // straight from the record, so they hold only if the reader checked starts and lengths against
    // the element count. The volatile sum keeps the reads from being dropped.
    for (uint32_t r = 0; r < e->nb_rules; r++)
        for (uint32_t i = 0; i < e->rule_lengths[r]; i++)
            sum = sum + e->element_inputs[e->rule_starts[r] + i] + e->element_ops[e->rule_starts[r] + i];
    FILE *out = tmpfile();
    if (out != nullptr) {
        // A member of a set is written in the partial form, the counterpart of
        // read_partial_lei_set; an engine on its own is written whole.
        if (e->set != nullptr)
            write_partial_lei_set(out, e);
        else
            write_lei(out, e);
        p_fclose(out);
    }
}

}  // namespace

QV_FUZZ_TARGET(lei)
{
    register_kinds();
    qv_fuzz::Selected s;
    // The choice is one of 0, 1 and 2, the same numbers the seeds pass to selected.
    if (!qv_fuzz::select_reader(data, size, 3, &s))
        return 0;
    lei *e = nullptr;
    if (s.which == 2) {
        // The partial record is read over a base from sample, the same maker the seeds' set starts
        // from, so that seed fits it.
        lei *base = sample();
        if (base == nullptr)
            return 0;
        base->count++;
        qv_fuzz::MemFile in(s.data, s.size);
        e = read_partial_lei_set(base, in.get());
        // Gives up only the use added above. The engine read is exercised after this, so it must
        // hold the base by itself.
        rm_lei(base, 0);
    } else {
        e = qv_fuzz::read_stream_or_file(
            s, [](FILE *in) { return read_lei(in); }, [](const char *path) { return load_lei(path); });
    }
    if (e != nullptr) {
        exercise(e);
        rm_lei(e, 0);
    }
    return 0;
}

QV_FUZZ_SEEDS(lei)
{
    register_kinds();
    lei *e = sample();
    if (e == nullptr)
        return;
    e->count = 1;   // the seeds' use, kept while the set holds another
    const std::string record = bytes_written([e](FILE *f) { return write_lei(f, e) == 1; });
    sink.add(selected(0, record));
    // A record that breaks off midway takes the reader through its failure path, where the parts
    // already read have to be released.
    sink.add(selected(0, record.substr(0, record.size() / 2)));
    sink.add(selected(1, bytes_written([e](FILE *f) { return savef_lei(f, e) == 1; })));
    // Has no rules and no parts, so the getters meet null fields and the rule loops do not run.
    if (lei *empty = init_lei()) {
        sink.add(selected(0, bytes_written([empty](FILE *f) { return write_lei(f, empty) == 1; })));
        rm_lei(empty, 0);
    }
    if (lei *set = build_lei_set_from_lei(e)) {
        lei *second = sample();
        // The member count becomes 2 only after slot 1 is filled, so the set never counts an empty
        // slot. If storing fails, the second engine has no owner and is removed here, and the seed
        // is written from the set as it was built.
        if (second != nullptr && call_set_at_dp_tab(set->set->members, 1, second) != nullptr) {
            second->count++;
            set->set->nb_members = 2;
        } else {
            rm_lei(second, 0);
        }
        sink.add(selected(2, bytes_written([set](FILE *f) { return write_partial_lei_set(f, set) == 1; })));
        rm_lei(set, 0);
    }
    rm_lei(e, 0);
}
