// The -query run mode: everything a query server needs, made in the order the server's
// parts depend on each other, handed to the server or the standalone loop, and released
// once it returns.
#include "qvrux/rux_query_mode.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "qvix/build/coll_context.h"
#include "qvix/index/field_mapping.h"
#include "qvix/qlang/query_mapping.h"
#include "qvix/index/rux.h"
#include "qvix/build/rux_builder.h"
#include "qvix/index/rux_concept_types.h"
#include "qvix/index/rux_loader.h"
#include "qvix/serve/rux_peer_access.h"
#include "qvix/serve/rux_protocol.h"
#include "qvix/qa/rux_qa_search.h"
#include "qvix/serve/rux_query.h"
#include "qvix/index/rux_router.h"
#include "qvix/query/rux_search_loops.h"
#include "qvix/serve/rux_server_reader.h"
#include "qvix/serve/rux_server_run.h"
#include "qvltk/gram_tokenizer.h"
#include "qvqa/qql.h"
#include "qvqa/tis_router/tis_router.h"
#include "qvqa/tqd/tqd.h"
#include "qvrux/rux_authenticator.h"
#include "qvrux/rux_edition.h"
#include "qvrux/rux_io.h"
#include "qvrux/rux_phrase_recognizers.h"
#include "qvstd/d_string.h"
#include "qvstd/plmr.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_diag.h"
#include "qvthread/file_rwlock.h"
#include "qvtkzo/tokenizer_file.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/at_val.h"
#include "zade/hash_string.h"
#include "zedaziz/speller/speller_multi.h"
#include "zedaziz/speller/speller_thread.h"

namespace {

const char kBuilderOnlyNeeds[] =
    "when query a index builder only, you also need to specify -tkzo and -fields options";

const char *value_of(const at_val *options, const char *name)
{
    return get_info_value_at_val(name, options);
}

// What the mode makes, released in one place whichever way it ends.
struct query_mode {
    plmr *alph_pool = nullptr;
    plmr *index_pool = nullptr;
    rux_loader *loader = nullptr;
    rux *index = nullptr;
    rux_router *router = nullptr;
    tis_router *question_router = nullptr;
    tqd *question_mapping = nullptr;   // the program's use; the router holds its own
    rux_protocol_o *protocol = nullptr;
    query_mapping *mapping = nullptr;
    rux_authenticator *authenticator = nullptr;
    phrase_recognizers_rux recognizers;

    ~query_mode()
    {
        if (protocol != nullptr && protocol->rm != nullptr)
            protocol->rm(protocol, 0);
        rm_tqd(question_mapping, 0);
        rm_tis_router(question_router, 0);
        rm_rux_router(router, 0);
        if (index != nullptr) {
            // Set up here, so released here: the index record does not own them.
            rm_rux_concept_types(index->concept_types, 0);
            index->concept_types = nullptr;
            detach_phrase_recognizers_rux(index, &recognizers);
        }
        rm_rux(index, 0);
        rm_rux_loader(loader, 0);
        free_rux_authenticator(authenticator);
        rm_query_mapping(mapping);
        free_plmr(index_pool);
        free_plmr(alph_pool);
    }
};

// A builder-only index has no router of its own: one is made from the tokenizer and fields
// file the command line names, over the builder's word table.
rux_router *builder_only_router(const at_val *options, rux *index)
{
    const char *tokenizer_path = value_of(options, "-tkzo");
    const char *fields_path = value_of(options, "-fields");
    if (tokenizer_path == nullptr || fields_path == nullptr) {
        qv_exception(QV_ERR_ERROR, kBuilderOnlyNeeds);
        return nullptr;
    }
    rux_builder *builder = index->builder;
    tokenizer_o *tokenizer = universal_load_tokenizer_o(tokenizer_path);
    if (tokenizer == nullptr)
        return nullptr;
    if (tokenizer->kind == TKZO_GRAMMAR)
        set_glue_dashes_gram_tokenizer(static_cast<gram_tokenizer *>(tokenizer->object));
    rm_tokenizer_o(builder->tokenizer, 0);
    builder->tokenizer = tokenizer;
    add_count_tokenizer_o(tokenizer);

    coll_context *configuration = load_config_coll_context(fields_path);
    if (configuration == nullptr)
        return nullptr;
    field_mapping *fields = init_field_mapping();
    bool named = fields != nullptr;
    for (size_t t = 0; named && t < configuration->std_types.size(); t++)
        named = add_std_field_field_mapping(fields, configuration->std_types[t].name.c_str()) != QV_NONE;
    for (size_t i = 0; named && i < configuration->int_fields.size(); i++)
        named = add_int_field_field_mapping(fields, configuration->int_fields[i].c_str()) != QV_NONE;
    rm_coll_context(builder->configuration, 0);
    builder->configuration = configuration;
    if (!named) {
        rm_field_mapping(fields, 0);
        return nullptr;
    }
    rm_field_mapping(index->fields, 0);
    index->fields = fields;
    return create_from_component_rux_router(index->alph, fields, tokenizer);
}

bool loads_an_index(const rux_loader *loader)
{
    return loader->kind != RUX_LOADER_NOTHING && get_is_dynamic_vsvr_rux() == 0;
}

// An error one request raised ends that request only (its error reply); the operator still
// sees it here.
void report_request_error(uint32_t, const char *text)
{
    qv_diag(QV_DIAG_ERROR, "ERROR: %s\n", text);
}

// SIGTERM and SIGINT stop the running server in order: the handler only asks, the
// accepting thread does the stop.
std::atomic<rux_server *> stopping_server{nullptr};

void stop_on_signal(int)
{
    const int saved = errno;   // the interrupted code may be about to read it
    request_stop_rux_server(stopping_server.load());
    errno = saved;
}

void catch_stop_signals(bool on)
{
    struct sigaction action {};
    action.sa_handler = on ? stop_on_signal : SIG_DFL;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;   // no SA_RESTART: a wait the signal breaks looks at the stop flag
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

uint32_t option_u32(const at_val *options, const char *name, int64_t fallback)
{
    const int64_t value = get_number_at_val(options, name, fallback);
    return value < 0 ? 0 : value > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(value);
}

rux_request_limits request_limits(const at_val *options)
{
    return {option_u32(options, "-max_query_depth", RUX_REQUEST_MAX_DEPTH),
            option_u32(options, "-max_query_terms", RUX_REQUEST_MAX_TERMS),
            option_u32(options, "-max_query_values", RUX_REQUEST_MAX_VALUES),
            option_u32(options, "-max_query_expansions", RUX_REQUEST_MAX_EXPANSIONS)};
}

// 0 when the server could not be started (the port or address cannot be had).
// What the program puts on an index beyond what the loader loads: concept types from
// -concept_types and the phrase recognizers. The administration pages unload and load the
// index while serving; these hooks keep the extras with whichever index is loaded.
struct index_extras {
    query_mode *mode;
    const at_val *options;
};

int take_extras_off(void *data, rux *index)
{
    auto *extras = static_cast<index_extras *>(data);
    rm_rux_concept_types(index->concept_types, 0);
    index->concept_types = nullptr;
    detach_phrase_recognizers_rux(index, &extras->mode->recognizers);
    return 1;
}

int put_extras_on(void *data, rux *index)
{
    auto *extras = static_cast<index_extras *>(data);
    if (value_of(extras->options, "-concept_types") != nullptr) {
        rm_rux_concept_types(index->concept_types, 0);
        index->concept_types = load_rux_concept_types(value_of(extras->options, "-concept_types"));
    }
    std::string failed;
    if (!attach_phrase_recognizers_rux(index, extras->options, &extras->mode->recognizers, &failed)) {
        qv_diag(QV_DIAG_ERROR, "Cannot load phrase recognizer \"%s\".\n", failed.c_str());
        take_extras_off(data, index);
        return 0;
    }
    return 1;
}

// index and router: the program's, replaced by those the server ends with (the administration
// pages may have unloaded or reloaded the index, and a router made from it with it).
int serve_until_stopped(const rux_server_settings *settings, rux **index, rux_router **router)
{
    init_file_rwlock();
    int32_t failure = 0;
    rux_server *server = start_rux_server(settings, &failure);
    if (server == nullptr && failure == RUX_SERVER_START_NO_ADMIN_PORT) {
        const char *bind = settings->admin_bind;
        qv_diag(QV_DIAG_ERROR, "Error:  The query server cannot listen on %s port %d for its administration pages.\n",
                bind != nullptr && *bind != '\0' ? bind : RUX_PEER_ACCESS_DEFAULT_BIND,
                static_cast<int>(settings->admin_port));
        return 0;
    }
    if (server == nullptr) {
        qv_diag(QV_DIAG_ERROR, "Error:  The query server cannot listen on %s port %d.\n",
                settings->bind_address != nullptr ? settings->bind_address : RUX_PEER_ACCESS_DEFAULT_BIND,
                static_cast<int>(settings->port));
        return 0;
    }
    stopping_server.store(server);
    catch_stop_signals(true);
    serve_rux_server(server);
    catch_stop_signals(false);
    stopping_server.store(nullptr);
    *index = server->index;   // every thread that could touch it has ended
    *router = server->router;
    end_rux_server(server);
    return 1;
}

}  // namespace

// A server list it refuses, or a transport the edition cannot set up, is an error: serving
// without the authorisation asked for would show every document to everyone.
bool make_authenticator_rux(const at_val *options, const rux_edition *edition, rux_authenticator **made)
{
    *made = nullptr;
    const char *servers = value_of(options, "-authenticator");
    if (servers == nullptr)
        return true;
    // The table is read before the edition's transport is set up, so each failure has its
    // own message.
    rux_authenticator *authenticator = from_string_plain_rux_authenticator(servers);
    if (authenticator == nullptr) {
        qv_diag(QV_DIAG_ERROR, "Error:  The authorization servers \"%s\" cannot be read.\n", servers);
        return false;
    }
    if (edition->attachTransport != nullptr && edition->attachTransport(authenticator) == 0) {
        free_rux_authenticator(authenticator);
        return false;
    }
    // The server's socket time-out replaces the default when there is a port to serve.
    const int64_t microseconds = value_of(options, "-port") != nullptr ? get_number_at_val(options, "-timeout", 60000000)
                                                                        : 10000000;
    set_timeout_rux_authenticator(authenticator, static_cast<int32_t>(microseconds / 1000000));
    if (value_of(options, "-auth_proxy") != nullptr)
        set_proxy_rux_authenticator(authenticator, value_of(options, "-auth_proxy"));
    if (edition->reads_mox_params != 0)
        for (const auto &[name, value] : split_mox_params_rux(value_of(options, "-mox_params")))
            add_param_rux_authenticator(authenticator, name.c_str(), value.c_str());
    *made = authenticator;
    return true;
}

std::vector<std::pair<std::string, std::string>> split_mox_params_rux(const char *value)
{
    std::vector<std::pair<std::string, std::string>> params;
    if (value == nullptr)
        return params;
    const auto is_blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    const char *piece = value;
    while (true) {
        const char *end = std::strchr(piece, ';');
        std::string text(piece, end != nullptr ? static_cast<size_t>(end - piece) : std::strlen(piece));
        size_t first = 0, last = text.size();
        while (first < last && is_blank(text[first]))
            first++;
        while (last > first && is_blank(text[last - 1]))
            last--;
        text = text.substr(first, last - first);
        const size_t equals = text.find('=');
        if (equals != std::string::npos && equals + 1 < text.size())
            params.emplace_back(text.substr(0, equals), text.substr(equals + 1));
        if (end == nullptr)
            break;
        piece = end + 1;
    }
    return params;
}

tis_router *load_question_router_rux(const at_val *options, tqd **mapping)
{
    *mapping = nullptr;
    tis_router *router = nullptr;
    if (value_of(options, "-tis_router") != nullptr) {
        router = load_config_tis_router(value_of(options, "-tis_router"));
    } else if (value_of(options, "-tqd") != nullptr) {
        router = init_tis_router();
        if (router != nullptr)
            *mapping = set_tqd_tis_router(router, value_of(options, "-tqd"));
    }
    if (router != nullptr && value_of(options, "-debug") != nullptr)
        router->debug = 1;
    return router;
}

int run_query_mode_rux(const at_val *options, const rux_edition *edition, const rux_io *io)
{
    // Search settings are process-wide: set before any worker starts.
    if (value_of(options, "-return_all_result_in_fsearch") != nullptr)
        set_return_all_result_in_fsearch();
    else if (value_of(options, "-acc_size") != nullptr)
        set_accumulator_size_in_fsearch(static_cast<int32_t>(get_number_at_val(options, "-acc_size", 0)));

    // GETDOC is off unless a document root is named: a server never hands out files by default.
    if (const char *root = value_of(options, "-get_doc_root"); root != nullptr) {
        if (set_get_doc_root_rux_query(root) == 0)
            return 1;
        set_get_doc_enabled_rux_query(1);
    }

    query_mode mode;
    mode.alph_pool = init_plmr(100);
    mode.loader = make_rux_loader(options, mode.alph_pool);
    if (mode.loader == nullptr)
        return 1;
    const int32_t log_level = static_cast<int32_t>(get_number_at_val(options, "-log_level", 0));
    const char *log_prefix = value_of(options, "-log_level") != nullptr ? value_of(options, "-log_prefix") : nullptr;
    mode.index_pool = init_plmr(100);
    mode.index = load_from_loader_rux(mode.loader, mode.index_pool, mode.alph_pool);
    if (mode.index == nullptr && loads_an_index(mode.loader)) {
        // Serving requests that can only fail helps nobody: say which index is missing.
        qv_diag(QV_DIAG_ERROR, "Could not load index %s.\n", get_buff_d_string(mode.loader->prefix));
        return 1;
    }

    if (value_of(options, "-max_qa_answer") != nullptr)
        set_max_qa_query_rux_qa_query_processing(
            static_cast<uint32_t>(get_number_at_val(options, "-max_qa_answer", 0)));
    if (!make_authenticator_rux(options, edition, &mode.authenticator))
        return 1;

    if (value_of(options, "-router") != nullptr)
        mode.router = load_rux_router(value_of(options, "-router"));
    else if (mode.index != nullptr && mode.index->builder != nullptr)
        mode.router = builder_only_router(options, mode.index);
    const bool router_from_index = value_of(options, "-router") == nullptr && mode.index != nullptr &&
                                   mode.index->builder == nullptr;
    if (router_from_index)
        mode.router = get_router_rux(mode.index);

    mode.question_router = load_question_router_rux(options, &mode.question_mapping);
    if (value_of(options, "-debug") != nullptr) {   // the query spellers' traces too
        set_trace_spelling(1);
        set_trace_thread_spelling(1);
    }

    mode.protocol = get_protocol_o_rux_protocol();
    if (mode.protocol == nullptr)
        return 1;
    if (value_of(options, "-query_mapping") != nullptr)
        mode.mapping = load_txt_query_mapping(value_of(options, "-query_mapping"));
    if (value_of(options, "-concept_types") != nullptr && mode.index != nullptr) {
        rm_rux_concept_types(mode.index->concept_types, 0);
        mode.index->concept_types = load_rux_concept_types(value_of(options, "-concept_types"));
    }

    const int32_t use_concordance = static_cast<int32_t>(get_number_at_val(options, "-use_ccd", 1));
    const int32_t max_expansions = static_cast<int32_t>(get_number_at_val(options, "-max_wildcard_expansions", 50));
    const int32_t expansion_distance = static_cast<int32_t>(get_number_at_val(options, "-wildcard_expansion_dist", 0));

    if (mode.index != nullptr) {
        std::string failed;
        if (!attach_phrase_recognizers_rux(mode.index, options, &mode.recognizers, &failed)) {
            // On standard output by default, where this message has always been.
            qv_diag(QV_DIAG_OUTPUT, "Cannot load phrase recognizer \"%s\".\n", failed.c_str());
            return 1;
        }
    }

    const int32_t authenticator_mode = static_cast<int32_t>(get_number_at_val(options, "-authenticator_mode", 0));
    const rux_request_limits limits = request_limits(options);
    if (value_of(options, "-port") != nullptr) {
        rux_server_settings settings{};
        settings.port = static_cast<int32_t>(get_number_at_val(options, "-port", 0));
        settings.nb_threads = static_cast<int32_t>(get_number_at_val(options, "-thread", 4));
        settings.close_mode = static_cast<int32_t>(get_number_at_val(options, "-close_socket", 1));
        settings.socket_timeout = static_cast<int32_t>(get_number_at_val(options, "-timeout", 60000000));
        settings.queue_size = static_cast<int32_t>(get_number_at_val(options, "-skt_queue_size", RUX_SERVER_QUEUE_SIZE));
        settings.protocol = mode.protocol;
        settings.router = mode.router;
        settings.router_from_index = router_from_index ? 1 : 0;
        settings.index = mode.index;
        settings.record_pool = mode.index_pool;
        settings.alph_pool = mode.alph_pool;
        settings.loader = mode.loader;
        settings.log_level = log_level;
        settings.log_prefix = log_prefix;
        settings.admin_port = static_cast<int32_t>(get_number_at_val(options, "-admin-port", 0));
        settings.admin_bind = value_of(options, "-admin-bind");
        settings.admin_allow = value_of(options, "-admin-allow");
        index_extras extras{&mode, options};
        settings.before_unload = take_extras_off;
        settings.after_load = put_extras_on;
        settings.index_hooks_data = &extras;
        settings.statistics_size = 10;
        settings.use_concordance = use_concordance;
        settings.question_router = mode.question_router;
        settings.mapping = mode.mapping;
        settings.authenticator = mode.authenticator;
        settings.authenticate = mode.authenticator != nullptr ? authenticate_rux_authenticator : nullptr;
        settings.widening_mode = authenticator_mode;
        settings.max_wildcard_expansions = max_expansions;
        settings.wildcard_distance = expansion_distance;
        settings.bind_address = value_of(options, "-bind");
        settings.allow = value_of(options, "-allow");
        settings.request_timeout = option_u32(options, "-request_timeout", RUX_SERVER_REQUEST_TIMEOUT);
        settings.limits = limits;
        settings.report_error = report_request_error;
        if (!serve_until_stopped(&settings, &mode.index, &mode.router))
            return 1;
    } else {
        run_standalone_rux(io->out, io->in, mode.protocol, mode.router, mode.question_router, mode.index, use_concordance,
                           mode.mapping, mode.authenticator,
                           mode.authenticator != nullptr ? authenticate_rux_authenticator : nullptr,
                           authenticator_mode, max_expansions, expansion_distance, &limits, report_request_error);
    }
    std::fflush(io->out);
    qv_diag_flush();
    return 0;
}
