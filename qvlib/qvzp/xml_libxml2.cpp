// doc_xml through libxml2: read with xmlReadMemory under fixed safe options, then convert
// libxml2's element tree into doc_xml elements, applying the tag verdicts of the options
// with a mark inherited down the tree. Also libxml2's process-wide set-up for a host.
#include "qvzp/xml_libxml2.h"

#include <cstring>

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlmemory.h>

#include "qvmemd/mem.h"
#include "qvstd/d_string.h"

static_assert(XML_LIBXML_PARSE_OPTIONS == (XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NONET));

namespace {

bool is_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

const char *node_name(const xmlNode *node)
{
    return node->name != nullptr ? reinterpret_cast<const char *>(node->name) : nullptr;
}

// The verdict of a named node: 1 when the options treat it as text; 0 without a name.
int verdict(const options_xml *options, const xmlNode *node)
{
    const char *name = node_name(node);
    return name != nullptr ? get_ignore_tags_options_xml(options, name) : 0;
}

// Appends element to the table, then makes it the top when there is none, else the last
// child of parent, or of the top without a parent. 1, or 0 when memory ran out (an element
// the table could not take is freed).
int attach_element(doc_xml *doc, element_xml *element, element_xml *parent)
{
    if (add_element_doc_xml(doc, element) < 0) {
        free_element_xml(element);
        return 0;
    }
    if (doc->top == nullptr) {
        doc->top = element;
        return 1;
    }
    return add_child_element_xml(parent != nullptr ? parent : doc->top, element) >= 0 ? 1 : 0;
}

// A new element of the type, named as given (null: empty), with data when given.
element_xml *make_element(int32_t type, const char *name, const char *data)
{
    element_xml *element = init_element_xml();
    if (element == nullptr)
        return nullptr;
    element->type = type;
    if (set_element_name_xml(element, name) == 0 || (data != nullptr && set_element_data_xml(element, data) == 0)) {
        free_element_xml(element);
        return nullptr;
    }
    return element;
}

// The node's attributes in order: name lower-cased, value the text of the first child.
int add_attributes(element_xml *element, const xmlNode *node)
{
    for (const xmlAttr *a = node->properties; a != nullptr; a = a->next) {
        attr_xml *attribute = init_attr_xml();
        if (attribute == nullptr)
            return 0;
        const char *value = a->children != nullptr && a->children->content != nullptr
                                ? reinterpret_cast<const char *>(a->children->content)
                                : "";
        if (set_attr_name_xml(attribute, reinterpret_cast<const char *>(a->name)) == 0 ||
            set_attr_value_xml(attribute, value) == 0 || add_attr_element_xml(element, attribute) < 0) {
            free_attr_xml(attribute);
            return 0;
        }
    }
    return 1;
}

}  // namespace

int add_to_dom_tree_doc_xml(doc_xml *doc, xmlNode *node, element_xml *parent, const options_xml *options, int mark,
                            uint32_t depth)
{
    const int v = verdict(options, node);
    element_xml *made = nullptr;
    if (node->type == XML_ELEMENT_NODE) {
        if (!(v == 1 && mark == 1)) {
            made = make_element(ELEMENT_XML_TAG, node_name(node), reinterpret_cast<const char *>(node->content));
            if (made == nullptr || attach_element(doc, made, parent) == 0)
                return 0;
        }
    } else if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) {
        if (mark == 1 || node->content == nullptr)
            return 1;
        // Trimmed at both ends; white space alone makes nothing.
        const char *text = reinterpret_cast<const char *>(node->content);
        size_t begin = 0;
        size_t end = strlen(text);
        while (begin < end && is_space(text[begin]))
            begin++;
        while (end > begin && is_space(text[end - 1]))
            end--;
        if (begin == end)
            return 1;
        element_xml *data = make_element(ELEMENT_XML_DATA, node_name(node), nullptr);
        if (data == nullptr)
            return 0;
        if (memcpy_d_string(data->data, text + begin, end - begin) == 0) {
            free_element_xml(data);
            return 0;
        }
        return attach_element(doc, data, parent);
    } else {
        return 1;   // comments, processing instructions, entity references ...
    }

    const int restricted = options != nullptr && options->restrict_flag != 0;
    const int child_mark = restricted ? (v && mark) : (v || mark);
    for (xmlNode *child = node->children; child != nullptr; child = child->next)
        if (add_to_dom_tree_doc_xml(doc, child, made, options, child_mark, depth + 1) == 0)
            return 0;
    return made == nullptr || add_attributes(made, node);
}

int parse_with_options_xml_libxml(doc_xml *doc, const char *text, const options_xml *options)
{
    if (doc == nullptr)
        return 0;
    clear_doc_xml(doc);
    if (text == nullptr)
        return 0;
    const size_t length = strlen(text);
    if (length > INT32_MAX)
        return 0;
    xmlDoc *parsed = xmlReadMemory(text, static_cast<int>(length), nullptr, nullptr, XML_LIBXML_PARSE_OPTIONS);
    if (parsed == nullptr)
        return 0;   // not a document: nothing was parsed

    doc->options = options;
    int ok = 1;
    xmlNode *root = xmlDocGetRootElement(parsed);
    if (root != nullptr) {
        const int restricted = options != nullptr && options->restrict_flag != 0;
        const int v = verdict(options, root);
        element_xml *holder = nullptr;
        element_xml *made = nullptr;
        if (v == 1) {
            holder = make_element(ELEMENT_XML_TAG, node_name(root), nullptr);
            ok = holder != nullptr && add_element_doc_xml(doc, holder) >= 0;
            if (ok && doc->top == nullptr)
                doc->top = holder;
            else if (!ok)
                free_element_xml(holder);
        }
        if (ok && (v == 0 || !restricted)) {
            made = make_element(ELEMENT_XML_TAG, node_name(root), reinterpret_cast<const char *>(root->content));
            ok = made != nullptr && attach_element(doc, made, nullptr);
        }
        element_xml *parent = holder == nullptr ? made : nullptr;
        for (xmlNode *child = root->children; ok && child != nullptr; child = child->next)
            ok = add_to_dom_tree_doc_xml(doc, child, parent, options, v, 1);
        if (ok && made != nullptr)
            ok = add_attributes(made, root);
    }
    xmlFreeDoc(parsed);
    if (!ok) {
        clear_doc_xml(doc);
        return 0;
    }
    doc->parsed = 1;
    return 1;
}

// ---------------------------------------------------------------- process-wide set-up

namespace {

// libxml2 may ask for zero bytes, which the system allocator answers with null.
void *xml_alloc(size_t size) { return qv_alloc(size == 0 ? 1 : size); }
void *xml_realloc(void *block, size_t size) { return qv_realloc(block, size == 0 ? 1 : size); }
void xml_free(void *block) { qv_free(block); }
char *xml_strdup(const char *text) { return qv_strdup(text); }

}  // namespace

void init_xml_parser()
{
    xmlMemSetup(xml_free, xml_alloc, xml_realloc, xml_strdup);
    xmlInitParser();
}

void cleanup_xml_parser()
{
    xmlCleanupParser();
}
