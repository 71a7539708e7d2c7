/*
 * Pulls the text of one named field out of an input record, keeping for the parsed-document and
 * cleaned forms a source position beside each byte so that a match can be traced back. A field
 * name is split into element, attribute and value, then looked up in the parsed document, with an
 * XPath query as the fallback. The DOM path instead extracts plain text, which the cleaning step
 * rewrites in place while building a map, and the span function uses such a map to recover the
 * source bytes. Text and map must stay the same length for this to work.
 */
#include "qvtcat/mcatrules/mcat_match_fields.h"

#include <cstring>
#include <memory>

#include "qvltk/nxml.h"
#include "qvltk/nxml_fields.h"
#include "qvltk/nxml_xpath.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvtcat/mcatrules/mcat_engine.h"
#include "qvtcat/mcatrules/mcat_text_clean.h"
#include "qvzp/xml_doc.h"

namespace {

// Owns the two library buffers for one extraction and frees them on every return path; copying is
// disabled because two owners would free the same buffers twice.
struct scratch_text {
    d_string *out = init_d_string(256);
    dl_tab *positions = init_dl_tab(256);
    uint32_t nb_positions = 0;
    ~scratch_text()
    {
        free_d_string(out);
        free_dl_tab(positions);
    }
    scratch_text() = default;
    scratch_text(const scratch_text &) = delete;
    scratch_text &operator=(const scratch_text &) = delete;
    bool ok() const { return out != nullptr && positions != nullptr; }
    // Leaves offsets exactly as long as text: surplus positions are cut and missing ones padded.
    // With 5 bytes and positions 7, 8, 9 the result is 7, 8, 9, 9, 9.
    void give(std::string &text, std::vector<int32_t> &offsets) const
    {
        text.assign(get_buff_d_string(out), last_c_d_string(out));
        const int32_t *p = get_pointer_dl_tab(positions);
        const uint32_t n = std::min<uint32_t>(nb_positions, static_cast<uint32_t>(text.size()));
        offsets.assign(p, p + n);
        // A byte the walk gave no offset (none should) keeps the last one known.
        while (offsets.size() < text.size())
            offsets.push_back(offsets.empty() ? 0 : offsets.back());
    }
};

// Turns an absent part into the null the field calls are given for it. The pointer is borrowed, so
// the string must outlive the call.
const char *or_null(const std::string &s) { return s.empty() ? nullptr : s.c_str(); }

// The field anchors that frame one instance; between instances the walk writes the end
// anchor with the full stop as its separator and the start anchor as its marker.
const char START_ANCHOR[] = "\xBC\xBD";
const char END_ANCHOR_AND_STOP[] = "\xBD\xBC .";

// The field walk frames only the instances after the first, and none ends the last (the
// whole-document walk of "all" does end it): the ends of the text get their anchors here,
// at the positions of the bytes they stand beside.
void frame_anchored_text(std::string &text, std::vector<int32_t> &positions)
{
    if (text.empty())
        return;
    // Taken before the inserts below, which change what stands at both ends. For "ab" at positions
    // 10 and 11, the three head bytes get 10 and the five tail bytes get 11, giving ten bytes and
    // ten positions.
    const int32_t first = positions.front(), last = positions.back();
    const std::string head = std::string(START_ANCHOR) + " ";
    const std::string tail = std::string(" ") + END_ANCHOR_AND_STOP;
    text.insert(0, head);
    positions.insert(positions.begin(), head.size(), first);
    // The size test comes first because the subtraction would otherwise wrap and compare would
    // throw on a start beyond the end.
    if (text.size() < tail.size() || text.compare(text.size() - tail.size(), tail.size(), tail) != 0) {
        text.append(tail);
        positions.insert(positions.end(), tail.size(), last);
    }
}

}  // namespace

// Cuts at the first backslash, then at the first equals sign after it: title\lang="en" gives
// title, lang and en. Without a backslash the whole name is the element, even if it holds an
// equals sign.
mcat_field_name_parts split_field_name_mcatrules(const char *name)
{
    mcat_field_name_parts parts;
    const char *slash = strchr(name, '\\');
    if (slash == nullptr) {
        parts.element = name;
        return parts;
    }
    parts.element.assign(name, slash);
    const char *eq = strchr(slash + 1, '=');
    if (eq == nullptr) {
        parts.attribute = slash + 1;
        return parts;
    }
    parts.attribute.assign(slash + 1, eq);
    std::string value = eq + 1;
    // At least two characters are required, so a lone quote is kept as the value instead of
    // counting as both ends.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        value = value.substr(1, value.size() - 2);
    parts.value = value;
    return parts;
}

// Both outputs are cleared first, so an early return of 0 leaves them empty. Otherwise positions
// holds one entry per byte of text, added anchors and separators included.
uint32_t extract_xml_field_mcatrules(std::string &text, std::vector<int32_t> &positions, mcat_input *input,
                                     mcat_engine *engine, const char *name, hash_string *tags, int anchored)
{
    text.clear();
    positions.clear();
    if (input == nullptr || input->parsed == nullptr || name == nullptr)
        return 0;
    nxml_doc *doc = input->parsed;
    const mcat_field_name_parts parts = split_field_name_mcatrules(name);
    const bool all = strcmp(name, "all") == 0;
    scratch_text s;
    if (!s.ok())
        return 0;
    const int exists =
        is_field_exists_nxml(doc, parts.element.c_str(), or_null(parts.attribute), or_null(parts.value));
    // XPath is tried only when the plain lookup finds nothing; "all" skips it and goes on to the
    // field walk even when no element has that name.
    if (exists == 0 && !all) {
        // Both XPath objects are created on first need and stay with the input and the engine for
        // later calls, so they are not freed here.
        if (input->xpath == nullptr)
            input->xpath = init_nxml_xpath();
        if (engine->xpath_engine == nullptr)
            engine->xpath_engine = init_nxml_xpath_engine();
        if (input->xpath == nullptr || engine->xpath_engine == nullptr)
            return 0;
        // The object may still hold an earlier query, so it is cleared and bound to this document
        // before parsing. The query is the full name, not its split parts.
        clear_nxml_xpath(input->xpath);
        set_nxml_doc_nxml_xpath(input->xpath, doc);
        if (!parse_str_nxml_xpath(input->xpath, name, engine->xpath_engine))
            return 0;
        // The anchored flag has no effect on this route: selected elements are joined by a spaced
        // full stop and get no frame.
        const uint32_t selected = get_nxml_xpath_nb_elems(input->xpath);
        if (selected != 0)
            get_nxml_xpath_data_with_char_pos_and_separtor(s.out, input->xpath, nullptr, nullptr, &s.nb_positions,
                                                           s.positions, nullptr, tags, " . ");
        s.give(text, positions);
        return selected;
    }
    if (anchored != 0) {
        get_field_data_with_char_pos_and_anchors_nxml(s.out, doc, parts.element.c_str(), or_null(parts.attribute),
                                                      or_null(parts.value), nullptr, nullptr, &s.nb_positions,
                                                      s.positions, nullptr, tags, 1, START_ANCHOR,
                                                      END_ANCHOR_AND_STOP);
        s.give(text, positions);
        frame_anchored_text(text, positions);
    } else {
        get_field_data_with_char_pos_and_separator_nxml(s.out, doc, parts.element.c_str(), or_null(parts.attribute),
                                                        or_null(parts.value), nullptr, nullptr, &s.nb_positions,
                                                        s.positions, nullptr, tags, 1, ".");
        s.give(text, positions);
    }
    // "all" counts as one instance if it produced text; other names return the existence count,
    // even when their text is empty.
    return all ? (text.empty() ? 0 : 1) : static_cast<uint32_t>(exists);
}

int holds_dom_mcat_input(const mcat_input *input)
{
    return input != nullptr && input->xml != nullptr && num_elements_doc_xml(input->xml) != 0 ? 1 : 0;
}

// Gives text without positions; it stays empty when there is no DOM, no name or no such element.
// Instances are joined by a space, not by the full stop the other extraction uses.
void extract_dom_field_mcatrules(std::string &text, const mcat_input *input, const char *name)
{
    text.clear();
    if (holds_dom_mcat_input(input) == 0 || name == nullptr)
        return;
    d_string *out = init_d_string(256);
    if (out == nullptr)
        return;
    // The element of an attribute-form name: the DOM model filters no attributes.
    const mcat_field_name_parts parts = split_field_name_mcatrules(name);
    if (get_element_data_with_separator_doc_xml(out, input->xml, parts.element.c_str(), " ") != 0)
        text.assign(get_buff_d_string(out), last_c_d_string(out));
    free_d_string(out);
}

// Replaces text with its cleaned form and fills map with one source offset per remaining byte. The
// offsets refer to text as it was passed in, so a caller that needs the source bytes later must
// keep a copy.
void clean_dom_field_mcatrules(std::string &text, std::vector<int32_t> &map, int keep)
{
    map.clear();
    // The extra one keeps the requested size above zero for an empty text.
    d_string *out = init_d_string(text.size() + 1);
    dl_tab *positions = init_dl_tab(static_cast<uint32_t>(text.size() + 1));
    if (out != nullptr && positions != nullptr &&
        remove_special_xml_characters(out, text.c_str(), keep, positions) != 0) {
        const uint64_t n = last_c_d_string(out);
        const int32_t *p = get_pointer_dl_tab(positions);
        map.assign(p, p + n);
        text.assign(get_buff_d_string(out), n);
    } else {
        // Uncleaned, each byte stands for itself.
        map.resize(text.size());
        for (size_t i = 0; i < map.size(); i++)
            map[i] = static_cast<int32_t>(i);
    }
    free_d_string(out);
    free_dl_tab(positions);
}

// Maps a span of cleaned text back to the source bytes it came from. On false, original is left
// untouched.
bool original_span_mcatrules(std::string &original, const std::string &source, const std::vector<int32_t> &map,
                             size_t start, size_t length)
{
    // Rejects empty spans, which have no last byte to look up, and spans running past the map.
    if (length == 0 || start + length > map.size())
        return false;
    const int32_t from = map[start];
    const int32_t last = map[start + length - 1];
    // Inserted or reordered bytes can make the offsets run backwards; such a span has no single
    // source range.
    if (last < from || from < 0 || static_cast<size_t>(last) >= source.size())
        return false;
    // The last byte's source runs on to where the next byte's begins (a reference).
    size_t to = start + length < map.size() ? static_cast<size_t>(map[start + length]) : source.size();
    // If the source is "a &amp; b" and the map is 0, 1, 2, 7, 8, the one-byte span at 2 runs to 7
    // and yields "&amp;". When the next byte's offset does not lie further on, only the last
    // byte's single source byte is taken.
    if (to <= static_cast<size_t>(last) || to > source.size())
        to = static_cast<size_t>(last) + 1;
    original.assign(source, static_cast<size_t>(from), to - static_cast<size_t>(from));
    return true;
}
