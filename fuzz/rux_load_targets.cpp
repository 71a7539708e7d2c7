// What the loader reads from files it does not write: the virtual index descriptor P.vid a
// dynamic remote set reads per request, and the remote segment configuration of -vsvr_conf.
// Whatever is accepted must stay within the records that receive it.
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "qvix/index/rux.h"
#include "qvix/index/rux_engine.h"
#include "qvix/serve/rux_engine_make.h"
#include "qvix/index/rux_load_demand.h"
#include "qvix/index/rux_loader.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"

namespace {

// Counts by bytes, not by C string, so a zero byte in the input does not hide what follows it. The
// targets use the count as an upper bound on what a loader may have accepted.
size_t occurrences(const uint8_t *data, size_t size, const char *word)
{
    const std::string text(reinterpret_cast<const char *>(data), size);
    size_t n = 0;
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1))
        n++;
    return n;
}

}  // namespace

QV_FUZZ_TARGET(rux_vid)
{
    qv_fuzz::quiet_errors();
    qv_fuzz::TempFile file(data, size, ".vid");
    if (!file.ok())
        return 0;
    std::string path = file.path();
    // Drops the four characters of ".vid": for "/tmp/x.vid" the index root becomes "/tmp" and the
    // name asked for becomes "x".
    path.resize(path.size() - 4);
    const size_t slash = path.rfind('/');
    set_index_root_rux(path.substr(0, slash).c_str());
    set_is_dynamic_vsvr_rux(1);
    rux_engine *engine = init_rux_engine();
    rux *shared = init_rux();
    shared->kind = RUX_SET;
    rux *set = load_index_on_demand_rux(engine, shared, path.c_str() + slash + 1);
    if (set != nullptr) {
        // An accepted segment needs its own "segment," in the input, and a component needs at
        // least one segment. The first seed has three such words, so more than three segments
        // would abort.
        if (set->nb_segments > occurrences(data, size, "segment,") || set->nb_components > set->nb_segments)
            abort();
        // The cast to unsigned turns a negative server number into a huge one, so a single
        // comparison checks both ends of the range.
        for (uint32_t i = 0; i < set->nb_segments; i++)
            if (static_cast<uint32_t>(get_at_dl_tab(set->segment_servers, i)) >= set->nb_components ||
                std::strlen(get_at_d_strings(nullptr, set->segment_paths, i)) > 1023)
                abort();
        for (uint32_t i = 0; i < set->nb_components; i++)
            if (last_c_d_string(set->components[i]->host) > 255 || last_c_d_string(set->components[i]->prefix) > 1023 ||
                set->components[i]->port < 0 || set->components[i]->port > 65535)
                abort();
    }
    // The loaded set must stay apart from the shared record, which has to remain empty whether or
    // not the load succeeded.
    if (shared->nb_components != 0 || shared->nb_segments != 0)
        abort();
    rm_on_demand_rux(engine);
    rm_rux_engine(engine, 0);
    rm_rux(shared, 0);
    // These settings outlive the input, so they are put back before the next one runs.
    set_is_dynamic_vsvr_rux(0);
    set_index_root_rux("");
    return 0;
}

QV_FUZZ_SEEDS(rux_vid)
{
    sink.add("segment, h1, 8001 , 9001 , /ix/s0\nsegment, h1, 8002 , 9001 , /ix/s1\nsegment, h2, 8003 , 9002 , /ix/s2\n");
    sink.add("segment,host,1,2,/p\n");
    sink.add("");
}

QV_FUZZ_TARGET(rux_segment_conf)
{
    qv_fuzz::quiet_errors();
    qv_fuzz::TempFile file(data, size);
    rux_loader *loader = init_rux_loader();
    if (!file.ok() || loader == nullptr) {
        rm_rux_loader(loader, 0);
        return 0;
    }
    set_vserver_config_rux_loader(loader, file.path());
    // The sign is tested first, so the casts after it only see counts of zero or more. The extra
    // one allows for a last line without a line feed.
    if (loader->nb_segments < 0 || static_cast<uint32_t>(loader->nb_segments) != get_nb_strings_d_strings(loader->segment_paths) ||
        static_cast<size_t>(loader->nb_segments) > occurrences(data, size, "\n") + 1)
        abort();
    rm_rux_loader(loader, 0);
    return 0;
}

QV_FUZZ_SEEDS(rux_segment_conf)
{
    sink.add("0:/ix/a\n\n1:/ix/b\n");
    sink.add("2x/ix/c\n");
}
