// The query-server client's readers over outside bytes: a reply read into a result (blocks
// and alerts as the reader promises, the ranked Boolean values of its alert) and a server
// list file. Seeds: small replies and lists written here.
#include <algorithm>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "qvidx/services/tqx_client/qvi_client.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"

QV_FUZZ_TARGET(qvi_reply)
{
    qv_fuzz::quiet_errors();
    qvi_query_result *result = init_qvi_query_result();
    d_string *block = init_d_string(64);
    d_strings *values = init_d_strings(16);
    dl_tab *counts = init_dl_tab(4);
    if (result != nullptr && block != nullptr && values != nullptr && counts != nullptr) {
        const char *text = reinterpret_cast<const char *>(data);
        const int ok = parse_reply_qvi_query_result(result, text, size);
        // The copy is made by length, so zero bytes in the input stay in it and the searches and
        // counts below cover the whole reply.
        const std::string bytes(text, size);
        if (ok && bytes.find("OK\n") == std::string::npos && bytes.find("OK\r\n") == std::string::npos)
            __builtin_trap();   // "OK" only ends a reply that holds it as a line
        // Each result or alert needs at least one ended line, so neither count may pass the number
        // of newlines. The first seed has 7 newlines and two url= lines. A last line without a
        // newline is not counted.
        const size_t lines = static_cast<size_t>(std::count(bytes.begin(), bytes.end(), '\n'));
        if (get_nb_results_qvi_query_result(result) > lines || result->nb_alerts > lines)
            __builtin_trap();
        for (uint32_t i = 0; i < get_nb_results_qvi_query_result(result); i++) {
            get_info_qvi_query_result(block, result, i);
            const uint64_t n = last_c_d_string(block);
            // The length is tested for zero first, since n - 1 would otherwise wrap round and
            // index far outside the buffer.
            if (n == 0 || get_buff_d_string(block)[n - 1] != '\n')
                __builtin_trap();   // a block is whole lines, never empty
        }
        // The returned number of pairs must agree with the strings stored in values, or a caller
        // looping by one would overrun the other.
        const uint32_t pairs = get_ranked_bterms_qvi_query_result(values, counts, "section", result);
        if (pairs != get_nb_strings_d_strings(values))
            __builtin_trap();
    }
    rm_d_strings(values, 0);
    free_dl_tab(counts);
    free_d_string(block);
    rm_qvi_query_result(result);
    return 0;
}

QV_FUZZ_SEEDS(qvi_reply)
{
    sink.add("NB_DOC=250\nNB_DOC_VAR=3.5\nurl=a\nx=1\nurl=b\nx=2\nOK\n");
    sink.add("ALERT=BOOLEAN\n12,section:sports\n3,author:smith\nEND_ALERT\nurl=a\r\nOK\r\n");
    // This alert has no END_ALERT, so a url= line stands inside it.
    sink.add("NB_DOC=-7\nALERT=X\nurl=in alert\nurl=b\n");
    // These alert lines lack a number, a value or both. The closing OK has no newline, so the
    // check in the target demands that this reply is not taken as complete.
    sink.add("ALERT=BOOLEAN\n,section:\nsection:x\n9,section\nEND_ALERT\nOK");
}

QV_FUZZ_TARGET(qvi_server_list)
{
    qv_fuzz::quiet_errors();
    qv_fuzz::TempFile file(data, size);
    if (!file.ok())
        return 0;
    qvi_handle *handle = load_qvi_handle(file.path());
    if (handle == nullptr)
        return 0;
    d_string *host = init_d_string(16);
    // One is added for a last line without a newline: "beta" alone holds no newline but may still
    // give one server.
    const size_t lines = static_cast<size_t>(std::count(data, data + size, '\n')) + 1;
    if (handle->nb_servers > lines)
        __builtin_trap();
    for (uint32_t i = 0; host != nullptr && i < handle->nb_servers; i++) {
        get_at_d_strings(host, handle->hosts, i);
        // A host comes from a single line, so it cannot hold a newline, and loading a list opens
        // nothing, so each connection entry must still be 0.
        if (strchr(get_buff_d_string(host), '\n') != nullptr || get_at_dl_tab(handle->connections, i) != 0)
            __builtin_trap();
    }
    free_d_string(host);
    rm_qvi_handle(handle);
    return 0;
}

QV_FUZZ_SEEDS(qvi_server_list)
{
    sink.add("alpha:7001\r\n\nbeta\nlocalhost:80:9\n");
    // Here are a negative port, empty hosts and ports, and a port of 99999999999, which does not
    // fit in 32 bits.
    sink.add("127.0.0.1:-5\n:\n::\nhost:99999999999\n");
}
