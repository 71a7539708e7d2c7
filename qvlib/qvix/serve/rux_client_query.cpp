// rux_client_query: setters and the rendering of the request line.
#include "qvix/serve/rux_client_query.h"

#include <cstdio>
#include <new>

#include "qvix/index/ig_doc_terms.h"
#include "qvstd/d_string.h"

namespace {

constexpr int32_t kLastDate = 99999999;
constexpr int32_t kLastDateAfterClear = 30000000;

// A "field:value" string as a Boolean term; empty when its value trims to nothing.
std::string boolean_term(const char *pair)
{
    const std::string text = pair != nullptr ? pair : "";
    const size_t colon = text.find(':');
    const std::string field = text.substr(0, colon);
    const std::string value = colon == std::string::npos ? "" : text.substr(colon + 1);
    d_string *out = init_d_string(32);
    if (out == nullptr)
        throw std::bad_alloc();
    std::string term;
    if (get_boolean_term_ig_doc(out, field.c_str(), value.c_str(), static_cast<unsigned>(value.size())) != 0)
        term = get_buff_d_string(out);
    free_d_string(out);
    return term;
}

void add_group(rux_client_query *query, const char *text, const char *const *fields, uint32_t nb_fields,
               const char *const *terms, uint32_t nb_terms, int32_t weight, bool squery)
{
    if (query->kind != RUX_CLIENT_FSEARCH) {
        query->kind = RUX_CLIENT_FSEARCH;
        query->query_text.clear();
    }
    std::string &out = query->query_text;
    if (nb_fields > 0) {
        out += "TYPE=";
        for (uint32_t i = 0; i < nb_fields; i++)
            out += std::string(i > 0 ? "," : "") + "\"" + fields[i] + "\"";
    }
    const std::string given = text != nullptr ? text : "";
    if (squery) {
        out += " SQUERY={" + given + "}";
    } else {
        std::string quoted = given;
        for (char &c : quoted)
            if (c == '"')
                c = '^';
        out += " QUERY=\"" + quoted + "\"";
    }
    if (nb_terms > 0) {
        std::string list;
        for (uint32_t i = 0; i < nb_terms; i++) {
            const std::string term = boolean_term(terms[i]);
            if (!term.empty())
                list += std::string(list.empty() ? "" : ",") + "\"" + term + "\"";
        }
        out += " BTERM=" + list;
    }
    out += " WEIGHT=" + std::to_string(weight) + " ENDTYPE ";
}

void reset(rux_client_query *query, int32_t last_date)
{
    query->kind = RUX_CLIENT_FSEARCH;
    query->index_prefix.clear();
    query->from = 0;
    query->to = 9;
    query->from_date = 0;
    query->to_date = last_date;
    query->ranking = 0;
    query->ranking_field.clear();
    query->query_text.clear();
    query->boolean_display = 0;
    query->protocol = 1;
    query->time_sampling = 0;
    query->isearch_terms.clear();
}

}  // namespace

rux_client_query *init_rux_client_query()
{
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
    delete query;
}

void set_index_prefix_rux_client_query(rux_client_query *query, const char *prefix)
{
    query->index_prefix = prefix != nullptr ? prefix : "";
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

void set_ranking_field_rux_client_query(rux_client_query *query, const char *field)
{
    query->ranking_field = field != nullptr ? field : "";
}

void set_boolean_display_rux_client_query(rux_client_query *query, int32_t value)
{
    query->boolean_display = value;
}

void set_protocol_rux_client_query(rux_client_query *query, int32_t protocol)
{
    query->protocol = protocol;
}

void set_time_sampling_rux_client_query(rux_client_query *query, int32_t mode)
{
    query->time_sampling = mode;
}

void set_isearch_terms_rux_client_query(rux_client_query *query, const char *terms)
{
    query->kind = RUX_CLIENT_ISEARCH;
    query->isearch_terms = terms != nullptr ? terms : "";
}

void set_bsearch_rux_client_query(rux_client_query *query, const char *expression)
{
    const std::string e = expression != nullptr ? expression : "";
    query->kind = RUX_CLIENT_BSEARCH;
    query->query_text = query->protocol == 0 ? "QUERY=\"" + e + "\" " : "QUERY={" + e + "} ";
}

void add_query_rux_client_query(rux_client_query *query, const char *text, const char *const *fields,
                                uint32_t nb_fields, const char *const *terms, uint32_t nb_terms, int32_t weight)
{
    add_group(query, text, fields, nb_fields, terms, nb_terms, weight, false);
}

void add_squery_rux_client_query(rux_client_query *query, const char *text, const char *const *fields,
                                 uint32_t nb_fields, const char *const *terms, uint32_t nb_terms, int32_t weight)
{
    add_group(query, text, fields, nb_fields, terms, nb_terms, weight, true);
}

int to_string_rux_client_query(d_string *text, const rux_client_query *query)
{
    std::string line;
    try {
        if (query->kind == RUX_CLIENT_ISEARCH) {
            line = "ISEARCH TERMS=\"" + query->isearch_terms + "\" ENDRQ";
        } else {
            line = query->kind == RUX_CLIENT_BSEARCH ? "BSEARCH " : "FSEARCH ";
            if (!query->index_prefix.empty())
                line += "INDEX_PREFIX=\"" + query->index_prefix + "\" ";
            line += "FROM=" + std::to_string(query->from) + " TO=" + std::to_string(query->to) + " ";
            line += "FROMDATE=" + std::to_string(query->from_date) + " TODATE=" + std::to_string(query->to_date) +
                    " SORT=" + std::to_string(query->ranking) + " ";
            if (!query->ranking_field.empty())
                line += "STFD=" + query->ranking_field + " ";
            line += "BLNDISP=" + std::to_string(query->boolean_display) + " ";
            line += query->query_text;
            if (query->kind == RUX_CLIENT_BSEARCH) {
                static const char *const sampling[] = {"", "TIMESAMPLINGBYDAY ", "TIMESAMPLING ",
                                                       "TIMESAMPLINGBYYEAR "};
                if (query->time_sampling >= 1 && query->time_sampling <= 3)
                    line += sampling[query->time_sampling];
            }
            line += "ENDRQ";
        }
    } catch (const std::bad_alloc &) {
        return 0;
    }
    return strcpy_d_string(text, line.c_str()) != 0 ? 1 : 0;
}
