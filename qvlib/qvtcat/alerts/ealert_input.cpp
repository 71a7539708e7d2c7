// Routing input: the text of a document turned into an XML document by its format, and its
// match with an alert set's categoriser through the engine's own categoriser input.

#include "qvtcat/alerts/ealert_input.h"

#include <cstring>
#include <string_view>

#include "qvmemd/mem.h"
#include "qvltk/nxml.h"
#include "qvltk/nxml_parse.h"
#include "qvstd/d_string.h"
#include "qvstd/html_text.h"
#include "qvtcat/alerts/ealert.h"
#include "qvtcat/mcatobj/mcatobj_engine.h"
#include "qvtcat/mcatobj/mcatobj_match.h"
#include "qvtcat/mcatobj/mcatobj_result.h"
#include "qvtcat/mcatrules/mcat_engine.h"
#include "qvzp/xml_doc.h"
#include "qvzp/xml_parser.h"

namespace {

// Turns an input's text into one parsed document and matches it with the categoriser of an alert
// set. The text and the format are set first, format_in_xml_ealert_input then converts and parses,
// and route_ealert matches what was parsed without parsing anything itself. use_doc_xml selects
// which of the input's two document fields is filled and later matched, so it must not change
// between those calls. Conversions build their text in the engine's scratch string and matches
// borrow the engine's own input, so one engine serves one call at a time.
constexpr uint32_t kTextRoom = 1000;

// Only text is folded to lower case, and only A to Z, so prefix must be given in lower case: "META
// " matches "meta ", while a prefix with a capital could not match.
bool starts_ci(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); i++) {
        unsigned char a = static_cast<unsigned char>(text[i]), b = static_cast<unsigned char>(prefix[i]);
        if (a >= 'A' && a <= 'Z')
            a = static_cast<unsigned char>(a - 'A' + 'a');
        if (a != b)
            return false;
    }
    return true;
}

size_t find_ci(std::string_view text, std::string_view needle, size_t from)
{
    // The bound is written as a sum because text.size() - needle.size() would wrap round for a
    // needle longer than the text.
    for (size_t i = from; i + needle.size() <= text.size(); i++)
        if (starts_ci(text.substr(i), needle))
            return i;
    return std::string_view::npos;
}

bool is_blank_or_close(std::string_view text, size_t at)
{
    // The end of the text counts as neither, so a name cut off there is not taken for a tag.
    return at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '>');
}

// The text goes inside an element: its markup characters become entities.
bool append_escaped(d_string *out, std::string_view text)
{
    // Start of the run not yet copied. For "a<b" the loop copies "a" and "&lt;" and sets plain to
    // 2; the call after the loop adds the remaining "b".
    size_t plain = 0;
    for (size_t i = 0; i < text.size(); i++) {
        const char *entity = text[i] == '&' ? "&amp;" : text[i] == '<' ? "&lt;" : text[i] == '>' ? "&gt;" : nullptr;
        if (entity == nullptr)
            continue;
        if (memcat_d_string(out, text.data() + plain, i - plain) == 0 || memcat_d_string(out, entity, strlen(entity)) == 0)
            return false;
        plain = i + 1;
    }
    return memcat_d_string(out, text.data() + plain, text.size() - plain) != 0;
}

bool append(d_string *out, std::string_view text) { return memcat_d_string(out, text.data(), text.size()) != 0; }

// A meta element needs a name the parser takes as a tag name.
bool plain_tag_name(std::string_view name)
{
    if (name.empty())
        return false;
    for (size_t i = 0; i < name.size(); i++) {
        const auto c = static_cast<unsigned char>(name[i]);
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c >= 0x80;
        const bool other = (c >= '0' && c <= '9') || c == '-' || c == '.' || c == ':';
        // Digits, '-', '.' and ':' are accepted after the first character only: dc.title passes,
        // 2nd does not. Bytes from 0x80 up count as letters, so UTF-8 names pass.
        if (!letter && (i == 0 || !other))
            return false;
    }
    return true;
}

// The value of attribute key (`key="`, the key at the tag's start or after a blank) up to the
// next double quote, '<' and '>' dropped; false when the tag lacks the attribute.
bool attribute_value(std::string_view tag, std::string_view key, std::string *value)
{
    for (size_t at = find_ci(tag, key, 0); at != std::string_view::npos; at = find_ci(tag, key, at + 1)) {
        // A hit inside a longer name is passed over and the search goes on: for name=" the hit in
        // data-name="x" follows a '-', so it is not the attribute.
        if (at > 0 && tag[at - 1] != ' ' && tag[at - 1] != '\t')
            continue;
        value->clear();
        // Without a closing quote the value runs to the end of the tag.
        for (size_t i = at + key.size(); i < tag.size() && tag[i] != '"'; i++)
            if (tag[i] != '<' && tag[i] != '>')
                *value += tag[i];
        return true;
    }
    return false;
}

// Where a tag opened at start ends (one past its '>'): nested '<' counted, quoted text ignored.
size_t skip_tag(std::string_view text, size_t start)
{
    // In <a title="x>y"> the quoted '>' is ignored. In <a <b>> depth goes 1, 2, 1, 0 and the tag
    // ends at the second '>'. An unclosed tag or quote takes the rest of the text.
    int depth = 0;
    bool quoted = false;
    for (size_t i = start; i < text.size(); i++) {
        if (text[i] == '"')
            quoted = !quoted;
        else if (!quoted && text[i] == '<')
            depth++;
        else if (!quoted && text[i] == '>' && --depth == 0)
            return i + 1;
    }
    return text.size();
}

// Adding width to npos would wrap to a small index and send the scan back to the start of the
// page; a failed search gives the end of the text instead, which ends the scan.
size_t after(std::string_view text, size_t found, size_t width)
{
    return found == std::string_view::npos ? text.size() : found + width;
}

// The page's meta elements, then "<pqd_text>" and the article's text "</pqd_text>".
bool assemble_pqd_html(d_string *out, std::string_view page)
{
    std::string text;
    text.reserve(page.size());
    for (char c : page)
        if (c != '\r' && c != '\n')
            text += c;
    // A view into text, which therefore must not change from here on.
    const std::string_view t(text);
    // Collected apart while meta elements go straight to out, so that all of them come before the
    // article wherever they stand in the page.
    std::string article;
    clear_d_string(out);
    bool inside = false;
    // The header does not advance i: each branch must move it past what it has handled, or the
    // loop would not end.
    for (size_t i = 0; i < t.size();) {
        if (t[i] != '<') {
            if (inside)
                article += t[i];
            i++;
            continue;
        }
        const std::string_view rest = t.substr(i + 1);
        // A tag inside the article leaves one blank, so that "one<br>two" becomes "one two" and
        // not one word. The body and pqd_text tags turn this off.
        bool spaced = true;
        if (rest.starts_with("!--")) {
            // Looks for the next "--" after the opening, then for '>' from there, so a '>' earlier
            // in the comment does not end it. In "<!--x-->y" the "--" is at 5, the '>' at 7, and
            // the scan goes on at 8.
            i = after(t, t.find('>', after(t, t.find("--", i + 4), 2)), 1);
        } else if (starts_ci(rest, "meta ")) {
            const size_t end = after(t, t.find('>', i), 1);
            const std::string_view tag = t.substr(i + 1, end - i - 1);
            // Only a meta tag with both a name and a content makes an element.
            std::string name, content;
            // For example, name="author" content="Lee" becomes <author>Lee</author>. This does not
            // depend on inside, and a repeated name gives a repeated element.
            if (attribute_value(tag, "name=\"", &name) && attribute_value(tag, "content=\"", &content) &&
                plain_tag_name(name)) {
                if (!append(out, "<") || !append(out, name) || !append(out, ">") || !append(out, content) ||
                    !append(out, "</") || !append(out, name) || !append(out, ">"))
                    return false;
            }
            i = end;
        } else if (starts_ci(rest, "script ")) {
            // The script's body is jumped over unread; 9 is the length of "</script>". With no
            // closing tag the rest of the page is dropped.
            i = after(t, find_ci(t, "</script>", i), 9);
        } else if (starts_ci(rest, "pqd_text") && is_blank_or_close(rest, 8)) {
            inside = true;
            i = after(t, t.find('>', i), 1);
            spaced = false;
        } else if (starts_ci(rest, "/pqd_text>")) {
            inside = false;
            // The '<' and the 10 characters of "/pqd_text>".
            i += 11;
            spaced = false;
        } else if ((starts_ci(rest, "body") && is_blank_or_close(rest, 4)) || starts_ci(rest, "/body>")) {
            i = skip_tag(t, i);
            spaced = false;
        } else {
            i = skip_tag(t, i);
        }
        if (spaced && inside)
            article += ' ';
    }
    // The page's entities stay as written: they are XML's too, and '<' cannot reach here.
    return append(out, "<pqd_text>") && append(out, article) && append(out, "</pqd_text>");
}

// The text wrapped as the one-field document of the text formats.
bool assemble_body(d_string *out, std::string_view text)
{
    // out is emptied first, so text must not be a view into it.
    clear_d_string(out);
    return append(out, "<xml>\n<body>\n") && append_escaped(out, text) && append(out, "\n</body>\n</xml>\n");
}

int parse_into(ealert_input *input, ealert_engine *engine, const char *text, const options_xml *options)
{
    // options acts on this branch only. The other one parses with the parser that belongs to the
    // engine's categoriser.
    if (input->use_doc_xml != 0)
        return parse_with_options_xml(input->doc, text, options);
    nxml_engine *parser = get_nxml_engine_mcatobj_engine(engine->categoriser_engine);
    if (parser == nullptr || input->nxml == nullptr)
        return 0;
    return parse_doc_nxml(input->nxml, text, parser);
}

}  // namespace

ealert_input *init_ealert_input()
{
    auto *input = static_cast<ealert_input *>(qv_alloc0(sizeof(ealert_input)));
    if (input == nullptr)
        return nullptr;
    input->use_doc_xml = 1;
    input->input_format = EALERT_FORMAT_XML;
    input->options = init_options_xml();
    input->doc = init_doc_xml();
    input->nxml = init_nxml_doc();
    input->text = init_d_string(kTextRoom);
    // One test after all four calls: whichever failed, rm_ealert_input releases the others
    // together with the input.
    if (input->options == nullptr || input->doc == nullptr || input->nxml == nullptr || input->text == nullptr) {
        rm_ealert_input(input, 0);
        return nullptr;
    }
    // The documents assembled in this code begin directly with an element, without an XML header.
    set_require_header_options_xml(input->options, 0);
    return input;
}

void rm_ealert_input(ealert_input *input, int32_t owner)
{
    if (input == nullptr)
        return;
    (void)owner;
    // The parsed document was made here: it goes with the input whatever tag it carries.
    if (input->nxml != nullptr)
        rm_nxml_doc(input->nxml, input->nxml->owner);
    free_options_xml(input->options);
    free_doc_xml(input->doc);
    free_d_string(input->text);
    qv_free(input);
}

int set_string_ealert_input(ealert_input *input, const char *text)
{
    if (input == nullptr || text == nullptr || strcpy_d_string(input->text, text) == 0)
        return 0;
    // text_length repeats the string's length and has to be renewed wherever the text is replaced,
    // as the text formats do in format_in_xml_ealert_input.
    input->text_length = static_cast<uint32_t>(input->text->length);
    return 1;
}

int set_format_ealert_input(ealert_input *input, const char *name)
{
    if (input == nullptr || name == nullptr)
        return 0;
    // The order is the numbering: "xml" at index 2 stores 3. It must agree with the EALERT_FORMAT_
    // constants that format_in_xml_ealert_input switches on. Names are compared exactly, and an
    // unknown one leaves the format as it was.
    static const char *const kNames[] = {"txt", "html", "xml", "pqd_html"};
    for (int32_t i = 0; i < 4; i++)
        if (strcmp(name, kNames[i]) == 0) {
            input->input_format = i + 1;
            return 1;
        }
    return 0;
}

int format_in_xml_ealert_input(ealert_input *input, ealert_engine *engine)
{
    if (input == nullptr || engine == nullptr || engine->scratch == nullptr)
        return 0;
    const char *text = get_buff_d_string(input->text);
    switch (input->input_format) {
    case EALERT_FORMAT_XML:
        return parse_into(input, engine, text, input->options);
    case EALERT_FORMAT_TXT:
    case EALERT_FORMAT_HTML:
        // The plain text replaces the input's own text, for two reasons: assemble_body empties
        // scratch before it reads its source, and route_ealert later passes this text along with
        // the document. A second call without a new set_string_ealert_input would therefore
        // convert text that is already converted.
        if (fast_html_to_text(engine->scratch, text, 1, engine->control_chars, 0) == nullptr ||
            strcpy_d_string(input->text, get_buff_d_string(engine->scratch)) == 0)
            return 0;
        input->text_length = static_cast<uint32_t>(input->text->length);
        if (!assemble_body(engine->scratch, std::string_view(input->text->buff, input->text->length)))
            return 0;
        // Restrict tags name the structure of the routed XML documents; applied to this
        // wrapper they would leave a text document with no field to match.
        return parse_into(input, engine, get_buff_d_string(engine->scratch), engine->body_options);
    case EALERT_FORMAT_PQD_HTML:
        // Here the input's text stays the page as given; only scratch holds the assembled
        // document.
        if (!assemble_pqd_html(engine->scratch, std::string_view(input->text->buff, input->text->length)))
            return 0;
        return parse_into(input, engine, get_buff_d_string(engine->scratch), input->options);
    default:
        return 0;
    }
}

ealert_engine *init_ealert_engine()
{
    // owner and count are not set below. They have to start at zero for the rm_ealert_engine call
    // on the failure path to get past its owner test and free the engine.
    auto *engine = static_cast<ealert_engine *>(qv_alloc0(sizeof(ealert_engine)));
    if (engine == nullptr)
        return nullptr;
    engine->categoriser_engine = init_mcatobj_engine();
    engine->control_chars = create_control_char();
    engine->scratch = init_d_string(kTextRoom);
    engine->body_options = init_options_xml();
    if (engine->categoriser_engine == nullptr || engine->control_chars == nullptr || engine->scratch == nullptr ||
        engine->body_options == nullptr) {
        rm_ealert_engine(engine, 0);
        return nullptr;
    }
    set_require_header_options_xml(engine->body_options, 0);
    return engine;
}

void rm_ealert_engine(ealert_engine *engine, int32_t owner)
{
    // A caller with another owner tag changes nothing.
    if (engine == nullptr || engine->owner != owner)
        return;
    // Counts 0 and 1 both mean a last holder. From a count of 3, two calls bring it to 1 and the
    // third frees the engine with all it holds.
    if (engine->count >= 2) {
        engine->count--;
        return;
    }
    rm_mcatobj_engine(engine->categoriser_engine, owner);
    qv_free(engine->control_chars);
    free_d_string(engine->scratch);
    free_options_xml(engine->body_options);
    qv_free(engine);
}

ealert_result *init_ealert_result()
{
    auto *result = static_cast<ealert_result *>(qv_alloc0(sizeof(ealert_result)));
    if (result == nullptr)
        return nullptr;
    result->categoriser_result = init_mcatobj_result();
    // Freed directly, since there is no categoriser result yet for rm_ealert_result to release.
    if (result->categoriser_result == nullptr) {
        qv_free(result);
        return nullptr;
    }
    return result;
}

void rm_ealert_result(ealert_result *result, int32_t owner)
{
    if (result == nullptr || result->owner != owner)
        return;
    // The same counting as for the engine: the categoriser result goes only with the last holder.
    if (result->count >= 2) {
        result->count--;
        return;
    }
    rm_mcatobj_result(result->categoriser_result, owner);
    qv_free(result);
}

// Needs an input that format_in_xml_ealert_input has parsed successfully, because the document is
// matched as it stands. Returns what match_mcatobj gives, or 0 when an argument, the set's
// categoriser or the engine's input is absent.
int route_ealert(ealert_result *result, ealert_input *input, const ealert *set, ealert_engine *engine)
{
    if (result == nullptr || input == nullptr || set == nullptr || engine == nullptr || set->categoriser == nullptr)
        return 0;
    mcatobj_engine *categoriser_engine = engine->categoriser_engine;
    mcatobj_input *borrowed = get_default_input_mcatobj_engine(categoriser_engine);
    if (borrowed == nullptr || borrowed->rules_input == nullptr)
        return 0;
    // The engine's own input lends its place to the alert input's document; its own
    // documents come back before anything else sees them.
    mcat_input *rules_input = borrowed->rules_input;
    doc_xml *own_dom = rules_input->xml;
    nxml_doc *own_document = rules_input->parsed;
    // Read before the type is set to "xml" below, so that the earlier flags can be put back after
    // the match.
    const int32_t was_xml = rules_input->is_xml, was_html = rules_input->is_html;
    set_type_mcatobj_input(borrowed, "xml");
    set_string_mcatobj_input(borrowed, get_buff_d_string(input->text));
    if (input->use_doc_xml != 0) {
        rules_input->xml = input->doc;
    } else {
        // Cleared so that the engine's own DOM document does not stand beside the lent one during
        // the match.
        rules_input->xml = nullptr;
        rules_input->parsed = input->nxml;
    }
    const int rows = match_mcatobj(result->categoriser_result, borrowed, set->categoriser,
                                   get_context_mcatobj_engine(categoriser_engine), categoriser_engine);
    // Must run whatever the match returned, so no return may be added between the swap and this
    // point: the engine's input would keep pointing at a document that rm_ealert_input frees, and
    // its own would be lost.
    rules_input->xml = own_dom;
    rules_input->parsed = own_document;
    rules_input->is_xml = was_xml;
    rules_input->is_html = was_html;
    return rows;
}
