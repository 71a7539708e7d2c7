// near_dup: signing texts into atoms or sim-hashes, comparing signatures, and the store's
// life cycle, comparisons, relations and boilerplate. Files and text forms are in
// near_dup_io.cpp.
#include "qvcl/near_dup.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <string>
#include <unordered_set>
#include <utility>
#include <unistd.h>
#include <vector>

#include "qvcl/crc64.h"
#include "qvcl/near_dup_dictionary.h"
#include "qvltk/ltk_engine.h"
#include "qvltk/sentence_iteration.h"
#include "qvltk/sentence_tkzo.h"
#include "qvmemd/mem.h"
#include "qvstd/bit_table.h"
#include "qvstd/d_string.h"
#include "qvstd/d_string_io.h"
#include "qvstd/d_strings.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvstd/html_text.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/tables_2d.h"
#include "qvtkzo/case.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/dt_engine.h"

namespace {

constexpr uint32_t kSignatureRoom = 16;
constexpr uint32_t kNameRoom = 8;
constexpr uint32_t kUnitsRoom = 100;
constexpr uint32_t kStoreRoom = 100;
constexpr uint32_t kDocumentRoom = 16384;
constexpr uint32_t kReservedSentenceHash = 100000000;   // stored as one less

// room matters only for a heap table. A pooled one comes in whatever state its last user left, so
// whoever takes it has to clear it.
dl_tab *take_dl(dt_engine *pool, uint32_t room)
{
    return pool != nullptr ? get_dl_dt_engine(pool) : init_dl_tab(room);
}

df_tab *take_df(dt_engine *pool, uint32_t room)
{
    return pool != nullptr ? get_df_dt_engine(pool) : init_df_tab(room);
}

// Must get the same pool the table was taken with, because that alone decides between handing it
// back to the engine and freeing it. give_df and give_units keep the same rule.
void give_dl(dt_engine *pool, dl_tab *table)
{
    if (table == nullptr)
        return;
    if (pool != nullptr)
        release_dl_dt_engine(pool, table);
    else
        free_dl_tab(table);
}

void give_df(dt_engine *pool, df_tab *table)
{
    if (table == nullptr)
        return;
    if (pool != nullptr)
        release_df_dt_engine(pool, table);
    else
        free_df_tab(table);
}

void give_units(dt_engine *pool, d_strings *units)
{
    if (units == nullptr)
        return;
    if (pool != nullptr)
        release_dds_dt_engine(pool, units);
    else
        rm_d_strings(units, units->owner);
}

// Sentences from a sentence tokenizer, or from the word tokenizer's own rules without one.
class SentenceWalk {
  public:
    // The tokenizers and the engine are borrowed. The destructor gives the token back through the
    // tokenizer that made it, so they must outlive the walk. Making the token can fail, which
    // ready() tells.
    SentenceWalk(tokenizer_o *words, sentence_tkzo *sentences, ltk_engine *engine)
        : words_(words), sentences_(sentences), engine_(engine)
    {
        token_ = sentences != nullptr ? get_token_sentence_tkzo(sentences) : init_sentence_token(words);
    }
    ~SentenceWalk()
    {
        if (sentences_ != nullptr)
            rm_token_sentence_tkzo(token_, sentences_, token_ != nullptr ? token_->owner : 0);
        else if (token_ != nullptr)
            rm_sentence_token(words_, token_, token_->owner);
    }
    SentenceWalk(const SentenceWalk &) = delete;
    SentenceWalk &operator=(const SentenceWalk &) = delete;

    bool ready() const { return token_ != nullptr; }
    // The next sentence's text, or null at the end.
    const char *next(const char *text)
    {
        sentence_token *t;
        if (sentences_ != nullptr)
            t = started_ ? next_token_sentence_tkzo(token_, text, sentences_, engine_)
                         : first_token_sentence_tkzo(token_, text, sentences_, engine_);
        else
            t = started_ ? next_sentence_token(token_, text, words_, engine_)
                         : first_sentence_token(token_, text, words_, engine_);
        // Never reset, so one object walks one text from start to end. The text returned lies in
        // the sentence token, so it should be used before the next call.
        started_ = true;
        return t != nullptr ? get_buff_sentence_token(t) : nullptr;
    }
    // Only sentences cut by the word tokenizer's own rules are skipped by the caller when they are
    // empty or start with a line feed; those of a sentence tokenizer are all signed.
    bool skips_blank() const { return sentences_ == nullptr; }

  private:
    tokenizer_o *words_;
    sentence_tkzo *sentences_;
    ltk_engine *engine_;
    sentence_token *token_ = nullptr;
    bool started_ = false;
};

// The word tokens of a sentence through one reused token record.
class TokenWalk {
  public:
    explicit TokenWalk(tokenizer_o *tk) : tk_(tk), token_(getToken_tokenizer_o(tk)) {}
    ~TokenWalk()
    {
        if (token_ != nullptr)
            rmToken_tokenizer_o(tk_, token_, token_->owner);
    }
    TokenWalk(const TokenWalk &) = delete;
    TokenWalk &operator=(const TokenWalk &) = delete;

    bool ready() const { return token_ != nullptr; }
    // Starts again on a new sentence with the same record, so one walk serves all sentences of a
    // text; the calls to next must then pass that same sentence.
    token *first(const char *text) { return first_token_tokenizer_o(tk_, token_, text); }
    token *next(const char *text) { return next_token_tokenizer_o(tk_, token_, text); }

  private:
    tokenizer_o *tk_;
    token *token_;
};

// One occurrence, before sorting and merging. The size is 1 for an n-gram and the word count for a
// whole sentence.
struct AtomAndSize {
    uint32_t atom;
    uint32_t size;
};

// Sim-hash counters from the CRC-64 of one text.
int add_crc_to_sim_hash(dupdoc_signature *sig, const std::string &text, crc64 *state, d_bits *bits)
{
    compute_crc64(state, reinterpret_cast<const unsigned char *>(text.data()), text.size());
    to_d_bits_crc64(bits, state);
    return increment_sim_hash_dupdoc_signature(sig, bits);
}

bool add_unit(dupdoc_signature *sig, const char *text)
{
    // nb_units follows the number of strings in units and grows only once the string is in;
    // drop_units depends on this to remove from the end by index.
    if (!d_strings_add_str(sig->units, text))
        return false;
    sig->nb_units++;
    return true;
}

// Takes back the last n units of the signature (a sentence below the minimum words).
void drop_units(dupdoc_signature *sig, uint32_t n)
{
    // Goes backwards from the end, so the units that remain keep their indexes: with 7 units and n
    // = 3, indexes 6, 5 and 4 are removed.
    for (uint32_t k = 0; k < n && sig->nb_units > 0; k++)
        remove_string_d_strings(sig->units, --sig->nb_units);
}

bool enough_known(uint32_t known, uint32_t words)
{
    // In whole per cent, 1 known word of 2 gives 50 and passes, while 1 of 3 gives 33 and does
    // not. A sentence without words never passes, and the test for it also prevents a division by
    // zero.
    return words > 0 && known * 100 / words >= 50;
}

// What stays the same for all sentences of one text. The pointers are borrowed, trace may be null,
// and a modulus of 0 leaves the hashes of whole sentences unreduced.
struct SignSettings {
    tokenizer_o *tokenizer;
    classifier *dictionary;
    uint32_t min_words;
    uint32_t n;
    bool sim_hash;
    FILE *trace;
    uint32_t modulus;
};

// Slides a window of n words over one sentence. The ring starts afresh on each call, so no gram
// crosses a sentence boundary; w words give w - n + 1 grams, or none when w is below n. The atoms
// wait in a local list because only the end of the sentence shows whether it has enough words and
// enough known ones.
bool sign_ngram_sentence(const SignSettings &s, const char *sentence, TokenWalk &walk, dupdoc_signature *sig,
                         std::vector<AtomAndSize> &heap, crc64 *state, d_bits *bits)
{
    // The caller chooses this function only for n above 0, and the modulo steps below need that.
    std::vector<uint32_t> ring(s.n, 0);
    std::vector<std::string> texts(s.n);
    std::vector<uint32_t> atoms;
    uint32_t p = 0, words = 0, known = 0;
    for (token *t = walk.first(sentence); t != nullptr; t = walk.next(sentence)) {
        // Punctuation is passed over before counting, so it enters neither the grams nor the word
        // totals, and a gram can span a comma.
        if (t->type == DUPDOC_PUNCTUATION)
            continue;
        const char *word = f_token_word(t);
        words++;
        if (known_word_dupdoc(s.dictionary, word))
            known++;
        if (s.sim_hash) {
            texts[p] = word;
            // p now names the slot to overwrite next, which in a full ring holds the oldest word.
            // With n = 3, after a, b, c, d the slots hold d, b, c and p is 1, so reading from p
            // gives b, c, d.
            p = (p + 1) % s.n;
            if (words >= s.n) {
                std::string gram;
                for (uint32_t i = 0; i < s.n; i++)
                    gram += texts[(p + i) % s.n];
                if (!add_crc_to_sim_hash(sig, gram, state, bits))
                    return false;
            }
            continue;
        }
        ring[p] = hash_word_dupdoc(word);
        p = (p + 1) % s.n;
        // nb_units is read before the word is added, so the stored position is the index this word
        // is about to get.
        if (sig->unit_positions != nullptr &&
            set_at_dl_tab(sig->unit_positions, sig->nb_unit_positions, static_cast<int32_t>(sig->nb_units)) ==
                nullptr)
            return false;
        if (sig->unit_positions != nullptr)
            sig->nb_unit_positions++;
        if (!add_unit(sig, word))
            return false;
        // The first gram is complete at word n. Modulus 0 lets the atom keep its full 32-bit
        // value.
        if (words >= s.n)
            atoms.push_back(ngram_ringbuffer_to_atom(ring.data(), p, s.n, 0));
    }
    // The counters took in each gram as it was formed, so sim-hash mode ends before the word
    // minimum and the known-word test, and it adds no units here.
    if (s.sim_hash)
        return true;
    // The loop added exactly one unit per counted word, so taking back that many removes this
    // sentence and nothing before it. A sentence that is long enough gives its atoms only when at
    // least half of its words are known.
    if (words < s.min_words)
        drop_units(sig, words);
    else if (enough_known(known, words))
        for (uint32_t atom : atoms)
            heap.push_back({atom, 1});
    if (sig->unit_positions != nullptr)
        sig->nb_unit_positions -= std::min(sig->nb_unit_positions, words <= s.n ? words : s.n);
    return true;
}

// Turns a sentence into one atom whose size is its word count, so long sentences weigh more in a
// comparison. The hash depends on word order and wraps at 32 bits: word hashes 5 and 7 give 5 ×
// DUPDOC_ATOM_MULTIPLIER + 7. Unlike in the n-gram signer, each token counts as a word,
// punctuation included.
bool sign_whole_sentence(const SignSettings &s, const char *sentence, TokenWalk &walk, dupdoc_signature *sig,
                         std::vector<AtomAndSize> &heap, crc64 *state, d_bits *bits)
{
    uint32_t h = 0, words = 0, known = 0;
    std::string joined, trace_line;
    for (token *t = walk.first(sentence); t != nullptr; t = walk.next(sentence)) {
        const char *word = f_token_word(t);
        words++;
        const bool is_known = known_word_dupdoc(s.dictionary, word);
        if (is_known)
            known++;
        // The trace shows known words in square brackets and the others in angle brackets, so a
        // rejected sentence shows which words counted against it.
        if (s.trace != nullptr)
            trace_line += (is_known ? "[" : "<") + std::string(word) + (is_known ? "]" : ">");
        if (s.sim_hash)
            joined += word;
        else
            h = h * DUPDOC_ATOM_MULTIPLIER + hash_word_dupdoc(word);
    }
    if (s.sim_hash && !add_crc_to_sim_hash(sig, joined, state, bits))
        return false;
    if (h == kReservedSentenceHash)
        h = kReservedSentenceHash - 1;
    // A rejected sentence gives neither a unit nor an atom but is no error, hence the true below;
    // false is kept for failed steps that must stop the signing.
    if (words == 0 || words < s.min_words || !enough_known(known, words)) {
        if (s.trace != nullptr)
            fprintf(s.trace, "REJECTED: %s\n\n", trace_line.c_str());
        return true;
    }
    // Reduced before the trace line is written, so in atom mode the printed hash is the atom as
    // stored.
    if (s.modulus != 0)
        h %= s.modulus;
    if (s.trace != nullptr)
        fprintf(s.trace, "%08X: %s\n\n", h, trace_line.c_str());
    if (!add_unit(sig, sentence))
        return false;
    if (!s.sim_hash)
        heap.push_back({h, words});
    return true;
}

}  // namespace

// ---------------------------------------------------------------- signatures

dupdoc_signature *init_dupdoc_signature(const char *name, dt_engine *pool, int positions)
{
    auto *sig = static_cast<dupdoc_signature *>(qv_alloc0(sizeof(dupdoc_signature)));
    if (sig == nullptr)
        return nullptr;
    // Set before anything is taken, because rm_dupdoc_signature reads it to choose between giving
    // back and freeing, also for a signature that is only half made.
    sig->pool = pool;
    sig->name = pool != nullptr ? get_ds_dt_engine(pool) : init_d_string(kNameRoom);
    sig->atoms = take_dl(pool, kSignatureRoom);
    sig->sizes = take_dl(pool, kSignatureRoom);
    sig->weights = take_df(pool, kSignatureRoom);
    // Made only on request. Elsewhere a null table is the sign that no positions are to be
    // recorded, so a missing one counts as a failure only when it was asked for.
    if (positions)
        sig->unit_positions = take_dl(pool, kSignatureRoom);
    if (sig->name == nullptr || sig->atoms == nullptr || sig->sizes == nullptr || sig->weights == nullptr ||
        (positions && sig->unit_positions == nullptr)) {
        rm_dupdoc_signature(sig);
        return nullptr;
    }
    // Pooled tables come back as their last user left them.
    if (pool != nullptr) {
        clear_dl_tab(sig->atoms);
        clear_dl_tab(sig->sizes);
        clear_df_tab(sig->weights);
        if (sig->unit_positions != nullptr)
            clear_dl_tab(sig->unit_positions);
    }
    strcpy_d_string(sig->name, name != nullptr ? name : "");
    return sig;
}

// Readies the signature for another text and keeps its name, pool and tables. The sim-hash parts
// are freed and must become null: increment_sim_hash_dupdoc_signature makes new counters only when
// it finds none, so otherwise it would write through a freed pointer.
void clear_dupdoc_signature(dupdoc_signature *sig)
{
    if (sig == nullptr)
        return;
    clear_dl_tab(sig->atoms);
    clear_dl_tab(sig->sizes);
    clear_df_tab(sig->weights);
    if (sig->units != nullptr)
        clear_d_strings(sig->units);
    if (sig->unit_positions != nullptr)
        clear_dl_tab(sig->unit_positions);
    free_df_tab(sig->sim_hash_counters);
    free_d_bits(sig->sim_hash);
    sig->sim_hash_counters = nullptr;
    sig->sim_hash = nullptr;
    sig->nb_units = sig->nb_unit_positions = sig->nb_atoms = 0;
}

void rm_dupdoc_signature(dupdoc_signature *sig)
{
    if (sig == nullptr)
        return;
    if (sig->pool != nullptr)
        release_ds_dt_engine(sig->pool, sig->name);
    else
        free_d_string(sig->name);
    give_units(sig->pool, sig->units);
    give_dl(sig->pool, sig->unit_positions);
    give_dl(sig->pool, sig->atoms);
    give_dl(sig->pool, sig->sizes);
    give_df(sig->pool, sig->weights);
    // The sim-hash parts are made outside the pool even for a pooled signature, so they are freed
    // directly.
    free_df_tab(sig->sim_hash_counters);
    free_d_bits(sig->sim_hash);
    qv_free(sig);
}

void set_filename_dupdoc_signature(dupdoc_signature *sig, const char *name)
{
    if (sig != nullptr)
        strcpy_d_string(sig->name, name != nullptr ? name : "");
}

// Reads the word as a number in base 256 and keeps the remainder: "ab" gives 97 × 256 + 98 =
// 24930, modulo DUPDOC_WORD_MODULUS. The bytes are read as unsigned so that those from 128 up do
// not turn negative. An empty word gives 0.
uint32_t hash_word_dupdoc(const char *word)
{
    uint32_t h = 0;
    for (const unsigned char *b = reinterpret_cast<const unsigned char *>(word); *b != 0; b++)
        h = (h * 256 + *b) % DUPDOC_WORD_MODULUS;
    return h;
}

// start is the slot of the oldest word: with n = 3 and start = 1 the order read is ring[1],
// ring[2], ring[0]. The order of the words therefore matters to the atom. With modulus 0 the
// arithmetic simply wraps at 32 bits, and n = 0 gives 0.
uint32_t ngram_ringbuffer_to_atom(const uint32_t *ring, uint32_t start, uint32_t n, uint32_t modulus)
{
    uint32_t h = 0;
    for (uint32_t i = 0; i < n; i++) {
        h = h * DUPDOC_ATOM_MULTIPLIER + ring[(start + i) % n];
        if (modulus > 0)
            h %= modulus;
    }
    return h;
}

// Each output pointer may be null. An index past the last atom gives 0 and writes nothing. Atoms
// and sizes are unsigned numbers kept in signed tables, hence the casts.
int get_atom_dupdoc_signature(const dupdoc_signature *sig, uint32_t index, uint32_t *atom, uint32_t *size,
                              float *weight)
{
    if (sig == nullptr || index >= sig->nb_atoms)
        return 0;
    if (atom != nullptr)
        *atom = static_cast<uint32_t>(get_at_dl_tab(sig->atoms, index));
    if (size != nullptr)
        *size = static_cast<uint32_t>(get_at_dl_tab(sig->sizes, index));
    if (weight != nullptr)
        get_df_tab(sig->weights, index, weight);
    return 1;
}

// Atoms must come in ascending order: only the last one is compared, so an equal atom arriving
// after a different one would become a second entry. compare_dupdoc_signature relies on there
// being one entry per atom.
int add_atom_to_dupdoc_signature_sorted(dupdoc_signature *sig, uint32_t atom, uint32_t size, float weight)
{
    if (sig->nb_atoms > 0) {
        const uint32_t last = sig->nb_atoms - 1;
        if (static_cast<uint32_t>(get_at_dl_tab(sig->atoms, last)) == atom) {
            const auto old_size = static_cast<uint32_t>(get_at_dl_tab(sig->sizes, last));
            float old_weight = 0;
            get_df_tab(sig->weights, last, &old_weight);
            // The merged weight is the mean weighted by size: size 1 at weight 1 joined with size
            // 3 at weight 0 gives size 4 at weight 1 / 4 = 0.25. When both sizes are 0 there is
            // nothing to divide by, and the new weight is taken.
            const float total = static_cast<float>(old_size) + static_cast<float>(size);
            const float merged =
                total > 0 ? (static_cast<float>(old_size) * old_weight + static_cast<float>(size) * weight) / total
                          : weight;
            set_at_dl_tab(sig->sizes, last, static_cast<int32_t>(old_size + size));
            set_at_df_tab(sig->weights, last, merged);
            return 1;
        }
    }
    // nb_atoms moves only after all three tables took the entry, so a failure halfway leaves a
    // signature that compares as it did before.
    if (set_at_dl_tab(sig->atoms, sig->nb_atoms, static_cast<int32_t>(atom)) == nullptr ||
        set_at_dl_tab(sig->sizes, sig->nb_atoms, static_cast<int32_t>(size)) == nullptr ||
        set_at_df_tab(sig->weights, sig->nb_atoms, weight) == nullptr)
        return 0;
    sig->nb_atoms++;
    return 1;
}

int increment_sim_hash_dupdoc_signature(dupdoc_signature *sig, const d_bits *bits)
{
    if (sig->sim_hash_counters == nullptr) {
        sig->sim_hash_counters = init_df_tab(DUPDOC_SIM_HASH_BITS);
        if (sig->sim_hash_counters == nullptr)
            return 0;
    }
    float *counters = get_pointer_df_tab(sig->sim_hash_counters);
    // Each hash votes on each bit, 1 for set and -1 for clear. A bit set in three of five hashes
    // ends at 3 - 2 = 1, and finalize_sim_hash_dupdoc_signature then sets it.
    for (uint32_t i = 0; i < DUPDOC_SIM_HASH_BITS; i++)
        counters[i] += get_at_d_bits(bits, i) ? 1.0f : -1.0f;
    return 1;
}

int finalize_sim_hash_dupdoc_signature(dupdoc_signature *sig)
{
    free_d_bits(sig->sim_hash);
    // 63 gives exactly the 8 bytes a 64-bit hash needs.
    sig->sim_hash = init_d_bits(DUPDOC_SIM_HASH_BITS - 1);
    if (sig->sim_hash == nullptr)
        return 0;
    for (uint32_t i = 0; i < DUPDOC_SIM_HASH_BITS; i++) {
        float counter = 0;
        if (sig->sim_hash_counters != nullptr)
            get_df_tab(sig->sim_hash_counters, i, &counter);
        // A tie leaves the bit clear. A signature that never got counters ends with no bit set,
        // which the comparison reports as NaN.
        if (counter > 0)
            set_at_d_bits(sig->sim_hash, i, 1);
    }
    return 1;
}

// Lower-cases a copy of the text, cuts it into sentences and passes each to the n-gram signer, or
// to the whole-sentence signer when ngram_size is 0; the result is then finished as a sim-hash or
// as sorted atoms. A null sig makes a new one, which the caller must release; a given one is
// emptied and refilled. After a failure a given sig remains the caller's but may be partly filled.
dupdoc_signature *text_to_dupdoc_signature(const char *text, tokenizer_o *tokenizer, sentence_tkzo *sentences,
                                           classifier *dictionary, ltk_engine *engine, uint32_t min_words,
                                           uint32_t ngram_size, int sim_hash, FILE *trace, uint32_t modulus,
                                           dupdoc_signature *sig)
{
    if (tokenizer == nullptr || text == nullptr)
        return nullptr;
    const bool made = sig == nullptr;
    if (made && (sig = init_dupdoc_signature("", nullptr, 0)) == nullptr)
        return nullptr;
    clear_dupdoc_signature(sig);
    // Made at the first signing and kept for later texts, so a signature that is reused takes it
    // only once.
    if (sig->units == nullptr) {
        sig->units = sig->pool != nullptr ? get_dds_dt_engine(sig->pool) : init_d_strings(kUnitsRoom);
        if (sig->units != nullptr)
            clear_d_strings(sig->units);
    }
    // An engine is made only when the caller gave none, and only that one is released at the end.
    ltk_engine *own_engine = engine == nullptr ? init_ltk_engine() : nullptr;
    crc64 *state = init_crc64();
    d_bits *bits = init_d_bits(DUPDOC_SIM_HASH_BITS - 1);
    std::string lowered(strlen(text) + 1, '\0');
    tolower_str(lowered.data(), text);

    bool ok = sig->units != nullptr && (engine != nullptr || own_engine != nullptr) && state != nullptr &&
              bits != nullptr;
    std::vector<AtomAndSize> heap;
    // The walks live in this block so that their tokens are given back before the engine made
    // above is released.
    if (ok) {
        heap.reserve(1024);
        const SignSettings settings{tokenizer, dictionary, min_words, ngram_size, sim_hash != 0, trace, modulus};
        SentenceWalk sentence_walk(tokenizer, sentences, engine != nullptr ? engine : own_engine);
        TokenWalk token_walk(tokenizer);
        ok = sentence_walk.ready() && token_walk.ready();
        for (const char *sentence = ok ? sentence_walk.next(lowered.c_str()) : nullptr; ok && sentence != nullptr;
             sentence = sentence_walk.next(lowered.c_str())) {
            if (sentence_walk.skips_blank() && (sentence[0] == 0 || sentence[0] == '\n'))
                continue;
            ok = ngram_size > 0 ? sign_ngram_sentence(settings, sentence, token_walk, sig, heap, state, bits)
                                : sign_whole_sentence(settings, sentence, token_walk, sig, heap, state, bits);
        }
    }
    if (ok && sim_hash)
        ok = finalize_sim_hash_dupdoc_signature(sig) != 0;
    if (ok && !sim_hash) {
        // Sorting puts equal atoms side by side, where the adding merges them: a gram met three
        // times becomes one atom of size 3. The order is that of unsigned numbers, the same one
        // the comparison walks by.
        std::sort(heap.begin(), heap.end(),
                  [](const AtomAndSize &a, const AtomAndSize &b) { return a.atom < b.atom; });
        for (const AtomAndSize &entry : heap)
            if (!(ok = add_atom_to_dupdoc_signature_sorted(sig, entry.atom, entry.size, 1.0f) != 0))
                break;
    }
    free_d_bits(bits);
    free_crc64(state);
    if (own_engine != nullptr)
        rm_ltk_engine(own_engine, own_engine->owner);
    if (!ok) {
        // Only a signature made here is released; one passed in still belongs to the caller.
        if (made)
            rm_dupdoc_signature(sig);
        return nullptr;
    }
    return sig;
}

// Both strings are overwritten: scratch gets the raw file and text the final document. They must
// be two different strings, since the final text is made from scratch while text is being written.
int load_document_dupdoc(const char *path, d_string *text, d_string *scratch, int html)
{
    clear_d_string(text);
    clear_d_string(scratch);
    // The loader gives 0 for an empty file too; only one that does not open is a failure.
    if (!load_flat_text_d_string(scratch, path) && access(path, R_OK) != 0)
        return 0;
    if (!html)
        return memcpy_d_string(text, get_buff_d_string(scratch), last_c_d_string(scratch));
    unsigned char *controls = create_control_char();
    const char *converted = fast_html_to_text_w_len(text, get_buff_d_string(scratch),
                                                    static_cast<uint32_t>(last_c_d_string(scratch)), 1, controls, 0);
    qv_free(controls);
    return converted != nullptr;
}

// The two buffers come from the signature's own pool when it has one. If the document does not
// load, the result is null and sig is not even cleared. Mind the argument order: modulus comes
// before sim_hash here, but after sim_hash and trace in text_to_dupdoc_signature, and a swap of
// the two numbers would compile.
dupdoc_signature *file_to_dupdoc_signature(const char *path, tokenizer_o *tokenizer, sentence_tkzo *sentences,
                                           classifier *dictionary, ltk_engine *engine, uint32_t min_words,
                                           uint32_t ngram_size, uint32_t modulus, int sim_hash, FILE *trace,
                                           int html, dupdoc_signature *sig)
{
    dt_engine *pool = sig != nullptr ? sig->pool : nullptr;
    d_string *text = pool != nullptr ? get_ds_dt_engine(pool) : init_d_string(kDocumentRoom);
    d_string *scratch = pool != nullptr ? get_ds_dt_engine(pool) : init_d_string(kDocumentRoom);
    dupdoc_signature *result = nullptr;
    if (text != nullptr && scratch != nullptr && load_document_dupdoc(path, text, scratch, html))
        result = text_to_dupdoc_signature(get_buff_d_string(text), tokenizer, sentences, dictionary, engine,
                                          min_words, ngram_size, sim_hash, trace, modulus, sig);
    if (pool != nullptr) {
        release_ds_dt_engine(pool, text);
        release_ds_dt_engine(pool, scratch);
    } else {
        free_d_string(text);
        free_d_string(scratch);
    }
    return result;
}

// The first ratio is the share of p found in q, the second the share of q found in p, so a short
// text contained in a long one gives a high first ratio and a low second one. Both signatures must
// have been signed in the mode that sim_hash names.
void compare_dupdoc_signature(const dupdoc_signature *p, const dupdoc_signature *q, float *ratio_p, float *ratio_q,
                              int sim_hash)
{
    float rp = 0, rq = 0;
    if (sim_hash) {
        uint32_t b = 0, c = 0, e = 0;
        for (uint32_t i = 0; i < DUPDOC_SIM_HASH_BITS; i++) {
            const int in_p = p->sim_hash != nullptr && get_at_d_bits(p->sim_hash, i);
            const int in_q = q->sim_hash != nullptr && get_at_d_bits(q->sim_hash, i);
            // With 4 bits set in p, 2 in q and both of these also in p, the ratios are 2 / 4 = 0.5
            // and 2 / 2 = 1.
            b += in_p;
            c += in_q;
            e += in_p & in_q;
        }
        // No set bit: NaN, which no threshold admits.
        rp = b > 0 ? static_cast<float>(e) / static_cast<float>(b) : std::nanf("");
        rq = c > 0 ? static_cast<float>(e) / static_cast<float>(c) : std::nanf("");
    } else {
        const int32_t *pa = get_pointer_dl_tab(p->atoms), *qa = get_pointer_dl_tab(q->atoms);
        const int32_t *ps = get_pointer_dl_tab(p->sizes), *qs = get_pointer_dl_tab(q->sizes);
        const float *pw = get_pointer_df_tab(p->weights), *qw = get_pointer_df_tab(q->weights);
        float common = 0, total_p = 0, total_q = 0;
        // An atom counts as size times weight, so one that ignore_boilerplate_dupdoc set to weight
        // 0 drops out of the totals as well as the common part.
        for (uint32_t i = 0; i < p->nb_atoms; i++)
            total_p += static_cast<float>(static_cast<uint32_t>(ps[i])) * pw[i];
        for (uint32_t j = 0; j < q->nb_atoms; j++)
            total_q += static_cast<float>(static_cast<uint32_t>(qs[j])) * qw[j];
        uint32_t i = 0, j = 0;
        // Walks both lists once, which needs ascending atoms without repeats. Let p have atom 3 of
        // size 2 and atom 7 of size 1, and q atom 7 of size 4, all at weight 1: the common part is
        // min(1, 4) = 1, and the ratios are 1 / 3 and 1 / 4.
        while (i < p->nb_atoms && j < q->nb_atoms) {
            const auto a = static_cast<uint32_t>(pa[i]), b = static_cast<uint32_t>(qa[j]);
            if (a < b) {
                i++;
            } else if (b < a) {
                j++;
            } else {
                const uint32_t size = std::min(static_cast<uint32_t>(ps[i]), static_cast<uint32_t>(qs[j]));
                common += static_cast<float>(size) * pw[i] * qw[j];
                i++;
                j++;
            }
        }
        // A signature without atoms, or with all its weights at 0, gets ratio 0 here, not the NaN
        // of the sim-hash branch.
        rp = total_p > 0.000001f ? common / total_p : 0;
        rq = total_q > 0.000001f ? common / total_q : 0;
    }
    if (ratio_p != nullptr)
        *ratio_p = rp;
    if (ratio_q != nullptr)
        *ratio_q = rq;
}

// ---------------------------------------------------------------- stores

dupdoc *init_dupdoc()
{
    auto *store = static_cast<dupdoc *>(qv_alloc0(sizeof(dupdoc)));
    if (store == nullptr)
        return nullptr;
    // The first reference is the caller's; rm_dupdoc frees the store when it finds fewer than two.
    store->count = 1;
    store->signatures = init_dp_tab(kStoreRoom);
    if (store->signatures == nullptr) {
        qv_free(store);
        return nullptr;
    }
    return store;
}

void clear_dupdoc(dupdoc *store)
{
    if (store == nullptr)
        return;
    // The store owns its signatures. Each slot is set to null after the release so that no freed
    // pointer stays in the table, which is kept for new signatures.
    for (uint32_t i = 0; i < store->nb_signatures; i++) {
        rm_dupdoc_signature(static_cast<dupdoc_signature *>(get_at_dp_tab(store->signatures, i)));
        call_set_at_dp_tab(store->signatures, i, nullptr);
    }
    store->nb_signatures = 0;
}

void rm_dupdoc(dupdoc *store, int32_t owner)
{
    if (store == nullptr || store->owner != owner)
        return;
    if (store->count >= 2) {
        store->count--;
        return;
    }
    clear_dupdoc(store);
    free_dp_tab(store->signatures);
    // Gives back the references build_dupdoc took on the tokenizer and the dictionary, under the
    // owner the store is released with.
    rm_tokenizer_o(store->tokenizer, owner);
    release_dictionary_dupdoc(store->dictionary, owner);
    qv_free(store);
}

// On success the store takes over sig and releases it in clear_dupdoc. On 0 it stays with the
// caller, which is why build_dupdoc releases it itself in that case.
int add_signature_to_dupdoc(dupdoc *store, dupdoc_signature *sig)
{
    if (store == nullptr || sig == nullptr || call_set_at_dp_tab(store->signatures, store->nb_signatures, sig) == nullptr)
        return 0;
    store->nb_signatures++;
    return 1;
}

dupdoc_signature *get_signature_dupdoc(const dupdoc *store, uint32_t index)
{
    if (store == nullptr || index >= store->nb_signatures)
        return nullptr;
    return static_cast<dupdoc_signature *>(get_at_dp_tab(store->signatures, index));
}

// The name is borrowed from the signature: it must not be freed, nor used once the signature is
// renamed or released.
const char *get_filename_dupdoc(const dupdoc *store, uint32_t index)
{
    const dupdoc_signature *sig = get_signature_dupdoc(store, index);
    return sig != nullptr ? get_buff_d_string(sig->name) : nullptr;
}

// Signature i belongs to names[i], so the rows and columns of the comparison tables can be traced
// back to the names. Missing memory for a signature ends the build with null, while an unreadable
// file does not.
dupdoc *build_dupdoc(const char *const *names, uint32_t count, tokenizer_o *tokenizer, sentence_tkzo *sentences,
                     classifier *dictionary, uint32_t min_words, uint32_t ngram_size, uint32_t modulus, int sim_hash,
                     int html)
{
    if (tokenizer == nullptr)
        return nullptr;
    dupdoc *store = init_dupdoc();
    ltk_engine *engine = init_ltk_engine();
    if (store == nullptr || engine == nullptr) {
        rm_dupdoc(store, 0);
        rm_ltk_engine(engine, 0);
        return nullptr;
    }
    // Taken only after both allocations succeeded, so the early return above has no reference to
    // give back. From here on rm_dupdoc returns it, on the failure path too.
    add_count_tokenizer_o(tokenizer);
    store->tokenizer = tokenizer;
    store->dictionary = take_dictionary_dupdoc(dictionary);
    store->min_words = min_words;
    store->ngram_size = ngram_size;
    store->sim_hash = sim_hash != 0;
    bool ok = true;
    for (uint32_t i = 0; ok && i < count; i++) {
        dupdoc_signature *sig = init_dupdoc_signature(names[i], nullptr, 0);
        // A file that cannot be read keeps its place with an empty signature.
        if (sig != nullptr)
            file_to_dupdoc_signature(names[i], tokenizer, sentences, dictionary, engine, min_words, ngram_size,
                                     modulus, sim_hash, nullptr, html, sig);
        ok = sig != nullptr && add_signature_to_dupdoc(store, sig);
        if (!ok)
            rm_dupdoc_signature(sig);
    }
    rm_ltk_engine(engine, engine->owner);
    if (!ok) {
        rm_dupdoc(store, 0);
        return nullptr;
    }
    return store;
}

dupdoc *build_from_filelist_dupdoc(const char *list_path, tokenizer_o *tokenizer, sentence_tkzo *sentences,
                                   classifier *dictionary, uint32_t min_words, uint32_t ngram_size, uint32_t modulus,
                                   int sim_hash, int html)
{
    FILE *list = fopen(list_path, "r");
    if (list == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "%s: cannot open file\n", list_path);
        return nullptr;
    }
    std::vector<std::string> names;
    d_string *line = init_d_string(256);
    // Blank lines are passed over, so a store index counts the names kept and not the lines of the
    // list.
    while (line != nullptr && d_string_fgets(line, list))
        if (last_c_d_string(line) > 0 && get_buff_d_string(line)[0] != '\n')
            names.emplace_back(get_buff_d_string(line));
    free_d_string(line);
    fclose(list);
    if (names.empty())
        return nullptr;
    // These pointers lead into the strings of names, which must not change before build_dupdoc
    // returns.
    std::vector<const char *> pointers;
    for (const std::string &name : names)
        pointers.push_back(name.c_str());
    return build_dupdoc(pointers.data(), static_cast<uint32_t>(pointers.size()), tokenizer, sentences, dictionary,
                        min_words, ngram_size, modulus, sim_hash, html);
}

// Weights are set to 0 and no atom is removed, which keeps each signature sorted and its indexes
// steady. Only signatures already in the store are changed, so this belongs after the build and
// before the comparison. Sim-hash signatures have no atoms and stay as they are.
int ignore_boilerplate_dupdoc(dupdoc *store, const dupdoc_signature *boilerplate)
{
    if (store == nullptr || boilerplate == nullptr)
        return 0;
    std::unordered_set<uint32_t> set(1024);
    for (uint32_t i = 0; i < boilerplate->nb_atoms; i++)
        set.insert(static_cast<uint32_t>(get_at_dl_tab(boilerplate->atoms, i)));
    for (uint32_t s = 0; s < store->nb_signatures; s++) {
        dupdoc_signature *sig = get_signature_dupdoc(store, s);
        for (uint32_t i = 0; i < sig->nb_atoms; i++)
            if (set.count(static_cast<uint32_t>(get_at_dl_tab(sig->atoms, i))) != 0)
                set_at_df_tab(sig->weights, i, 0.0f);
    }
    return 1;
}

// Compares each left signature with each right one. Cell (i, j) of left_ratios is the share of
// left i found in right j, and the same cell of right_ratios is the share of right j found in left
// i. Either table may be null. The mode is taken from the left store, so both must have been built
// alike.
int compare_dupdoc(const dupdoc *left, const dupdoc *right, df2_tab *left_ratios, df2_tab *right_ratios)
{
    if (left == nullptr || right == nullptr)
        return 0;
    for (uint32_t i = 0; i < left->nb_signatures; i++)
        for (uint32_t j = 0; j < right->nb_signatures; j++) {
            float rp = 0, rq = 0;
            compare_dupdoc_signature(get_signature_dupdoc(left, i), get_signature_dupdoc(right, j), &rp, &rq,
                                     static_cast<int>(left->sim_hash));
            // A cell that cannot be stored ends the comparison at once; the cells before it stay
            // filled, so the tables are of use only after a return of 1.
            if ((left_ratios != nullptr && set_at_df2_tab(left_ratios, i, j, rp) == nullptr) ||
                (right_ratios != nullptr && set_at_df2_tab(right_ratios, i, j, rq) == nullptr))
                return 0;
        }
    return 1;
}

// Turns each pair of ratios into two independent bits, so both are set when each text is largely
// contained in the other. At threshold 0.5, ratios 0.9 and 0.3 give DUPDOC_IS_SUBSET_OF alone. A
// NaN fails both tests and leaves DUPDOC_NONE.
int infer_relations_dupdoc(const df2_tab *left, const df2_tab *right, dl2_tab *relations, float threshold)
{
    // The matrices carry no column count: every cell of the left rows' tables is related.
    for (uint32_t i = 0; i < left->row_count; i++) {
        const auto *row = static_cast<const df_tab *>(get_at_dp_tab(left->rows, i));
        if (row == nullptr)
            continue;
        for (uint32_t j = 0; j < row->size; j++) {
            int32_t relation = DUPDOC_NONE;
            if (get_at_df2_tab(left, i, j) >= threshold)
                relation |= DUPDOC_IS_SUBSET_OF;
            if (get_at_df2_tab(right, i, j) >= threshold)
                relation |= DUPDOC_IS_SUPERSET_OF;
            if (set_at_dl2_tab(relations, i, j, relation) == nullptr)
                return 0;
        }
    }
    return 1;
}

// Hits are written from place first on, so results from several stores can follow one another in
// the same tables. The return value counts only the hits of this call, and the caller adds it to
// first for the next one.
uint32_t compare_sig_with_all_dupdoc(df_tab *ratios, d_strings *names, uint32_t first, const dupdoc_signature *sig,
                                     const dupdoc *store, float threshold)
{
    uint32_t hits = 0;
    for (uint32_t s = 0; s < store->nb_signatures; s++) {
        const dupdoc_signature *stored = get_signature_dupdoc(store, s);
        float rp = 0, rq = 0;
        compare_dupdoc_signature(sig, stored, &rp, &rq, static_cast<int>(store->sim_hash));
        // Written as a negation so that NaN ratios, for which each comparison is false, are passed
        // over as no hit.
        if (!(rp >= threshold || rq >= threshold))
            continue;
        if (ratios != nullptr) {
            // Each hit takes two neighbouring cells: with first = 2, the first hit of this call
            // puts its ratios in cells 4 and 5, and its name in entry 2.
            set_at_df_tab(ratios, 2 * (first + hits), rp);
            set_at_df_tab(ratios, 2 * (first + hits) + 1, rq);
        }
        if (names != nullptr)
            set_at_d_strings(names, first + hits, get_buff_d_string(stored->name));
        hits++;
    }
    return hits;
}

// Compares the store with itself and writes one line per related pair. The result tells whether
// the tables could be made and filled, not whether duplicates were found.
int check_for_duplicates_dupdoc(const dupdoc *store, FILE *file, float threshold)
{
    df2_tab *left = init_df2_tab(store->nb_signatures);
    df2_tab *right = init_df2_tab(store->nb_signatures);
    dl2_tab *relations = init_dl2_tab(store->nb_signatures);
    int ok = left != nullptr && right != nullptr && relations != nullptr && compare_dupdoc(store, store, left, right) &&
             infer_relations_dupdoc(left, right, relations, threshold);
    for (uint32_t i = 0; ok && i < store->nb_signatures; i++) {
        bool related = false;
        const char *name_i = get_filename_dupdoc(store, i);
        for (uint32_t j = 0; j < store->nb_signatures; j++) {
            // The row includes the text's own cell. A text with content matches itself at
            // thresholds up to 1, so related stays false mainly for one that gave no usable atoms
            // or bits.
            const int32_t relation = get_at_dl2_tab(relations, i, j);
            if (relation != DUPDOC_NONE)
                related = true;
            // Cell (j, i) mirrors cell (i, j) with subset and superset exchanged, so printing only
            // from the diagonal up reports each pair once. A match needs i < j, which keeps a text
            // from being reported as its own duplicate.
            const char *verb = relation == DUPDOC_MATCHES && i < j          ? "MATCHES"
                               : relation == DUPDOC_IS_SUBSET_OF && i <= j   ? "IS_SUBSET_OF"
                               : relation == DUPDOC_IS_SUPERSET_OF && i <= j ? "IS_SUPERSET_OF"
                                                                             : nullptr;
            if (verb != nullptr)
                fprintf(file, "warning: %s %s %s (%.2f/%.2f)\n", name_i, verb, get_filename_dupdoc(store, j),
                        static_cast<double>(get_at_df2_tab(left, i, j)),
                        static_cast<double>(get_at_df2_tab(right, i, j)));
        }
        if (!related)
            fprintf(file, "warning: %s CANNOT_BE_MATCHED -\n", name_i);
    }
    free_df2_tab(left);
    free_df2_tab(right);
    free_dl2_tab(relations);
    return ok;
}
