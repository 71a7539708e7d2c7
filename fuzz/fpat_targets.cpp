// Readers of the phrase matcher: its records of every layout, its information tables (stored
// and built from entry files) and its memory images mapped from a file. What is read is
// written back, dumped and asked for information, so a part whose counts lie would show.
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "qvfs/repr/at_dir_13.h"
#include "qvfs/repr/at_dir_13_fso.h"
#include "qvfs/repr/at_l13.h"
#include "qvfs/algo/at_l13_dict.h"
#include "qvfs/repr/at_l13_fso.h"
#include "qvfs/core/fso.h"
#include "qvfs/repr/tr_d143.h"
#include "qvfs/repr/tr_d143_fso.h"
#include "qvltk/fpat.h"
#include "qvltk/fpat_build.h"
#include "qvltk/fpat_info.h"
#include "qvltk/fpat_match_fgram.h"
#include "qvltk/fpat_result.h"
#include "qvltk/fpat_serialized.h"
#include "qvltk/qvltk_kinds.h"
#include "qvmemd/mem.h"
#include "qvstd/common_options.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/tokenizer_o.h"

using qv_fuzz::bytes_written;
using qv_fuzz::MemFile;
using qv_fuzz::selected;
using qv_fuzz::Selected;
using qv_fuzz::select_reader;
using qv_fuzz::SeedSink;
using qv_fuzz::TempFile;

namespace {

const std::vector<std::string> kWords = {"he", "she", "his", "hers"};

// Builds the list automaton of the words by way of a stack. The result belongs to the caller, who
// frees it with free_at_l13; it is null when the stack or the conversion fails.
at_l13 *dictionary(const std::vector<std::string> &words)
{
    at_l13_stack *stack = init_at_l13_stack();
    if (stack == nullptr)
        return nullptr;
    for (const std::string &w : words)
        add_word_at_l13_stack(stack, w.c_str(), 1, 0);
    at_l13 *a = at_l13_stack_to_at_l13(stack);
    // The extra count protects the automaton while the stack is removed, so that a release made
    // there cannot be the last one. It is taken back afterwards without freeing, which leaves the
    // caller the count the conversion gave.
    if (a != nullptr)
        a->count++;
    rm_at_l13_stack(stack, 0);
    if (a != nullptr)
        a->count--;
    return a;
}

// Goes from words to list automaton to direct automaton to fso. Each step runs only if the one
// before gave a result, so a failure anywhere comes out as null.
fso *direct_automaton(const std::vector<std::string> &words)
{
    at_l13 *a = dictionary(words);
    at_dir_13 *d = a != nullptr ? at_l13_to_at_dir_13(a, nullptr, 0) : nullptr;
    free_at_l13(a);
    fso *f = d != nullptr ? at_dir_13_to_fsobject(d) : nullptr;
    // Counts the one holder the object is about to get, the matcher that stores it.
    if (f != nullptr)
        f->count = 1;
    return f;
}

fso *number_transducer(const std::vector<std::string> &words)
{
    at_l13 *a = dictionary(words);
    // order_fso_tr_d143 takes an fso, so the list automaton is wrapped for that call only.
    // Afterwards the wrapper goes by free_fso_surface and the automaton by free_at_l13; freeing
    // the wrapper with its contents would release the automaton twice.
    fso *wrapped = a != nullptr ? at_l13_to_fsobject(a) : nullptr;
    tr_d143 *tr = wrapped != nullptr ? order_fso_tr_d143(wrapped, nullptr, 0) : nullptr;
    if (wrapped != nullptr)
        free_fso_surface(&wrapped);
    free_at_l13(a);
    fso *f = tr != nullptr ? tr_d143_to_fsobject(tr) : nullptr;
    if (f != nullptr)
        f->count = 1;
    return f;
}

// The words come by value, so the caller's list stays as it is: "hers" becomes "sreh" in the copy
// only. Assigning a string from its own reverse iterators works because std::string builds a
// temporary first.
std::vector<std::string> reversed(std::vector<std::string> words)
{
    for (std::string &w : words)
        w.assign(w.rbegin(), w.rend());
    return words;
}

// "he" has an empty information and "his", though in kWords, has no line at all, so tables built
// from this hold both cases.
const char kEntries[] = "she,pronoun\nhers,possessive\nhe,\n";

// A matcher with a failure table, an information table, a tokenizer and char_words.
fpat *sample_matcher()
{
    fpat *m = init_fpat();
    m->forward = direct_automaton(kWords);
    m->reversed = number_transducer(reversed(kWords));
    // The failure values are just the pattern 0, 1, 2, 0, 1, 2, 0, 1, not links computed from the
    // automaton. The seeds only write this matcher and never search with it.
    m->fail_count = 8;
    m->fail = init_dl_tab(m->fail_count);
    for (uint32_t i = 0; i < m->fail_count; i++)
        set_at_dl_tab(m->fail, i, static_cast<int32_t>(i % 3));
    // The information table is built against the words in reading order, unlike m->reversed. This
    // transducer serves the build alone and is removed after it.
    fso *numbers = number_transducer(kWords);
    TempFile entries(reinterpret_cast<const uint8_t *>(kEntries), strlen(kEntries));
    m->info = build_from_fs_fpat_info(entries.path(), numbers, 0, 1);
    // The matcher is the one holder of the table, as it is of the tokenizer below.
    if (m->info != nullptr)
        m->info->count = 1;
    rm_fsobject(numbers);
    m->tokenizer = charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize("[a-z]"));
    if (m->tokenizer != nullptr)
        m->tokenizer->count = 1;
    m->char_words_used = 1;
    // One slot for each byte value; '/' is the one marked.
    m->char_words = static_cast<uint8_t *>(qv_alloc0(256));
    m->char_words['/'] = 1;
    m->separator = ' ';
    return m;
}

fpat *sample_union()
{
    fpat *u = init_fpat();
    u->member_count = 2;
    u->members = static_cast<fpat **>(qv_alloc0(2 * sizeof(fpat *)));
    // Two separate matchers rather than one stored twice, each counted once for the union, so
    // removing the union releases each a single time.
    u->members[0] = sample_matcher();
    u->members[1] = sample_matcher();
    u->members[0]->top.count = 1;
    u->members[1]->top.count = 1;
    return u;
}

// Runs the writers and queries over a matcher that was read or mapped. The bytes written are
// dropped: the point is that each call walks the parts and trusts their counts. The matcher stays
// with the caller.
void use_matcher(fpat *m)
{
    bytes_written([m](FILE *f) { return write_fpat(f, m) == 1; });
    bytes_written([m](FILE *f) {
        display_fpat(f, m);
        return true;
    });
    d_string *s = init_d_string(16);
    if (s != nullptr)
        for (uint32_t i = 0; i < 8; i++)
            get_info_fpat(s, i, m);
    free_d_string(s);
    for (uint32_t i = 0; i < 8; i++)
        get_num_info_fpat(i, m);
    is_case_insensitive_fpat(m);
    should_call_match_word_string_fpat(m);
}

}  // namespace

QV_FUZZ_TARGET(fpat_file)
{
    qv_fuzz::quiet_errors();
    // The kinds are registered before the read, as in the other targets and seeds of matchers and
    // information tables.
    register_qvltk_kinds();
    MemFile in(data, size);
    if (fpat *m = read_fpat(in.get())) {
        use_matcher(m);
        rm_fpat(m, 0);
    }
    return 0;
}

QV_FUZZ_SEEDS(fpat_file)
{
    register_qvltk_kinds();
    fpat *u = sample_union();
    fpat *m = sample_matcher();
    // The write time stamp is set before each write and decides which record layout the writer
    // uses, so one matcher gives a seed for each stamp.
    for (int32_t date : {0, 20100601, 20070319, 20050101, 20041201}) {
        set_qv_write_time_stamp(date);
        sink.add(bytes_written([&](FILE *f) { return write_fpat(f, u) == 1; }));
    }
    // The old layouts hold no union.
    for (int32_t date : {20030101, 20021120, 20021118, 20021115, 20000101}) {
        set_qv_write_time_stamp(date);
        sink.add(bytes_written([&](FILE *f) { return write_fpat(f, m) == 1; }));
    }
    // The stamp outlives this function. Left on an old value, it would also change what later
    // writes in the same process produce, such as those in use_matcher.
    set_qv_write_time_stamp(0);
    rm_fpat(m, 0);
    rm_fpat(u, 0);
}

QV_FUZZ_TARGET(fpat_info)
{
    qv_fuzz::quiet_errors();
    register_qvltk_kinds();
    MemFile in(data, size);
    if (fpat_info *t = read_fpat_info(in.get())) {
        d_string *s = init_d_string(16);
        if (s != nullptr)
            for (uint32_t i = 0; i < 8; i++)
                get_info_fpat_info(s, i, t);
        free_d_string(s);
        get_num_info_fpat_info(0, t);
        bytes_written([t](FILE *f) { return write_fpat_info(f, t) == 1; });
        rm_fpat_info(t, 0);
    }
    return 0;
}

QV_FUZZ_SEEDS(fpat_info)
{
    register_qvltk_kinds();
    fso *numbers = number_transducer(kWords);
    if (numbers == nullptr)
        return;
    TempFile entries(reinterpret_cast<const uint8_t *>(kEntries), strlen(kEntries));
    // Makes the table in both forms, and each form is written under every stamp. A form that
    // cannot be built is skipped without losing the other.
    for (int compressed : {0, 1}) {
        fpat_info *t = build_from_fs_fpat_info(entries.path(), numbers, 0, compressed);
        if (t == nullptr)
            continue;
        for (int32_t date : {0, 20021201, 20021101}) {
            set_qv_write_time_stamp(date);
            sink.add(bytes_written([&](FILE *f) { return write_fpat_info(f, t) == 1; }));
        }
        // Reset inside the loop, so the second table is built with the stamp back at 0.
        set_qv_write_time_stamp(0);
        rm_fpat_info(t, 0);
    }
    rm_fsobject(numbers);
}

// Entry files: the first byte selects plain strings, coded strings, numbers, escaped numbers.
QV_FUZZ_TARGET(fpat_info_build)
{
    qv_fuzz::quiet_errors();
    register_qvltk_kinds();
    Selected s;
    if (!select_reader(data, size, 4, &s))
        return 0;
    // Some words hold a comma, a tab, a slash or a backslash, so entries that need escapes have
    // something to find.
    fso *numbers = number_transducer({"he", "she", "a,b", "t\tab", "x/y", "\\q"});
    if (numbers == nullptr)
        return 0;
    TempFile file(s.data, s.size);
    fpat_info *t = nullptr;
    // Selectors 0 and 1 pass straight on as the coded flag; 2 and 3 become 0 and 1 as the escaped
    // flag, so 3 means escaped numbers. For strings, the parity of the file size varies one more
    // argument.
    if (s.which < 2)
        t = build_from_fs_fpat_info_actual(file.path(), numbers, s.size % 2, static_cast<int>(s.which), 1);
    else
        t = build_dicnum_from_fs_fpat_info_actual(file.path(), numbers, 0, 1, static_cast<int>(s.which - 2));
    if (t != nullptr) {
        d_string *out = init_d_string(16);
        if (out != nullptr)
            for (uint32_t i = 0; i < 8; i++)
                get_info_fpat_info(out, i, t);
        free_d_string(out);
        rm_fpat_info(t, 0);
    }
    rm_fsobject(numbers);
    return 0;
}

QV_FUZZ_SEEDS(fpat_info_build)
{
    sink.add(selected(0, kEntries));
    // "nobody" is not among the target's words, so this file also has an entry without a number.
    sink.add(selected(1, "she,a\\cb\nhe,\nnobody,x\n"));
    sink.add(selected(2, "SHE,4\nhe,-2\n"));
    // The escaped entries name words of the target's dictionary: \x68e, read with two hex digits,
    // is "he".
    sink.add(selected(3, "a,b,12\nt\\tab,3\nx\\/y,4\n\\q,5\n\\x68e,6\n"));
}

// Images mapped from a file (stored places are file offsets).
QV_FUZZ_TARGET(fpat_image)
{
    qv_fuzz::quiet_errors();
    register_qvltk_kinds();
    return qv_fuzz::read_mapped_image(data, size, 1, [&](unsigned, void *map, const image_extent *extent) {
        // Turns the stored offsets into pointers, with the extent of the mapping at hand. A null
        // result means there is no matcher to use or free.
        if (fpat *m = offset_pointers_fpat(static_cast<const fpat *>(map), extent)) {
            use_matcher(m);
            // Only a grammar matcher is searched; for others r stays null and the search is
            // skipped.
            if (fpat_result *r = m->gram_machine != nullptr ? init_fpat_result() : nullptr) {
                // The text holds matches for the seed grammar: "the cat" through D and W, and
                // "abc", inside "zabcz", through X with b for Y.
                match_string_fgram_fpat(r, "the cat saw a dog, zabcz", m, 0, 0);
                free_fpat_result(r);
            }
            // The matcher rests on the mapped image, so it is released with free_mmap_fpat and not
            // with rm_fpat.
            free_mmap_fpat(m);
        }
    });
}

QV_FUZZ_SEEDS(fpat_image)
{
    register_qvltk_kinds();
    fpat *u = sample_union();
    // Success is any positive result here, while the other writers are compared with 1. The
    // leading 0 is the selector byte that read_mapped_image takes off.
    sink.add(selected(0, bytes_written([&](FILE *f) { return serialize_to_file_fpat(f, u) > 0; })));
    rm_fpat(u, 0);
    // A grammar matcher: its machines are list automata, its symbols a dictionary (which
    // has no direct writer, so the image is built in memory first).
    const char grammar[] = "ROOT=*S\n*S = @D \\20 @W\n*D = t h e\n*D = a\n*W = c a t\n*X = a @Y c\n*Y = b\n*S = @X\n";
    TempFile file(reinterpret_cast<const uint8_t *>(grammar), strlen(grammar));
    if (fpat *m = file.ok() ? build_fgram_conf_fpat(file.path(), 1) : nullptr) {
        atd_fpat(m);   // images hold the compiled forward automaton
        sink.add(selected(0, bytes_written([&](FILE *f) { return write_mmapfile_fpat(m, f, nullptr) == 1; })));
        rm_fpat(m, 0);
    }
}
