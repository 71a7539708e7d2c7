// tlgrep_context: the linguistic grep options and the per-thread engine.
#include "qvcl/classifier.h"
#include "qvmemd/mem.h"
#include "qvtag/bup_rtn/tag_engine.h"
#include "qvtcat/tlgrep_api/tlgrep_data.h"
#include "qvtcat/tx/tx_context.h"
#include "qvtcat/tx/tx_data.h"
#include "qvtcat/tx/tx_engine.h"
#include "qvtcat/tx/tx_result.h"

namespace {

// Delegated matching reports one of overlapping matches and neither tags nor analyses.
void set_delegated_defaults(tx_context *c)
{
    // Applied both to fresh options and to those taken from wrapped data, so the two start with
    // the same three values; the other fields keep what they had.
    c->tagging = 0;
    c->analysis = 0;
    c->nonoverlapping = 1;
}

}  // namespace

tlgrep_context *init_tlgrep_context()
{
    // Zeroed memory gives owner 0, use count 0 and all switches off, so only the options that
    // start at 1 are set below.
    auto *c = static_cast<tlgrep_context *>(qv_alloc0(sizeof(tlgrep_context)));
    if (c == nullptr)
        return nullptr;
    c->analyze = 1;
    c->full_analysis = 1;
    c->longest_match = 1;
    c->tx_context = init_tx_context();
    if (c->tx_context == nullptr) {
        qv_free(c);
        return nullptr;
    }
    c->tx_context->ref_count++;   // the options' use
    set_delegated_defaults(c->tx_context);
    return c;
}

tlgrep_context *get_from_data_tlgrep_context(const tlgrep_data *data)
{
    // Without wrapped data the plain defaults are the result, even for null data. A null return
    // means that the options could not be made.
    tlgrep_context *c = init_tlgrep_context();
    if (c == nullptr || data == nullptr || data->tx_data == nullptr)
        return c;
    tx_context *own = get_from_data_tx_context(data->tx_data);
    if (own == nullptr) {
        // Owner 0 matches the zeroed record, so this also releases the default tx_context made by
        // init_tlgrep_context.
        rm_tlgrep_context(c, 0);
        return nullptr;
    }
    // The default tx_context is given up only once its replacement exists, so the options hold a
    // valid one on each path.
    rm_tx_context(c->tx_context, c->owner);
    c->tx_context = own;
    own->ref_count++;
    own->use_priorities = 0;
    // Comes after the data's own options are fetched, so it overrides whatever they say on
    // tagging, analysis and overlaps.
    set_delegated_defaults(own);
    return c;
}

void rm_tlgrep_context(tlgrep_context *context, int32_t owner)
{
    if (context == nullptr || context->owner != owner)
        return;
    // Counts 0 and 1 both lead to the release, so options nobody counted go with a single call.
    // With count 3, two calls lower it to 1 and the third frees.
    if (context->ref_count >= 2) {
        context->ref_count--;
        return;
    }
    // Made for the options with their own tag, which a holder's owner does not change.
    release_own_part_tx(context->tx_context, rm_tx_context);
    qv_free(context);
}

void set_longest_match_tlgrep_context(tlgrep_context *context, int32_t value)
{
    context->longest_match = value;
}

void set_analyze_tlgrep_context(tlgrep_context *context, int32_t value)
{
    context->analyze = value;
}

void set_show_analysis_tlgrep_context(tlgrep_context *context, int32_t value)
{
    // Changes only the print switch; unlike the full analysis setter it leaves analyze alone, so
    // the parse has to be on already for there to be an analysis.
    context->show_analysis = value;
}

void set_show_range_tlgrep_context(tlgrep_context *context, int32_t value)
{
    context->show_range = value;
}

void set_show_full_analysis_tlgrep_context(tlgrep_context *context, int32_t value)
{
    // Showing the full analysis needs it computed, and that needs the parse.
    context->show_full_analysis = value;
    // The value is copied both ways: 0 also switches off the full analysis and the parse, which
    // init_tlgrep_context had set to 1. A caller that wants the parse without this output calls
    // set_analyze_tlgrep_context afterwards.
    context->full_analysis = value;
    context->analyze = value;
}

void set_show_string_tlgrep_context(tlgrep_context *context, int32_t value)
{
    context->show_string = value;
}

void set_show_result_nb_tlgrep_context(tlgrep_context *context, int32_t value)
{
    context->show_result_nb = value;
}

void set_html_tlgrep_context(tlgrep_context *context, int32_t value)
{
    context->html = value;
}

void set_maxchar_tlgrep_context(tlgrep_context *context, int32_t value)
{
    context->maxchar = value;
}

int32_t get_maxchar_tlgrep_context(const tlgrep_context *context)
{
    return context->maxchar;
}

void set_meta_keywords_tlgrep_context(tlgrep_context *context)
{
    // Takes no value: the switch goes on here and no setter in this group turns it off again.
    context->meta = 1;
    if (context->tx_context != nullptr)
        context->tx_context->reserved_a = 1;
}

int32_t use_meta_tlgrep_context(const tlgrep_context *context)
{
    return context->meta;
}

void set_use_tagging_tlgrep_context(tlgrep_context *, int32_t) {}

void set_glue_hyphens_tlgrep_context(tlgrep_context *, int32_t) {}

// ---------------------------------------------------------------- engine

tlgrep_engine *init_tlgrep_engine()
{
    // The zeroed record keeps parts not yet made null and makes owner 0 match in the cleanup
    // below.
    auto *e = static_cast<tlgrep_engine *>(qv_alloc0(sizeof(tlgrep_engine)));
    if (e == nullptr)
        return nullptr;
    e->tag_engine = init_tag_engine();
    e->classifier_engine = init_classifier_engine();
    e->tx_result = init_tx_result();
    e->tx_engine = init_tx_engine();
    // All four parts are tried before the test, so one release covers any mix of made and failed
    // parts.
    if (e->tag_engine == nullptr || e->classifier_engine == nullptr || e->tx_result == nullptr ||
        e->tx_engine == nullptr) {
        rm_tlgrep_engine(e, 0);
        return nullptr;
    }
    return e;
}

void rm_tlgrep_engine(tlgrep_engine *engine, int32_t owner)
{
    if (engine == nullptr || engine->owner != owner)
        return;
    if (engine->ref_count >= 2) {
        engine->ref_count--;
        return;
    }
    // The engine made its four parts: each goes back with its own owner tag.
    release_own_part_tx(engine->tag_engine, rm_tag_engine);
    release_own_part_tx(engine->classifier_engine, rm_classifier_engine);
    release_own_part_tx(engine->tx_result, rm_tx_result);
    release_own_part_tx(engine->tx_engine, rm_tx_engine);
    qv_free(engine);
}

p_engine *get_p_engine_tlgrep_engine(const tlgrep_engine *engine)
{
    // Hands out the tag engine's pointer without counting a use, so it must not outlive the
    // engine. Null when the engine or its tag engine is missing.
    return engine != nullptr && engine->tag_engine != nullptr ? engine->tag_engine->p_engine : nullptr;
}
