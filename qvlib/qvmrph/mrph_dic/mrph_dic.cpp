// mrph_dic: the compiled dictionary's record, its stream layouts, release, alphabet
// unification and dump.
#include "qvmrph/mrph_dic/mrph_dic.h"

#include <cstring>
#include <vector>

#include "qvfs/alph/alph_dispatch.h"
#include "qvmemd/mem.h"
#include "qvmrph/stream_arrays.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/pup_exception.h"
#include "qvzp/bit_vector.h"
#include "zade/alph_o.h"

namespace {

constexpr const char *kWhat = "mrph_dic";

// ------------------------------------------------------------------ writing

int write_words(FILE *file, const uint32_t *words, uint32_t n)
{
    // An empty array may be null and adds nothing to the stream; its count is written apart from
    // it.
    if (n == 0)
        return 1;
    if (words == nullptr)
        return 0;   // a count without its array cannot be written
    return qv_write_int32_array(file, reinterpret_cast<const int32_t *>(words), n) == n;
}

int write_bytes(FILE *file, const void *bytes, uint32_t n)
{
    if (n == 0)
        return 1;
    return bytes != nullptr && fwrite(bytes, 1, n, file) == n;
}

// Rows 3 to 23 (row 8 only when with_pn), then row 24 when with_weights.
int write_body(FILE *file, const mrph_dic *md, bool with_pn, bool with_weights)
{
    // The order of these writes is the format, and read_body has to follow it step by step. The
    // counts of codes, state values and transition words go first because they give the lengths of
    // arrays further down, while later arrays such as can_offsets come with a count of their own.
    const uint32_t c = md->n_codes;
    int ok = 1;
    if (md->alph != nullptr)
        ok = qv_write_int32_t(file, MRPH_DIC_ALPH_MARKER) && write_alph_o(file, md->alph);
    else
        ok = qv_write_int32_t(file, static_cast<int32_t>(MRPH_DIC_NONE));
    ok = ok && qv_write_int32_t(file, static_cast<int32_t>(c)) &&
         qv_write_int32_t(file, static_cast<int32_t>(md->n_state_values)) &&
         qv_write_int32_t(file, static_cast<int32_t>(md->n_trans)) &&
         qv_write_int32_t(file, static_cast<int32_t>(md->default_code));
    if (with_pn)
        ok = ok && qv_write_int32_t(file, static_cast<int32_t>(md->pn_code));
    ok = ok && qv_write_int32_t(file, static_cast<int32_t>(md->word_separator)) &&
         write_words(file, md->code_states, c) && write_words(file, md->trans, md->n_trans) &&
         write_words(file, md->code_state_start, c) && write_words(file, md->state_values, md->n_state_values) &&
         write_bytes(file, md->code_n_can, c) && write_words(file, md->code_trans_start, c) &&
         write_words(file, md->code_can_start, c) && qv_write_int32_t(file, static_cast<int32_t>(md->n_can)) &&
         write_words(file, md->can_offsets, md->n_can) &&
         qv_write_int32_t(file, static_cast<int32_t>(md->can_pool_len)) &&
         write_bytes(file, md->can_pool, md->can_pool_len) && write_words(file, md->code_can_pos_start, c) &&
         write_words(file, md->can_pos_start, md->n_can) &&
         qv_write_int32_t(file, static_cast<int32_t>(md->n_can_pos)) &&
         write_words(file, md->can_pos, md->n_can_pos) && write_words(file, md->code_word_pos_start, c) &&
         qv_write_int32_t(file, static_cast<int32_t>(md->n_word_pos)) &&
         write_words(file, md->word_pos, md->n_word_pos);
    if (!ok || !with_weights)
        return ok;
    // A single zero word closes the stream here, and read_body stops at it in the same way.
    if (md->has_weights == 0)
        return qv_write_int32_t(file, 0);
    // The reader expects a bit vector whenever has_weights is not 0, so an empty one stands in for
    // a null pointer.
    const bit_vector empty = {0, nullptr, 0};
    return qv_write_int32_t(file, static_cast<int32_t>(md->has_weights)) &&
           write_words(file, md->code_weight_start, c) &&
           write_bit_vector(file, md->weighted != nullptr ? md->weighted : &empty) &&
           qv_write_int32_t(file, static_cast<int32_t>(md->n_weights)) &&
           write_words(file, md->weights, md->n_weights);
}

// ------------------------------------------------------------------ reading

int read_word(FILE *file, uint32_t *value)
{
    // Raises on a short stream, so the callers below just pass the 0 on.
    int32_t v = 0;
    if (!qv_try_read_int32_t(file, &v)) {
        QV_RAISE(0, "Truncated %s\n", kWhat);
        return 0;
    }
    *value = static_cast<uint32_t>(v);
    return 1;
}

// size asks for room for at least that many words even when n is smaller; the weight starts of
// older streams need it.
int read_words(FILE *file, uint32_t **out, uint32_t n, uint32_t size = 0)
{
    return read_checked_u32_array(file, out, n, kWhat, size);
}

// A template because the byte arrays of the record differ in element type.
template <typename Byte> int read_bytes(FILE *file, Byte **out, uint32_t n)
{
    return read_checked_byte_array(file, out, n, kWhat);
}

// For arrays whose count is the word directly before them. The count lands in the record even when
// reading the array fails.
int read_counted_words(FILE *file, uint32_t *count, uint32_t **out)
{
    return read_word(file, count) && read_words(file, out, *count);
}

// The alphabet of row 3, its use count raised: 1, or 0 raised.
int read_alphabet(FILE *file, int32_t version, alph_o **out)
{
    uint32_t marker = 0;
    if (!read_word(file, &marker))
        return 0;
    // No alphabet was stored: this is a success, and the pointer keeps the null it got from
    // init_mrph_dic.
    if (marker == MRPH_DIC_NONE)
        return 1;
    if (marker != static_cast<uint32_t>(MRPH_DIC_ALPH_MARKER)) {
        QV_RAISE(0, "Corrupt %s stream: alphabet marker %u\n", kWhat, marker);
        return 0;
    }
    // The current version and the older ones store the alphabet in different forms, so the version
    // picks the reader.
    alph_o *a = version == MRPH_DIC_VERSION ? fsz_read_alph_o(file) : read_alph_o(file);
    if (a == nullptr)
        return 0;
    // The record now counts as one user of the alphabet; rm_mrph_dic gives that use back through
    // rm_alph_o.
    add_count_alph_o(a);
    *out = a;
    return 1;
}

int read_body(FILE *file, int32_t version, mrph_dic *md)
{
    // A failure anywhere below leaves the record half filled. The caller releases it with
    // rm_mrph_dic, which works because fields not yet reached are still zero.
    if (!read_alphabet(file, version, &md->alph))
        return 0;
    uint32_t c = 0;
    if (!read_word(file, &c) || !read_word(file, &md->n_state_values) || !read_word(file, &md->n_trans) ||
        !read_word(file, &md->default_code))
        return 0;
    md->n_codes = c;
    // Streams without this word leave pn_code at the MRPH_DIC_NONE set by init_mrph_dic.
    const bool has_pn = version == MRPH_DIC_VERSION || version == MRPH_DIC_VERSION_2;
    if (has_pn && !read_word(file, &md->pn_code))
        return 0;
    if (!read_word(file, &md->word_separator) || !read_words(file, &md->code_states, c) ||
        !read_words(file, &md->trans, md->n_trans) || !read_words(file, &md->code_state_start, c) ||
        !read_words(file, &md->state_values, md->n_state_values) || !read_bytes(file, &md->code_n_can, c) ||
        !read_words(file, &md->code_trans_start, c) || !read_words(file, &md->code_can_start, c) ||
        !read_counted_words(file, &md->n_can, &md->can_offsets) || !read_word(file, &md->can_pool_len) ||
        !read_bytes(file, &md->can_pool, md->can_pool_len) || !read_words(file, &md->code_can_pos_start, c) ||
        !read_words(file, &md->can_pos_start, md->n_can) ||
        !read_counted_words(file, &md->n_can_pos, &md->can_pos) ||
        !read_words(file, &md->code_word_pos_start, c) ||
        !read_counted_words(file, &md->n_word_pos, &md->word_pos))
        return 0;
    // This layout ends here, and has_weights stays 0 from the zeroed record.
    if (version == MRPH_DIC_VERSION_NO_WEIGHTS)
        return 1;
    if (!read_word(file, &md->has_weights))
        return 0;
    if (md->has_weights == 0)
        return 1;
    // Version 3 stores one start per code; the older ones stored T words, of which the
    // first C are the starts. The array keeps at least C words either way.
    const uint32_t starts = version == MRPH_DIC_VERSION ? c : md->n_trans;
    // An older stream with 5 codes but 3 transition words gives just 3 words here. The last
    // argument still makes the array 5 long, since check_indexes_mrph_dic reads one start per
    // code.
    if (!read_words(file, &md->code_weight_start, starts, c))
        return 0;
    md->weighted = read_bit_vector(file);
    return md->weighted != nullptr && read_counted_words(file, &md->n_weights, &md->weights);
}

// A position list from start in list (n words): ends with MRPH_DIC_END inside the array and
// names only words marked in labels (the label words of its code; a target or an END word
// would be overwritten by a letter). The index past its end through *end; 1, or 0 when it
// does not hold.
int check_list(const uint32_t *list, uint32_t n, uint32_t start, const std::vector<char> &labels, uint32_t *end)
{
    // With the list 4, 0, END, start 0 and marks on words 0 and 4, the end is 3. A start at or
    // past n finds no END and fails. A list that holds nothing but END passes, whatever the marks
    // are.
    for (uint32_t i = start; i < n; i++) {
        if (list[i] == MRPH_DIC_END) {
            *end = i + 1;
            return 1;
        }
        if (list[i] >= labels.size() || labels[list[i]] == 0)
            return 0;
    }
    return 0;
}

}  // namespace

// ------------------------------------------------------------------ life cycle

mrph_dic *init_mrph_dic()
{
    // Everything starts at zero, including the use count and the owner, except pn_code, where 0
    // could be taken for a code.
    auto *md = static_cast<mrph_dic *>(qv_alloc(sizeof(mrph_dic)));
    if (md == nullptr)
        return nullptr;
    std::memset(static_cast<void *>(md), 0, sizeof(mrph_dic));
    md->pn_code = MRPH_DIC_NONE;
    return md;
}

void rm_mrph_dic(mrph_dic *md, int32_t owner)
{
    if (md == nullptr)
        return;
    // Above one use, a caller with another owner tag changes nothing. At one use or none, the
    // record is freed without comparing the owner.
    if (md->count > 1) {
        if (owner == md->owner)
            md->count--;
        return;
    }
    // The alphabets may have other users, so they are released by use count and not freed
    // outright.
    if (md->alph != nullptr)
        rm_alph_o(md->alph, owner);
    if (md->int_alph != nullptr)
        rm_alph_o(md->int_alph, owner);
    // After a failed read some of these pointers are still null.
    for (void *array : {static_cast<void *>(md->code_states), static_cast<void *>(md->trans),
                        static_cast<void *>(md->code_trans_start), static_cast<void *>(md->code_state_start),
                        static_cast<void *>(md->state_values), static_cast<void *>(md->code_weight_start),
                        static_cast<void *>(md->weights), static_cast<void *>(md->code_n_can),
                        static_cast<void *>(md->code_can_start), static_cast<void *>(md->can_offsets),
                        static_cast<void *>(md->can_pool), static_cast<void *>(md->code_can_pos_start),
                        static_cast<void *>(md->can_pos_start), static_cast<void *>(md->can_pos),
                        static_cast<void *>(md->code_word_pos_start), static_cast<void *>(md->word_pos)})
        qv_free(array);
    free_bit_vector(md->weighted);
    qv_free(md);
}

// ------------------------------------------------------------------ streams

int write_mrph_dic(FILE *file, const mrph_dic *md)
{
    if (QV_FAILED(file != nullptr) || QV_FAILED(md != nullptr))
        return 0;
    return write_file_type(file, MRPH_DIC_VERSION, MRPH_DIC_TYPE) && write_body(file, md, true, true) ? 1 : 0;
}

// Writes the layout without pn_code and weights. Read back, such a stream gives a record with
// pn_code at MRPH_DIC_NONE, has_weights 0 and no int_alph.
int write_mrph_dic_200(FILE *file, const mrph_dic *md)
{
    if (QV_FAILED(file != nullptr) || QV_FAILED(md != nullptr))
        return 0;
    // The version word names the layout written, so the reader takes it back.
    return write_file_type(file, MRPH_DIC_VERSION_NO_WEIGHTS, MRPH_DIC_TYPE) && write_body(file, md, false, false)
               ? 1
               : 0;
}

// Decides whether the arrays fit together, so that the walks elsewhere can index them without
// testing each word. It raises nothing itself; read_mrph_dic turns a 0 into the error.
int check_indexes_mrph_dic(const mrph_dic *md)
{
    const uint32_t c = md->n_codes;
    const bool weights = md->has_weights != 0;
    // A count without its array.
    if ((c > 0 && (md->code_states == nullptr || md->code_trans_start == nullptr ||
                   md->code_state_start == nullptr || md->code_n_can == nullptr || md->code_can_start == nullptr ||
                   md->code_can_pos_start == nullptr || md->code_word_pos_start == nullptr ||
                   (weights && md->code_weight_start == nullptr))) ||
        (md->n_trans > 0 && md->trans == nullptr) || (md->n_state_values > 0 && md->state_values == nullptr) ||
        (md->n_can > 0 && (md->can_offsets == nullptr || md->can_pos_start == nullptr)) ||
        (md->can_pool_len > 0 && md->can_pool == nullptr) || (md->n_can_pos > 0 && md->can_pos == nullptr) ||
        (md->n_word_pos > 0 && md->word_pos == nullptr) ||
        (weights && (md->weighted == nullptr || (md->n_weights > 0 && md->weights == nullptr))))
        return 0;
    // Every rule string ends inside the pool.
    if (md->can_pool_len > 0 && md->can_pool[md->can_pool_len - 1] != '\0')
        return 0;
    // Together with the NUL at the end of the pool, this bound makes each rule string end inside
    // it. With an empty pool no offset can pass, so rules need a pool.
    for (uint32_t j = 0; j < md->n_can; j++)
        if (md->can_offsets[j] >= md->can_pool_len)
            return 0;
    // Codes lie one after the other in trans, and lists one after the other in their arrays,
    // so the walks below see each word once.
    uint64_t trans_end = 0;
    // The end of the last list accepted. Each code's list must start at or after it, which keeps
    // the lists from overlapping; gaps are allowed.
    uint32_t word_list_end = 0;
    std::vector<uint32_t> rule_code(md->n_can, UINT32_MAX);   // no code: an empty list only
    // For each code, marks which of its transition words are labels, counted from the code's first
    // word. They are kept until the rule lists are checked after this loop.
    std::vector<std::vector<char>> labels(c);
    for (uint32_t i = 0; i < c; i++) {
        const uint32_t states = md->code_states[i];
        const uint32_t rules = md->code_n_can[i];
        // The sums are made in 64 bits because a start near the top of 32 bits would wrap:
        // 4294967295 plus 1 would come out as 0 and pass. A weight start equal to n_weights is
        // accepted.
        if (uint64_t{md->code_state_start[i]} + states > md->n_state_values || rules > MRPH_DIC_MAX_RULES ||
            uint64_t{md->code_can_start[i]} + rules > md->n_can ||
            uint64_t{md->code_can_pos_start[i]} + rules > md->n_can || md->code_trans_start[i] < trans_end ||
            (weights && md->code_weight_start[i] > md->n_weights))
            return 0;
        // A code's part of trans holds one run of (label, target) pairs per state, each run closed
        // by END. For two states and the words 5, 1, END, END, state 0 goes to state 1 on letter 5
        // and state 1 has no transitions; word 0 gets a mark and trans_end becomes 4.
        const uint64_t first = md->code_trans_start[i];
        uint64_t at = first;
        std::vector<char> &marks = labels[i];
        for (uint32_t s = 0; s < states; s++) {
            while (true) {
                if (at >= md->n_trans)
                    return 0;
                if (md->trans[at] == MRPH_DIC_END) {
                    at++;
                    break;
                }
                // A pair must be whole, and its target must be a state of the same code.
                if (at + 1 >= md->n_trans || md->trans[at + 1] >= states)
                    return 0;
                // The marks grow just as far as the last label, so a code without transitions has
                // none and accepts nothing but empty position lists.
                if (marks.size() <= at - first)
                    marks.resize(at - first + 1, 0);
                marks[at - first] = 1;
                at += 2;
            }
        }
        // The next code has to start at or after this word, which the test at the top of the loop
        // enforces.
        trans_end = at;
        if (md->code_word_pos_start[i] < word_list_end ||
            !check_list(md->word_pos, md->n_word_pos, md->code_word_pos_start[i], marks, &word_list_end))
            return 0;
        // Notes the code that rule list k belongs to, for the check below: a start of 3 with 2
        // rules claims lists 3 and 4. The sum cannot wrap, as it was held against n_can above.
        for (uint32_t k = md->code_can_pos_start[i]; k < md->code_can_pos_start[i] + rules; k++)
            rule_code[k] = i;
    }
    // Stands for the marks of a list that no code claims; with no marks, such a list passes only
    // when it is empty.
    const std::vector<char> none;
    uint32_t rule_list_end = 0;
    // Runs after the loop over the codes because it goes by list number, and the code that owns a
    // list is known only then.
    for (uint32_t k = 0; k < md->n_can; k++)
        if (md->can_pos_start[k] < rule_list_end ||
            !check_list(md->can_pos, md->n_can_pos, md->can_pos_start[k], rule_code[k] < c ? labels[rule_code[k]] : none,
                        &rule_list_end))
            return 0;
    return 1;
}

mrph_dic *read_mrph_dic(FILE *file)
{
    if (QV_FAILED(file != nullptr))
        return nullptr;
    int32_t version = 0;
    int32_t type = 0;
    if (!qv_try_read_int32_t(file, &version) || !qv_try_read_int32_t(file, &type)) {
        QV_RAISE(0, "Truncated %s\n", kWhat);
        return nullptr;
    }
    if (version != MRPH_DIC_VERSION && version != MRPH_DIC_VERSION_2 && version != MRPH_DIC_VERSION_1 &&
        version != MRPH_DIC_VERSION_NO_WEIGHTS) {
        QV_RAISE(0, "Unknown version (%u)\n", static_cast<uint32_t>(version));
        return nullptr;
    }
    // Another object's stream: whatever follows is not this record.
    if (type != MRPH_DIC_TYPE) {
        QV_RAISE(0, "Incorrect object type (%u)\n", static_cast<uint32_t>(type));
        return nullptr;
    }
    // From here on each failure releases the record with owner 0, the value the zeroed record
    // carries.
    mrph_dic *md = init_mrph_dic();
    if (md == nullptr)
        return nullptr;
    if (!read_body(file, version, md)) {
        rm_mrph_dic(md, 0);
        return nullptr;
    }
    // The body can be complete and still hold indexes that point outside its arrays, so it is
    // checked before the caller gets it.
    if (!check_indexes_mrph_dic(md)) {
        QV_RAISE(0, "Corrupt %s stream\n", kWhat);
        rm_mrph_dic(md, 0);
        return nullptr;
    }
    // int_alph is not part of the stream. It is made anew for the versions that carry pn_code, and
    // its use is counted so that rm_mrph_dic can give it back.
    if (version == MRPH_DIC_VERSION || version == MRPH_DIC_VERSION_2) {
        md->int_alph = init_alph_o_from_type(ALPH_INT);
        if (md->int_alph == nullptr) {
            rm_mrph_dic(md, 0);
            return nullptr;
        }
        add_count_alph_o(md->int_alph);
    }
    return md;
}

// ------------------------------------------------------------------ alphabets

int unify_alph_mrph_dic(mrph_dic *md, alph_o *new_alph)
{
    // These cases count as success with nothing changed: no record, no new alphabet, no old one,
    // the same alphabet twice, or either one not of the dictionary type.
    if (QV_FAILED(md != nullptr) || new_alph == nullptr || new_alph == md->alph || md->alph == nullptr ||
        get_object_type_alph_o(new_alph) != ALPH_DICTIONARY || get_object_type_alph_o(md->alph) != ALPH_DICTIONARY)
        return 1;
    d_string *text = init_d_string(64);
    if (text == nullptr)
        return 0;
    // Each old letter once, mapped before anything changes: a label the new alphabet refuses
    // leaves the record as it was.
    std::vector<std::pair<uint32_t, uint32_t>> mapped;
    // Takes the letter's text from the old alphabet and adds it to the new one. The pairs in
    // mapped make a repeated letter reuse its first answer.
    auto relabel = [&](uint32_t old_letter, uint32_t *new_letter) -> int {
        for (const auto &[from, to] : mapped)
            if (from == old_letter) {
                *new_letter = to;
                return 1;
            }
        if (getDString_alph_o(md->alph, text, old_letter) != 1) {
            QV_RAISE(0, "Cannot add the label %u to the alphabet\n", old_letter);
            return 0;
        }
        const uint32_t letter = inAddString_alph_o(new_alph, get_buff_d_string(text));
        if (letter == QV_NONE) {
            QV_RAISE(0, "Cannot add the label %s to the alphabet\n", get_buff_d_string(text));
            return 0;
        }
        mapped.emplace_back(old_letter, letter);
        *new_letter = letter;
        return 1;
    };
    // The work is done on a copy of trans, in which label words get replaced while targets and END
    // words stay as they are. With letter 5 mapped to 9, the words 5, 1, END become 9, 1, END.
    std::vector<uint32_t> labels(md->trans, md->trans + md->n_trans);
    uint32_t separator = 0;
    int ok = relabel(md->word_separator, &separator);
    for (uint32_t i = 0; ok && i < md->n_codes; i++) {
        uint64_t at = md->code_trans_start[i];
        for (uint32_t s = 0; ok && s < md->code_states[i]; s++) {
            // Steps by two to visit the labels and skip the targets. A label that fails leaves ok
            // at 0, which ends the outer loops as well.
            for (; at < md->n_trans && md->trans[at] != MRPH_DIC_END; at += 2)
                if (!(ok = relabel(md->trans[at], &labels[at])))
                    break;
            at++;
        }
    }
    free_d_string(text);
    if (!ok)
        return 0;
    // Nothing before this point has touched the record. The number of words is unchanged, so
    // starts and positions into trans stay valid.
    std::memcpy(md->trans, labels.data(), labels.size() * 4);
    md->word_separator = separator;
    // The old alphabet must not be released earlier, because relabel reads its texts. The two
    // cannot be the same object here; that case returned at the top.
    rm_alph_o(md->alph, md->owner);
    md->alph = new_alph;
    // An alphabet with an owner tag other than 0 is held without raising its use count.
    if (new_alph->owner == 0)
        add_count_alph_o(new_alph);
    return 1;
}

// ------------------------------------------------------------------ dump

namespace {

// The text of a letter, or "" when the alphabet has none for it.
const char *letter_text(alph_o *a, d_string *text, uint32_t letter)
{
    // The returned text lies in the caller's string and is replaced by the next call, so each
    // letter has to be printed before the next is fetched.
    if (a == nullptr || text == nullptr || getDString_alph_o(a, text, letter) != 1)
        return "";
    return get_buff_d_string(text);
}

// Expects code to be below n_codes, which display_mrph_dic sees to. The transitions are walked as
// in check_indexes_mrph_dic, with at running on from state to state.
void display_code(FILE *file, const mrph_dic *md, uint32_t code, d_string *text)
{
    const uint32_t states = md->code_states[code];
    fprintf(file, "-------------\nCODE %d\n%d states.\n", code, states);
    fprintf(file, "AUTOMATON:\n");
    uint64_t at = md->code_trans_start[code];
    for (uint32_t s = 0; s < states; s++) {
        fprintf(file, "[%d,%d]", s, md->state_values[md->code_state_start[code] + s]);
        for (; at + 1 < md->n_trans && md->trans[at] != MRPH_DIC_END; at += 2)
            fprintf(file, "-%s->%d,", letter_text(md->alph, text, md->trans[at]), md->trans[at + 1]);
        at++;
        fprintf(file, "\n");
    }
    const uint32_t rules = md->code_n_can[code];
    fprintf(file, "CANONICAL FORMS: %d\n", rules);
    for (uint32_t j = 0; j < rules; j++) {
        fprintf(file, "can form %d.\n", j);
        fprintf(file, "can_string : %s\n", md->can_pool + md->can_offsets[md->code_can_start[code] + j]);
        fprintf(file, "list of positions : ");
        for (uint32_t p = md->can_pos_start[md->code_can_pos_start[code] + j];
             p < md->n_can_pos && md->can_pos[p] != MRPH_DIC_END; p++)
            fprintf(file, "%d ", md->can_pos[p]);
        fprintf(file, "\n");
    }
    // The positions count words from the code's first word in trans, so 0 names its first label.
    fprintf(file, "WORD POSITIONS :");
    for (uint32_t p = md->code_word_pos_start[code]; p < md->n_word_pos && md->word_pos[p] != MRPH_DIC_END; p++)
        fprintf(file, "%d ", md->word_pos[p]);
    fprintf(file, "\n");
}

}  // namespace

void display_mrph_dic(FILE *file, const mrph_dic *md, uint32_t code)
{
    if (QV_FAILED(file != nullptr) || QV_FAILED(md != nullptr))
        return;
    d_string *text = init_d_string(64);
    fprintf(file, "MRPH_DIC: \n%d codes\n", md->n_codes);
    fprintf(file, "size_state: %d\n", md->n_state_values);
    fprintf(file, "size_transitions: %d\n", md->n_trans);
    fprintf(file, "default code : %d\n", md->default_code);
    fprintf(file, "Word seperator : %s\n", letter_text(md->alph, text, md->word_separator));
    // MRPH_DIC_NONE asks for all codes. Any other number that is not below n_codes prints the
    // header lines alone.
    if (code == MRPH_DIC_NONE) {
        for (uint32_t i = 0; i < md->n_codes; i++)
            display_code(file, md, i, text);
    } else if (code < md->n_codes) {
        display_code(file, md, code, text);
    }
    free_d_string(text);
}
