// The term-suggestion corpus over outside bytes: a concept list (up to the first 0x01 byte)
// and a document text (the rest). Concepts found are written with the text as a corpus file,
// which the index's XML reader must read back as one "xml" element holding one phrase per
// concept written, each the concept's text, and one body whose data is the document text.
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "qvix/build/rux_term_suggestions.h"
#include "qvstd/d_string.h"
#include "qvtcat/concepts/concepts.h"
#include "qvtcat/concepts/concepts_context.h"
#include "qvtcat/concepts/concepts_engine.h"
#include "qvtcat/concepts/concepts_extract.h"
#include "qvtcat/tests/concepts_word_list.h"
#include "qvtcat/concepts/concepts_result.h"
#include "qvzp/xml_doc.h"
#include "qvzp/xml_parser.h"

namespace {

// The texts of an element's data children, one after another.
std::string data_of(const element_xml *element)
{
    std::string out;
    for (uint32_t i = 0; i < num_children_element_xml(element); i++) {
        const element_xml *child = get_child_id_element_xml(element, i);
        if (get_element_type_xml(child) != ELEMENT_XML_DATA)
            abort();   // markup of the texts became elements
        out += get_element_data_xml(child);
    }
    return out;
}

// What the reader keeps of a text: NUL bytes written as spaces, line ends read as spaces
// (the index's "xml" type), no white space before the first byte of the first section.
std::string as_read(std::string text)
{
    for (char &c : text)
        if (c == '\0' || c == '\n')
            c = ' ';
    return text;
}

void check_corpus(const std::string &corpus, const std::string &text, const concepts_result *result, d_string *s)
{
    std::string flat = corpus;
    for (char &c : flat)
        if (c == '\n')
            c = ' ';
    doc_xml *doc = init_doc_xml();
    options_xml *options = init_options_xml();
    if (doc == nullptr || options == nullptr) {
        free_doc_xml(doc);
        free_options_xml(options);
        return;
    }
    set_require_header_options_xml(options, 0);
    if (parse_with_options_xml(doc, flat.c_str(), options) != 1)
        abort();
    const element_xml *top = get_doc_top_xml(doc);
    if (top == nullptr || std::string(get_element_name_xml(top)) != "xml")
        abort();
    uint32_t child = 0;
    for (uint32_t i = 0; i < nb_concepts_result(result); i++) {
        if (get_string_concepts_result(s, i, result) != 1)
            abort();
        const std::string concept_text(get_buff_d_string(s), last_c_d_string(s));
        if (concept_text.find("]]>") != std::string::npos)
            continue;   // passed over by the writer
        const element_xml *phrase = get_child_id_element_xml(top, child++);
        if (phrase == nullptr || std::string(get_element_name_xml(phrase)) != "phrase" ||
            data_of(phrase) != as_read(concept_text))
            abort();
    }
    const element_xml *body = get_child_id_element_xml(top, child++);
    if (body == nullptr || std::string(get_element_name_xml(body)) != "body" || data_of(body) != as_read(text) ||
        num_children_element_xml(top) != child)
        abort();
    free_options_xml(options);
    free_doc_xml(doc);
}

}  // namespace

QV_FUZZ_TARGET(term_suggestion_corpus)
{
    qv_fuzz::quiet_errors();
    const std::string bytes(reinterpret_cast<const char *>(data), size);
    const size_t cut = bytes.find('\x01');
    const std::string list = bytes.substr(0, cut);
    const std::string text = cut == std::string::npos ? std::string() : bytes.substr(cut + 1);
    concepts *extractor = concepts_word_list::make_extractor(list.data(), list.size());
    concepts_context *options = init_concepts_context();
    concepts_engine *engine = init_concepts_engine();
    concepts_result *result = init_concepts_result(extractor);
    d_string *scratch = init_d_string(16);
    FILE *out = tmpfile();
    if (extractor != nullptr && options != nullptr && engine != nullptr && result != nullptr && scratch != nullptr &&
        out != nullptr) {
        // As the walk sets them.
        set_format_concepts_context(options, "text");
        set_match_type_concepts_context(options, 0);
        // The walk blanks NUL bytes before it looks for concepts: the same here.
        std::string blanked = text;
        for (char &c : blanked)
            if (c == '\0')
                c = ' ';
        extract_concepts(result, blanked.c_str(), extractor, options, engine);
        if (write_corpus_text_term_suggestions(out, text.data(), text.size(), result, scratch) == 1) {
            std::string corpus;
            rewind(out);
            char buffer[4096];
            for (size_t n; (n = fread(buffer, 1, sizeof buffer, out)) > 0;)
                corpus.append(buffer, n);
            check_corpus(corpus, text, result, scratch);
        }
    }
    if (out != nullptr)
        fclose(out);
    free_d_string(scratch);
    rm_concepts_result(result, 0);
    rm_concepts_engine(engine, 0);
    rm_concepts_context(options, 0);
    rm_concepts(extractor, 0);
    return 0;
}

QV_FUZZ_SEEDS(term_suggestion_corpus)
{
    sink.add("red fox\nlazy dog\n\x01The quick red fox jumps over the lazy dog.");
    sink.add("a<b\nc]]>d\n x \n\x01</body><phrase>x</phrase> a<b c]]>d <![CDATA[y]]> &amp; <!-- z -->");
    using namespace std::string_literals;
    sink.add("nul\0byte\n\x01nul\0byte\nline\r\n"s);
    sink.add("\x01");
    sink.add("only a list\n");
}
