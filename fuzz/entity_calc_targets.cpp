// Entity question merge over an outside reply: any reply read into a query's result merges
// without fault, every answer holds a document, the documents are numbered from 0 without
// a gap and each info ends with its URL line. Calculator plug-in over outside questions: an
// answer is one text with one document whose info starts with "CONTEXT=". The merge is
// seeded with replies the query server's own writer produces.
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "search_reply_seeds.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvix/client/esqa/eirq.h"
#include "qvix/client/qa_client_request.h"
#include "qvix/client/qa_client_result.h"
#include "qvix/client/vqa/vqa_plugin.h"
#include "qvix/index/rux_engine.h"
#include "qvix/query/rux_result.h"
#include "qvix/query/rux_search_query.h"
#include "qvix/serve/rux_client_query_result.h"
#include "qvix/serve/rux_engine_make.h"
#include "qvix/serve/rux_reply.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"

namespace {

std::string doc_info(const qa_client_result *r, uint32_t a, uint32_t d)
{
    d_string *out = init_d_string(64);
    if (out == nullptr)
        return {};
    get_answer_doc_info_qa_client_result(r, a, d, out);
    std::string text = get_buff_d_string(out);
    free_d_string(out);
    return text;
}

}   // namespace

QV_FUZZ_TARGET(eirq_merge)
{
    qv_fuzz::quiet_errors();
    eirq_set *set = init_eirq_set();
    qa_client_result *result = init_qa_client_result();
    if (set != nullptr && result != nullptr) {
        build_who_is_question_eirq_set(set, "x");
        const std::string text(reinterpret_cast<const char *>(data), size);
        // Both queries read the same reply, so equal titles merge across them.
        for (uint32_t q = 0; q < 2; q++)
            parse_lines_rux_client_query_result(get_eirq_eirq_set(set, q)->client_result, text.data(), text.size());
        for (const int append : {0, 1}) {
            merge_eirqs_eirq_set(result, set, append);
            uint32_t docs = 0;
            for (uint32_t a = 0; a < get_number_of_answers_qa_client_result(result); a++) {
                const uint32_t n = get_answer_number_of_docs_qa_client_result(result, a);
                if (n == 0)
                    abort();
                for (uint32_t d = 0; d < n; d++) {
                    const uint32_t r = get_answer_relevancy_qa_client_result(result, a);
                    if (r != 3 && r != 6)
                        abort();
                    const std::string info = doc_info(result, a, d);
                    if (info.find("\nCONTEXT=") == std::string::npos || info.find("\nURL=") == std::string::npos)
                        abort();
                }
                docs += n;
            }
            const int32_t found = get_eirq_eirq_set(set, 0)->client_result->nb_results;
            if (docs != 2u * static_cast<uint32_t>(found < 0 ? 0 : found))
                abort();
        }
    }
    free_qa_client_result(result);
    rm_eirq_set(set, 0);
    return 0;
}

QV_FUZZ_SEEDS(eirq_merge)
{
    qv_fuzz::quiet_errors();
    qv_fuzz::search_reply_seed seed;
    if (!seed.ready())
        return;
    const auto person = [&](const char *url, float weight, const char *info) {
        seed.add(url, weight, 3, "_classifications:person", info);
    };
    sink.add(seed.reply());   // nobody found
    // Person documents as the index stores them: ranks 5, 10, 7; an answer line; a
    // title ending in ":"; one with neither title nor rank; the first title again.
    person("http://p/curie", 0.75f, "title=Marie Curie\nanswer=physicist\nrank=5");
    person("http://p/pierre", 0.5f, "title=Pierre Curie:\nanswer=chemist\nrank=10");
    person("http://p/eve", 0.25f, "title=Eve Curie\nrank=7");
    sink.add(seed.reply());
    person("http://p/none", 0.0f, "lang=en");
    person("http://p/curie2", 1.0f, "title=Marie Curie\nrank=-5\nrel=99999999999");
    sink.add(seed.reply());
}

QV_FUZZ_TARGET(calc_plugin_question)
{
    qv_fuzz::quiet_errors();
    static const bool registered = register_qvfs_kinds() == 1;
    static vqa_plugin *plugin = registered ? create_tcalc_vqa_plugin() : nullptr;
    if (plugin == nullptr)
        return 0;
    void *engine = create_engine_vqa_plugin(plugin);
    qa_client_request *request = init_qa_client_request();
    qa_client_result *result = init_qa_client_result();
    const std::string question(reinterpret_cast<const char *>(data), size);
    if (engine != nullptr && request != nullptr && result != nullptr &&
        set_question_qa_client_request(request, question.c_str()) == 1) {
        const int rc = get_answer_vqa_plugin(plugin, engine, request, result);
        const uint32_t n = get_number_of_answers_qa_client_result(result);
        if (rc != (n == 1 ? 1 : 0) || n > 1)
            abort();
        if (n == 1 && (get_answer_number_of_docs_qa_client_result(result, 0) != 1 ||
                       doc_info(result, 0, 0).rfind("CONTEXT=", 0) != 0))
            abort();
    }
    free_qa_client_result(result);
    free_qa_client_request(request);
    free_engine_vqa_plugin(plugin, engine);
    return 0;
}

QV_FUZZ_SEEDS(calc_plugin_question)
{
    for (const char *q : {"What is 2 + 3?", "convert 1 mile in km", "convert 10 miles to km", "12 * 4.", "paris",
                          "how much is the answer to 6 * 7"})
        sink.add(q);
}
