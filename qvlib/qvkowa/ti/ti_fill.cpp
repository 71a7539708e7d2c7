#include "qvkowa/ti/ti_fill.h"

#include "qvkowa/li/li.h"
#include "qvkowa/li/li_context.h"
#include "qvkowa/ti/ti.h"
#include "qvltk/ltk_engine.h"
#include "qvltk/sentence_tkzo.h"
#include "qvltk/sentence_token.h"
#include "qvtag/htagger/htagger_result.h"
#include "qvtag/htagger/htagger_tag.h"
#include "qvstd/d_tabs.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

struct ltk_engine_ptr {
    ltk_engine *e = init_ltk_engine();
    ~ltk_engine_ptr() { rm_ltk_engine(e, 0); }
};

struct d_string_ptr {
    d_string *s = init_d_string(64);
    ~d_string_ptr() { free_d_string(s); }
};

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
    sentence_tkzo *para = context != nullptr && context->paragraph_tokenizer != nullptr
                              ? context->paragraph_tokenizer
                              : get_para_stkzo_li(set);
    if (para == nullptr)
        return starts;
    sentence_token *t = get_token_sentence_tkzo(para);
    if (t == nullptr)
        return starts;
    for (sentence_token *p = first_token_sentence_tkzo(t, l->text.c_str(), para, engine); p != nullptr;
         p = next_token_sentence_tkzo(t, l->text.c_str(), para, engine))
        if (get_start_sentence_token(p) != get_end_sentence_token(p))
            starts.push_back(get_start_sentence_token(p));
    rm_token_sentence_tkzo(t, para, 0);
    return starts;
}

struct para_counter {
    const std::vector<uint32_t> &starts;
    uint32_t k = 0;
    uint32_t of(uint32_t start)
    {
        while (k + 1 < starts.size() && starts[k + 1] <= start)
            ++k;
        return starts.empty() ? 0 : k;
    }
};

// The text lower-cased by the set's case tables; the text itself when they fail.
std::string lowered(d_string *out, const char *text, const li *set)
{
    const char *lower = tolower_match_string_li(out, text, set);
    return lower != nullptr ? lower : text;
}

uint32_t exported_label(const li *set, int32_t type)
{
    if (set->token_type_labels == nullptr || set->token_type_codes == nullptr)
        return TI_NONE;
    uint32_t n = std::min(set->token_type_labels->size, set->token_type_codes->size);
    for (uint32_t i = 0; i < n; ++i)
        if (set->token_type_codes->values[i] == type)
            return static_cast<uint32_t>(set->token_type_labels->values[i]);
    return TI_NONE;
}

void add_word_item(ti *l, uint32_t word, uint32_t label, uint32_t rule)
{
    if (label == TI_NONE)
        return;
    ti_item *item = get_ti_item(l);
    item->label = label;
    item->start = word;
    item->end = word + 1;
    item->sentence = l->word_sentence[word];
    item->rule_id = rule;
    add_item_ti(l, item);
}

void add_word_items(ti *l, const li *set, uint32_t word, d_string *lower)
{
    add_word_item(l, word, l->word_label[word], TI_ACTUAL_TERM_RULE);
    add_word_item(l, word, exported_label(set, static_cast<int32_t>(l->word_token_type[word])), TI_TOKEN_TYPE_RULE);
    uint32_t cis = TI_NONE;
    if (get_nb_cis_match_concepts_li(set) > 0) {
        std::string folded = lowered(lower, l->words[word].c_str(), set);
        const char *marker = get_cis_marker_buff_li(set);
        folded += marker != nullptr ? marker : "";
        cis = label_of_string_ti(l, folded.c_str());
        add_word_item(l, word, cis, TI_CIS_TERM_RULE);
    }
    put(l->word_cis_label, word, cis);
}

// One token as word j, its characters offset by `offset`.
void record_word(ti *l, uint32_t j, const token *t, uint32_t offset, uint32_t sentence, para_counter &para)
{
    uint32_t start = static_cast<uint32_t>(t->start) + offset;
    uint32_t end = static_cast<uint32_t>(t->end) + offset;
    const char *text = t->text != nullptr ? t->text->buff : "";
    if (l->words.size() <= j)
        l->words.resize(j + 1);
    l->words[j] = text;
    put<uint8_t>(l->no_break, j, 0);
    put(l->word_sentence, j, sentence);
    put(l->word_paragraph, j, para.of(start));
    put(l->word_token_type, j, static_cast<uint32_t>(t->type));
    put(l->word_start, j, start);
    put(l->word_end, j, end);
    put(l->word_label, j, label_of_string_ti(l, text));
    set_char_to_word_pos_ti(l, j, start, end);
}

// Tokenizes text (characters offset by `offset`) as the words from l->nb_words on; their count.
uint32_t tokenize_span(ti *l, tokenizer_o *tk, const char *text, uint32_t offset, uint32_t sentence,
                       para_counter &para)
{
    uint32_t first = l->nb_words;
    if (tk == nullptr)
        return 0;
    token *t = getToken_tokenizer_o(tk);
    if (t == nullptr)
        return 0;
    for (token *p = first_token_tokenizer_o(tk, t, text); p != nullptr; p = next_token_tokenizer_o(tk, t, text)) {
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
    sentence_tkzo *sent = context != nullptr ? context->sentence_tokenizer : nullptr;
    if (sent == nullptr && set->own_sentence_tokenizer == 1)
        sent = get_sentence_stkzo_li(set);
    l->words.clear();
    l->nb_words = 0;
    l->tokenizer = tk;
    add_primary_state_ti_graph(l, 0);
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
                if (start == get_end_sentence_token(s))
                    continue;
                put(l->sentence_start, l->nb_sentences, start);
                uint32_t first = l->nb_words;
                // The sentence's own bytes, so the word tokenizer never runs past its end.
                std::string sentence_text = get_buff_sentence_token(s);
                tokenize_span(l, tk, sentence_text.c_str(), start, l->nb_sentences, para);
                ++l->nb_sentences;
                for (uint32_t j = first; j < l->nb_words; ++j)
                    add_word_items(l, set, j, lower.s);
            }
            rm_token_sentence_tkzo(st, sent, 0);
        }
    }
    // Entry n closes the tables so windows at the chunk's end read this chunk's values.
    put<uint8_t>(l->no_break, l->nb_words, 0);
    put(l->word_sentence, l->nb_words, l->nb_sentences);
    put(l->word_paragraph, l->nb_words, starts.empty() ? 0u : para.k);
    l->nb_paragraphs = static_cast<uint32_t>(starts.size());
    return 1;
}

namespace {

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
            if (flat_map != nullptr)
                put(*flat_map, flat->size(), k);
            put(*lower_flat_map, lower_flat->size(), k);
        }
        write_flat(*flat, flat_map, l->words[k], k);
        write_flat(*lower_flat, lower_flat_map, lowered(lower.s, l->words[k].c_str(), set), k);
        if (word_map != nullptr) {
            uint32_t from = k == 0 ? 0 : l->word_end[k - 1] + 1;
            for (uint32_t c = from; c < l->word_start[k]; ++c)
                put(*word_map, c, k == 0 ? 0 : k - 1);
            for (uint32_t c = l->word_start[k]; c <= l->word_end[k]; ++c)
                put(*word_map, c, k);
        }
    }
    l->lower_text = lowered(lower.s, l->text.c_str(), set);
    return 1;
}

namespace {

void clear_tagger_result(ti *l)
{
    if (l->tagger_result != nullptr)
        clear_htagger_result(l->tagger_result);
}

void free_tagger_result(ti *l)
{
    if (l->sentences != nullptr) {
        tokenizer_o *tk = l->tagger_result != nullptr ? l->tagger_result->tokenizer : nullptr;
        rm_sent_info(l->sentences, tk, 0);
        l->sentences = nullptr;
    }
    if (l->tagger_result != nullptr)
        rm_htagger_result(l->tagger_result, 0);
    l->tagger_result = nullptr;
}

void install_tagger_hooks(ti *l)
{
    l->clear_taggers = clear_tagger_result;
    l->free_taggers = free_tagger_result;
}

// The token type sentence tagging recorded for word w; none for a wrapped tagger's result.
uint32_t tagged_token_label(const li *set, const htagger_result *r, uint32_t w)
{
    const sent_info *si = r->sentence;
    if (si == nullptr || si->tokens == nullptr || w >= si->nb_words || w >= si->tokens->size)
        return TI_NONE;
    const token *t = static_cast<const token *>(si->tokens->items[w]);
    return t != nullptr ? exported_label(set, t->type) : TI_NONE;
}

}  // namespace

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
    uint32_t n = 0;
    if (tagger != nullptr && engine != nullptr && init_htagger_result_ti(l, set) == 1) {
        sentence_tkzo *sent = context != nullptr ? context->sentence_tokenizer : nullptr;
        htagger_result *r = l->tagger_result;
        n = tag_string_htagger(r, l->text.c_str(), nullptr, tagger, engine, l->tokenizer, sent);
        n = std::min(n, nb_words_htagger_result(r));
        if (l->sentences == nullptr && r->sentence != nullptr) {
            l->sentences = r->sentence;
            ++l->sentences->count;
        }
        if (context != nullptr && context->output_tagger_result == 1 && !starts.empty()) {
            dl_tab *tab = init_dl_tab(static_cast<uint32_t>(starts.size()));
            if (tab != nullptr) {
                for (uint32_t s : starts)
                    set_at_dl_tab(tab, static_cast<uint32_t>(&s - starts.data()), static_cast<int32_t>(s));
                set_para_id_htagger_result(r, tab, static_cast<uint32_t>(starts.size()));
                free_dl_tab(tab);
            }
        }
    }
    htagger_result *r = l->tagger_result;
    for (uint32_t w = 0; w < n; ++w) {
        token t{};
        t.start = get_start_htagger_result(r, w);
        t.end = get_end_htagger_result(r, w);
        d_string *text = init_d_string(16);
        strcpy_d_string(text, get_word_htagger_result(r, w));
        t.text = text;
        int32_t sid = get_sent_id_htagger_result(r, w);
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
    for (uint32_t w = 0; w < n; ++w) {
        uint32_t s = l->word_sentence[w];
        if (w == 0 || l->word_sentence[w - 1] != s)
            put(l->sentence_start, s, l->word_start[w]);
        add_word_item(l, w, l->word_label[w], TI_ACTUAL_TERM_RULE);
        const char *tag = get_tagname_htagger_result(r, w);
        if (tag != nullptr && *tag != 0)
            add_word_item(l, w, label_of_string_ti(l, (std::string(":") + tag).c_str()), TI_ACTUAL_TERM_RULE);
        add_word_item(l, w, tagged_token_label(set, r, w), TI_TOKEN_TYPE_RULE);
        uint32_t cis = TI_NONE;
        if (get_nb_cis_match_concepts_li(set) > 0) {
            std::string folded = lowered(lower.s, l->words[w].c_str(), set);
            const char *marker = get_cis_marker_buff_li(set);
            folded += marker != nullptr ? marker : "";
            cis = label_of_string_ti(l, folded.c_str());
            add_word_item(l, w, cis, TI_CIS_TERM_RULE);
        }
        put(l->word_cis_label, w, cis);
    }
    put<uint8_t>(l->no_break, l->nb_words, 0);
    put(l->word_sentence, l->nb_words, l->nb_sentences);
    put(l->word_paragraph, l->nb_words, starts.empty() ? 0u : para.k);
    l->nb_paragraphs = static_cast<uint32_t>(starts.size());
    return 1;
}
