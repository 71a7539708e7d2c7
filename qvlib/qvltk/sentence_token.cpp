// Sentence records: life cycle, filling from a tokenizer or word by word, paragraph numbers,
// access, the pool of records and the Unicode companion. The joined-string and automaton
// forms are in sentence_token_forms.cpp.
#include "qvltk/sentence_token.h"

#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_diag.h"
#include "qvtkzo/case.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_o.h"

// ---------------------------------------------------------------------------------------
// Life cycle.

sent_info *init_sent_info()
{
    auto *si = static_cast<sent_info *>(qv_alloc0(sizeof(sent_info)));
    if (si == nullptr)
        return nullptr;   // memory error already raised
    si->tokens = init_dp_tab(SENT_INFO_TOKENS_ROOM);
    if (si->tokens == nullptr) {
        qv_free(si);
        return nullptr;
    }
    return si;
}

void clear_sent_info(sent_info *si)
{
    si->nb_words = 0;
}

static token *token_at(const sent_info *si, uint32_t index)
{
    return static_cast<token *>(get_pointer_dp_tab(si->tokens)[index]);
}

// Without a tokenizer the records still go: the ones the record made are plain tokens, and
// the categories string is the one add_token_si gave them. The automaton kind's working
// strings are plain strings too, freed here as that kind would.
static void free_plain_token(token *t)
{
    if (t == nullptr)
        return;
    for (d_string **s : {&t->categories, &t->scratch, &t->scratch2}) {
        free_d_string(*s);
        *s = nullptr;
    }
    t->count = 0;
    rm_token(t, t->owner);
}

// Every kind builds its tokens on init_token and keeps what only it can free in kind_data: a
// token without it is released whole by free_plain_token, with no tokenizer at hand.
static bool is_plain_token(const token *t)
{
    return t->kind_data == nullptr;
}

// A plain token never reaches tk: a record may outlive the tokenizer that cut its words.
static void release_token(token *t, tokenizer_o *tk, int32_t owner)
{
    if (t == nullptr)
        return;
    if (tk != nullptr && !is_plain_token(t))
        rmToken_tokenizer_o(tk, t, owner);
    else
        free_plain_token(t);
}

void rm_sent_info(sent_info *si, tokenizer_o *tk, int32_t owner)
{
    if (si == nullptr || owner != si->owner)
        return;
    if (si->count > 1) {
        si->count--;
        return;
    }
    for (uint32_t i = 0; i < si->nb_tokens; i++)
        release_token(token_at(si, i), tk, owner);
    release_token(si->scan_token, tk, owner);
    free_dp_tab(si->tokens);
    qv_free(si);
}

// ---------------------------------------------------------------------------------------
// Filling.

// The token record at nb_words: the one kept from an earlier fill, else a new one. Null
// when memory ran out.
static token *next_record(sent_info *si)
{
    if (si->nb_words < si->nb_tokens)
        return token_at(si, si->nb_words);
    token *t = init_token();
    if (t == nullptr)
        return nullptr;
    if (call_set_at_dp_tab(si->tokens, si->nb_words, t) == nullptr) {
        rm_token(t, 0);
        return nullptr;
    }
    t->owner = si->owner;
    si->nb_tokens = si->nb_words + 1;
    return t;
}

uint32_t add_token_si(sent_info *si, const token *source, tokenizer_o *tk)
{
    token *t = next_record(si);
    if (t == nullptr)
        return 0;
    // The automaton kind copies its categories into a string the copy must already hold;
    // a kept record filled by another kind before may lack it too.
    if (source->categories != nullptr && t->categories == nullptr) {
        t->categories = init_d_string(SENT_INFO_CATEGORIES_ROOM);
        if (t->categories == nullptr)
            return 0;   // the record stays for the next add
    }
    cpToken_tokenizer_o(tk, t, source);
    return ++si->nb_words;
}

uint32_t tokenize_to_sent_info(sent_info *si, const char *text, tokenizer_o *tk)
{
    clear_sent_info(si);
    if (si->scan_token == nullptr) {
        si->scan_token = getToken_tokenizer_o(tk);
        if (si->scan_token == nullptr)
            return 0;   // memory error already raised
        si->scan_token->owner = si->owner;
    }
    token *t = si->scan_token;
    for (token *k = first_token_tokenizer_o(tk, t, text); k != nullptr; k = next_token_tokenizer_o(tk, t, text))
        if (add_token_si(si, k, tk) == 0)
            break;   // out of memory: the words so far stay
    return si->nb_words;
}

// The first classifier that has something to say: the tokenizer's case semantics, the
// caller's, then the tokenizer's case mapping.
static int classify_word(tokenizer_o *tk, const case_semantic *cs, token *t, const char *word)
{
    if (tk != nullptr && tk->slots.caseSemantic != nullptr) {
        if (const case_semantic *own = tk->slots.caseSemantic(tk))
            return t->case_type = get_case_str_case_semantic(word, own);
    }
    if (cs != nullptr)
        return t->case_type = get_case_str_case_semantic(word, cs);
    if (tk != nullptr && tk->slots.casemapping != nullptr && tk->slots.set_case_type != nullptr &&
        tk->slots.casemapping(tk) != nullptr) {
        tk->slots.set_case_type(tk, t);
        return t->case_type;
    }
    return t->case_type = CASE_STR_UNKNOWN;
}

int add_word2_si(sent_info *si, tokenizer_o *tk, const case_semantic *cs, const char *word, int32_t start,
                 int32_t end, int32_t word_start, int32_t word_end)
{
    token *t = next_record(si);
    if (t == nullptr || !strcpy_d_string(t->text, word))
        return SENT_INFO_FAILED_CASE;
    t->start = start;
    t->end = end;
    t->word_start = word_start;
    t->word_end = word_end;
    const int case_type = classify_word(tk, cs, t, word);
    si->nb_words++;
    return case_type;
}

int add_word_si(sent_info *si, tokenizer_o *tk, const char *word, int32_t start, int32_t end, int32_t word_start,
                int32_t word_end)
{
    return add_word2_si(si, tk, nullptr, word, start, end, word_start, word_end);
}

int set_para_id_sent_info(sent_info *si, const dl_tab *starts, uint32_t nb_paragraphs)
{
    if (si == nullptr || starts == nullptr)
        return 0;
    uint32_t paragraph = 0;
    for (uint32_t i = 0; i < si->nb_words; i++) {
        token *t = token_at(si, i);
        // One step per word: a word past several empty paragraphs lands in the next one.
        if (paragraph + 1 < nb_paragraphs && t->start >= get_at_dl_tab(starts, paragraph + 1))
            paragraph++;
        t->para_id = static_cast<int32_t>(paragraph);
    }
    return 1;
}

// ---------------------------------------------------------------------------------------
// Access.

uint32_t nb_words_sent_info(const sent_info *si)
{
    return si->nb_words;
}

const char *si_word(const sent_info *si, uint32_t index)
{
    return f_token_word(token_at(si, index));
}

int32_t si_start(const sent_info *si, uint32_t index)
{
    return token_at(si, index)->start;
}

int32_t si_end(const sent_info *si, uint32_t index)
{
    return token_at(si, index)->end;
}

int32_t si_sent_id(const sent_info *si, uint32_t index)
{
    return token_at(si, index)->sent_id;
}

int is_word_spellable_sent_info(const sent_info *, uint32_t)
{
    return 1;
}

int assert_struct_sent_info(const sent_info *)
{
    return 1;
}

void display_sent_info(FILE *file, const sent_info *si)
{
    fprintf(file, "SENT_INFO:\n");
    fprintf(file, "%d words\n", static_cast<int>(si->nb_words));
    for (uint32_t i = 0; i < si->nb_words; i++) {
        const token *t = token_at(si, i);
        fprintf(file, "%s (%d,%d)\n", f_token_word(t), t->start, t->end);
    }
}

void display_sent_info_std(const sent_info *si)
{
    display_sent_info(qv_diag_stream(QV_DIAG_OUTPUT), si);
}

// ---------------------------------------------------------------------------------------
// Pool of records.

sent_info_engine *init_sent_info_engine()
{
    auto *e = static_cast<sent_info_engine *>(qv_alloc0(sizeof(sent_info_engine)));
    if (e == nullptr)
        return nullptr;
    e->records = init_dp_tab(SENT_INFO_ENGINE_ROOM);
    e->busy = init_d_string(SENT_INFO_ENGINE_ROOM);
    e->record_tokenizers = init_dp_tab(SENT_INFO_ENGINE_ROOM);
    e->record_kinds = init_dl_tab(SENT_INFO_ENGINE_ROOM);
    if (e->records == nullptr || e->busy == nullptr || e->record_tokenizers == nullptr || e->record_kinds == nullptr) {
        free_dp_tab(e->records);
        free_d_string(e->busy);
        free_dp_tab(e->record_tokenizers);
        free_dl_tab(e->record_kinds);
        qv_free(e);
        return nullptr;
    }
    return e;
}

sent_info *get_sent_info_sent_info_engine(sent_info_engine *e, tokenizer_o *tk)
{
    void *const *records = get_pointer_dp_tab(e->records);
    void *const *made_for = get_pointer_dp_tab(e->record_tokenizers);
    // The kind as well: a tokenizer freed since may have left its address to one of another
    // kind, whose walk would not take the plain cursor kept for the first.
    const uint32_t kind = tk != nullptr ? tk->kind : 0;
    for (uint32_t i = 0; i < e->nb_records; i++) {
        if (e->busy->buff[i] == 0 && made_for[i] == tk && get_at_dl_tab(e->record_kinds, i) == static_cast<int32_t>(kind)) {
            auto *si = static_cast<sent_info *>(records[i]);
            clear_sent_info(si);
            e->busy->buff[i] = 1;
            return si;
        }
    }
    sent_info *si = init_sent_info();
    if (si == nullptr)
        return nullptr;
    const uint32_t n = e->nb_records;
    // Every table takes the new slot before the record counts as pooled.
    if (call_set_at_dp_tab(e->records, n, si) == nullptr || call_set_at_dp_tab(e->record_tokenizers, n, tk) == nullptr ||
        set_at_dl_tab(e->record_kinds, n, static_cast<int32_t>(kind)) == nullptr || set_at_d_string(e->busy, n, 1) == nullptr) {
        rm_sent_info(si, nullptr, si->owner);
        return nullptr;
    }
    if (si->owner == e->owner)
        si->count++;   // the pool's use
    e->nb_records = n + 1;
    return si;
}

int release_sent_info_sent_info_engine(sent_info_engine *e, const sent_info *si)
{
    void *const *records = get_pointer_dp_tab(e->records);
    for (uint32_t i = 0; i < e->nb_records; i++) {
        if (records[i] == si) {
            e->busy->buff[i] = 0;
            return 1;
        }
    }
    return 0;
}

void rm_sent_info_engine(sent_info_engine *e, int32_t owner)
{
    if (e == nullptr)
        return;
    if (e->count > 1) {
        if (owner == e->owner)
            e->count--;
        return;
    }
    void *const *records = get_pointer_dp_tab(e->records);
    void *const *made_for = get_pointer_dp_tab(e->record_tokenizers);
    for (uint32_t i = 0; i < e->nb_records; i++)
        rm_sent_info(static_cast<sent_info *>(records[i]), static_cast<tokenizer_o *>(made_for[i]), 0);
    free_dp_tab(e->records);
    free_d_string(e->busy);
    free_dp_tab(e->record_tokenizers);
    free_dl_tab(e->record_kinds);
    qv_free(e);
}

// ---------------------------------------------------------------------------------------
// Unicode records.

u_sent_info *init_u_sent_info()
{
    auto *usi = static_cast<u_sent_info *>(qv_alloc0(sizeof(u_sent_info)));
    if (usi == nullptr)
        return nullptr;
    usi->word_starts = init_dl_tab(U_SENT_INFO_ROOM);
    usi->word_ends = init_dl_tab(U_SENT_INFO_ROOM);
    if (usi->word_starts == nullptr || usi->word_ends == nullptr) {
        free_dl_tab(usi->word_starts);
        free_dl_tab(usi->word_ends);
        qv_free(usi);
        return nullptr;
    }
    return usi;
}

void clear_u_sent_info(u_sent_info *usi)
{
    usi->nb_words = 0;
}

void rm_u_sent_info(u_sent_info *usi, int32_t)
{
    if (usi == nullptr)
        return;
    free_dl_tab(usi->word_starts);
    free_dl_tab(usi->word_ends);
    qv_free(usi);
}
