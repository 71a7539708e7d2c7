// hash_compounds: multi-word compounds numbered through a word alphabet; building and files.
#include "qvcl/compound_dict.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "qvcl/huf_hash_string.h"
#include "qvcl/work_dir.h"
#include "qvfs/alph/alph_dispatch.h"
#include "qvfs/repr/at_l13.h"
#include "qvfs/algo/at_l13_dict.h"
#include "qvfs/core/fso.h"
#include "qvfs/repr/tr_l143.h"
#include "qvfs/algo/tr_l143_dict.h"
#include "qvfs/repr/tr_l143_fso.h"
#include "qvmemd/mem.h"
#include "qvstd/byte_cursor.h"
#include "qvstd/file_closer.h"
#include "qvstd/mem_image.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/qv_diag.h"
#include "qvzp/bit_vector.h"
#include "qvzp/gamma_delta.h"
#include "zade/alph_o.h"
#include "zade/lset.h"
#include "qvcl/text_lines.h"

namespace {

using qvcl_detail::bits_for;
using qvcl_detail::Lines;

// Written into, and required of, both the set record and the dictionary record; a change of either
// layout needs a new number.
constexpr uint32_t kVersion = 1;
constexpr uint32_t kKeyWords = 64;   // words of a key whose letters fit on the stack

// The three hashes of the editable set, so a frozen set probes where its table was filled.
struct SequenceHashes {
    // The starting values and the multipliers below must stay those of the lset hash: table and
    // filter are copied bit for bit, so another value here would send look-ups to slots that were
    // never filled.
    uint32_t probe = 5, first = 27, second = 53;
};
// The end value is not hashed and sums wrap at 32 bits. For letters 2 and 3, first goes 27, 83,
// 252 and second goes 53, 267, 1338.
SequenceHashes hash_sequence(const int32_t *sequence)
{
    SequenceHashes h;
    for (const int32_t *p = sequence; *p != HASH_COMPOUNDS_SEQUENCE_END; ++p) {
        const uint32_t x = static_cast<uint32_t>(*p);
        h.probe = h.probe * 62342347u + x;
        h.first = h.first * 3u + x;
        h.second = h.second * 5u + x;
    }
    return h;
}

// Only the low 16 bits of each 32-bit filter word are used: bit 50 is bit 2 of word 3. A table of
// 101 slots thus needs 7 words and has 101 / 8 + 1 = 13.
inline bool filter_bit(const uint32_t *filter, uint32_t bit)
{
    return ((filter[bit >> 4] >> (bit & 15)) & 1u) != 0;
}

// All bits set at the given width: 31 for width 5. Width 32 is its own case because shifting a
// 32-bit value by 32 is undefined.
uint32_t end_marker(uint32_t width)
{
    return width >= 32 ? 0xFFFFFFFFu : (1u << width) - 1;
}

// Warnings of the check pass; the build goes on whatever they say.
void check_line(const char *line, char word_separator, char info_separator)
{
    const char *info = strchr(line, info_separator);
    const char *words_end = info != nullptr ? info : line + strlen(line);
    bool empty_word = words_end == line;
    // A word is empty where a separator opens the text, follows another or closes the text. With
    // '/' between words and ',' before the number, "new//york,12" is caught at its second '/'.
    for (const char *p = line; p < words_end && !empty_word; p++)
        if (*p == word_separator && (p == line || p[-1] == word_separator || p + 1 == words_end))
            empty_word = true;
    if (empty_word)
        QV_RAISE(QV_ERR_WARNING, "Empty word in %s.\n", line);
    if (info == nullptr) {
        QV_RAISE(QV_ERR_WARNING, "Missing information in %s.\n", line);
        return;
    }
    // Only plain digits pass, so "-5" draws a warning although the build pass reads it as -5
    // through strtol.
    bool digits = info[1] != 0;
    for (const char *p = info + 1; *p != 0 && digits; p++)
        digits = *p >= '0' && *p <= '9';
    if (!digits)
        QV_RAISE(QV_ERR_WARNING, "The information should be a number in %s.\n", line);
}

// The alphabet numbering the words of a one-word-a-line file.
alph_o *word_alphabet(FILE *words, uint32_t chunk)
{
    // Builds the alphabet in steps: an automaton over the words, a transducer that numbers it, an
    // object wrapping the transducer, and the alphabet over that. Each step must succeed before
    // the next, and a chunk of 0 is raised to 1.
    at_l13 *dictionary = dicnum_aut(words, ',', chunk == 0 ? 1 : chunk, DICT_WORD);
    if (dictionary == nullptr)
        return nullptr;
    tr_l143 *numbering = init_tr_l143(dictionary->nb_states + 1);
    alph_o *alph = nullptr;
    if (numbering != nullptr && order_atl13_trl143(numbering, dictionary) == 1) {
        fso *f = tr_l143_to_fsobject(numbering);
        if (f != nullptr) {
            // Cleared so that the clean-up below does not free the transducer a second time; if
            // the alphabet then fails, rm_fsobject releases wrapper and transducer together.
            numbering = nullptr;   // the wrapper holds it now
            alph = fso_to_alph_o(f);   // keeps the transducer as its base
            if (alph == nullptr)
                rm_fsobject(f);
        }
    }
    if (numbering != nullptr)
        free_tr_l143(numbering);
    free_at_l13(dictionary);
    return alph;
}

// The words of key as letters, ended by the sequence end; false for an empty or unknown word
// or a key of more than room - 1 words.
bool key_letters(const char *key, char word_separator, alph_o *words, int32_t *letters, uint32_t room,
                 std::string &word)
{
    uint32_t n = 0;
    const char *p = key;
    for (;;) {
        const char *end = strchr(p, word_separator);
        const size_t length = end != nullptr ? static_cast<size_t>(end - p) : strlen(p);
        // Refuses an empty word, so a leading, trailing or doubled separator makes the whole key
        // unknown. The test on n keeps one place free for the end value written after the loop.
        if (length == 0 || n + 1 >= room)
            return false;
        word.assign(p, length);
        // Looks the word up without adding it, unlike the build; one unknown word settles that the
        // compound is absent.
        const uint32_t letter = inString_alph_o(words, word.c_str(), nullptr);
        if (letter == QV_NONE)
            return false;
        letters[n++] = static_cast<int32_t>(letter);
        if (end == nullptr)
            break;
        p = end + 1;
    }
    letters[n] = HASH_COMPOUNDS_SEQUENCE_END;
    return true;
}

// Frees a set whose arrays are its own, finished or half built; a set over an image goes through
// free_relocated_set instead.
void free_static_parts(static_hash_lset *set)
{
    qv_free(set->table);
    qv_free(set->filter);
    qv_free(set->offsets);
    free_bit_vector(set->data);
    qv_free(set);
}

void free_compound_parts(hash_compounds *dict)
{
    rm_alph_o(dict->words, dict->owner);
    if (dict->frozen != nullptr)
        rm_static_hash_lset(dict->frozen, 0);
    if (dict->editable != nullptr)
        rm_lset(dict->editable, 0);
    qv_free(dict->infos);
    qv_free(dict);
}

}  // namespace

// ---------------------------------------------------------------- life cycle

hash_compounds *init_hash_compounds()
{
    return static_cast<hash_compounds *>(qv_alloc0(sizeof(hash_compounds)));
}

static_hash_lset *init_static_hash_lset()
{
    return static_cast<static_hash_lset *>(qv_alloc0(sizeof(static_hash_lset)));
}

namespace {

// Frees the set's header and the bit vector's header; table, filter and offsets are left alone. A
// set in a caller's region is left whole, since it goes with the region.
void free_relocated_set(static_hash_lset *set)
{
    if (set->in_region)
        return;
    free_without_array_bit_vector(set->data);
    qv_free(set);
}

void free_relocated_compounds(hash_compounds *dict)
{
    // The alphabet's shell comes from the heap even when its records come from a region.
    if (dict->words != nullptr)
        rm_alph_o(dict->words, 0);
    dict->words = nullptr;
    if (dict->in_region)
        return;   // the sets came from the same region
    if (dict->frozen != nullptr)
        free_relocated_set(dict->frozen);
    if (dict->editable != nullptr)
        free_lset(dict->editable);
    qv_free(dict);
}

}  // namespace

// Sets over an image are told by owner -1 before the count is looked at. Above one reference a
// matching owner drops one and another owner changes nothing; the last reference frees the set
// whatever owner is given.
void rm_static_hash_lset(static_hash_lset *set, int32_t owner)
{
    if (set == nullptr)
        return;
    if (set->owner == -1) {
        free_relocated_set(set);
        return;
    }
    if (set->count > 1) {
        if (owner == set->owner)
            set->count--;
        return;
    }
    free_static_parts(set);
}

void rm_hash_compounds(hash_compounds *dict, int32_t owner)
{
    if (dict == nullptr)
        return;
    if (dict->owner == -1) {
        free_relocated_compounds(dict);
        return;
    }
    if (dict->count > 1) {
        if (owner == dict->owner)
            dict->count--;
        return;
    }
    free_compound_parts(dict);
}

// ---------------------------------------------------------------- building

static_hash_lset *hash_lset_to_static_hash_lset(const lset *set, uint32_t width)
{
    // Copies the hash table and filter unchanged and packs the sequences as fixed-width fields in
    // one bit vector. set is only read and stays the caller's.
    if (QV_FAILED(set != nullptr) || QV_FAILED(width >= 1 && width <= 32))
        return nullptr;
    static_hash_lset *s = init_static_hash_lset();
    if (s == nullptr)
        return nullptr;
    s->n = set->nb_elts;
    s->table_size = set->hash->size;
    // The filter copy below reads this many words from the lset's own filter, and set_is_sound and
    // the reader demand the same formula.
    s->filter_words = s->table_size / 8 + 1;
    s->width = width;
    // The extra 4 bytes keep the request above zero for an empty table.
    s->table = static_cast<int32_t *>(qv_alloc(4ull * s->table_size + 4));
    s->filter = static_cast<uint32_t *>(qv_alloc(4ull * s->filter_words));
    s->offsets = static_cast<uint32_t *>(qv_alloc(4ull * s->n + 4));
    s->data = init_bit_vector(10000);
    if (s->table == nullptr || s->filter == nullptr || s->offsets == nullptr || s->data == nullptr) {
        free_static_parts(s);
        return nullptr;
    }
    memcpy(s->table, set->hash->slots, 4ull * s->table_size);
    memcpy(s->filter, set->hash->filter, 4ull * s->filter_words);
    const uint32_t marker = end_marker(width);
    uint64_t element = 0;
    for (uint32_t i = 0; i < s->n; i++) {
        // Counts fields, not bits. At width 5 a two-word sequence fills fields 0 to 2 with its
        // marker, so the next one has offset 3 and begins at bit 15.
        s->offsets[i] = static_cast<uint32_t>(element);
        for (const int32_t *p = elt_lset(set, i);; ++p) {
            const bool end = *p == HASH_COMPOUNDS_SEQUENCE_END;
            const uint64_t position = element * width;
            // Bit positions in the vector are 32-bit, so a set that would outgrow them is refused
            // rather than wrapped round. A letter must stay below the marker, or it would read as
            // the end of its sequence.
            if (position + width > 0xFFFFFFF0ull ||
                encode_ulong_binary_bv(s->data, static_cast<uint32_t>(position), width,
                                       end ? marker : static_cast<uint32_t>(*p)) == 0) {
                free_static_parts(s);
                return nullptr;
            }
            element++;
            if (end)
                break;
        }
    }
    // Trims the vector to the bytes in use: five fields at width 5 are 25 bits, which gives 4
    // bytes. The look-up takes this size as its limit.
    if (!cut_size_bv(s->data, static_cast<uint32_t>(element * width / 8 + 1))) {
        free_static_parts(s);
        return nullptr;
    }
    s->count = 1;
    return s;
}

// Replaces the editable set by a frozen copy. The copy is made first, so a failure returns 0 with
// the dictionary unchanged; a dictionary already frozen has no editable set and gives 0 too.
int compresses_hash_compound(hash_compounds *dict)
{
    if (QV_FAILED(dict != nullptr) || dict->editable == nullptr)
        return 0;
    const uint32_t letters = dict->words != nullptr ? nbStrings_alph_o(dict->words) : 0;
    // The field width follows from the number of words in the alphabet, so it must be taken after
    // the last word was added.
    const uint32_t width = letters == 0 || letters == QV_NONE ? 1 : bits_for(letters);
    static_hash_lset *frozen = hash_lset_to_static_hash_lset(dict->editable, width);
    if (frozen == nullptr)
        return 0;
    rm_lset(dict->editable, 0);
    dict->editable = nullptr;
    dict->frozen = frozen;
    return 1;
}

// Reads file from its current position to the end, adding each line's words to the alphabet and
// its letter sequence to the set. lines and word_count only size the set beforehand. The result
// holds a reference on words and is already frozen.
hash_compounds *dicnc_with_alph_hash_compounds(FILE *file, char word_separator, char info_separator, alph_o *words,
                                               uint32_t lines, uint32_t word_count)
{
    if (QV_FAILED(file != nullptr) || QV_FAILED(words != nullptr))
        return nullptr;
    // Room for half as many sequences again as there are lines, and one value for each word and
    // each line's end value plus 10000 spare: 1000 lines with 2500 words ask for 1501 and 13500.
    // Both are capped.
    const uint64_t maximum = static_cast<uint64_t>(lines) * 3 / 2 + 1;
    const uint64_t values = static_cast<uint64_t>(lines) + word_count + 10000;
    hash_compounds *dict = init_hash_compounds();
    lset *set = init_lset(static_cast<uint32_t>(maximum < 0xFFFFFFu ? maximum : 0xFFFFFFu),
                          static_cast<uint32_t>(values < 0xFFFFFFFu ? values : 0xFFFFFFFu));
    if (dict == nullptr || set == nullptr) {
        qv_free(dict);
        rm_lset(set, 0);
        return nullptr;
    }
    set->count = 1;
    add_count_alph_o(words);
    dict->words = words;
    dict->count = 1;
    dict->editable = set;
    std::vector<int32_t> infos;
    infos.reserve(100000);
    std::vector<int32_t> sequence;
    std::string word;
    const bool trace = get_trace_build_classifier() != 0;
    uint32_t line_number = 0;
    Lines in(file);
    bool ok = true;
    while (ok && in.next()) {
        if (in.length == 0)
            continue;
        if (trace && line_number % 10000 == 0)
            qv_diag(QV_DIAG_PROGRESS, "p3: %d\n", static_cast<int>(line_number));
        line_number++;
        char *info = strchr(in.line, info_separator);
        if (info != nullptr)
            *info = 0;
        sequence.clear();
        for (const char *p = in.line;;) {
            const char *end = strchr(p, word_separator);
            word.assign(p, end != nullptr ? static_cast<size_t>(end - p) : strlen(p));
            // Adds the word when it is new, so this pass may extend an alphabet the caller
            // supplied.
            const uint32_t letter = inAddString_alph_o(words, word.c_str());
            if (letter == QV_NONE) {
                ok = false;
                break;
            }
            sequence.push_back(static_cast<int32_t>(letter));
            if (end == nullptr)
                break;
            p = end + 1;
        }
        if (!ok)
            break;
        sequence.push_back(HASH_COMPOUNDS_SEQUENCE_END);
        // A sequence already in the set gives back its existing id, so a repeated compound
        // overwrites its info below instead of adding a second one.
        const uint32_t id = in_add_lset(set, sequence.data());
        if (id == QV_NONE) {
            ok = false;
            break;
        }
        if (id >= infos.size())
            infos.resize(id + 1, 0);
        // A line without info, or with text strtol cannot read, gets 0, the value
        // in_hash_compounds also returns for a key that is not there.
        infos[id] = info != nullptr ? static_cast<int32_t>(strtol(info + 1, nullptr, 10)) : 0;   // the last line wins
    }
    if (ok) {
        dict->compounds = nb_elts_lset(set);
        infos.resize(dict->compounds, 0);
        dict->infos = static_cast<int32_t *>(qv_alloc(4ull * dict->compounds + 4));
        ok = dict->infos != nullptr;
        if (ok && dict->compounds > 0)
            memcpy(dict->infos, infos.data(), 4ull * dict->compounds);
    }
    if (!ok || !compresses_hash_compound(dict)) {
        dict->count = 0;
        free_compound_parts(dict);
        return nullptr;
    }
    return dict;
}

// Reads the source three times, with a rewind between the passes: to count and warn, to list the
// words for the alphabet, and to number the compounds. The final parameter is ignored.
hash_compounds *dicnc_complete_hash_compounds(const char *path, uint32_t chunk, char word_separator,
                                              char info_separator, int)
{
    FILE *source = fopen(path, "r");
    if (source == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "%s: cannot open file\n", path);
        return nullptr;
    }
    // Check pass, then the word pass into a private file (never a fixed name beside the caller).
    uint32_t lines = 0, word_count = 0;
    {
        Lines in(source);
        while (in.next())
            if (in.length > 0) {
                check_line(in.line, word_separator, info_separator);
                lines++;
            }
    }
    alph_o *words = nullptr;
    {
        private_work_dir work;
        FILE *words_file = work.make() ? work.create("words", "w+") : nullptr;
        if (words_file == nullptr) {
            QV_RAISE(QV_ERR_ERROR, "%s: cannot open file for writing\n", work.dir().c_str());
            fclose(source);
            return nullptr;
        }
        // Closed before the directory goes.
        file_ptr closer(words_file);
        rewind(source);
        bool written = true;
        Lines in(source);
        while (written && in.next()) {
            if (in.length == 0 || in.line[0] == info_separator)
                continue;
            if (char *info = strchr(in.line, info_separator); info != nullptr)
                *info = 0;
            for (char *p = in.line;;) {
                char *end = strchr(p, word_separator);
                if (end != nullptr)
                    *end = 0;
                // One word per line, repeats included; word_count counts them all because it sizes
                // the sequences, not the alphabet.
                written = fputs(p, words_file) >= 0 && fputc('\n', words_file) != EOF;
                word_count++;
                if (end == nullptr || !written)
                    break;
                p = end + 1;
            }
        }
        // A stream open for writing and reading must be flushed or repositioned before the first
        // read; flushing here also brings out a failed write while it can still be reported.
        if (!written || fflush(words_file) != 0) {
            QV_RAISE(QV_ERR_ERROR, "%s: cannot open file for writing\n", work.path("words").c_str());
            fclose(source);
            return nullptr;
        }
        if (fseek(words_file, 0, SEEK_SET) != 0) {
            QV_RAISE(QV_ERR_ERROR, "%s: cannot open temporary file\n", work.path("words").c_str());
            fclose(source);
            return nullptr;
        }
        words = word_alphabet(words_file, chunk);
    }
    if (words == nullptr) {
        fclose(source);
        return nullptr;
    }
    rewind(source);
    hash_compounds *dict = dicnc_with_alph_hash_compounds(source, word_separator, info_separator, words, lines,
                                                          word_count);
    fclose(source);
    if (dict == nullptr)
        rm_alph_o(words, 0);
    return dict;
}

// ---------------------------------------------------------------- look-ups

uint32_t in_static_hash_lset(const int32_t *sequence, const static_hash_lset *set)
{
    // Also keeps the remainders below from dividing by zero.
    if (set == nullptr || set->n == 0 || set->table_size == 0 || sequence == nullptr)
        return QV_NONE;
    const SequenceHashes h = hash_sequence(sequence);
    const uint32_t size = set->table_size;
    // Both filter bits must be set for a sequence that is in the set, so one clear bit answers
    // without a probe. Letters 2 and 3 in a table of 101 slots test bits 50 and 25.
    if (!filter_bit(set->filter, h.first % size) || !filter_bit(set->filter, h.second % size))
        return QV_NONE;
    const uint32_t marker = end_marker(set->width);
    const uint64_t bits = 8ull * set->data->byte_size;
    uint32_t slot = h.probe % size;
    // Linear probing, bounded by the table size so that a table without a free slot cannot loop
    // forever. A free slot ends the search, since the table keeps the places the lset gave.
    for (uint32_t probes = 0; probes < size; probes++) {
        const int32_t id = set->table[slot];
        if (static_cast<uint32_t>(id) == QV_NONE)
            return QV_NONE;
        // An id out of range is passed over like a mismatch and the probe goes on.
        if (static_cast<uint32_t>(id) < set->n) {
            uint64_t position = static_cast<uint64_t>(set->offsets[id]) * set->width;
            const int32_t *p = sequence;
            for (;; ++p) {
                if (position + set->width > bits)
                    break;   // a damaged image: never read past the data
                const uint32_t stored = decode_ulong_binary_bv(set->data, static_cast<uint32_t>(position), set->width);
                position += set->width;
                // Equal only if both sequences end together: a stored sequence that goes on after
                // the key, or ends before it, is a mismatch.
                if (*p == HASH_COMPOUNDS_SEQUENCE_END) {
                    if (stored == marker)
                        return static_cast<uint32_t>(id);
                    break;
                }
                if (stored == marker || stored != static_cast<uint32_t>(*p))
                    break;
            }
        }
        slot = slot + 1 == size ? 0 : slot + 1;
    }
    return QV_NONE;
}

// Cuts the key into words, turns them into letters and looks the sequence up in whichever set is
// present. Since 0 means absent, a stored info of 0 cannot be told from a missing compound.
int32_t in_hash_compounds(const char *key, const hash_compounds *dict, char word_separator)
{
    if (dict == nullptr || key == nullptr || dict->words == nullptr)
        return 0;
    // Separators plus one is the most letters the key can give; with the end value,
    // "new/york/city" cut at '/' needs 4 places.
    uint32_t words = 1;
    for (const char *p = key; *p != 0; p++)
        words += *p == word_separator;
    // Most keys are a few words long: their letters stay on the stack.
    int32_t stack_letters[kKeyWords + 1];
    std::vector<int32_t> heap_letters;
    int32_t *letters = stack_letters;
    if (words > kKeyWords) {
        heap_letters.resize(static_cast<size_t>(words) + 1);
        letters = heap_letters.data();
    }
    std::string word;
    if (!key_letters(key, word_separator, dict->words, letters, words + 1, word))
        return 0;
    uint32_t id = QV_NONE;
    if (dict->editable != nullptr)
        id = in_lset(dict->editable, letters);
    else if (dict->frozen != nullptr)
        id = in_static_hash_lset(letters, dict->frozen);
    return id != QV_NONE && id < dict->compounds ? dict->infos[id] : 0;
}

// ---------------------------------------------------------------- files

int write_static_hash_lset(FILE *file, const static_hash_lset *set)
{
    // The order here is the one read_static_hash_lset expects. width comes after the filter, and
    // the data is written last by its own writer, straight to file.
    qv_file_sink sink(file);
    sink.u32(STATIC_HASH_LSET_TYPE);
    sink.u32(kVersion);
    sink.u32(set->n);
    sink.u32(set->table_size);
    sink.u32(set->filter_words);
    sink.words(set->table, set->table_size);
    sink.words(set->filter, set->filter_words);
    sink.u32(set->width);
    sink.words(set->offsets, set->n);
    return sink.ok && write_bit_vector(file, set->data) ? 1 : 0;
}

int write_hash_compounds(FILE *file, const hash_compounds *dict)
{
    qv_file_sink sink(file);
    sink.u32(HASH_COMPOUNDS_TYPE);
    sink.u32(kVersion);
    // The nested writers take the FILE directly, so the sink's state is checked before each
    // hand-over.
    if (!sink.ok || !write_alph_o(file, dict->words))
        return 0;
    sink.u32(dict->compounds);
    if (dict->frozen != nullptr) {
        // This tag names the kind of set that follows; write_static_hash_lset then writes the same
        // value again as the type of its own record, and the reader takes both.
        sink.u32(STATIC_HASH_LSET_TYPE);
        if (!sink.ok || !write_static_hash_lset(file, dict->frozen))
            return 0;
    } else {
        sink.u32(HASH_COMPOUNDS_EDITABLE_SET);
        if (!sink.ok || dict->editable == nullptr || !write_hash_lset(file, dict->editable))
            return 0;
    }
    sink.words(dict->infos, dict->compounds);
    return sink.ok ? 1 : 0;
}

namespace {

// Reports, releases and returns null in one expression; release must cope with the half-read
// object it is given.
template <class T>
T *corrupt(T *object, void (*release)(T *), const char *what)
{
    QV_RAISE(QV_ERR_ERROR, "Corrupt compound dictionary: %s\n", what);
    release(object);
    return nullptr;
}

bool read_words(qv_file_source &in, void *array, uint64_t count, const char *what)
{
    // The whole length is asked for before the first word is read, so a short source fails here
    // and not in the middle of the array.
    if (!in.need(4 * count, what))
        return false;
    auto *values = static_cast<uint32_t *>(array);
    for (uint64_t i = 0; i < count; i++)
        if (!in.u32(&values[i]))
            return false;
    return true;
}

// Every sequence lies in the data and ends with the marker; every table id is a sequence.
bool set_is_sound(const static_hash_lset *s)
{
    // Checks what the walk below needs before any field is decoded: a width of 0 would not
    // advance, and table_size must not be 0 when there are sequences.
    if (s->width == 0 || s->width > 32 || s->filter_words != s->table_size / 8 + 1 ||
        (s->n != 0 && s->table_size == 0) || s->data == nullptr)
        return false;
    const uint64_t bits = 8ull * s->data->byte_size;
    const uint32_t marker = end_marker(s->width);
    for (uint32_t i = 0; i < s->n; i++) {
        uint64_t position = static_cast<uint64_t>(s->offsets[i]) * s->width;
        for (;; position += s->width) {
            // Keeps the walk inside the data even when no marker follows, and within the 32-bit
            // positions the decoder takes.
            if (position + s->width > bits || position > 0xFFFFFFFFull)
                return false;
            if (decode_ulong_binary_bv(s->data, static_cast<uint32_t>(position), s->width) == marker)
                break;
        }
    }
    for (uint32_t i = 0; i < s->table_size; i++)
        if (static_cast<uint32_t>(s->table[i]) != QV_NONE && static_cast<uint32_t>(s->table[i]) >= s->n)
            return false;
    return true;
}

}  // namespace

static_hash_lset *read_static_hash_lset(FILE *file)
{
    qv_file_source in(file);
    uint32_t type = 0, version = 0;
    if (!in.u32(&type) || type != STATIC_HASH_LSET_TYPE) {
        QV_RAISE(QV_ERR_ERROR, "Incorrect object type (%u)\n", type);
        return nullptr;
    }
    if (!in.u32(&version) || version != kVersion) {
        QV_RAISE(QV_ERR_ERROR, "Unknown version (%u)\n", version);
        return nullptr;
    }
    static_hash_lset *s = init_static_hash_lset();
    if (s == nullptr)
        return nullptr;
    if (!in.u32(&s->n) || !in.u32(&s->table_size) || !in.u32(&s->filter_words))
        return corrupt(s, free_static_parts, "truncated set header");
    // Sizes are checked before the arrays are allocated; the sums are done in 64 bits so that
    // large counts do not wrap.
    if (s->filter_words != s->table_size / 8 + 1 || !in.need(4ull * s->table_size + 4ull * s->filter_words + 4ull * s->n))
        return corrupt(s, free_static_parts, "set sizes");
    s->table = static_cast<int32_t *>(qv_alloc(4ull * s->table_size + 4));
    s->filter = static_cast<uint32_t *>(qv_alloc(4ull * s->filter_words));
    s->offsets = static_cast<uint32_t *>(qv_alloc(4ull * s->n + 4));
    if (s->table == nullptr || s->filter == nullptr || s->offsets == nullptr) {
        free_static_parts(s);
        return nullptr;
    }
    if (!read_words(in, s->table, s->table_size, "set table") || !read_words(in, s->filter, s->filter_words, "set filter") ||
        !in.u32(&s->width) || !read_words(in, s->offsets, s->n, "set offsets"))
        return corrupt(s, free_static_parts, "truncated set");
    s->data = read_bit_vector(file);
    if (s->data == nullptr) {
        free_static_parts(s);
        return nullptr;
    }
    // The last step, as the check needs the table, the offsets and the data in place.
    if (!set_is_sound(s))
        return corrupt(s, free_static_parts, "sequences outside the data");
    s->count = 1;
    return s;
}

hash_compounds *read_hash_compounds(FILE *file)
{
    qv_file_source head(file);
    uint32_t type = 0, version = 0;
    if (!head.u32(&type) || type != HASH_COMPOUNDS_TYPE) {
        QV_RAISE(QV_ERR_ERROR, "Incorrect object type (%u)\n", type);
        return nullptr;
    }
    if (!head.u32(&version) || version != kVersion) {
        QV_RAISE(QV_ERR_ERROR, "Unknown version (%u)\n", version);
        return nullptr;
    }
    hash_compounds *d = init_hash_compounds();
    if (d == nullptr)
        return nullptr;
    d->words = read_alph_o(file);
    if (d->words == nullptr) {
        free_compound_parts(d);
        return nullptr;
    }
    // The dictionary's reference, given back in free_compound_parts.
    add_count_alph_o(d->words);
    // A new source after each nested reader, which has moved the file on by itself.
    qv_file_source mid(file);
    uint32_t tag = 0;
    if (!mid.u32(&d->compounds) || !mid.u32(&tag))
        return corrupt(d, free_compound_parts, "truncated header");
    if (tag == STATIC_HASH_LSET_TYPE) {
        d->frozen = read_static_hash_lset(file);
        if (d->frozen == nullptr) {
            free_compound_parts(d);
            return nullptr;
        }
    } else if (tag == HASH_COMPOUNDS_EDITABLE_SET) {
        d->editable = read_hash_lset(file);
        if (d->editable == nullptr) {
            free_compound_parts(d);
            return nullptr;
        }
        d->editable->count = 1;
    } else {
        return corrupt(d, free_compound_parts, "set tag");
    }
    const uint32_t sequences = d->frozen != nullptr ? d->frozen->n : nb_elts_lset(d->editable);
    // Fewer infos than sequences is allowed, as in_hash_compounds checks the id; more would be
    // infos that no id can reach.
    if (d->compounds > sequences)
        return corrupt(d, free_compound_parts, "more infos than compounds");
    d->infos = static_cast<int32_t *>(qv_alloc(4ull * d->compounds + 4));
    if (d->infos == nullptr) {
        free_compound_parts(d);
        return nullptr;
    }
    qv_file_source tail(file);
    if (!read_words(tail, d->infos, d->compounds, "compound infos"))
        return corrupt(d, free_compound_parts, "truncated infos");
    d->count = 1;
    return d;
}

// ---------------------------------------------------------------- memory images

namespace {

// A nested image whose serializer only writes into memory: built twice at two addresses,
// the words that differ are its pointers, turned into file offsets from the stream's place.
uint64_t serialize_to_file_through_buffers(FILE *file, uint64_t bytes, uint64_t (*serialize)(void *, const void *),
                                           const void *object)
{
    // The offsets written are counted from this position, so the file must already stand where the
    // image begins.
    const long position = ftell(file);
    if (position < 0 || bytes == 0)
        return 0;
    bytes = amem_size(bytes);
    // Zeroed, as padding the serializer skips must be equal in both buffers; leftover bytes would
    // look like differing words.
    auto *first = static_cast<uint64_t *>(qv_alloc0(bytes + 8));
    auto *second = static_cast<uint64_t *>(qv_alloc0(bytes + 8));
    uint64_t written = 0;
    if (first != nullptr && second != nullptr) {
        const uint64_t used = amem_size(serialize(first, object));
        const uint64_t again = amem_size(serialize(second, object));
        bool stable = used == again && used <= bytes && used != 0;
        const uint64_t base1 = reinterpret_cast<uintptr_t>(first), base2 = reinterpret_cast<uintptr_t>(second);
        for (uint64_t i = 0; stable && i < used / 8; i++) {
            if (first[i] == second[i])
                continue;
            // A differing word must differ by exactly the distance between the buffers and point
            // into the first one; anything else means the output cannot be relocated, and nothing
            // is written. With the file at 4096, a pointer 24 bytes into the buffer is stored as
            // 4120.
            if (second[i] - first[i] != base2 - base1 || first[i] < base1 || first[i] >= base1 + used)
                stable = false;
            else
                first[i] = first[i] - base1 + static_cast<uint64_t>(position);
        }
        if (stable && write_image_bytes(file, first, used))
            written = used;
    }
    qv_free(first);
    qv_free(second);
    return written;
}

// The alphabet's functions take a non-const pointer; these wrappers give them the const signatures
// nested_image_ops is used with.
uint64_t mem_words(const alph_o *a)
{
    return mem_alph_o(const_cast<alph_o *>(a));
}
uint64_t serialize_words(void *buffer, const alph_o *a)
{
    return serialize_alph_o(buffer, const_cast<alph_o *>(a));
}
uint64_t serialize_words_any(void *buffer, const void *a)
{
    return serialize_alph_o(buffer, const_cast<alph_o *>(static_cast<const alph_o *>(a)));
}
uint64_t serialize_to_file_words(FILE *file, const alph_o *a)
{
    return serialize_to_file_through_buffers(file, mem_words(a), serialize_words_any, a);
}
alph_o *relocate_words(const alph_o *image, const image_extent *extent, plmr *region)
{
    alph_o *a = offset_pointers_alph_o_with_plmr(image, extent, region);
    if (a != nullptr)
        a->count = 1;   // the dictionary's use, whatever the image held
    return a;
}

constexpr image_nested_ops kWordsOps =
    nested_image_ops<alph_o, mem_words, serialize_words, serialize_to_file_words, relocate_words>;
constexpr image_nested_ops kBitVectorOps =
    nested_image_ops<bit_vector, mem_bit_vector, serialize_bit_vector, serialize_to_file_bit_vector,
                     offset_pointers_bit_vector_with_plmr>;
constexpr image_nested_ops kFrozenOps =
    nested_image_ops<static_hash_lset, mem_static_hash_lset, serialize_static_hash_lset,
                     serialize_to_file_static_hash_lset, offset_pointers_static_hash_lset_with_plmr>;
constexpr image_nested_ops kEditableOps = nested_image_ops<lset, mem_hash_lset, serialize_hash_lset,
                                                           serialize_to_file_hash_lset, offset_pointers_hash_lset_with_plmr>;

uint64_t table_bytes(const static_hash_lset *s)
{
    return 4ull * s->table_size;
}
uint64_t filter_bytes(const static_hash_lset *s)
{
    return 4ull * s->filter_words;
}
uint64_t offset_bytes(const static_hash_lset *s)
{
    return 4ull * s->n;
}
uint64_t info_bytes(const hash_compounds *d)
{
    return 4ull * d->compounds;
}

// Order and offsets decide the image layout for sizing, writing and relocation alike, so
// reordering the entries makes existing images unreadable.
const image_field<static_hash_lset> kSetFields[] = {
    image_array<static_hash_lset>(offsetof(static_hash_lset, table), table_bytes),
    image_array<static_hash_lset>(offsetof(static_hash_lset, filter), filter_bytes),
    image_array<static_hash_lset>(offsetof(static_hash_lset, offsets), offset_bytes),
    image_nested<static_hash_lset>(offsetof(static_hash_lset, data), kBitVectorOps),
};

const image_field<hash_compounds> kCompoundFields[] = {
    image_nested<hash_compounds>(offsetof(hash_compounds, words), kWordsOps),
    image_nested<hash_compounds>(offsetof(hash_compounds, frozen), kFrozenOps),
    image_nested<hash_compounds>(offsetof(hash_compounds, editable), kEditableOps),
    image_array<hash_compounds>(offsetof(hash_compounds, infos), info_bytes),
};

// in_region is not copied because relocation sets it for itself, as it also replaces the owner by
// -1.
void fill_set(static_hash_lset *r, const static_hash_lset *s)
{
    r->count = s->count;
    r->owner = s->owner;
    r->n = s->n;
    r->table_size = s->table_size;
    r->filter_words = s->filter_words;
    r->width = s->width;
}

void fill_compounds(hash_compounds *r, const hash_compounds *d)
{
    r->count = d->count;
    r->owner = d->owner;
    r->compounds = d->compounds;
}

const image_record_fill<static_hash_lset> kSetFill = {fill_set};
const image_record_fill<hash_compounds> kCompoundFill = {fill_compounds};

}  // namespace

uint64_t mem_static_hash_lset(const static_hash_lset *set)
{
    return mem_image_fields(set, kSetFields);
}

uint64_t serialize_static_hash_lset(void *dest, const static_hash_lset *set)
{
    return serialize_image_fields(dest, set, kSetFields, kSetFill);
}

uint64_t serialize_to_file_static_hash_lset(FILE *file, const static_hash_lset *set)
{
    return serialize_to_file_image_fields(file, set, kSetFields, kSetFill);
}

static_hash_lset *offset_pointers_static_hash_lset_with_plmr(const static_hash_lset *image,
                                                             const image_extent *extent, plmr *region)
{
    // The header's extent is tested before the record is read.
    if (!image_holds(extent, image, sizeof(static_hash_lset), 8))
        return nullptr;
    auto *s = static_cast<static_hash_lset *>(image_copy_alloc(region, 1, sizeof(static_hash_lset)));
    if (s == nullptr)
        return nullptr;
    memcpy(static_cast<void *>(s), image, sizeof(static_hash_lset));
    // Marks the copy for rm_static_hash_lset as one whose arrays it must not free.
    s->owner = -1;
    s->in_region = region != nullptr;
    bool ok = relocate_image_fields(extent, image, s, region, kSetFields) != 0;
    if (ok && (s->n != 0 && (s->table == nullptr || s->filter == nullptr || s->offsets == nullptr)))
        ok = image_corrupt(extent) != 0;
    // An image gets the same check as a file, after relocation because the walk follows the table
    // and data pointers.
    if (ok && !set_is_sound(s))
        ok = image_corrupt(extent) != 0;
    if (!ok) {
        s->in_region = 0;
        if (region == nullptr)
            free_relocated_set(s);
        return nullptr;
    }
    return s;
}

static_hash_lset *offset_pointers_static_hash_lset(const static_hash_lset *image, const image_extent *extent)
{
    return offset_pointers_static_hash_lset_with_plmr(image, extent, nullptr);
}

uint64_t mem_hash_compounds(const hash_compounds *dict)
{
    return mem_image_fields(dict, kCompoundFields);
}

uint64_t serialize_hash_compounds(void *dest, const hash_compounds *dict)
{
    return serialize_image_fields(dest, dict, kCompoundFields, kCompoundFill);
}

uint64_t serialize_to_file_hash_compounds(FILE *file, const hash_compounds *dict)
{
    return serialize_to_file_image_fields(file, dict, kCompoundFields, kCompoundFill);
}

hash_compounds *offset_pointers_hash_compounds_with_plmr(const hash_compounds *image, const image_extent *extent,
                                                         plmr *region)
{
    if (!image_holds(extent, image, sizeof(hash_compounds), 8))
        return nullptr;
    auto *d = static_cast<hash_compounds *>(image_copy_alloc(region, 1, sizeof(hash_compounds)));
    if (d == nullptr)
        return nullptr;
    memcpy(static_cast<void *>(d), image, sizeof(hash_compounds));
    d->owner = -1;
    d->in_region = region != nullptr;
    bool ok = relocate_image_fields(extent, image, d, region, kCompoundFields) != 0;
    // Look-ups trust that every info a set id names is there.
    if (ok) {
        const uint32_t sequences = d->frozen != nullptr ? d->frozen->n : d->editable != nullptr ? d->editable->nb_elts : 0;
        // A dictionary needs its alphabet and at least one set, and infos may be missing only when
        // there are none to hold.
        if (d->words == nullptr || (d->frozen == nullptr && d->editable == nullptr) || d->compounds > sequences ||
            (d->compounds != 0 && d->infos == nullptr))
            ok = image_corrupt(extent) != 0;
    }
    if (!ok) {
        if (region == nullptr)
            free_relocated_compounds(d);
        return nullptr;
    }
    return d;
}

hash_compounds *offset_pointers_hash_compounds(const hash_compounds *image, const image_extent *extent)
{
    return offset_pointers_hash_compounds_with_plmr(image, extent, nullptr);
}
