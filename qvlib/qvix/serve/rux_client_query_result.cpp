// The client-side reply record, its reply grammar and the in-process exchange.
#include "qvix/serve/rux_client_query_result.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>

#include "qvix/index/rux_engine.h"
#include "qvix/index/rux_load_demand.h"
#include "qvix/index/rux_loader.h"
#include "qvix/serve/rux_protocol.h"
#include "qvix/serve/rux_query.h"
#include "qvix/query/rux_result.h"
#include "qvix/serve/rux_server_run.h"
#include "qvix/query/rux_search_query.h"
#include "qvskt/bsockin.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"

namespace {

// The first byte is tested inline: most reply lines start with none of the keys' letters.
inline bool begins_with(std::string_view line, std::string_view key)
{
    // The key must not be empty: an empty key would pass the size test on an empty line, and
    // line[0] would then read past the view.
    return line.size() >= key.size() && line[0] == key[0] && std::memcmp(line.data(), key.data(), key.size()) == 0;
}

// An optional sign and decimal digits up to the first other character; nothing reads as 0.
// Past the int32 range the value stops at its bound.
int32_t read_int(std::string_view text)
{
    // The sign is noted apart and applied after the digits, so both directions share one loop.
    size_t p = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (!text.empty() && (text[0] == '+' || text[0] == '-'))
        p++;
    // Digits stop being added once v exceeds INT32_MAX, so v stays below about ten times that
    // bound and cannot overflow 64 bits. The loop still runs over the remaining digits.
    int64_t v = 0;
    for (; p < text.size() && text[p] >= '0' && text[p] <= '9'; p++)
        if (v <= INT32_MAX)
            v = v * 10 + (text[p] - '0');
    v = negative ? -v : v;
    // "2147483648" gives INT32_MAX, while "-2147483648" reaches INT32_MIN exactly.
    return static_cast<int32_t>(v > INT32_MAX ? INT32_MAX : (v < INT32_MIN ? INT32_MIN : v));
}

// The same with a decimal point and an exponent; no white space, words or hex forms.
float read_real(std::string_view text)
{
    // The copy supplies the terminating null that the scans below rely on; a view need not have
    // one.
    const std::string copy(text);
    const char *p = copy.c_str();
    const char *q = p;
    if (*q == '+' || *q == '-')
        q++;
    while (*q >= '0' && *q <= '9')
        q++;
    if (*q == '.')
        for (q++; *q >= '0' && *q <= '9'; q++) {
        }
    // An exponent counts if at least one digit follows it: "1.5e3" is taken whole, "1.5e" or
    // "1.5e+" is cut to "1.5".
    if (*q == 'e' || *q == 'E') {
        const char *e = q + 1;
        if (*e == '+' || *e == '-')
            e++;
        if (*e >= '0' && *e <= '9') {
            while (*e >= '0' && *e <= '9')
                e++;
            q = e;
        }
    }
    // strtof sees just the span accepted above, so "0x10" is cut to "0" and "inf" to nothing,
    // which reads as 0.
    const std::string number(p, static_cast<size_t>(q - p));
    return std::strtof(number.c_str(), nullptr);
}

// Sets entry at of a list that is reused across replies: over an old entry, or appended.
void put_at(std::vector<std::string> *list, size_t at, std::string_view text)
{
    // The list can be longer than the caller's count, as entries of earlier replies stay in place.
    // Callers pass at no greater than the size, so an append lands exactly at at.
    if (at < list->size())
        (*list)[at].assign(text);
    else
        list->emplace_back(text);
}

// The reply grammar: one line at a time, each tested against the keys in a fixed order.
class ReplyGrammar {
  public:
    // The result and the version pointer are borrowed and must outlive the grammar. The result is
    // not emptied here: counts go on from where they stand, so the caller clears first.
    ReplyGrammar(rux_client_query_result *result, int32_t mode, int32_t *ping_version)
        : result_(result), mode_(mode), ping_version_(ping_version)
    {
    }

    // False once the reply has ended ("OK").
    bool line(std::string_view text)
    {
        // Empty lines are dropped in every mode, inside alerts too.
        if (text.empty())
            return true;
        // Tested ahead of the mode and the alert state, so a bare "OK" ends the reply anywhere. An
        // alert still open at that point is not stored.
        if (text.size() == 2 && text[0] == 'O' && text[1] == 'K') {
            ok_ = true;
            return false;
        }
        // In this mode the reply may end by "OK" or by the input running out after "END_INFO".
        // "END_INFO" does not stop the reading; a later non-empty line other than "OK" is added to
        // the text and takes the success back.
        if (mode_ == RUX_REPLY_ISEARCH) {
            if (text == "END_INFO") {
                ok_ = true;
            } else {
                ok_ = false;
                result_->isearch_info.append(text).push_back('\n');
            }
            return true;
        }
        // The offsets passed to substr below are the key lengths, 13 here. In the other modes such
        // a line is treated as ordinary text.
        if (mode_ == RUX_REPLY_PING && begins_with(text, "ping_version=")) {
            if (ping_version_ != nullptr)
                *ping_version_ = read_int(text.substr(13));
        } else if (begins_with(text, "NB_DOC=")) {
            // The "=" belongs to the key, which keeps "NB_DOC_VAR=" from matching here. Both
            // totals are tested before the alert state, so such a line inside an alert sets the
            // total and is not added to the alert's text.
            result_->total = read_int(text.substr(7));
        } else if (begins_with(text, "NB_DOC_VAR=")) {
            result_->total_var = read_real(text.substr(11));
        } else if (begins_with(text, "ALERT=")) {
            alert_name_.assign(text.substr(6));
            alert_text_.clear();
            in_alert_ = true;
        } else if (begins_with(text, "END_ALERT")) {
            add_alert_rux_client_query_result(alert_name_.c_str(), alert_text_.c_str(), result_);
            in_alert_ = false;
        } else if (in_alert_) {
            alert_text_.append(text).push_back('\n');
        } else {
            // A "url=" line opens a new block, so the one collected so far is complete and is
            // stored first.
            if (begins_with(text, "url="))
                store_block();
            block_.append(text).push_back('\n');
        }
        return true;
    }

    // The end of the input: the last block stored; whether the reply ended as its mode asks.
    bool finish()
    {
        // No "url=" line follows the last block, so it has to be stored here. This happens for a
        // reply that broke off as well; the return value tells the two apart.
        store_block();
        return ok_;
    }

  private:
    // The block swaps places with the entry it replaces, so that a reused result lends its
    // old buffers to the next blocks instead of each block allocating its own.
    void store_block()
    {
        // Keeps the first "url=" line, or a reply without documents, from adding an empty result.
        if (block_.empty())
            return;
        // nb_results, not the vector's size, says how many entries belong to this reply.
        const auto at = static_cast<size_t>(result_->nb_results);
        if (at < result_->documents.size())
            result_->documents[at].swap(block_);
        else
            result_->documents.push_back(std::move(block_));
        result_->nb_results++;
        // After the swap this string holds an old reply's text, and after the move its content is
        // unspecified; either way it must be emptied before the next line is appended.
        block_.clear();
    }

    rux_client_query_result *result_;
    int32_t mode_;
    // Null when the caller does not want the version.
    int32_t *ping_version_;
    std::string block_, alert_name_, alert_text_;
    bool in_alert_ = false;
    // Stays false until the end mark of the mode has been seen, so an input that stops early
    // counts as a failure.
    bool ok_ = false;
};

// The lines of block i, each given without its line feed until visit returns false.
template <typename Visit>
void each_line(const std::string &block, Visit visit)
{
    // A final line feed yields no extra empty line: "url=a\nt=b\n" gives two visits, then at
    // equals the size, 10. The views point into block and hold while it is unchanged.
    for (size_t at = 0; at < block.size();) {
        size_t end = block.find('\n', at);
        if (end == std::string::npos)
            end = block.size();
        if (!visit(std::string_view(block).substr(at, end - at)))
            return;
        at = end + 1;
    }
}

// Tests against nb_results because documents may still hold blocks of an earlier reply beyond it.
// The pointer refers into the result and should not be kept across another reply.
const std::string *block_at(const rux_client_query_result *result, int32_t i)
{
    if (result == nullptr || i < 0 || i >= result->nb_results)
        return nullptr;
    return &result->documents[static_cast<size_t>(i)];
}

}  // namespace

rux_client_query_result *init_rux_client_query_result()
{
    auto *result = new (std::nothrow) rux_client_query_result{};
    return result;
}

void rm_rux_client_query_result(rux_client_query_result *result, int32_t owner)
{
    (void)owner;
    delete result;
}

// The document and alert lists keep their entries; setting the counts to 0 hides them, and the
// next reply overwrites them while reusing their buffers. Code reading these lists must go by the
// counts.
void clear_rux_client_query_result(rux_client_query_result *result)
{
    result->total = 0;
    result->total_var = 0;
    result->nb_results = 0;
    result->nb_alerts = 0;
    result->exception.clear();
    result->isearch_info.clear();
}

int32_t get_nb_results_rux_client_query_result(const rux_client_query_result *result)
{
    return result->nb_results;
}

int32_t get_total_nb_results_rux_client_query_result(const rux_client_query_result *result)
{
    return result->total;
}

uint32_t get_total_nb_results_var_rux_client_query_result(const rux_client_query_result *result)
{
    // A tenth of what lies above 1000: a total of 1250 gives 25, and 1000 or less gives 0. The
    // comparison comes before the casts, so a negative total cannot wrap to a huge unsigned
    // number.
    return result->total > 1000 ? (static_cast<uint32_t>(result->total) - 1000U) / 10U : 0U;
}

int get_info_rux_client_query_result(d_string *text, const rux_client_query_result *result, int32_t i)
{
    const std::string *block = block_at(result, i);
    if (block == nullptr) {
        clear_d_string(text);
        return 0;
    }
    return ncpy_d_string(text, block->data(), block->size()) ? 1 : 0;
}

// The first line with the name wins, and value is left untouched when none matches. A 0 can also
// mean that the copy failed.
int get_info_field_value_rux_client_query_result(const rux_client_query_result *result, int32_t i,
                                                  const char *name, d_string *value)
{
    const std::string *block = block_at(result, i);
    if (block == nullptr || name == nullptr)
        return 0;
    const size_t n = std::strlen(name);
    int found = 0;
    each_line(*block, [&](std::string_view line) {
        // The size test makes line[n] valid, and the "=" test stops "url" from matching "urls=x".
        // The value keeps any further "=": "url=a=b" gives "a=b".
        if (line.size() > n && line.compare(0, n, name) == 0 && line[n] == '=') {
            found = ncpy_d_string(value, line.data() + n + 1, line.size() - n - 1) ? 1 : 0;
            return false;
        }
        return true;
    });
    return found;
}

// The list alternates name and value, split at the first "=", and lines without one are skipped.
// The return value counts strings, not fields: two fields give 4. A failed add ends the walk,
// leaving what was added so far.
int32_t enumerate_info_fields_rux_client_query_result(const rux_client_query_result *result, int32_t i,
                                                      d_strings *list)
{
    clear_d_strings(list);
    const std::string *block = block_at(result, i);
    if (block == nullptr)
        return 0;
    each_line(*block, [&](std::string_view line) {
        const size_t eq = line.find('=');
        if (eq == std::string_view::npos)
            return true;
        return d_strings_add_str_with_length(list, line.data(), static_cast<uint32_t>(eq)) != 0 &&
               d_strings_add_str_with_length(list, line.data() + eq + 1,
                                             static_cast<uint32_t>(line.size() - eq - 1)) != 0;
    });
    return static_cast<int32_t>(get_nb_strings_d_strings(list));
}

int get_alert_rux_client_query_result(d_string *text, const char *name, const rux_client_query_result *result)
{
    // With several alerts of one name the first is returned. A null name ends the loop at once and
    // is handled as not found.
    for (int32_t a = 0; name != nullptr && a < result->nb_alerts; a++)
        if (result->alert_names[static_cast<size_t>(a)] == name)
            return strcpy_d_string(text, result->alert_texts[static_cast<size_t>(a)].c_str()) ? 1 : 0;
    clear_d_string(text);
    return 0;
}

// Reads the first alert named "BOOLEAN", whose lines have the form count,field:term. For field
// "author" the line "12,author:smith" puts "smith" into terms and 12 into counts at the same
// index. Both lists are emptied before any test, so a missing alert leaves them empty.
int32_t get_ranked_bterms_rux_client_query_result(d_strings *terms, dl_tab *counts, const char *field,
                                                  const rux_client_query_result *result)
{
    clear_d_strings(terms);
    clear_dl_tab(counts);
    const std::string *alert = nullptr;
    for (int32_t a = 0; alert == nullptr && a < result->nb_alerts; a++)
        if (result->alert_names[static_cast<size_t>(a)] == "BOOLEAN")
            alert = &result->alert_texts[static_cast<size_t>(a)];
    if (alert == nullptr || field == nullptr)
        return 0;
    const size_t n = std::strlen(field);
    uint32_t found = 0;
    each_line(*alert, [&](std::string_view line) {
        const size_t comma = line.find(',');
        if (comma == std::string_view::npos)
            return true;
        const std::string_view rest = line.substr(comma + 1);
        const size_t colon = rest.find(':');
        // The colon must stand exactly at the field's length, so a field that is a mere prefix of
        // another does not match. Later commas and colons stay part of the term.
        if (colon == std::string_view::npos || colon != n || rest.compare(0, n, field) != 0)
            return true;
        const std::string_view count = line.substr(0, comma);
        const std::string_view term = rest.substr(colon + 1);
        if (d_strings_add_str_with_length(terms, term.data(), static_cast<uint32_t>(term.size())) == 0 ||
            set_at_dl_tab(counts, found, read_int(count)) == nullptr)
            return false;
        // Advanced once both halves are stored, so the return value is the number of complete
        // pairs even if an addition fails midway.
        found++;
        return true;
    });
    return static_cast<int32_t>(found);
}

void get_isearch_term_info_rux_client_query_result(d_string *text, const rux_client_query_result *result)
{
    strcpy_d_string(text, result->isearch_info.c_str());
}

void get_exception_rux_client_query_result(d_string *text, const rux_client_query_result *result)
{
    strcpy_d_string(text, result->exception.c_str());
}

void set_exception_rux_client_query_result(rux_client_query_result *result, const char *text)
{
    result->exception = text != nullptr ? text : "";
}

void add_alert_rux_client_query_result(const char *name, const char *text, rux_client_query_result *result)
{
    // Names and texts share one index. The count is raised last, so an entry becomes visible after
    // both halves are in place.
    const auto at = static_cast<size_t>(result->nb_alerts);
    put_at(&result->alert_names, at, name != nullptr ? name : "");
    put_at(&result->alert_texts, at, text != nullptr ? text : "");
    result->nb_alerts++;
}

// Adds to the result without clearing it. Null lines, or an input that ends before its end mark,
// give 0, with whatever was read left in the result.
int read_reply_rux_client_query_result(rux_client_query_result *result, skt_line_reader *lines, int32_t mode,
                                       int32_t *ping_version)
{
    ReplyGrammar grammar(result, mode, ping_version);
    if (lines != nullptr)
        for (const char *line = read_line_line_reader(lines, nullptr); line != nullptr;
             line = read_line_line_reader(lines, nullptr))
            if (!grammar.line(line))
                break;
    return grammar.finish() ? 1 : 0;
}

// Returns the number of blocks of this reply, or the error code with the exception text set.
// Blocks read before a failure stay in the result, so the return value must be checked before
// using them.
int32_t parse_rux_client_query_result(skt_line_reader *lines, rux_client_query_result *result)
{
    clear_rux_client_query_result(result);
    if (read_reply_rux_client_query_result(result, lines, RUX_REPLY_SEARCH, nullptr) == 1)
        return result->nb_results;
    set_exception_rux_client_query_result(result, "SOCKET ERROR");
    return RUX_CLIENT_SOCKET_ERROR;
}

// The text is bounded by length and needs no terminating null. Like the socket reader it does not
// clear the result, and a length of 0 returns 0.
int parse_lines_rux_client_query_result(rux_client_query_result *result, const char *reply, uint64_t length)
{
    ReplyGrammar grammar(result, RUX_REPLY_SEARCH, nullptr);
    for (uint64_t at = 0; at < length;) {
        const void *found = std::memchr(reply + at, '\n', length - at);
        const uint64_t end = found != nullptr ? static_cast<uint64_t>(static_cast<const char *>(found) - reply) : length;
        std::string_view line(reply + at, end - at);
        at = end + 1;
        // Without this a line ending in CR LF would reach the grammar as "OK\r" and not be
        // recognised as the end.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (!grammar.line(line))
            break;
    }
    return grammar.finish() ? 1 : 0;
}

// Runs a request through the same steps as a server: the protocol reads it, the engine answers,
// the reply is written as text and parsed back by the client grammar. The return value is the
// number of results, so 0 stands for a failure as well as for no hits.
int in_memory_query_or_raw_query_rux_client_query(rux_client_query_result *result, rux_client_query *query,
                                                  const char *line, rux_protocol_o *protocol, rux_router *router,
                                                  tis_router *question_router, rux *index, rux_engine *engine,
                                                  int32_t use_concordance)
{
    if (result == nullptr)
        return 0;
    // Emptied as a socket exchange empties it: a reused result holds only this reply.
    clear_rux_client_query_result(result);
    // Tested before anything is allocated, so this return has nothing to release.
    if (protocol == nullptr || engine == nullptr || protocol->get_next_query_rux_client_query == nullptr ||
        protocol->write_results == nullptr)
        return 0;
    rux_query *server_query = init_rux_query();
    if (server_query != nullptr && server_query->search_query != nullptr)
        server_query->search_query->ccd_wanted = use_concordance;
    rux_result *server_result = init_rux_result();
    d_string *reply = init_d_string(1024);
    // The null tests come first, so the protocol reader runs only when all three objects exist.
    if (server_query != nullptr && server_result != nullptr && reply != nullptr &&
        protocol->get_next_query_rux_client_query(server_query, protocol, router, engine, query, line, index) != 0) {
        start_and_finish_query_rux(server_result, server_query, index, question_router, nullptr, engine);
        // The grammar copies the lines into the result, which is why the reply buffer can be freed
        // right after.
        if (protocol->write_results(reply, server_result, index, server_query, protocol, engine) != 0)
            parse_lines_rux_client_query_result(result, get_buff_d_string(reply), last_c_d_string(reply));
    }
    // Reached whether the exchange succeeded or not; from the first allocation on there must be no
    // early return above this point.
    free_d_string(reply);
    rm_rux_result(server_result, 0);
    rm_rux_query(server_query, 0);
    // Applies when the caller passed no index and the engine has one on demand; an index given by
    // the caller is left alone.
    if (index == nullptr && engine->demand_index != nullptr)
        release_on_demand_rux(engine);
    return result->nb_results;
}
