// The client-side reply record, its reply grammar and the in-process exchange.
#include "qvix/serve/rux_client_query_result.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "qvix/index/rux_engine.h"
#include "qvix/index/rux_load_demand.h"
#include "qvix/index/rux_loader.h"
#include "qvix/serve/rux_protocol.h"
#include "qvix/serve/rux_query.h"
#include "qvix/query/rux_result.h"
#include "qvix/serve/rux_server_run.h"
#include "qvstd/d_string.h"

namespace {

bool begins_with(const std::string &line, const char *key)
{
    return line.compare(0, std::strlen(key), key) == 0;
}

// Stores the block being read as the next document (over an old entry when the list is reused).
void store_block(rux_client_query_result *result, std::string *block)
{
    if (block->empty())
        return;
    const auto at = static_cast<size_t>(result->nb_results);
    if (at < result->documents.size())
        result->documents[at] = std::move(*block);
    else
        result->documents.push_back(std::move(*block));
    result->nb_results++;
    block->clear();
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

int get_info_rux_client_query_result(d_string *text, const rux_client_query_result *result, int32_t i)
{
    if (i < 0 || i >= result->nb_results) {
        clear_d_string(text);
        return 0;
    }
    return strcpy_d_string(text, result->documents[static_cast<size_t>(i)].c_str()) ? 1 : 0;
}

int get_info_field_value_rux_client_query_result(const rux_client_query_result *result, int32_t i,
                                                  const char *name, d_string *value)
{
    if (i < 0 || i >= result->nb_results || name == nullptr)
        return 0;
    const std::string &block = result->documents[static_cast<size_t>(i)];
    const size_t n = std::strlen(name);
    for (size_t at = 0; at < block.size();) {
        size_t end = block.find('\n', at);
        if (end == std::string::npos)
            end = block.size();
        if (end - at > n && block.compare(at, n, name) == 0 && block[at + n] == '=')
            return ncpy_d_string(value, block.data() + at + n + 1, end - at - n - 1) ? 1 : 0;
        at = end + 1;
    }
    return 0;
}

void add_alert_rux_client_query_result(const char *name, const char *text, rux_client_query_result *result)
{
    const auto at = static_cast<size_t>(result->nb_alerts);
    if (at < result->alert_names.size()) {
        result->alert_names[at] = name;
        result->alert_texts[at] = text;
    } else {
        result->alert_names.emplace_back(name);
        result->alert_texts.emplace_back(text);
    }
    result->nb_alerts++;
}

int parse_lines_rux_client_query_result(rux_client_query_result *result, const char *reply, uint64_t length)
{
    std::string block, alert_name, alert_text, line;
    bool in_alert = false, ok = false;
    for (uint64_t at = 0; at < length && !ok;) {
        const void *found = std::memchr(reply + at, '\n', length - at);
        const uint64_t end = found != nullptr ? static_cast<uint64_t>(static_cast<const char *>(found) - reply) : length;
        line.assign(reply + at, end - at);
        at = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty())
            continue;
        if (line == "OK") {
            ok = true;
        } else if (begins_with(line, "NB_DOC_VAR=")) {
            result->total_var = std::strtof(line.c_str() + 11, nullptr);
        } else if (begins_with(line, "NB_DOC=")) {
            result->total = static_cast<int32_t>(std::strtol(line.c_str() + 7, nullptr, 10));
        } else if (begins_with(line, "ALERT=")) {
            alert_name = line.substr(6);
            alert_text.clear();
            in_alert = true;
        } else if (begins_with(line, "END_ALERT")) {
            add_alert_rux_client_query_result(alert_name.c_str(), alert_text.c_str(), result);
            in_alert = false;
        } else if (in_alert) {
            alert_text += line + '\n';
        } else {
            if (begins_with(line, "url="))
                store_block(result, &block);
            block += line + '\n';
        }
    }
    store_block(result, &block);
    return ok ? 1 : 0;
}

int in_memory_query_or_raw_query_rux_client_query(rux_client_query_result *result, rux_client_query *query,
                                                  const char *line, rux_protocol_o *protocol, rux_router *router,
                                                  tis_router *question_router, rux *index, rux_engine *engine,
                                                  int32_t use_concordance)
{
    // The server's concordance setting lives in its record; an exchange without a server
    // answers with the index's own, as every caller asks for.
    (void)use_concordance;
    if (result == nullptr || protocol == nullptr || engine == nullptr ||
        protocol->get_next_query_rux_client_query == nullptr || protocol->write_results == nullptr)
        return result != nullptr ? result->nb_results : 0;
    rux_query *server_query = init_rux_query();
    rux_result *server_result = init_rux_result();
    d_string *reply = init_d_string(1024);
    if (server_query != nullptr && server_result != nullptr && reply != nullptr &&
        protocol->get_next_query_rux_client_query(server_query, protocol, router, engine, query, line, index) != 0) {
        start_and_finish_query_rux(server_result, server_query, index, question_router, nullptr, engine);
        if (protocol->write_results(reply, server_result, index, server_query, protocol, engine) != 0)
            parse_lines_rux_client_query_result(result, get_buff_d_string(reply), last_c_d_string(reply));
    }
    free_d_string(reply);
    rm_rux_result(server_result, 0);
    rm_rux_query(server_query, 0);
    if (index == nullptr && engine->demand_index != nullptr)
        release_on_demand_rux(engine);
    return result->nb_results;
}
