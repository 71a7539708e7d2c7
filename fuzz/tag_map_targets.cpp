// The tag map's stored record over outside bytes: whatever it accepts answers queries
// without leaving its automaton.
#include <cstdio>
#include <string>

#include "fuzz_support.h"
#include "qvfs/algo/at_l13_dict.h"
#include "qvtag/hntagger/tag_map.h"

namespace {

// A map of a few keys built from text, for the seeds.
tag_map *sample_map()
{
    const std::string codes = "A,10003\nB,5\nZ,0\n";
    const std::string mapping = "a,A\nabc,B\nthe,Z\nthemes,A\n";
    qv_fuzz::TempFile code_file(reinterpret_cast<const uint8_t *>(codes.data()), codes.size());
    qv_fuzz::TempFile mapping_file(reinterpret_cast<const uint8_t *>(mapping.data()), mapping.size());
    set_no_dicnum_trace(1);
    return build_tag_map(mapping_file.path(), code_file.path());
}

}   // namespace

QV_FUZZ_TARGET(tag_map)
{
    qv_fuzz::MemFile in(data, size);
    tag_map *map = read_tag_map(in.get());
    if (map != nullptr) {
        int32_t code = 0;
        for (const char *text : {"abcd", "ab", "x", "", "themes", "\xff\x01z"})
            map_tag(&code, text, map);
        // The input itself as a query, cut at its first NUL.
        const std::string text(reinterpret_cast<const char *>(data), size);
        map_tag(&code, text.c_str(), map);
    }
    rm_tag_map(map, 0);
    return 0;
}

QV_FUZZ_SEEDS(tag_map)
{
    tag_map *map = sample_map();
    if (map == nullptr)
        return;
    sink.add(qv_fuzz::bytes_written([&](FILE *f) { return write_tag_map(f, map) == 1; }));
    rm_tag_map(map, 0);
}
