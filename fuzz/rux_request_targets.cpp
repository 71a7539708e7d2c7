// Query mapping files, read and looked up with texts of their own lines; request lines of
// the default protocol, parsed with the request grammar as a worker parses them; request
// lines read into the query record as the protocol's string reader reads them, questions
// mapped by the question router, seeded with the lines the client query renders; bytes
// arriving on a connection, read request by request as a worker reads them.
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "index_sets.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvix/qlang/query_mapping.h"
#include "qvix/index/rux.h"
#include "qvix/serve/rux_client_query.h"
#include "qvix/index/rux_engine.h"
#include "qvix/serve/rux_engine_make.h"
#include "qvix/serve/rux_protocol.h"
#include "qvix/qa/rux_qa_search.h"
#include "qvix/serve/rux_query.h"
#include "qvix/serve/rux_server.h"
#include "qvthread/qvlock.h"
#include "qvthread/qvrwlock.h"
#include "qvqa/qql.h"
#include "qvqa/tis_router/tis_router.h"
#include "qvix/qlang/rux_protocol_parsed.h"
#include "qvix/qlang/rux_request_syntax.h"
#include "qvltk/parse_repository.h"
#include "qvltk/tlex.h"
#include "qvltk/treg.h"
#include "qvltk/ty.h"
#include "qvstd/d_string.h"
#include "qvstd/file_cookies.h"

namespace {

// Kept for the process, as a worker keeps its own: the grammar, one engine and one parsed
// request, so an input starts from what the one before it left.
struct request_grammar {
    tlex *lexer = nullptr;
    ty *grammar = nullptr;
    ty_engine *engine = nullptr;
    rux_protocol_parsed_obj *parsed = nullptr;
};

const request_grammar &compiled()
{
    static const request_grammar kept = [] {
        qv_fuzz::quiet_errors();
        register_qvfs_kinds();
        if (get_parse_repository() == nullptr)
            create_parse_repository();
        request_grammar g;
        treg_engine *regex = init_treg_engine();
        g.lexer = build_tlex_rux_protocol(regex);
        g.grammar = g.lexer != nullptr ? build_ty_rux_protocol(g.lexer, regex) : nullptr;
        rm_treg_engine(regex, 0);
        g.engine = init_ty_engine();
        g.parsed = init_rux_protocol_parsed_obj();
        return g;
    }();
    return kept;
}

const char *const kAcceptedLines[] = {
    "FSEARCH FROM=0 TO=9 FROMDATE=0 TODATE=0 SORT=0 BLNDISP=0 TYPE=\"body\" QUERY=\"cats\" ENDTYPE ENDRQ",
    "_FSEARCH REL=x INDEX_PREFIX=\"p\" SORTEXPR={a desc} FROM=0 TO=9 FROMDATE=0 TODATE=0 SORT=0 "
    "BLNCONSTR={s:1} BLNDISP=1 BLNRTN=\"r1\",\"r2\" BLNSORT=1,2 BLNFBAL=0.5 MAXBLN=9 NBTERM=\"n1\" "
    "TYPE=\"t1\",\"t2\" QUERY=\"q1\" BTERM=\"b1\" WEIGHT=4 ENDTYPE TYPE=\"t3\" SQUERY={x {y}} ENDTYPE ENDRQ",
    "FSEARCH FROM=0 TO=9 FROMDATE=0 TODATE=0 SORT=2 STFD=a:1 NORMBOOL=a,b|c BLNDISP=0 TYPE=\"b\" "
    "QUERY=\"c\" ENDTYPE ENDRQ",
    "BSEARCH FROM=0 TO=9 FROMDATE=0 TODATE=0 SORT=0 BLNDISP=0 BTERM=\"t\" QUERY={a} TIMESAMPLING "
    "DUMP_FIELD=\"f\" DUMP_TERM=\"v\" ENDRQ",
    "_BSEARCH SESSION_KEY=\"k\" FROM=0 TO=9 FROMDATE=0 TODATE=0 SORT=0 NORMBOOL=a BLNDISP=0 BTERM=\"t\" "
    "NBTERM=\"n\" QUERY={a} TIMESAMPLINGBYDAY ENDRQ",
    "QASEARCH FROM_A=0 TO_A=5 FROM_D=0 TO_D=10 FIELDS=\"a,b,c\" QUERY={who} DATA_SOURCE=\"web\" OTHER=\"x\" ENDRQ",
    "ISEARCH TERMS=\"a b,c\" ENDRQ",
    "CSEARCH\t MAX_ENTITIES = \"5\"  SQUERY\t=\t{x \\} y}\r\nCONCEPT_SET=\"p,q\" ENDRQ",
    "RELDOC INDEX_PREFIX=\"p\" FROM=0 TO=9 FROMDATE=0 TODATE=0 BOOL_FIELD=\"site/3/OR/host,lang/1//\" "
    "QUERY_FIELD=\"url\" QUERY=\"u1\" BLNCONSTR={k:v} TERMS_TO_IGNORE={_site:\"a\\\"b\",_lang=\"en\"} ENDRQ",
    "MORE PING ENDRQ",
    "GETDOC http://host/a b",
};

}   // namespace

QV_FUZZ_TARGET(request_line)
{
    const request_grammar &g = compiled();
    if (g.grammar == nullptr || g.engine == nullptr || g.parsed == nullptr)
        return 0;
    const std::string line = qv_fuzz::text_of(data, size);
    parse_request_rux_protocol(g.parsed, line.c_str(), g.grammar, g.engine);
    return 0;
}

QV_FUZZ_SEEDS(request_line)
{
    for (const char *line : kAcceptedLines)
        sink.add(line);
}

namespace {

// The process's repository in a file of its own, written once, so that it can be made current
// again after an input's: reading it back costs far less than building it. Removed with the
// process; "" when the process had none.
const std::string &saved_repository()
{
    struct Saved {
        std::string path;
        ~Saved()
        {
            if (!path.empty())
                unlink(path.c_str());
        }
    };
    static const Saved saved = [] {
        Saved s;
        const char *tmp = getenv("TMPDIR");
        std::string pattern = std::string(tmp != nullptr && *tmp == '/' ? tmp : "/tmp") + "/qvfuzz-repository.XXXXXX";
        const int fd = get_parse_repository() != nullptr ? mkstemp(pattern.data()) : -1;
        FILE *file = fd >= 0 ? fdopen(fd, "wb") : nullptr;
        if (file != nullptr && write_rep_parse_repository(file) == 1 && p_fclose(file) == 0) {
            s.path = pattern;
        } else {
            if (file != nullptr)
                p_fclose(file);
            if (fd >= 0)
                unlink(pattern.c_str());
        }
        return s;
    }();
    return saved.path;
}

}  // namespace

// A stored grammar repository, made current as -parse_repository makes it, then used as the
// protocol uses it: the request lexer and grammar built over it and every request form parsed
// with them. The process's own repository is current again afterwards, with its count.
QV_FUZZ_TARGET(grammar_repository)
{
    qv_fuzz::quiet_errors();
    qv_fuzz::TempFile file(data, size);
    if (!file.ok())
        return 0;
    const std::string &own = saved_repository();
    int creations = 0;
    while (delete_parse_repository() == 1)
        creations++;
    if (set_parse_repository(file.path()) != nullptr) {
        treg_engine *regex = init_treg_engine();
        tlex *lexer = regex != nullptr ? build_tlex_rux_protocol(regex) : nullptr;
        ty *grammar = lexer != nullptr ? build_ty_rux_protocol(lexer, regex) : nullptr;
        ty_engine *engine = grammar != nullptr ? init_ty_engine() : nullptr;
        rux_protocol_parsed_obj *parsed = engine != nullptr ? init_rux_protocol_parsed_obj() : nullptr;
        const std::string &lines = qv_fuzz::every_request();
        for (size_t at = 0; parsed != nullptr && at < lines.size();) {
            const size_t end = lines.find('\n', at);
            const std::string line = lines.substr(at, end - at);
            parse_request_rux_protocol(parsed, line.c_str(), grammar, engine);
            at = end + 1;
        }
        rm_rux_protocol_parsed_obj(parsed, 0);
        rm_ty_engine(engine, 0);
        rm_ty(grammar, 0);
        rm_tlex(lexer, 0);
        rm_treg_engine(regex, 0);
    }
    while (delete_parse_repository() == 1) {
    }
    if (creations > 0 && (own.empty() || set_parse_repository(own.c_str()) == nullptr))
        create_parse_repository();   // built again when its file cannot serve
    for (int i = 1; i < creations; i++)
        create_parse_repository();
    return 0;
}

// The repository the program writes with -create_parse_repository.
QV_FUZZ_SEEDS(grammar_repository)
{
    qv_fuzz::quiet_errors();
    if (get_parse_repository() == nullptr)
        create_parse_repository();
    sink.add(qv_fuzz::bytes_written([](FILE *f) { return write_rep_parse_repository(f) == 1; }));
}

QV_FUZZ_TARGET(query_mapping_file)
{
    qv_fuzz::TempFile file(data, size);
    if (!file.ok())
        return 0;
    query_mapping *mapping = load_txt_query_mapping(file.path());
    d_string *output = init_d_string(10);
    // Every piece of the input between line ends, as it is and enclosed, is a query text.
    std::string text = qv_fuzz::text_of(data, size);
    size_t start = 0;
    while (mapping != nullptr && start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string piece = text.substr(start, end - start);
        check_query_mapping(output, piece.data(), mapping);
        std::string enclosed = "^" + piece + "^";
        check_query_mapping(output, enclosed.data(), mapping);
        start = end + 1;
    }
    free_d_string(output);
    rm_query_mapping(mapping);
    return 0;
}

QV_FUZZ_SEEDS(query_mapping_file)
{
    sink.add("Cheap Flights|low cost airline\r\n|empty key\nno bar\n\na|b|c\nA|last\n^\n");
}

namespace {

// The protocol, an engine, a query and an empty index, kept for the process as a worker
// keeps its own. The index holds nothing, so no question asks for one to be loaded.
struct request_reader {
    rux_protocol_o *protocol = nullptr;
    rux_engine *engine = nullptr;
    rux_query *query = nullptr;
    rux *index = nullptr;
    tis_router router{0, 0, nullptr, 0, nullptr};   // nothing loaded: every question converts alike
    tis_engine *question = nullptr;
};

request_reader &reader()
{
    static request_reader kept = [] {
        qv_fuzz::quiet_errors();
        register_qvfs_kinds();
        request_reader r;
        r.protocol = get_protocol_o_rux_protocol();
        r.engine = init_rux_engine();
        r.query = init_rux_query();
        r.index = init_rux();
        r.question = init_tis_engine();
        if (r.index != nullptr)
            r.index->kind = RUX_LOCAL;
        return r;
    }();
    return kept;
}

}   // namespace

QV_FUZZ_TARGET(request_query)
{
    request_reader &r = reader();
    if (r.protocol == nullptr || r.engine == nullptr || r.query == nullptr || r.index == nullptr)
        return 0;
    const std::string line = qv_fuzz::text_of(data, size);
    if (get_next_query_string_rux_protocol(r.query, r.protocol, nullptr, r.engine, line.c_str(), r.index) != 1)
        return 0;
    if (r.query->kind == RUX_QUERY_KIND_QA) {
        rux_qa_query *qa = r.query->qa_query;
        qa->qql->text = qa->text;
        set_type_qql_query(qa->qql, QQL_QUESTION);
        level_1_to_0_tis_router(qa->qql, &r.router, r.question);
    }
    return 0;
}

QV_FUZZ_SEEDS(request_query)
{
    for (const char *line : kAcceptedLines)
        sink.add(line);
    sink.add("QASEARCH FROM_A=0 TO_A=5 FROM_D=0 TO_D=10 FIELDS=\"a\" QUERY={Who is it?} ENDRQ");
    sink.add("CSEARCH SQUERY={cats} CONCEPT_SET=\"__default\" ENDRQ");
    rux_client_query *client = init_rux_client_query();
    d_string *text = init_d_string(100);
    if (client != nullptr && text != nullptr) {
        const char *const fields[] = {"body", "title"};
        const char *const terms[] = {"lang:en", "site:a\"b"};
        add_query_rux_client_query(client, "cats \"and\" dogs", fields, 2, terms, 2, 3);
        add_squery_rux_client_query(client, "+fish -eels", fields, 1, nullptr, 0, 1);
        set_range_rux_client_query(client, 10, 19);
        if (to_string_rux_client_query(text, client) == 1)
            sink.add(get_buff_d_string(text));
        set_bsearch_rux_client_query(client, "(AND,^a^,^b^)");
        set_time_sampling_rux_client_query(client, 1);
        set_index_prefix_rux_client_query(client, "news");
        if (to_string_rux_client_query(text, client) == 1)
            sink.add(get_buff_d_string(text));
        set_isearch_terms_rux_client_query(client, "a,b");
        if (to_string_rux_client_query(text, client) == 1)
            sink.add(get_buff_d_string(text));
    }
    free_d_string(text);
    rm_rux_client_query(client);
}

QV_FUZZ_TARGET(request_socket)
{
    request_reader &r = reader();
    if (r.protocol == nullptr || r.engine == nullptr || r.query == nullptr)
        return 0;
    // Within what the socket buffers, so the whole input is written before the reads.
    const size_t n = std::min<size_t>(size, 65536);
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0)
        return 0;
    const bool written = n == 0 || write(ends[1], data, n) == static_cast<ssize_t>(n);
    shutdown(ends[1], SHUT_WR);
    rux_server server{};
    server.index_lock = init_qvrwlock();
    server.loaded_lock = init_qvnlock();
    server.index_loaded = 1;
    server.close_socket = 1;
    server.timeout = 0;   // everything has come: a wait would only poll
    server.index = r.index;
    if (written && server.index_lock != nullptr && server.loaded_lock != nullptr) {
        // At most one read per line end, and one more for what follows the last.
        const size_t lines = static_cast<size_t>(std::count(data, data + n, '\n')) + 1;
        for (size_t i = 0; i < lines; i++)
            if (get_next_query_socket_rux_protocol(r.query, r.protocol, ends[0], &server, r.engine, nullptr) == 1)
                unlock_reader_qvrwlock(server.index_lock);
    }
    free_qvnlock(server.loaded_lock);
    free_qvrwlock(server.index_lock);
    close(ends[0]);
    close(ends[1]);
    return 0;
}

QV_FUZZ_SEEDS(request_socket)
{
    std::string all;
    for (const char *line : kAcceptedLines)
        all += std::string(line) + "\n";
    sink.add(all);
    sink.add("PING ENDRQ\r\nMORE PING ENDRQ\r\r\nPING ENDRQ");
    sink.add(std::string(70000, 'x') + "\n");
}
