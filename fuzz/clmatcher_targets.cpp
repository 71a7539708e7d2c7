// Fuzz targets of the phrase matchers: the clmatcher record (".cm" body), its memory image,
// the phrase list it is built from, and the topic matcher's record and source text. Seeds
// come from the writers and small lists; whatever a reader accepts must match, look up and
// replace without leaving its bytes.
#include <cstdio>
#include <string>

#include "fuzz_support.h"
#include "qvcl/clmatcher.h"
#include "qvcl/huf_hash_string.h"
#include "qvcl/qvcl_kinds.h"
#include "qvcl/topic_matcher.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/mem_image.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/tokenizer_o.h"

using qv_fuzz::bytes_written;
using qv_fuzz::MemFile;

namespace {

// The phrases nest (new york inside new york city), one holds a comma inside quotes, and the infos
// include a stray quote, an empty value and one with '|', the same character use_matcher passes to
// the info look-up.
const char kList[] = "new york,NY\nnew york city,NYC\n\"big, apple\",NYC\"x\nyork,Y|O|\nempty,\n";
// Besides nested phrases, "jump over the" ends in a word of the stop list that topics writes, and
// the sample text "jump the boat" has that word too.
const char kTopics[] = "new york,place/ny\nnew york city,place/nyc\njump over the,sport\nyork,uk\nboat,b\n";
const char *const kTexts[] = {"new york city", "a big, apple in york", "", "york york york", "jump the boat"};

// Called first wherever a matcher is built or read, so it runs again for every input and its steps
// must bear repeating. The two seed functions that only add text do without it.
void start()
{
    qv_fuzz::quiet_errors();
    register_qvcl_kinds();
    set_trace_build_classifier(0);
}

// A letters tokenizer with the caller's use taken.
tokenizer_o *letters()
{
    // The added use belongs to the caller, who gives it back with rm_tokenizer_o after releasing
    // the matchers built on it. It keeps the tokenizer alive across several builds, as in the
    // loops over offsets.
    tokenizer_o *tk = charset_tkize_to_tokenizer_o(create_utf8_charset_tkize());
    if (tk != nullptr)
        add_count_tokenizer_o(tk);
    return tk;
}

// The build's message is thrown away: a refused list is reported by the null return alone. The
// tokenizer is still the caller's to release.
clmatcher *list_matcher(const std::string &list, tokenizer_o *tk)
{
    qv_fuzz::TempFile file(reinterpret_cast<const uint8_t *>(list.data()), list.size());
    d_string *message = init_d_string(64);
    clmatcher *cm = build_synonym_list(file.path(), 1, tk, message);
    free_d_string(message);
    return cm;
}

// Makes 20 matches, five texts in four modes, plus a look-up and a replacement for each text. The
// tables and strings are shared throughout, and words also serves the replacement, so leftovers
// from one call meet the next.
void use_matcher(const clmatcher *cm)
{
    dl_tab *words = init_dl_tab(4), *chars = init_dl_tab(4);
    d_string *infos = init_d_string(16), *out = init_d_string(16);
    for (const char *text : kTexts) {
        for (int mode = 0; mode < 4; mode++)
            (void)match_string_clmatcher(words, chars, infos, text, mode, cm);
        (void)get_info_lookup_clmatcher(infos, text, cm, '|');
        (void)replace_synonyms_in_text(cm, text, out, words, 0, nullptr, nullptr);
    }
    free_dl_tab(words);
    free_dl_tab(chars);
    free_d_string(infos);
    free_d_string(out);
}

aclmatcher *topics(const std::string &source, tokenizer_o *tk, int offsets)
{
    qv_fuzz::TempFile file(reinterpret_cast<const uint8_t *>(source.data()), source.size());
    const char stop[] = "the\nof\n";
    // The size drops the literal's closing NUL, giving 7 bytes of 8, so the stop list holds just
    // its two lines.
    qv_fuzz::TempFile stop_list(reinterpret_cast<const uint8_t *>(stop), sizeof stop - 1);
    return build_from_file_aclmatcher(file.path(), tk, stop_list.path(), nullptr, offsets);
}

// The matcher is const and the engine is passed beside it; one engine and one result serve all
// five texts, so a search must cope with what the last one left.
void use_topics(const aclmatcher *m)
{
    aclmatcher_engine *engine = init_aclmatcher_engine();
    aclm_result *result = init_aclm_result(4);
    for (const char *text : kTexts)
        (void)afind_aclmatcher(result, text, m, engine, 5, nullptr, nullptr);
    rm_aclm_result(result, 0);
    rm_aclmatcher_engine(engine, 0);
}

}  // namespace

QV_FUZZ_TARGET(clmatcher)
{
    start();
    MemFile in(data, size);
    if (clmatcher *cm = read_clmatcher(in.get())) {
        use_matcher(cm);
        // A record that was read is released with the owner value it carries. Matchers built from
        // a list pass 0 and relocated images pass -1, so the three calls are not interchangeable.
        rm_clmatcher(cm, cm->owner);
    }
    return 0;
}

QV_FUZZ_SEEDS(clmatcher)
{
    start();
    tokenizer_o *tk = letters();
    clmatcher *cm = list_matcher(kList, tk);
    sink.add(bytes_written([&](FILE *f) { return write_clmatcher(f, cm) == 1; }));
    // The same matcher without its tokenizer, so the reader is seeded with both forms of the
    // record.
    sink.add(bytes_written([&](FILE *f) { return write_clmatcher_without_tkzo(f, cm) == 1; }));
    // The matcher goes before the tokenizer it was built with.
    rm_clmatcher(cm, 0);
    rm_tokenizer_o(tk, 0);
}

QV_FUZZ_TARGET(clmatcher_image)
{
    start();
    // With a count of 1 there is a single image kind, so the callback ignores the selector; the
    // seeds still carry that byte, as a zero.
    return qv_fuzz::read_mapped_image(data, size, 1, [](unsigned, const void *map, const image_extent *extent) {
        if (clmatcher *cm = offset_pointers_clmatcher(map, extent)) {
            use_matcher(cm);
            rm_clmatcher(cm, -1);
        }
    });
}

QV_FUZZ_SEEDS(clmatcher_image)
{
    start();
    tokenizer_o *tk = letters();
    clmatcher *cm = list_matcher(kList, tk);
    // The selector byte, then the image as a file holds it (places as offsets).
    sink.add(std::string(1, '\0') + bytes_written([&](FILE *f) { return serialize_to_file_clmatcher(f, cm) > 0; }));
    rm_clmatcher(cm, 0);
    rm_tokenizer_o(tk, 0);
}

QV_FUZZ_TARGET(synonym_list)
{
    start();
    tokenizer_o *tk = letters();
    if (clmatcher *cm = list_matcher(qv_fuzz::text_of(data, size), tk)) {
        use_matcher(cm);
        rm_clmatcher(cm, 0);
    }
    rm_tokenizer_o(tk, 0);
    return 0;
}

QV_FUZZ_SEEDS(synonym_list)
{
    sink.add(kList);
    // Covers a doubled quote inside quotes, quotes that are never closed, tabs where a comma would
    // be, and a line holding only a comma.
    sink.add("\"a\"\"b\",\"c\nx\ty\n,\n\"\n");
}

QV_FUZZ_TARGET(topic_matcher)
{
    start();
    MemFile in(data, size);
    if (aclmatcher *m = read_aclmatcher(in.get())) {
        use_topics(m);
        rm_aclmatcher(m, m->owner);
    }
    return 0;
}

QV_FUZZ_SEEDS(topic_matcher)
{
    start();
    tokenizer_o *tk = letters();
    // One record for each offsets setting; both builds use the one tokenizer, released after the
    // loop.
    for (int offsets : {0, 1}) {
        aclmatcher *m = topics(kTopics, tk, offsets);
        sink.add(bytes_written([&](FILE *f) { return write_aclmatcher(f, m) == 1; }));
        rm_aclmatcher(m, 0);
    }
    rm_tokenizer_o(tk, 0);
}

QV_FUZZ_TARGET(topic_matcher_source)
{
    start();
    tokenizer_o *tk = letters();
    // The same bytes are built both ways, and either build may refuse them without stopping the
    // other.
    for (int offsets : {0, 1})
        if (aclmatcher *m = topics(qv_fuzz::text_of(data, size), tk, offsets)) {
            use_topics(m);
            rm_aclmatcher(m, 0);
        }
    rm_tokenizer_o(tk, 0);
    return 0;
}

QV_FUZZ_SEEDS(topic_matcher_source)
{
    sink.add(kTopics);
    // An empty phrase, a phrase starting with "fn=", a value with an empty piece between two bars,
    // a blank line and a quoted phrase.
    sink.add("a,b\n,x\nfn=a,b\nx y,&|z||w\n\n\"q\",r\n");
}
