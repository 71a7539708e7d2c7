// The concept and numeric members of a term matcher read from outside bytes. Seeds come
// from their writers; whatever a reader accepts must match a text and write itself back
// into bytes it reads again.
#include <string>

#include "fuzz_support.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvtcat/concepts/concepts.h"
#include "qvtcat/concepts/concepts_context.h"
#include "qvtcat/concepts/concepts_engine.h"
#include "qvtcat/tests/concepts_word_list.h"
#include "qvtcat/mcatrules/mcat_concept_matcher.h"
#include "qvtcat/mcatrules/mcat_engine.h"
#include "qvtcat/mcatrules/mcat_numeric_matcher.h"
#include "zade/hash_string.h"

using qv_fuzz::bytes_written;
using qv_fuzz::MemFile;

namespace {

// Both targets run all six texts through whatever matcher they read. The value -1e40 lies beyond
// the range of a float, about 3.4e38, and a NaN compares false with every threshold.
const char *const kTexts[] = {"  42 apples", "0.1", "-1e40", "nan", "John Smith in Paris", ""};

// Kind 0 returns the matcher as its init leaves it; any other kind fills three entries. The caller
// releases the result with rm_mcat_numeric_matcher.
mcat_numeric_matcher *numeric_sample(int kind)
{
    mcat_numeric_matcher *m = init_mcat_numeric_matcher();
    if (m == nullptr || kind == 0)
        return m;
    // The three arrays are parallel: entry 0 is kind 1, threshold 40 and set 1, while entry 2
    // carries the large set number 100000000.
    const int32_t kinds[] = {1, 2, 1};
    const float thresholds[] = {40.0f, 0.1f, -3.5f};
    const int32_t sets[] = {1, 2, 100000000};
    m->kinds = static_cast<int32_t *>(qv_alloc(sizeof kinds));
    m->thresholds = static_cast<float *>(qv_alloc(sizeof thresholds));
    m->entry_sets = static_cast<int32_t *>(qv_alloc(sizeof sets));
    if (m->kinds == nullptr || m->thresholds == nullptr || m->entry_sets == nullptr)
        return m;
    for (int i = 0; i < 3; i++) {
        m->kinds[i] = kinds[i];
        m->thresholds[i] = thresholds[i];
        m->entry_sets[i] = sets[i];
    }
    // The count is raised only after all three arrays are filled, so the early return on a failed
    // allocation never announces entries that are not there.
    m->nb_entries = 3;
    return m;
}

// Kind 0 stays bare; kinds 1 and 2 hold the same names and word list and differ only in
// case_sensitive.
mcat_concept_matcher *concept_sample(int kind)
{
    mcat_concept_matcher *m = init_mcat_concept_matcher();
    if (m == nullptr || kind == 0)
        return m;
    // Eight bytes are two int32 cells, one for each name added below.
    m->name_sets = static_cast<int32_t *>(qv_alloc(8));
    if (m->name_sets == nullptr)
        return m;
    add_elt_hash_string(m->names, "PERSON", 0);
    add_elt_hash_string(m->names, "PLACE", 1);
    // The index is the number given with the name: PERSON was added with 0, so its set is 4, and
    // PLACE with 1, so its set is 0.
    m->name_sets[0] = 4;
    m->name_sets[1] = 0;
    m->nb_names = 2;
    m->case_sensitive = kind == 2 ? 1 : 0;
    static constexpr char kList[] = "[PERSON] John Smith\n[PLACE] Paris\n";
    // The size leaves out the closing NUL: the array has 35 bytes and 34 are passed.
    m->concept_extractor = concepts_word_list::make_extractor(kList, sizeof kList - 1);
    return m;
}

}  // namespace

QV_FUZZ_TARGET(mcat_numeric_matcher)
{
    qv_fuzz::quiet_errors();
    MemFile in(data, size);
    mcat_numeric_matcher *m = read_mcat_numeric_matcher(in.get());
    if (m == nullptr)
        return 0;
    dl_tab *words = init_dl_tab(2), *offsets = init_dl_tab(2);
    d_string *info = init_d_string(16);
    // The same two tables and string serve every text without being cleared here, so each call
    // meets what the one before left in them.
    for (const char *text : kTexts)
        (void)match_string_mcat_numeric_matcher(words, offsets, info, text, m, nullptr);
    free_dl_tab(words);
    free_dl_tab(offsets);
    free_d_string(info);
    // Writing comes after matching, so the bytes also reflect any change that matching made to the
    // matcher.
    const std::string again = bytes_written([&](FILE *f) { return write_mcat_numeric_matcher(f, m) == 1; });
    qv_fuzz::reread_or_trap(again, read_mcat_numeric_matcher, rm_mcat_numeric_matcher);
    rm_mcat_numeric_matcher(m, 0);
    return 0;
}

QV_FUZZ_SEEDS(mcat_numeric_matcher)
{
    qv_fuzz::quiet_errors();
    for (int kind = 0; kind < 2; kind++) {
        mcat_numeric_matcher *m = numeric_sample(kind);
        if (m != nullptr)
            sink.add(bytes_written([&](FILE *f) { return write_mcat_numeric_matcher(f, m) == 1; }));
        rm_mcat_numeric_matcher(m, 0);
    }
}

QV_FUZZ_TARGET(mcat_concept_matcher)
{
    qv_fuzz::quiet_errors();
    MemFile in(data, size);
    mcat_concept_matcher *m = read_mcat_concept_matcher(in.get());
    if (m == nullptr)
        return 0;
    // The engine lives on the stack with its other members zeroed. Only the four objects set here
    // are made for it, and each is released by hand after the last text.
    mcat_engine engine{};
    engine.concept_result = init_concepts_result(nullptr);
    engine.concept_options = init_concepts_context();
    engine.concept_defaults = init_concepts_context();
    engine.concept_engine = init_concepts_engine();
    dl_tab *spans = init_dl_tab(2);
    d_string *info = init_d_string(16);
    for (const char *text : kTexts)
        (void)match_string_mcat_concept_matcher(spans, info, text, m, &engine, 0, nullptr);
    free_dl_tab(spans);
    free_d_string(info);
    rm_concepts_result(engine.concept_result, 0);
    rm_concepts_context(engine.concept_options, 0);
    rm_concepts_context(engine.concept_defaults, 0);
    rm_concepts_engine(engine.concept_engine, 0);
    const std::string again = bytes_written([&](FILE *f) { return write_mcat_concept_matcher(f, m) == 1; });
    // The bytes in again must outlive this file, which is why they are held in a named string
    // declared before it.
    MemFile back(reinterpret_cast<const uint8_t *>(again.data()), again.size());
    mcat_concept_matcher *copy = read_mcat_concept_matcher(back.get());
    if (copy == nullptr)
        __builtin_trap();
    rm_mcat_concept_matcher(copy, 0);
    rm_mcat_concept_matcher(m, 0);
    return 0;
}

QV_FUZZ_SEEDS(mcat_concept_matcher)
{
    qv_fuzz::quiet_errors();
    // Three kinds with two writers give up to six seeds: each matcher is written once in full and
    // once by the ignore_concepts writer.
    for (int kind = 0; kind < 3; kind++) {
        mcat_concept_matcher *m = concept_sample(kind);
        if (m == nullptr)
            continue;
        sink.add(bytes_written([&](FILE *f) { return write_mcat_concept_matcher(f, m) == 1; }));
        sink.add(bytes_written([&](FILE *f) { return write_mcat_concept_matcher_ignore_concepts(f, m) == 1; }));
        rm_mcat_concept_matcher(m, 0);
    }
}
