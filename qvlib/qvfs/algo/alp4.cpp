// The word-sequence alphabet: strings cut into words, words numbered by the inner dictionary,
// sequences of their numbers numbered through a prefix tree, and the stream body.
#include "qvfs/algo/alp4.h"

#include <algorithm>
#include <cstring>

#include "qvfs/algo/alp_dic_d143.h"
#include "qvfs/repr/at_l44.h"
#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/shared_uses.h"

namespace {

constexpr int32_t DEFAULT_INFO = 5;

alp4 *alp4_of(alph_o *a)
{
    return static_cast<alp4 *>(a->object);
}

// Leaves the tree and the words to the callers, which let go of them differently: rm_alp4 gives
// back one use of each, free_alp4 frees them outright.
void free_tables(alp4 *r)
{
    free_dl_tab(r->infos);
    free_dl_tab(r->seq_offsets);
    free_dl_tab(r->sequences);
    free_dl_tab(r->scratch);
    free_d_string(r->scratch_text);
}

// The tree's alphabet: a shell over the inner dictionary, which the tree holds.
bool give_tree_its_alphabet(alp4 *r)
{
    // On a dictionary without an owner the shell takes a use of its own, besides the one init_alp4
    // or read_alp4 took for the record. The tree can therefore go before the words in rm_alp4.
    alph_o *shell = alp_dic_d143_to_alph_o(r->words);
    if (shell == nullptr)
        return false;
    set_alph_o_at_l44(r->seq_tree, shell);
    return true;
}

// Follows the sequence from state 0; the state reached, *all when every number was followed,
// *rest the first number not followed.
uint32_t walk(const at_l44 *tree, const uint32_t *sequence, const uint32_t **rest, bool *all)
{
    // With only the sequence 4, 7 stored, walking 4, 9 stops in the state after 4 with *rest on 9
    // and *all false. in_add_num_alp4 goes on adding states from exactly that place.
    uint32_t s = 0;
    const uint32_t *n = sequence;
    for (; *n != QV_END_OF_LIST; n++) {
        const at_l44_trans *t = first_trans_at_l44(tree, s);
        while (t != nullptr && t->label != *n)
            t = t->next;
        if (t == nullptr)
            break;
        s = t->target;
    }
    *rest = n;
    *all = *n == QV_END_OF_LIST;
    return s;
}

// The string cut into words, each made an inner letter, into the scratch table (ended).
const uint32_t *sequence_of(const char *text, alp4 *r)
{
    // In a fresh dictionary, where the empty string is letter 0, "a//b/" becomes 1, 0, 2 and the
    // end mark. An empty text gives the end mark alone, so its letter is kept as the type of state
    // 0. The result points into r->scratch and holds only until the next call that fills it.
    uint32_t n = 0;
    auto push = [&](const char *word, size_t length) {
        // The piece is copied first because the dictionary reads up to a NUL. A locked dictionary
        // gives QV_NONE for a word it does not know, and the whole text then has no sequence, even
        // in a plain in_alp4.
        if (!strncpy_d_string(r->scratch_text, word, length))
            return false;
        const uint32_t letter = in_add_alp_dic_d143(nullptr, get_buff_d_string(r->scratch_text), r->words);
        return letter != QV_NONE && set_at_dl_tab(r->scratch, n++, static_cast<int32_t>(letter)) != nullptr;
    };
    const size_t length = strlen(text);
    size_t start = 0;
    if (r->word_sep != 0)
        for (size_t i = 0; i < length; i++)
            if (text[i] == r->word_sep) {
                if (!push(text + start, i - start))
                    return nullptr;
                start = i + 1;
            }
    // What follows the last separator is a word only when it is not empty, so "a/" and "a" give
    // the same sequence. With separator 0 the loop is skipped and the whole text arrives here as
    // one word.
    if (start < length && !push(text + start, length - start))
        return nullptr;
    if (set_at_dl_tab(r->scratch, n, static_cast<int32_t>(QV_END_OF_LIST)) == nullptr)
        return nullptr;
    return reinterpret_cast<const uint32_t *>(get_pointer_dl_tab(r->scratch));
}

uint32_t sequence_length(const uint32_t *sequence)
{
    uint32_t n = 0;
    while (sequence[n] != QV_END_OF_LIST)
        n++;
    return n;
}

}  // namespace

alp4 *init_alp4(uint32_t size, alp_dic_d143 *words, int with_infos)
{
    // Size 0 becomes 1, and the cap of 65536 keeps size * 10 at 655360 at most, far from
    // overflowing 32 bits.
    size = std::clamp<uint32_t>(size, 1, 1u << 16);
    auto *r = static_cast<alp4 *>(qv_alloc0(sizeof(alp4)));
    if (r == nullptr)
        return nullptr;
    r->words = words != nullptr ? words : init_alp_dic_d143(100);
    if (r->words == nullptr) {
        // Freed by hand, not through rm_alp4, which reads r->words->owner and so needs the words.
        qv_free(r);
        return nullptr;
    }
    // Taken before the remaining allocations, so that rm_alp4 in the failure branch below has a
    // use to give back.
    take_shared_use(r->words->count);
    r->word_sep = ALP4_DEFAULT_SEPARATOR;
    r->seq_tree = init_at_l44(size * 10);
    r->infos = with_infos ? init_dl_tab(size) : nullptr;
    r->seq_offsets = init_dl_tab(size);
    r->sequences = init_dl_tab(size * 2);
    r->scratch = init_dl_tab(1000);
    r->scratch_text = init_d_string(100);
    // add_state_at_l44 gives the new number of states, 0 on failure. The one added here is state
    // 0, where each walk starts, so it has to exist before any lookup.
    if (r->seq_tree == nullptr || (with_infos && r->infos == nullptr) || r->seq_offsets == nullptr ||
        r->sequences == nullptr || r->scratch == nullptr || r->scratch_text == nullptr ||
        add_state_at_l44(r->seq_tree) == 0 || !give_tree_its_alphabet(r)) {
        rm_alp4(r, r->owner);
        return nullptr;
    }
    r->seq_tree->count = 1;
    return r;
}

// Only later cutting and joining change; sequences already stored stay as they are. After "a/b"
// was added, setting '-' makes its letter read back as "a-b", and setting 0 makes it "ab".
void set_word_sep_alp4(alp4 *r, char separator)
{
    if (r != nullptr)
        r->word_sep = separator;
}

void rm_alp4(alp4 *r, int32_t owner)
{
    // The owner test comes before drop_shared_use, so a call with the wrong tag does not cost a
    // use.
    if (r == nullptr || r->owner != owner || !drop_shared_use(r->count, true))
        return;
    free_tables(r);
    if (r->seq_tree != nullptr)
        rm_at_l44(r->seq_tree, r->seq_tree->owner);
    // The record's own use has kept the words alive while the tree and its shell went, so their
    // owner can still be read.
    rm_alp_dic_d143(r->words, r->words->owner);
    qv_free(r);
}

// Looks at neither count nor owner, so no other holder may still use the record.
void free_alp4(alp4 *r)
{
    if (r == nullptr)
        return;
    free_tables(r);
    free_at_l44(r->seq_tree);   // its alphabet shell goes with it, and one use of the words
    free_alp_dic_d143(r->words);
    qv_free(r);
}

// A state's type is its letter plus 1, and 0 means that no sequence ends there. With 4, 7 stored
// as letter 0, its end state has type 1, while 4 alone stops at a state of type 0 and is unknown.
// A type past nb_letters, which a tree read from a file may carry, also counts as unknown.
uint32_t in_num_alp4(int32_t *info, const uint32_t *sequence, alp4 *r)
{
    if (QV_FAILED(r != nullptr) || QV_FAILED(sequence != nullptr))
        return QV_NONE;
    const uint32_t *rest = nullptr;
    bool all = false;
    const uint32_t s = walk(r->seq_tree, sequence, &rest, &all);
    const uint32_t t = all ? get_type_at_l44(r->seq_tree, s) : 0;
    if (t == 0 || t - 1 >= r->nb_letters)
        return QV_NONE;
    if (info != nullptr && r->infos != nullptr)
        *info = get_at_dl_tab(r->infos, t - 1);
    return t - 1;
}

uint32_t in_add_num_alp4(int32_t *info, const uint32_t *sequence, alp4 *r)
{
    if (QV_FAILED(r != nullptr) || QV_FAILED(sequence != nullptr))
        return QV_NONE;
    const uint32_t *rest = nullptr;
    bool all = false;
    uint32_t s = walk(r->seq_tree, sequence, &rest, &all);
    if (all) {
        const uint32_t t = get_type_at_l44(r->seq_tree, s);
        if (t != 0 && t - 1 < r->nb_letters) {
            if (info != nullptr && r->infos != nullptr)
                *info = get_at_dl_tab(r->infos, t - 1);
            return t - 1;
        }
    }
    const uint32_t letter = r->nb_letters;
    // If memory runs out midway, the states added so far keep type 0: lookups treat them as
    // unknown, and a later attempt with the same sequence walks through them.
    for (; *rest != QV_END_OF_LIST; rest++) {
        const uint32_t states = add_state_at_l44(r->seq_tree);
        if (states == 0 || add_tr_at_l44_ordered(r->seq_tree, s, *rest, states - 1) == nullptr)
            return QV_NONE;
        s = states - 1;
    }
    const uint32_t length = sequence_length(sequence);
    // The first letter, with sequence 4, 7, gets offset 0 and takes three values including the end
    // mark; the next letter starts at 3. Room is made beforehand, which is why the loop below does
    // not check its stores.
    if ((r->infos != nullptr &&
         set_at_dl_tab(r->infos, letter, info != nullptr ? *info : DEFAULT_INFO) == nullptr) ||
        set_at_dl_tab(r->seq_offsets, letter, static_cast<int32_t>(r->seq_total)) == nullptr ||
        !dl_tab_adjust_size(r->sequences, r->seq_total + length + 1))
        return QV_NONE;
    for (uint32_t i = 0; i <= length; i++)
        set_at_dl_tab(r->sequences, r->seq_total + i, static_cast<int32_t>(sequence[i]));
    // Set only after the tables hold the letter, so a failed addition does not leave a state
    // naming a letter without a sequence.
    set_type_at_l44(r->seq_tree, s, letter + 1);
    r->seq_total += length + 1;
    r->nb_letters++;
    r->nb_entries++;
    return letter;
}

uint32_t in_alp4(int32_t *info, const char *text, alp4 *r)
{
    if (QV_FAILED(r != nullptr) || text == nullptr)
        return QV_NONE;
    const uint32_t *sequence = sequence_of(text, r);
    return sequence != nullptr ? in_num_alp4(info, sequence, r) : QV_NONE;
}

uint32_t in_add_alp4(int32_t *info, const char *text, alp4 *r)
{
    if (QV_FAILED(r != nullptr) || text == nullptr)
        return QV_NONE;
    const uint32_t *sequence = sequence_of(text, r);
    return sequence != nullptr ? in_add_num_alp4(info, sequence, r) : QV_NONE;
}

uint32_t get_dl_num_alp4(dl_tab *table, int32_t *info, uint32_t letter, alp4 *r)
{
    if (QV_FAILED(r != nullptr) || QV_FAILED(table != nullptr) || letter >= r->nb_letters)
        return QV_NONE;
    // Bounded by the values stored: a damaged offset or a missing end never reads past them.
    uint32_t at = static_cast<uint32_t>(get_at_dl_tab(r->seq_offsets, letter));
    uint32_t n = 0;
    // With 4, 7, end, 4, end stored and offsets 0 and 3, letter 1 copies the 4 at place 3 and
    // stops at place 4.
    for (; at < r->seq_total; at++, n++) {
        const auto value = static_cast<uint32_t>(get_at_dl_tab(r->sequences, at));
        if (value == QV_END_OF_LIST)
            break;
        if (set_at_dl_tab(table, n, static_cast<int32_t>(value)) == nullptr)
            return QV_NONE;
    }
    if (set_at_dl_tab(table, n, static_cast<int32_t>(QV_END_OF_LIST)) == nullptr)
        return QV_NONE;
    if (info != nullptr && r->infos != nullptr)
        *info = get_at_dl_tab(r->infos, letter);
    return letter;
}

uint32_t get_dstr_alp4(d_string *text, int32_t *info, uint32_t letter, alp4 *r)
{
    if (QV_FAILED(r != nullptr) || QV_FAILED(text != nullptr))
        return QV_NONE;
    // The numbers pass through r->scratch and each word through r->scratch_text, so text must be a
    // different string from the latter. A sequence obtained from sequence_of is gone after this
    // call.
    const uint32_t got = get_dl_num_alp4(r->scratch, info, letter, r);
    if (got == QV_NONE)
        return QV_NONE;
    clear_d_string(text);
    strcpy_d_string(text, "");
    const auto *sequence = reinterpret_cast<const uint32_t *>(get_pointer_dl_tab(r->scratch));
    for (uint32_t i = 0; sequence[i] != QV_END_OF_LIST; i++) {
        if (i > 0 && r->word_sep != 0)
            d_string_add_char(text, r->word_sep);
        // 0 stands for the epsilon or a base letter, 1 for an added word; both come with a text.
        // Any other result adds nothing, though the separator before the word stays.
        const int word = get_dstr_alp_dic_d143(r->scratch_text, nullptr, sequence[i], r->words);
        if (word == 0 || word == 1)
            fast_strcat_d_string(text, get_buff_d_string(r->scratch_text));
    }
    return got;
}

void lst_alp4(FILE *file, alp4 *r)
{
    if (QV_FAILED(file != nullptr) || QV_FAILED(r != nullptr))
        return;
    d_string *text = init_d_string(100);
    if (text == nullptr)
        return;
    for (uint32_t letter = 0; letter < r->nb_letters; letter++) {
        int32_t info = 0;
        get_dstr_alp4(text, &info, letter, r);
        if (r->infos != nullptr)
            fprintf(file, "%s : %d\n", get_buff_d_string(text), static_cast<int>(info));
        else
            fprintf(file, "%s\n", get_buff_d_string(text));
    }
    free_d_string(text);
}

// ---------------------------------------------------------------------------------------
// Stream body.

int write_alp4(FILE *file, alp4 *r)
{
    if (QV_FAILED(file != nullptr) || QV_FAILED(r != nullptr))
        return 0;
    int ok = write_file_type(file, ALPH_O_KIND_HEADER, static_cast<int32_t>(ALPH_WORD_SEQUENCE));
    ok &= write_alp_dic_d143(file, r->words);
    ok &= qv_write_int8_t(file, static_cast<uint8_t>(r->word_sep));
    for (uint32_t v : {r->nb_letters, r->base_count, r->nb_entries, uint32_t{0}})
        ok &= qv_write_int32_t(file, static_cast<int32_t>(v));
    if (ok == 0)
        return 0;
    // The tree is stored without its alphabet: the inner dictionary is already above.
    alph_o *alph = r->seq_tree->alph;
    r->seq_tree->alph = nullptr;
    ok &= write_at_l44(file, r->seq_tree);
    // Restored whether or not the write succeeded: the tree holds this shell, and read_body
    // refuses a tree stored with an alphabet.
    r->seq_tree->alph = alph;
    if (r->infos != nullptr)
        ok &= qv_write_int32_t(file, ALP4_INFOS_MARK) & write_dl_tab(file, r->infos);
    else
        ok &= qv_write_int32_t(file, 0);
    ok &= write_dl_tab(file, r->seq_offsets);
    ok &= write_dl_tab(file, r->sequences);
    ok &= qv_write_int32_t(file, static_cast<int32_t>(r->seq_total));
    return ok != 0 ? 1 : 0;
}

namespace {

bool corrupt(const char *what)
{
    QV_RAISE(QV_ERR_ERROR, "Corrupt word-sequence alphabet: %s", what);
    return false;
}

bool word(FILE *file, int32_t *value)
{
    return qv_try_read_int32_t(file, value) || corrupt("the body ends early");
}

// On false the record may be half filled; read_alp4 hands it to rm_alp4, which allows for a
// missing tree.
bool read_body(FILE *file, alp4 *r)
{
    const int32_t separator = qv_read_int8_t(file);
    if (separator < 0)
        return corrupt("the body ends early");
    r->word_sep = static_cast<char>(separator);
    // These are nb_letters, base_count, nb_entries and the reserved word, which is read past and
    // dropped.
    int32_t v[4];
    for (int32_t &x : v)
        if (!word(file, &x))
            return false;
    r->nb_letters = static_cast<uint32_t>(v[0]);
    r->base_count = static_cast<uint32_t>(v[1]);
    r->nb_entries = static_cast<uint32_t>(v[2]);
    if (r->base_count != 0)
        return corrupt("letters on a base");
    r->seq_tree = read_at_l44(file);
    if (r->seq_tree == nullptr)
        return false;
    r->seq_tree->count = 1;
    if (r->seq_tree->nb_states == 0)
        return corrupt("tree without a state");
    if (r->seq_tree->alph != nullptr)
        return corrupt("tree with an alphabet of its own");
    if (!give_tree_its_alphabet(r))
        return false;
    int32_t mark = 0;
    if (!word(file, &mark))
        return false;
    if (mark == ALP4_INFOS_MARK) {
        if ((r->infos = read_dl_tab(file)) == nullptr)
            return false;
    } else if (mark != 0) {
        return corrupt("infos marker");
    }
    if ((r->seq_offsets = read_dl_tab(file)) == nullptr || (r->sequences = read_dl_tab(file)) == nullptr)
        return false;
    int32_t total = 0;
    if (!word(file, &total))
        return false;
    r->seq_total = static_cast<uint32_t>(total);
    // A negative count, such as -1, has become 4294967295 through the casts and is refused here
    // like any count beyond its table.
    if (r->seq_total > r->sequences->size || r->nb_letters > r->seq_offsets->size ||
        (r->infos != nullptr && r->nb_letters > r->infos->size))
        return corrupt("table sizes");
    // With seq_total 5, offset 4 passes and 5 is refused. With seq_total 0 only offset 0 passes,
    // and get_dl_num_alp4 then gives an empty sequence for it.
    for (uint32_t letter = 0; letter < r->nb_letters; letter++)
        if (static_cast<uint32_t>(get_at_dl_tab(r->seq_offsets, letter)) >= std::max<uint32_t>(r->seq_total, 1))
            return corrupt("sequence offset");
    r->scratch = init_dl_tab(100);
    r->scratch_text = init_d_string(100);
    return r->scratch != nullptr && r->scratch_text != nullptr;
}

}  // namespace

alp4 *read_alp4(FILE *file)
{
    if (QV_FAILED(file != nullptr))
        return nullptr;
    int32_t header = 0, type = 0;
    if (!word(file, &header) || !word(file, &type))
        return nullptr;
    if (static_cast<uint32_t>(type) != ALPH_WORD_SEQUENCE) {
        QV_RAISE(QV_ERR_ERROR, "[%s,%d] error 0 read_alp4.\nThe file is of incorrect type.", __FILE__, __LINE__);
        return nullptr;
    }
    auto *r = static_cast<alp4 *>(qv_alloc0(sizeof(alp4)));
    if (r == nullptr)
        return nullptr;
    r->words = read_alp_dic_d143(file);
    if (r->words == nullptr) {
        qv_free(r);
        return nullptr;
    }
    take_shared_use(r->words->count);
    if (!read_body(file, r)) {
        rm_alp4(r, r->owner);
        return nullptr;
    }
    return r;
}

// ---------------------------------------------------------------------------------------
// The shell.

static uint32_t nbStrings_alp4(alph_o *a)
{
    return alp4_of(a)->nb_letters;
}

static uint32_t inAddString_alp4(alph_o *a, const char *text)
{
    return in_add_alp4(nullptr, text, alp4_of(a));
}

static uint32_t inString_alp4(alph_o *a, const char *text, void *)
{
    return in_alp4(nullptr, text, alp4_of(a));
}

static int getDString_alp4(alph_o *a, d_string *text, uint32_t letter)
{
    return get_dstr_alp4(text, nullptr, letter, alp4_of(a)) == QV_NONE ? static_cast<int>(QV_NONE) : 1;
}

static int writeO_alp4(alph_o *a, FILE *file)
{
    return (write_file_type(file, ALPH_O_KIND_HEADER, static_cast<int32_t>(ALPH_WORD_SEQUENCE)) &
            write_alp4(file, alp4_of(a))) != 0
               ? 1
               : 0;
}

// Makes another shell at each call, separate from the one the tree holds.
static alph_o *getSubAlph_alp4(alph_o *a)
{
    return alp_dic_d143_to_alph_o(alp4_of(a)->words);
}

// The shell's use of its record goes with the shell: alp4_to_alph_o took one only on a
// record without an owner.
static void rmO_alp4(alph_o *a, int32_t owner)
{
    if (!drop_shared_use(a->count, a->owner == owner))
        return;
    if (alp4_of(a)->owner == 0)
        rm_alp4(alp4_of(a), 0);
    free_alph_o(a);
}

static void freeFSO_alp4(alph_o *a)
{
    free_alp4(alp4_of(a));
    free_alph_o(a);
}

static const alph_o_slots alp4_slots = {
    .nbStrings = nbStrings_alp4,
    .inAddString = inAddString_alp4,
    .inString = inString_alp4,
    .getDString = getDString_alp4,
    .writeO = writeO_alp4,
    .getSubAlph = getSubAlph_alp4,
    .rmO = rmO_alp4,
    .freeFSO = freeFSO_alp4,
};

alph_o *alp4_to_alph_o(alp4 *record)
{
    return wrap_alph_o(record, ALPH_WORD_SEQUENCE, alp4_slots);
}

static alph_o *wrap_new(alp4 *record)
{
    if (record == nullptr)
        return nullptr;
    // The caller gets only the shell back, so a record that could not be given one is released
    // here.
    alph_o *a = alp4_to_alph_o(record);
    if (a == nullptr)
        rm_alp4(record, record->owner);
    return a;
}

alph_o *read_alph_o_alp4(FILE *file)
{
    return wrap_new(read_alp4(file));
}

alph_o *create_alph_o_alp4(uint32_t)
{
    return wrap_new(init_alp4(100, nullptr, 0));
}
