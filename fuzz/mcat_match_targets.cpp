// Document matching over outside text. The first byte picks the input type (plain, HTML or
// XML; an XML text that does not parse is skipped) and the relevancy mode; the rest is the
// document. One rule set with matchers of every kind is built once; every reported position
// must lie inside the document.
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "mcat_match_sample.h"
#include "qvltk/nxml_parse.h"
#include "qvltk/sentence_tkzo.h"
#include "qvstd/d_string.h"
#include "qvstd/qv_diag.h"
#include "qvstd/temp_files.h"
#include "qvtcat/mcatrules/mcat_context.h"
#include "qvtcat/mcatrules/mcat_engine.h"
#include "qvtcat/mcatrules/mcat_fields.h"
#include "qvtcat/mcatrules/mcat_match.h"
#include "qvzp/xml_doc.h"
#include "qvtcat/mcatrules/mcat_result.h"
#include "qvtcat/tests/mcat_rule_set_sample.h"
#include "qvtcat/tests/mcat_test_rule_lines.h"

namespace {

struct match_fixture {
    test_rule_lines lines{{"\"t0\"", "(AND,\"t1\",\"t2\")", "(OR[0.5],\"t3\")"}};
    bool ready = false;
    mcat_engine *engine = nullptr;
    mcatrules_context *options = init_mcatrules_context();
    mcat_result *result = init_mcat_result();
    mcat_input *input = init_mcat_input();

    match_fixture()
    {
        init_mcat();
        engine = init_mcat_engine();
        mcatrules *rules = lines.rules;
        ready = qv_fuzz::add_sample_match_parts(rules);
        set_match_each_rule_mcatrules_context(options, 1);
        ready = ready && engine != nullptr && options != nullptr && result != nullptr && input != nullptr;
    }
};

match_fixture &fixture()
{
    static match_fixture shared;
    return shared;
}

}  // namespace

QV_FUZZ_TARGET(mcat_match)
{
    qv_fuzz::quiet_errors();
    match_fixture &f = fixture();
    if (!f.ready || size == 0)
        return 0;
    const uint8_t flags = data[0];
    const std::string text(reinterpret_cast<const char *>(data) + 1, size - 1);
    // Type 3: the text as the data of a DOM document's body, cleaned before matching.
    const char *types[] = {"txt", "html", "xml", "xml"};
    const bool dom = (flags & 3) == 3;
    set_type_mcat_input(f.input, types[flags & 3]);
    set_string_mcat_input(f.input, text.c_str());
    doc_xml *doc = get_doc_xml_mcat_input(f.input);
    clear_doc_xml(doc);
    if (dom && add_tag_doc_xml(doc, "body", text.c_str()) != 1)
        return 0;
    if (f.input->is_xml && !dom && parse_doc_nxml(f.input->parsed, text.c_str(), f.engine->xml_engine) != 1)
        return 0;
    set_compute_weight_mcatrules_context(f.options, (flags >> 2) % 5);
    set_anchor_individual_field_instances_mcatrules_context(f.options, flags >> 7);
    match_mcatrules_2(f.result, f.input, f.lines.rules, f.options, f.engine, nullptr, 0, nullptr, nullptr);
    // Synonyms may lengthen the text the positions are read from.
    const auto length = static_cast<int32_t>(std::max(strlen(text.c_str()), f.input->text.size()));
    for (int32_t k = 0; k < f.result->nb_positions; k++) {
        int32_t start = 0, end = 0;
        get_matchpos_mcat_result(&start, &end, k, f.result);
        if (start < 0 || end < start || end >= length)
            __builtin_trap();   // a position outside the document
    }
    return 0;
}

QV_FUZZ_SEEDS(mcat_match)
{
    for (const char *text : {"\x01John ate a pear. An apple, a big apple.",
                             "\x06<p>John</p><b>pear</b> &amp; apple",
                             "\x0a<doc><title>apple wild</title><body>John. pear</body></doc>",
                             "\x8a<doc><body>pear</body><body>John apple</body></doc>",
                             "\x07John &amp; a pear, &lt;apple&gt;?", "\x13  ", "\x00"})
        sink.add(std::string(text, strlen(text + 1) + 1));
}
