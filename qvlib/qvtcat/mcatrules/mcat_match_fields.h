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
// instances joined with "." (an XPath selection's with " . "). tags: the ignored elements
// (may be null). The field's existence: 1 or 0 for an element, the number of elements an
// XPath name selects. An input without a parsed document gives "" and 0.
uint32_t extract_xml_field_mcatrules(std::string &text, std::vector<int32_t> &positions, mcat_input *input,
                                     mcat_engine *engine, const char *name, hash_string *tags);
