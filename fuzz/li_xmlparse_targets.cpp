// XML input of rule matching over outside text: when it parses, the text to match is built
// with an ignored field left out, the field spans of a small field table (plain, attribute,
// empty, XPath and default-field entries) are found and the field texts tokenized; every span
// and every reverse-map entry must lie inside the document and the matched text, and every
// default-field character maps to a word of it or to none. Seeds: the tests' documents.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "qvcl/qvcl_kinds.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvkowa/li/li.h"
#include "qvkowa/li/li_context.h"
#include "qvkowa/li/li_engine.h"
#include "qvkowa/li/li_field_store.h"
#include "qvkowa/li/li_xmlparse.h"
#include "qvkowa/tests/li_test_support.h"
#include "qvkowa/tests/pattern_tokenizer.h"
#include "qvkowa/ti/ti.h"
#include "qvkowa/ti/ti_fill.h"
#include "qvltk/nxml_parse.h"
#include "qvltk/nxml_xpath.h"
#include "qvltk/qvltk_kinds.h"
#include "qvtkzo/qvtkzo_kinds.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/alph_o.h"

namespace {

// Built once and only read, as a loaded rule set is.
li *field_set()
{
    static li *set = [] {
        register_qvfs_kinds();
        register_qvtkzo_kinds();
        register_qvltk_kinds();
        register_qvcl_kinds();
        create_nxml_repository();
        create_nxml_xpath_repository();
        li *s = li_test::set_with_names({"CITY"});
        s->tokenizer = li_test::pattern_tokenizer("[A-Za-z/]+,2\n[0-9]+,4\n[.],5\n");
        li_test::set_field_names(s, {"title", "body", "note\\lang=\"en\"", "empty", "default_fields:title,//b",
                                     "secret", "//note"},
                                 4, 5);
        return s;
    }();
    return set;
}

const char kSeedDoc[] =
    "<doc><title>Country codes of France</title><body>Germany borders France</body>"
    "<iso_3166_entry alpha_2_code=\"FR\" name=\"France\"/><note lang=\"en\">Paris is a city</note>"
    "<note lang=\"fr\">Lyon is a city</note><empty></empty><secret>Berlin</secret></doc>";

}  // namespace

QV_FUZZ_TARGET(li_xmlparse)
{
    li *set = field_set();
    if (set->tokenizer == nullptr)
        return 0;
    std::string xml(reinterpret_cast<const char *>(data), size);
    xml = xml.c_str();
    li_engine *engine = init_li_engine();
    li_context *options = init_li_context();
    if (engine == nullptr || options == nullptr) {
        rm_li_context(options, 0);
        rm_li_engine(engine, set, 0);
        return 0;
    }
    add_count_alph_o(set->alphabet);
    sync_alph_ti(engine->lattice, set->alphabet);
    add_ignore_fields_li_context(options, set, engine);
    ti *l = engine->lattice;
    if (parse_xmldoc_li(xml.c_str(), options, engine, set) == 1) {
        set_xml_input_li(l, 1);
        std::string text;
        get_xml_text_to_match_li(&text, engine, options, set);
        if (l->text_to_doc_pos.size() != text.size())
            __builtin_trap();
        for (uint32_t p : l->text_to_doc_pos)
            if (p >= xml.size() || p >= l->field_to_text_pos.size())
                __builtin_trap();
        for (uint32_t i : l->field_to_text_pos)
            if (i != TI_NONE && i >= text.size())
                __builtin_trap();
        // Every letter's place leads back to a letter of that place.
        for (uint32_t i = 0; i < text.size(); i++) {
            const char c = text[i];
            if (c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r')
                continue;
            const uint32_t back = l->field_to_text_pos[l->text_to_doc_pos[i]];
            if (back == TI_NONE || l->text_to_doc_pos[back] != l->text_to_doc_pos[i] || text[back] == ' ')
                __builtin_trap();
        }
        compute_offsets_xml_fields_li(engine, options, set);
        if (l->field_first_span.size() != set->nb_field_names || l->field_span_count.size() != set->nb_field_names)
            __builtin_trap();
        for (uint32_t i = 0; i < set->nb_field_names; i++)
            if (2 * (static_cast<size_t>(l->field_first_span[i]) + l->field_span_count[i]) > l->field_spans.size())
                __builtin_trap();
        for (size_t k = 0; k + 1 < l->field_spans.size(); k += 2)
            if (l->field_spans[k] > l->field_spans[k + 1] || (l->field_spans[k + 1] != 0 &&
                                                               l->field_spans[k + 1] >= xml.size()))
                __builtin_trap();
        match_field_based_li_classifiers_li(engine, options, set);
        // Each default-field character found again among the matched text's words.
        clear_ti(l);
        set_input_string_ti(l, text.c_str());
        tokenize_ti(l, set, options);
        update_to_char_word_pos_ti(l);
        l->chunk_start = 0;
        l->chunk_end = text.empty() ? 0 : static_cast<uint32_t>(text.size()) - 1;
        const auto *store = static_cast<const li_field_store *>(engine->xml_fields);
        for (uint32_t k = 0; store != nullptr && l->nb_words != 0 && k < store->nb_default_texts; k++) {
            const li_field_text &field = store->default_texts[k];
            for (uint32_t c = 0; c < field.positions.size(); c++) {
                const uint32_t w = get_word_pos_from_field_char_pos_ti(c, field.positions.data(), l);
                if (w != TI_NONE && w >= l->nb_words + 1)
                    __builtin_trap();
            }
        }
        apply_field_based_li_classifier_results_li(l, set, options, engine);
        if (assert_ti(l) != 1)
            __builtin_trap();
    }
    rm_li_context(options, 0);
    rm_li_engine(engine, set, 0);
    return 0;
}

QV_FUZZ_SEEDS(li_xmlparse)
{
    sink.add(kSeedDoc);
    for (const char *text : {"<a><b>x</b><b/><b>y z</b></a>", "<t><title></title><body>a<note>b</note>c</body></t>",
                             "plain text", "<a x=\"1\"><![CDATA[q]]>r</a>",
                             "<d><title>A</title><body>y z</body><x>B</x><body>c</body></d>"})
        sink.add(text);
}
