// The XML reader over the fuzzer's bytes: the document parse with every element accessor
// walked over what it built (also after a failed parse), and the event reader. The
// repositories are created once per process and kept.
#include <cstdint>
#include <random>
#include <string>

#include "fuzz_support.h"
#include "qvltk/nxml.h"
#include "qvltk/nxml_parse.h"
#include "qvltk/parse_repository.h"
#include "qvltk/ty_nxml_sax.h"
#include "qvstd/d_string.h"
#include "zade/dt_ntree.h"

namespace {

void ensure_repositories()
{
    qv_fuzz::quiet_errors();
    if (get_parse_repository() == nullptr)
        create_parse_repository();
    if (get_nxml_repository() == nullptr)
        create_nxml_repository();
}

// Every accessor over one element and its subtree, numbers past the end included.
uint64_t walk(const nxml_doc *doc, const dt_ntree_node *node, d_string *s, uint32_t depth)
{
    if (node == nullptr || depth > 10000)
        return 0;
    uint64_t seen = get_element_name_nxml_element(s, node) + get_nb_attributes_nxml_element(node);
    get_element_parent_nxml_element(doc, node);
    get_element_data_nxml_element(s, doc, node);
    for (uint32_t i = 0; i <= get_nb_attributes_nxml_element(node); i++) {
        seen += get_attribute_name_nxml_element(s, node, i);
        seen += get_attribute_value_by_at_number_nxml_element(s, node, i);
        seen += get_attribute_value_by_name_nxml_element(s, node, get_buff_d_string(s));
    }
    const uint32_t n = get_nb_child_elts_nxml_element(doc, node);
    seen += get_nb_child_data_elts_nxml_element(doc, node) + get_nb_child_non_data_elts_nxml_element(doc, node);
    for (uint32_t i = 0; i <= n; i++) {
        seen += get_tp_child_elt_nxml_element(doc, node, i);
        seen += get_data_absolute_nxml_element(s, doc, node, i);
        seen += get_start_char_pos_absolute_from_data_nxml_element(doc, node, i);
        get_child_elt_by_absolute_number_nxml_element(doc, node, i);
        // The lookups by class or name scan the children: only the first ones and the end,
        // so a wide element does not make the run quadratic.
        if (i < 16 || i + 2 > n) {
            seen += get_data_nxml_element(s, doc, node, i);
            seen += get_start_char_pos_from_data_nxml_element(doc, node, i);
            if (get_child_elt_name_nxml_element(s, doc, node, i) == 1)
                get_child_elt_by_name_nxml_element(doc, node, get_buff_d_string(s));
            get_child_elt_by_number_nxml_element(doc, node, i);
        }
        seen += walk(doc, get_default_child_elt_by_absolute_number_nxml_element(doc, node, i), s, depth + 1);
    }
    return seen;
}

void count_text(const char *, uint32_t length, void *user) { *static_cast<uint64_t *>(user) += length; }
void count_element(const char *name, d_strings *attributes, uint32_t nb, void *user)
{
    d_string *s = init_d_string(10);
    *static_cast<uint64_t *>(user) += get_attribute_value_nxml_sax(attributes, nb, name, s);
    free_d_string(s);
}

// Documents of the kinds the reader accepts, and a few it refuses.
std::string generated(uint32_t seed)
{
    std::mt19937 random(seed);
    auto pick = [&random](uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(random); };
    static const char *const pieces[] = {"<a>",         "</a>",         "<b x='1' y=\"2\">", "</b>", "<c/>",
                                         "text",        " \n  ",        "&amp;&#65;",        "<!-- c -->",
                                         "<?pi d?>",    "<![CDATA[x]]y]]>", "<![CDATA[]]]]>",  "<![CDATA[]]>"};
    std::string out = pick(2) == 0 ? "<?xml version='1.0' encoding='UTF-8' standalone='no'?>\n<r>" : "<r>";
    for (uint32_t k = pick(12); k > 0; k--)
        out += pieces[pick(sizeof pieces / sizeof pieces[0])];
    return out + "</r>\n";
}

}   // namespace

QV_FUZZ_TARGET(nxml_doc)
{
    ensure_repositories();
    const std::string text = qv_fuzz::text_of(data, size);
    nxml_engine *engine = init_nxml_engine();
    nxml_doc *doc = init_nxml_doc();
    d_string *s = init_d_string(10);
    set_max_field_size_nxml_engine(engine, size % 2 == 0 ? 0 : 5);
    parse_doc_nxml(doc, text.c_str(), engine);
    get_parse_error_message_nxml(s, engine);
    get_version_nxml_doc(s, doc);
    get_encoding_nxml_doc(s, doc);
    get_standalone_nxml_doc(s, doc);
    // A failed parse leaves what was built: walk whatever hangs under the top node.
    const dt_ntree_node *top = get_node_dt_ntree(0, doc->tree);
    walk(doc, get_top_element_nxml_doc(doc), s, 0);
    walk(doc, top, s, 0);
    uint64_t seen = 0;
    nxml_sax_listener *listener =
        construct_nxml_sax_listener(nullptr, nullptr, nullptr, nullptr, count_element, nullptr, count_text, count_text);
    parse_doc_nxml_sax(text.c_str(), listener, engine, &seen);
    rm_nxml_sax_listener(listener, 0);
    free_d_string(s);
    rm_nxml_doc(doc, 0);
    rm_nxml_engine(engine, 0);
    return 0;
}

QV_FUZZ_SEEDS(nxml_doc)
{
    for (uint32_t seed = 1; seed <= 12; seed++)
        sink.add(generated(seed));
    sink.add("\xef\xbb\xbf<!DOCTYPE a [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><a>&e;</a>");
    sink.add("<a k='v' k=\"w\"><b></c></a>");
    sink.add("<a>x<b/>y</a>  <!-- after -->");
}
