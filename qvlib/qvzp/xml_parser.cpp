// The own XML reader: the lexer that cuts a text into tag and text tokens, the header and
// tag readers, and the element reader that builds a doc_xml from the tokens. The element
// reader keeps the open elements on a heap stack, so an outside document nested a million
// deep parses like any other instead of overflowing the call stack.
#include "qvzp/xml_parser.h"

#include <cstdio>
#include <cstring>

#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_tabs.h"
#include "qvstd/qv_diag.h"
#include "qvstd/string_pools.h"

namespace {

constexpr uint32_t NODE_POOL_ROOM = 100;
constexpr uint32_t OPEN_STACK_ROOM = 64;

const char kInvalidHeader[] = "Invalid XML Header";
const char kClosingMismatch[] = "XML PARSING ERROR: CLOSING TAG DOES NOT MATCH, TAG IS SHOWN ON NEXT LINE";

// The header and the tags report the same faults in different words.
struct attribute_messages {
    const char *without_quote;
    const char *not_closed;
};
const attribute_messages kHeaderMessages = {"ERROR: String literal without beginning quote",
                                            "ERROR: String literal not closed"};
const attribute_messages kTagMessages = {"ERROR: string literal without beginning quote",
                                         "ERROR: string literal not closed"};

// The process-wide error log belongs to the logging library, built on top of this one: it
// fills the hook while its log is open.
void log_error(const char *text)
{
    qv_errlog(text);
}

// White space as the C locale classifies it.
bool is_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool starts_with(const d_string *s, const char *prefix)
{
    const size_t n = strlen(prefix);
    return s->length >= n && memcmp(s->buff, prefix, n) == 0;
}

bool ends_with(const d_string *s, const char *suffix)
{
    const size_t n = strlen(suffix);
    return s->length >= n && memcmp(s->buff + s->length - n, suffix, n) == 0;
}

// ---------------------------------------------------------------- tokens

// Appends a token holding n bytes, reusing a pooled node when one is free. 1, or 0.
int emit_token(llist_xml *list, const char *bytes, uint64_t n, int is_text)
{
    lnode_xml *node;
    if (list->used_count < list->pool_count) {
        node = static_cast<lnode_xml *>(get_at_dp_tab(list->pool, list->used_count));
    } else {
        node = static_cast<lnode_xml *>(qv_alloc0(sizeof(lnode_xml)));
        if (node == nullptr)
            return 0;
        node->token = init_d_string(LNODE_XML_TOKEN_SIZE);
        if (node->token == nullptr || call_set_at_dp_tab(list->pool, list->pool_count, node) == nullptr) {
            free_d_string(node->token);
            qv_free(node);
            return 0;
        }
        list->pool_count++;
    }
    clear_d_string(node->token);
    if (memcpy_d_string(node->token, bytes, n) == 0)
        return 0;
    node->is_text = is_text;
    node->next = nullptr;
    if (list->tail != nullptr)
        list->tail->next = node;
    else
        list->head = node;
    list->tail = node;
    list->used_count++;
    return 1;
}

int emit_buffer(llist_xml *list)
{
    d_string *b = list->buffer;
    const int is_text = b->length > 0 && b->buff[0] == '<' ? 0 : 1;
    const int ok = emit_token(list, b->buff, b->length, is_text);
    clear_d_string(b);
    return ok;
}

// Lexer modes. A declaration is a "<!" that opens neither a comment nor a CDATA section (a
// document type declaration, a section marker in other letter case): it runs to the ">"
// outside quotes and brackets and is dropped whole, internal subset included, so that no
// part of it is read as a tag.
enum class lex_mode { normal, comment, section, declaration };

// The bytes the lexer reads one at a time outside comments, sections and declarations.
struct special_bytes {
    bool table[256] = {};
    constexpr special_bytes()
    {
        table[static_cast<unsigned char>('<')] = true;
        table[static_cast<unsigned char>('!')] = true;
        table[static_cast<unsigned char>('>')] = true;
    }
};
constexpr special_bytes kSpecial;

// The length of the prefix of the n bytes at p that holds no special byte.
uint64_t ordinary_run(const char *p, uint64_t n)
{
    uint64_t i = 0;
    while (i < n && !kSpecial.table[static_cast<unsigned char>(p[i])])
        i++;
    return i;
}

constexpr uint64_t CDATA_OPEN_LENGTH = 9;    // "<![CDATA["
constexpr uint64_t CDATA_CLOSE_LENGTH = 3;   // "]]>"

}  // namespace

llist_xml *init_llist_xml()
{
    llist_xml *list = static_cast<llist_xml *>(qv_alloc0(sizeof(llist_xml)));
    if (list == nullptr)
        return nullptr;
    list->buffer = init_d_string(LLIST_XML_BUFFER_SIZE);
    list->pool = init_dp_tab(NODE_POOL_ROOM);
    if (list->buffer == nullptr || list->pool == nullptr) {
        free_llist_xml(list);
        return nullptr;
    }
    return list;
}

void free_llist_xml(llist_xml *list)
{
    if (list == nullptr)
        return;
    for (uint32_t i = 0; i < list->pool_count; i++) {
        lnode_xml *node = static_cast<lnode_xml *>(get_at_dp_tab(list->pool, i));
        free_d_string(node->token);
        qv_free(node);
    }
    free_dp_tab(list->pool);
    free_d_string(list->buffer);
    qv_free(list);
}

void clear_llist_xml(llist_xml *list)
{
    if (list == nullptr)
        return;
    list->head = nullptr;
    list->tail = nullptr;
    list->used_count = 0;
    clear_d_string(list->buffer);
}

int lex_parse_xml(llist_xml *list, const char *text)
{
    d_string *b = list->buffer;
    clear_d_string(b);
    if (text == nullptr)
        return 1;
    const uint64_t n = strlen(text);
    lex_mode mode = lex_mode::normal;
    uint32_t brackets = 0;   // open "[" of a declaration
    char quote = 0;          // the quote a declaration is inside, or 0

    for (uint64_t i = 0; i < n; i++) {
        // Runs of bytes that only extend the token are taken whole: in text and tags every
        // byte but "<", "!" and ">" (white space is dropped before a text starts), inside a
        // comment or CDATA section every byte but ">".
        if (mode == lex_mode::normal) {
            if (b->length == 0)
                while (i < n && is_space(text[i]))
                    i++;
            const uint64_t run = ordinary_run(text + i, n - i);
            if (run > 0 && memcat_d_string(b, text + i, run) == 0)
                return 0;
            i += run;
        } else if (mode != lex_mode::declaration) {
            const void *close = memchr(text + i, '>', n - i);
            const uint64_t run = close == nullptr ? n - i : static_cast<uint64_t>(static_cast<const char *>(close) - (text + i));
            if (run > 0 && memcat_d_string(b, text + i, run) == 0)
                return 0;
            i += run;
        }
        if (i >= n)
            break;
        const char c = text[i];
        if (mode == lex_mode::declaration) {
            if (d_string_add_char(b, c) == 0)
                return 0;
            if (quote != 0) {
                if (c == quote)
                    quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '[') {
                brackets++;
            } else if (c == ']') {
                if (brackets > 0)
                    brackets--;
            } else if (c == '>' && brackets == 0) {
                clear_d_string(b);
                mode = lex_mode::normal;
            }
            continue;
        }
        switch (c) {
        case '<':
            // A "<" ends pending text or an unfinished tag.
            if (mode == lex_mode::normal && b->length > 0 && emit_buffer(list) == 0)
                return 0;
            if (d_string_add_char(b, c) == 0)
                return 0;
            break;
        case '!':
            if (d_string_add_char(b, c) == 0)
                return 0;
            if (mode == lex_mode::normal && starts_with(b, "<!")) {
                const uint64_t rest = n - i - 1;
                if (rest >= 3 && text[i + 1] == '-' && text[i + 2] == '-') {
                    mode = lex_mode::comment;
                } else if (rest >= 7 && memcmp(text + i + 1, "[CDATA[", 7) == 0) {
                    mode = lex_mode::section;
                } else if (b->length == 2) {
                    mode = lex_mode::declaration;
                    brackets = 0;
                    quote = 0;
                }
            }
            break;
        case '>':
            if (d_string_add_char(b, c) == 0)
                return 0;
            if (mode == lex_mode::comment) {
                if (ends_with(b, "-->")) {
                    clear_d_string(b);
                    mode = lex_mode::normal;
                }
            } else if (mode == lex_mode::section) {
                if (ends_with(b, "]]>")) {
                    mode = lex_mode::normal;
                    if (b->length < CDATA_OPEN_LENGTH + CDATA_CLOSE_LENGTH) {
                        qv_diag_text(QV_DIAG_ERROR, "xml corrupt\n");
                    } else {
                        // The content is text whatever it holds, "<" and ">" included.
                        const uint64_t content = b->length - CDATA_OPEN_LENGTH - CDATA_CLOSE_LENGTH;
                        if (content > 0 && emit_token(list, b->buff + CDATA_OPEN_LENGTH, content, 1) == 0)
                            return 0;
                    }
                    clear_d_string(b);
                }
            } else if (b->buff[0] == '<') {
                if (emit_buffer(list) == 0)
                    return 0;
            }
            // A ">" in text is an ordinary character of the text.
            break;
        default:
            // Text tokens never begin with white space.
            if (is_space(c) && b->length == 0)
                break;
            if (d_string_add_char(b, c) == 0)
                return 0;
            break;
        }
    }
    // Text after the last tag and an unfinished tag are not part of the document.
    clear_d_string(b);
    return 1;
}

// ---------------------------------------------------------------- tags

namespace {

enum class attribute_result { ok, without_quote, not_closed, no_memory };

// Reads name="value" pairs of a header or tag token from start up to the first "/" or ">"
// outside a value; add(name, value) takes each pair and gives 1, or 0 when memory ran out.
template <typename Add>
attribute_result read_attributes(doc_xml *doc, const d_string *token, uint64_t start, Add add)
{
    d_string *name = get_ds_ds_engine(doc->strings);
    d_string *value = get_ds_ds_engine(doc->strings);
    attribute_result result = attribute_result::ok;
    const char *t = token->buff;
    const uint64_t n = token->length;
    if (name == nullptr || value == nullptr)
        result = attribute_result::no_memory;
    for (uint64_t i = start; result == attribute_result::ok && i < n;) {
        const char c = t[i];
        if (c == '/' || c == '>')
            break;
        if (c != '=') {
            // White space before a name is skipped; inside one it is part of it.
            if (!(is_space(c) && name->length == 0) && d_string_add_char(name, c) == 0)
                result = attribute_result::no_memory;
            i++;
            continue;
        }
        i++;
        if (i >= n || t[i] != '"') {
            result = attribute_result::without_quote;
            break;
        }
        i++;
        while (i < n && is_space(t[i]))
            i++;
        const char *close = static_cast<const char *>(memchr(t + i, '"', n - i));
        if (close == nullptr) {
            result = attribute_result::not_closed;
            break;
        }
        const uint64_t length = static_cast<uint64_t>(close - (t + i));
        if (memcpy_d_string(value, t + i, length) == 0 || add(name->buff, value->buff) == 0)
            result = attribute_result::no_memory;
        clear_d_string(name);
        i += length + 1;
    }
    // A name without "=" (a bare word) is dropped with the scratch strings.
    if (name != nullptr)
        release_ds_ds_engine(doc->strings, name);
    if (value != nullptr)
        release_ds_ds_engine(doc->strings, value);
    return result;
}

// Writes the error of a failed attribute read and the token it came from; 1 when it was a
// fault of the text, 0 when memory ran out (already reported).
int report_attribute_error(attribute_result result, const attribute_messages &messages, const d_string *token)
{
    if (result == attribute_result::no_memory)
        return 0;
    log_error(result == attribute_result::without_quote ? messages.without_quote : messages.not_closed);
    log_error(token->buff);
    return 1;
}

attr_xml *make_attr(doc_xml *doc, const char *name, const char *value)
{
    attr_xml *a = new_attr_doc_xml(doc);
    if (a == nullptr)
        return nullptr;
    if (set_attr_name_xml(a, name) == 0 || set_attr_value_xml(a, value) == 0) {
        free_attr_xml(a);
        return nullptr;
    }
    return a;
}

// The tag reader: a tag element from an opening tag token, or a data element keeping the
// tag's name when the options treat the tag as text (the caller sets its data). Null after
// an attribute error (logged) or when memory ran out.
element_xml *tag_parse_xml(const lnode_xml *node, doc_xml *doc)
{
    const d_string *token = node->token;
    const char *t = token->buff;
    const uint64_t n = token->length;
    uint64_t end = 1;
    while (end < n && !is_space(t[end]) && t[end] != '/' && t[end] != '>')
        end++;
    element_xml *element = new_element_doc_xml(doc);
    if (element == nullptr)
        return nullptr;
    if (n > 1 && memcpy_d_string(element->name, t + 1, end - 1) == 0) {
        free_element_xml(element);
        return nullptr;
    }
    if (get_ignore_tags_options_xml(doc->options, get_element_name_xml(element)) != 0) {
        element->type = ELEMENT_XML_DATA;
        return element;
    }
    const attribute_result result = read_attributes(doc, token, end, [element, doc](const char *name, const char *value) {
        attr_xml *a = make_attr(doc, name, value);
        if (a == nullptr)
            return 0;
        if (add_attr_element_xml(element, a) < 0) {
            free_attr_xml(a);
            return 0;
        }
        return 1;
    });
    if (result != attribute_result::ok) {
        report_attribute_error(result, kTagMessages, token);
        free_element_xml(element);
        return nullptr;
    }
    return element;
}

// Makes element the last child of parent, or the top without one, and appends it to the
// table, which then owns it. 1, or 0 when memory ran out (an element the table could not
// take is freed).
int attach_element(doc_xml *doc, element_xml *element, element_xml *parent)
{
    if (add_element_doc_xml(doc, element) < 0) {
        free_element_xml(element);
        return 0;
    }
    if (parent == nullptr) {
        doc->top = element;
        return 1;
    }
    return add_child_element_xml(parent, element) >= 0 ? 1 : 0;
}

// A data element (type 1) named name holding n bytes, attached under parent. 1, or 0.
int add_data_child(doc_xml *doc, element_xml *parent, const char *bytes, uint64_t n)
{
    element_xml *data = new_element_doc_xml(doc);
    if (data == nullptr)
        return 0;
    data->type = ELEMENT_XML_DATA;
    if (memcpy_d_string(data->data, bytes, n) == 0) {
        free_element_xml(data);
        return 0;
    }
    return attach_element(doc, data, parent);
}

// The element reader: reads tokens from node to the end of the list under no parent.
// Open elements wait on a heap stack; each joins its parent (or becomes the top) and the
// table when its closing tag, or the end of the tokens, completes it, so the table lists
// every element after its descendants. 1, or 0 on a malformed tag or closing tag (logged)
// or when memory ran out; elements still open then are freed here, the rest are the table's.
int element_parse_xml(doc_xml *doc, const lnode_xml *node)
{
    dp_tab *open = init_dp_tab(OPEN_STACK_ROOM);
    if (open == nullptr)
        return 0;
    uint32_t depth = 0;
    int status = 1;
    auto parent_at = [&open](uint32_t d) {
        return d == 0 ? nullptr : static_cast<element_xml *>(get_at_dp_tab(open, d - 1));
    };

    for (; node != nullptr && status == 1; node = node->next) {
        element_xml *parent = parent_at(depth);
        const d_string *token = node->token;
        const char *t = token->buff;
        const uint64_t n = token->length;

        if (node->is_text) {
            if (parent != nullptr)
                status = add_data_child(doc, parent, t, n);
            continue;
        }
        if (starts_with(token, "<!--"))
            continue;
        if (starts_with(token, "</")) {
            const uint64_t name_length = n - 2 - (t[n - 1] == '>' ? 1 : 0);
            d_string *name = get_ds_ds_engine(doc->strings);
            if (name == nullptr || memcpy_d_string(name, t + 2, name_length) == 0) {
                if (name != nullptr)
                    release_ds_ds_engine(doc->strings, name);
                status = 0;
                break;
            }
            if (get_ignore_tags_options_xml(doc->options, name->buff) != 0) {
                release_ds_ds_engine(doc->strings, name);
                if (parent != nullptr)
                    status = add_data_child(doc, parent, t, n);
                continue;
            }
            if (parent == nullptr || parent->name->length != name_length ||
                memcmp(parent->name->buff, name->buff, name_length) != 0) {
                log_error(kClosingMismatch);
                log_error(name->buff);
                release_ds_ds_engine(doc->strings, name);
                status = 0;
                break;
            }
            release_ds_ds_engine(doc->strings, name);
            depth--;
            status = attach_element(doc, parent, parent_at(depth));
            continue;
        }

        element_xml *element = tag_parse_xml(node, doc);
        if (element == nullptr) {
            status = 0;
            break;
        }
        if (element->type == ELEMENT_XML_DATA) {
            // A tag treated as text: the whole token is its data; nothing opens.
            if (memcpy_d_string(element->data, t, n) == 0) {
                free_element_xml(element);
                status = 0;
            } else if (parent != nullptr) {
                status = attach_element(doc, element, parent);
            } else {
                free_element_xml(element);
            }
            continue;
        }
        if (n >= 2 && t[n - 2] == '/') {
            status = attach_element(doc, element, parent);
            continue;
        }
        if (call_set_at_dp_tab(open, depth, element) == nullptr) {
            free_element_xml(element);
            status = 0;
            break;
        }
        depth++;
    }

    if (status == 1) {
        // Elements still open at the end are complete as read.
        while (depth > 0 && status == 1) {
            element_xml *element = parent_at(depth);
            depth--;
            status = attach_element(doc, element, parent_at(depth));
        }
    }
    // After a failure the open elements belong to nobody yet.
    for (; depth > 0; depth--)
        free_element_xml(parent_at(depth));
    free_dp_tab(open);
    return status;
}

}  // namespace

int llist_parse_xml(doc_xml *doc, const llist_xml *list, const options_xml *options)
{
    if (list == nullptr || list->head == nullptr)
        return 0;
    doc->options = options;
    const lnode_xml *start = list->head;
    const d_string *first = start->token;
    bool header = false;
    if (!start->is_text && starts_with(first, "<?xml") && ends_with(first, "?>")) {
        const attribute_result result = read_attributes(doc, first, 5, [doc](const char *name, const char *value) {
            attr_xml *a = make_attr(doc, name, value);
            if (a == nullptr)
                return 0;
            if (add_attr_doc_xml(doc, a) < 0) {
                free_attr_xml(a);
                return 0;
            }
            return 1;
        });
        if (result == attribute_result::ok) {
            header = true;
            start = start->next;
        } else if (report_attribute_error(result, kHeaderMessages, first) == 0) {
            clear_doc_xml(doc);
            return 0;
        }
    }
    if (!header) {
        if (options == nullptr || options->require_header != 0) {
            log_error(kInvalidHeader);
            return 0;
        }
        start = list->head;
    }
    if (element_parse_xml(doc, start) == 0) {
        clear_doc_xml(doc);
        return 0;
    }
    return 1;
}

int parse_with_options_xml(doc_xml *doc, const char *text, const options_xml *options)
{
    if (doc == nullptr)
        return 0;
    clear_doc_xml(doc);
    if (lex_parse_xml(doc->tokens, text) == 0) {
        clear_doc_xml(doc);
        return 0;
    }
    if (llist_parse_xml(doc, doc->tokens, options) == 0)
        return 0;
    doc->parsed = 1;
    return 1;
}

int parse_xml(doc_xml *doc, const char *text)
{
    return parse_with_options_xml(doc, text, nullptr);
}
