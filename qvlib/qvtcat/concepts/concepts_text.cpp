// concepts_text: the line and record forms of a result and the descriptor condition.
#include "qvtcat/concepts/concepts_text.h"

#include <cstring>

#include "qvstd/d_string.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvtcat/concepts/concepts_engine.h"
#include "qvtcat/concepts/concepts_relations.h"
#include "qvtcat/concepts/concepts_result.h"
#include "qvtcat/concepts/concepts_tagged.h"

namespace {

bool is_line_break(char c)
{
    return c == '\t' || c == '\n' || c == '\r';
}

// Appends text cleaned as clean_string_concepts_result makes it.
void append_clean(d_string *out, const char *text)
{
    bool at_start = true;
    while (*text != '\0') {
        if (is_line_break(*text)) {
            while (is_line_break(*text))
                text++;
            if (!at_start)
                d_string_add_char(out, ' ');
            continue;
        }
        d_string_add_char(out, *text++);
        at_start = false;
    }
}

}  // namespace

void clean_string_concepts_result(d_string *out, const char *text)
{
    clear_d_string(out);
    if (text != nullptr)
        append_clean(out, text);
}

int to_string_concepts_result(d_string *out, const concepts *extractor, concepts_engine *engine,
                              const concepts_result *result)
{
    if (QV_FAILED(out != nullptr && engine != nullptr && result != nullptr))
        return 0;
    concepts_lent_ds text(engine->pool), name(engine->pool), arg_names(engine->pool), arg_values(engine->pool);
    if (text.item == nullptr || name.item == nullptr || arg_names.item == nullptr || arg_values.item == nullptr)
        return 0;
    clear_d_string(out);
    const uint32_t n = nb_concepts_result(result);
    append_sprintf_d_string(out, "NB_RESULT=%d", static_cast<int>(n));
    for (uint32_t i = 0; i < n; i++) {
        uint32_t start = 0, end = 0;
        get_string_concepts_result(text.item, i, result);
        fast_strcat_d_string(out, "\nSTRING=");
        append_clean(out, get_buff_d_string(text.item));
        get_type_concepts_result(text.item, i, extractor, result);
        append_sprintf_d_string(out, "^TYPE=%s", get_buff_d_string(text.item));
        get_info_concepts_result(text.item, i, result);
        append_sprintf_d_string(out, "^INFO=%s", last_c_d_string(text.item) == 0 ? "NULL" : get_buff_d_string(text.item));
        get_pos_concepts_result(&start, &end, i, result);
        const int is_relation = is_relation_concepts_result(i, extractor, engine, result) != 0 ? 1 : 0;
        append_sprintf_d_string(out, "^START=%d^END=%d^IS_RELATION=%d", static_cast<int>(start),
                                static_cast<int>(end), is_relation);
        if (is_relation == 0)
            continue;
        const uint32_t nb_values =
            get_relation_concepts_result(name.item, arg_names.item, arg_values.item, i, extractor, engine, result);
        append_sprintf_d_string(out, "^NB_ARGS=%d", static_cast<int>(nb_values));
        const char *names_end = get_buff_d_string(arg_names.item) + last_c_d_string(arg_names.item);
        const char *values_end = get_buff_d_string(arg_values.item) + last_c_d_string(arg_values.item);
        const char *arg_name = get_buff_d_string(arg_names.item);
        const char *arg_value = get_buff_d_string(arg_values.item);
        for (uint32_t k = 0; k < nb_values && arg_value < values_end; k++) {
            fast_strcat_d_string(out, "^");
            if (arg_name < names_end)
                append_clean(out, arg_name);
            fast_strcat_d_string(out, "=");
            append_clean(out, arg_value);
            if (arg_name < names_end)
                arg_name += strlen(arg_name) + 1;
            arg_value += strlen(arg_value) + 1;
        }
    }
    return 1;
}

int to_string_2_concepts_result(d_string *out, const concepts *extractor, const concepts_result *result,
                                dt_engine *scratch)
{
    if (QV_FAILED(out != nullptr && result != nullptr))
        return 0;
    dt_engine *own = scratch == nullptr ? init_dt_engine() : nullptr;
    dt_engine *pool = scratch != nullptr ? scratch : own;
    if (pool == nullptr)
        return 0;
    int done = 0;
    {
        concepts_lent_hs groups(pool);
        concepts_lent_ds key(pool), type(pool), info(pool);
        concepts_lent_dl first(pool), last(pool), next(pool), counts(pool);
        if (groups.item != nullptr && key.item != nullptr && type.item != nullptr && info.item != nullptr &&
            first.item != nullptr && last.item != nullptr && next.item != nullptr && counts.item != nullptr) {
            clear_hash_string(groups.item);
            clear_d_string(out);
            const uint32_t n = nb_concepts_result(result);
            uint32_t nb_groups = 0;
            for (uint32_t i = 0; i < n; i++) {
                get_type_concepts_result(type.item, i, extractor, result);
                get_info_concepts_result(info.item, i, result);
                sprintf_d_string(key.item, "%s|%s", get_buff_d_string(type.item), get_buff_d_string(info.item));
                uint32_t g = get_info_hash_string(get_buff_d_string(key.item), groups.item);
                set_at_dl_tab(next.item, i, static_cast<int32_t>(QV_NONE));
                if (g == QV_NONE) {
                    g = nb_groups++;
                    add_elt_hash_string(groups.item, get_buff_d_string(key.item), g);
                    set_at_dl_tab(first.item, g, static_cast<int32_t>(i));
                    set_at_dl_tab(counts.item, g, 0);
                } else {
                    set_at_dl_tab(next.item, static_cast<uint32_t>(get_at_dl_tab(last.item, g)), static_cast<int32_t>(i));
                }
                set_at_dl_tab(last.item, g, static_cast<int32_t>(i));
                set_at_dl_tab(counts.item, g, get_at_dl_tab(counts.item, g) + 1);
            }
            for (uint32_t g = 0; g < nb_groups; g++) {
                auto i = static_cast<uint32_t>(get_at_dl_tab(first.item, g));
                get_type_concepts_result(type.item, i, extractor, result);
                get_info_concepts_result(info.item, i, result);
                append_sprintf_d_string(out, "RECORD: %d\n\tTYPE: %s\n\tINFO: %s\n\tNB_MATCHES: %d\n",
                                        static_cast<int>(g), get_buff_d_string(type.item),
                                        get_buff_d_string(info.item), get_at_dl_tab(counts.item, g));
                for (; i != QV_NONE; i = static_cast<uint32_t>(get_at_dl_tab(next.item, i))) {
                    uint32_t start = 0, end = 0;
                    get_pos_concepts_result(&start, &end, i, result);
                    append_sprintf_d_string(out, "\tMATCH: %d-%d\n", static_cast<int>(start), static_cast<int>(end));
                }
            }
            fast_strcat_d_string(out, "END\n");
            done = 1;
        }
    }
    if (own != nullptr)
        rm_dt_engine(own, 0);
    return done;
}

namespace {

// The descriptor text "; " des "; " mdes ";" seen in place, as up to five pieces: the callback
// runs per conditional concept and builds nothing.
struct descriptor_text {
    const char *piece[5];
    size_t length[5];
    size_t total = 0;
    char at(size_t k) const
    {
        for (int p = 0; p < 5; p++) {
            if (k < length[p])
                return piece[p][k];
            k -= length[p];
        }
        return '\0';
    }
};

// The text between the first opening and the first closing tag; none when either is missing
// or the closing tag comes first.
bool element_text(const char *document, const char *open, const char *close, const char **text, size_t *length)
{
    const char *from = strstr(document, open);
    const char *to = strstr(document, close);
    if (from == nullptr || to == nullptr)
        return false;
    from += strlen(open);
    if (to < from)
        return false;
    *text = from;
    *length = static_cast<size_t>(to - from);
    return true;
}

descriptor_text make_descriptor_text(const char *document)
{
    descriptor_text d{};
    const char *des = nullptr, *mdes = nullptr;
    size_t des_length = 0, mdes_length = 0;
    const bool has_des = element_text(document, "<des>", "</des>", &des, &des_length);
    const bool has_mdes = element_text(document, "<mdes>", "</mdes>", &mdes, &mdes_length);
    d.piece[0] = "; ", d.length[0] = 2;
    d.piece[1] = des, d.length[1] = has_des ? des_length : 0;
    d.piece[2] = "; ", d.length[2] = has_des ? 2 : 0;
    d.piece[3] = mdes, d.length[3] = has_mdes ? mdes_length : 0;
    d.piece[4] = ";", d.length[4] = has_mdes ? 1 : 0;
    for (size_t l : d.length)
        d.total += l;
    return d;
}

// A quoted term of the condition: [begin, end) between its quotes, "\c" standing for a comma.
struct term {
    const char *begin;
    const char *end;
};

// The term whose opening quote is at text; false when it has no closing quote.
bool read_term(const char *text, term *t)
{
    const char *close = strchr(text + 1, '"');
    if (close == nullptr)
        return false;
    *t = term{text + 1, close};
    return true;
}

// Whether prefix, the term and ";" occur in a row in the descriptor text.
bool descriptor_has(const descriptor_text &d, const char *prefix, const term &t)
{
    for (size_t h = 0; h < d.total; h++) {
        size_t k = h;
        bool equal = true;
        for (const char *p = prefix; equal && *p != '\0'; p++)
            equal = d.at(k++) == *p;
        for (const char *p = t.begin; equal && p < t.end; p++) {
            char c = *p;
            if (c == '\\' && p + 1 < t.end && p[1] == 'c')
                c = ',', p++;
            equal = k < d.total && d.at(k++) == c;
        }
        if (equal && k < d.total && d.at(k) == ';')
            return true;
    }
    return false;
}

// Just after the next quote followed by ";" from text, or the condition's end.
const char *skip_alternative(const char *text)
{
    const char *q = strstr(text, "\";");
    return q != nullptr ? q + 2 : text + strlen(text);
}

// The value: the text between the next two quotes from text (the rest when the second is
// missing). False when there is no opening quote.
bool set_value(d_string *out, const char *text)
{
    const char *open = strchr(text, '"');
    if (open == nullptr)
        return false;
    const char *close = strchr(open + 1, '"');
    const size_t length = close != nullptr ? static_cast<size_t>(close - open - 1) : strlen(open + 1);
    strncpy_d_string(out, open + 1, length);
    return true;
}

// The next tag "<name>" (or "</name>") at or after from; null when none.
const char *find_tag(const char *from, const char *name, size_t name_length, bool closing)
{
    for (const char *p = strchr(from, '<'); p != nullptr; p = strchr(p + 1, '<')) {
        const char *q = p + 1;
        if (closing) {
            if (*q != '/')
                continue;
            q++;
        }
        if (strncmp(q, name, name_length) == 0 && q[name_length] == '>')
            return p;
    }
    return nullptr;
}

// Whether some element of the document named [name, name + length) holds the span.
bool zone_holds(const char *document, const char *name, size_t length, uint32_t start, uint32_t end)
{
    if (length == 0)
        return false;
    const char *from = document;
    for (;;) {
        const char *open = find_tag(from, name, length, false);
        if (open == nullptr)
            return false;
        const char *close = find_tag(open, name, length, true);
        if (close == nullptr)
            return false;
        if (start >= static_cast<size_t>(open - document) && end <= static_cast<size_t>(close - document))
            return true;
        from = close + 1;
    }
}

}  // namespace

int get_pqd_conditional_info_string(d_string *out, const char *, const char *, const char *info, uint32_t,
                                    uint32_t start, uint32_t end, const char *document, uint64_t)
{
    if (out == nullptr || info == nullptr || document == nullptr || strlen(info) < strlen(CONCEPTS_COND_PREFIX))
        return 0;
    const descriptor_text d = make_descriptor_text(document);
    const char *p = info + strlen(CONCEPTS_COND_PREFIX);
    while (*p != '\0') {
        if (*p == '#') {
            const char *at = strchr(p + 1, '@');
            if (at == nullptr)
                return 0;
            if (zone_holds(document, p + 1, static_cast<size_t>(at - p - 1), start, end)) {
                if (at[1] == '\0')
                    return 0;
                const char *close = strchr(at + 2, '"');
                const size_t length = close != nullptr ? static_cast<size_t>(close - at - 2) : strlen(at + 2);
                strncpy_d_string(out, at + 2, length);
                return 1;
            }
            p = at + 1;
            continue;
        }
        if (*p != '"') {
            p++;
            continue;
        }
        term first{};
        if (!read_term(p, &first))
            return 0;
        const char *after = first.end + 1;
        if (!descriptor_has(d, "; ", first)) {
            p = skip_alternative(after);
            continue;
        }
        const char *reached = nullptr;
        if (*after == '@') {
            reached = after;
        } else if (strncmp(after, "NOT", 3) == 0 || strncmp(after, "AND", 3) == 0) {
            const bool negated = after[0] == 'N';
            const char *open = strchr(after + 3, '"');
            term second{};
            if (open == nullptr || !read_term(open, &second))
                return 0;
            if (descriptor_has(d, "", second) != negated)
                reached = second.end + 1;
            else
                after = second.end + 1;
        }
        if (reached != nullptr)
            return set_value(out, reached) ? 1 : 0;
        p = skip_alternative(after);
    }
    return 0;
}
