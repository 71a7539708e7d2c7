// The synonym dictionary file. Body, int32 little-endian unless said:
//   2398743, 1 (type, version)
//   concept extractor (write_concepts)
//   tokenizer (its write slot: kind tag and body)
//   word alphabet (write_alph_o)
//   noise words (write_hash_string)
//   noise flags: one byte per letter of the word alphabet
//   key automaton (its write slot)
//   E, E entry offsets
//   S, S bytes of packed entries
//   C, C entry counts per form, C first positions
//   L, L entry numbers
//   C letter positions
//   T, T canonical letters
#include "qvqa/syndic/syndic_file.h"

#include <cstdint>
#include <vector>

#include "qvfs/core/fso.h"
#include "qvfs/core/fso_file.h"
#include "qvqa/syndic/syndic.h"
#include "qvqa/syndic/syndic_tkzo.h"
#include "qvstd/binio.h"
#include "qvstd/file_cookies.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvtcat/concepts/concepts.h"
#include "qvtcat/concepts/concepts_file.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/alph_o.h"
#include "zade/hash_string.h"
#include "zade/hash_string_io.h"

namespace {

// Saves a dictionary to a binary stream and restores it. write_syndic and read_body must go
// through the parts in the same order, because nothing in the stream names a part. Reading checks
// each length against the bytes left before allocating, and check_tables then compares the filled
// tables with each other before the dictionary is handed out. load_syndic and save_syndic add the
// file header around that body.
constexpr const char *kModule = "VXQV.qvqa.syndic.syndic";

// with_count is false for tables whose length the reader already knows from an earlier one:
// form_first and form_letter_pos both have one item per form.
bool write_ints(FILE *file, const std::vector<int32_t> &values, bool with_count)
{
    if (with_count && !qv_write_int32_t(file, static_cast<int32_t>(values.size())))
        return false;
    return qv_write_int32_array(file, values.data(), values.size()) == values.size();
}

void corrupt(const char *why)
{
    QV_RAISE_AT(kModule, __LINE__, "read_syndic", "Corrupt synonym dictionary: %s", why);
}

// A count and that many int32, the count weighed against the bytes left.
bool read_ints(FILE *file, std::vector<int32_t> *out, int32_t count, const char *what)
{
    if (count < 0) {
        corrupt(what);
        return false;
    }
    // The product is computed in 64 bits: a count of 1073741824 needs 4294967296 bytes, which
    // would wrap to 0 in 32. The check precedes the resize so that a damaged count cannot cause a
    // huge allocation.
    if (!qv_check_remaining_bytes(file, uint64_t{4} * static_cast<uint32_t>(count), what))
        return false;
    out->resize(static_cast<size_t>(count));
    if (qv_read_int32_array(file, out->data(), out->size()) != out->size()) {
        corrupt(what);
        return false;
    }
    return true;
}

bool read_counted(FILE *file, std::vector<int32_t> *out, const char *what)
{
    int32_t n = 0;
    if (!qv_try_read_int32_t(file, &n)) {
        corrupt(what);
        return false;
    }
    return read_ints(file, out, n, what);
}

bool letter_ok(int32_t l, uint32_t nb_letters)
{
    // The sign is tested first, because a negative number cast to unsigned would become a large
    // one.
    return l >= 0 && static_cast<uint32_t>(l) < nb_letters;
}

// Every table against the others and every letter against the alphabet, before any use.
const char *check_tables(const syndic *dic)
{
    const uint32_t nb_letters = nbStrings_alph_o(dic->words);
    if (nb_letters == QV_NONE)
        return "word alphabet";
    const auto E = static_cast<size_t>(dic->nb_entries);
    // Offsets must fall strictly inside the packed bytes before unpack_syndic_entry is called
    // further down.
    for (int32_t o : dic->entry_offsets)
        if (o < 0 || static_cast<size_t>(o) >= dic->packed.size())
            return "entry offset";
    if (dic->entry_lists.size() != E)
        return "entry lists";
    // Kept in 64 bits so that adding int32 counts cannot overflow. Each form must start where the
    // previous one ends: counts 2, 1, 3 require positions 0, 2, 3 and six entries in all.
    int64_t running = 0;
    for (size_t c = 0; c < dic->form_counts.size(); c++) {
        if (dic->form_counts[c] < 0 || dic->form_first[c] != running)
            return "form counts";
        running += dic->form_counts[c];
    }
    if (running != static_cast<int64_t>(E))
        return "form counts";
    for (int32_t i : dic->entry_lists)
        if (i < 0 || static_cast<size_t>(i) >= E)
            return "entry lists";
    for (int32_t l : dic->form_letters)
        if (l != SYNDIC_END && !letter_ok(l, nb_letters))
            return "canonical letter";
    // With an end mark in the last place, a scan from any valid letter position stops inside the
    // table.
    if (!dic->form_letters.empty() && dic->form_letters.back() != SYNDIC_END)
        return "canonical letters";
    for (int32_t p : dic->form_letter_pos)
        if (p < 0 || static_cast<size_t>(p) >= dic->form_letters.size())
            return "letter position";
    syndic_entry e;
    for (int32_t i = 0; i < dic->nb_entries; i++) {
        if (!unpack_syndic_entry(&e, i, dic, nullptr))
            return "packed entry";
        // The last item of the key is its terminator, not a word, so it is left out of the check.
        for (size_t k = 0; k + 1 < e.key_letters.size(); k++)
            if (!letter_ok(e.key_letters[k], nb_letters))
                return "key letter";
        // Pairs lie flat, a canonical position followed by a key position: pair 2 is at indexes 4
        // and 5. Each must be one of the two special marks or fall within the length of its own
        // side.
        for (int32_t i2 = 0; i2 < e.trans.nb_pairs; i2++) {
            const int32_t c = e.trans.pairs[2 * static_cast<size_t>(i2)];
            const int32_t k = e.trans.pairs[2 * static_cast<size_t>(i2) + 1];
            if ((c != SYNDIC_UNPAIRED && c != SYNDIC_NOISE && (c < 0 || c >= e.trans.can_length)) ||
                (k != SYNDIC_UNPAIRED && k != SYNDIC_NOISE && (k < 0 || k >= e.trans.key_length)))
                return "transformation";
        }
    }
    // An automaton that is present but has no compact form is refused.
    if (compact_automaton_syndic(dic) == nullptr && dic->automaton != nullptr)
        return "key automaton";
    return nullptr;
}

// Fills dic part by part and returns false at the first problem, leaving what was read so far in
// place; read_syndic then releases the whole dictionary.
bool read_body(FILE *file, syndic *dic)
{
    dic->extractor = read_concepts(file);
    if (dic->extractor == nullptr)
        return false;
    // Takes a use only when the extractor arrives with none, so that one already counted is not
    // counted twice.
    if (dic->extractor->ref_count == 0)
        use_concepts(dic->extractor);
    dic->tokenizer = read_syndic_tokenizer_o(file);
    if (dic->tokenizer == nullptr)
        return false;
    dic->words = read_alph_o(file);
    if (dic->words == nullptr)
        return false;
    add_count_alph_o(dic->words);
    dic->noise_words = read_hash_string(file);
    if (dic->noise_words == nullptr)
        return false;
    // The flags carry no count of their own; their number is that of the alphabet, which therefore
    // has to be read before them.
    const uint32_t nb_letters = nbStrings_alph_o(dic->words);
    if (nb_letters == QV_NONE) {
        corrupt("word alphabet");
        return false;
    }
    if (!qv_check_remaining_bytes(file, nb_letters, "noise flags"))
        return false;
    dic->noise_flags.resize(nb_letters);
    if (nb_letters > 0 && std::fread(dic->noise_flags.data(), 1, nb_letters, file) != nb_letters) {
        corrupt("noise flags");
        return false;
    }
    dic->automaton = read_fsobject(file);
    if (dic->automaton == nullptr)
        return false;
    dic->automaton->count++;
    if (!read_counted(file, &dic->entry_offsets, "entry offsets"))
        return false;
    // The number of entries is not stored separately: it is the length of the offset table, and
    // check_tables compares the entry lists with it.
    dic->nb_entries = static_cast<int32_t>(dic->entry_offsets.size());
    int32_t size = 0;
    if (!qv_try_read_int32_t(file, &size) || size < 0) {
        corrupt("packed entries");
        return false;
    }
    if (!qv_check_remaining_bytes(file, static_cast<uint32_t>(size), "packed entries"))
        return false;
    dic->packed.resize(static_cast<size_t>(size));
    if (size > 0 && std::fread(dic->packed.data(), 1, dic->packed.size(), file) != dic->packed.size()) {
        corrupt("packed entries");
        return false;
    }
    if (!read_counted(file, &dic->form_counts, "form counts"))
        return false;
    dic->nb_forms = static_cast<int32_t>(dic->form_counts.size());
    // nb_forms must be set by now, as it gives the length of the two tables stored without a
    // count.
    if (!read_ints(file, &dic->form_first, dic->nb_forms, "form positions") ||
        !read_counted(file, &dic->entry_lists, "entry lists") ||
        !read_ints(file, &dic->form_letter_pos, dic->nb_forms, "letter positions") ||
        !read_counted(file, &dic->form_letters, "canonical letters"))
        return false;
    if (const char *why = check_tables(dic)) {
        corrupt(why);
        return false;
    }
    return true;
}

}  // namespace

int write_syndic(FILE *file, const syndic *dic)
{
    // An incomplete dictionary is refused before the first byte is written. Missing noise words
    // are allowed and handled below.
    if (file == nullptr || dic == nullptr || dic->extractor == nullptr || dic->tokenizer == nullptr ||
        dic->words == nullptr || dic->automaton == nullptr)
        return 0;
    if (!qv_write_int32_t(file, SYNDIC_FILE_TYPE) || !qv_write_int32_t(file, SYNDIC_VERSION) ||
        write_concepts(file, dic->extractor) != 1 || write_tokenizer_o(dic->tokenizer, file) != 1 ||
        write_alph_o(file, dic->words) != 1)
        return 0;
    // The reader expects a noise set at this place, so a dictionary without one writes an empty
    // set. Once reloaded, its noise_words is therefore not null.
    hash_string *empty = dic->noise_words == nullptr ? init_hash_string(1, 0) : nullptr;
    const int noise_ok = write_hash_string(file, dic->noise_words != nullptr ? dic->noise_words : empty);
    free_hash_string(empty);
    if (noise_ok != 1)
        return 0;
    const uint32_t nb_letters = nbStrings_alph_o(dic->words);
    if (nb_letters == QV_NONE)
        return 0;
    // dic is const, so a copy is brought to exactly one flag per letter; the reader takes that
    // many bytes and no more.
    std::vector<uint8_t> flags(dic->noise_flags);
    flags.resize(nb_letters, 0);
    if (nb_letters > 0 && std::fwrite(flags.data(), 1, flags.size(), file) != flags.size())
        return 0;
    if (write_fsobject(dic->automaton, file) != 1 || !write_ints(file, dic->entry_offsets, true) ||
        !qv_write_int32_t(file, static_cast<int32_t>(dic->packed.size())))
        return 0;
    if (!dic->packed.empty() && std::fwrite(dic->packed.data(), 1, dic->packed.size(), file) != dic->packed.size())
        return 0;
    if (!write_ints(file, dic->form_counts, true) || !write_ints(file, dic->form_first, false) ||
        !write_ints(file, dic->entry_lists, true) || !write_ints(file, dic->form_letter_pos, false) ||
        !write_ints(file, dic->form_letters, true))
        return 0;
    // The stream's error indicator also covers a failed write that surfaced only at a later flush.
    return std::ferror(file) == 0 ? 1 : 0;
}

syndic *read_syndic(FILE *file)
{
    if (file == nullptr)
        return nullptr;
    int32_t type = 0, version = 0;
    if (!qv_try_read_int32_t(file, &type) || type != SYNDIC_FILE_TYPE) {
        QV_RAISE_AT(kModule, __LINE__, "read_syndic", "Incorrect file type.");
        return nullptr;
    }
    if (!qv_try_read_int32_t(file, &version) || version != SYNDIC_VERSION) {
        QV_RAISE_AT(kModule, __LINE__, "read_syndic", "unknown version");
        return nullptr;
    }
    syndic *dic = init_syndic();
    if (dic == nullptr)
        return nullptr;
    // The release must be given the dictionary's own owner value.
    if (!read_body(file, dic)) {
        rm_syndic(dic, dic->owner);
        return nullptr;
    }
    return dic;
}

syndic *load_syndic(const char *path)
{
    FILE *file = path != nullptr ? std::fopen(path, "rb") : nullptr;
    if (file == nullptr)
        return nullptr;
    int32_t version = 0;
    // The type is tested twice: here in the file header, which decides whether to read at all, and
    // again by read_syndic at the start of the body.
    syndic *dic = read_file_type(file, &version) == SYNDIC_FILE_TYPE ? read_syndic(file) : nullptr;
    p_fclose(file);
    return dic;
}

int save_syndic(const char *path, const syndic *dic)
{
    // Opening with "wb" empties an existing file before the dictionary is looked at.
    FILE *file = path != nullptr ? std::fopen(path, "wb") : nullptr;
    if (file == nullptr)
        return 0;
    set_binary_mode_file_cookies(file);
    const int ok = write_file_type(file, 1, SYNDIC_FILE_TYPE) && write_syndic(file, dic);
    // The close stands first in the expression, so it happens even after a failed write, and a
    // failing close turns the result into 0.
    return p_fclose(file) == 0 && ok ? 1 : 0;
}
