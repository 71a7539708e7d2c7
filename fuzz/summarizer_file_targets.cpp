// Fuzz target of the summariser's file record: outside bytes read as a record of any version;
// whatever the reader accepts is written again in both layouts and read back. Seeds are the
// writers' records of a summariser with most components and of one with a concept extractor.
#include <cstdio>
#include <string>

#include "fuzz_support.h"
#include "qvtcat/summarizer/summarizer.h"
#include "qvtcat/summarizer/summarizer_file.h"
#include "qvtcat/tests/summarizer_file_fixture.h"
#include "tagger_samples.h"

using qv_fuzz::bytes_written;
using qv_fuzz::MemFile;

namespace {

void start()
{
    qv_fuzz::quiet_errors();
    qv_fuzz::register_tagger_kinds();
    summarizer_fixture::register_kinds();
}

wtagger *seed_tagger()
{
    return qv_fuzz::small_wtagger(true);
}

// A layout that takes the record must give bytes its reader takes back.
void rewrite(const summarizer *s, int32_t version)
{
    // Empty when the layout refused the record (an extractor in version 6).
    const std::string bytes =
        bytes_written([&](FILE *f) { return write_record_summarizer(f, s, version) == 1; });
    if (bytes.empty())
        return;
    qv_fuzz::reread_or_trap(bytes, read_summarizer, [](summarizer *copy, int32_t owner) { rm_summarizer(copy, owner); });
}

}  // namespace

QV_FUZZ_TARGET(summarizer_file)
{
    start();
    MemFile in(data, size);
    if (summarizer *s = read_summarizer(in.get())) {
        rewrite(s, SUMMARIZER_VERSION);
        rewrite(s, SUMMARIZER_OLD_VERSION);
        rm_summarizer(s, s->owner);
    }
    return 0;
}

QV_FUZZ_SEEDS(summarizer_file)
{
    start();
    // Every component but the character map, whose tables would make the seed megabytes
    // long (the map's own target covers its record).
    summarizer_fixture::parts most = summarizer_fixture::every_part();
    most.character_map = false;
    summarizer_fixture::parts extractor;
    extractor.extractor = true;
    extractor.special = true;
    for (const summarizer_fixture::parts &p : {most, extractor}) {
        summarizer *s = summarizer_fixture::make(p, seed_tagger);
        if (s == nullptr)
            continue;
        for (int32_t version : {SUMMARIZER_VERSION, SUMMARIZER_OLD_VERSION})
            if (!(p.extractor && version == SUMMARIZER_OLD_VERSION))
                sink.add(bytes_written([&](FILE *f) { return write_record_summarizer(f, s, version) == 1; }));
        rm_summarizer(s, 0);
    }
}
