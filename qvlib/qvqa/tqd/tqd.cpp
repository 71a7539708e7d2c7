// tqd: the mapping-data record, its assembly from parts, the per-worker engine and trace,
// and the Boolean builder over a substituted query-string template. Files: tqd_file.cpp;
// configuration: tqd_config.cpp.
#include "qvqa/tqd/tqd.h"

#include <new>

#include "qvcl/classifier.h"
#include "qvfs/core/fso.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/d_tabs.h"
#include "qvstd/qv_defs.h"
#include "qvtcat/lei/lei_d.h"
#include "qvtcat/lei/lei_result.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/dt_engine.h"
#include "zade/hash_string.h"
#include "zade/static_hash_string.h"
#include "zade/stree.h"

namespace {

// A frozen copy holding one use, or null when no memory.
static_hash_string *freeze(const hash_string *map)
{
    // The use count is set by hand because the tables are later given back through
    // rm_static_hash_string, which works on uses. The source map stays the caller's and can be
    // freed straight after, as set_tqd_fso_mapping does with its index.
    static_hash_string *frozen = hash_string_to_static_hash_string(map);
    if (frozen != nullptr)
        frozen->count = 1;
    return frozen;
}

// Each automaton is released under its own owner tag, read from the object, so the record needs no
// note of who owns it.
void release_templates(tqd *data)
{
    if (data->templates == nullptr)
        return;
    for (int32_t k = 0; k < data->nb_templates; k++)
        if (fso *f = static_cast<fso *>(get_at_dp_tab(data->templates, static_cast<uint32_t>(k))))
            if (f->slots.rmO != nullptr)
                f->slots.rmO(f, f->owner);
    // The pointers stay in the table; only this zero takes them out of reach, since every reader
    // goes by nb_templates. The table itself is kept for refilling, and rm_tqd frees it
    // separately.
    data->nb_templates = 0;
}

// Nulling the pointer lets a setter store a new table at once and makes a second call harmless.
void release_table(static_hash_string **table)
{
    if (*table != nullptr)
        rm_static_hash_string(*table, (*table)->owner);
    *table = nullptr;
}

// True for an empty word as well, since the loop finds nothing to refuse; add_run then turns an
// empty token into "_". A digit or an underscore makes it false, so "A4" counts as an ordinary
// word.
bool only_capitals(const std::string &word)
{
    for (char c : word)
        if (c < 'A' || c > 'Z')
            return false;
    return true;
}

// One token run of the Boolean builder: each token a new entry, concept terms marked.
void add_run(qql_query *query, const std::string &run, tokenizer_o *tokenizer, size_t *entry)
{
    // All words are gathered before any is stored, so both ways of splitting share the
    // normalisation below. They are copied as strings because the held token goes away at the end
    // of its block.
    std::vector<std::string> words;
    if (tokenizer != nullptr) {
        held_token held(tokenizer);
        if (held.get() == nullptr)
            return;
        for (const token *t = first_token_tokenizer_o(tokenizer, held.get(), run.c_str()); t != nullptr;
             t = next_token_tokenizer_o(tokenizer, held.get(), run.c_str()))
            words.emplace_back(get_buff_d_string(t->text));
    } else {
        // Without a tokenizer, blanks alone separate words.
        std::string word;
        // The added blank flushes the last word: without it "new york" would yield only "new".
        for (char c : run + " ") {
            if (c != ' ' && c != '\t') {
                word += c;
            } else if (!word.empty()) {
                words.push_back(word);
                word.clear();
            }
        }
    }
    for (std::string &word : words) {
        // "PERSON" becomes "PERSON_", while "Paris" becomes "paris". Only A to Z is lowered, so
        // bytes of accented letters pass unchanged.
        if (only_capitals(word)) {
            word += '_';
        } else {
            for (char &c : word)
                if (c >= 'A' && c <= 'Z')
                    c = static_cast<char>(c - 'A' + 'a');
        }
        // The entry number can be beyond the end by more than one after "&", so the vector grows
        // up to it and the entries in between are left empty.
        if (query->norm_bool.size() <= *entry)
            query->norm_bool.resize(*entry + 1);
        query->norm_bool[*entry].push_back(word);
        // The word has at least one character here, because an empty token has just become "_", so
        // back() has something to read. Alternatives inside a group do not pass through this
        // function and thus never join the concept types.
        if (word.back() == '_' && query->concept_set_given != 0 && query->all_concept_types != 0)
            query->concept_types.push_back(word);
        // Leaves the number one past the last word stored, which the caller carries on from.
        ++*entry;
    }
}

}  // namespace

// ---------------------------------------------------------------- life cycle

tqd *init_tqd()
{
    // The zeroed memory matters: owner 0, count 0 and null parts are what rm_tqd(data, 0) relies
    // on when assembly stops halfway.
    auto *data = static_cast<tqd *>(qv_alloc0(sizeof(tqd)));
    if (data == nullptr)
        return nullptr;
    data->templates = init_dp_tab(TQD_TEMPLATE_ROOM);
    if (data->templates == nullptr) {
        qv_free(data);
        return nullptr;
    }
    return data;
}

void rm_tqd(tqd *data, int32_t owner)
{
    // A wrong owner changes nothing at all, not even the use count.
    if (data == nullptr || data->owner != owner)
        return;
    // A router that took a use keeps the data its host has let go.
    if (data->count >= 2) {
        data->count--;
        return;
    }
    // Reached with a count of 0 or 1, so a record whose count was never raised is freed by the
    // first call. With a count of 2, the first call leaves 1 and the second frees.
    release_table(&data->query_strings);
    release_table(&data->constraints);
    if (data->question_lei != nullptr)
        rm_lei(data->question_lei, data->question_lei->owner);
    // Must come before the table is freed, since the automata are found through it.
    release_templates(data);
    free_dp_tab(data->templates);
    release_table(&data->template_index);
    if (data->concept_tree != nullptr)
        rm_stree(data->concept_tree, 0);
    free_hash_string(data->concept_names);
    qv_free(data);
}

void add_use_tqd(tqd *data)
{
    if (data != nullptr)
        data->count++;
}

// ---------------------------------------------------------------- assembly

int set_tqd_lei(tqd *data, lei *engine)
{
    if (data == nullptr || engine == nullptr)
        return 1;
    // The new use is taken before the old one is dropped, so setting the engine already held
    // cannot free it in between.
    engine->count++;
    if (data->question_lei != nullptr)
        rm_lei(data->question_lei, data->question_lei->owner);
    data->question_lei = engine;
    return 1;
}

int set_tqd_question_to_query_mapping(tqd *data, const hash_string *map)
{
    // Freezing comes before the old table is released, so a failure leaves the record as it was. A
    // null record or map also gives 0.
    static_hash_string *frozen = data != nullptr && map != nullptr ? freeze(map) : nullptr;
    if (frozen == nullptr)
        return 0;
    release_table(&data->query_strings);
    data->query_strings = frozen;
    return 1;
}

int set_tqd_question_to_constraint_mapping(tqd *data, const hash_string *map)
{
    static_hash_string *frozen = data != nullptr && map != nullptr ? freeze(map) : nullptr;
    if (frozen == nullptr)
        return 0;
    release_table(&data->constraints);
    data->constraints = frozen;
    return 1;
}

int set_tqd_fso_mapping(tqd *data, const char *const *names, fso *const *automata, int32_t n)
{
    if (data == nullptr || n < 0)
        return 0;
    // Sized at two places per name plus one, so n of 0 still asks for a table of size 1.
    hash_string *index = init_hash_string(static_cast<uint32_t>(n) * 2 + 1, 0);
    if (index == nullptr)
        return 0;
    for (int32_t k = 0; k < n; k++)
        if (add_elt_hash_string(index, names[k], static_cast<uint32_t>(k)) == HASH_STRING_ADD_FAILED) {
            free_hash_string(index);
            return 0;
        }
    static_hash_string *frozen = freeze(index);
    free_hash_string(index);
    if (frozen == nullptr)
        return 0;
    // From here the old templates are gone; everything that could fail while building the index
    // has been done beforehand.
    release_templates(data);
    for (int32_t k = 0; k < n; k++) {
        if (automata[k] == nullptr || call_set_at_dp_tab(data->templates, static_cast<uint32_t>(k), automata[k]) == nullptr) {
            // The templates stored so far stay counted, so that rm_tqd gives them back.
            rm_static_hash_string(frozen, 0);
            return 0;
        }
        // The use is taken only once the automaton is stored, and the count rises with it, so
        // release_templates gives back exactly the uses taken. For example, a failure at k = 2
        // leaves nb_templates at 2, covering numbers 0 and 1.
        automata[k]->count++;
        data->nb_templates = k + 1;
    }
    release_table(&data->template_index);
    data->template_index = frozen;
    return 1;
}

int set_tqd_concept_tree(tqd *data, const char *const *paths, int32_t n_paths)
{
    if (data == nullptr)
        return 0;
    // An existing tree is emptied and reused, so the paths replace the former ones instead of
    // adding to them. Null and empty paths are skipped; a path that cannot be added stops the work
    // with the earlier ones already in the tree.
    if (data->concept_tree != nullptr)
        clear_stree(data->concept_tree);
    else if ((data->concept_tree = init_stree()) == nullptr)
        return 0;
    for (int32_t k = 0; k < n_paths; k++)
        if (paths[k] != nullptr && paths[k][0] != 0 && add_path_stree(data->concept_tree, paths[k]) == QV_NONE)
            return 0;
    return 1;
}

tqd *build_tqd_from_components(lei *engine, const hash_string *query_map, const hash_string *constraint_map,
                               const char *const *names, fso *const *automata, int32_t n,
                               const char *const *paths, int32_t n_paths)
{
    tqd *data = init_tqd();
    if (data == nullptr)
        return nullptr;
    // The result needs no test, as it is 1 in every case; a null engine simply leaves the record
    // without one.
    set_tqd_lei(data, engine);
    bool ok = set_tqd_question_to_query_mapping(data, query_map) == 1;
    if (ok && constraint_map != nullptr)
        ok = set_tqd_question_to_constraint_mapping(data, constraint_map) == 1;
    ok = ok && set_tqd_fso_mapping(data, names, automata, n) == 1;
    if (ok && n_paths != 0)
        ok = set_tqd_concept_tree(data, paths, n_paths) == 1;
    // The record still has owner 0 and a count of 0, so this call frees it at once, along with the
    // use taken of the engine and whatever parts were set.
    if (!ok) {
        rm_tqd(data, 0);
        return nullptr;
    }
    return data;
}

// ---------------------------------------------------------------- access

tokenizer_o *get_tokenizer_tqd(const tqd *data)
{
    return data != nullptr && data->question_lei != nullptr ? get_tkzo_lei(data->question_lei) : nullptr;
}

// Shared lookup behind both template getters. The output is emptied first, so a missing table,
// predicate or entry leaves no text from an earlier call; the return value tells an absent
// template from an empty one.
static int template_text(std::string *out, const char *predicate, const static_hash_string *table)
{
    out->clear();
    if (table == nullptr || predicate == nullptr)
        return 0;
    d_string *text = init_d_string(64);
    if (text == nullptr)
        return 0;
    const bool found = get_string_static_hash_string(text, predicate, table) != QV_NONE;
    if (found)
        out->assign(get_buff_d_string(text));
    free_d_string(text);
    return found ? 1 : 0;
}

int get_query_string_template_tqd(std::string *out, const char *predicate, const tqd *data)
{
    return template_text(out, predicate, data != nullptr ? data->query_strings : nullptr);
}

int get_constraint_template_tqd(std::string *out, const char *predicate, const tqd *data)
{
    return template_text(out, predicate, data != nullptr ? data->constraints : nullptr);
}

fso *get_template_tqd(const char *predicate, const tqd *data)
{
    if (data == nullptr || predicate == nullptr || data->template_index == nullptr)
        return nullptr;
    const uint32_t k = get_info_static_hash_string(predicate, data->template_index);
    // The number comes from the index while the automata sit in a separate table, so it is checked
    // against the count of templates actually held before it is used.
    if (k == QV_NONE || k >= static_cast<uint32_t>(data->nb_templates))
        return nullptr;
    return static_cast<fso *>(get_at_dp_tab(data->templates, k));
}

// ---------------------------------------------------------------- engine and trace

tqd_engine *init_tqd_engine()
{
    auto *engine = static_cast<tqd_engine *>(qv_alloc0(sizeof(tqd_engine)));
    if (engine == nullptr)
        return nullptr;
    engine->pool = init_dt_engine();
    engine->classifiers = init_classifier_engine();
    engine->facts = init_lei_result();
    engine->fact_scratch = init_lei_engine();
    engine->fact_options = init_lei_context(2);
    engine->trace = init_tqd_trace();
    // The parts are tested together after all have been tried; the zeroed owner and count let
    // rm_tqd_engine take down a partly built engine.
    if (engine->pool == nullptr || engine->classifiers == nullptr || engine->facts == nullptr ||
        engine->fact_scratch == nullptr || engine->fact_options == nullptr || engine->trace == nullptr) {
        rm_tqd_engine(engine, 0);
        return nullptr;
    }
    return engine;
}

void rm_tqd_engine(tqd_engine *engine, int32_t owner)
{
    if (engine == nullptr || engine->owner != owner)
        return;
    if (engine->count >= 2) {
        engine->count--;
        return;
    }
    rm_dt_engine(engine->pool, 0);
    rm_classifier_engine(engine->classifiers, 0);
    rm_lei_result(engine->facts, 0);
    // The scratch is released together with the fact engine it served, so used_lei must still
    // point to a live engine at this moment.
    if (engine->fact_scratch != nullptr)
        rm_lei_engine(engine->fact_scratch, engine->used_lei, 0);
    rm_lei_context(engine->fact_options, 0);
    if (engine->scratch != nullptr && engine->scratch->slots.rmO != nullptr)
        engine->scratch->slots.rmO(engine->scratch, engine->scratch->owner);
    rm_tqd_trace(engine->trace);
    qv_free(engine);
}

tqd_trace *init_tqd_trace()
{
    return new (std::nothrow) tqd_trace;
}

void rm_tqd_trace(tqd_trace *trace)
{
    delete trace;
}

void clear_tqd_trace(tqd_trace *trace)
{
    if (trace == nullptr)
        return;
    trace->query_string.clear();
    trace->fsq.clear();
}

const char *get_query_string_tqd_trace(const tqd_trace *trace)
{
    return trace != nullptr ? trace->query_string.c_str() : "";
}

const char *get_fsq_tqd_trace(const tqd_trace *trace)
{
    return trace != nullptr ? trace->fsq.c_str() : "";
}

int fsq_string_to_fso_tqd(fso *automaton, const char * /*text*/)
{
    if (automaton != nullptr && automaton->slots.clear != nullptr)
        automaton->slots.clear(automaton);
    return 0;
}

// ---------------------------------------------------------------- conversion helpers

int build_norm_bool_tqd(qql_query *query, const char *text, const tqd *data, tqd_engine * /*engine*/)
{
    if (query == nullptr)
        return 1;
    query->norm_bool.clear();
    if (text == nullptr)
        return 1;
    // May be null, without data or a fact engine; runs are then split at blanks and tabs.
    tokenizer_o *tokenizer = get_tokenizer_tqd(data);
    const std::string all(text);
    size_t entry = 0;
    // Example, split at blanks: "New York&(a|b)" puts "new" in entry 0 and "york" in entry 1,
    // leaving the number at 2; "&" makes it 3, and the group fills entry 3 with "a" and "b". Entry
    // 2 stays empty.
    for (size_t i = 0; i < all.size();) {
        const char c = all[i];
        if (c == '(') {
            // The group ends at the first ")", so groups do not nest. What was built before an
            // unclosed one is kept.
            const size_t close = all.find(')', i + 1);
            if (close == std::string::npos)
                break;   // a group left open ends the whole build
            const std::string inner = all.substr(i + 1, close - i - 1);
            // "()" adds nothing, whereas "(a|)" adds "a" and an empty alternative. The entry
            // number does not move after a group; only "&" or the words of a run advance it.
            if (!inner.empty()) {
                if (query->norm_bool.size() <= entry)
                    query->norm_bool.resize(entry + 1);
                size_t from = 0;
                for (size_t bar; (bar = inner.find('|', from)) != std::string::npos; from = bar + 1)
                    query->norm_bool[entry].push_back(inner.substr(from, bar - from));
                query->norm_bool[entry].push_back(inner.substr(from));
            }
            i = close + 1;
        } else if (c == '&') {
            entry++;
            i++;
        } else {
            // A run reaches to the next "&" whatever it holds, so a "(" opens a group only where a
            // piece begins: in "x (a|b)" the parentheses are part of the run. As the first
            // character is not "&", the run is never empty and the loop always moves on.
            const size_t amp = all.find('&', i);
            const size_t end = amp == std::string::npos ? all.size() : amp;
            add_run(query, all.substr(i, end - i), tokenizer, &entry);
            i = end;
        }
    }
    // An entry skipped by "&" after a run stays empty: the evaluators pass over it, and the
    // entry numbers stay those of the template.
    return 1;
}

int substitute_predicate_in_query_search_qa_OBSOLETE(d_string *out, const char *text, uint32_t fact,
                                                     const lei_result *result, const lei *engine,
                                                     dt_engine *pool)
{
    return substitute_args_in_string_lei(out, text, fact, result, engine, pool);
}
