// Sentence analysis over outside text: the first byte picks whether the text also becomes a
// data tag's value; the rest is the document. Every value must belong to its group at most
// once, the counts must agree with the rows, and the XML form must parse.
#include <cstring>
#include <string>
#include <unordered_set>

#include "fuzz_support.h"
#include "mcat_match_sample.h"
#include "qvltk/nxml.h"
#include "qvltk/nxml_parse.h"
#include "qvmemd/mem.h"
#include "qvstd/d2_strings.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvtcat/mcatobj/mcatobj.h"
#include "qvtcat/mcatobj/mcatobj_engine.h"
#include "qvtcat/mcatrules/mcat_engine.h"
#include "qvtcat/sentence_analysis/sent_analysis.h"
#include "qvtcat/tests/mcat_test_rule_lines.h"
#include "qvtkzo/utkize.h"

namespace {

// Everything the target needs that does not depend on the input, built once. The member
// initialisers run before the constructor body, but engine starts null and is made in the body,
// after init_mcat(). The target returns at once while ready is false.
struct analysis_fixture {
    test_rule_lines lines{{"\"t0\"", "(AND,\"t1\",\"t2\")", "(OR[0.5],\"t3\")"}};
    bool ready = false;
    sent_analysis *sa = init_sent_analysis();
    sent_analysis_engine *engine = nullptr;
    sent_analysis_result *result = init_sent_analysis_result();
    sent_analysis_context *context = init_sent_analysis_context();
    nxml_doc *doc = init_nxml_doc();
    nxml_engine *xml = init_nxml_engine();

    analysis_fixture()
    {
        init_mcat();
        engine = init_sent_analysis_engine();
        mcatobj *obj = init_mcatobj();
        mcatrules *rules = lines.rules;
        ready = qv_fuzz::add_sample_match_parts(rules);
        if (obj == nullptr || sa == nullptr || context == nullptr)
            return;
        // A value holding the CDATA end and a name without group.
        static const char names[] = "g/a]]>b\0g/c\0plain";
        obj->nb_categories = 3;
        obj->nb_rules = 3;
        obj->category_ids = qv_fuzz::words_of<int32_t>(10, 11, 12);
        // Each offset is where a name starts in names: "g/a]]>b" takes bytes 0 to 6 and its NUL
        // byte 7, so "g/c" starts at 8 and "plain" at 12. Changing a name means recomputing the
        // offsets after it.
        obj->name_offsets = qv_fuzz::words_of<uint32_t>(0, 8, 12);
        obj->names_length = sizeof names;
        obj->names = static_cast<char *>(qv_alloc0(sizeof names + 1));
        memcpy(obj->names, names, sizeof names);
        // Rule i reports category i, so the three entries of lines, the counts of 3 and these
        // parallel arrays must change together.
        obj->rule_to_category = qv_fuzz::words_of<uint32_t>(0, 1, 2);
        obj->rules = rules;
        // The filled rule set now hangs off obj, so lines gets a fresh one and the two no longer
        // share it.
        lines.rules = init_mcatrules();
        set_mco_sent_analysis(sa, obj);
        set_sent_tkzo_sent_analysis(sa, build_from_config_str_sentence_tkzo(".", nullptr));
        set_data_tag_sent_analysis_context(context, "data");
        set_xml_mode_sent_analysis_context(context, 1);
        ready = ready && engine != nullptr && result != nullptr && doc != nullptr && xml != nullptr;
    }
};

// The static is built on the first call and kept for the whole run, so result and context carry
// over from one input to the next.
analysis_fixture &fixture()
{
    static analysis_fixture shared;
    return shared;
}

}  // namespace

QV_FUZZ_TARGET(sent_analysis)
{
    qv_fuzz::quiet_errors();
    analysis_fixture &f = fixture();
    if (!f.ready || size == 0)
        return 0;
    // An input of one byte gives an empty text. The text is passed on through c_str(), so it ends
    // at its first NUL.
    const std::string text(reinterpret_cast<const char *>(data) + 1, size - 1);
    const int groups = do_sent_analysis(f.result, text.c_str(), nullptr, f.sa, f.engine);
    if (groups < 0)
        return 0;   // memory ran out
    // The returned number, group_count and the length of the groups list are three views of one
    // count. The result object is reused between inputs, so rows left from an earlier text could
    // make them differ.
    if (groups != static_cast<int>(f.result->group_count) ||
        get_nb_strings_d_strings(f.result->groups) != f.result->group_count)
        __builtin_trap();
    for (uint32_t g = 0; g < f.result->group_count; g++) {
        const auto count = static_cast<uint32_t>(get_at_dl_tab(f.result->value_counts, g));
        // The set is made anew for each group: the same value may stand in two groups, but not
        // twice in one.
        std::unordered_set<std::string> row;
        for (uint32_t k = 0; k < count; k++)
            if (!row.emplace(get_at_d2_strings(f.result->values, g, k)).second)
                __builtin_trap();   // a category reported twice in one text
        // Index count is one past the last value; both null and an empty string pass as nothing
        // there.
        if (const char *past = get_at_d2_strings(f.result->values, g, count); past != nullptr && *past != '\0')
            __builtin_trap();   // a value past the count
    }
    // The context is shared too, so it is cleared before the low bit of the first byte decides
    // whether this text becomes the value of "data".
    clear_sent_analysis_context(f.context);
    if ((data[0] & 1) != 0)
        set_tag_value_sent_analysis_context(f.context, "data", text.c_str());
    d_string *out = init_d_string(64);
    if (out == nullptr)
        return 0;
    // A conversion that does not return 1 is accepted. Output whose strlen differs from its length
    // holds a NUL and is not parsed, since the parser would see only the part before it.
    if (to_xml_sent_analysis_result(out, f.result, f.context) == 1 &&
        strlen(get_buff_d_string(out)) == out->length && parse_doc_nxml(f.doc, get_buff_d_string(out), f.xml) != 1)
        __builtin_trap();   // the XML form does not parse
    for (const char *b = get_buff_d_string(out); *b != '\0';) {
        const size_t width = char_length_utkize(b);
        // The width is tested before it is added, as a width of 0 would keep the loop on the same
        // byte. Below 0x20, XML 1.0 admits only tab, line feed and carriage return, so the escape
        // byte of the fourth seed must not reach the output.
        if (width == 0 || (static_cast<unsigned char>(*b) < 0x20 && *b != '\t' && *b != '\n' && *b != '\r'))
            __builtin_trap();   // no XML character, even in CDATA
        b += width;
    }
    free_d_string(out);
    return 0;
}

QV_FUZZ_SEEDS(sent_analysis)
{
    // The first byte may itself be NUL, so the length is measured from the second byte and one is
    // added: "\x00  " gives 3 bytes and "\x01" gives 1.
    for (const char *text : {"\x01John ate a pear; an apple. A big apple.", "\x00pear apple;;John;",
                             "\x01]]> apple <x> &amp;. pear", "\x01pear\x1b\f; apple \xE9\xED\xA0\x80", "\x00  ", "\x01"})
        sink.add(std::string(text, strlen(text + 1) + 1));
}
