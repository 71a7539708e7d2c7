// lex_to_internal.cpp — lexical expressions to internal automata: the item tokenizer, the
// conversion of one label, the expansion of automata and networks, and abbreviations.
#include "qvmrph/lex_to_internal.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "qvfs/algo/fso_anagram.h"
#include "qvfs/algo/fso_det.h"
#include "qvfs/algo/fso_expand.h"
#include "qvfs/algo/fso_minimise.h"
#include "qvfs/algo/fso_model.h"
#include "qvfs/algo/fso_sequ.h"
#include "qvfs/algo/fso_union.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/props.h"
#include "qvfs/core/prune.h"
#include "qvltk/rtn.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "zade/alph_o.h"
#include "zade/lset.h"

// ---------------------------------------------------------------- the item tokenizer

static bool is_terminator_l2i(char c)
{
    // NUL counts as a terminator, so scans that stop here cannot run past the end of an unclosed
    // item. ';' is not one: it matters only between word and canonical form, and start_token_l2i
    // tests for it itself.
    return c == ':' || c == '>' || c == '\0';
}

// Copies the bytes from text[from] up to the first terminator into token; the stop offset.
static uint32_t read_until_terminator_l2i(d_string *token, const char *text, uint32_t from)
{
    uint32_t at = from;
    while (!is_terminator_l2i(text[at]))
        at++;
    // The terminator is left unread, and the offset returned counts from text, not from from. An
    // immediate terminator gives an empty token.
    strncpy_d_string(token, text + from, at - from);
    return at;
}

// Skips every ':' or '>' from text[from]; at NUL the item ends, else a tag is read.
static int skip_then_tag_l2i(d_string *token, const char *text, uint32_t from, int *state, uint32_t *length)
{
    // A whole run of separators is swallowed, so "<::V>" gives the tag "V" with no empty tag
    // before it. The length is measured from text, so the caller can add it to its own position.
    uint32_t at = from;
    while (text[at] == ':' || text[at] == '>')
        at++;
    if (text[at] == '\0') {
        *state = L2I_DONE;
        *length = at;
        return L2I_END;
    }
    *length = read_until_terminator_l2i(token, text, at);
    *state = L2I_AFTER_TAG;
    return L2I_TAG;
}

// Reads the first token and picks the state for the next call. "<went;go:V>" gives the word
// "went", "<go:V>" the canonical form "go" at once, and "<:V>" the tag "V". A bracketed item
// without ';' therefore names a canonical form, never a word.
static int start_token_l2i(d_string *token, const char *text, int *state, uint32_t *length)
{
    // Text without an opening bracket is one word as a whole, even if it contains ':' or ';'.
    if (text[0] != '<') {
        strcpy_d_string(token, text);
        *state = L2I_DONE;
        *length = static_cast<uint32_t>(strlen(text));
        return L2I_WORD;
    }
    if (text[1] == '>') {
        *state = L2I_DONE;
        *length = 2;
        return L2I_END;
    }
    // An empty word part: "<;go:V>" goes straight to the canonical form "go", and "<;:V>" has
    // neither and goes on to its tag.
    if (text[1] == ';') {
        if (text[2] == ':')
            return skip_then_tag_l2i(token, text, 3, state, length);
        *length = read_until_terminator_l2i(token, text, 2);
        *state = L2I_AFTER_TAG;
        return L2I_CANONICAL;
    }
    if (text[1] == ':')
        return skip_then_tag_l2i(token, text, 2, state, length);
    uint32_t at = 1;
    while (!is_terminator_l2i(text[at]) && !(text[at] == ';' && at > 1))
        at++;
    // The copy starts behind '<', while the length counts it: "<went;" gives the token "went" and
    // length 5, leaving text at the ';'.
    strncpy_d_string(token, text + 1, at - 1);
    *length = at;
    switch (text[at]) {
    case ';':
        *state = L2I_AFTER_WORD;
        return L2I_WORD;
    case ':':
        *state = L2I_AFTER_TAG;
        return L2I_CANONICAL;
    case '>':
        *state = L2I_DONE;
        return L2I_CANONICAL;
    default:
        return L2I_END;   // no closing '>': the state stays at the start
    }
}

// Reads one token per call. The caller starts with L2I_START and moves text on by length before
// calling again, because the later states expect text to begin at the separator that ended the
// previous token. "<went;go:V:past>" gives word "went" (5), canonical "go" (3), tag "V" (2), tag
// "past" (5), then L2I_END at '>'.
int next_l2i_token(d_string *token, const char *text, int *state, uint32_t *length)
{
    if (QV_FAILED(token != nullptr) || QV_FAILED(text != nullptr) || QV_FAILED(state != nullptr) ||
        QV_FAILED(length != nullptr))
        return L2I_END;
    // Emptied first, so an end token does not leave the previous text behind.
    strcpy_d_string(token, "");
    uint32_t at = 0;
    switch (*state) {
    case L2I_START:
        return start_token_l2i(token, text, state, length);
    case L2I_AFTER_WORD:
        if (text[at] == ';')
            at++;
        // No canonical form follows the word, as in "<went;:V>", so the next token is a tag or the
        // end.
        if (text[at] == ':' || text[at] == '>')
            return skip_then_tag_l2i(token, text, at, state, length);
        *length = read_until_terminator_l2i(token, text, at);
        *state = L2I_AFTER_TAG;
        return L2I_CANONICAL;
    case L2I_AFTER_TAG:
        // Only one ':' is taken here, unlike after an empty word or canonical form, so an empty
        // tag in the middle of an item keeps its place.
        if (text[at] == ':')
            at++;
        if (text[at] == '>' || text[at] == '\0') {
            *state = L2I_DONE;
            *length = at;
            return L2I_END;
        }
        *length = read_until_terminator_l2i(token, text, at);
        return L2I_TAG;   // two ':' in a row: an empty tag
    // Also reached in L2I_DONE: further calls go on giving the end and do not move the caller.
    default:
        *length = 0;
        return L2I_END;
    }
}

// ---------------------------------------------------------------- one expression

static alph_o *band0_alph_ltoi(fso *f)
{
    return getAlph_fsobject(f, 0);
}

// A path of labels from a fresh state 0 in the emptied result; its end has type LTOI_FINAL.
static int path_ltoi(fso *result, const char *const *labels, uint32_t n)
{
    // n labels give n + 1 states in a chain, so two labels make states 0, 1 and 2 with 2 final. On
    // failure the result may hold part of the chain and must not be used.
    clear_fsobject(result);
    alph_o *alph = band0_alph_ltoi(result);
    if (QV_FAILED(alph != nullptr))
        return 0;
    uint32_t from = addState_fsobject(result);
    for (uint32_t i = 0; i < n; i++) {
        const uint32_t letter = inAddString_alph_o(alph, labels[i]);
        if (letter == QV_NONE)
            return 0;
        const uint32_t to = addState_fsobject(result);
        addTrans_fsobject(result, from, &letter, to);
        from = to;
    }
    setStateType_fsobject(result, from, LTOI_FINAL);
    return 1;
}

static bool is_special_label_ltoi(const char *label)
{
    return label[0] == '#' && static_cast<unsigned char>(label[1]) >= 'a' &&
           static_cast<unsigned char>(label[2]) <= 'z';
}

// In one pass, every band-0 label equal to word_place becomes word_letter and every one equal
// to can_place becomes can_letter, so that a word spelled "CAN" is not relabelled twice.
static void relabel_placeholders_ltoi(fso *f, uint32_t word_place, uint32_t word_letter, uint32_t can_place,
                                      uint32_t can_letter)
{
    // A representation that cannot change labels is left alone, as is an automaton that holds
    // neither placeholder.
    if (f->slots.chgLabelX == nullptr || (word_place == QV_NONE && can_place == QV_NONE))
        return;
    fso_trans_iterator it(f);
    if (!it.ok())
        return;
    bool changed = false;
    for (uint32_t s = 0; s < f->nb_states; s++)
        for (void *t = it.first(s); t != nullptr; t = it.next()) {
            const uint32_t label = f->slots.labelX(f, t, 0);
            // Both placeholders are tested against the label as read, before it is changed; two
            // separate passes could mistake a word just written for the other placeholder.
            const uint32_t to = label == word_place ? word_letter : label == can_place ? can_letter : label;
            if (to != label) {
                f->slots.chgLabelX(f, t, 0, to);
                changed = true;
            }
        }
    // New letters can break the order of a state's transitions, so they are put in order once,
    // after the walk, and only if a label changed.
    if (changed && f->slots.orderTrans != nullptr)
        f->slots.orderTrans(f);
}

// Turns the item's tokens into letters of the syntax, with placeholders for word and canonical
// form, has anagram_fso_buff select the matching part of the syntax, and then writes the real
// texts over the placeholders. For "<went;go:V>" the letters are LTOI_WORD_TEXT, LTOI_CAN_TEXT and
// "V".
static int bracketed_to_internal(fso *result, const char *expression, fso *syntax, d_string *token,
                                 d_string *label, dl_tab *letters, lset *pairs, dl_tab *table, dl_tab *scratch,
                                 void *cursor)
{
    alph_o *syntax_alph = band0_alph_ltoi(syntax);
    // The scan runs over the copy in label while token is rewritten at each step, so the two must
    // be different buffers.
    if (QV_FAILED(syntax_alph != nullptr) || strcpy_d_string(label, expression) == 0)
        return 0;
    const char *text = get_buff_d_string(label);
    // Kept outside token, because the next call overwrites it and the texts are needed again after
    // the pruning.
    std::string word, canonical;
    bool has_word = false, has_canonical = false;
    uint32_t n = 0, length = 0;
    int state = L2I_START;
    for (bool first = true;; first = false) {
        const int kind = next_l2i_token(token, text, &state, &length);
        if (kind == L2I_END)
            break;
        // For a bracketed item, "<go>" is the one form that gives a token and finishes at the same
        // time. That token must still be added; the test at the foot of the loop then ends the
        // scan.
        if (state == L2I_DONE && !(first && kind == L2I_CANONICAL))
            break;
        const char *element = get_buff_d_string(token);
        const char *letter_text = element;
        if (kind == L2I_WORD) {
            word = element;
            has_word = true;
            letter_text = LTOI_WORD_TEXT;
        } else if (kind == L2I_CANONICAL) {
            canonical = element;
            has_canonical = true;
            letter_text = LTOI_CAN_TEXT;
        }
        // Tags go in under their own text; word and canonical form go in as placeholders, since
        // the syntax describes their positions and not particular words.
        const uint32_t letter = inAddString_alph_o(syntax_alph, letter_text);
        if (letter == QV_NONE || set_at_dl_tab(letters, n, static_cast<int32_t>(letter)) == nullptr)
            return 0;
        n++;
        text += length;
        if (state == L2I_DONE)
            break;
    }
    // The selection is built in a separate automaton because the pruning below copies from it into
    // result, which has to be empty first.
    fso *fresh = init_fso_from_fso_model(result, 1);
    if (fresh == nullptr)
        return 0;
    const int found = anagram_fso_buff(fresh, syntax, reinterpret_cast<const uint32_t *>(get_pointer_dl_tab(letters)),
                                       n, ANAGRAM_EXTENDED, pairs, table, scratch, cursor);
    // Finding no match is not a failure: the result is then empty and the function still returns
    // 1.
    int ok = found != ANAGRAM_FAILED;
    if (ok) {
        clear_fsobject(result);
        prune_fso_buff(result, fresh, table, PRUNE_INTO_RESULT);
    }
    rm_fsobject(fresh);
    if (!ok)
        return 0;
    alph_o *alph = band0_alph_ltoi(result);
    if (alph == nullptr)
        return 1;   // nothing survived: no label to relabel
    // A missing part becomes LTOI_ANY_TEXT: "<go:V>" names no word, so its word position gets that
    // label and its canonical position gets "go".
    const uint32_t word_letter = inAddString_alph_o(alph, has_word ? word.c_str() : LTOI_ANY_TEXT);
    const uint32_t can_letter = inAddString_alph_o(alph, has_canonical ? canonical.c_str() : LTOI_ANY_TEXT);
    // The placeholders are looked up, not added, so one that did not survive the pruning gives
    // QV_NONE.
    const uint32_t word_place = inString_alph_o(alph, LTOI_WORD_TEXT, nullptr);
    const uint32_t can_place = inString_alph_o(alph, LTOI_CAN_TEXT, nullptr);
    if (word_letter == QV_NONE || can_letter == QV_NONE)
        return 0;
    relabel_placeholders_ltoi(result, word_place, word_letter, can_place, can_letter);
    return 1;
}

// Converts one label with buffers the caller supplies, so that a loop over many labels can use
// them again. cursor is the one argument not checked here; it must be a transition cursor of this
// syntax. The result is not yet pruned in place, which both callers in this file do afterwards.
int lex_to_internal_buff(fso *result, const char *expression, fso *syntax, d_string *token, d_string *label,
                         dl_tab *letters, lset *pairs, dl_tab *table, dl_tab *scratch, void *cursor)
{
    if (QV_FAILED(result != nullptr) || QV_FAILED(expression != nullptr) || QV_FAILED(syntax != nullptr) ||
        QV_FAILED(token != nullptr) || QV_FAILED(label != nullptr) || QV_FAILED(letters != nullptr) ||
        QV_FAILED(pairs != nullptr) || QV_FAILED(table != nullptr) || QV_FAILED(scratch != nullptr))
        return 0;
    if (expression[0] == '<')
        return bracketed_to_internal(result, expression, syntax, token, label, letters, pairs, table, scratch,
                                     cursor);
    if (is_special_label_ltoi(expression)) {
        const char *labels[] = {expression, LTOI_ANY_TEXT};
        return path_ltoi(result, labels, 2);
    }
    // Three transitions, so "_x" ends in state 3. Labels like this come only from direct calls, as
    // is_rec_ltoi_new holds them back when a whole automaton is converted.
    if (expression[0] == '_') {
        const char *labels[] = {expression, LTOI_ANY_TEXT, LTOI_UNDERSCORE_TEXT};
        return path_ltoi(result, labels, 3);
    }
    // An unbracketed word skips the syntax: "dog" becomes LTOI_PLAIN_TEXT followed by "dog".
    const char *labels[] = {LTOI_PLAIN_TEXT, expression};
    return path_ltoi(result, labels, 2);
}

// Records the properties as known without testing them, so it belongs only on a result whose shape
// guarantees them.
static void mark_acyclic_subsequential_ltoi(fso *f)
{
    props *p = f->slots.props != nullptr ? f->slots.props(f) : nullptr;
    if (p == nullptr)
        return;
    if (p->subsequential != nullptr)
        p->subsequential[0] = PROP_YES;
    p->acyclic = PROP_YES;
}

// Converts a single expression with buffers of its own, which are released on success and failure
// alike. The caller owns the automaton returned; null means a conversion or an allocation failed.
fso *lex_to_internal(const char *expression, fso *syntax)
{
    if (QV_FAILED(expression != nullptr) || QV_FAILED(syntax != nullptr))
        return nullptr;
    fso *result = init_fso_from_fso_model(syntax, 1);
    d_string *token = init_d_string(LTOI_ROOM);
    d_string *label = init_d_string(LTOI_ROOM);
    dl_tab *letters = init_dl_tab(LTOI_ROOM);
    dl_tab *table = init_dl_tab(LTOI_ROOM);
    dl_tab *scratch = init_dl_tab(LTOI_ROOM);
    lset *pairs = init_lset(LTOI_ROOM, LTOI_LSET_ROOM);
    // A syntax that offers no cursor is treated like a failed allocation.
    void *cursor = syntax->slots.getTransX != nullptr ? getTransX_fsobject(syntax) : nullptr;
    int ok = result != nullptr && token != nullptr && label != nullptr && letters != nullptr && table != nullptr &&
             scratch != nullptr && pairs != nullptr && cursor != nullptr;
    if (ok)
        ok = lex_to_internal_buff(result, expression, syntax, token, label, letters, pairs, table, scratch, cursor);
    if (ok) {
        prune_fso_buff(nullptr, result, table, PRUNE_IN_PLACE);
        mark_acyclic_subsequential_ltoi(result);
    }
    // The cursor has to go back to the syntax it was taken from.
    if (cursor != nullptr)
        freeTransX_fsobject(syntax, cursor);
    rm_lset(pairs, 0);
    free_dl_tab(scratch);
    free_dl_tab(table);
    free_dl_tab(letters);
    free_d_string(label);
    free_d_string(token);
    if (!ok) {
        rm_fsobject(result);
        return nullptr;
    }
    return result;
}

// ---------------------------------------------------------------- automata and networks

int is_rec_ltoi_new(const char *label, void *)
{
    if (label == nullptr)
        return 0;
    // The answer 1 has the label replaced by the automaton get_fso_ltoi builds; 0 leaves it as it
    // is. Labels opening with one of these characters are not lexical items, nor is the network's
    // root head.
    switch (label[0]) {
    case '!':
    case '$':
    case '*':
    case '{':
    case '_':
        return 0;
    default:
        return strcmp(label, RTN_ROOT_HEAD) == 0 ? 0 : 1;
    }
}

// A narrower test than is_rec_ltoi_new: "<go:V>" and "<>" pass, while "dog" and the unclosed "<go"
// do not.
int is_rec_ltoi(const char *label, void *)
{
    return label != nullptr && label[0] == '<' && strchr(label + 1, '>') != nullptr ? 1 : 0;
}

// Gathers the buffers and the syntax cursor that get_fso_ltoi needs for label after label, so they
// are made once per automaton. It also holds a reference to the syntax, which
// rm_get_fso_engine_ltoi gives back.
get_fso_engine_ltoi *init_get_fso_engine_ltoi(fso *syntax)
{
    if (QV_FAILED(syntax != nullptr) || QV_FAILED(syntax->slots.getTransX != nullptr))
        return nullptr;
    // Zero-filled, so count and owner start at 0 and a release frees the engine at once.
    auto *e = static_cast<get_fso_engine_ltoi *>(qv_alloc0(sizeof(get_fso_engine_ltoi)));
    if (e == nullptr)
        return nullptr;
    e->token = init_d_string(LTOI_ROOM);
    e->label = init_d_string(LTOI_ROOM);
    e->letters = init_dl_tab(LTOI_ROOM);
    e->table = init_dl_tab(LTOI_ROOM);
    e->scratch = init_dl_tab(LTOI_ROOM);
    e->pairs = init_lset(LTOI_LSET_ROOM, LTOI_LSET_ROOM);
    e->cursor = getTransX_fsobject(syntax);
    e->syntax = syntax;
    // Counted before the check below, because the failure path releases the syntax through
    // rm_get_fso_engine_ltoi. Counting later would drop a reference that was never taken.
    if (syntax->owner == 0)
        syntax->count++;
    if (e->token == nullptr || e->label == nullptr || e->letters == nullptr || e->table == nullptr ||
        e->scratch == nullptr || e->pairs == nullptr || e->cursor == nullptr) {
        rm_get_fso_engine_ltoi(e, 0);
        return nullptr;
    }
    return e;
}

void rm_get_fso_engine_ltoi(get_fso_engine_ltoi *e, int32_t owner)
{
    if (e == nullptr)
        return;
    // While the engine is shared, a release only lowers the count, and only when the owner
    // matches; the buffers stay for the other holders.
    if (e->count > 1) {
        if (e->owner == owner)
            e->count--;
        return;
    }
    // The cursor goes first: freeing it needs the syntax, whose reference is given up further
    // down.
    if (e->cursor != nullptr)
        freeTransX_fsobject(e->syntax, e->cursor);
    free_d_string(e->token);
    free_d_string(e->label);
    free_dl_tab(e->letters);
    free_dl_tab(e->table);
    free_dl_tab(e->scratch);
    rm_lset(e->pairs, 0);
    rm_fsobject(e->syntax);
    qv_free(e);
}

// The callback rtn_onelevel_fso_buff uses to get the automaton of a label. It fills the caller's
// buffer and returns that same buffer, so the content lasts only until the next label is
// converted.
fso *get_fso_ltoi(fso *buffer, const char *label, fso *source, void *engine)
{
    auto *e = static_cast<get_fso_engine_ltoi *>(engine);
    if (QV_FAILED(buffer != nullptr) || QV_FAILED(label != nullptr) || QV_FAILED(source != nullptr) ||
        QV_FAILED(e != nullptr))
        return nullptr;
    // Letters are compared as numbers, so syntax and pattern must agree on the band-0 numbering
    // before the label is converted.
    if (unify_alph_o_for_fso(e->syntax, band0_alph_ltoi(source), 0) == 0) {
        QV_RAISE(0, "The lexical syntax and the pattern have alphabets that cannot agree\n");
        return nullptr;
    }
    if (lex_to_internal_buff(buffer, label, e->syntax, e->token, e->label, e->letters, e->pairs, e->table,
                             e->scratch, e->cursor) == 0)
        return nullptr;
    prune_fso_buff(nullptr, buffer, e->table, PRUNE_IN_PLACE);
    return buffer;
}

// The third argument is not read: the syntax used is the one held by the engine.
fso *lex_to_internal_fso_buff(fso *result, fso *pattern, fso *, fso *buffer, get_fso_engine_ltoi *engine)
{
    if (QV_FAILED(result != nullptr) || QV_FAILED(pattern != nullptr) || QV_FAILED(engine != nullptr))
        return nullptr;
    return rtn_onelevel_fso_buff(result, pattern, is_rec_ltoi_new, get_fso_ltoi, buffer, engine);
}

// Replaces the lexical items of a pattern by their internal automata in a new automaton, which the
// caller owns. The pattern is kept, and null means that nothing was built.
fso *lex_to_internal_fso(fso *pattern, fso *syntax)
{
    if (QV_FAILED(pattern != nullptr) || QV_FAILED(syntax != nullptr))
        return nullptr;
    fso *result = init_fso_from_fso_model(pattern, 1);
    fso *buffer = init_fso_from_fso_model(pattern, 1);
    get_fso_engine_ltoi *engine = init_get_fso_engine_ltoi(syntax);
    // The extra references keep both alive should a label's conversion release either.
    const bool hold_pattern = pattern->owner == 0, hold_syntax = syntax->owner == 0;
    // The decision is stored in hold_pattern and hold_syntax, so the decrements below match these
    // increments exactly.
    if (hold_pattern)
        pattern->count++;
    if (hold_syntax)
        syntax->count++;
    fso *done = nullptr;
    if (result != nullptr && buffer != nullptr && engine != nullptr)
        done = lex_to_internal_fso_buff(result, pattern, syntax, buffer, engine);
    // Done while the extra reference to the syntax is still held, since the engine gives up its
    // own reference here.
    rm_get_fso_engine_ltoi(engine, 0);
    rm_fsobject(buffer);
    if (hold_pattern)
        pattern->count--;
    if (hold_syntax)
        syntax->count--;
    if (done == nullptr) {
        rm_fsobject(result);
        return nullptr;
    }
    props *p = result->slots.props != nullptr ? result->slots.props(result) : nullptr;
    props *from = pattern->slots.props != nullptr ? pattern->slots.props(pattern) : nullptr;
    if (p != nullptr) {
        // QV_NONE means the check found no state that breaks the property. Otherwise the
        // properties are left as they were rather than set to no.
        if (check_sequ_fso(nullptr, result, 0) == QV_NONE) {
            if (p->subsequential != nullptr)
                p->subsequential[0] = PROP_YES;
            p->deterministic = PROP_YES;
        }
        // Acyclicity is taken over from the pattern, and only when it is known there.
        if (from != nullptr && from->acyclic == PROP_YES)
            p->acyclic = PROP_YES;
    }
    return result;
}

// Builds a chain with one transition per item and converts it. "the dog" gives states 0, 1 and 2,
// with 2 final. Only the space separates items, so a tab stays part of a word and a bracketed item
// must not contain spaces.
fso *lex_sequence_to_internal(const char *text, fso *syntax)
{
    if (QV_FAILED(text != nullptr) || QV_FAILED(syntax != nullptr))
        return nullptr;
    fso *chain = init_fso_from_fso_model(syntax, 1);
    if (chain == nullptr)
        return nullptr;
    alph_o *alph = band0_alph_ltoi(chain);
    d_string *word = init_d_string(LTOI_ROOM);
    int ok = alph != nullptr && word != nullptr;
    // State 0. With empty or blank text the loop adds nothing, so this state is also the final
    // one.
    uint32_t at = addState_fsobject(chain);
    for (const char *p = text; ok && *p != '\0';) {
        while (*p == ' ')
            p++;
        const char *end = p;
        while (*end != ' ' && *end != '\0')
            end++;
        // Only trailing spaces or an empty rest lead here.
        if (end == p)
            break;
        ok = strncpy_d_string(word, p, static_cast<uint64_t>(end - p));
        // A failed copy and a letter that cannot be added leave the loop the same way, and the
        // chain is then released without being converted.
        const uint32_t letter = ok ? inAddString_alph_o(alph, get_buff_d_string(word)) : QV_NONE;
        if (letter == QV_NONE) {
            ok = 0;
            break;
        }
        const uint32_t to = addState_fsobject(chain);
        addTrans_fsobject(chain, at, &letter, to);
        at = to;
        p = end;
    }
    free_d_string(word);
    fso *result = nullptr;
    if (ok) {
        setStateType_fsobject(chain, at, LTOI_FINAL);
        props *p = chain->slots.props != nullptr ? chain->slots.props(chain) : nullptr;
        // Each transition leads to a state added after its source, so no cycle is possible;
        // lex_to_internal_fso passes this on to the result.
        if (p != nullptr)
            p->acyclic = PROP_YES;
        result = lex_to_internal_fso(chain, syntax);
    }
    rm_fsobject(chain);
    return result;
}

// A pruned copy of f sharing its alphabets and props (prune_fso does not keep the alphabets
// of every representation). Null when it could not be made.
static fso *pruned_copy_ltoi(fso *f)
{
    fso *copy = init_fso_from_fso_model(f, 1);
    if (copy != nullptr)
        prune_fso_buff(copy, f, nullptr, PRUNE_INTO_RESULT);   // 0 only when nothing is useful: still an answer
    return copy;
}

// Converts the network's automaton, prunes, determinises and minimises it, and prunes again. The
// network gets the new automaton only at the very end, so a failure on the way leaves its present
// one in place.
int lex_to_internal_rtn(rtn *network, fso *syntax)
{
    if (QV_FAILED(network != nullptr) || QV_FAILED(network->automaton != nullptr) || QV_FAILED(syntax != nullptr))
        return 0;
    fso *converted = lex_to_internal_fso(network->automaton, syntax);
    if (converted == nullptr)
        return 0;
    fso *pruned = pruned_copy_ltoi(converted);
    rm_fsobject(converted);
    if (pruned == nullptr)
        return 0;
    props *p = pruned->slots.props != nullptr ? pruned->slots.props(pruned) : nullptr;
    alph_o *alph = band0_alph_ltoi(pruned);
    // Set before determinising, because the later copies share these props. The letter is only
    // looked up, so the default is QV_NONE when no LTOI_ANY_TEXT label exists.
    if (p != nullptr && p->defaults != nullptr) {
        p->default_band = 0;
        p->defaults[0] = alph != nullptr ? inString_alph_o(alph, LTOI_ANY_TEXT, nullptr) : QV_NONE;
    }
    // The determinised automaton keeps the pruned one's alphabet and props.
    fso *det = init_fso_from_fso_model(pruned, 1);
    if (det != nullptr && det_fsobject(det, pruned, 1) == nullptr) {
        rm_fsobject(det);
        det = nullptr;
    }
    rm_fsobject(pruned);
    if (det == nullptr)
        return 0;
    // Minimises det itself, so the copy below is taken from the reduced automaton.
    gmnm_fso(det, 0, nullptr, nullptr, nullptr);
    fso *done = pruned_copy_ltoi(det);
    rm_fsobject(det);
    if (done == nullptr)
        return 0;
    // done is not released here: it passes to the network.
    adjust_to_new_fso_rtn(network, done);
    return 1;
}

// ---------------------------------------------------------------- abbreviations

int expand_mrph_abrev_string(d_string *out, const char *label)
{
    if (QV_FAILED(out != nullptr) || QV_FAILED(label != nullptr))
        return 0;
    // A bare tag list: ":V:past" becomes "<:V:past>", an item with neither word nor canonical
    // form.
    if (label[0] == ':') {
        strcpy_d_string(out, "<");
        strcat_d_string(out, label);
        strcat_d_string(out, ">");
        return 1;
    }
    const char *comma = strchr(label, ',');
    // No comma, or nothing before it, means no abbreviation: "dog" and ",V" are copied unchanged
    // and the answer is 0.
    if (comma == nullptr || comma == label) {
        strcpy_d_string(out, label);
        return 0;
    }
    // "go,V" becomes "<go;:V>": the part before the first comma is the word, the canonical form
    // stays open, and the rest is the tag list. Later commas are copied as they are.
    strcpy_d_string(out, "<");
    strncat_d_string(out, label, static_cast<uint64_t>(comma - label));
    strcat_d_string(out, ";:");
    strcat_d_string(out, comma + 1);
    strcat_d_string(out, ">");
    return 1;
}

// Relabels the expanding transitions of f; each (old, new) letter pair is reported to note.
template <typename Note> static uint32_t expand_abbreviations_fso(fso *f, Note note)
{
    alph_o *alph = band0_alph_ltoi(f);
    if (alph == nullptr || f->slots.chgLabelX == nullptr)
        return 0;
    d_string *text = init_d_string(LTOI_ROOM);
    d_string *expanded = init_d_string(LTOI_ROOM);
    fso_trans_iterator it(f);
    uint32_t changed = 0;
    if (text != nullptr && expanded != nullptr && it.ok())
        for (uint32_t s = 0; s < f->nb_states; s++)
            for (void *t = it.first(s); t != nullptr; t = it.next()) {
                const uint32_t old_letter = f->slots.labelX(f, t, 0);
                // A letter that has no text cannot be an abbreviation.
                if (getDString_alph_o(alph, text, old_letter) != 1)
                    continue;
                expand_mrph_abrev_string(expanded, get_buff_d_string(text));
                if (strcmp(get_buff_d_string(expanded), get_buff_d_string(text)) == 0)
                    continue;
                const uint32_t new_letter = inAddString_alph_o(alph, get_buff_d_string(expanded));
                // The transition keeps its old label and is not counted; the walk goes on with the
                // others.
                if (new_letter == QV_NONE)
                    continue;
                f->slots.chgLabelX(f, t, 0, new_letter);
                // Reported per transition, so a letter used on several of them is reported several
                // times.
                note(old_letter, new_letter);
                changed++;
            }
    free_d_string(text);
    free_d_string(expanded);
    if (changed > 0 && f->slots.orderTrans != nullptr)
        f->slots.orderTrans(f);
    return changed;
}

uint32_t expand_mrph_abrev_fso(fso *f)
{
    if (QV_FAILED(f != nullptr))
        return 0;
    // A bare automaton has no per-letter tables to bring up to date, so the pairs are dropped.
    return expand_abbreviations_fso(f, [](uint32_t, uint32_t) {});
}

// Grows a per-letter table of n entries to size entries, new entries filled with fill.
template <typename T> static T *grow_letter_table_ltoi(T *table, uint32_t n, uint32_t size, T fill)
{
    // Returns the table to use from now on: the same one if it is long enough, otherwise a larger
    // copy, with the old one released. Null means no memory; the old table is then untouched and
    // still belongs to the caller.
    if (size <= n)
        return table;
    auto *grown = static_cast<T *>(qv_alloc(sizeof(T) * size));
    if (grown == nullptr)
        return nullptr;
    if (table != nullptr)
        memcpy(grown, table, sizeof(T) * n);
    for (uint32_t i = n; i < size; i++)
        grown[i] = fill;
    // Released only after its entries are copied; for a network without a table this is null,
    // which qv_free lets through.
    qv_free(table);
    return grown;
}

// Expands the abbreviations in the network's automaton, then gives the new letters the flags and
// the close and open entries of the letters they replace, so that the network treats the longer
// labels as it did the short ones.
uint32_t expand_mrph_abrev_rtn(rtn *network)
{
    if (QV_FAILED(network != nullptr) || QV_FAILED(network->automaton != nullptr))
        return 0;
    std::vector<std::pair<uint32_t, uint32_t>> pairs;   // (old letter, new letter)
    uint32_t top = 0;
    const uint32_t changed = expand_abbreviations_fso(network->automaton, [&](uint32_t from, uint32_t to) {
        pairs.emplace_back(from, to);
        top = to > top ? to : top;
    });
    if (changed == 0)
        return 0;
    // The tables are indexed by letter: if the highest new letter is 40, they need 41 entries.
    const uint32_t size = top + 1;
    if (size > network->flags_length) {
        uint8_t *flags = grow_letter_table_ltoi<uint8_t>(network->flags, network->flags_length, size, 0);
        if (flags == nullptr)
            return 0;
        network->flags = flags;
        network->flags_length = size;
    }
    if (size > network->table_length) {
        uint32_t *close = grow_letter_table_ltoi<uint32_t>(network->close, network->table_length, size, QV_NONE);
        if (close == nullptr)
            return 0;
        network->close = close;
        uint32_t *open = grow_letter_table_ltoi<uint32_t>(network->open, network->table_length, size, QV_NONE);
        if (open == nullptr)
            return 0;
        network->open = open;
        // One length serves both close and open, so it moves only once both have grown; until then
        // the old length holds for either.
        network->table_length = size;
    }
    // A pair that occurs twice copies the same values again, which changes nothing. An old letter
    // beyond a table's end gives the fill value instead of a read outside the table.
    for (const auto &[from, to] : pairs) {
        network->flags[to] = from < network->flags_length ? network->flags[from] : 0;
        network->close[to] = from < network->table_length ? network->close[from] : QV_NONE;
        network->open[to] = from < network->table_length ? network->open[from] : QV_NONE;
    }
    // Only ever raised, since a new text may turn out to be a letter the alphabet already had.
    if (size > network->nb_letters)
        network->nb_letters = size;
    return changed;
}
