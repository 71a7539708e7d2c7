// Shared by the XML reader's tests: a one-line picture of a parsed document drawn through
// the element accessors, a parse that answers that picture or the error message, a suite
// over the shared repositories, and a file written from bytes.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "qvltk/nxml.h"
#include "qvltk/nxml_parse.h"
#include "qvltk/parse_repository.h"
#include "qvstd/d_string.h"
#include "qvstd/qv_defs.h"
#include "zade/dt_ntree.h"

namespace nxml_test {

// An element reads name[a=v,b=w]{children}; a text piece reads kind@position"text".
inline void draw(std::string &out, const nxml_doc *doc, const dt_ntree_node *node)
{
    d_string *s = init_d_string(100);
    if (get_tp_nxml_element(node) == NXML_TP_DATA) {
        get_element_data_nxml_element(s, doc, node);
        out += std::to_string(get_type_dt_ntree_node(node)) + "@" + std::to_string(get_position_dt_ntree_node(node)) +
               "\"" + get_buff_d_string(s) + "\"";
        free_d_string(s);
        return;
    }
    get_element_name_nxml_element(s, node);
    out += get_buff_d_string(s);
    const uint32_t nb = get_nb_attributes_nxml_element(node);
    if (nb > 0) {
        out += "[";
        for (uint32_t i = 0; i < nb; i++) {
            get_attribute_name_nxml_element(s, node, i);
            out += std::string(i > 0 ? "," : "") + get_buff_d_string(s) + "=";
            get_attribute_value_by_at_number_nxml_element(s, node, i);
            out += get_buff_d_string(s);
        }
        out += "]";
    }
    const uint32_t n = get_nb_child_elts_nxml_element(doc, node);
    if (n > 0) {
        out += "{";
        for (uint32_t i = 0; i < n; i++) {
            if (i > 0)
                out += " ";
            draw(out, doc, get_default_child_elt_by_absolute_number_nxml_element(doc, node, i));
        }
        out += "}";
    }
    free_d_string(s);
}

inline std::string picture(const nxml_doc *doc)
{
    std::string out;
    d_string *s = init_d_string(100);
    if (get_version_nxml_doc(s, doc) != 0)
        out += std::string("version=") + get_buff_d_string(s) + " ";
    if (get_encoding_nxml_doc(s, doc) != 0)
        out += std::string("encoding=") + get_buff_d_string(s) + " ";
    if (get_standalone_nxml_doc(s, doc) != 0)
        out += std::string("standalone=") + get_buff_d_string(s) + " ";
    free_d_string(s);
    const dt_ntree_node *root = get_top_element_nxml_doc(doc);
    if (root != nullptr)
        draw(out, doc, root);
    return out;
}

// The picture after a successful parse, else "ERROR " and the engine's message.
inline std::string parsed(const char *text, nxml_engine *engine, nxml_doc *doc)
{
    if (parse_doc_nxml(doc, text, engine) == 1)
        return picture(doc);
    d_string *message = init_d_string(100);
    get_parse_error_message_nxml(message, engine);
    std::string out = std::string("ERROR ") + get_buff_d_string(message);
    free_d_string(message);
    return out;
}

// A suite whose tests share the language and XML repositories, built once for the suite.
class RepositoryTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite()
    {
        create_parse_repository();
        create_nxml_repository();
    }
    static void TearDownTestSuite()
    {
        delete_nxml_repository();
        delete_parse_repository();
    }
};

// The bytes, NULs included, as the whole of a new file at path; false when it cannot be made.
inline bool write_file(const std::string &path, const std::string &bytes)
{
    FILE *f = fopen(path.c_str(), "wb");
    if (f == nullptr)
        return false;
    const bool written = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return fclose(f) == 0 && written;
}

}   // namespace nxml_test
