// The automaton tokenizer's body: writer and reader of the eight dated layouts.
#include "qvltk/aut_tokenizer_io.h"

#include <vector>

#include "qvfs/core/fso.h"
#include "qvfs/core/fso_file.h"
#include "qvltk/aut_tokenizer.h"
#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/common_options.h"
#include "qvstd/d_strings.h"
#include "qvstd/static_d_strings.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvtkzo/tokenizer_o.h"
#include "qvuni/case_mapping.h"
#include "zade/alph_o.h"

// Writes a tokenizer record to a stream as a run of int32 words and nested parts, and reads such a
// run back into a new record. The writer takes its layout from the process-wide time stamp, while
// the reader takes it from the version word in the stream. Both sides go through the parts in the
// same order, so a change to one needs the same change to the other. On reading, one body_reader
// is passed through every step, and its failed flag, once set, turns later reads into zeros or
// nulls. Parts are stored in the record as soon as they are read, and the record is given up as a
// whole if anything fails.
static const char module_name[] = "qvltk/aut_tokenizer/aut_tokenizer";
// At this limit the largest check in the reader, two words per entry, asks for 2^31 bytes, and the
// doubled list built for version 3 has 2^29 entries, which still fits uint32_t.
constexpr uint32_t AUT_TOKENIZER_MAX_COUNT = 1u << 28;   // no body holds more entries in one array

// Body layout (little-endian int32; an automaton is 543 and its record, or 100000000):
//   23987483, version
//   [v2+] lookahead flag, lookahead letter
//   token automaton
//   [v3+] compound block or 100000000:
//         543 automaton; n, n types, n starts (v3: n, n types, n category numbers) or 100000000;
//         [v4+] m, m categories or 100000000; name count, names (a frozen string table) or 100000000
//   [v5+] contraction block or 100000000:
//         543 automaton; c, c part counts, c first parts or 100000000;
//         p, p part strings, p part offsets or 100000000; the part alphabet (write_alph_o)
//   [v6+] known-types automaton   [v7+] normaliser
//   [v8]  442112, case mapping (its own body), case flag; or 100000000
//
// Layouts by compatibility date:
//   before 20050120: 1    20050120: 2 (trail flag and letter)   20080403: 3 (compounds)
//   20080925: 4 (category lists)   20080929: 5 (contractions)   20081210: 6 (known types)
//   20090210: 7 (normaliser)       20100222 or no date: 8 (case mapping)
int32_t version_for_date_aut_tokenizer(int32_t date)
{
    // The rows must stay newest first, because the search takes the first one whose date is not
    // after the given date. For 20081001 the rows from 2010, 2009 and December 2008 are passed
    // over and 20080929 matches, giving 5.
    static const struct {
        int32_t from;
        int32_t version;
    } dated[] = {{20100222, 8}, {20090210, 7}, {20081210, 6}, {20080929, 5},
                 {20080925, 4}, {20080403, 3}, {20050120, 2}};
    if (date <= 0)
        return 8;
    for (const auto &d : dated)
        if (date >= d.from)
            return d.version;
    return 1;
}

// ---------------------------------------------------------------------------------------
// Writing.

namespace {

bool write_word(FILE *file, int32_t v)
{
    return qv_write_int32_t(file, v) != 0;
}

// The leading word tells the reader whether an automaton follows, so a null one still takes up a
// word and the parts behind it stay in step.
bool write_fso(FILE *file, fso *f)
{
    if (f == nullptr)
        return write_word(file, AUT_TOKENIZER_ABSENT);
    return write_word(file, AUT_TOKENIZER_FSO_MARK) && write_fsobject(f, file) != 0;
}

// Unsigned values go out with their bits unchanged: 0xFFFFFFFF is written as -1, and the reader's
// cast to uint32_t restores it. With n zero nothing is written, so the pointer may then be null.
template <typename T> bool write_words(FILE *file, const T *values, uint32_t n)
{
    for (uint32_t i = 0; i < n; i++)
        if (!write_word(file, static_cast<int32_t>(values[i])))
            return false;
    return true;
}

bool write_names(FILE *file, const aut_tokenizer *at)
{
    if (at->nb_category_names == 0 || at->category_names == nullptr)
        return write_word(file, AUT_TOKENIZER_ABSENT);
    return write_word(file, static_cast<int32_t>(at->nb_category_names)) &&
           write_static_d_strings(file, at->category_names);
}

// Without a compound automaton the block is a single word, and counts, categories and names are
// not written even if the record holds them; read_compounds likewise stops after that word.
bool write_compounds(FILE *file, const aut_tokenizer *at, int32_t version)
{
    if (at->compound_automaton == nullptr)
        return write_word(file, AUT_TOKENIZER_ABSENT);
    if (!write_fso(file, at->compound_automaton))
        return false;
    // A zero count is written as the absent word with no arrays behind it, which
    // body_reader::count turns back into 0.
    const uint32_t n = at->nb_compounds;
    if (n == 0) {
        if (!write_word(file, AUT_TOKENIZER_ABSENT))
            return false;
    } else if (!write_word(file, static_cast<int32_t>(n)) || !write_words(file, at->compound_types, n)) {
        return false;
    }
    if (version == 3) {
        // One category per compound: the first of its list.
        for (uint32_t k = 0; k < n; k++) {
            // A compound without a usable start is written as the list end, so that there is still
            // exactly one word per compound. Read back, it becomes a list that ends at once. For
            // the list 4, 9, end, only 4 is kept.
            int32_t category = AUT_TOKENIZER_LIST_END;
            if (at->compound_starts != nullptr && at->compound_starts[k] < at->nb_categories)
                category = at->categories[at->compound_starts[k]];
            if (!write_word(file, category))
                return false;
        }
        return write_names(file, at);
    }
    // From version 4 the starts are written as indexes into the shared category list that follows,
    // so the lists keep all their entries.
    if (n != 0 && !write_words(file, at->compound_starts, n))
        return false;
    if (at->nb_categories == 0) {
        if (!write_word(file, AUT_TOKENIZER_ABSENT))
            return false;
    } else if (!write_word(file, static_cast<int32_t>(at->nb_categories)) ||
               !write_words(file, at->categories, at->nb_categories)) {
        return false;
    }
    return write_names(file, at);
}

bool write_contractions(FILE *file, const aut_tokenizer *at)
{
    // The automaton is of use only with the alphabet that spells its parts, and the layout has no
    // mark for a missing alphabet. A record with just one of the two is therefore written as
    // having no contractions, which is also how the search treats it.
    if (at->contraction_automaton == nullptr || at->part_alphabet == nullptr)
        return write_word(file, AUT_TOKENIZER_ABSENT);
    if (!write_fso(file, at->contraction_automaton))
        return false;
    const uint32_t c = at->nb_contractions;
    if (c == 0) {
        if (!write_word(file, AUT_TOKENIZER_ABSENT))
            return false;
    } else if (!write_word(file, static_cast<int32_t>(c)) || !write_words(file, at->contraction_part_counts, c) ||
               !write_words(file, at->contraction_first_parts, c)) {
        return false;
    }
    const uint32_t p = at->nb_parts;
    if (p == 0) {
        if (!write_word(file, AUT_TOKENIZER_ABSENT))
            return false;
    } else if (!write_word(file, static_cast<int32_t>(p)) || !write_words(file, at->part_strings, p) ||
               !write_words(file, at->part_offsets, p)) {
        return false;
    }
    return write_alph_o(file, at->part_alphabet) != 0;
}

}  // namespace

int write_aut_tokenizer(FILE *file, aut_tokenizer *at)
{
    if (file == nullptr || at == nullptr)
        return 0;
    // Parts newer than the chosen version are left out without an error. With a date of 20080925,
    // for instance, contractions, known types, the normaliser and the case mapping are dropped and
    // the call still returns 1.
    const int32_t version = version_for_date_aut_tokenizer(get_qv_write_time_stamp());
    if (!write_word(file, static_cast<int32_t>(TKZO_AUTOMATON)) || !write_word(file, version))
        return 0;
    if (version >= 2 && (!write_word(file, at->lookahead) || !write_word(file, at->lookahead_letter)))
        return 0;
    if (!write_fso(file, at->automaton))
        return 0;
    if (version >= 3 && !write_compounds(file, at, version))
        return 0;
    if (version >= 5 && !write_contractions(file, at))
        return 0;
    if (version >= 6 && !write_fso(file, at->known_types))
        return 0;
    if (version >= 7 && !write_fso(file, at->normaliser))
        return 0;
    if (version >= 8) {
        // The case flag belongs to the case block, so without a mapping it is not stored and the
        // body ends with the absent word.
        if (at->case_map == nullptr)
            return write_word(file, AUT_TOKENIZER_ABSENT) ? 1 : 0;
        if (!write_word(file, AUT_TOKENIZER_CASE_MARK) || write_case_mapping(file, at->case_map) == 0 ||
            !write_word(file, at->case_flag))
            return 0;
    }
    return 1;
}

// ---------------------------------------------------------------------------------------
// Reading. Every count is checked against the bytes left before anything is allocated.

namespace {

// Reads words, counts, arrays and automata with one sticky failure flag. Callers can read several
// values in a row and test failed once, but must do so before they use an array or trust a zero.
struct body_reader {
    FILE *file;
    bool failed = false;

    int32_t word()
    {
        int32_t v = 0;
        // Once failed is set the stream is no longer touched, so a truncated body raises this
        // error once and not for each missing word.
        if (!failed && qv_try_read_int32_t(file, &v) == 0) {
            QV_RAISE(QV_ERR_ERROR, "[%s,%d,%s] error 0.\nTruncated automaton tokenizer.\n", module_name, __LINE__,
                     "read_aut_tokenizer");
            failed = true;
        }
        return failed ? 0 : v;
    }
    // A count word: 100000000 reads as 0 (no array follows).
    uint32_t count(uint32_t words_each)
    {
        const int32_t n = word();
        if (failed || n == AUT_TOKENIZER_ABSENT)
            return 0;
        if (n < 0 || static_cast<uint32_t>(n) > AUT_TOKENIZER_MAX_COUNT ||
            qv_check_remaining_bytes(file, uint64_t{4} * words_each * static_cast<uint32_t>(n),
                                     "automaton tokenizer") == 0) {
            if (n < 0 || static_cast<uint32_t>(n) > AUT_TOKENIZER_MAX_COUNT)
                QV_RAISE(QV_ERR_ERROR, "[%s,%d,%s] error 0.\nCorrupt automaton tokenizer: count %d.\n", module_name,
                         __LINE__, "read_aut_tokenizer", n);
            failed = true;
            return 0;
        }
        return static_cast<uint32_t>(n);
    }
    // The caller must pass an n that came from count, since the size is not checked here. If the
    // stream fails midway the array is still returned, with zeros in the rest, so that the record
    // owns it and can release it.
    template <typename T> T *array(uint32_t n)
    {
        if (failed || n == 0)
            return nullptr;
        auto *a = static_cast<T *>(qv_alloc(sizeof(T) * n));
        if (a == nullptr) {
            failed = true;
            return nullptr;
        }
        for (uint32_t i = 0; i < n; i++)
            a[i] = static_cast<T>(word());
        return a;
    }
    // Null has two meanings: with failed clear there was no automaton, with failed set it could
    // not be read. The count is raised because the record now holds a use of the automaton.
    fso *automaton()
    {
        const int32_t mark = word();
        if (failed || mark != AUT_TOKENIZER_FSO_MARK)
            return nullptr;
        fso *f = read_fsobject(file);
        if (f == nullptr)
            failed = true;
        else
            f->count++;
        return f;
    }
};

void read_names(body_reader &in, aut_tokenizer *at)
{
    const int32_t n = in.word();
    if (in.failed || n == AUT_TOKENIZER_ABSENT)
        return;
    static_d_strings *names = read_static_d_strings(in.file);
    // The stored count may be smaller than the table but not larger, because the search checks
    // category numbers against this count alone before it looks up a name.
    if (names == nullptr || n < 0 || static_cast<uint32_t>(n) > names->nb_strings) {
        rm_static_d_strings(names, 0);
        QV_RAISE(QV_ERR_ERROR, "[%s,%d,%s] error 0.\nCorrupt automaton tokenizer: category names.\n", module_name,
                 __LINE__, "read_aut_tokenizer");
        in.failed = true;
        return;
    }
    at->category_names = names;
    at->nb_category_names = static_cast<uint32_t>(n);
}

void read_compounds(body_reader &in, aut_tokenizer *at, int32_t version)
{
    at->compound_automaton = in.automaton();
    // This covers both an absent block and a failed read; in the first case the stream already
    // stands at the next block.
    if (at->compound_automaton == nullptr)
        return;
    const uint32_t n = in.count(2);   // types, then starts or categories
    at->nb_compounds = n;
    at->compound_types = in.array<int32_t>(n);
    if (version == 3) {
        // One category per compound and no starts: each becomes a list of its own, so the
        // search finds the starts it needs.
        std::vector<int32_t> one(n);
        for (uint32_t k = 0; k < n; k++)
            one[k] = in.word();
        if (in.failed || n == 0) {
            read_names(in, at);
            return;
        }
        at->compound_starts = static_cast<uint32_t *>(qv_alloc(sizeof(uint32_t) * n));
        at->categories = static_cast<int32_t *>(qv_alloc(sizeof(int32_t) * 2 * n));
        if (at->compound_starts == nullptr || at->categories == nullptr) {
            in.failed = true;
            return;
        }
        // Each category takes two slots, itself and a list end. Categories 7 and 3 become 7, end,
        // 3, end with starts 0 and 2.
        for (uint32_t k = 0; k < n; k++) {
            at->compound_starts[k] = 2 * k;
            at->categories[2 * k] = one[k];
            at->categories[2 * k + 1] = AUT_TOKENIZER_LIST_END;
        }
        at->nb_categories = 2 * n;
        read_names(in, at);
        return;
    }
    at->compound_starts = in.array<uint32_t>(n);
    at->nb_categories = in.count(1);
    at->categories = in.array<int32_t>(at->nb_categories);
    read_names(in, at);
    // After a failure the starts may be null while n is not zero, so the loop below must not run.
    if (in.failed)
        return;
    // Starts come from the file: each must lie inside the category list.
    for (uint32_t k = 0; k < n; k++)
        if (at->compound_starts[k] > at->nb_categories) {
            QV_RAISE(QV_ERR_ERROR, "[%s,%d,%s] error 0.\nCorrupt automaton tokenizer: category start.\n",
                     module_name, __LINE__, "read_aut_tokenizer");
            in.failed = true;
            return;
        }
}

void read_contractions(body_reader &in, aut_tokenizer *at)
{
    at->contraction_automaton = in.automaton();
    if (at->contraction_automaton == nullptr)
        return;
    const uint32_t c = in.count(2);
    at->nb_contractions = c;
    at->contraction_part_counts = in.array<uint32_t>(c);
    at->contraction_first_parts = in.array<uint32_t>(c);
    const uint32_t p = in.count(2);
    at->nb_parts = p;
    at->part_strings = in.array<int32_t>(p);
    at->part_offsets = in.array<int32_t>(p);
    if (in.failed)
        return;
    // The alphabet follows the part arrays directly and has no absent form, so a null here always
    // fails the whole body.
    at->part_alphabet = read_alph_o(in.file);
    if (at->part_alphabet == nullptr) {
        in.failed = true;
        return;
    }
    add_count_alph_o(at->part_alphabet);   // the stream's readers share it; this is our use
    // The search indexes the part arrays by these values.
    for (uint32_t k = 0; k < c; k++)
        if (at->contraction_first_parts[k] > p || at->contraction_part_counts[k] > p - at->contraction_first_parts[k]) {
            // The first part is compared with p before it is subtracted, so the unsigned
            // difference cannot wrap. With 5 parts, a first part of 3 allows a count of 2 but not
            // 3.
            QV_RAISE(QV_ERR_ERROR, "[%s,%d,%s] error 0.\nCorrupt automaton tokenizer: contraction parts.\n",
                     module_name, __LINE__, "read_aut_tokenizer");
            in.failed = true;
            return;
        }
}

}  // namespace

aut_tokenizer *read_aut_tokenizer(FILE *file)
{
    if (file == nullptr)
        return nullptr;
    body_reader in{file};
    // Read only to bring the stream to the version word; its value is not used.
    in.word();   // the kind tag
    const int32_t version = in.word();
    if (in.failed)
        return nullptr;
    if (version < 1 || version > 8) {
        QV_RAISE(QV_ERR_ERROR, "[%s,%d,%s] error 0.\nUnknown input version.\n", module_name, __LINE__,
                 "read_aut_tokenizer");
        return nullptr;
    }
    // The record is made only once the version is known to be valid, so the returns above have
    // nothing to release.
    aut_tokenizer *at = init_aut_tokenizer();
    if (at == nullptr)
        return nullptr;
    // For older versions the fields of later layouts keep what init_aut_tokenizer gave them.
    if (version >= 2) {
        at->lookahead = in.word();
        at->lookahead_letter = in.word();
    }
    at->automaton = in.automaton();
    if (version >= 3 && !in.failed)
        read_compounds(in, at, version);
    if (version >= 5 && !in.failed)
        read_contractions(in, at);
    if (version >= 6 && !in.failed)
        at->known_types = in.automaton();
    if (version >= 7 && !in.failed)
        at->normaliser = in.automaton();
    if (version >= 8 && !in.failed && in.word() == AUT_TOKENIZER_CASE_MARK && !in.failed) {
        at->case_map = read_case_mapping(file);
        if (at->case_map == nullptr)
            in.failed = true;
        else
            at->case_map->count++;
        at->case_flag = in.word();
    }
    // The loop tables and copied bytes are not stored in the body but computed from the token
    // automaton and the normaliser, so this must come after both are read. It returns 0 when
    // memory runs out, and the record is then dropped like a damaged one.
    if (in.failed || derive_copied_bytes_aut_tokenizer(at) == 0) {
        rm_aut_tokenizer(at, 0);
        return nullptr;
    }
    return at;
}
