// Categoriser matching over outside text. The first byte picks the input type (plain, HTML
// or XML; an XML text that does not parse is skipped), the relevancy mode, the cut-off
// switch and the plain-text entry; the rest is the document. Every row must name a known,
// unsuppressed category, weighted rows come by decreasing relevancy, and with the cut-off
// switch on no reported row is below its cut-off.
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "mcat_match_sample.h"
#include "qvltk/nxml_parse.h"
#include "qvmemd/mem.h"
#include "qvstd/d_tabs.h"
#include "qvtcat/mcatobj/mcatobj.h"
#include "qvtcat/mcatobj/mcatobj_context.h"
#include "qvtcat/mcatobj/mcatobj_engine.h"
#include "qvtcat/mcatobj/mcatobj_match.h"
#include "qvtcat/mcatobj/mcatobj_result.h"
#include "qvtcat/mcatrules/mcat_context.h"
#include "qvtcat/mcatrules/mcat_engine.h"
#include "qvtcat/tests/mcat_test_rule_lines.h"

namespace {

// This must match the number of rule lines in the fixture and the entries in each table set below.
constexpr uint32_t NB_CATEGORIES = 3;
// This is the value stored in obj->suppressed, not a category index. That the middle category at
// index 1 carries it is a matter of the table below.
constexpr int32_t SUPPRESSED = 1;   // category never reported

df_tab *floats_of(float a, float b, float c)
{
    df_tab *t = init_df_tab(NB_CATEGORIES);
    set_at_df_tab(t, 0, a);
    set_at_df_tab(t, 1, b);
    set_at_df_tab(t, 2, c);
    return t;
}

// A small categoriser put together by hand rather than by the builder, shared by all inputs along
// with its engine, context, result and input objects. The engine starts as null because it is made
// only after init_mcat has run in the constructor body.
struct categoriser_fixture {
    test_rule_lines lines{{"\"t0\"", "(AND,\"t1\",\"t2\")", "(OR[0.5],\"t3\")"}};
    bool ready = false;
    mcatobj *obj = init_mcatobj();
    mcatobj_engine *engine = nullptr;
    mcatobj_context *context = init_mcatobj_context();
    mcatobj_result *result = init_mcatobj_result();
    mcatobj_input *input = init_mcatobj_input();

    categoriser_fixture()
    {
        init_mcat();
        engine = init_mcatobj_engine();
        mcatrules *rules = lines.rules;
        ready = qv_fuzz::add_sample_match_parts(rules);
        if (obj == nullptr)
            return;
        obj->nb_categories = NB_CATEGORIES;
        obj->nb_rules = NB_CATEGORIES;
        // The external ids start at 10, so they cannot be mistaken for category indexes. The
        // target gets the index back by subtracting 10.
        obj->category_ids = qv_fuzz::words_of<int32_t>(10, 11, 12);
        // Offsets into the names block, where each name takes two bytes with its NUL: "a" at 0,
        // "b" at 2, "c" at 4, 6 bytes in all. The block has a seventh, zeroed byte.
        obj->name_offsets = qv_fuzz::words_of<uint32_t>(0, 2, 4);
        obj->names_length = 6;
        obj->names = static_cast<char *>(qv_alloc0(7));
        memcpy(obj->names, "a\0b\0c\0", 6);
        obj->rule_to_category = qv_fuzz::words_of<uint32_t>(0, 1, 2);
        obj->suppressed = qv_fuzz::words_of<int32_t>(0, SUPPRESSED, 0);
        obj->has_weights = 1;
        obj->bias_factor = 1.0f;
        obj->category_bias = floats_of(0.0f, 0.25f, -0.5f);
        obj->relevancy_factor = floats_of(2.0f, 1.0f, 1.0f);
        obj->has_cutoffs = 1;
        obj->default_cutoff = 0.5f;
        obj->category_cutoff = floats_of(0.0f, 1.0f, 0.25f);
        // The rule set passes to the categoriser, and lines gets an empty one in its place, so the
        // two never hold the same set.
        obj->rules = rules;
        lines.rules = init_mcatrules();
        set_match_each_rule_mcatobj_context(context, 1);
        ready = ready && engine != nullptr && context != nullptr && result != nullptr && input != nullptr;
    }
};

categoriser_fixture &fixture()
{
    // Built on the first call and kept for the life of the process, so whatever one input changes
    // in the context is still there for the next.
    static categoriser_fixture shared;
    return shared;
}

}  // namespace

QV_FUZZ_TARGET(mcatobj_match)
{
    qv_fuzz::quiet_errors();
    categoriser_fixture &f = fixture();
    if (!f.ready || size == 0)
        return 0;
    // The low two bits pick the type, with 3 meaning the plain-text entry. The seed byte 0x26
    // gives type 2, XML, weight mode 9 % 5 = 4, the cut-off on and a default cut-off of 0.
    const uint8_t flags = data[0];
    const std::string text(reinterpret_cast<const char *>(data) + 1, size - 1);
    const char *types[] = {"txt", "html", "xml", "txt"};
    const bool plain = (flags & 3) == 3;
    // All three settings are written on every run, as the context is shared and would otherwise
    // keep the last input's choice. The mode is taken from the upper six bits together, so the
    // cut-off bits also shift it.
    set_compute_weight_mcatobj_context(f.context, (flags >> 2) % 5);
    use_relevancy_cutoff_mcatobj_context(f.context, (flags >> 5) & 1);
    set_default_relevancy_cutoff_mcatobj_context(f.context, (flags >> 6) != 0 ? 0.75f : 0.0f);
    int rows = 0;
    if (plain) {
        rows = matchpos_mcatobj(f.result, text.c_str(), f.obj, f.context, f.engine);
    } else {
        set_type_mcatobj_input(f.input, types[flags & 3]);
        set_string_mcatobj_input(f.input, text.c_str());
        // XML must be parsed into the input's own document data before matching. Returning early
        // leaks nothing, since all the objects belong to the fixture.
        if (is_xml_mcatobj_input(f.input) &&
            parse_doc_nxml(get_nxml_data_mcatobj_input(f.input), text.c_str(), get_nxml_engine_mcatobj_engine(f.engine)) != 1)
            return 0;
        rows = match_mcatobj(f.result, f.input, f.obj, f.context, f.engine);
    }
    // Read back from the context after the setter has run, so the checks follow the mode in force
    // and not the raw flag bits.
    const bool weighted = f.context->rules_options->weight_mode != 0;
    // The returned count must agree with the result object, and there can be no more rows than
    // rules.
    if (rows != get_nb_rows_mcatobj_result(f.result) || rows > get_nb_rules_mcatobj_result(f.result))
        __builtin_trap();
    for (int32_t i = 0; i < rows; i++) {
        const int32_t id = get_external_catid_mcatobj_result(i, f.result);
        // The range test comes first, so the index id - 10 is always 0 to 2. Id 11 gives index 1,
        // the suppressed category, and traps.
        if (id < 10 || id > 12 || f.obj->suppressed[id - 10] == SUPPRESSED)
            __builtin_trap();   // an unknown or suppressed category reported
        const float relevancy = get_external_relevancy_mcatobj_result(i, f.result);
        // Equal neighbours pass. Only a rise traps, such as 0.5 followed by 0.75.
        if (weighted && i > 0 && get_external_relevancy_mcatobj_result(i - 1, f.result) < relevancy)
            __builtin_trap();   // weighted rows out of order
        if (weighted && f.context->use_cutoff != 0 && get_is_above_relevancy_cutoff_mcatobj_result(i, f.result) != 1)
            __builtin_trap();   // a row below its cut-off reported
        // Without weights there is nothing to compare with a cut-off, so each row must have
        // relevancy 0 and count as above it, even when the cut-off switch is on.
        if (!weighted && (relevancy != 0.0f || get_is_above_relevancy_cutoff_mcatobj_result(i, f.result) != 1))
            __builtin_trap();   // an unweighted row without its neutral values
    }
    return 0;
}

QV_FUZZ_SEEDS(mcatobj_match)
{
    // The seeds reach the HTML, XML and plain-text entries, with and without the cut-off. The last
    // one is a single zero byte: type "txt", mode 0 and an empty document.
    for (const char *text : {"\x01John ate a pear. An apple, a big apple.", "\x26<p>John</p><b>pear</b> &amp; apple",
                             "\x4a<doc><title>apple wild</title><body>John. pear</body></doc>",
                             "\x13John pear apple", "\x33  ", "\x00"})
        sink.add(std::string(text, strlen(text + 1) + 1));
}
