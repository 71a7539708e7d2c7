// Utilities built on extraction: comparing two extractors, XML fields, word-list lookups.
#include "qvtcat/concepts/concepts_utils.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "qvcl/classifier.h"
#include "qvltk/sentence_token.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/qv_defs.h"
#include "qvtcat/concepts/concepts.h"
#include "qvtcat/concepts/concepts_body.h"
#include "qvtcat/concepts/concepts_context.h"
#include "qvtcat/concepts/concepts_engine.h"
#include "qvtcat/concepts/concepts_extract.h"
#include "qvtcat/concepts/concepts_result.h"
#include "qvtcat/concepts/concepts_tagged.h"
#include "qvtcat/tx/tx_data.h"
#include "qvtcat/tx/tx_engine.h"
#include "qvzp/xml_doc.h"
#include "qvzp/xml_parser.h"
#include "zade/dt_engine.h"
#include "zade/hash_string.h"

namespace {

// A matched string as the comparison lines write it: white space as "/", "," as "\c".
void write_escaped(FILE *out, const char *text)
{
    for (const char *p = text; *p != '\0'; p++) {
        // The cast matters: isspace is undefined for negative values other than EOF, which a plain
        // char above 127 can be.
        if (isspace(static_cast<unsigned char>(*p)))
            fputc('/', out);
        else if (*p == ',')
            fputs("\\c", out);
        else
            fputc(*p, out);
    }
}

// Takes the value from the document's attribute, else from fallback. With neither, nothing is
// written, so an optional attribute can be passed with a null fallback.
void write_xml_attribute(d_string *out, const doc_xml *doc, const char *name, const char *fallback)
{
    const attr_xml *attribute = get_attr_name_doc_xml(doc, name);
    const char *value = attribute != nullptr ? get_buff_d_string(attribute->value) : fallback;
    if (value == nullptr)
        return;
    fast_strcat_d_string(out, " ");
    fast_strcat_d_string(out, name);
    fast_strcat_d_string(out, "=\"");
    fast_strcat_d_string(out, value);
    fast_strcat_d_string(out, "\"");
}

// The top element as the XML printer writes it, appended to out.
void append_element(d_string *out, const element_xml *top)
{
    char *bytes = nullptr;
    size_t length = 0;
    FILE *stream = open_memstream(&bytes, &length);
    if (stream == nullptr)
        return;
    // The stream has to be closed before bytes and length are used, as open_memstream only makes
    // them valid on a flush or close.
    write_element_xml(stream, top, 0);
    fclose(stream);
    memcat_d_string(out, bytes, length);
    free(bytes);   // open_memstream's own buffer
}

// The information of the entry's first item whose pattern's short name is the concept.
int info_of_item(d_string *out, std::string_view entry, const char *concept_name, const tx_data *data)
{
    // An entry is a comma-separated list of pattern numbers, each with optional information after
    // a colon. For "12,7:drug", where pattern 7 has the wanted name and 12 another, the first item
    // is passed over, at becomes 3, and the second item has one digit, so 6 - 1 - 1 = 4
    // characters, "drug", go to out.
    size_t at = 0;
    while (at <= entry.size()) {
        size_t end = entry.find(',', at);
        if (end == std::string_view::npos)
            end = entry.size();
        const std::string_view item = entry.substr(at, end - at);
        uint32_t id = 0;
        size_t digits = 0;
        while (digits < item.size() && item[digits] >= '0' && item[digits] <= '9' && id < QV_NONE)
            id = id * 10 + static_cast<uint32_t>(item[digits++] - '0');
        // The digits test keeps an empty or non-numeric item from counting as pattern 0, the value
        // id starts with.
        if (digits > 0 && id < data->nb_patterns) {
            const char *name = get_pattern_name_from_id_tx_data(id, data);
            if (name != nullptr && strcmp(name, concept_name) == 0) {
                // A ":" that ends the whole entry carries no information.
                if (digits < item.size() && item[digits] == ':' && at + digits + 1 < entry.size()) {
                    // Copied by length because item is a view into entry and has no terminator of
                    // its own. An item such as "12:" followed by a further item gets here with
                    // length 0 and gives an empty information and 1.
                    ncpy_d_string(out, item.data() + digits + 1, item.size() - digits - 1);
                    return 1;
                }
                // The first item with the wanted name decides; later items of the same name are
                // not looked at.
                return 0;
            }
        }
        // For the last item this puts at one past the size, which ends the loop.
        at = end + 1;
    }
    return 0;
}

}  // namespace

int generate_missing_concepts(FILE *out, const char *text, const concepts *a, const concepts *b,
                              concepts_context *options, concepts_engine *engine, concepts_result *result_a,
                              concepts_result *result_b, const hash_string *type_map, int occurrence)
{
    if (out == nullptr || options == nullptr || engine == nullptr || engine->pool == nullptr)
        return 1;
    // These settings stay in options after the return, so a caller that goes on using the context
    // has to set its own values again.
    set_default_priority_concepts_context(options, 10);
    set_priority_concepts_context(options, "POSSIBLY_MISSING", 0);
    set_priority_concepts_context(options, "NOUNPHRASE", 0);
    set_format_concepts_context(options, "text");
    set_match_type_concepts_context(options, 0);
    concepts_scratch_string type(engine), string(engine), info(engine);
    dt_lent_hs found(engine->pool), classes(engine->pool), counts(engine->pool);
    if (type.string == nullptr || string.string == nullptr || info.string == nullptr || found.item == nullptr ||
        classes.item == nullptr || counts.item == nullptr)
        return 1;
    clear_hash_string(found.item);
    clear_hash_string(classes.item);
    clear_hash_string(counts.item);
    // Gives the number under which types are compared. A type_map may give several names one
    // number: if it maps DRUG and MEDICINE both to 1, a string a finds as MEDICINE is not reported
    // when b finds it as DRUG. Without a map only the pass over a adds numbers, so a type a never
    // produced gives QV_NONE in the pass over b.
    auto class_of = [&](const char *name, bool add) {
        if (type_map != nullptr)
            return get_info_hash_string(name, type_map);
        if (add)
            return add_if_absent_hash_string_id(name, classes.item);
        return get_info_hash_string(name, classes.item);
    };

    extract_concepts(result_a, text, a, options, engine);
    for (uint32_t i = 0; i < nb_concepts_result(result_a); i++) {
        get_type_concepts_result(type.string, i, a, result_a);
        get_string_concepts_result(string.string, i, result_a);
        const uint32_t number = class_of(get_buff_d_string(type.string), true);
        add_elt_set_hash_string(found.item, number, get_buff_d_string(string.string), 1);
    }

    // Has to come after the pass over a: both the set of found pairs and the class numbers must be
    // complete before b's concepts are tested against them.
    extract_concepts(result_b, text, b, options, engine);
    for (uint32_t i = 0; i < nb_concepts_result(result_b); i++) {
        get_type_concepts_result(type.string, i, b, result_b);
        get_string_concepts_result(string.string, i, result_b);
        const char *matched = get_buff_d_string(string.string);
        const uint32_t number = class_of(get_buff_d_string(type.string), false);
        // Without a map, a concept of b whose type a never produced is skipped, not reported as
        // missing.
        if ((type_map == nullptr && number == QV_NONE) ||
            get_info_set_hash_string(number, matched, found.item) != QV_NONE)
            continue;
        // Counts are kept per class number and string, not per type name, so two types that a map
        // puts in one class share one count.
        uint32_t seen = get_info_set_hash_string(number, matched, counts.item);
        seen = seen == QV_NONE ? 1 : seen + 1;
        if (seen == 1)
            add_elt_set_hash_string(counts.item, number, matched, seen);
        else
            chg_info_set_hash_string(counts.item, number, matched, seen);
        // With occurrence 3 a pair is written once, at its third appearance, and a pair seen only
        // twice is not written at all.
        const bool write = occurrence == 0 || occurrence == 1 ? seen == 1 : seen == static_cast<uint32_t>(occurrence);
        if (!write)
            continue;
        get_info_concepts_result(info.string, i, result_b);
        fprintf(out, "%s:", get_buff_d_string(type.string));
        // Escaping keeps the comma after the string the first one past the type's colon: "New
        // York, NY" is written as "New/York\c/NY".
        write_escaped(out, matched);
        fprintf(out, ",%s\n", get_buff_d_string(info.string));
    }
    return 1;
}

int extract_and_replace_from_xml_field(d_string *out, const concepts *extractor, concepts_context *options,
                                       concepts_engine *engine, concepts_result *result, const char *xml,
                                       uint32_t nb_fields, const d_strings *field_names, const d_strings *tag_names)
{
    (void)tag_names;   // the per-field tag lines are not part of the document written back
    if (out == nullptr || xml == nullptr)
        return 1;
    doc_xml *doc = init_doc_xml();
    // Text that cannot be parsed is handed back unchanged, and result is not touched because no
    // extraction has run yet.
    if (doc == nullptr || parse_xml(doc, xml) != 1) {
        free_doc_xml(doc);
        strcpy_d_string(out, xml);
        return 1;
    }
    concepts_scratch_string name(engine), data(engine);
    // The scratch test sits in the loop condition, so without scratch strings the extraction is
    // skipped but the document is still written back.
    for (uint32_t i = 0; i < nb_fields && name.string != nullptr && data.string != nullptr; i++) {
        if (get_at_d_strings(name.string, field_names, i) == nullptr)
            continue;
        if (get_element_data_doc_xml(data.string, doc, get_buff_d_string(name.string)) == 1)
            extract_concepts(result, get_buff_d_string(data.string), extractor, options, engine);
    }
    clear_d_string(out);
    // The declaration is built anew from the parsed attributes: version falls back to 1.0, while
    // encoding and standalone appear only if the document has them.
    fast_strcat_d_string(out, "<?xml");
    write_xml_attribute(out, doc, "version", "1.0");
    write_xml_attribute(out, doc, "encoding", nullptr);
    write_xml_attribute(out, doc, "standalone", nullptr);
    fast_strcat_d_string(out, "?>\n");
    append_element(out, get_doc_top_xml(doc));
    // Freed only now, since the attributes and the top element written above are read from doc.
    free_doc_xml(doc);
    return 1;
}

int lookup_info_for_concepts_string(d_string *out, const char *text, const char *concept_name,
                                    const concepts *extractor, concepts_engine *engine)
{
    if (out == nullptr || text == nullptr || concept_name == nullptr || extractor == nullptr)
        return 0;
    tokenizer_o *tokenizer = get_tokenizer_from_concepts(extractor);
    const tx_data *data = extractor->tx;
    if (tokenizer == nullptr || data == nullptr || data->matching_classifier == nullptr)
        return 0;
    concepts_scratch_string key(engine), entry(engine);
    sent_info *words = init_sent_info();
    classifier_engine *own_engine = nullptr;
    // Borrows the classifier engine of the extraction engine where there is one. own_engine is set
    // only when one had to be made here, which keeps the borrowed one out of the cleanup.
    classifier_engine *cl_engine = engine != nullptr && engine->tx_engine != nullptr
                                       ? engine->tx_engine->classifier_engine
                                       : nullptr;
    if (cl_engine == nullptr)
        cl_engine = own_engine = init_classifier_engine();
    int found = 0;
    // Failures fall through to the common cleanup with found still 0, so words and own_engine are
    // released on each path from here.
    if (key.string != nullptr && entry.string != nullptr && words != nullptr && cl_engine != nullptr) {
        const uint32_t n = tokenize_to_sent_info(words, text, tokenizer);
        for (uint32_t w = 0; w < n; w++) {
            // Builds the lookup key from the words of the text, joined by "/", with a comma inside
            // a word written as "\c". The words "a", "," and "b" give "a/\c/b". The separator here
            // has to match the '/' passed to the lookup.
            if (w > 0)
                fast_strcat_d_string(key.string, "/");
            for (const char *p = si_word(words, w); p != nullptr && *p != '\0'; p++) {
                if (*p == ',')
                    fast_strcat_d_string(key.string, "\\c");
                else
                    d_string_add_char(key.string, *p);
            }
        }
        // out is written by info_of_item alone, and only when it returns 1, so a failed lookup
        // leaves it as it was.
        if (lookup_string_entry_classifier(entry.string, get_buff_d_string(key.string), '/',
                                           data->matching_classifier, cl_engine) == 1)
            found = info_of_item(out, std::string_view(get_buff_d_string(entry.string)), concept_name, data);
    }
    rm_sent_info(words, tokenizer, words != nullptr ? words->owner : 0);
    rm_classifier_engine(own_engine, 0);
    return found;
}
