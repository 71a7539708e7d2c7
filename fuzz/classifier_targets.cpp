// Fuzz targets of the classifier dictionaries: the Huffman-hashed dictionary and the
// pattern matcher as records and as mapped images, and the pattern source text. Seeds come
// from the writers over small built objects; whatever a reader accepts must answer look-ups
// and matches without leaving its bytes.
#include <cstdio>
#include <string>

#include "fuzz_support.h"
#include "qvcl/hash_match.h"
#include "qvcl/huf_hash_string.h"
#include "qvstd/dl_tab.h"

using qv_fuzz::bytes_written;
using qv_fuzz::MemFile;

namespace {

// One matcher source covers several shapes: b is listed twice (2 and 9), two keys differ only in
// their middle letters (gh against XY), one key holds the escape \c, and the last line has no
// comma and so no value. use_dictionary looks some of these up by name, so change both together.
const char kPatterns[] = "a/b/c,1\nb,2\none\\ctwo/three,300\nabcdefghijk/z,4\nabcdefXYijk/z,5\nb,9\nlonely\n";

// Matching splits on '/', so the last three texts give edge pieces: nothing at all, a lone
// separator, and a doubled one with an empty piece between two b's.
const char *const kTexts[] = {"a/b/c", "x/one,two/three/b", "abcdefghijk/z", "", "/", "b//b"};

// The temporary file lives only until this returns, so build must have read all it needs from the
// path by then. The caller owns the result, which is null when the build refuses the source.
template <class Build>
auto built_from(const std::string &source, Build build)
{
    set_trace_build_classifier(0);
    qv_fuzz::TempFile file(reinterpret_cast<const uint8_t *>(source.data()), source.size());
    return build(file.path());
}

// Answers are dropped, since the point is that each look-up stays in bounds. The keys mix entries
// of kPatterns with the empty string and zz, which kPatterns lacks, so both hits and misses are
// walked.
void use_dictionary(const huf_hash_string *d)
{
    for (const char *key : {"a/b/c", "b", "one,two/three", "abcdefXYijk/z", "", "zz"}) {
        (void)in_huf_hash_string(key, nullptr, d);
        (void)get_bv_pos(nullptr, key, d);
    }
}

// The three tables serve all 24 calls (six texts in four modes), so each match starts with tables
// the previous one has used. The last argument is the low bit of mode: 0, 1, 0, 1 for modes 0 to
// 3.
void use_matcher(const hash_match *m)
{
    dl_tab *wb = init_dl_tab(4), *cb = init_dl_tab(4), *en = init_dl_tab(2);
    for (const char *text : kTexts)
        for (int mode = 0; mode < 4; mode++) {
            // The matcher takes a writable pointer, so each call gets a fresh copy; a change made
            // in one mode must not reach the next or the shared literals.
            std::string buffer = text;
            (void)match_pattern_hash_match(wb, cb, en, buffer.data(), '/', m, mode, mode & 1);
        }
    (void)is_pref_hash_match("a", m);
    (void)is_cross_hash_match("a/b", m);
    free_dl_tab(wb);
    free_dl_tab(cb);
    free_dl_tab(en);
}

}  // namespace

QV_FUZZ_TARGET(huf_hash_string)
{
    qv_fuzz::quiet_errors();
    MemFile in(data, size);
    if (huf_hash_string *d = read_huf_hash_string(in.get())) {
        use_dictionary(d);
        rm_huf_hash_string(d, 0);
    }
    return 0;
}

QV_FUZZ_SEEDS(huf_hash_string)
{
    // One seed for each thinning value, so the reader starts from both forms of the record.
    for (uint32_t thinning : {0u, 1u}) {
        huf_hash_string *d = built_from(kPatterns, [&](const char *path) {
            return build_from_file_huf_hash_string(path, ',', 0, 1, thinning, nullptr);
        });
        sink.add(bytes_written([&](FILE *f) { return write_huf_hash_string(f, d) == 1; }));
        rm_huf_hash_string(d, 0);
    }
}

QV_FUZZ_TARGET(hash_match)
{
    qv_fuzz::quiet_errors();
    MemFile in(data, size);
    if (hash_match *m = read_hash_match(in.get())) {
        use_matcher(m);
        rm_hash_match(m, 0);
    }
    return 0;
}

QV_FUZZ_SEEDS(hash_match)
{
    hash_match *m = built_from(kPatterns, [](const char *path) {
        return build_from_file_hash_match(path, ',', '/', 0, 1, 1, nullptr);
    });
    sink.add(bytes_written([&](FILE *f) { return write_hash_match(f, m) == 1; }));
    rm_hash_match(m, 0);
}

// Selector 0: a dictionary image, 1: a matcher image (both written to a file at offset 0).
QV_FUZZ_TARGET(classifier_image)
{
    qv_fuzz::quiet_errors();
    // The 2 is the number of selectors, matching the two branches below; a third image kind needs
    // both changed.
    return qv_fuzz::read_mapped_image(data, size, 2, [](unsigned which, void *map, const image_extent *extent) {
        if (which == 0) {
            if (huf_hash_string *d = offset_pointers_huf_hash_string(static_cast<const huf_hash_string *>(map), extent)) {
                use_dictionary(d);
                rm_huf_hash_string(d, 0);
            }
        } else if (hash_match *m = offset_pointers_hash_match(static_cast<const hash_match *>(map), extent)) {
            use_matcher(m);
            rm_hash_match(m, 0);
        }
    });
}

QV_FUZZ_SEEDS(classifier_image)
{
    hash_match *m = built_from(kPatterns, [](const char *path) {
        return build_from_file_hash_match(path, ',', '/', 0, 1, 1, nullptr);
    });
    // The dictionary image is taken from the matcher's own dict, so one build gives both seeds and
    // dict is not released separately.
    sink.add(qv_fuzz::selected(0, bytes_written([&](FILE *f) { return serialize_to_file_huf_hash_string(f, m->dict) != 0; })));
    sink.add(qv_fuzz::selected(1, bytes_written([&](FILE *f) { return serialize_to_file_hash_match(f, m) != 0; })));
    rm_hash_match(m, 0);
}

// Pattern source text: any bytes build a matcher or fail cleanly.
QV_FUZZ_TARGET(hash_match_source)
{
    qv_fuzz::quiet_errors();
    hash_match *m = built_from(qv_fuzz::text_of(data, size), [](const char *path) {
        return build_from_file_hash_match(path, ',', '/', 0, 1, 1, nullptr);
    });
    // Unlike the seeds, the source here is arbitrary, so a null matcher is an ordinary outcome.
    if (m != nullptr) {
        use_matcher(m);
        rm_hash_match(m, 0);
    }
    return 0;
}

QV_FUZZ_SEEDS(hash_match_source)
{
    sink.add(kPatterns);
    // A blank line, a key that is nothing but the escape, and a key that is nothing but the
    // separator.
    sink.add("x,1\n\n\\c,2\n/,3\n");
}
