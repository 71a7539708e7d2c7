// Answer filter files over outside bytes: any file is read without fault, a filter read
// back judges texts, and written again it reads back to the same bytes. Inputs naming the
// plug-in kind are left out (reading one starts the program it names), and so are those
// naming the calculator, whose start-up would only slow the run. Seeded with files the
// filters' own writer produces.
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "fuzz_support.h"
#include "qvfs/algo/at_l13_dict.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvix/client/vqa/vqa_classifier_filter.h"
#include "qvix/client/vqa/vqa_filter.h"
#include "qvix/client/vqa/vqa_filter_kinds.h"
#include "qvix/client/vqa/vqa_fso_filter.h"
#include "qvix/client/vqa/vqa_lset_filter.h"
#include "qvltk/qvltk_kinds.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/tokenizer_file.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

// Looks for the tag, low byte first, at every offset and not just at the start, since a filter can
// be nested inside a union or an inverse. For example, 0x01020304 is sought as 04 03 02 01. A
// chance match only skips an input, and fewer than 4 bytes never match.
bool names_tag(const uint8_t *data, size_t size, uint32_t tag)
{
    const uint8_t bytes[4] = {static_cast<uint8_t>(tag), static_cast<uint8_t>(tag >> 8),
                              static_cast<uint8_t>(tag >> 16), static_cast<uint8_t>(tag >> 24)};
    for (size_t i = 0; i + 4 <= size; i++)
        if (memcmp(data + i, bytes, 4) == 0)
            return true;
    return false;
}

// The stored form of a filter as bytes, or an empty string when the temporary file or the write
// fails. Callers have to treat empty as "not written".
std::string written(const vqa_filter *filter)
{
    std::string bytes;
    FILE *stream = tmpfile();
    if (stream == nullptr)
        return bytes;
    if (write_vqa_filter(filter, stream) != 0) {
        // Going from writing to reading on one stream needs a repositioning in between, and the
        // read has to start at the first byte anyway.
        rewind(stream);
        char buffer[4096];
        size_t n = 0;
        while ((n = fread(buffer, 1, sizeof buffer, stream)) > 0)
            bytes.append(buffer, n);
    }
    fclose(stream);
    return bytes;
}

vqa_filter *sample_regex(const char *expression, int case_sensitive)
{
    vqa_filter *filter = init_regex_vqa_filter(expression);
    if (filter != nullptr)
        set_case_sensitive_regex_vqa_filter(filter, case_sensitive);
    return filter;
}

// The attribute-set kinds read their tokenizer and phrase matcher through the kinds of the
// word libraries.
// Attribute-combination and list-set filters built from a small list in a scratch folder.
void add_attribute_set_seeds(qv_fuzz::SeedSink &sink)
{
    register_vqa_filter_kinds();
    set_no_dicnum_trace(1);
    // mkdtemp replaces the X's in place, so this has to be a writable array and not a pointer to a
    // literal.
    char folder[] = "/tmp/qvfuzz.XXXXXX";
    if (mkdtemp(folder) == nullptr)
        return;
    const std::string tokenizer = std::string(folder) + "/words.tkzo";
    const std::string list = std::string(folder) + "/list.txt";
    const std::string fillers = std::string(folder) + "/fillers.txt";
    tokenizer_o *tk = charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize("[-_A-Za-z0-9]"));
    // Both builders open the tokenizer by path, so it must be on disk before they run. Without it
    // they are skipped, but the cleanup below still runs.
    const bool saved = tk != nullptr && save_tokenizer_o(tokenizer.c_str(), tk) != 0;
    rm_tokenizer_o(tk, 0);
    FILE *out = fopen(list.c_str(), "wb");
    if (out != nullptr) {
        // The entries overlap on purpose of coverage: "car" is both an entry and an attribute, and
        // "new" is an attribute as well as the first word of "new york".
        fputs("new york:city\nred:car\ncar:car\na:new\n", out);
        fclose(out);
    }
    if ((out = fopen(fillers.c_str(), "wb")) != nullptr) {
        fputs("the\n", out);
        fclose(out);
    }
    if (saved) {
        vqa_filter *combination = init_fso_vqa_filter(list.c_str(), tokenizer.c_str());
        vqa_filter *sets = build_lset_vqa_filter_full(list.c_str(), tokenizer.c_str(), nullptr, fillers.c_str(), 1, 50);
        for (vqa_filter *filter : {combination, sets})
            if (filter != nullptr)
                sink.add(written(filter));
        free_vqa_filter(combination);
        free_vqa_filter(sets);
    }
    // rmdir removes only an empty folder, so the three files go first.
    remove(fillers.c_str());
    remove(list.c_str());
    remove(tokenizer.c_str());
    rmdir(folder);
}

}  // namespace

QV_FUZZ_TARGET(vqa_filter)
{
    qv_fuzz::quiet_errors();
    register_qvfs_kinds();
    register_vqa_filter_kinds();
    // This has to come before read_vqa_filter, because reading is what would start the named
    // program.
    if (names_tag(data, size, T_CMDLINE_PLUGIN_VQA_FILTER) || names_tag(data, size, T_TCALC_VQA_FILTER))
        return 0;
    qv_fuzz::MemFile file(data, size);
    if (file.get() == nullptr)
        return 0;
    vqa_filter *filter = read_vqa_filter(file.get());
    if (filter == nullptr)
        return 0;
    // One engine serves all the texts, so state left by one text is carried into the next. It is
    // freed before the filter that created it.
    void *engine = create_engine_vqa_filter(filter);
    const char *texts[] = {"a", "new york", "New York", "12 + 3", ""};
    for (const char *text : texts) {
        const int answer = should_accept_vqa_filter(filter, text, -1, engine);
        if (answer != 0 && answer != 1)
            abort();
        // A text of fewer than two bytes must be refused by every kind of filter, inverse ones
        // included: "a" and "" both have to give 0, so an inversion may not turn that refusal into
        // an acceptance.
        if (strlen(text) < 2 && answer != 0)
            abort();
    }
    free_engine_vqa_filter(filter, engine);
    // The comparison is between the first and second writing, not with the input, which may hold
    // bytes that the writer would not reproduce.
    const std::string once = written(filter);
    if (!once.empty()) {
        qv_fuzz::MemFile again(reinterpret_cast<const uint8_t *>(once.data()), once.size());
        vqa_filter *copy = read_vqa_filter(again.get());
        // Whatever the writer produced must be readable, so a null copy aborts too. It is tested
        // first, before the copy is written.
        if (copy == nullptr || written(copy) != once)
            abort();
        free_vqa_filter(copy);
    }
    free_vqa_filter(filter);
    return 0;
}

QV_FUZZ_SEEDS(vqa_filter)
{
    // Builds a union of an inverted regex, a generic filter and an intersection, so one seed
    // covers nesting three levels deep. Adding or inverting a filter hands it to its parent, which
    // is why only the outermost one is freed at the end.
    vqa_filter *all = init_union_vqa_filter();
    vqa_filter *both = init_intersection_vqa_filter();
    add_filter_union_vqa_filter(all, init_inverse_vqa_filter(sample_regex("[a-z]+ [a-z]+", 0)));
    add_filter_union_vqa_filter(all, init_generic_vqa_filter());
    add_filter_intersection_vqa_filter(both, sample_regex("[A-Z][a-z]+", 1));
    add_filter_intersection_vqa_filter(both, init_inverse_vqa_filter(init_generic_vqa_filter()));
    add_filter_union_vqa_filter(all, both);
    sink.add(written(all));
    vqa_filter *single = sample_regex("(new|old) [a-z]+", 0);
    sink.add(written(single));
    free_vqa_filter(single);
    free_vqa_filter(all);

    // Classifier filters, in rule and whole-answer mode, alone and inside a union.
    {
        qv_fuzz::StdoutAway quiet;   // the phrase matcher's build reports its progress
        register_qvltk_kinds();
        tokenizer_o *tk = charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize("[A-Za-z0-9]"));
        std::string tokenizer_bytes;
        if (FILE *stream = tmpfile()) {
            if (savef_tokenizer_o(stream, tk) != 0) {
                rewind(stream);
                char buffer[4096];
                size_t n = 0;
                while ((n = fread(buffer, 1, sizeof buffer, stream)) > 0)
                    tokenizer_bytes.append(buffer, n);
            }
            fclose(stream);
        }
        rm_tokenizer_o(tk, 0);
        // The builder takes paths, so the saved tokenizer goes through a temporary file. Both
        // temporary files have to stay in scope until the two builds are done.
        qv_fuzz::TempFile tokenizer(reinterpret_cast<const uint8_t *>(tokenizer_bytes.data()), tokenizer_bytes.size());
        // The third line gives two bracketed pairs for one phrase, and the last has none, so the
        // builder also meets a line of another shape.
        qv_fuzz::TextFile list("new york,[1,2]\ncity,[1,2]\nparis,[3,2];[3,2]\nbad,nonsense\n");
        // The last argument picks the mode: 0 for rules, 1 for the whole answer.
        vqa_filter *rules = build_classifier_vqa_filter(list.path(), tokenizer.path(), 0);
        vqa_filter *whole = build_classifier_vqa_filter(list.path(), tokenizer.path(), 1);
        if (rules != nullptr)
            sink.add(written(rules));
        if (whole != nullptr) {
            // Set before the filter is wrapped, as from then on it belongs to the inverse filter
            // and is freed through the union.
            set_case_sensitive_classifier_vqa_filter(whole, 1);
            vqa_filter *any = init_union_vqa_filter();
            add_filter_union_vqa_filter(any, init_inverse_vqa_filter(whole));
            sink.add(written(any));
            free_vqa_filter(any);
        }
        free_vqa_filter(rules);
    }
    add_attribute_set_seeds(sink);
}
