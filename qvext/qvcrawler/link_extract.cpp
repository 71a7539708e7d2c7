// link_extract: the HTML link pass, attribute values, and the lists and contexts it fills.
#include "qvcrawler/link_extract.h"

#include <cstring>

#include "qvcrawler/link_text.h"
#include "qvcrawler/swf_links.h"
#include "qvcrawler/url_escape.h"
#include "qvcrawler/url_resolve.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/pup_exception.h"
#include "qvmemd/mem.h"
#include "qvstd/qv_defs.h"
#include "zade/dt_engine.h"
#include "zade/hash_string.h"

#define LINK_EXTRACT_WARN(...) \
    pup_throw_exception_format(QV_ERR_WARNING, "qvcrawler/link_extract", __LINE__, __func__, __VA_ARGS__)

namespace {

bool is_space(unsigned char c) { return is_space_link_text(c); }
unsigned char lower(unsigned char c) { return lower_link_text(c); }
bool at_nocase(const char *text, size_t at, size_t n, const char *pattern, size_t m)
{
    return at_nocase_link_text(text, at, n, pattern, m);
}
size_t find_nocase(const char *text, size_t from, size_t n, const char *pattern)
{
    return find_nocase_link_text(text, from, n, pattern);
}

// The end of a comment opened before from: after the first "--", optional white space and
// ">", or n.
size_t end_of_comment(const char *text, size_t from, size_t n)
{
    for (size_t i = from; i + 1 < n; i++) {
        if (text[i] != '-' || text[i + 1] != '-')
            continue;
        size_t k = i + 2;
        while (k < n && is_space(static_cast<unsigned char>(text[k])))
            k++;
        if (k < n && text[k] == '>')
            return k + 1;
    }
    return n;
}

// The end of an element whose closing tag is close ("</script"), directly followed by ">".
size_t end_of_element(const char *text, size_t from, size_t n, const char *close)
{
    size_t m = strlen(close);
    for (size_t i = find_nocase(text, from, n, close); i < n; i = find_nocase(text, i + 1, n, close))
        if (i + m < n && text[i + m] == '>')
            return i + m + 1;
    return n;
}

enum tag_kind { TAG_NONE, TAG_LINK, TAG_BASE, TAG_SCRIPT, TAG_STYLE };

struct tag_rule {
    const char *name;        // lower case, compared as a prefix
    size_t length;
    const char *attribute;   // lower case, compared as a prefix
    tag_kind kind;
};

// In the order they are tried: "a" needs white space after it (see below).
const tag_rule kTags[] = {
    {"link", 4, "href", TAG_LINK},  {"base", 4, "href", TAG_BASE},  {"frame", 5, "src", TAG_LINK},
    {"area", 4, "href", TAG_LINK},  {"iframe", 6, "src", TAG_LINK}, {"img", 3, "src", TAG_LINK},
    {"embed", 5, "src", TAG_LINK},  {"script", 6, nullptr, TAG_SCRIPT}, {"style", 5, nullptr, TAG_STYLE},
};
const tag_rule kAnchor = {"a", 1, "href", TAG_LINK};

const tag_rule *match_tag(const char *text, size_t at, size_t n)
{
    if (at + 1 < n && lower(static_cast<unsigned char>(text[at])) == 'a' && is_space(static_cast<unsigned char>(text[at + 1])))
        return &kAnchor;
    for (const tag_rule &rule : kTags)
        if (at_nocase(text, at, n, rule.name, rule.length))
            return &rule;
    return nullptr;
}

// Where the attribute name starts inside text[from..end), or end. The anchor's href must
// follow white space, so that no longer name ending in "href" is taken.
size_t find_attribute(const char *text, size_t from, size_t end, const tag_rule &rule)
{
    size_t m = strlen(rule.attribute);
    for (size_t i = find_nocase(text, from, end, rule.attribute); i < end; i = find_nocase(text, i + 1, end, rule.attribute))
        if (&rule != &kAnchor || (i > from && is_space(static_cast<unsigned char>(text[i - 1]))))
            return i + m <= end ? i : end;
    return end;
}

const char *base_of(const link_extract_context *context)
{
    return last_c_d_string(context->base_url) > 0 ? get_buff_d_string(context->base_url)
                                                  : get_buff_d_string(context->page_url);
}

}  // namespace

link_list *init_link_list()
{
    auto *list = static_cast<link_list *>(qv_alloc0(sizeof(link_list)));
    if (list == nullptr)
        return nullptr;
    list->links = init_d_strings(64);
    list->work = init_d_string(256);
    if (list->links == nullptr || list->work == nullptr) {
        free_link_list(list);
        return nullptr;
    }
    return list;
}

void free_link_list(link_list *list)
{
    if (list == nullptr)
        return;
    if (list->links != nullptr)
        rm_d_strings(list->links, 0);
    free_d_string(list->work);
    qv_free(list);
}

void clear_link_list(link_list *list)
{
    list->count = 0;
    clear_d_strings(list->links);
}

int add_link_link_list(link_list *list, const char *link, size_t n)
{
    if (!escape_url_control_bytes(list->work, link, n))
        return 0;
    if (!set_at_d_strings(list->links, list->count, get_buff_d_string(list->work)))
        return 0;
    list->count++;
    return 1;
}

const char *get_link_link_list(const link_list *list, uint32_t i)
{
    return i < list->count ? get_at_d_strings(nullptr, list->links, i) : "";
}

link_extract_context *init_link_extract_context()
{
    auto *context = static_cast<link_extract_context *>(qv_alloc0(sizeof(link_extract_context)));
    if (context == nullptr)
        return nullptr;
    context->page_url = init_d_string(256);
    context->base_url = init_d_string(256);
    context->pool = init_dt_engine();
    if (context->page_url == nullptr || context->base_url == nullptr || context->pool == nullptr) {
        free_link_extract_context(context);
        return nullptr;
    }
    return context;
}

void free_link_extract_context(link_extract_context *context)
{
    if (context == nullptr)
        return;
    free_d_string(context->page_url);
    free_d_string(context->base_url);
    rm_dt_engine(context->pool, 0);
    qv_free(context);
}

void set_script_links_link_extract_context(link_extract_context *context, int32_t on) { context->script_links = on; }

void set_fetch_hook_link_extract_context(link_extract_context *context, script_fetch_hook hook, void *data)
{
    context->fetch = hook;
    context->fetch_data = data;
}

size_t read_link_attribute_value(d_string *link, const char *text, size_t n, const char *base, dt_engine *pool,
                                 bool stop_at_quote)
{
    clear_d_string(link);
    size_t i = 0;
    while (i < n && (is_space(static_cast<unsigned char>(text[i])) || text[i] == '='))
        i++;
    if (i == n)
        return n;
    size_t start, end, next;
    if (text[i] == '"' || text[i] == '\'') {
        start = i + 1;
        const void *close = memchr(text + start, text[i], n - start);
        if (close == nullptr)
            return n;   // unterminated: nothing
        end = static_cast<size_t>(static_cast<const char *>(close) - text);
        next = end + 1;
    }
    else {
        start = i;
        end = i;
        while (end < n && !is_space(static_cast<unsigned char>(text[end])) && text[end] != '>' &&
               !(stop_at_quote && (text[end] == '"' || text[end] == '\'')))
            end++;
        next = end;
    }
    d_string *value = get_ds_dt_engine(pool);
    if (value == nullptr)
        return next;
    if (memcpy_d_string(value, text + start, end - start)) {
        trim_d_string(value);
        // Entities are part of how the value is written: the URL is what they spell, so they
        // go before resolution ("&#47;x" is the root's x). A NUL they give stays a byte.
        decode_entities(value);
        if (last_c_d_string(value) > 0 && escape_url_control_bytes_in_place(value))
            resolve_link(link, get_buff_d_string(value), base);
    }
    release_ds_dt_engine(pool, value);
    return next;
}

size_t read_link_attribute(d_string *link, const char *text, size_t n, const char *base, dt_engine *pool)
{
    return read_link_attribute_value(link, text, n, base, pool, false);
}

uint32_t extract_html_links(link_list *list, const char *content, size_t n, link_extract_context *context)
{
    dt_engine *pool = context->pool;
    hash_string *taken = get_hash_string_dt_engine(pool);
    d_string *link = get_ds_dt_engine(pool);
    if (taken == nullptr || link == nullptr) {
        release_hash_string_dt_engine(pool, taken);
        release_ds_dt_engine(pool, link);
        return list->count;
    }
    clear_hash_string(taken);
    clear_d_string(context->base_url);
    const char *page = get_buff_d_string(context->page_url);
    bool any_link = false;
    size_t pos = 0;
    while (pos < n) {
        const void *lt = memchr(content + pos, '<', n - pos);
        if (lt == nullptr)
            break;
        size_t p = static_cast<size_t>(static_cast<const char *>(lt) - content) + 1;
        if (p + 2 < n && content[p] == '!' && content[p + 1] == '-' && content[p + 2] == '-') {
            pos = end_of_comment(content, p + 3, n);
            if (pos == n) {
                LINK_EXTRACT_WARN("file %s doesn't have valid html format!(skip <!-- comments to  end of file)\n", page);
                break;
            }
            continue;
        }
        if (p < n && content[p] == '!') {
            pos = p + 1;
            continue;
        }
        while (p < n && is_space(static_cast<unsigned char>(content[p])))
            p++;
        const tag_rule *rule = match_tag(content, p, n);
        if (rule == nullptr) {
            pos = p;
            continue;
        }
        if (rule->kind == TAG_SCRIPT) {
            pos = end_of_element(content, p + rule->length, n, "</script");
            if (pos == n) {
                LINK_EXTRACT_WARN("file %s doesn't have valid html format!(skip <script> to  end of file)\n", page);
                break;
            }
            continue;
        }
        if (rule->kind == TAG_STYLE) {
            size_t q = p + rule->length;
            while (q < n && is_space(static_cast<unsigned char>(content[q])))
                q++;
            pos = end_of_element(content, q, n, "</style");
            if (pos == n) {
                LINK_EXTRACT_WARN("file %s doesn't have valid html format!(skip <style> to  end of file)\n", page);
                break;
            }
            continue;
        }
        const void *gt = memchr(content + p, '>', n - p);
        if (gt == nullptr)
            break;   // the text ends inside a tag
        size_t tag_end = static_cast<size_t>(static_cast<const char *>(gt) - content);
        size_t at = find_attribute(content, p + rule->length, tag_end, *rule);
        if (at < tag_end) {
            size_t from = at + strlen(rule->attribute);
            read_link_attribute(link, content + from, n - from, base_of(context), pool);
            const char *text = get_buff_d_string(link);
            if (last_c_d_string(link) > 0 && get_info_hash_string(text, taken) == QV_NONE) {
                if (add_elt_hash_string(taken, text, 1) == HASH_STRING_ADD_FAILED || !add_link_link_list(list, text, last_c_d_string(link)))
                    break;
                if (rule->kind == TAG_BASE && !any_link && !strcpy_d_string(context->base_url, text))
                    break;
                any_link = true;
            }
        }
        pos = tag_end + 1;
    }
    release_ds_dt_engine(pool, link);
    release_hash_string_dt_engine(pool, taken);
    return list->count;
}

uint32_t extract_links(const char *page_url, const char *content, size_t n, link_extract_context *context,
                       link_list *list)
{
    clear_link_list(list);
    if (!strcpy_d_string(context->page_url, page_url))
        return 0;
    extract_html_links(list, content, n, context);
    if (context->script_links)
        append_script_links(list, page_url, content, n, context->fetch, context->fetch_data);
    if (context->script_links)
        append_swf_links(list, page_url, content, n);
    return list->count;
}
