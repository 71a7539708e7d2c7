// The segment reader of the virtual builder server's descriptor, over any text: whatever it
// accepts stays within the text and within the port range of an int32.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "qvix/index/rux_virtual_index_descriptor.h"
#include "qvstd/d_string.h"

QV_FUZZ_TARGET(rux_vid_descriptor)
{
    qv_fuzz::quiet_errors();
    const char *text = reinterpret_cast<const char *>(data);
    const int32_t count = rux_vid_count_segments(text, size);
    if (count < 0 || static_cast<size_t>(count) * 8 > size)
        abort();
    d_string *host = init_d_string(16);
    d_string *path = init_d_string(16);
    if (host == nullptr || path == nullptr)
        abort();
    for (int32_t k = 0; k <= count && k < 256; k++) {
        int32_t builder = -1;
        int32_t query = -1;
        const int ok = rux_vid_parse_text(text, size, k, host, &builder, &query, path);
        if (ok != 0 && (k == count || builder < 0 || query < 0 || last_c_d_string(host) + last_c_d_string(path) > size))
            abort();
    }
    free_d_string(host);
    free_d_string(path);
    return 0;
}

QV_FUZZ_SEEDS(rux_vid_descriptor)
{
    // What the writer itself puts in a new file: the header and two segment lines.
    sink.add(qv_fuzz::file_written([](const char *path) {
        const std::string prefix = std::string(path) + "_seed";
        static_init_rux_virtual_index_descriptor();
        rux_virtual_index_descriptor *d = init_rux_virtual_index_descriptor(prefix.c_str(), nullptr);
        const bool ok = d != nullptr && rux_vid_append(d, "host-a", 8001, 8101, "/srv/ix", 0) == 0 &&
                        rux_vid_append(d, "host-b", 8002, 8102, "/srv/ix", 1) == 0;
        free_rux_virtual_index_descriptor(d);
        static_free_rux_virtual_index_descriptor();
        return ok && std::rename((prefix + ".vid").c_str(), path) == 0;
    }));
    sink.add("segment, host-a , 8001 , 8101 , /srv/ix/a/index");
}
