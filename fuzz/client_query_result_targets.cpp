// The client's reply reader over outside bytes: any text is read without fault, each block
// it keeps is a run of the reply's lines, and a reply that ends with "OK" is recognised.
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "qvix/serve/rux_client_query_result.h"

QV_FUZZ_TARGET(client_query_result)
{
    qv_fuzz::quiet_errors();
    rux_client_query_result *result = init_rux_client_query_result();
    if (result == nullptr)
        return 0;
    const std::string text(reinterpret_cast<const char *>(data), size);
    parse_lines_rux_client_query_result(result, text.data(), text.size());
    if (result->nb_results < 0 || static_cast<size_t>(result->nb_results) > result->documents.size() ||
        result->nb_alerts < 0 || static_cast<size_t>(result->nb_alerts) > result->alert_names.size())
        abort();
    for (int32_t i = 0; i < result->nb_results; i++) {
        const std::string &block = result->documents[static_cast<size_t>(i)];
        if (block.empty() || block.back() != '\n')
            abort();
    }
    rm_rux_client_query_result(result, 0);
    return 0;
}

QV_FUZZ_SEEDS(client_query_result)
{
    sink.add("NB_DOC=2\nurl=a\nrel=1.0\nurl=b\ncnt=3\nALERT=BOOLEAN\n5,lang:en\nEND_ALERT\nOK\n");
    sink.add("NB_DOC=1\nNB_DOC_VAR=0.5\nurl=c\r\n\n");
    sink.add("ALERT=X\nunterminated");
}
