/*
 * Fills a lattice with the words of its text by one of three routes: the plain tokenizer, the
 * tagger or the Unicode tagger. Each route starts from graph state 0, writes a word's row in the
 * per-word tables and adds the state after it, and only then adds that word's items, because an
 * item is built from the row. All three share one forward-moving paragraph cursor and finish by
 * writing entry n, one past the last word. The flat-string builder runs after a filling, since it
 * reads the recorded words and positions. The tagger results live in the lattice and are cleared
 * or freed through hooks installed here.
 */
#include "qvkowa/ti/ti_fill.h"

#include <algorithm>
#include <tuple>
#include <utility>

#include "qvkowa/li/li.h"
#include "qvkowa/li/li_context.h"
#include "qvkowa/ti/ti.h"
#include "qvltk/ltk_engine.h"
#include "qvltk/sentence_tkzo.h"
#include "qvltk/sentence_token.h"
#include "qvtag/htagger/htagger_result.h"
#include "qvcjk/u_htagger/u_htagger.h"
#include "qvcjk/u_htagger/u_htagger_result.h"
#include "qvcjk/u_htagger/u_htagger_tag.h"
#include "qvcjk/u_sentence_tkzo.h"
#include "qvcl/chmap_convert.h"
#include "qvmrph/mdic/mdic_lookup.h"
#include "qvstd/d_ustring.h"
#include "qvtag/htagger/htagger_tag.h"
#include "qvstd/d_tabs.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

// Ties the engine to a scope so that every return path releases it. Use it as a plain local: a
// copy would hold the same pointer.
struct ltk_engine_ptr {
    ltk_engine *e = init_ltk_engine();
    ~ltk_engine_ptr() { rm_ltk_engine(e, 0); }
};

// Scratch buffer with the same scope rule as the engine holder above; callers pass the inner
// pointer on and must not free it.
struct d_string_ptr {
    d_string *s = init_d_string(64);
    ~d_string_ptr() { free_d_string(s); }
};

// Grows and never shrinks, so after a long chunk the tables still hold old rows past the new end;
// readers must stop at nb_words. Writing index 5 of a two-entry vector makes it six long, with
// entries 2 to 4 zero.
template <typename T> void put(std::vector<T> &v, size_t i, T value)
{
    if (v.size() <= i)
        v.resize(i + 1);
    v[i] = value;
}

// Start characters of the paragraph tokenizer's non-empty paragraphs.
std::vector<uint32_t> paragraph_starts(const ti *l, const li *set, const li_context *context, ltk_engine *engine)
{
    std::vector<uint32_t> starts;
    // The context's paragraph tokenizer wins over the set's. With neither, the empty list puts
    // every word in paragraph 0 and makes the paragraph count 0.
    sentence_tkzo *para = context != nullptr && context->paragraph_tokenizer != nullptr
                              ? context->paragraph_tokenizer
                              : get_para_stkzo_li(set);
    if (para == nullptr)
        return starts;
    sentence_token *t = get_token_sentence_tkzo(para);
    if (t == nullptr)
        return starts;
    // The same token object is handed to the first call and to each next call, so a paragraph's
    // start must be copied out before the walk moves on.
    for (sentence_token *p = first_token_sentence_tkzo(t, l->text.c_str(), para, engine); p != nullptr;
         p = next_token_sentence_tkzo(t, l->text.c_str(), para, engine))
        if (get_start_sentence_token(p) != get_end_sentence_token(p))
            starts.push_back(get_start_sentence_token(p));
    rm_token_sentence_tkzo(t, para, 0);
    return starts;
}

// The options' sentence tokenizer, else the rule set's when its project configured one.
sentence_tkzo *sentence_source(const li *set, const li_context *context)
{
    // Null is a meaningful answer here: plain tokenizing then treats the text as one sentence, the
    // Unicode route segments it by itself, and the tagger route hands the null on to the tagger.
    sentence_tkzo *sent = context != nullptr ? context->sentence_tokenizer : nullptr;
    if (sent == nullptr && set->own_sentence_tokenizer == 1)
        sent = get_sentence_stkzo_li(set);
    return sent;
}

// Finds a word's paragraph with a cursor that only moves forward, so words must come in text
// order. With starts 0, 40 and 90, asking for 10, 45 and 95 gives 0, 1 and 2; asking for 10 again
// would still give 2. It refers to the caller's vector, which must outlive it.
struct para_counter {
    const std::vector<uint32_t> &starts;
    uint32_t k = 0;
    uint32_t of(uint32_t start)
    {
        // Looking at k + 1 keeps k on a valid entry, and text before the first start counts as
        // paragraph 0.
        while (k + 1 < starts.size() && starts[k + 1] <= start)
            ++k;
        return starts.empty() ? 0 : k;
    }
};

// The text lower-cased by the set's case tables; the text itself when they fail.
std::string lowered(d_string *out, const char *text, const li *set)
{
    // The result is returned as a string of its own, so the caller can reuse the buffer for the
    // next word straight away.
    const char *lower = tolower_match_string_li(out, text, set);
    return lower != nullptr ? lower : text;
}

// Looks the type up in two parallel tables, codes and labels; the first matching code wins. With
// codes 3, 7 and labels 12, 40, type 7 gives 40, provided the lattice's alphabet has more than 40
// labels.
uint32_t exported_label(const ti *l, const li *set, int32_t type)
{
    if (set->token_type_labels == nullptr || set->token_type_codes == nullptr)
        return TI_NONE;
    // The shorter table sets the limit, so an index found in one is valid in the other.
    uint32_t n = std::min(set->token_type_labels->size, set->token_type_codes->size);
    for (uint32_t i = 0; i < n; ++i)
        if (set->token_type_codes->values[i] == type) {
            // A label the set's alphabet lacks (a corrupt file) names nothing: no item.
            uint32_t label = static_cast<uint32_t>(set->token_type_labels->values[i]);
            // A negative table value turns into a very large unsigned number and fails this same
            // test.
            return label < l->alphabet_size ? label : TI_NONE;
        }
    return TI_NONE;
}

// Adds an item covering exactly one word: word 4 becomes the span from 4 to 5, end exclusive. The
// word's sentence must already be recorded.
void add_word_item(ti *l, uint32_t word, uint32_t label, uint32_t rule)
{
    // Lets callers pass a lookup result unchecked; a missing label simply adds nothing.
    if (label == TI_NONE)
        return;
    // The exported token-type label comes from the set, not a string lookup: list it here too.
    mark_label_present_ti(l, label);
    ti_item *item = get_ti_item(l);
    item->label = label;
    item->start = word;
    item->end = word + 1;
    item->sentence = l->word_sentence[word];
    item->rule_id = rule;
    add_item_ti(l, item);
}

// The case-folded item (lower-cased word and the set's marker) when the set has
// case-insensitive concepts; the word's case-folded label is recorded either way.
void add_cis_item(ti *l, const li *set, uint32_t word, d_string *lower)
{
    uint32_t cis = TI_NONE;
    if (get_nb_cis_match_concepts_li(set) > 0) {
        std::string folded = lowered(lower, l->words[word].c_str(), set);
        // The marker is appended after folding, which keeps the folded label apart from that of a
        // word really spelled that way. Without a marker the two labels are the same.
        const char *marker = get_cis_marker_buff_li(set);
        folded += marker != nullptr ? marker : "";
        cis = label_of_string_ti(l, folded.c_str());
        add_word_item(l, word, cis, TI_CIS_TERM_RULE);
    }
    // Written even when there is no folded label: the table is not emptied between chunks, and
    // TI_NONE must replace whatever an earlier chunk left for this index.
    put(l->word_cis_label, word, cis);
}

// Item set of the plain tokenizer route: the word itself, its token type if exported, and its
// folded form. The tagger routes build their own sets because they add tags.
void add_word_items(ti *l, const li *set, uint32_t word, d_string *lower)
{
    add_word_item(l, word, l->word_label[word], TI_ACTUAL_TERM_RULE);
    add_word_item(l, word, exported_label(l, set, static_cast<int32_t>(l->word_token_type[word])), TI_TOKEN_TYPE_RULE);
    add_cis_item(l, set, word, lower);
}

// One token as word j, its characters offset by `offset`.
void record_word(ti *l, uint32_t j, const token *t, uint32_t offset, uint32_t sentence, para_counter &para)
{
    // Token positions are relative to the text that was tokenized. A token at 3 to 6 in a sentence
    // starting at 20 is stored as 23 to 26, the end being inclusive.
    uint32_t start = static_cast<uint32_t>(t->start) + offset;
    uint32_t end = static_cast<uint32_t>(t->end) + offset;
    const char *text = t->text != nullptr ? t->text->buff : "";
    if (l->words.size() <= j)
        l->words.resize(j + 1);
    l->words[j] = text;
    // The type is spelled out because a bare 0 is an int and would conflict with the vector's byte
    // type when T is deduced.
    put<uint8_t>(l->no_break, j, 0);
    put(l->word_sentence, j, sentence);
    put(l->word_paragraph, j, para.of(start));
    put(l->word_token_type, j, static_cast<uint32_t>(t->type));
    put(l->word_start, j, start);
    put(l->word_end, j, end);
    // The label comes from the text as recorded, case included; the folded label is set later,
    // when the items are added.
    put(l->word_label, j, label_of_string_ti(l, text));
    set_char_to_word_pos_ti(l, j, start, end);
}

// Tokenizes text (characters offset by `offset`) as the words from l->nb_words on; their count.
uint32_t tokenize_span(ti *l, tokenizer_o *tk, const char *text, uint32_t offset, uint32_t sentence,
                       para_counter &para)
{
    // Appends to the words already there, so successive sentences number their words without gaps.
    // A missing tokenizer or token gives zero words, not an error.
    uint32_t first = l->nb_words;
    if (tk == nullptr)
        return 0;
    token *t = getToken_tokenizer_o(tk);
    if (t == nullptr)
        return 0;
    for (token *p = first_token_tokenizer_o(tk, t, text); p != nullptr; p = next_token_tokenizer_o(tk, t, text)) {
        // The row is written at the old count, then the count is raised, then the state for the
        // position after the word is added. Three words from an empty lattice give states 1, 2 and
        // 3 beside the initial 0, so both ends of a word have a state before it gets items.
        record_word(l, l->nb_words, p, offset, sentence, para);
        ++l->nb_words;
        add_primary_state_ti_graph(l, l->nb_words);
    }
    rmToken_tokenizer_o(tk, t, 0);
    return l->nb_words - first;
}

}  // namespace

int tokenize_ti(ti *lattice, const li *set, const li_context *context)
{
    ti *l = lattice;
    ltk_engine_ptr engine;
    d_string_ptr lower;
    tokenizer_o *tk = get_tkzo_li(set);
    std::vector<uint32_t> starts = paragraph_starts(l, set, context, engine.e);
    para_counter para{starts};
    sentence_tkzo *sent = sentence_source(set, context);
    // Only the word texts are emptied; the other per-word tables keep their size and are
    // overwritten row by row.
    l->words.clear();
    l->nb_words = 0;
    l->tokenizer = tk;
    // Position 0 has no word before it, so its state is added by hand; the others come with the
    // words.
    add_primary_state_ti_graph(l, 0);
    // Without a sentence tokenizer the whole text is sentence 0, and the count is 1 even if no
    // word is found.
    if (sent == nullptr) {
        l->nb_sentences = 1;
        put(l->sentence_start, 0, 0u);
        tokenize_span(l, tk, l->text.c_str(), 0, 0, para);
        for (uint32_t j = 0; j < l->nb_words; ++j)
            add_word_items(l, set, j, lower.s);
    } else {
        l->nb_sentences = 0;
        sentence_token *st = get_token_sentence_tkzo(sent);
        if (st != nullptr) {
            for (sentence_token *s = first_token_sentence_tkzo(st, l->text.c_str(), sent, engine.e); s != nullptr;
                 s = next_token_sentence_tkzo(st, l->text.c_str(), sent, engine.e)) {
                uint32_t start = get_start_sentence_token(s);
                // An empty sentence takes no number, so sentence ids stay consecutive.
                if (start == get_end_sentence_token(s))
                    continue;
                put(l->sentence_start, l->nb_sentences, start);
                uint32_t first = l->nb_words;
                // The sentence's own bytes, so the word tokenizer never runs past its end.
                std::string sentence_text = get_buff_sentence_token(s);
                // The sentence's start is passed as the offset, which turns positions within the
                // sentence into chunk positions: in a sentence starting at 30, a word at 4 to 7 is
                // stored as 34 to 37. The paragraph cursor is shared across sentences and carries
                // on.
                tokenize_span(l, tk, sentence_text.c_str(), start, l->nb_sentences, para);
                ++l->nb_sentences;
                // Starts at this sentence's first word, since earlier words already have their
                // items.
                for (uint32_t j = first; j < l->nb_words; ++j)
                    add_word_items(l, set, j, lower.s);
            }
            rm_token_sentence_tkzo(st, sent, 0);
        }
    }
    // Entry n closes the tables so windows at the chunk's end read this chunk's values.
    put<uint8_t>(l->no_break, l->nb_words, 0);
    // One past the last sentence id, so position n never looks like part of the last sentence:
    // five words in two sentences give entry 5 the value 2.
    put(l->word_sentence, l->nb_words, l->nb_sentences);
    // The cursor still stands on the last word's paragraph, so position n belongs to that one.
    put(l->word_paragraph, l->nb_words, starts.empty() ? 0u : para.k);
    l->nb_paragraphs = static_cast<uint32_t>(starts.size());
    return 1;
}

namespace {

// Slash separates words in the flat string, so a slash inside a word is written as a space and an
// s: a/b becomes a sb. The map is indexed by the length after each byte is added, which makes
// entry i the word that owns the byte just before offset i.
void write_flat(std::string &out, std::vector<uint32_t> *map, const std::string &word, uint32_t k)
{
    for (char c : word) {
        if (c == '/') {
            for (char d : {' ', 's'}) {
                out += d;
                if (map != nullptr)
                    put(*map, out.size(), k);
            }
        } else {
            out += c;
            if (map != nullptr)
                put(*map, out.size(), k);
        }
    }
}

}  // namespace

// Joins the words with slashes, as written and lower-cased, and maps offsets back to words. The
// words ab and c give ab/c with the map 0, 0, 0, 1, 1. word_map and flat_map may be null;
// lower_flat_map is written in every case and must not be.
int tokenized_ti_to_flat_string_map(ti *lattice, const li *set, std::string *flat, std::string *lower_flat,
                                    std::vector<uint32_t> *word_map, std::vector<uint32_t> *flat_map,
                                    std::vector<uint32_t> *lower_flat_map)
{
    ti *l = lattice;
    d_string_ptr lower;
    flat->clear();
    lower_flat->clear();
    if (flat_map != nullptr) {
        flat_map->assign(1, 0);
        lower_flat_map->assign(1, 0);
    } else {
        lower_flat_map->assign(1, 0);
    }
    if (word_map != nullptr)
        word_map->clear();
    for (uint32_t k = 0; k < l->nb_words; ++k) {
        if (k > 0) {
            *flat += '/';
            *lower_flat += '/';
            // A separator is counted with the word that follows it.
            if (flat_map != nullptr)
                put(*flat_map, flat->size(), k);
            put(*lower_flat_map, lower_flat->size(), k);
        }
        write_flat(*flat, flat_map, l->words[k], k);
        // Has its own map, filled from the lower-cased bytes, so it stays right even where
        // lowering changes a word's length.
        write_flat(*lower_flat, lower_flat_map, lowered(lower.s, l->words[k].c_str(), set), k);
        // A word a tokenizer placed outside the text maps no bytes: its end could be the
        // largest number, and the byte loop would never stop.
        if (word_map != nullptr && l->word_end[k] < l->text.size() && l->word_start[k] <= l->word_end[k]) {
            // Bytes between two words go to the earlier one, and bytes before the first word go to
            // word 0. With words at 0 to 1 and 4 to 5, bytes 2 and 3 map to word 0. Bytes after
            // the last word get no entry.
            uint32_t from = k == 0 ? 0 : l->word_end[k - 1] + 1;
            for (uint32_t c = from; c < l->word_start[k]; ++c)
                put(*word_map, c, k == 0 ? 0 : k - 1);
            for (uint32_t c = l->word_start[k]; c <= l->word_end[k]; ++c)
                put(*word_map, c, k);
        }
    }
    // Lowered from the text itself, not from the joined words, so the original spacing is kept.
    l->lower_text = lowered(lower.s, l->text.c_str(), set);
    return 1;
}

namespace {

// Empties the result but keeps the object, so the next chunk can use it again.
void clear_tagger_result(ti *l)
{
    if (l->tagger_result != nullptr)
        clear_htagger_result(l->tagger_result);
}

void free_tagger_result(ti *l)
{
    if (l->sentences != nullptr) {
        // The sentence information is released with the tokenizer named by the tagger result, so
        // this has to happen before that result is freed. Each pointer is set to null afterwards,
        // which makes a second call harmless.
        tokenizer_o *tk = l->tagger_result != nullptr ? l->tagger_result->tokenizer : nullptr;
        rm_sent_info(l->sentences, tk, 0);
        l->sentences = nullptr;
    }
    if (l->tagger_result != nullptr)
        rm_htagger_result(l->tagger_result, 0);
    l->tagger_result = nullptr;
    if (l->u_tagger_result != nullptr)
        rm_u_htagger_result(l->u_tagger_result, 0);
    l->u_tagger_result = nullptr;
}

// Called wherever a tagger result or sentence information is created, so that neither exists
// without its release hook. Repeating it changes nothing.
void install_tagger_hooks(ti *l)
{
    l->clear_taggers = clear_tagger_result;
    l->free_taggers = free_tagger_result;
}

// The token type sentence tagging recorded for word w; none for a wrapped tagger's result.
uint32_t tagged_token_label(const ti *l, const li *set, const htagger_result *r, uint32_t w)
{
    // The word index must lie below both the sentence's word count and the size of its token
    // table, as the two are separate numbers.
    const sent_info *si = r->sentence;
    if (si == nullptr || si->tokens == nullptr || w >= si->nb_words || w >= si->tokens->size)
        return TI_NONE;
    const token *t = static_cast<const token *>(si->tokens->items[w]);
    return t != nullptr ? exported_label(l, set, t->type) : TI_NONE;
}

}  // namespace

// Returns 1 also when the set has no tagger, so success does not mean that a result exists; 0
// means creation failed. A result already present is kept.
int init_htagger_result_ti(ti *lattice, const li *set)
{
    const htagger *tagger = get_htagger_from_li(set);
    if (tagger == nullptr || lattice->tagger_result != nullptr)
        return 1;
    lattice->tagger_result = init_htagger_result(tagger);
    if (lattice->tagger_result == nullptr)
        return 0;
    install_tagger_hooks(lattice);
    return 1;
}

// Makes sentence information when the lattice has neither that nor a tagger result, and leaves
// what exists alone.
int init_sent_info_ti(ti *lattice)
{
    if (lattice->tagger_result != nullptr || lattice->sentences != nullptr)
        return 1;
    lattice->sentences = init_sent_info();
    if (lattice->sentences == nullptr)
        return 0;
    install_tagger_hooks(lattice);
    return 1;
}

// Concepts matched without regard to case get the folded label, falling back to the plain one if
// none was recorded. The bound is nb_words as well as the table size because rows of an earlier
// chunk may lie beyond the current words.
uint32_t get_word_label_by_concept_type_ti(uint32_t word, uint32_t concept_id, const ti *lattice, const li *set)
{
    if (word >= lattice->nb_words || word >= lattice->word_label.size())
        return TI_NONE;
    if (is_cis_concept_match_li(set, concept_id) && word < lattice->word_cis_label.size() &&
        lattice->word_cis_label[word] != TI_NONE)
        return lattice->word_cis_label[word];
    return lattice->word_label[word];
}

int apply_tagging_ti(ti *lattice, const li *set, const li_context *context, htagger_engine *engine)
{
    ti *l = lattice;
    ltk_engine_ptr ltk;
    d_string_ptr lower;
    l->words.clear();
    l->nb_words = 0;
    l->nb_sentences = 0;
    l->tokenizer = get_tkzo_li(set);
    add_primary_state_ti_graph(l, 0);
    const htagger *tagger = get_htagger_from_li(set);
    std::vector<uint32_t> starts = paragraph_starts(l, set, context, ltk.e);
    para_counter para{starts};
    // Stays 0 without a tagger, an engine or a result; the chunk then has no words but still one
    // sentence.
    uint32_t n = 0;
    if (tagger != nullptr && engine != nullptr && init_htagger_result_ti(l, set) == 1) {
        sentence_tkzo *sent = sentence_source(set, context);
        htagger_result *r = l->tagger_result;
        n = tag_string_htagger(r, l->text.c_str(), nullptr, tagger, engine, l->tokenizer, sent);
        // Every word below is read from the result by index, so the count may not exceed what the
        // result holds.
        n = std::min(n, nb_words_htagger_result(r));
        // The lattice becomes a second holder of the tagger's sentence information, hence the
        // raised count; its share is given up when the taggers are freed. On later chunks the
        // pointer is already set and the count is not raised again.
        if (l->sentences == nullptr && r->sentence != nullptr) {
            l->sentences = r->sentence;
            ++l->sentences->count;
        }
        // Paragraph starts are handed to the tagger result only when its output was asked for. The
        // table is freed right after the call.
        if (context != nullptr && context->output_tagger_result == 1 && !starts.empty()) {
            dl_tab *tab = init_dl_tab(static_cast<uint32_t>(starts.size()));
            if (tab != nullptr) {
                for (uint32_t i = 0; i < starts.size(); ++i)
                    set_at_dl_tab(tab, i, static_cast<int32_t>(starts[i]));
                set_para_id_htagger_result(r, tab, static_cast<uint32_t>(starts.size()));
                free_dl_tab(tab);
            }
        }
    }
    // May be null here, but then n is 0 and neither loop touches it.
    htagger_result *r = l->tagger_result;
    for (uint32_t w = 0; w < n; ++w) {
        // Wraps the tagger's word in a temporary token so that record_word serves all routes. Its
        // type stays 0; the token-type item below takes its type from the tagger's sentence
        // information instead.
        token t{};
        t.start = get_start_htagger_result(r, w);
        t.end = get_end_htagger_result(r, w);
        d_string *text = init_d_string(16);
        strcpy_d_string(text, get_word_htagger_result(r, w));
        t.text = text;
        int32_t sid = get_sent_id_htagger_result(r, w);
        // A word with a negative sentence id is placed in sentence 0.
        uint32_t sentence = sid < 0 ? 0u : static_cast<uint32_t>(sid);
        record_word(l, w, &t, 0, sentence, para);
        free_d_string(text);
        l->nb_sentences = std::max(l->nb_sentences, sentence + 1);
        ++l->nb_words;
        add_primary_state_ti_graph(l, l->nb_words);
    }
    if (l->nb_sentences == 0)
        l->nb_sentences = 1;
    put(l->sentence_start, 0, 0u);
    // Items wait for a second pass, when every word has its row and every position its state.
    for (uint32_t w = 0; w < n; ++w) {
        uint32_t s = l->word_sentence[w];
        // A sentence starts where the id changes from one word to the next. Ids 0, 0, 1 with word
        // starts 0, 5, 9 give sentence starts 0 and 9.
        if (w == 0 || l->word_sentence[w - 1] != s)
            put(l->sentence_start, s, l->word_start[w]);
        add_word_item(l, w, l->word_label[w], TI_ACTUAL_TERM_RULE);
        const char *tag = get_tagname_htagger_result(r, w);
        // The colon keeps a tag's label apart from a word's: tag N is labelled :N, while the word
        // N keeps the label N.
        if (tag != nullptr && *tag != 0)
            add_word_item(l, w, label_of_string_ti(l, (std::string(":") + tag).c_str()), TI_ACTUAL_TERM_RULE);
        add_word_item(l, w, tagged_token_label(l, set, r, w), TI_TOKEN_TYPE_RULE);
        add_cis_item(l, set, w, lower.s);
    }
    put<uint8_t>(l->no_break, l->nb_words, 0);
    put(l->word_sentence, l->nb_words, l->nb_sentences);
    put(l->word_paragraph, l->nb_words, starts.empty() ? 0u : para.k);
    l->nb_paragraphs = static_cast<uint32_t>(starts.size());
    return 1;
}

namespace {

// One word from the Unicode tagger, kept until all sentences are tagged. Start and end are chunk
// positions, the end inclusive; text is what the lattice will record, which may be the root.
struct tagged_word {
    uint32_t start, end, sentence;
    std::string text, tag, root;
    std::string form;   // the word as tagged, before a root replaces it
};

// Root items from the tagger's dictionary for word w: one per distinct root label, a root
// equal to the one just added for this word being skipped.
void add_dictionary_root_items(ti *l, uint32_t w, const std::string &form, const mdic *md, d_string *roots,
                               d_string *scratch)
{
    clear_d_string(roots);
    if (form.empty() || get_can_mdic(roots, form.c_str(), md, ',', scratch) == 0)
        return;
    std::string all = get_buff_d_string(roots);
    // Compares neighbours only: run,run,ran leads to two items, while a,b,a leads to three. An
    // empty piece between commas is skipped and leaves the comparison value as it was.
    uint32_t previous = TI_NONE;
    size_t from = 0;
    while (from < all.size()) {
        size_t to = all.find(',', from);
        if (to == std::string::npos)
            to = all.size();
        if (to > from) {
            uint32_t label = label_of_string_ti(l, all.substr(from, to - from).c_str());
            if (label != previous)
                add_word_item(l, w, label, TI_TAG_CAP_W_RULE);
            previous = label;
        }
        from = to + 1;
    }
}

// Tags one sentence's UTF-8 bytes into words; place(start, end) turns the tagger's byte
// positions in those bytes into positions in the chunk text.
template <typename Place>
void collect_utagged(std::vector<tagged_word> &words, const char *text, Place place, uint32_t sentence,
                     bool match_root, const u_htagger *tagger, u_htagger_result *r, u_htagger_engine *engine,
                     d_string *scratch)
{
    uint32_t n = tag_string_u_htagger(r, text, 85, tagger, engine, nullptr);
    n = std::min(n, nb_words_u_htagger_result(r));
    for (uint32_t k = 0; k < n; ++k) {
        tagged_word w;
        // Negative positions are raised to 0 before the cast; otherwise they would become huge
        // offsets.
        std::tie(w.start, w.end) = place(static_cast<uint32_t>(std::max(0, get_start_u_htagger_result(r, k))),
                                         static_cast<uint32_t>(std::max(0, get_end_u_htagger_result(r, k))));
        w.sentence = sentence;
        const char *word = get_word_u_htagger_result(r, k);
        w.text = word != nullptr ? word : "";
        w.form = w.text;
        clear_d_string(scratch);
        get_root_u_htagger_result(scratch, r, k);
        std::string root = get_buff_d_string(scratch);
        // Without a root the word stands in as its own, so the recorded root is empty only for an
        // empty word.
        w.root = root.empty() ? w.text : root;
        // Replaces the text but not the positions, which still cover the word as it appears in the
        // chunk.
        if (match_root && !root.empty())
            w.text = root;
        if (ambiguous_u_htagger_result(r, k)) {
            clear_d_string(scratch);
            // Candidate tags come separated by spaces and the first is taken: N V gives N, and a
            // single tag is used whole. The scratch buffer held the root until now, which has
            // already been copied out.
            get_ambiguous_u_htagger_result(scratch, r, k, ' ');
            std::string all = get_buff_d_string(scratch);
            w.tag = all.substr(0, all.find(' '));
        } else {
            const char *tag = get_tagname_u_htagger_result(r, k);
            w.tag = tag != nullptr ? tag : "";
        }
        words.push_back(std::move(w));
    }
}

// Positions offset by the sentence's start in the chunk text.
auto offset_by(uint32_t offset)
{
    // Captures the offset by value, since the returned function is used after this one has ended.
    return [offset](uint32_t start, uint32_t end) { return std::make_pair(start + offset, end + offset); };
}

// Sentences of the tagger's Unicode tokenizer, separators kept, each converted back to UTF-8.
// Positions go back to the chunk text through the units they came from: bytes that are not
// UTF-8 come back as other bytes, and counting converted bytes would place words past the text.
void collect_by_unicode_sentences(std::vector<tagged_word> &words, const std::string &text, bool match_root,
                                  const u_htagger *tagger, u_htagger_result *r, u_htagger_engine *engine,
                                  d_string *scratch)
{
    const chmap *map = get_chmap_u_htagger(tagger);
    if (map == nullptr || get_utkzo_u_htagger(tagger) == nullptr) {
        // A dictionary-mode tagger has no Unicode segmenter to find sentences with: the text
        // is tagged as one sentence rather than dropped.
        collect_utagged(words, text.c_str(), offset_by(0), 0, match_root, tagger, r, engine, scratch);
        return;
    }
    // The walk over the segmenter alone: building a sentence tokenizer per chunk would cost
    // an allocation and its release would hand the tagger's segmenter to its rm slot.
    const u_tokenizer_o *segmenter = get_utkzo_u_htagger(tagger);
    d_ustring *wide = init_d_ustring(static_cast<uint32_t>(text.size() + 1));
    d_string *bytes = init_d_string(256);
    dl_tab *unit_bytes = init_dl_tab(static_cast<uint32_t>(text.size() + 2));   // unit -> chunk byte
    dl_tab *byte_units = init_dl_tab(256);                                        // sentence byte -> unit
    u_sentence_token *t = segmenter != nullptr ? init_u_sentence_token() : nullptr;
    // Every allocation is tested here in one place, and the releases after the block run whether
    // or not the walk took place.
    if (t != nullptr && wide != nullptr && bytes != nullptr && unit_bytes != nullptr && byte_units != nullptr &&
        touni_map_chmap(wide, unit_bytes, text.c_str(), text.size(), 85, map) == 1) {
        const uint16_t *w = get_buff_d_ustring(wide);
        const uint32_t last_unit = unit_bytes->size > 0 ? unit_bytes->size - 1 : 0;
        // Turns a unit index of the chunk into a chunk byte. Out-of-range indexes are held to the
        // first or last map entry, so no position can point outside the map.
        auto chunk_byte = [&](int64_t unit) {
            uint32_t u = static_cast<uint32_t>(std::clamp<int64_t>(unit, 0, last_unit));
            return unit_bytes->size > 0 ? static_cast<uint32_t>(std::max(0, unit_bytes->values[u])) : 0u;
        };
        uint32_t sentence = 0;
        for (u_sentence_token *p = first_u_sentence_token_with_separator(t, w, segmenter); p != nullptr;
             p = next_u_sentence_token_with_separator(t, w, segmenter)) {
            clear_d_string(bytes);
            // A failed conversion ends the walk; words of earlier sentences are kept.
            if (fromuni_map_chmap(bytes, byte_units, get_buff_u_sentence_token(p), 85, map) != 1)
                break;
            std::string sentence_text = get_buff_d_string(bytes);
            const int64_t first = get_start_u_sentence_token(p);
            auto unit_of = [&](uint32_t b) -> int64_t {
                if (byte_units->size == 0)
                    return 0;
                return byte_units->values[std::min(b, byte_units->size - 1)];
            };
            // A word ends on the last byte of its last unit: one before the next unit's first.
            auto place = [&](uint32_t start, uint32_t end) {
                // Goes from converted byte to unit, then from unit to chunk byte. For a two-byte
                // letter at the start of the text, both its bytes belong to unit 0; unit 1 begins
                // at byte 2, so the word runs from 0 to 1. Taking the larger value keeps the end
                // from falling before the start.
                uint32_t from = chunk_byte(first + unit_of(start));
                uint32_t to = chunk_byte(first + unit_of(end) + 1);
                return std::make_pair(from, std::max(from, to > 0 ? to - 1 : 0u));
            };
            collect_utagged(words, sentence_text.c_str(), place, sentence, match_root, tagger, r, engine, scratch);
            ++sentence;
        }
    }
    rm_u_sentence_token(t, 0);
    free_dl_tab(byte_units);
    free_dl_tab(unit_bytes);
    free_d_string(bytes);
    free_d_ustring(wide);
}

}  // namespace

int apply_utagging_ti(ti *lattice, const li *set, const li_context *context, u_htagger_engine **engine)
{
    ti *l = lattice;
    ltk_engine_ptr ltk;
    d_string_ptr lower;
    d_string_ptr scratch;
    l->words.clear();
    l->nb_words = 0;
    l->nb_sentences = 0;
    l->tokenizer = get_tkzo_li(set);
    add_primary_state_ti_graph(l, 0);
    std::vector<uint32_t> starts = paragraph_starts(l, set, context, ltk.e);
    para_counter para{starts};
    const u_htagger *tagger = get_uhtagger_li(set);
    bool match_root = context != nullptr && context->match_root == 1;
    std::vector<tagged_word> words;
    if (tagger != nullptr && engine != nullptr) {
        // The engine is created on first use and stored through the caller's pointer, so later
        // chunks can reuse it.
        if (*engine == nullptr)
            *engine = init_u_htagger_engine();
        if (l->u_tagger_result == nullptr) {
            l->u_tagger_result = init_u_htagger_result(tagger);
            if (l->u_tagger_result != nullptr) {
                set_tkzo_u_htagger_result(l->u_tagger_result, l->tokenizer);
                install_tagger_hooks(l);
            }
        }
        u_htagger_result *r = l->u_tagger_result;
        sentence_tkzo *sent = sentence_source(set, context);
        // Without a configured sentence tokenizer, the tagger's own segmenter finds the sentences.
        if (*engine != nullptr && r != nullptr && sent == nullptr) {
            collect_by_unicode_sentences(words, l->text, match_root, tagger, r, *engine, scratch.s);
        } else if (*engine != nullptr && r != nullptr) {
            sentence_token *st = get_token_sentence_tkzo(sent);
            uint32_t sentence = 0;
            if (st != nullptr) {
                for (sentence_token *s = first_token_sentence_tkzo(st, l->text.c_str(), sent, ltk.e); s != nullptr;
                     s = next_token_sentence_tkzo(st, l->text.c_str(), sent, ltk.e)) {
                    std::string sentence_text = get_buff_sentence_token(s);
                    collect_utagged(words, sentence_text.c_str(), offset_by(get_start_sentence_token(s)), sentence,
                                    match_root, tagger, r, *engine, scratch.s);
                    // Each sentence the tokenizer returns takes a number here, even one that
                    // yields no words.
                    ++sentence;
                }
                rm_token_sentence_tkzo(st, sent, 0);
            }
        }
    }
    // The dictionary is consulted only when roots are to be matched; otherwise no root items are
    // added.
    const mdic *md = match_root && tagger != nullptr ? get_mdic_u_htagger(tagger) : nullptr;
    d_string_ptr roots;
    uint32_t n = static_cast<uint32_t>(words.size());
    if (l->word_roots.size() < n)
        l->word_roots.resize(n);
    for (uint32_t w = 0; w < n; ++w) {
        token t{};
        t.start = static_cast<int32_t>(words[w].start);
        t.end = static_cast<int32_t>(words[w].end);
        d_string *text = init_d_string(16);
        strcpy_d_string(text, words[w].text.c_str());
        t.text = text;
        record_word(l, w, &t, 0, words[w].sentence, para);
        free_d_string(text);
        l->word_roots[w] = words[w].root;
        l->nb_sentences = std::max(l->nb_sentences, words[w].sentence + 1);
        ++l->nb_words;
        add_primary_state_ti_graph(l, l->nb_words);
    }
    // Unlike the other fillings, a text without tagged words has no sentence.
    put(l->sentence_start, 0, 0u);
    for (uint32_t w = 0; w < n; ++w) {
        uint32_t s = l->word_sentence[w];
        if (w == 0 || l->word_sentence[w - 1] != s)
            put(l->sentence_start, s, l->word_start[w]);
        add_word_item(l, w, l->word_label[w], TI_ACTUAL_TERM_RULE);
        // The label has the same colon form as in the other tagger route, but the item carries the
        // tag rule id.
        if (!words[w].tag.empty())
            add_word_item(l, w, label_of_string_ti(l, (":" + words[w].tag).c_str()), TI_TAG_CAP_W_RULE);
        // Looks up the form as tagged, because the recorded text may already be the root: for ran
        // recorded as run, the dictionary is asked about ran.
        if (md != nullptr)
            add_dictionary_root_items(l, w, words[w].form, md, roots.s, scratch.s);
        // Folds the recorded word, which is the root when root matching replaced it.
        add_cis_item(l, set, w, lower.s);
    }
    put<uint8_t>(l->no_break, l->nb_words, 0);
    put(l->word_sentence, l->nb_words, l->nb_sentences);
    put(l->word_paragraph, l->nb_words, starts.empty() ? 0u : para.k);
    l->nb_paragraphs = static_cast<uint32_t>(starts.size());
    return 1;
}
