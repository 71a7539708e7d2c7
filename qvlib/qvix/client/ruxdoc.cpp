/*
 * Holds documents on their way into an index and renders them as XML. A document has a URL and
 * either XML text of its own or named fields; field names are checked when they are set, so that
 * rendering can use them as element names without escaping. Names and values are parallel tables
 * under one count. A list owns its documents and keeps a map from URL to position beside the
 * vector, so adding a URL a second time replaces the earlier document in place.
 */
#include "qvix/client/ruxdoc.h"

#include <cstring>
#include <new>

#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvmemd/mem.h"

namespace {

// One UTF-8 character of text into *code; its length, or 0 for a malformed, overlong or
// surrogate sequence or one past U+10FFFF.
int next_character(const unsigned char *text, uint32_t *code)
{
    const unsigned char c = text[0];
    if (c < 0x80) {
        *code = c;
        return 1;
    }
    // The lead bytes C0 and C1 could only begin overlong forms, and those above F4 only values
    // past U+10FFFF, so they get length 0 like a stray continuation byte.
    const int length = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
    if (length == 0)
        return 0;
    // The mask keeps the payload bits of the lead byte. For C3 A9 the length is 2, C3 & 1F gives
    // 3, and the loop makes (3 << 6) | 29 hex = E9 hex, the letter é.
    uint32_t value = c & (0x7F >> length);
    for (int i = 1; i < length; i++) {
        // The terminating zero fails this test too, so a sequence cut short by the end of the text
        // is refused without reading past it.
        if ((text[i] & 0xC0) != 0x80)
            return 0;
        value = (value << 6) | (text[i] & 0x3F);
    }
    // Indexed by length: the smallest value that needs that many bytes. E0 80 80 decodes to 0,
    // below 0x800, and is refused as overlong.
    static const uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (value < smallest[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return 0;
    *code = value;
    return length;
}

// The characters that may start an XML name, the colon left out (it would split a field of
// the collection configuration).
bool is_name_start(uint32_t c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || (c >= 0xC0 && c <= 0xD6) ||
           (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) || (c >= 0x370 && c <= 0x37D) ||
           (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F) ||
           (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF) ||
           (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

bool is_name_char(uint32_t c)
{
    return is_name_start(c) || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == 0xB7 ||
           (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

// Folds ASCII letters only; other bytes must match exactly, so É and é stay different.
bool same_ignoring_case(const char *a, const char *b)
{
    for (; *a != '\0' && *b != '\0'; a++, b++) {
        unsigned char x = static_cast<unsigned char>(*a), y = static_cast<unsigned char>(*b);
        if (x >= 'A' && x <= 'Z')
            x = static_cast<unsigned char>(x + 32);
        if (y >= 'A' && y <= 'Z')
            y = static_cast<unsigned char>(y + 32);
        if (x != y)
            return false;
    }
    // At least one text has ended here, so they are equal only if both have: ab against abc
    // compares the zero with c.
    return *a == *b;
}

// A name that is not found gives nb_fields, which callers must test for before using the result as
// a position.
uint32_t find_field(const ruxdoc *doc, const char *name)
{
    for (uint32_t i = 0; i < doc->nb_fields; i++)
        if (same_ignoring_case(get_at_d_strings(nullptr, doc->names, i), name))
            return i;
    return doc->nb_fields;
}

// A CDATA section cannot hold "]]>": it ends the section after "]]" and opens the next one
// before ">", so a parser joins the two back into the value.
bool append_cdata(d_string *text, const char *value)
{
    bool ok = fast_strcat_d_string(text, "<![CDATA[") != 0;
    const char *from = value;
    while (const char *end = std::strstr(from, "]]>")) {
        // The + 2 keeps the two brackets in the section being closed, and the search resumes at
        // the > sign. The value a]]>b becomes one section holding a]] and a second holding >b.
        ok = ok && fast_strncat_d_string(text, from, static_cast<uint64_t>(end - from) + 2) != 0 &&
             fast_strcat_d_string(text, "]]><![CDATA[") != 0;
        from = end + 2;
    }
    return ok && fast_strcat_d_string(text, from) != 0 && fast_strcat_d_string(text, "]]>") != 0;
}

}  // namespace

int is_field_name_ruxdoc(const char *name)
{
    if (name == nullptr || *name == '\0')
        return 0;
    const auto *at = reinterpret_cast<const unsigned char *>(name);
    for (bool first = true; *at != '\0'; first = false) {
        uint32_t code = 0;
        const int length = next_character(at, &code);
        // Digits, the hyphen and the dot are accepted only after the first character: h1 passes,
        // 1h does not.
        if (length == 0 || !(first ? is_name_start(code) : is_name_char(code)))
            return 0;
        at += length;
    }
    return 1;
}

int is_one_line_ruxdoc(const char *text)
{
    // Null counts as one line, so callers that cannot take null test for it themselves.
    return text == nullptr || std::strpbrk(text, "\r\n") == nullptr ? 1 : 0;
}

// ---------------------------------------------------------------- document
ruxdoc *init_ruxdoc()
{
    // Zeroed memory keeps the members not yet created null if free_ruxdoc has to release a partly
    // built document.
    auto *doc = static_cast<ruxdoc *>(qv_alloc0(sizeof(ruxdoc)));
    if (doc == nullptr)
        return nullptr;
    doc->url = init_d_string(64);
    doc->xml = init_d_string(RUXDOC_XML_SIZE);
    doc->names = init_d_strings(10);
    doc->values = init_d_strings(10);
    if (doc->url == nullptr || doc->xml == nullptr || doc->names == nullptr || doc->values == nullptr) {
        free_ruxdoc(doc);
        return nullptr;
    }
    return doc;
}

void free_ruxdoc(ruxdoc *doc)
{
    if (doc == nullptr)
        return;
    free_d_string(doc->url);
    free_d_string(doc->xml);
    rm_d_strings(doc->names, 0);
    rm_d_strings(doc->values, 0);
    qv_free(doc);
}

void clear_ruxdoc(ruxdoc *doc)
{
    clear_d_string(doc->url);
    clear_d_string(doc->xml);
    clear_d_strings(doc->names);
    clear_d_strings(doc->values);
    doc->nb_fields = 0;
}

ruxdoc *clone_ruxdoc(const ruxdoc *doc)
{
    ruxdoc *copy = init_ruxdoc();
    if (copy == nullptr)
        return nullptr;
    bool ok = strcpy_d_string(copy->url, get_buff_d_string(doc->url)) != 0;
    for (uint32_t i = 0; ok && i < doc->nb_fields; i++)
        ok = d_strings_add_str(copy->names, get_at_d_strings(nullptr, doc->names, i)) != 0 &&
             d_strings_add_str(copy->values, get_at_d_strings(nullptr, doc->values, i)) != 0;
    if (!ok) {
        free_ruxdoc(copy);
        return nullptr;
    }
    copy->nb_fields = doc->nb_fields;
    return copy;
}

int set_url_ruxdoc(ruxdoc *doc, const char *url)
{
    if (url == nullptr || !is_one_line_ruxdoc(url))
        return 0;
    return strcpy_d_string(doc->url, url) != 0 ? 1 : 0;
}

const char *get_url_ruxdoc(const ruxdoc *doc)
{
    return get_buff_d_string(doc->url);
}

int set_xml_ruxdoc(ruxdoc *doc, const char *url, const char *xml)
{
    if (url == nullptr || xml == nullptr || !is_one_line_ruxdoc(url))
        return 0;
    return strcpy_d_string(doc->xml, xml) != 0 && strcpy_d_string(doc->url, url) != 0 ? 1 : 0;
}

int set_field_ruxdoc(ruxdoc *doc, const char *name, const char *value)
{
    if (!is_field_name_ruxdoc(name) || value == nullptr)
        return 0;
    // Names match without regard to ASCII case, and a match replaces only the value: setting Title
    // and then TITLE leaves one field, still spelled Title, in its first position.
    const uint32_t at = find_field(doc, name);
    if (at < doc->nb_fields)
        return set_at_d_strings(doc->values, at, value) != 0 ? 1 : 0;
    if (d_strings_add_str(doc->names, name) == 0)
        return 0;
    if (d_strings_add_str(doc->values, value) == 0) {
        // Takes back the name just added, which sits at position nb_fields. Left there, it would
        // pair with the value of the next field added.
        remove_string_d_strings(doc->names, doc->nb_fields);
        return 0;
    }
    doc->nb_fields++;
    return 1;
}

uint32_t get_nb_fields_ruxdoc(const ruxdoc *doc)
{
    return doc->nb_fields;
}

const char *get_field_name_ruxdoc(const ruxdoc *doc, uint32_t index)
{
    return index < doc->nb_fields ? get_at_d_strings(nullptr, doc->names, index) : nullptr;
}

const char *get_field_by_id_ruxdoc(const ruxdoc *doc, uint32_t index)
{
    return index < doc->nb_fields ? get_at_d_strings(nullptr, doc->values, index) : nullptr;
}

const char *get_field_by_name_ruxdoc(const ruxdoc *doc, const char *name)
{
    if (name == nullptr)
        return nullptr;
    const uint32_t at = find_field(doc, name);
    return at < doc->nb_fields ? get_at_d_strings(nullptr, doc->values, at) : nullptr;
}

int to_xml_ruxdoc(d_string *text, const ruxdoc *doc)
{
    // XML text of the document's own takes precedence: it is copied as it stands and the fields
    // are not rendered.
    if (last_c_d_string(doc->xml) > 0)
        return strcpy_d_string(text, get_buff_d_string(doc->xml)) != 0 ? 1 : 0;
    clear_d_string(text);
    bool ok = fast_strcat_d_string(text, "<RUXXML>") != 0;
    for (uint32_t i = 0; ok && i < doc->nb_fields; i++) {
        const char *name = get_at_d_strings(nullptr, doc->names, i);
        ok = fast_strcat_d_string(text, "<") != 0 && fast_strcat_d_string(text, name) != 0 &&
             fast_strcat_d_string(text, ">") != 0 && append_cdata(text, get_at_d_strings(nullptr, doc->values, i)) &&
             fast_strcat_d_string(text, "</") != 0 && fast_strcat_d_string(text, name) != 0 &&
             fast_strcat_d_string(text, ">") != 0;
    }
    return ok && fast_strcat_d_string(text, "</RUXXML>") != 0 ? 1 : 0;
}

// ---------------------------------------------------------------- list
ruxdoc_list *init_ruxdoc_list()
{
    // The list holds C++ containers whose constructors must run, so it comes from new and goes
    // back through delete, unlike the documents in it.
    return new (std::nothrow) ruxdoc_list{};
}

void free_ruxdoc_list(ruxdoc_list *list)
{
    if (list == nullptr)
        return;
    clear_ruxdoc_list(list);
    delete list;
}

void clear_ruxdoc_list(ruxdoc_list *list)
{
    // The vector holds plain pointers, so clearing it would not release the documents.
    for (ruxdoc *doc : list->docs)
        free_ruxdoc(doc);
    list->docs.clear();
    list->by_url.clear();
    list->nb_docs = 0;
}

// Takes ownership of doc whatever the result: when memory runs out doc is freed here, so the
// caller must not use or free it after a 0.
int add_doc_ruxdoc_list(ruxdoc_list *list, ruxdoc *doc)
{
    if (doc == nullptr)
        return 0;
    try {
        // The map is keyed by the URL the document has now, so the URL must be set before adding.
        // The position offered, nb_docs, is where push_back will put a new document.
        const auto [at, added] = list->by_url.try_emplace(get_url_ruxdoc(doc), list->nb_docs);
        if (!added) {
            if (list->docs[at->second] == doc)   // already held: freeing it would free doc
                return 1;
            // With a and b held, adding another document for a replaces position 0 and the count
            // stays 2. Pointers to the earlier document end here.
            free_ruxdoc(list->docs[at->second]);
            list->docs[at->second] = doc;
            return 1;
        }
        try {
            list->docs.push_back(doc);
        } catch (...) {
            // Without this the map would name a position the vector does not have, and the next
            // document with the same URL would index past its end.
            list->by_url.erase(at);
            throw;
        }
    } catch (const std::bad_alloc &) {
        free_ruxdoc(doc);
        return 0;
    }
    list->nb_docs++;
    return 1;
}

uint32_t get_nb_docs_ruxdoc_list(const ruxdoc_list *list)
{
    return list->nb_docs;
}

ruxdoc *get_doc_ruxdoc_list(const ruxdoc_list *list, uint32_t index)
{
    // The document stays owned by the list; the pointer holds until it is replaced or the list is
    // cleared.
    return index < list->nb_docs ? list->docs[index] : nullptr;
}
