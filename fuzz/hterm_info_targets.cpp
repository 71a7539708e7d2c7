// Passage-term tables from outside bytes: the stream record read, its lookups walked and,
// when it reads, written and read again. Seeds: the writer's record of the default table,
// that record cut in half and with a wrong version. A second target checks outside text as
// a passage query's text form.
#include <cstdio>
#include <string>

#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "sample_seeds.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvqa/hquery_check.h"
#include "qvqa/hterm_info/hterm_info.h"
#include "zade/alph_o.h"
#include "zade/hash_alph.h"
#include "zade/hash_string.h"

using qv_fuzz::bytes_written;

namespace {

void release(hterm_info *h, int32_t) { rm_hterm_info(h); }

}  // namespace

QV_FUZZ_TARGET(hterm_info)
{
    register_qvfs_kinds();
    qv_fuzz::MemFile in(data, size);
    hterm_info *h = read_hterm_info(in.get());
    if (h == nullptr)
        return 0;
    for (uint32_t term = 0; term < 64; ++term)
        if (special_symbol_hterm_info(term, h) != 0 && special_symbol_hterm_info(term, h) != 1)
            __builtin_trap();
    const std::string again = bytes_written([h](FILE *f) { return write_hterm_info(f, h) == 1; });
    if (!again.empty())
        qv_fuzz::reread_or_trap(again, read_hterm_info, release);
    rm_hterm_info(h);
    return 0;
}

QV_FUZZ_SEEDS(hterm_info)
{
    register_qvfs_kinds();
    alph_o *a = hash_string_to_alph_o(init_hash_string(64, 1));
    if (a == nullptr)
        return;
    if (hterm_info *h = init_default_hterm_info(a)) {
        const std::string record = bytes_written([h](FILE *f) { return write_hterm_info(f, h) == 1; });
        qv_fuzz::add_record_seeds(sink, record);
        rm_hterm_info(h);
    }
}

QV_FUZZ_TARGET(hquery_check)
{
    const std::string text = qv_fuzz::text_of(data, size);
    const int code = check_format_hquery(text.c_str());
    if (code < 0 || code > HQUERY_CHECK_UNCLOSED)
        __builtin_trap();
    return 0;
}

QV_FUZZ_SEEDS(hquery_check)
{
    sink.add(std::string("DOCS:\nPLUS_TERMS: a,b\nWEIGHT_TERMS: a:1.5,b:2\nPAT: (<a/1/0>+|<b/0.5/1>) <?/0/1>\nENDQ"));
    sink.add(std::string("DWEIGHT_TERMS: a:\nPAT: ((<a/1/0>)\n"));
    sink.add(std::string("PAT: </1/0>*"));
}
