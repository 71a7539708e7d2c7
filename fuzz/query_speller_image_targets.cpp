// Fuzz targets of the dictionary speller's and the query speller's memory images mapped
// from a file (stored places are file offsets), seeded by their direct writers. What is
// read spells a few queries, so a part that lets a walk leave its tables would show.
#include <cstdio>

#include "fuzz_support.h"
#include "speller_samples.h"
#include "qvcl/classifier.h"
#include "qvltk/tests/language_id_words.h"
#include "qvstd/d_string.h"
#include "qvstd/mem_image.h"
#include "qvstd/shared_uses.h"
#include "qvtkzo/case.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/tokenizer_o.h"
#include "zedaziz/query_speller/query_spell.h"
#include "zedaziz/query_speller/query_speller.h"
#include "zedaziz/query_speller/query_speller_context.h"
#include "zedaziz/query_speller/query_speller_image.h"
#include "zedaziz/query_speller/query_speller_result.h"
#include "zedaziz/rspeller/rspeller.h"
#include "zedaziz/rspeller/rspeller_image.h"
#include "zedaziz/rspeller/rspeller_result.h"
#include "zedaziz/rspeller/rspeller_spell.h"
#include "zedaziz/speller/speller.h"
#include "zedaziz/speller/speller_multi.h"
#include "zedaziz/speller/speller_thread.h"

using qv_fuzz::bytes_written;
using qv_fuzz::selected;

namespace {

// The list covers the empty query, which has no word, a query of one word, queries of several
// words, and one with byte 0xff, which never occurs in UTF-8.
const char *const kQueries[] = {"", "cat", "kat dok", "find kat", "the ise cat", "\xff\x01 x"};

// No use is taken here. A caller that stores the tokenizer in a counted place takes the use
// itself, and the multi speller gets a tokenizer of its own from a second call.
tokenizer_o *word_tokenizer()
{
    return charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize("[a-z]"));
}

// Gives null only when the speller itself can't be made. A thread speller or classifier that fails
// leaves its field null and the rest is still filled in, so callers test the result but not its
// parts.
rspeller *sample_rspeller()
{
    rspeller *rs = init_rspeller();
    if (rs == nullptr)
        return nullptr;
    // The count lives inside the thread speller, so a use can be taken only after the null test.
    if ((rs->ts = qv_fuzz::sample_core_thread_speller()) != nullptr)
        take_shared_use(rs->ts->count);
    // The list is a named local so that its path holds while the classifier is built from it.
    qv_fuzz::TextFile list("kat,cats\n");
    set_trace_build_classifier(0);
    if ((rs->variations = build_classifier_with_strings(list.path(), '/', ',', 0)) != nullptr)
        inc_refcount_classifier(rs->variations);
    return rs;
}

// One special speller with both triggers, a multi speller, the tokenizers, a context and a
// dictionary speller under "en".
query_speller *sample_query_speller()
{
    // Each shared part gets one use as it is stored, for rm_query_speller to give back. As in
    // sample_rspeller, a part that can't be made is left null and the others still go in.
    query_speller *qs = init_query_speller();
    if (qs == nullptr)
        return nullptr;
    qv_fuzz::add_sample_special_speller(qs, true);
    qs->max_words_trigger = 3;
    language_id *lid = lid_words::build_identifier({{2, {"the", "cat"}}});
    thread_speller *ts = qv_fuzz::sample_core_thread_speller();
    // The count of 1 passed to the build covers both ts and lang, so each goes in by its address
    // as an array of one element. Another language would need both arrays and the count to grow
    // together.
    const uint32_t lang = 2;
    if ((qs->ms = build_multi_speller(1, lid, &ts, nullptr, &lang, word_tokenizer())) != nullptr)
        take_shared_use(qs->ms->count);
    if ((qs->tokenizer = word_tokenizer()) != nullptr)
        take_shared_use(qs->tokenizer->count);
    if ((qs->cs = init_case_semantic()) != nullptr)
        take_shared_use(qs->cs->count);
    if ((qs->default_context = init_query_speller_context()) != nullptr) {
        take_shared_use(qs->default_context->count);
        // Language 3 is made active although the multi speller above was built for language 2
        // alone, so the stored context names a language that has no speller there.
        const int32_t languages[] = {2, 3};
        set_active_languages_query_speller_context(qs->default_context, 2, languages);
    }
    // The key must stay "en", since use_query_speller selects that one to reach the dictionary
    // speller.
    if (rspeller *rs = sample_rspeller())
        add_key_rspeller_query_speller(qs, "en", rs);
    return qs;
}

// Spells and then corrects each query with the same engine, context and result, so whatever one
// call leaves in them is there for the next. The return values are dropped because the calls
// matter here only for their walk through the mapped tables.
void use_rspeller(const rspeller *rs)
{
    rspeller_engine *engine = init_rspeller_engine();
    rspeller_context *context = init_rspeller_context();
    rspeller_result *result = init_rspeller_result();
    if (engine != nullptr && context != nullptr && result != nullptr)
        for (const char *q : kQueries) {
            (void)spell_string_rspeller(result, q, rs, context, engine);
            (void)suggest_correct_string_rspeller(result, q, rs, context, engine);
        }
    rm_rspeller_engine(engine, 0);
    rm_rspeller_result(result, 0);
    rm_rspeller_context(context, 0);
}

// The context and engine are made from qs, and the engine's removal takes qs again, so all of this
// must end before the caller removes the speller.
void use_query_speller(const query_speller *qs)
{
    query_speller_context *c = create_default_context_query_speller(qs);
    query_speller_engine *e = init_query_speller_engine(qs);
    query_speller_result *r = init_query_speller_result();
    d_string *s = init_d_string(16);
    if (c != nullptr && e != nullptr && r != nullptr && s != nullptr)
        for (const char *key : {"en", "xx"})
            for (const char *q : kQueries) {
                (void)set_active_key_query_speller_context(c, key, qs);
                (void)spell_query_query_speller(r, q, qs, c, e);
                (void)apply_top_suggestions_query_speller(s, q, qs, c, e, 0);
            }
    free_d_string(s);
    rm_query_speller_result(r, 0);
    // The owner is read while the arguments are evaluated, before the call is entered, so a null
    // engine has to be caught here. The context below needs the same test.
    rm_query_speller_engine(e, qs, e != nullptr ? e->owner : 0);
    rm_query_speller_context(c, c != nullptr ? c->owner : 0);
}

}  // namespace

QV_FUZZ_TARGET(rspeller_image)
{
    qv_fuzz::start_spellers();
    return qv_fuzz::read_mapped_image(data, size, 1, [](unsigned, void *map, const image_extent *extent) {
        // The extent goes along with the map because the stored offsets come from the input. A
        // null result means that the image gave no speller, so there is nothing to use or remove.
        if (rspeller *rs = offset_pointers_rspeller(static_cast<const rspeller *>(map), extent)) {
            use_rspeller(rs);
            // A speller resting on a map has its own removal call; rm_rspeller is for one built in
            // memory, as in the seeds.
            rm_offset_rspeller(rs);
        }
    });
}

QV_FUZZ_SEEDS(rspeller_image)
{
    qv_fuzz::start_spellers();
    rspeller *rs = sample_rspeller();
    if (rs == nullptr)
        return;
    // The writer counts as successful when it returns more than 0. The speller must live until the
    // bytes are made, so it is removed only afterwards.
    sink.add(selected(0, bytes_written([&](FILE *f) { return serialize_to_file_rspeller(f, rs) > 0; })));
    rm_rspeller(rs, 0);
}

QV_FUZZ_TARGET(query_speller_image)
{
    qv_fuzz::start_spellers();
    return qv_fuzz::read_mapped_image(data, size, 1, [](unsigned, void *map, const image_extent *extent) {
        // Engine, context and result are all made and removed inside use_query_speller, so nothing
        // made from qs is left when qs is removed.
        if (query_speller *qs = offset_pointers_query_speller(static_cast<const query_speller *>(map), extent)) {
            use_query_speller(qs);
            rm_offset_query_speller(qs);
        }
    });
}

QV_FUZZ_SEEDS(query_speller_image)
{
    qv_fuzz::start_spellers();
    query_speller *qs = sample_query_speller();
    if (qs == nullptr)
        return;
    // One seed carries all the parts that sample_query_speller could make, so a part added there
    // reaches this image without a change here.
    sink.add(selected(0, bytes_written([&](FILE *f) { return serialize_to_file_query_speller(f, qs) > 0; })));
    rm_query_speller(qs, 0);
}
