// nxml_fields_translate: rewriting an XML document into a flat field document by a mapping
// file. See nxml_fields.h. Element texts are escaped where they are written, so a CDATA
// section or a stray "&" in the source cannot open, close or forge a field of the output.
#include "qvltk/nxml_fields.h"

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "qvltk/nxml.h"
#include "qvltk/nxml_parse.h"
#include "qvstd/d_string.h"
#include "qvstd/d_string_io.h"
#include "zade/dt_ntree.h"

namespace {

// holds compares this word and the next with a line's value as plain text, so a mapping that
// spells out __PRESENT__ means the same as one that leaves the value out.
const char kPresent[] = "__PRESENT__";
const char kAbsent[] = "__ABSENT__";

// One parsed mapping line. It copies its strings, so it does not depend on the mapping text it was
// read from. After a successful read there is at least one target.
struct mapping_line {
    std::string source;
    std::string attribute;              // empty: the line always holds
    std::string value;
    std::vector<std::string> targets;
};

// SOURCE runs to the first ":" or ","; ATTRIBUTE to the next ":" or ","; VALUE to ":".
bool read_mapping_line(std::string_view line, mapping_line *m)
{
    // The first ":" ends the condition, so an attribute name or value cannot contain one, while a
    // target can: "A:B:C" gives source "A" and target "B:C". A line without ":" answers false and
    // read_mapping skips it.
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos)
        return false;
    const std::string_view head = line.substr(0, colon);
    std::string_view rest = line.substr(colon + 1);
    const size_t first = head.find(',');
    m->source = std::string(head.substr(0, first));
    if (first != std::string_view::npos) {
        const std::string_view condition = head.substr(first + 1);
        const size_t second = condition.find(',');
        m->attribute = std::string(condition.substr(0, second));
        // Just the first two commas split the head, so a value may hold further commas.
        // "PAT,KIND,A1:TI,AB" gives source PAT, attribute KIND, value A1 and targets TI and AB;
        // "PAT,KIND:TI" gets __PRESENT__ as its value.
        m->value = second == std::string_view::npos ? kPresent : std::string(condition.substr(second + 1));
    }
    while (true) {
        const size_t comma = rest.find(',');
        m->targets.emplace_back(rest.substr(0, comma));
        if (comma == std::string_view::npos)
            break;
        rest = rest.substr(comma + 1);
    }
    return true;
}

std::vector<mapping_line> read_mapping(const char *text)
{
    std::vector<mapping_line> lines;
    std::string_view rest(text);
    while (!rest.empty()) {
        const size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        // A last line without a newline leaves nothing to read and ends the loop. A final newline
        // adds no extra line.
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        // With CRLF line ends the "\r" would otherwise become part of the last target's name.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        mapping_line m;
        if (read_mapping_line(line, &m))
            lines.push_back(std::move(m));
    }
    return lines;
}

bool holds(const mapping_line &m, const dt_ntree_node *element, d_string *value)
{
    // value is scratch space that the lookup below may overwrite; it must not hold anything the
    // caller still needs.
    if (m.attribute.empty())
        return true;
    // An attribute that is found satisfies __PRESENT__ or its own exact value. One that is not
    // found satisfies __ABSENT__ alone.
    if (get_attribute_value_by_name_nxml_element(value, element, m.attribute.c_str()) == 1)
        return m.value == kPresent || m.value == get_buff_d_string(value);
    return m.value == kAbsent;
}

// "&name;" or "&#digits;" at text: a reference that character data keeps as written.
bool starts_reference(const char *text)
{
    // text must point at the "&", which is skipped unchecked. The scan below stops at the
    // terminating zero because that byte is in none of the accepted ranges.
    const char *p = text + 1;
    if (*p == '#')
        p++;
    const char *start = p;
    while ((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z') || (*p >= '0' && *p <= '9') || *p == '_' ||
           *p == '-' || *p == '.' || *p == ':')
        p++;
    // At least one name character is required, so "&;" and "&#;" count as bare, as does the "&" in
    // "a & b".
    return p > start && *p == ';';
}

// CDATA text is raw: every "&", "<" and ">" is escaped. Character data is XML as written:
// its references stay, and only what could break the output ("<", ">", a bare "&") is escaped.
void append_escaped(d_string *out, const char *text, bool raw)
{
    for (const char *p = text; *p != '\0'; p++) {
        switch (*p) {
        case '<':
            strcat_d_string(out, "&lt;");
            break;
        case '>':
            strcat_d_string(out, "&gt;");
            break;
        case '&':
            // Only the "&" is copied here; the rest of the reference follows through the default
            // case. Character data "&lt; & x" becomes "&lt; &amp; x", while the same "&lt;" in
            // CDATA becomes "&amp;lt;".
            if (!raw && starts_reference(p))
                d_string_add_char(out, '&');
            else
                strcat_d_string(out, "&amp;");
            break;
        default:
            d_string_add_char(out, *p);
        }
    }
}

// The element's data children in document order, joined by single spaces, escaped.
void element_text(d_string *text, d_string *piece, nxml_doc *doc, dt_ntree_node *element)
{
    clear_d_string(text);
    const uint32_t n = get_nb_child_elts_nxml_element(doc, element);
    bool first = true;
    for (uint32_t i = 0; i < n; i++) {
        dt_ntree_node *child = get_default_child_elt_by_absolute_number_nxml_element(doc, element, i);
        // Children that yield no data are passed over, so the text of nested elements stays out;
        // the caller's walk visits those elements themselves. Since first changes only after a
        // piece is accepted, a skipped child leaves no stray space.
        if (child == nullptr || get_element_data_nxml_element(piece, doc, child) != 1)
            continue;
        if (!first)
            d_string_add_char(text, ' ');
        first = false;
        append_escaped(text, get_buff_d_string(piece), child->type == NXML_KIND_CDATA);
    }
}

} // namespace

int translate_xml_format_with_mapping_nxml(d_string *out, const char *xml, const char *mapping,
                                           nxml_engine *engine)
{
    if (out == nullptr || xml == nullptr || mapping == nullptr)
        return 0;
    nxml_engine *own = engine == nullptr ? init_nxml_engine() : nullptr;
    nxml_doc *doc = init_nxml_doc();
    d_string *text = init_d_string(1000);
    d_string *piece = init_d_string(100);
    int result = 0;
    // out is cleared only after the parse succeeds, so a failed call leaves its old content alone.
    if (doc != nullptr && text != nullptr && piece != nullptr && (engine != nullptr || own != nullptr) &&
        parse_doc_nxml(doc, xml, engine != nullptr ? engine : own) == 1) {
        const std::vector<mapping_line> lines = read_mapping(mapping);
        clear_d_string(out);
        strcat_d_string(out, "<xml>\n");
        // An explicit stack keeps deep nesting off the call stack. Children are pushed in document
        // order and popped from the end, so for a root a with children b and c the fields come out
        // in the order a, c, b.
        std::vector<dt_ntree_node *> stack;
        if (dt_ntree_node *root = get_top_element_nxml_doc(doc))
            stack.push_back(root);
        while (!stack.empty()) {
            dt_ntree_node *e = stack.back();
            stack.pop_back();
            for (const mapping_line &m : lines) {
                // The first line whose source and condition both fit wins, and the break below
                // ends the search. A line with a condition must therefore stand before an
                // unconditional one for the same source. piece serves holds first and element_text
                // afterwards.
                if (m.source != get_node_name_nxml_fields(e) || !holds(m, e, piece))
                    continue;
                element_text(text, piece, doc, e);
                for (const std::string &target : m.targets)
                    append_sprintf_d_string(out, "<%s>%s</%s>\n", target.c_str(), get_buff_d_string(text),
                                            target.c_str());
                break;
            }
            const uint32_t n = get_nb_child_elts_nxml_element(doc, e);
            for (uint32_t i = 0; i < n; i++)
                if (dt_ntree_node *child = get_child_elt_by_absolute_number_nxml_element(doc, e, i))
                    stack.push_back(child);
        }
        strcat_d_string(out, "</xml>\n");
        result = 1;
    }
    free_d_string(text);
    free_d_string(piece);
    // The document goes before the engine, because parse_doc_nxml leaves a pointer to the engine
    // in it.
    rm_nxml_doc(doc, 0);
    rm_nxml_engine(own, 0);
    return result;
}

int translate_xml_format_nxml(d_string *out, const char *xml, const char *mapping_path, nxml_engine *engine)
{
    if (out == nullptr || xml == nullptr || mapping_path == nullptr)
        return 0;
    d_string *mapping = init_d_string(1000);
    if (mapping == nullptr)
        return 0;
    int result = 0;
    // A null engine is passed on as it is; the called function then makes one for this call.
    if (load_filename_d_string_3(mapping, mapping_path) == 1)
        result = translate_xml_format_with_mapping_nxml(out, xml, get_buff_d_string(mapping), engine);
    free_d_string(mapping);
    return result;
}
