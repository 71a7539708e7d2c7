// The dispatch of a question over the router's routes, and the mapping-data route.
#include "qvqa/tis_router/tis_router_level.h"

#include <cstdio>
#include <new>
#include <vector>

#include "qvfs/algo/alp_dic_d143.h"
#include "qvfs/algo/fso_model.h"
#include "qvfs/core/fso.h"
#include "qvqa/qql.h"
#include "qvqa/qsy/qsy.h"
#include "qvqa/syndic/syndic_result.h"
#include "qvqa/tis_action.h"
#include "qvqa/tis_action_equic.h"
#include "qvqa/tis_fs.h"
#include "qvqa/tis_router/tis_router.h"
#include "qvqa/tis_router/tis_router_convert.h"
#include "qvqa/tqd/tqd.h"
#include "qvstd/d_string.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvtcat/lei/lei_d.h"
#include "qvtcat/lei/lei_extract.h"
#include "qvtcat/lei/lei_model.h"
#include "qvtcat/lei/lei_result.h"
#include "zade/alph_o.h"

namespace {

// Sizes the fixed per-band arrays in scratch_for and write_fso_text_tis_router; both compare the
// automaton's band count with it before they index or fill those arrays.
constexpr uint32_t kMaxBands = 16;
// The scratch automaton's own band-0 alphabet keeps every word substituted into it; past this
// many it is made afresh, so that a long-running worker does not grow with its questions.
constexpr uint32_t kMaxScratchWords = 4096;

// QQL_INVALID is sticky: a query already marked invalid keeps that mark, whichever route finishes
// afterwards.
void set_level(qql_query *query, int32_t level)
{
    if (query->level != QQL_INVALID)
        query->level = level;
}

// The analysis routes' graph texts go to the query's graph record, made when missing.
tis_fs *graph_of(qql_query *query)
{
    // An existing record is reused with whatever texts and flags it holds, so callers must set
    // each field they rely on. The result can still be null, and both callers test for it.
    if (query->graph == nullptr)
        query->graph = init_tis_fs();
    return query->graph;
}

// Tries the full parse first, then the keyword match, and otherwise settles on QQL_NO_ANALYSIS. It
// returns 1 in each case, so the outcome can only be read from the query's level.
int analysis_routes(qql_query *query, const tis_router *router, tis_engine *engine)
{
    const qsy *analyser = router != nullptr ? router->analyser : nullptr;
    qsy_result *result = engine != nullptr ? engine->analysis : nullptr;
    qsy_engine *qe = engine != nullptr ? engine->analyser : nullptr;
    if (analyser == nullptr || result == nullptr || qe == nullptr) {
        set_level(query, QQL_NO_ANALYSIS);
        return 1;
    }
    tis_fs *graph = graph_of(query);
    const char *question = query->text.c_str();
    // The order of the tests matters: result->syn may be read only after the analysis succeeded.
    // The parsed actions stay in engine->actions, where the generation step below picks up entry
    // 0.
    bool parsed = analyze_qsy_new2(result, question, analyser, qe) != 0 && result->syn != nullptr &&
                  parse_tis_action_set(engine->actions, result->syn->entry.info.c_str(), engine->scratch_action) > 0;
    if (parsed && graph != nullptr) {
        // Equivalents already in the result are dropped first, because the Boolean builder reads
        // equivalent parse 0 and would otherwise take an older one.
        if (result->syn->equivalents.nb_parses > 0)
            clear_syndic_parse_set(&result->syn->equivalents);
        // Has to run before the two builders, which both work from the equivalent parses made
        // here. If none results, the Boolean form stays empty although the level still becomes
        // QQL_GRAPH.
        generate_equic_tis_action(result->syn, get_at_tis_action_set(nullptr, 0, engine->actions), analyser->dic,
                                  qe->syn);
        build_norm_bool_with_analysis(query, result, analyser->dic, qe->syn);
        define_graph_for_analysis_tis_fs(graph, result, analyser->dic, qe->syn);
        if (keyword_analyze_qsy_new2(result, question, analyser, qe) == 0) {
            graph->second_text = "SCRAMBLE[]";
            graph->second_flag = 0;
        }
        set_level(query, QQL_GRAPH);
        return 1;
    }
    // Keyword analysis is reached only when inexact matches are allowed and a graph record exists;
    // the short circuit spares the work otherwise.
    if (get_allow_inexact_matches_tis_router() != 0 && graph != nullptr &&
        keyword_analyze_qsy_new2(result, question, analyser, qe) != 0) {
        build_norm_bool_no_analysis(query, result);
        // With second at 0 the match goes into the primary text, since no parse has filled it on
        // this path.
        define_graph_from_match_result_tis_fs(graph, result->match, 0);
        set_level(query, QQL_GRAPH);
        return 1;
    }
    set_level(query, QQL_NO_ANALYSIS);
    return 1;
}

// The engine's scratch automaton, empty, fit for template: its own band-0 alphabet (the
// substituted words are added there, never to the shared template's) and the template's
// other band alphabets, whose letters are carried over unchanged.
fso *scratch_for(tqd_engine *engine, fso *model)
{
    const uint32_t bands = spaceDim_fsobject(model);
    if (bands == 0 || bands >= kMaxBands)
        return nullptr;
    fso *s = engine->scratch;
    bool fits = s != nullptr && spaceDim_fsobject(s) == bands;
    // Alphabets are compared by identity, not content: labels are carried over as numbers, which
    // mean the same word only in the same alphabet. Band 0 is left out because the scratch has its
    // own.
    for (uint32_t b = 1; fits && b < bands; b++)
        fits = getAlph_fsobject(s, b) == getAlph_fsobject(model, b);
    if (fits) {
        // A count of 4096 still keeps the scratch, 4097 has it rebuilt, and so does a count of
        // QV_NONE.
        const uint32_t words = nbStrings_alph_o(getAlph_fsobject(s, 0));
        fits = words != QV_NONE && words <= kMaxScratchWords;
    }
    if (fits) {
        clear_fsobject(s);
        // A scratch that still has states after clearing is not reused; control falls through to
        // the rebuild.
        if (s->nb_states == 0)
            return s;
    }
    rm_fsobject(engine->scratch);
    // Reset before anything below can return early, so that the engine never keeps a pointer to
    // the removed automaton.
    engine->scratch = nullptr;
    alph_o *alphabets[kMaxBands] = {};
    alphabets[0] = new_alp_dic_d143_alph_o(64);
    if (alphabets[0] == nullptr)
        return nullptr;
    for (uint32_t b = 1; b < bands; b++)
        alphabets[b] = getAlph_fsobject(model, b);
    engine->scratch = init_fso_from_model(bands, alphabets, 1);
    return engine->scratch;
}

// Copies the text, so the d_string may be freed afterwards; a null string or null buffer gives "".
std::string d_text(const d_string *s)
{
    return s != nullptr && get_buff_d_string(s) != nullptr ? get_buff_d_string(s) : "";
}

}  // namespace

// The routes exclude each other: once the router has mapping data, the analysis routes are not
// tried, even when no fact is found. Running out of memory gives 0 and may leave the query partly
// filled.
int level_1_to_0_tis_router(qql_query *query, const tis_router *router, tis_engine *engine)
{
    if (query == nullptr)
        return 0;
    try {
        if (query->concept_search != 0) {
            // Set before the search text is converted, so the level does not depend on that call's
            // result.
            set_level(query, QQL_GRAPH);
            return csearch_level_1_to_0_tis_router(query, query->text2.c_str(), router, engine);
        }
        if (router != nullptr && router->mapping != nullptr)
            return level_1_to_0_tqd(query, router->mapping, engine != nullptr ? engine->mapping : nullptr);
        return analysis_routes(query, router, engine);
    } catch (const std::bad_alloc &) {
        return 0;
    }
}

int csearch_level_1_to_0_tis_router(qql_query *query, const char *text, const tis_router *router, tis_engine *engine)
{
    return build_norm_bool_tqd(query, text, router != nullptr ? router->mapping : nullptr,
                               engine != nullptr ? engine->mapping : nullptr);
}

int level_1_to_0_tqd(qql_query *query, const tqd *data, tqd_engine *engine)
{
    if (query == nullptr || data == nullptr || engine == nullptr || data->question_lei == nullptr ||
        engine->facts == nullptr || engine->fact_scratch == nullptr || engine->fact_options == nullptr)
        return 0;
    const lei *facts = data->question_lei;
    if (engine->used_lei == nullptr)
        engine->used_lei = facts;   // the fact scratch is given back with the engine it served
    set_no_sentence_tk_lei_context(engine->fact_options, 1);
    extract_lei(engine->facts, query->text.c_str(), facts, engine->fact_options, engine->fact_scratch);
    // Leaving here changes nothing in the query: level, Boolean form and graph stay as they were.
    if (get_nb_facts_lei_result(engine->facts) == 0)
        return 0;
    d_string *name = init_d_string(32);
    if (name == nullptr)
        return 0;
    get_fact_predicate_lei_result(name, 0, engine->facts, facts);
    const std::string predicate = d_text(name);
    free_d_string(name);

    std::vector<tis_fact_arg> args;
    get_fact_args_tis_router(&args, 0, engine->facts, facts);
    return convert_fact_tqd(query, predicate.c_str(), args, data, engine);
}

// Results are written step by step. When the automaton template is missing or its substitution
// fails, the restriction and Boolean form are already replaced while the level is unchanged, so
// callers must go by the level.
int convert_fact_tqd(qql_query *query, const char *predicate, const std::vector<tis_fact_arg> &args, const tqd *data,
                     tqd_engine *engine)
{
    if (query == nullptr || predicate == nullptr || data == nullptr || engine == nullptr)
        return 0;
    std::string query_template;
    if (get_query_string_template_tqd(&query_template, predicate, data) == 0)
        return 0;
    std::string q, constraint_template;
    substitute_args_tis_router(&q, query_template.c_str(), args);
    // The result is not tested: a predicate without a constraint template does not stop the
    // conversion.
    get_constraint_template_tqd(&constraint_template, predicate, data);
    substitute_option_args_tis_router(&query->bsearch_restriction, constraint_template.c_str(), args);

    tokenizer_o *tokenizer = get_tokenizer_tqd(data);
    // Reads back the escapes that substitute_args_tis_router put into q. The same tokenizer later
    // splits the argument values for the automaton, so both forms cut words alike.
    build_norm_bool_text_tis_router(query, q.c_str(), tokenizer);
    if (engine->trace_on != 0 && engine->trace != nullptr) {
        std::string shown;
        to_string_qql_query_nbool(&shown, query->norm_bool);
        engine->trace->query_string = q + "\n\n" + shown;
    }

    fso *model = get_template_tqd(predicate, data);
    if (model == nullptr) {
        QV_RAISE(QV_ERR_WARNING, "No template associated to that predicate %s", predicate);
        return 0;
    }
    std::string substitutions;
    // For example, type CITY with value "New York" gives "$CITY=new/york" when the tokenizer
    // splits at the blank.
    substitution_string_tis_router(&substitutions, args, tokenizer, 1);
    fso *scratch = scratch_for(engine, model);
    tis_fs *graph = graph_of(query);
    // The substitution writes into the scratch, with the shared template as its source. On failure
    // the graph's earlier text is still in place.
    if (scratch == nullptr || graph == nullptr || apply_subst_fso(scratch, model, substitutions.c_str(), 0) == 0)
        return 0;
    write_fso_text_tis_router(&graph->text, scratch);
    graph->second_flag = 0;
    graph->expanded = 0;
    if (engine->trace_on != 0 && engine->trace != nullptr)
        engine->trace->fsq = graph->text;
    // Comes last, once the graph text is complete. The return value is 0 here too, as on the
    // failure paths.
    set_level(query, QQL_GRAPH);
    return 0;
}

// A null automaton is written like an empty one, as "FSO[NB_STATES=0;]".
int write_fso_text_tis_router(std::string *out, fso *automaton)
{
    out->clear();
    const uint32_t n = automaton != nullptr ? automaton->nb_states : 0;
    char number[96];
    std::snprintf(number, sizeof number, "FSO[NB_STATES=%u;", n);
    *out = number;
    if (n == 0) {
        out->push_back(']');
        return 1;
    }
    const uint32_t bands = spaceDim_fsobject(automaton);
    fso_trans_iterator t(automaton);
    d_string *text = init_d_string(32);
    alph_o *band0 = getAlph_fsobject(automaton, 0);
    uint32_t labels[kMaxBands] = {};
    for (uint32_t s = 0; s < n; s++) {
        std::snprintf(number, sizeof number, "(STATE=%u,TYPE=%d):", s, stateType_fsobject(automaton, s));
        *out += number;
        // If the iterator is not usable or there are more bands than labels can hold, states are
        // still listed, but without transitions.
        for (void *x = t.ok() && bands <= kMaxBands ? t.first(s) : nullptr; x != nullptr; x = t.next()) {
            automaton->slots.labelsX(automaton, labels, x);
            std::string word;
            if (text != nullptr && band0 != nullptr) {
                clear_d_string(text);
                // A label without a text in band 0 is written as the empty word, "".
                if (getDString_alph_o(band0, text, labels[0]) == 1)
                    word = d_text(text);
            }
            std::string upper = word;
            for (char &c : upper)
                if (c >= 'a' && c <= 'z')
                    c = static_cast<char>(c - 'a' + 'A');
            // "Paris" differs from "PARIS" and becomes "paris", while "CITY" and "42" equal their
            // upper-case form and stay. Only ASCII letters are changed, so the bytes of accented
            // letters pass through as they are.
            if (upper != word)
                for (char &c : word)
                    if (c >= 'A' && c <= 'Z')
                        c = static_cast<char>(c - 'A' + 'a');
            *out += "-\"";
            for (char c : word) {
                if (c == '"' || c == '\\')
                    out->push_back('\\');
                out->push_back(c);
            }
            // In a one-band automaton, a transition on "paris" to state 3 reads -"paris":0:0->3;
            // with zeros for the missing bands.
            std::snprintf(number, sizeof number, "\":%u:%u->%u;", bands > 1 ? labels[1] : 0u,
                          bands > 2 ? labels[2] : 0u, automaton->slots.arrStateX(automaton, x));
            *out += number;
        }
    }
    free_d_string(text);
    out->push_back(']');
    return 1;
}
