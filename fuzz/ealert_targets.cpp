// The alert set's record read from outside bytes. Seeds come from the writer over a full set,
// a delta set and a set with both a pending delta and a categoriser; whatever the reader
// accepts must answer its lookups and display, and write itself back into bytes it reads
// again.
#include <cstdio>
#include <string>

#include "fuzz_support.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvtcat/alerts/ealert.h"
#include "qvtcat/mcatobj/mcatobj.h"
#include "qvtcat/tests/ealert_sample.h"
#include "qvtcat/tests/mcatobj_sample.h"

using qv_fuzz::bytes_written;
using qv_fuzz::MemFile;

QV_FUZZ_TARGET(ealert)
{
    qv_fuzz::quiet_errors();
    MemFile in(data, size);
    ealert *set = read_ealert(in.get());
    if (set == nullptr)
        return 0;
    d_string *text = init_d_string(16);
    dl_tab *rules = init_dl_tab(4);
    for (uint32_t i = 0; i < set->nb_users && i < 64; i++) {
        get_user_data_ealert(text, text, text, text, i, set, set->pending);
        get_rules_for_user_ealert(rules, i, set);
    }
    for (uint32_t i = 0; i < set->nb_rules && i < 64; i++)
        get_user_rule_data_ealert(text, text, i, set, nullptr);
    free_dl_tab(rules);
    free_d_string(text);
    FILE *sink = std::tmpfile();
    if (sink != nullptr) {
        display_ealert(sink, set);
        std::fclose(sink);
    }
    const std::string again = bytes_written([&](FILE *f) { return write_ealert(f, set) == 1; });
    if (!again.empty())
        qv_fuzz::reread_or_trap(again, read_ealert, rm_ealert);
    rm_ealert(set, 0);
    return 0;
}

QV_FUZZ_SEEDS(ealert)
{
    qv_fuzz::quiet_errors();
    ealert *everything = ealert_sample::make_with_pending();
    everything->categoriser = mcatobj_sample::make_bare();
    everything->categoriser->count++;
    for (ealert *set : {ealert_sample::make_full(), ealert_sample::make_delta(), everything}) {
        sink.add(bytes_written([&](FILE *f) { return write_ealert(f, set) == 1; }));
        rm_ealert(set, 0);
    }
}
