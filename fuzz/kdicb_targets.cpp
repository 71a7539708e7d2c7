// Readers of the Korean dictionary builder's lists: stem pairs ("form,stem entry" UTF-16
// lines) through the code numbering, and sorted coded-form lines through the filter.
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz_support.h"
#include "qvcjk/korean/k_mdic_build.h"

using qv_fuzz::MemFile;
using qv_fuzz::utf16_high_first;

QV_FUZZ_TARGET(k_stem_pairs)
{
    MemFile pairs(data, size);
    FILE *sink = fopen("/dev/null", "w");
    if (sink != nullptr) {
        int32_t counter = 0;
        build_decompose_k_utkzo(sink, sink, pairs.get(), &counter);
        fclose(sink);
    }
    return 0;
}

QV_FUZZ_TARGET(k_coded_forms)
{
    MemFile sorted(data, size);
    FILE *sink = fopen("/dev/null", "w");
    if (sink != nullptr) {
        uniq_first_field_k_mdic(sink, sorted.get());
        fclose(sink);
    }
    return 0;
}

QV_FUZZ_SEEDS(k_stem_pairs)
{
    sink.add(utf16_high_first(u"가,가다\n가고,가다\n나아,낫다 IR1\n"));
    sink.add(utf16_high_first(u"\uFEFF먹습니다,먹다\r\n,\n갔어,가다 IR8\n"));
}

QV_FUZZ_SEEDS(k_coded_forms)
{
    sink.add("abc,12\nabc,3\nabd,4\n");
    sink.add("ab,1\nabc,2\nabc,2\ny,5");
}
