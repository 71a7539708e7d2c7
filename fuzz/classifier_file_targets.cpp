// Fuzz targets of the classifier shell and the compound dictionary: classifier records of
// every kind, their images mapped from a file, compound dictionary records, and the text
// sources the builders read. Seeds come from the writers over small built classifiers;
// whatever a reader accepts must answer every look-up without leaving its bytes.
#include <cstdio>
#include <string>

#include "fuzz_support.h"
#include "qvcl/classifier.h"
#include "qvcl/compound_dict.h"
#include "qvcl/huf_hash_string.h"
#include "qvfs/algo/at_l13_dict.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"

using qv_fuzz::bytes_written;
using qv_fuzz::MemFile;

namespace {

// Pairs a source text with the builder that understands it. The builder is a plain function
// pointer, so the lambdas in the table capture nothing and fix their separators and flags
// themselves.
struct SourceKind {
    const char *text;
    classifier *(*build)(const char *path);
};

// The position of a row is also the selector value in classifier_source: with which equal to 3,
// the percentage builder runs. Reordering rows therefore changes the meaning of stored inputs,
// while a row added at the end is picked up through std::size. Several texts hold abcdefghijk and
// abcdefXYijk, which share their first six letters and last three, so look-ups must tell apart
// long keys that differ only in the middle.
const SourceKind kSources[] = {
    {"apple,red\nbanana,yellow, long\nabcdefghijk,one\nabcdefXYijk,two\nempty,\n",
     [](const char *p) { return build_classifier_with_strings(p, '/', ',', 0); }},
    {"a/b/c,abc\nb,bee\nx\\cy/z,3\n", [](const char *p) { return build_classifier_with_strings(p, '/', ',', 1); }},
    {"abcdefghijk/x,1\nabcdefXYiZZ,2\n", [](const char *p) { return build_classifier_with_exact_strings(p, '/', ',', 1); }},
    {"word,5-120,3-40\nother,1-10\nnone\n", [](const char *p) { return build_classifier_with_percentages(p, '/', ','); }},
    {"k,0\nlarge,123456\nabcdefghijk,7\nabcdefXYijk,9\n", build_classifier_compounds4},
    {"new york,5\nlos angeles,7\nsingle,3\n", [](const char *p) { return build_classifier_compounds2(p, ' ', ','); }},
    {"abc,4\nabd,9\nx,0\n", [](const char *p) { return build_classifier_charsequ(p, ','); }},
    {"http://www.a.com/docs,docs\nhttp://www.a.com,site\n", [](const char *p) { return build_url_classifier(p, ',', 0); }},
};

// Registers the kinds before anything is read or built, and turns off messages and traces. Each
// target calls it on every input, so it must tolerate being repeated.
void prepare()
{
    qv_fuzz::quiet_errors();
    register_qvfs_kinds();
    set_trace_build_classifier(0);
    set_no_dicnum_trace(1);
}

// The builders take a path, so the text goes through a temporary file that lasts until this
// function returns. strlen leaves the closing NUL out of the file. The result may be null, and the
// caller owns it.
classifier *built(const SourceKind &kind)
{
    qv_fuzz::TempFile file(reinterpret_cast<const uint8_t *>(kind.text), strlen(kind.text));
    return kind.build(file.path());
}

// Runs the same look-ups on a classifier whatever its kind, so a call also meets kinds it was not
// meant for. The keys cover entries from several source texts, an empty key and a likely miss. The
// output buffers and the engine are shared between calls, and results are ignored, since only
// memory behaviour is under test.
void use_classifier(const classifier *cl)
{
    d_string *info = init_d_string(8), *prefix = init_d_string(8);
    dl_tab *pairs = init_dl_tab(4), *words = init_dl_tab(4), *chars = init_dl_tab(4);
    classifier_engine *engine = init_classifier_engine();
    for (const char *key : {"apple", "abcdefXYijk", "word", "new york", "abc", "a/b/c", "", "zz"}) {
        (void)lookup_entry_classifier(key, ' ', cl);
        (void)lookup_string_entry_classifier(info, key, '/', cl, engine);
        (void)lookup_percent_entry_classifier(pairs, ',', key, ',', cl, nullptr);
    }
    // The path holds the stored key a/b/c in its middle and the part b twice, so a pattern can
    // match away from the start and more than once. The URL that follows extends both stored
    // addresses, giving the longest-match search two candidates.
    for (int mode = 0; mode < 4; mode++)
        (void)match_pattern_with_string_classifier(words, chars, info, "q/a/b/c/b", '/', cl, mode, 1, engine);
    (void)longest_url_classifier(prefix, info, "http://www.a.com/docs/x", cl, nullptr);
    rm_classifier_engine(engine, 0);
    free_d_string(info);
    free_d_string(prefix);
    free_dl_tab(pairs);
    free_dl_tab(words);
    free_dl_tab(chars);
}

}  // namespace

QV_FUZZ_TARGET(classifier_record)
{
    prepare();
    MemFile in(data, size);
    if (classifier *cl = read_classifier(in.get())) {
        use_classifier(cl);
        rm_classifier(cl, 0);
    }
    return 0;
}

QV_FUZZ_SEEDS(classifier_record)
{
    prepare();
    // Gives one seed for each row of kSources. A row that fails to build adds nothing and does not
    // stop the others.
    for (const SourceKind &kind : kSources) {
        classifier *cl = built(kind);
        if (cl != nullptr)
            sink.add(bytes_written([&](FILE *f) { return write_classifier(f, cl) == 1; }));
        rm_classifier(cl, 0);
    }
}

// Images written straight to a file, so every stored pointer is a file offset.
QV_FUZZ_TARGET(classifier_mapped)
{
    prepare();
    return qv_fuzz::read_mapped_image(data, size, 1, [](unsigned, void *map, const image_extent *extent) {
        if (classifier *cl = offset_pointers_classifier(static_cast<const classifier *>(map), extent)) {
            use_classifier(cl);
            rm_classifier(cl, 0);
        }
    });
}

QV_FUZZ_SEEDS(classifier_mapped)
{
    prepare();
    for (const SourceKind &kind : kSources) {
        classifier *cl = built(kind);
        // The leading selector byte matches what read_mapped_image expects in front of the image.
        // Here a nonzero return from the writer means success, unlike the record writer, which
        // must return 1.
        if (cl != nullptr)
            sink.add(qv_fuzz::selected(0, bytes_written([&](FILE *f) { return serialize_to_file_classifier(f, cl) != 0; })));
        rm_classifier(cl, 0);
    }
}

QV_FUZZ_TARGET(hash_compounds)
{
    prepare();
    MemFile in(data, size);
    if (hash_compounds *d = read_hash_compounds(in.get())) {
        // The key with two spaces has an empty part between the separators, and the empty key has
        // no text to split at all.
        for (const char *key : {"new york", "los angeles", "single", "new  york", ""})
            (void)in_hash_compounds(key, d, ' ');
        rm_hash_compounds(d, 0);
    }
    return 0;
}

QV_FUZZ_SEEDS(hash_compounds)
{
    prepare();
    classifier *cl = built(kSources[4]);
    if (cl != nullptr && cl->compounds != nullptr)
        sink.add(bytes_written([&](FILE *f) { return write_hash_compounds(f, cl->compounds) == 1; }));
    rm_classifier(cl, 0);
}

// Source texts: the first byte chooses the builder; any text builds or fails cleanly.
QV_FUZZ_TARGET(classifier_source)
{
    prepare();
    qv_fuzz::Selected s;
    // Input that yields no selection is dropped. Otherwise which is below the number of rows and
    // can index kSources directly.
    if (!qv_fuzz::select_reader(data, size, std::size(kSources), &s))
        return 0;
    // The file object stays in scope until the classifier has been used and released, so its path
    // remains valid throughout.
    qv_fuzz::TempFile file(s.data, s.size);
    if (classifier *cl = kSources[s.which].build(file.path())) {
        use_classifier(cl);
        rm_classifier(cl, 0);
    }
    return 0;
}

QV_FUZZ_SEEDS(classifier_source)
{
    // Each text starts out with its own builder's number; a mutation of that one byte hands the
    // text to a different builder.
    for (unsigned i = 0; i < std::size(kSources); i++)
        sink.add(qv_fuzz::selected(i, kSources[i].text));
}
