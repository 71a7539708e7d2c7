// Fuzz target of the summariser's file record: outside bytes read as a record of any version;
// whatever the reader accepts is written again in both layouts and read back. Seeds are the
// writers' records of a summariser with most components and of one with a concept extractor,
// and the older layouts of versions 1 to 5 put together from the components' own records.
#include <cstdio>
#include <string>

#include "fuzz_support.h"
#include "qvcl/classifier.h"
#include "qvcl/clmatcher.h"
#include "qvstd/binio.h"
#include "qvtag/wtagger/wtagger.h"
#include "qvtcat/summarizer/summarizer.h"
#include "qvtcat/summarizer/summarizer_file.h"
#include "qvtcat/tests/summarizer_file_fixture.h"
#include "qvtkzo/tokenizer_o.h"
#include "qvuni/u_tokenizer.h"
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

std::string word(int32_t value)
{
    return bytes_written([&](FILE *f) { return qv_write_int32_t(f, value) == 1; });
}

// Versions 1 to 5 have no writer: their records are built from the components' own.
void add_older_layouts(qv_fuzz::SeedSink &sink, const summarizer *s)
{
    const std::string absent = word(SUMMARIZER_ABSENT);
    const std::string tokenizer = bytes_written([&](FILE *f) { return write_tokenizer_o(s->tokenizer, f) == 1; });
    const std::string matcher = bytes_written([&](FILE *f) { return write_clmatcher(f, s->concept_matcher) == 1; });
    const std::string tagger = bytes_written([&](FILE *f) { return write_wtagger(f, s->word_tagger) == 1; });
    const std::string special = word(SUMMARIZER_MATCHER_TAG) +
                                bytes_written([&](FILE *f) { return write_clmatcher(f, s->special_matcher) == 1; });
    const std::string abbreviations = word(SUMMARIZER_CLASSIFIER_TAG) +
                                      bytes_written([&](FILE *f) { return write_classifier(f, s->abbreviations) == 1; });
    const std::string segmenter =
        word(s->u_tokenizer->type) +
        bytes_written([&](FILE *f) { return s->u_tokenizer->slots.write(f, s->u_tokenizer) == 1; });
    const std::string first = word(SUMMARIZER_CLASSIFIER_TAG) +
                              bytes_written([&](FILE *f) { return write_classifier(f, s->first_mention) == 1; });
    auto head = [&](int32_t version) { return word(SUMMARIZER_TYPE) + word(version) + tokenizer + matcher; };
    const std::string tagged_tagger = word(SUMMARIZER_WTAGGER_TAG) + tagger;
    sink.add(head(1) + tagger);
    sink.add(head(2) + tagger + abbreviations);
    sink.add(head(3) + tagged_tagger + abbreviations);
    sink.add(head(4) + tagged_tagger + absent + segmenter + absent);
    sink.add(head(5) + special + tagged_tagger + abbreviations + segmenter + absent + first);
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
        if (!p.extractor)
            add_older_layouts(sink, s);
        rm_summarizer(s, 0);
    }
}
