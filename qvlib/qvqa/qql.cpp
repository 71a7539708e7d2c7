// qql: life cycles of the question and answer records.
#include "qvqa/qql.h"

#include <cctype>
#include <new>

#include "qvqa/tis_fs.h"

qql_query *init_qql_query()
{
    auto *query = new (std::nothrow) qql_query{};
    if (query == nullptr)
        return nullptr;
    if ((query->graph = init_tis_fs()) == nullptr) {
        delete query;
        return nullptr;
    }
    query->ids.push_back(QA_END_OF_IDS);
    return query;
}

void clear_qql_query(qql_query *query)
{
    tis_fs *graph = query->graph;
    *query = qql_query{};
    query->graph = graph;
    query->ids.push_back(QA_END_OF_IDS);
    if (graph != nullptr) {
        clear_tis_fs(graph);
        graph->text.clear();
        graph->second_text.clear();
        graph->second_flag = 0;
    }
}

void rm_qql_query(qql_query *query)
{
    if (query == nullptr)
        return;
    rm_tis_fs(query->graph);
    delete query;
}

void set_type_qql_query(qql_query *query, int32_t level)
{
    query->level = level;
}

qql_result *init_qql_result()
{
    return new (std::nothrow) qql_result{};
}

void clear_qql_result(qql_result *result)
{
    *result = qql_result{};
}

void rm_qql_result(qql_result *result)
{
    delete result;
}

namespace {

std::vector<std::string> words_of(const std::string &text)
{
    std::vector<std::string> words;
    std::string word;
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (std::isalnum(u) != 0 || u >= 0x80) {
            word.push_back(static_cast<char>(std::tolower(u)));
        } else if (!word.empty()) {
            words.push_back(word);
            word.clear();
        }
    }
    if (!word.empty())
        words.push_back(word);
    return words;
}

}  // namespace

int level_1_to_0_tis_router(qql_query *query, const tis_router *router, void *)
{
    if (query == nullptr || query->level != QQL_QUESTION)
        return 0;
    try {
        const std::vector<std::string> words = words_of(query->text);
        std::vector<std::vector<std::string>> groups;
        for (const std::string &w : words)
            groups.push_back({w});
        std::string graph;
        if (router != nullptr)
            for (const tis_template &t : router->templates)
                if (words_of(t.question) == words) {
                    graph = t.graph;
                    break;
                }
        if (query->graph != nullptr)
            query->graph->text = graph;
        query->norm_bool = std::move(groups);
    } catch (const std::bad_alloc &) {
        return 0;
    }
    set_type_qql_query(query, QQL_GRAPH);
    return 1;
}
