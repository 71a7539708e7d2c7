// rux_client_query: setters and the rendering of the request line.
#include "qvix/serve/rux_client_query.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <new>

#include "qvix/index/ig_doc_terms.h"
#include "qvstd/d_string.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"

namespace {

// A new query and a cleared one end their date range differently: the first value is used by
// init_rux_client_query, the second by clear_query_rux_client_query.
constexpr int32_t kLastDate = 99999999;
constexpr int32_t kLastDateAfterClear = 30000000;

// Copied into a query when it is made or cleared; changing it leaves existing queries as they are.
// Relaxed order is enough because no other data is published through it.
std::atomic<int32_t> default_protocol{1};

std::string text_of(const char *text)
{
    // Lets the setters take null as "no text", which also avoids building a std::string from a
    // null pointer.
    return text != nullptr ? text : "";
}

bool has_line_end(const char *text)
{
    return text != nullptr && std::strpbrk(text, "\r\n") != nullptr;
}

// A value that would end the request line is refused, with the setter's name.
bool refuses(const char *setter, std::initializer_list<const char *> values)
{
    // Stops at the first offending value, so one refusal raises one warning. Null values pass, as
    // they are later stored as empty text.
    for (const char *v : values)
        if (has_line_end(v)) {
            QV_RAISE(QV_ERR_WARNING, "%s: a request value holds a line end", setter);
            return true;
        }
    return false;
}

// How the server finds the end of a value: at a double quote; at the first "}"; at a "}" not
// escaped by a backslash; or at the "}" that closes one level of nested braces, backslashes
// escaping the next byte.
enum class Place { quoted, braced, escaped_braced, nested_braced };

// For nested braces, "a {b} c" passes. "a}" is refused at its brace, "{{a}}" at the second opening
// one because only one inner level is allowed, and "{a" at the end because its level is never
// closed.
bool ends_early(Place place, const char *text)
{
    if (text == nullptr)
        return false;
    if (place == Place::quoted)
        return std::strchr(text, '"') != nullptr;
    if (place == Place::braced)
        return std::strchr(text, '}') != nullptr;
    // Changes only for nested braces. With escaped braces it stays 0, so the final test refuses
    // nothing there.
    int depth = 0;
    for (const char *p = text; *p != '\0'; p++) {
        if (*p == '\\') {
            // A backslash at the end would escape the closing brace itself.
            if (p[1] == '\0')
                return true;
            // Skips the escaped byte, so a brace after a backslash neither opens nor closes a
            // level. For Place::escaped_braced the byte is not skipped; the test on "}" looks back
            // at the byte before it.
            if (place == Place::nested_braced)
                p++;
        } else if (*p == '}' && (place == Place::nested_braced ? depth-- == 0 : p == text || p[-1] != '\\')) {
            return true;
        } else if (*p == '{' && place == Place::nested_braced && depth++ == 1) {
            return true;
        }
    }
    // An inner brace left open would take the closing brace that the setter adds, and the value
    // would run on into the next option.
    return depth != 0;
}

// A value that would end its quotes or braces early, so that its rest would stand in the
// line as more options, is refused like a line end.
bool refuses_in(const char *setter, Place place, std::initializer_list<const char *> values)
{
    // Line ends are tested first, since they are refused in every place; a value with both defects
    // raises only that warning.
    if (refuses(setter, values))
        return true;
    for (const char *v : values)
        if (ends_early(place, v)) {
            QV_RAISE(QV_ERR_WARNING, "%s: a request value would close its quotes or braces early", setter);
            return true;
        }
    return false;
}

bool refuses_list_in(const char *setter, Place place, const char *const *values, uint32_t count)
{
    // The values are tested one at a time, and a null array passes whatever the count is.
    for (uint32_t i = 0; i < count; i++)
        if (values != nullptr && refuses_in(setter, place, {values[i]}))
            return true;
    return false;
}

bool refuses_list(const char *setter, const char *const *values, uint32_t count)
{
    for (uint32_t i = 0; i < count; i++)
        if (values != nullptr && refuses(setter, {values[i]}))
            return true;
    return false;
}

// The coded term of field and value; empty when the value trims to nothing.
std::string term_of(const char *field, const std::string &value)
{
    // The work is done in a d_string that lives only for this call. Failing to get one is thrown
    // as std::bad_alloc, which guarded turns into a refusal by the setter.
    d_string *out = init_d_string(32);
    if (out == nullptr)
        throw std::bad_alloc();
    std::string term;
    if (get_boolean_term_ig_doc(out, field, value.c_str(), static_cast<unsigned>(value.size())) != 0)
        term = get_buff_d_string(out);
    free_d_string(out);
    return term;
}

// A "field:value" string as a Boolean term; empty when its value trims to nothing.
std::string boolean_term(const char *pair)
{
    const std::string text = text_of(pair);
    // Only the first colon separates: "color:red:dark" gives the field "color" and the value
    // "red:dark". Text without a colon is all field, with an empty value.
    const size_t colon = text.find(':');
    const std::string field = text.substr(0, colon);
    return term_of(field.c_str(), colon == std::string::npos ? "" : text.substr(colon + 1));
}

// A pair's term even when its value is empty: then "xybt-", the field and "-".
std::string pair_term(const char *field, const char *value)
{
    const std::string term = term_of(field != nullptr ? field : "", text_of(value));
    // Keeps a field whose value is empty in the list: the field "lang" with a null value gives
    // "xybt-lang-". boolean_term in contrast gives an empty term, which quoted_terms leaves out.
    return term.empty() ? "xybt-" + text_of(field) + "-" : term;
}

// The terms of "field:value" strings that convert, quoted and separated by ",".
std::string quoted_terms(const char *const *pairs, uint32_t count)
{
    std::string list;
    for (uint32_t i = 0; i < count; i++) {
        const std::string term = boolean_term(pairs[i]);
        // The comma depends on what is already in the list and not on i, so a pair that was
        // skipped leaves no stray separator, even at the front.
        if (!term.empty())
            list += std::string(list.empty() ? "" : ",") + "\"" + term + "\"";
    }
    return list;
}

std::string format(const char *pattern, double value)
{
    // Even the largest double printed with %f needs little more than 300 characters, so the buffer
    // holds the number and the short option name. The pattern must take exactly one double.
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, pattern, value);
    return buffer;
}

int add_group(rux_client_query *query, const char *text, const char *const *fields, uint32_t nb_fields,
              const char *const *terms, uint32_t nb_terms, int32_t weight, bool squery)
{
    // Both public functions share this code, so the warning is given the name of the one the
    // caller used.
    const char *setter = squery ? "add_squery_rux_client_query" : "add_query_rux_client_query";
    // The text of an SQUERY stands in braces and is checked for nesting. That of a QUERY needs
    // only the line-end check, because its quotes are replaced below. All checks come before the
    // query is touched.
    if ((squery ? refuses_in(setter, Place::nested_braced, {text}) : refuses(setter, {text})) ||
        refuses_list_in(setter, Place::quoted, fields, nb_fields) || refuses_list(setter, terms, nb_terms))
        return 0;
    // Built apart from the query. A group for the field "title" with the text "red car" and weight
    // 2 reads: TYPE="title" QUERY="red car" WEIGHT=2 ENDTYPE.
    std::string group;
    if (nb_fields > 0) {
        group += "TYPE=";
        for (uint32_t i = 0; i < nb_fields; i++)
            group += std::string(i > 0 ? "," : "") + "\"" + text_of(fields[i]) + "\"";
    }
    const std::string given = text_of(text);
    if (squery) {
        group += " SQUERY={" + given + "}";
    } else {
        // A double quote would end the value, so each becomes "^": the text say "hi" is sent as
        // say ^hi^. The caller's own string is not changed.
        std::string quoted = given;
        for (char &c : quoted)
            if (c == '"')
                c = '^';
        group += " QUERY=\"" + quoted + "\"";
    }
    if (nb_terms > 0)
        group += " BTERM=" + quoted_terms(terms, nb_terms);
    group += " WEIGHT=" + std::to_string(weight) + " ENDTYPE ";
    // Text left by set_bsearch_rux_client_query is in another form and cannot be mixed with these
    // groups, so it is dropped on the change of kind. Within one FSEARCH the groups add up in the
    // order of the calls.
    if (query->kind != RUX_CLIENT_FSEARCH) {
        query->kind = RUX_CLIENT_FSEARCH;
        query->query_text.clear();
    }
    query->query_text += group;
    return 1;
}

// The Boolean-return text: each field's entry with its closing, the sort values, the extra part.
template <typename SortOf>
void set_boolean_return(rux_client_query *query, const char *const *fields, uint32_t count, uint32_t maximum,
                        const char *closing, SortOf sort_of, const std::string &extra)
{
    // Both lists are filled in one pass and skip the same null fields, so the nth sort value
    // always belongs to the nth entry. With the closing -" the fields "author", null and "year"
    // give "xybt-author-","xybt-year-".
    std::string entries, sorts;
    for (uint32_t i = 0; i < count; i++) {
        if (fields[i] == nullptr)
            continue;
        entries += std::string(entries.empty() ? "\"" : ",\"") + "xybt-" + fields[i] + closing;
        // Called with the index in the caller's array, not the place in the output, so values
        // after a skipped field still match their own field.
        sorts += std::string(sorts.empty() ? "" : ",") + sort_of(i);
    }
    // Replaces what an earlier call of this or a sibling setter stored. The text is written into
    // the line only when the maximum is above 0.
    query->boolean_return = "BLNRTN=" + entries + " BLNSORT=" + sorts + extra + " ";
    query->max_boolean_terms = maximum;
}

std::string sort_value(const dl_tab *sorts, uint32_t i)
{
    // A null table stands for a sort value of 0 for every field.
    return std::to_string(static_cast<uint32_t>(sorts != nullptr ? get_at_dl_tab(sorts, i) : 0));
}

// Puts the options back to their defaults for a new query and for a cleared one. A new member that
// reaches the request line needs a line here too, or a cleared query would carry it into the next
// request.
void reset(rux_client_query *query, int32_t last_date)
{
    query->kind = RUX_CLIENT_FSEARCH;
    query->index_prefix.clear();
    query->sort_expression.clear();
    // Both ends count, so the default range 0 to 9 asks for ten results.
    query->from = 0;
    query->to = 9;
    query->from_date = 0;
    query->to_date = last_date;
    query->ranking = 0;
    query->ranking_field.clear();
    query->query_text.clear();
    query->max_boolean_terms = 0;
    query->boolean_return.clear();
    query->concept_return.clear();
    query->boolean_display = 0;
    query->bsearch_terms.clear();
    query->boolean_constraint.clear();
    query->norm_bool.clear();
    query->norm_bool_length = 0;
    query->dump_text.clear();
    query->dump_file.clear();
    query->dump_flag = 0;
    query->not_terms.clear();
    // Clearing also drops a protocol set on this query alone and returns to the current default.
    query->protocol = default_protocol.load(std::memory_order_relaxed);
    query->time_sampling = 0;
    query->isearch_terms.clear();
    query->cosine = 1;
    query->proximity = query->position = query->density = query->freshness = 0;
    // Only the count is reset. The two weight arrays keep their old slots, which
    // set_field_weight_rux_client_query overwrites before adding new ones, so entries at or past
    // the count must not be read.
    query->nb_field_weights = 0;
    query->patch_dump_field.clear();
    query->patch_dump_term.clear();
    query->patch_dump_flag = 0;
    // The coordinates and the distance keep their old numbers; these flags alone decide whether
    // they are written.
    query->has_max_dist = query->has_loc_x = query->has_loc_y = query->has_loc_z = 0;
    // A separate marker is used instead of 0, so that a caller can send 0 for these options.
    query->ccd_display = query->ccd_line_width = query->ccd_max_lines = query->ccd_max_lines_per_word =
        RUX_CLIENT_NOT_SET;
}

// Runs a setter's change; a failed allocation leaves the error to the caller as a refusal.
template <typename Change>
int guarded(Change change)
{
    try {
        change();
    } catch (const std::bad_alloc &) {
        QV_RAISE(QV_ERR_MEMORY, "the client query cannot grow");
        return 0;
    }
    return 1;
}

}  // namespace

rux_client_query *init_rux_client_query()
{
    // Does not throw when memory is short: the caller gets null and must test for it. The caller
    // owns the result and gives it back through rm_rux_client_query.
    auto *query = new (std::nothrow) rux_client_query{};
    if (query != nullptr)
        reset(query, kLastDate);
    return query;
}

void clear_query_rux_client_query(rux_client_query *query)
{
    reset(query, kLastDateAfterClear);
}

void rm_rux_client_query(rux_client_query *query)
{
    // A null query is accepted, since deleting null does nothing.
    delete query;
}

void set_default_protocol_rux_client_query(int32_t protocol)
{
    default_protocol.store(protocol, std::memory_order_relaxed);
}

int32_t get_default_protocol_rux_client_query()
{
    return default_protocol.load(std::memory_order_relaxed);
}

int is_valid_index_prefix_rux_client_query(const char *prefix)
{
    if (prefix == nullptr)
        return 1;
    for (const char *p = prefix; *p != '\0'; p++) {
        // Through unsigned char, bytes from 0x80 up, as in UTF-8 text, count as large values and
        // pass. Where plain char is signed they would be negative and be refused as control
        // characters.
        const auto c = static_cast<unsigned char>(*p);
        if (c == '"' || c < 0x20 || c == 0x7f)
            return 0;
    }
    return 1;
}

int set_index_prefix_rux_client_query(rux_client_query *query, const char *prefix)
{
    // The prefix is written between double quotes, so a quote in it would end it early. Null is
    // valid and stores an empty prefix, which leaves the option out of the line.
    if (is_valid_index_prefix_rux_client_query(prefix) == 0) {
        QV_RAISE(QV_ERR_WARNING, "set_index_prefix_rux_client_query: the index prefix holds a quote or a control "
                                 "character");
        return 0;
    }
    return guarded([&] { query->index_prefix = text_of(prefix); });
}

int set_sortexpr_rux_client_query(rux_client_query *query, const char *expression)
{
    // Any "}" is refused here, even one after a backslash, because this value ends at the first
    // one.
    if (refuses_in("set_sortexpr_rux_client_query", Place::braced, {expression}))
        return 0;
    return guarded([&] { query->sort_expression = text_of(expression); });
}

int set_ranking_field_rux_client_query(rux_client_query *query, const char *field)
{
    if (refuses("set_ranking_field_rux_client_query", {field}))
        return 0;
    return guarded([&] { query->ranking_field = text_of(field); });
}

void set_range_rux_client_query(rux_client_query *query, int32_t first, int32_t last)
{
    query->from = first;
    query->to = last;
}

void set_date_range_rux_client_query(rux_client_query *query, int32_t first, int32_t last)
{
    query->from_date = first;
    query->to_date = last;
}

void set_ranking_rux_client_query(rux_client_query *query, int32_t ranking)
{
    query->ranking = ranking;
}

void set_boolean_display_rux_client_query(rux_client_query *query, int32_t value)
{
    query->boolean_display = value;
}

int set_protocol_rux_client_query(rux_client_query *query, int32_t protocol)
{
    // Together with the same test in set_bsearch_rux_client_query this keeps BSEARCH and protocol
    // 0 apart, whichever of the two is set first. A refusal leaves the old protocol in force.
    if (protocol == 0 && query->kind == RUX_CLIENT_BSEARCH) {
        QV_RAISE(QV_ERR_WARNING, "set_protocol_rux_client_query: the server takes no BSEARCH in protocol 0");
        return 0;
    }
    query->protocol = protocol;
    return 1;
}

int set_time_sampling_rux_client_query(rux_client_query *query, int32_t mode)
{
    // A refused mode leaves the earlier one unchanged.
    if (mode < 0 || mode > 2) {
        QV_RAISE(QV_ERR_WARNING, "set_time_sampling_rux_client_query: the server takes no time sampling %d", mode);
        return 0;
    }
    query->time_sampling = mode;
    return 1;
}

void set_relevancy_distribution_rux_client_query(rux_client_query *query, int32_t cosine, int32_t proximity,
                                                 int32_t position, int32_t density, int32_t freshness)
{
    // The cosine weight alone puts nothing in the line: the group is written only when one of the
    // other four is not 0.
    query->cosine = cosine;
    query->proximity = proximity;
    query->position = position;
    query->density = density;
    query->freshness = freshness;
}

int set_field_weight_rux_client_query(rux_client_query *query, const char *field, int32_t weight)
{
    if (refuses_in("set_field_weight_rux_client_query", Place::quoted, {field}))
        return 0;
    return guarded([&] {
        // Slots left from before a clear are used again; only beyond them do the arrays grow. The
        // count goes up last, so a failed allocation does not make a half-filled entry visible.
        // Naming a field twice adds two entries.
        const size_t at = query->nb_field_weights;
        if (at < query->field_weight_names.size()) {
            query->field_weight_names[at] = text_of(field);
            query->field_weights[at] = weight;
        } else {
            query->field_weight_names.push_back(text_of(field));
            query->field_weights.push_back(weight);
        }
        query->nb_field_weights++;
    });
}

void set_max_dist_from_loc_rux_client_query(rux_client_query *query, float distance)
{
    // This also switches on the coordinates: those set without a distance are kept but not
    // written.
    query->max_dist = distance;
    query->has_max_dist = 1;
}

void set_loc_x_coord_rux_client_query(rux_client_query *query, float x)
{
    query->loc_x = x;
    query->has_loc_x = 1;
}

void set_loc_y_coord_rux_client_query(rux_client_query *query, float y)
{
    query->loc_y = y;
    query->has_loc_y = 1;
}

void set_loc_z_coord_rux_client_query(rux_client_query *query, float z)
{
    query->loc_z = z;
    query->has_loc_z = 1;
}

void set_concordance_display_rux_client_query(rux_client_query *query, int32_t display, int32_t line_width,
                                              int32_t max_lines, int32_t max_lines_per_word)
{
    query->ccd_display = display;
    query->ccd_line_width = line_width;
    query->ccd_max_lines = max_lines;
    query->ccd_max_lines_per_word = max_lines_per_word;
}

int set_concept_return_rux_client_query(rux_client_query *query, const char *concepts, uint32_t count)
{
    if (refuses_in("set_concept_return_rux_client_query", Place::quoted, {concepts}))
        return 0;
    return guarded([&] {
        // Stored ready for the line, with its trailing space, so the rendering can append it
        // without a test: when never set it is empty and adds nothing.
        query->concept_return =
            "CONCEPT_RETURN=\"" + text_of(concepts) + "\" NB_CONCEPT_RETURN=" + std::to_string(count) + " ";
    });
}

int set_boolean_constraint_rux_client_query(rux_client_query *query, const char *constraint)
{
    if (refuses_in("set_boolean_constraint_rux_client_query", Place::escaped_braced, {constraint}))
        return 0;
    // Stored with its option name, so a null constraint gives "BLNCONSTR={}" and is still written;
    // clearing the query removes it.
    return guarded([&] { query->boolean_constraint = "BLNCONSTR={" + text_of(constraint) + "}"; });
}

int set_isearch_terms_rux_client_query(rux_client_query *query, const char *terms)
{
    // A quote here only makes the server refuse the line: nothing but ENDRQ may follow.
    if (refuses("set_isearch_terms_rux_client_query", {terms}))
        return 0;
    return guarded([&] {
        // The terms are stored before the kind is changed, so a failed allocation leaves a query
        // of the earlier kind. Other options stay in the query, but an ISEARCH line does not carry
        // them.
        query->isearch_terms = text_of(terms);
        query->kind = RUX_CLIENT_ISEARCH;
    });
}

int set_patch_dump_rux_client_query(rux_client_query *query, const char *field, const char *term)
{
    if (refuses_in("set_patch_dump_rux_client_query", Place::quoted, {field, term}))
        return 0;
    return guarded([&] {
        query->patch_dump_field = text_of(field);
        query->patch_dump_term = text_of(term);
        // The flag and not the text decides whether the pair is written, so an empty field or term
        // can still be sent.
        query->patch_dump_flag = 1;
    });
}

int set_bsearch_dump_bool_rux_client_query(rux_client_query *query, const char *field, const char *value,
                                           const char *file)
{
    // Under any other protocol the call counts as done without storing or checking anything.
    if (query->protocol != 0)
        return 1;
    if (refuses("set_bsearch_dump_bool_rux_client_query", {field, value, file}))
        return 0;
    return guarded([&] {
        query->dump_text = text_of(field) + ":" + text_of(value);
        query->dump_file = text_of(file);
        query->dump_flag = 1;
    });
}

int set_bsearch_rux_client_query(rux_client_query *query, const char *expression)
{
    if (query->protocol == 0) {
        QV_RAISE(QV_ERR_WARNING, "set_bsearch_rux_client_query: the server takes no BSEARCH in protocol 0");
        return 0;
    }
    if (refuses_in("set_bsearch_rux_client_query", Place::nested_braced, {expression}))
        return 0;
    return guarded([&] {
        // The expression takes the place of groups collected by add_query_rux_client_query; the
        // next group added turns the query back into an FSEARCH and drops this text.
        query->query_text = "QUERY={" + text_of(expression) + "} ";
        query->kind = RUX_CLIENT_BSEARCH;
    });
}

int set_bsearch_boolean_rux_client_query(rux_client_query *query, const char *const *terms, uint32_t nb_terms,
                                         const char *const *not_terms, uint32_t nb_not_terms)
{
    if (refuses_list("set_bsearch_boolean_rux_client_query", terms, nb_terms) ||
        refuses_list("set_bsearch_boolean_rux_client_query", not_terms, nb_not_terms))
        return 0;
    return guarded([&] {
        std::string text;
        // Excluded terms come first, and the space before BTERM is needed only when they are
        // there. Both lists are built in a local text that then replaces the old one; with both
        // counts 0 it becomes empty and nothing is written.
        if (nb_not_terms > 0)
            text = "NBTERM=" + quoted_terms(not_terms, nb_not_terms);
        if (nb_terms > 0)
            text += std::string(nb_not_terms == 0 ? "BTERM=" : " BTERM=") + quoted_terms(terms, nb_terms);
        query->bsearch_terms = text;
    });
}

int set_boolean_return_rux_client_query(rux_client_query *query, const char *const *fields, uint32_t count,
                                        uint32_t maximum)
{
    if (refuses_list("set_boolean_return_rux_client_query", fields, count))
        return 0;
    return guarded([&] {
        // The closing includes "-" here, while the sorting variants end the entry right after the
        // field name. The sort value is 0 for each field.
        set_boolean_return(query, fields, count, maximum, "-\"", [](uint32_t) { return std::string("0"); }, "");
    });
}

int set_boolean_return_with_sorting_rux_client_query(rux_client_query *query, const char *const *fields,
                                                     const dl_tab *sorts, uint32_t count, uint32_t maximum)
{
    if (refuses_list("set_boolean_return_with_sorting_rux_client_query", fields, count))
        return 0;
    return guarded([&] {
        set_boolean_return(query, fields, count, maximum, "\"", [&](uint32_t i) { return sort_value(sorts, i); },
                           "");
    });
}

int set_boolean_return_with_sorting_and_f_balance_rux_client_query(rux_client_query *query,
                                                                   const char *const *fields, const dl_tab *sorts,
                                                                   const df_tab *balances, uint32_t count,
                                                                   uint32_t maximum)
{
    if (refuses_list("set_boolean_return_with_sorting_and_f_balance_rux_client_query", fields, count))
        return 0;
    return guarded([&] {
        // Null fields are skipped here as in BLNRTN and BLNSORT, so the three lists stay parallel.
        std::string extra = " BLNFBAL=";
        bool first = true;
        for (uint32_t i = 0; i < count; i++) {
            if (fields[i] == nullptr)
                continue;
            // Read with the caller's index: fields "a", null and "b" with balances 1, 2 and 3 give
            // 1.000000,3.000000. A null table or a missing entry counts as 0.
            const float *b = balances != nullptr ? get_at_df_tab(balances, i) : nullptr;
            extra += std::string(first ? "" : ",") + format("%f", b != nullptr ? *b : 0.0F);
            first = false;
        }
        set_boolean_return(query, fields, count, maximum, "\"", [&](uint32_t i) { return sort_value(sorts, i); },
                           extra);
    });
}

int add_norm_bool_rux_client_query(rux_client_query *query, uint32_t count, const char *const *fields,
                                   const char *const *values)
{
    if (count == 0)
        return 1;
    if (refuses_list("add_norm_bool_rux_client_query", fields, count))
        return 0;
    return guarded([&] {
        // Each call adds one group. The first opens the option and later ones follow a "|", so two
        // calls with two pairs and one pair give the form NORMBOOL=t1,t2|t3.
        std::string group = query->norm_bool_length == 0 ? "NORMBOOL=" : "|";
        for (uint32_t i = 0; i < count; i++)
            group += std::string(i > 0 ? "," : "") + pair_term(fields[i], values != nullptr ? values[i] : nullptr);
        query->norm_bool += group;
        // Updated last, since it tells the next call whether the option is already open and tells
        // the rendering whether there is anything to write.
        query->norm_bool_length = static_cast<uint32_t>(query->norm_bool.size());
    });
}

int set_not_bool_rux_client_query(rux_client_query *query, uint32_t count, const char *const *fields,
                                  const char *const *values)
{
    if (count == 0)
        return 1;
    if (refuses_list("set_not_bool_rux_client_query", fields, count))
        return 0;
    return guarded([&] {
        std::string terms;
        for (uint32_t i = 0; i < count; i++) {
            // A null array of values gives each field an empty value, and pair_term still makes a
            // term of it, so the commas can follow i. Protocols above 0 get every term in double
            // quotes, protocol 0 gets it bare.
            const std::string term = pair_term(fields[i], values != nullptr ? values[i] : nullptr);
            terms += std::string(i > 0 ? "," : "") + (query->protocol > 0 ? "\"" + term + "\"" : term);
        }
        query->not_terms += terms;
    });
}

int add_query_rux_client_query(rux_client_query *query, const char *text, const char *const *fields,
                               uint32_t nb_fields, const char *const *terms, uint32_t nb_terms, int32_t weight)
{
    // Two results are combined: guarded reports an allocation that failed, done reports a value
    // that was refused. Success needs both.
    int done = 0;
    return guarded([&] { done = add_group(query, text, fields, nb_fields, terms, nb_terms, weight, false); }) == 1
               ? done
               : 0;
}

int add_squery_rux_client_query(rux_client_query *query, const char *text, const char *const *fields,
                                uint32_t nb_fields, const char *const *terms, uint32_t nb_terms, int32_t weight)
{
    int done = 0;
    return guarded([&] { done = add_group(query, text, fields, nb_fields, terms, nb_terms, weight, true); }) == 1
               ? done
               : 0;
}

int to_string_rux_client_query(d_string *text, const rux_client_query *query)
{
    // The whole line is put together here and copied into text at the end, so running out of
    // memory while building it leaves the caller's text untouched.
    std::string line;
    try {
        if (query->kind == RUX_CLIENT_ISEARCH) {
            // This kind ends here: the prefix, the ranges and every other option set on the query
            // are left out.
            line = "ISEARCH TERMS=\"" + query->isearch_terms + "\" ENDRQ";
            return strcpy_d_string(text, line.c_str()) != 0 ? 1 : 0;
        }
        const bool bsearch = query->kind == RUX_CLIENT_BSEARCH;
        line = bsearch ? "BSEARCH " : "FSEARCH ";
        if (!query->index_prefix.empty())
            line += "INDEX_PREFIX=\"" + query->index_prefix + "\" ";
        if (!query->sort_expression.empty())
            line += "SORTEXPR={" + query->sort_expression + "} ";
        line += query->concept_return;
        // Without a distance the coordinates have no use and are not sent; with one, only those
        // that were set are. A distance of 1.5 is written as MAX_DIST_FROM_LOC=1.500000.
        if (query->has_max_dist != 0) {
            if (query->has_loc_x != 0)
                line += format("LOC_X=%f ", query->loc_x);
            if (query->has_loc_y != 0)
                line += format("LOC_Y=%f ", query->loc_y);
            if (query->has_loc_z != 0)
                line += format("LOC_Z=%f ", query->loc_z);
            line += format("MAX_DIST_FROM_LOC=%f ", query->max_dist);
        }
        // With proximity 2 and the rest at their defaults this gives
        // REL=COSINE:1,PROXIMITY:2,POSITION:0,DENSITY:0,FRESHNESS:0.
        if (query->proximity != 0 || query->position != 0 || query->density != 0 || query->freshness != 0)
            line += "REL=COSINE:" + std::to_string(query->cosine) + ",PROXIMITY:" + std::to_string(query->proximity) +
                    ",POSITION:" + std::to_string(query->position) + ",DENSITY:" + std::to_string(query->density) +
                    ",FRESHNESS:" + std::to_string(query->freshness) + " ";
        if (query->nb_field_weights > 0) {
            line += "FIELD_WEIGHTS=\"";
            // Runs to the count and not to the size of the arrays, which may hold slots from
            // before a clear. The last entry closes the quotes: FIELD_WEIGHTS="title:3 body:1".
            for (uint32_t i = 0; i < query->nb_field_weights; i++)
                line += query->field_weight_names[i] + ":" + std::to_string(query->field_weights[i]) +
                        (i + 1 < query->nb_field_weights ? " " : "\" ");
        }
        const std::pair<const char *, int32_t> concordance[] = {
            {"CCD_DISP=", query->ccd_display},
            {"CCD_LINE_WIDTH=", query->ccd_line_width},
            {"CCD_MAX_LINES=", query->ccd_max_lines},
            {"CCD_MAX_LINES_PER_WORD=", query->ccd_max_lines_per_word}};
        for (const auto &[name, value] : concordance)
            if (value != RUX_CLIENT_NOT_SET)
                line += name + std::to_string(value) + " ";
        line += "FROM=" + std::to_string(query->from) + " TO=" + std::to_string(query->to) + " ";
        if (bsearch && query->dump_flag == 1)
            line += "DUMP=\"" + query->dump_text + "\" DUMPFILE=\"" + query->dump_file + "\" ";
        line += "FROMDATE=" + std::to_string(query->from_date) + " TODATE=" + std::to_string(query->to_date) +
                " SORT=" + std::to_string(query->ranking) + " ";
        if (!query->ranking_field.empty())
            line += "STFD=" + query->ranking_field + " ";
        if (query->norm_bool_length > 0)
            line += query->norm_bool + " ";
        if (!query->boolean_constraint.empty())
            line += query->boolean_constraint + " ";
        line += "BLNDISP=" + std::to_string(query->boolean_display) + " ";
        // A maximum of 0 holds back the return fields as well, even if they were set.
        if (query->max_boolean_terms > 0)
            line += query->boolean_return + "MAXBLN=" + std::to_string(static_cast<int32_t>(query->max_boolean_terms)) +
                    " ";
        if (!query->not_terms.empty())
            line += "NBTERM=" + query->not_terms + " ";
        if (bsearch && !query->bsearch_terms.empty())
            line += query->bsearch_terms + " ";
        // The query text comes after the options above and brings its own spacing: each stored
        // form ends in a space, so what follows cannot run into it.
        line += query->query_text;
        if (bsearch) {
            static const char *const sampling[] = {"", "TIMESAMPLINGBYDAY ", "TIMESAMPLING ", "TIMESAMPLINGBYYEAR "};
            if (query->time_sampling >= 1 && query->time_sampling <= 3)
                line += sampling[query->time_sampling];
            if (query->patch_dump_flag != 0)
                line += "DUMP_FIELD=\"" + query->patch_dump_field + "\" DUMP_TERM=\"" + query->patch_dump_term + "\" ";
        }
        // Every kind of line ends with this word, so an option added later has to be written
        // before it.
        line += "ENDRQ";
    } catch (const std::bad_alloc &) {
        return 0;
    }
    return strcpy_d_string(text, line.c_str()) != 0 ? 1 : 0;
}
