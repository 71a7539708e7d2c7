// Boolean query texts from outside bytes: templates with outside argument values substituted
// and built into a Boolean form; the values must come back as the words they were, and the
// graph texts written over outside words must parse back to them.
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "qvqa/qql.h"
#include "qvqa/qsy/qsy.h"
#include "qvqa/tis_fs.h"
#include "qvqa/tis_router/tis_router_convert.h"

namespace {

// The terms of a request option text, read as its search expression lexes them: between "^"
// or double quotes, "\" only before \ ^ " { } *. False when a term is unclosed or ill-escaped.
bool option_terms(const std::string &text, std::vector<std::string> *terms)
{
    terms->clear();
    for (size_t i = 0; i < text.size(); i++) {
        if (text[i] != '^' && text[i] != '"')
            continue;
        const char close = text[i];
        std::string term;
        for (i++;; i++) {
            if (i >= text.size())
                return false;
            if (text[i] == close)
                break;
            if (text[i] == '\\') {
                if (i + 1 >= text.size() || std::string("\\^\"{}*").find(text[i + 1]) == std::string::npos)
                    return false;
                i++;
            }
            term.push_back(text[i]);
        }
        terms->push_back(term);
    }
    return true;
}

}  // namespace

QV_FUZZ_TARGET(tis_router_bool)
{
    qv_fuzz::quiet_errors();
    // The template up to a line feed, then the value of $V.
    const std::string bytes(reinterpret_cast<const char *>(data), size);
    const size_t split = bytes.find('\n');
    const std::string text = bytes.substr(0, split);
    const std::string value = split != std::string::npos ? bytes.substr(split + 1) : "";
    qql_query *query = init_qql_query();
    tis_fs *graph = init_tis_fs();
    if (query != nullptr && graph != nullptr && text.find('\0') == std::string::npos &&
        value.find('\0') == std::string::npos) {
        std::string q;
        substitute_args_tis_router(&q, text.c_str(), {{"V", value}});
        build_norm_bool_text_tis_router(query, q.c_str(), nullptr);
        // A value alone in a group is one alternative, whatever it holds.
        substitute_args_tis_router(&q, "($V)", {{"V", value}});
        build_norm_bool_text_tis_router(query, q.c_str(), nullptr);
        if (!value.empty() && (query->norm_bool.size() != 1 || query->norm_bool[0][0] != value))
            __builtin_trap();
        // In a request option text the value stays one term, inside a term or outside one.
        std::vector<std::string> terms;
        substitute_option_args_tis_router(&q, "_f=^$V^ AND $V", {{"V", value}});
        if (!value.empty() && (!option_terms(q, &terms) || terms != std::vector<std::string>{value, value}))
            __builtin_trap();
        qsy_match_result match;
        match.kinds = {0, 1};
        match.strings = {{value, text}, {value}};
        match.nb_entries = 2;
        define_graph_from_match_result_tis_fs(graph, &match, 0);
        fsq_parsed parsed;
        if (!value.empty() && !text.empty() &&
            (parse_fsq(&parsed, graph->text.c_str()) != 1 || parsed.positions.size() != 2 ||
             parsed.positions[0] != std::vector<std::string>{value, text}))
            __builtin_trap();
    }
    rm_tis_fs(graph, 0);
    rm_qql_query(query);
    return 0;
}

QV_FUZZ_SEEDS(tis_router_bool)
{
    for (const char *seed : {"(Paris|PARIS)&capital of $V\nFRANCE", "(a|b)&(c|d)\n", "()\n", "($V|x)&$V\nQ&A",
                             "born&($V)\na(b)c|d&e\"f/g<h>i,j;k[l]m\\n", "(open|$V\n)|(", "$V&&$V\n\\",
                             "_f=^$V^\nx^ OR \"y*{z}\\"})
        sink.add(seed);
}
