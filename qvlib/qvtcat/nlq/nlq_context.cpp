/*
 * Creates, adjusts and releases the two reusable objects that match_nlq needs besides the nlq
 * itself: the options and the engine. The options carry four texts, which flush_query_nlq_internal
 * puts between and around alternatives, and the settings handed to extract_concepts. The engine
 * carries the extraction result and scratch, the query buffer and the package scratch. Both are
 * built all or nothing: if a part is missing, what was made is released and the caller gets null.
 * The engine keeps a plain pointer to the object's package, so it has to go before the object
 * does.
 */
#include "qvtcat/nlq/nlq_context.h"

#include <cstring>

#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvtcat/concepts/concepts_context.h"
#include "qvtcat/concepts/concepts_engine.h"
#include "qvtcat/nlq/nlq.h"
#include "qvtcat/nlq/nlq_query.h"
#include "qvtcat/nlq/nlq_release.h"
#include "qvtcat/tlp/language_pkg_context.h"
#include "qvtcat/tx/tx_context.h"

namespace {

// Starting size for the four texts; the longest default, " AND ", has five characters.
constexpr uint64_t kTextCapacity = 10;

// A failed copy frees the string again, so the caller has a single failure to test for: null.
d_string *text_of(const char *text)
{
    d_string *s = init_d_string(kTextCapacity);
    if (s != nullptr && strcpy_d_string(s, text) != 1) {
        free_d_string(s);
        return nullptr;
    }
    return s;
}

// Serves both the final release and a failed init_nlq_context, where some fields may still be
// null.
void free_context_parts(nlq_context *options)
{
    free_d_string(options->or_text);
    free_d_string(options->and_text);
    free_d_string(options->open_text);
    free_d_string(options->close_text);
    rm_concepts_context(options->concept_options, 0);
    qv_free(options);
}

// False as soon as one type priority cannot be set, which makes init_nlq_context give up the whole
// object.
bool set_concept_options(concepts_context *options)
{
    // Of these types expand_concept turns the first three into disjunctions; a "STOP_COMPOUNDS"
    // concept is extracted but adds nothing to the query.
    static const struct {
        const char *type;
        uint32_t priority;
    } priorities[] = {{"N", 11}, {"NP", 12}, {"COMPOUNDS", 13}, {"STOP_COMPOUNDS", 14}};
    set_default_priority_concepts_context(options, 10);
    for (const auto &p : priorities)
        if (set_priority_concepts_context(options, p.type, p.priority) != 1)
            return false;
    set_case_insensitive_concepts_context(options, 1);
    if (options->tx_options != nullptr) {
        set_analysis_tx_context(options->tx_options, 0);
        set_showanalysis_tx_context(options->tx_options, 0);
    }
    return true;
}

// The package scratch is released together with the package it was made for, so engine->pkg must
// still be valid here.
void free_engine_parts(nlq_engine *engine)
{
    rm_concepts_result(engine->result, 0);
    rm_concepts_engine(engine->concept_engine, 0);
    rm_nlq_internal(engine->query, 0);
    rm_language_pkg_mem_engine(engine->pkg_engine, engine->pkg);
    qv_free(engine);
}

}  // namespace

nlq_context *init_nlq_context()
{
    auto *options = static_cast<nlq_context *>(qv_alloc0(sizeof(nlq_context)));
    if (options == nullptr)
        return nullptr;
    // The operator texts bring their own blanks, since nothing is added around them when the query
    // is written.
    options->or_text = text_of(" OR ");
    options->and_text = text_of(" AND ");
    options->open_text = text_of("(");
    options->close_text = text_of(")");
    options->concept_options = init_concepts_context();
    if (options->or_text == nullptr || options->and_text == nullptr || options->open_text == nullptr ||
        options->close_text == nullptr || options->concept_options == nullptr ||
        !set_concept_options(options->concept_options)) {
        free_context_parts(options);
        return nullptr;
    }
    return options;
}

void rm_nlq_context(nlq_context *options, int32_t owner)
{
    if (!last_use_nlq(options, owner))
        return;
    free_context_parts(options);
}

// Returns 0 for success, the reverse of the string calls below, which give 1. Symbols are compared
// exactly, so "OR" is refused while "or" is accepted. The text is used as given: setting "or" to
// "|" yields car|cars without blanks.
int set_symbol_value_nlq_context(nlq_context *options, const char *symbol, const char *text)
{
    if (options == nullptr || symbol == nullptr || text == nullptr)
        return 1;
    d_string *target = nullptr;
    if (strcmp(symbol, "or") == 0)
        target = options->or_text;
    else if (strcmp(symbol, "and") == 0)
        target = options->and_text;
    else if (strcmp(symbol, "(") == 0)
        target = options->open_text;
    else if (strcmp(symbol, ")") == 0)
        target = options->close_text;
    if (target == nullptr)
        return 1;
    return strcpy_d_string(target, text) == 1 ? 0 : 1;
}

nlq_engine *init_nlq_engine(const nlq *object)
{
    auto *engine = static_cast<nlq_engine *>(qv_alloc0(sizeof(nlq_engine)));
    if (engine == nullptr)
        return nullptr;
    // Set before anything can fail, because free_engine_parts reads it. No use is counted on the
    // package. A null object gives a null package, and words then have no equivalents.
    engine->pkg = object != nullptr ? object->pkg : nullptr;
    engine->result = init_concepts_result(nullptr);
    engine->concept_engine = init_concepts_engine();
    engine->query = init_nlq_internal();
    engine->pkg_engine = init_language_pkg_mem_engine(engine->pkg);
    if (engine->result == nullptr || engine->concept_engine == nullptr || engine->query == nullptr ||
        engine->pkg_engine == nullptr) {
        free_engine_parts(engine);
        return nullptr;
    }
    return engine;
}

void rm_nlq_engine(nlq_engine *engine, int32_t owner)
{
    if (!last_use_nlq(engine, owner))
        return;
    free_engine_parts(engine);
}
