// The text of one field of a parsed XML input, as the rule-set match reads it: an element,
// an element with an attribute (name\attribute="value"), the whole document ("all") or,
// for a name that is no simple field, an XPath expression. Every byte of the text keeps the
// document offset it came from.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct hash_string;
struct mcat_engine;
struct mcat_input;

// A field name cut into its element, attribute and attribute value (quotes removed); the
// attribute parts are empty for a plain name.
struct mcat_field_name_parts {
    std::string element;
    std::string attribute;
    std::string value;
};
mcat_field_name_parts split_field_name_mcatrules(const char *name);

// Fills text and positions (document offset per byte of text) with the field's data,
// instances joined with "." (an XPath selection's with " . "). With anchored, every
// instance of a simple field is framed by the field anchors "\xBC\xBD " and " \xBD\xBC"
// and followed by " .", so anchored terms match at each instance's ends. tags: the ignored
// elements (may be null). The field's existence: 1 or 0 for an element, the number of
// elements an XPath name selects. An input without a parsed document gives "" and 0.
uint32_t extract_xml_field_mcatrules(std::string &text, std::vector<int32_t> &positions, mcat_input *input,
                                     mcat_engine *engine, const char *name, hash_string *tags, int anchored = 0);

// 1 when the input holds a DOM document (one with elements), which then stands for the
// parsed one.
int holds_dom_mcat_input(const mcat_input *input);
// The DOM document's data of the name's element ("all": every element), pieces separated
// by " ". Empty for an input without a DOM document.
void extract_dom_field_mcatrules(std::string &text, const mcat_input *input, const char *name);

// A DOM field text cleaned of XML references and special characters (keep: apostrophes
// and the like stay), with map[i] the offset in the uncleaned text of cleaned byte i.
void clean_dom_field_mcatrules(std::string &text, std::vector<int32_t> &map, int keep);

// The uncleaned bytes of the cleaned span [start, start + length) through map: from the
// source of its first byte up to the source of the byte after it (the text's end for the
// last). Returns false, leaving original alone, when the map runs backwards there (the
// caller then stops using it for the rest of the text).
bool original_span_mcatrules(std::string &original, const std::string &source, const std::vector<int32_t> &map,
                             size_t start, size_t length);
