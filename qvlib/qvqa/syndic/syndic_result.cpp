// Parsing a question with the synonym dictionary, and its equivalent key forms.
#include "qvqa/syndic/syndic_result.h"

#include <new>
#include <string>
#include <vector>

#include "qvfs/core/fso.h"
#include "qvqa/syndic/syndic_engine.h"
#include "qvqa/syndic/syndic_search.h"
#include "qvqa/syndic/syndic_trans.h"
#include "qvstd/d_string.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvtcat/concepts/concepts.h"
#include "qvtcat/concepts/concepts_context.h"
#include "qvtcat/concepts/concepts_engine.h"
#include "qvtcat/concepts/concepts_extract.h"
#include "qvtcat/concepts/concepts_result.h"
#include "zade/alph_o.h"

namespace {

// Turns a question into the dictionary entry that covers it, then into the other key forms of that
// entry. A parse drops the old match, collects words and weighted edges, loads them into the
// lattice, searches it against the automaton, unpacks the winner and builds the key and canonical
// parses. Equivalents start from that stored canonical parse, so they need an earlier successful
// parse against the same dictionary. The result object keeps this state between calls, while the
// engine lends scratch storage that the next call overwrites.
constexpr const char *kModule = "VXQV.qvqa.syndic.syndic";

// The dictionary's letter of text, or SYNDIC_ABSENT; never adds to the shared alphabet.
int32_t lookup(const syndic *dic, const char *text)
{
    if (dic->words == nullptr || text == nullptr)
        return SYNDIC_ABSENT;
    // The index is compared while still unsigned: QV_NONE and anything at or above SYNDIC_ABSENT
    // collapse into one marker, so callers have a single value to test.
    const uint32_t letter = inString_alph_o(dic->words, text, nullptr);
    return letter == QV_NONE || letter >= static_cast<uint32_t>(SYNDIC_ABSENT) ? SYNDIC_ABSENT
                                                                             : static_cast<int32_t>(letter);
}

// Frees its buffer on whichever path leaves the scope. Copying is deleted because two holders
// would free the same d_string twice.
class scoped_string {
public:
    scoped_string() : s_(init_d_string(32)) {}
    ~scoped_string() { free_d_string(s_); }
    scoped_string(const scoped_string &) = delete;
    scoped_string &operator=(const scoped_string &) = delete;
    d_string *get() const { return s_; }

private:
    d_string *s_;
};

// The question's word letters and the lattice edges: words, then the concepts whose type
// weighs something and that the alphabet holds. False when the extraction failed.
bool question_edges(std::vector<int32_t> &words, std::vector<syndic_lattice_edge> &edges, syndic_result *r,
                    const char *question, const syndic *dic, syndic_engine *engine)
{
    words.clear();
    edges.clear();
    if (dic->extractor == nullptr) {
        // No extractor: the dictionary's tokenizer gives the words, and no concept is found.
        tok_syn_entry(&words, nullptr, question, dic->tokenizer, dic->words);
        // The list's last element is not a question word; left in, it would add one more state to
        // the lattice and no key could end where the question does.
        words.pop_back();
    } else {
        // Made once and kept in r, so later questions reuse it.
        if (r->concepts == nullptr && (r->concepts = init_concepts_result(dic->extractor)) == nullptr)
            return false;
        // Extraction writes to its options, so each engine extracts with its own copy of the
        // shared dictionary's context.
        if (engine->context == nullptr || engine->context_source != dic->context) {
            if (engine->context != nullptr)
                rm_concepts_context(engine->context, 0);
            engine->context = dic->context != nullptr ? copy_concepts_context(dic->context) : init_concepts_context();
            // Recorded even if the copy failed: a null context is enough by itself to trigger
            // another attempt at the next question.
            engine->context_source = dic->context;
            if (engine->context == nullptr)
                return false;
        }
        concepts_context *options = engine->context;
        extract_concepts_with_sent_info(r->concepts, question, dic->extractor, options, engine->concepts);
        const uint32_t nb_words = get_nb_words_concepts_result(r->concepts);
        // Absent words are pushed too, so that an index in words stays equal to the extractor's
        // word position, which the concept spans below rely on.
        for (uint32_t w = 0; w < nb_words; w++)
            words.push_back(lookup(dic, get_word_concepts_result(r->concepts, w)));
    }
    const int32_t nb_words = static_cast<int32_t>(words.size());
    // An absent word gets no edge, so a path can cross it only inside a concept. With words A,
    // absent, C the word edges are 0-1 and 2-3, and state 1 is left only by a concept that starts
    // there.
    for (int32_t w = 0; w < nb_words; w++)
        if (words[w] != SYNDIC_ABSENT)
            edges.push_back({w, w + 1, words[w], SYNDIC_WORD_WEIGHT});
    if (dic->extractor == nullptr)
        return true;
    scoped_string type;
    const uint32_t nb_concepts = nb_concepts_result(r->concepts);
    for (uint32_t i = 0; i < nb_concepts; i++) {
        uint32_t first = 0, last = 0;
        if (get_type_concepts_result(type.get(), i, dic->extractor, r->concepts) != 1 ||
            get_word_pos_concepts_result(&first, &last, i, r->concepts) != 1 || first > last ||
            last >= static_cast<uint32_t>(nb_words))
            continue;
        const int32_t weight = get_concept_weight_syndic(get_buff_d_string(type.get()), dic);
        const int32_t letter = lookup(dic, get_buff_d_string(type.get()));
        if (weight <= 0 || letter == SYNDIC_ABSENT)
            continue;
        // The extractor's last position is inclusive and the edge's end is not: a concept on words
        // 2 to 3 becomes edge 2-4, beside the word edges 2-3 and 3-4, and the search chooses
        // between them.
        edges.push_back({static_cast<int32_t>(first), static_cast<int32_t>(last) + 1, letter, weight});
    }
    return true;
}

// An entry_number of -1 is what marks r as unmatched. The entry itself keeps its old content, so
// it may be read only after testing that number; concepts and lattice stay allocated for the next
// question.
void forget_match(syndic_result *r)
{
    r->entry_number = -1;
    clear_syndic_parse(&r->key_parse);
    clear_syndic_parse(&r->can_parse);
    r->has_equivalents = 0;
    clear_syndic_parse_set(&r->equivalents);
}

}  // namespace

syndic_result *init_syndic_result()
{
    syndic_result *r = new (std::nothrow) syndic_result();
    if (r == nullptr)
        QV_RAISE(QV_ERR_ERROR, "Out of memory.");
    return r;
}

void rm_syndic_result(syndic_result *r, int32_t owner)
{
    // A caller whose owner differs from the stored one changes nothing. Otherwise a shared result
    // loses one use, and the last use frees it.
    if (r == nullptr || r->owner != owner)
        return;
    if (r->count > 1) {
        r->count--;
        return;
    }
    if (r->concepts != nullptr)
        rm_concepts_result(r->concepts, r->concepts->owner);
    rm_fsobject(r->lattice);
    delete r;
}

int parse_syndic(syndic_result *r, const char *question, const syndic *dic, syndic_engine *engine)
{
    if (r == nullptr || dic == nullptr || engine == nullptr)
        return 0;
    // Runs before the remaining checks, so a parse that fails for any later reason cannot leave
    // the previous question's match in view.
    forget_match(r);
    if (question == nullptr || dic->automaton == nullptr || dic->words == nullptr)
        return 0;
    std::vector<int32_t> words;
    std::vector<syndic_lattice_edge> edges;
    if (!question_edges(words, edges, r, question, dic, engine))
        return 0;
    if (r->lattice == nullptr && (r->lattice = init_lattice_syndic()) == nullptr)
        return 0;
    const int32_t nb_words = static_cast<int32_t>(words.size());
    // States are the boundaries between words, hence one more than the words: three words give
    // states 0 to 3, with 3 final. An empty question gives state 0 alone, both start and end.
    if (fill_lattice_syndic(r->lattice, edges, nb_words + 1) != 1)
        return 0;
    syndic_match match;
    if (inter_fso_syndic(&match, r->lattice, dic->automaton, engine) != 1)
        return 0;
    if (unpack_syndic_entry(&r->entry, match.entry, dic, engine) != 1)
        return 0;
    // The key's tokens are the path's steps; a key that disagrees with the automaton's path
    // is a damaged dictionary, not a parse.
    const int32_t key_length = static_cast<int32_t>(r->entry.key_letters.size()) - 1;
    // key_letters carries one closing element, and n tokens have n + 1 boundaries. Two tokens mean
    // three key letters and a path of three states, such as 0, 1, 4.
    if (key_length < 0 || static_cast<size_t>(key_length) + 1 != match.path.size())
        return 0;
    for (int32_t t = 0; t < key_length; t++) {
        const int32_t letter = r->entry.key_letters[t];
        const int32_t from = match.path[t], to = match.path[t + 1];
        // Column t takes the words between two neighbouring path states. With path 0, 1, 4, column
        // 0 gets word 0 and column 1 gets words 1 to 3.
        set_column_at_syndic_parse(&r->key_parse, t, letter, to - from, words.data() + from, 0,
                                   is_noise_letter_syndic(letter, dic));
        // A concept's words the alphabet lacks keep the question's text for the caller.
        for (int32_t w = from; w < to && dic->extractor != nullptr; w++)
            if (words[w] == SYNDIC_ABSENT) {
                const char *text = get_word_concepts_result(r->concepts, static_cast<uint32_t>(w));
                set_realization_text_at_syndic_parse(&r->key_parse, t, w - from, text);
            }
    }
    apply_syndic_trans(&r->can_parse, &r->key_parse, &r->entry.trans, 1, dic, engine);
    // Set last, once both parses are filled, because other methods take a non-negative number as
    // proof of a complete match.
    r->entry_number = match.entry;
    return 1;
}

int check_trans_type_syndic_entry(const syndic_entry *e, const syndic_parse *, int)
{
    // Pairs lie flat, two integers each: pair 2 is at indexes 4 and 5, and the odd one is tested.
    // The size test ends the loop if the array is shorter than nb_pairs claims.
    const std::vector<int32_t> &pairs = e->trans.pairs;
    for (int32_t k = 0; k < e->trans.nb_pairs && 2 * static_cast<size_t>(k) + 1 < pairs.size(); k++)
        if (pairs[2 * k + 1] == SYNDIC_UNPAIRED)
            return 0;
    return 1;
}

// The return value is 0 on every path, so callers learn the outcome from has_equivalents or the
// number of equivalent parses.
int generate_equic_syndic(syndic_result *r, const syndic *dic, int kind, syndic_engine *engine)
{
    if (r == nullptr)
        return 0;
    clear_syndic_parse_set(&r->equivalents);
    r->has_equivalents = 0;
    if (dic == nullptr || engine == nullptr || r->entry_number < 0)
        return 0;
    const int32_t form = r->entry.form;
    if (form < 0 || form >= dic->nb_forms || static_cast<size_t>(form) >= dic->form_first.size() ||
        static_cast<size_t>(form) >= dic->form_counts.size()) {
        QV_RAISE_AT(kModule, __LINE__, "generate_equic_syndic", "Dictionary inconsistency.");
        return 0;
    }
    // A form owns a contiguous run of entry_lists: first 10 with count 3 covers indexes 10, 11 and
    // 12.
    const int64_t first = dic->form_first[form];
    const int64_t end = first + dic->form_counts[form];
    for (int64_t k = first; k < end; k++) {
        const int32_t number =
            k >= 0 && static_cast<size_t>(k) < dic->entry_lists.size() ? dic->entry_lists[k] : SYNDIC_ABSENT;
        // Unpacked into the engine's scratch entry so that r->entry keeps describing the match. An
        // entry that fails is reported and skipped, and the rest of the run is still tried.
        if (unpack_syndic_entry(&engine->scratch_entry, number, dic, engine) != 1) {
            QV_RAISE_AT(kModule, __LINE__, "generate_equic_syndic", "Dictionary inconsistency.");
            continue;
        }
        if (kind != 1 || check_trans_type_syndic_entry(&engine->scratch_entry, &r->can_parse, kind) != 1)
            continue;
        // Flag 0 applies the transformation from canonical to key form, the reverse of the call in
        // parse_syndic. The scratch parse is overwritten at the next turn, so it is added to the
        // set first.
        apply_syndic_trans(&engine->scratch_parse, &r->can_parse, &engine->scratch_entry.trans, 0, dic, engine);
        add_parse_set(&r->equivalents, &engine->scratch_parse, dic, engine);
        r->has_equivalents = 1;
    }
    return 0;
}

int generate_equic_graph_syndic(syndic_result *, const syndic *, syndic_engine *)
{
    return 1;
}

int get_trans_form_syndic_result(syndic_result *, const syndic *, syndic_engine *)
{
    return 1;
}

int32_t nb_equi_parses_syndic_result(const syndic_result *r)
{
    return r != nullptr ? r->equivalents.nb_parses : 0;
}

const syndic_parse *get_equi_parse_syndic_result(syndic_parse *out, int32_t k, const syndic_result *r)
{
    return r != nullptr ? get_at_syndic_parse_set(out, k, &r->equivalents) : nullptr;
}

void display_syndic_result(FILE *file, syndic_result *r, const syndic *dic, syndic_engine *engine)
{
    if (file == nullptr || r == nullptr)
        return;
    if (r->entry_number >= 0)
        display_syndic_entry(file, &r->entry, dic, engine);
    std::fputs("KEY PARSE:\n", file);
    display_syndic_parse(file, &r->key_parse, dic, engine);
    std::fputs("CAN PARSE:\n", file);
    display_syndic_parse(file, &r->can_parse, dic, engine);
    if (r->has_equivalents) {
        std::fprintf(file, "%d EQUIVALENT PARSES:\n", r->equivalents.nb_parses);
        // Bounded by nb_parses and not by the vector's size, since the vector may hold spare
        // parses kept for reuse.
        for (int32_t k = 0; k < r->equivalents.nb_parses; k++)
            display_syndic_parse(file, r->equivalents.parses[k].get(), dic, engine);
    }
}
