// Compact one-line pictures of a doc_xml for the XML tests: the tree under the top element
// and the element table in its order. A tag element reads name[attr=value,...](children),
// a data element "text" (name:"text" when it has a name).
#pragma once

#include <string>

#include "qvzp/xml_doc.h"

namespace xml_test {

inline std::string dump_element(const element_xml *e)
{
    if (e == nullptr)
        return "";
    std::string out;
    if (get_element_type_xml(e) == ELEMENT_XML_DATA) {
        if (get_element_name_xml(e)[0] != '\0')
            out += std::string(get_element_name_xml(e)) + ":";
        return out + "\"" + get_element_data_xml(e) + "\"";
    }
    out = get_element_name_xml(e);
    if (num_attr_element_xml(e) > 0) {
        out += "[";
        for (uint32_t i = 0; i < num_attr_element_xml(e); i++) {
            const attr_xml *a = get_attr_id_element_xml(e, i);
            out += std::string(i > 0 ? "," : "") + get_attr_name_xml(a) + "=" + get_attr_value_xml(a);
        }
        out += "]";
    }
    if (num_children_element_xml(e) > 0) {
        out += "(";
        for (uint32_t i = 0; i < num_children_element_xml(e); i++)
            out += (i > 0 ? "," : "") + dump_element(get_child_id_element_xml(e, i));
        out += ")";
    }
    return out;
}

inline std::string dump_tree(const doc_xml *doc)
{
    return dump_element(get_doc_top_xml(doc));
}

// Each entry of the table: a tag's name, or a data element's quoted text.
inline std::string dump_table(const doc_xml *doc)
{
    std::string out;
    for (uint32_t i = 0; i < num_elements_doc_xml(doc); i++) {
        const element_xml *e = get_element_doc_xml(doc, i);
        out += i > 0 ? " " : "";
        out += get_element_type_xml(e) == ELEMENT_XML_DATA ? "\"" + std::string(get_element_data_xml(e)) + "\""
                                                           : std::string(get_element_name_xml(e));
    }
    return out;
}

inline std::string dump_header(const doc_xml *doc)
{
    std::string out;
    for (uint32_t i = 0; i < num_attr_doc_xml(doc); i++) {
        const attr_xml *a = get_attr_id_doc_xml(doc, i);
        out += std::string(i > 0 ? "," : "") + get_attr_name_xml(a) + "=" + get_attr_value_xml(a);
    }
    return out;
}

}  // namespace xml_test
