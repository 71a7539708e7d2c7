// sent_rep: closest-sentence matching of a new text's sentences against a reference text.
#include "qvltk/sent_rep.h"

#include <cstring>

#include "qvltk/ltk_engine.h"
#include "qvltk/sentence_iteration.h"
#include "qvltk/sentence_tkzo.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/tables_2d.h"
#include "qvtkzo/case.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/hash_string.h"
#include "zade/keyed_heaps.h"

namespace {

// Numbers the words of a reference text, folds the numbers into a small range of classes and
// keeps, per sentence, the rank at which each class first appears. build_sent_rep must fill the
// representation before match_sentences_sent_rep cuts a new text the same way and asks
// find_closest_sentence_sent_rep for the best reference sentence for each of its sentences.
// Matching looks words up but adds none. The engine holds scratch state that is overwritten as the
// passes run, including the set of classes seen, so one engine serves one pass at a time.
bool cuts_words(const tokenizer_o *tk)
{
    return tk != nullptr && tk->slots.getToken != nullptr && tk->slots.rmToken != nullptr &&
           tk->slots.first_token != nullptr && tk->slots.next_token != nullptr;
}

// A word token and a sentence token of the tokenizer for one pass, given back at its end.
struct sent_rep_pass {
    tokenizer_o *tk;
    held_token word;
    sentence_token *sentence = nullptr;

    // If the word token cannot be had, sentence stays null and ready() is false; callers test that
    // before iterating.
    explicit sent_rep_pass(tokenizer_o *tokenizer) : tk(tokenizer), word(tokenizer)
    {
        if (word.get() != nullptr)
            sentence = init_sentence_token(tk);
    }
    ~sent_rep_pass()
    {
        if (sentence != nullptr)
            rm_sentence_token(tk, sentence, sentence->owner);
    }
    // A copy would give the same sentence token back twice.
    sent_rep_pass(const sent_rep_pass &) = delete;
    sent_rep_pass &operator=(const sent_rep_pass &) = delete;
    bool ready() const { return sentence != nullptr; }

    // Calls use(lower-cased text) for every word of text that does not end a sentence;
    // false when a lower-cased copy could not be made.
    template <typename Use> bool each_counted_word(const char *text, d_string *scratch, Use use)
    {
        for (token *t = tk->slots.first_token(tk, word.get(), text); t != nullptr;
             t = tk->slots.next_token(tk, word.get(), text)) {
            if (t->sentence_end != 0)
                continue;
            if (tolower_all_brute_std(scratch, get_buff_d_string(t->text)) != 1)
                return false;
            // The text passed lives in scratch and is overwritten by the next word. A false from
            // use also ends the walk and is returned, so callers can report their own failures
            // through it.
            if (!use(get_buff_d_string(scratch)))
                return false;
        }
        return true;
    }
};

// Unrelated words can share a class: with 97 classes, numbers 0 and 97 both give class 1, and
// number 96 gives class 97. The result is at least 1.
uint32_t class_of_word(uint32_t number) { return number % SENT_REP_NB_CLASSES + 1; }

// Empties the engine's set of classes seen: one stamp more, the marks zeroed only when the
// stamp wraps. Classes are 1..97, so an array of marks answers without a table's lookups.
void clear_classes_seen(sent_rep_engine *engine)
{
    if (++engine->stamp == 0) {
        // After a wrap, old marks could equal a new stamp. Stamp 0 is skipped because zeroed marks
        // would then read as seen; a new engine starts at 0 too, so the set must be emptied before
        // its first use.
        memset(engine->class_stamps, 0, sizeof engine->class_stamps);
        engine->stamp = 1;
    }
}

// True the first time class c (1..97) is seen since the set was emptied.
bool first_sight_of_class(sent_rep_engine *engine, uint32_t c)
{
    if (engine->class_stamps[c] == engine->stamp)
        return false;
    engine->class_stamps[c] = engine->stamp;
    return true;
}

// Only ASCII letters and digits count, so the bytes of a multi-byte letter are skipped like
// punctuation.
bool is_heading_stop(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '"' || c == '\'';
}

// Where the first sentence's words begin: after the last line feed of its first 150 bytes
// and the bytes after it that are no letter, digit or quotation mark; 0 without one.
uint32_t heading_start(const char *sentence, uint32_t length)
{
    uint32_t start = 0;
    for (uint32_t i = 0; i < length && i < SENT_REP_HEADING_SCAN; i++) {
        if (sentence[i] != '\n')
            continue;
        uint32_t j = i + 1;
        // The skip may run beyond the scan limit, up to the sentence's end. In "TITLE", two line
        // feeds, two spaces and "The", the feeds at 5 and 6 both lead to start 9; a later feed
        // within the limit replaces an earlier result.
        while (j < length && !is_heading_stop(static_cast<unsigned char>(sentence[j])))
            j++;
        start = j;
    }
    return start;
}

}  // namespace

// ---------------------------------------------------------------- life cycle

sent_rep *init_sent_rep(tokenizer_o *word_tokenizer)
{
    // Checked once here because each_counted_word calls these slots without testing them.
    if (!cuts_words(word_tokenizer)) {
        QV_RAISE(QV_ERR_ERROR, "A sentence representation needs a word tokenizer that cuts words.");
        return nullptr;
    }
    sent_rep *rep = static_cast<sent_rep *>(qv_alloc0(sizeof(sent_rep)));
    if (rep == nullptr)
        return nullptr;
    // Each part is made only if the one before it was, so the single test of class_counts covers
    // all four.
    rep->word_ids = init_hash_string(SENT_REP_WORD_BUCKETS, 0);
    rep->sentences = rep->word_ids == nullptr ? nullptr : init_d_strings(SENT_REP_ROOM);
    rep->first_ranks = rep->sentences == nullptr ? nullptr : init_dl2_tab(SENT_REP_ROOM);
    rep->class_counts = rep->first_ranks == nullptr ? nullptr : init_dl_tab(SENT_REP_ROOM);
    if (rep->class_counts == nullptr) {
        // The tokenizer is not set yet, so this release gives back no use of it.
        rm_sent_rep(rep, 0);
        return nullptr;
    }
    rep->tokenizer = word_tokenizer;
    // The use is taken once nothing can fail any more, and rm_sent_rep returns it.
    add_count_tokenizer_o(word_tokenizer);
    return rep;
}

// The parts go with their own owner tags: the representation made them, whatever owner a
// caller later gave the representation. The tokenizer gets back the use taken of it.
void rm_sent_rep(sent_rep *rep, int32_t owner)
{
    if (!release_owned_use_record(rep, owner))
        return;
    if (rep->tokenizer != nullptr)
        rm_tokenizer_o(rep->tokenizer, rep->tokenizer->owner);
    free_hash_string(rep->word_ids);
    if (rep->sentences != nullptr)
        rm_d_strings(rep->sentences, rep->sentences->owner);
    free_dl2_tab(rep->first_ranks);
    free_dl_tab(rep->class_counts);
    qv_free(rep);
}

sent_rep_context *init_sent_rep_context()
{
    sent_rep_context *context = static_cast<sent_rep_context *>(qv_alloc0(sizeof(sent_rep_context)));
    if (context == nullptr)
        return nullptr;
    // With all three at 100, a match needs at least as many shared classes as the text sentence
    // has counted words and as the reference sentence has classes. use_strict_order is left at 0.
    context->sent_length_thresh = 100;
    context->overlap_thresh = 100;
    context->confidence = 100;
    return context;
}

void rm_sent_rep_context(sent_rep_context *context, int32_t owner)
{
    if (release_owned_use_record(context, owner))
        qv_free(context);
}

sent_rep_engine *init_sent_rep_engine()
{
    sent_rep_engine *engine = static_cast<sent_rep_engine *>(qv_alloc0(sizeof(sent_rep_engine)));
    if (engine == nullptr)
        return nullptr;
    // The same chain as in init_sent_rep: a failure leaves the later parts null, and testing
    // classes is enough.
    engine->ling_engine = init_ltk_engine();
    engine->heap = engine->ling_engine == nullptr ? nullptr : init_min_long_info_heap(SENT_REP_ENGINE_ROOM);
    engine->scratch = engine->heap == nullptr ? nullptr : init_d_string(SENT_REP_ROOM);
    engine->classes = engine->scratch == nullptr ? nullptr : init_dl_tab(SENT_REP_ENGINE_ROOM);
    if (engine->classes == nullptr) {
        rm_sent_rep_engine(engine, 0);
        return nullptr;
    }
    return engine;
}

void rm_sent_rep_engine(sent_rep_engine *engine, int32_t owner)
{
    if (!release_owned_use_record(engine, owner))
        return;
    if (engine->ling_engine != nullptr)
        rm_ltk_engine(engine->ling_engine, engine->ling_engine->owner);
    if (engine->heap != nullptr)
        rm_long_info_heap(engine->heap, engine->heap->owner);
    free_d_string(engine->scratch);
    free_dl_tab(engine->classes);
    qv_free(engine);
}

void set_use_strict_order_sent_rep(sent_rep_context *context, int32_t value) { context->use_strict_order = value; }
void set_sent_length_thresh_sent_rep(sent_rep_context *context, int32_t value) { context->sent_length_thresh = value; }
void set_overlap_thresh_sent_rep_context(sent_rep_context *context, int32_t value) { context->overlap_thresh = value; }
void set_confidence_sent_rep_context(sent_rep_context *context, int32_t value) { context->confidence = value; }

uint32_t get_nb_sentences_sent_rep(const sent_rep *rep) { return rep->nb_sentences; }

// The table still belongs to the representation. Entries from nb_sentences on are not kept
// sentences: a wordless last sentence or an earlier, longer text may have left strings there.
d_strings *get_sentences_sent_rep(const sent_rep *rep) { return rep->sentences; }

// ---------------------------------------------------------------- building

int build_sent_rep(sent_rep *rep, const char *text, sent_rep_engine *engine)
{
    clear_hash_string(rep->word_ids);
    dl2_tab *ranks = init_dl2_tab(SENT_REP_ROOM);
    if (ranks == nullptr)
        return 0;
    // A fresh table replaces the old one, so that no rank of an earlier text can be read as
    // belonging to a new sentence; it is made first so that the record does not point at freed
    // memory.
    free_dl2_tab(rep->first_ranks);
    rep->first_ranks = ranks;
    rep->nb_sentences = 0;
    sent_rep_pass pass(rep->tokenizer);
    if (!pass.ready())
        return 0;
    // Numbers run from 0 in order of first appearance and advance only once the word is stored.
    uint32_t next_number = 0;
    uint32_t kept = 0;
    bool ok = true;
    for (sentence_token *s = first_sentence_token(pass.sentence, text, rep->tokenizer, engine->ling_engine);
         ok && s != nullptr; s = next_sentence_token(pass.sentence, text, rep->tokenizer, engine->ling_engine)) {
        const char *sentence = get_buff_sentence_token(s);
        // Stored before it is known whether the sentence has a counted word. If it has none, kept
        // does not move and the next sentence overwrites this entry; its row of ranks is still
        // untouched.
        if (compact_set_at_d_strings(rep->sentences, kept, sentence) != 1) {
            ok = false;
            break;
        }
        int32_t distinct = 0;
        ok = pass.each_counted_word(sentence, engine->scratch, [&](const char *word) {
            uint32_t number = get_info_hash_string(word, rep->word_ids);
            if (number == QV_NONE) {
                number = next_number;
                if (add_elt_hash_string(rep->word_ids, word, number) == HASH_STRING_ADD_FAILED)
                    return false;
                next_number++;
            }
            const uint32_t c = class_of_word(number);
            // Ranks start at 1, which leaves 0 free to mean that the class is absent, as QV_NONE
            // does too. A repeated class keeps its first rank: classes 1, 2, 1 give ranks 1 and 2
            // and a distinct count of 2.
            const int32_t rank = get_at_dl2_tab(ranks, kept, c);
            if (rank == 0 || rank == static_cast<int32_t>(QV_NONE)) {
                if (set_at_dl2_tab(ranks, kept, c, distinct + 1) == nullptr)
                    return false;
                distinct++;
            }
            return true;
        });
        if (ok && distinct > 0) {
            ok = set_at_dl_tab(rep->class_counts, kept, distinct) != nullptr;
            if (ok)
                kept++;
        }
    }
    // Set on failure as well, so the sentences completed before it stay counted although the
    // result is 0.
    rep->nb_sentences = kept;
    return ok ? 1 : 0;
}

// ---------------------------------------------------------------- matching

uint32_t find_closest_sentence_sent_rep(uint32_t *score, uint32_t nb_words, uint32_t nb_classes, const dl_tab *classes,
                                        const sent_rep *rep, const sent_rep_context *context,
                                        sent_rep_engine *engine)
{
    // Starting at 0 means that a sentence needs a positive value to be chosen.
    int64_t best = 0;
    uint32_t result = QV_NONE;
    for (uint32_t i = 0; i < rep->nb_sentences; i++) {
        // The sentence's ranks, found once; a sentence without a row shares no class.
        const auto *ranks = static_cast<const dl_tab *>(get_at_dp_tab(rep->first_ranks->rows, i));
        if (ranks == nullptr)
            continue;
        // This is the set that match_sentences_sent_rep used to count the text's words; by the
        // time of this call that count is finished, so it can be reused for each reference
        // sentence.
        clear_classes_seen(engine);
        int64_t value = 0;
        int32_t last = 0;
        uint32_t distinct = 0;
        for (uint32_t k = 0; k < nb_classes; k++) {
            const int32_t c = get_at_dl_tab(classes, k);
            // No rank is ever stored outside 1..97: such a class is in no sentence.
            if (c < 1 || c > static_cast<int32_t>(SENT_REP_NB_CLASSES))
                continue;
            const int32_t rank = get_at_dl_tab(ranks, static_cast<uint32_t>(c));   // 0 past the row's size
            if (rank == 0 || rank == static_cast<int32_t>(QV_NONE))
                continue;
            // The classes come in text order with repeats, and an equal rank counts as in order.
            // Against ranks 1 for class 5 and 2 for class 9, the text 5, 9, 5 scores in order
            // twice, then out of order once, with 2 distinct classes.
            if (rank < last) {
                if (context->use_strict_order != 0) {
                    // A value of 0 cannot exceed best, so in strict mode one step backwards rules
                    // the sentence out.
                    value = 0;
                    break;
                }
                value += SENT_REP_OUT_OF_ORDER;
            } else {
                value += SENT_REP_IN_ORDER;
            }
            last = rank;
            if (first_sight_of_class(engine, static_cast<uint32_t>(c)))
                distinct++;
        }
        // On equal values the earlier sentence stays. The second test also keeps the division
        // below from having a zero divisor.
        if (value <= best || nb_words == 0)
            continue;
        // The shared classes are weighed against both sides. With confidence 100, 4 shared
        // classes, 5 counted words and 4 classes in the reference sentence, the ratios are 80 and
        // 100: the default threshold of 100 refuses the first, a sent_length_thresh of 75 accepts
        // it.
        const float shared = static_cast<float>(context->confidence) * static_cast<float>(distinct);
        const int32_t own = get_at_dl_tab(rep->class_counts, i);
        if (own > 0 && shared / static_cast<float>(nb_words) >= static_cast<float>(context->sent_length_thresh) &&
            shared / static_cast<float>(own) >= static_cast<float>(context->overlap_thresh)) {
            result = i;
            // Raised only after both thresholds hold, so a high value that fails them does not
            // block a later sentence.
            best = value;
        }
    }
    *score = static_cast<uint32_t>(best);
    // QV_NONE, with a score of 0, when no sentence passed.
    return result;
}

int match_sentences_sent_rep(dl_tab *starts, dl_tab *ends, dl_tab *scores, const char *text, const sent_rep *rep,
                             const sent_rep_context *context, sent_rep_engine *engine)
{
    // A score of 0 marks a reference sentence without a match. The other two tables are not reset,
    // so their entries have a meaning only where the score is above 0.
    int32_t *cells = get_pointer_dl_tab(scores);
    for (uint32_t i = 0; i < scores->size; i++)
        cells[i] = 0;
    sent_rep_pass pass(rep->tokenizer);
    if (!pass.ready())
        return 0;
    bool first = true;
    for (sentence_token *s = first_sentence_token(pass.sentence, text, rep->tokenizer, engine->ling_engine);
         s != nullptr; s = next_sentence_token(pass.sentence, text, rep->tokenizer, engine->ling_engine)) {
        const char *sentence = get_buff_sentence_token(s);
        uint32_t start = get_start_sentence_token(s);
        uint32_t skip = 0;
        // Only the text's first sentence can have a heading cut off. start moves by the same
        // number of bytes, so the reported position is that of the words actually compared.
        if (first) {
            skip = heading_start(sentence, static_cast<uint32_t>(last_c_d_string(s->text)));
            start += skip;
            first = false;
        }
        clear_long_info_heap(engine->heap);
        clear_dl_tab(engine->classes);
        clear_classes_seen(engine);
        uint32_t nb_words = 0;
        uint32_t nb_classes = 0;
        const bool ok = pass.each_counted_word(sentence + skip, engine->scratch, [&](const char *word) {
            const uint32_t number = get_info_hash_string(word, rep->word_ids);
            if (number == QV_NONE) {
                // An unknown word counts at each occurrence and has no class, which lowers the
                // sentence's ratio. Known words count once per class: two unknown words and a
                // known one said twice give 3.
                nb_words++;
                return true;
            }
            const int32_t c = static_cast<int32_t>(class_of_word(number));
            // Repeats are kept here, unlike in nb_words, because the order score looks at every
            // occurrence.
            if (set_at_dl_tab(engine->classes, nb_classes, c) == nullptr)
                return false;
            nb_classes++;
            if (first_sight_of_class(engine, static_cast<uint32_t>(c)))
                nb_words++;
            return true;
        });
        if (!ok)
            return 0;
        uint32_t score = 0;
        const uint32_t r =
            find_closest_sentence_sent_rep(&score, nb_words, nb_classes, engine->classes, rep, context, engine);
        // Several text sentences may choose the same reference sentence; the highest score keeps
        // it, and on a tie the earlier one does.
        if (r == QV_NONE || static_cast<int64_t>(score) <= get_at_dl_tab(scores, r))
            continue;
        // The three entries at r are written together so that they describe the same text
        // sentence. A failed write ends the pass with 0, leaving the earlier matches in the
        // tables.
        if (set_at_dl_tab(scores, r, static_cast<int32_t>(score)) == nullptr ||
            set_at_dl_tab(starts, r, static_cast<int32_t>(start)) == nullptr ||
            set_at_dl_tab(ends, r, static_cast<int32_t>(get_end_sentence_token(s))) == nullptr)
            return 0;
    }
    // Also returned when nothing matched; the scores tell the difference.
    return 1;
}
