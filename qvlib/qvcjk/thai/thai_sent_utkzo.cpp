// The Thai sentence tokenizer: record, file form and the sentence scan.
#include "qvcjk/thai/thai_sent_utkzo.h"

#include "qvcjk/dic_walk.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/fso_file.h"
#include "qvmemd/mem.h"
#include "qvstd/qv_defs.h"

namespace {

// Cuts 16-bit text into sentences one call at a time, with the caller's token as the only state
// that changes between calls. The scan starts at the token's next position, skips line breaks,
// then tries the punctuation automaton from one character after another until a mark or a line
// break ends the sentence. Clearing the token restarts the scan; until then the calls must get the
// same text, since the token holds only indexes into it.
bool line_break(uint16_t c)
{
    return c == u'\r' || c == u'\n';
}

}  // namespace

thai_sent_utkzo *init_thai_sent_utkzo()
{
    return static_cast<thai_sent_utkzo *>(qv_alloc0(sizeof(thai_sent_utkzo)));
}

void rm_thai_sent_utkzo(thai_sent_utkzo *tokenizer, int32_t)
{
    if (tokenizer == nullptr)
        return;
    rm_fsobject(tokenizer->punctuation);
    qv_free(tokenizer);
}

int write_thai_sent_utkzo(const thai_sent_utkzo *tokenizer, FILE *file)
{
    // A tokenizer without an automaton can still scan but has no file form, so it is refused
    // before a byte is written.
    if (tokenizer == nullptr || tokenizer->punctuation == nullptr || file == nullptr)
        return 0;
    return write_fsobject(tokenizer->punctuation, file) == 1 ? 1 : 0;
}

thai_sent_utkzo *read_thai_sent_utkzo(FILE *file)
{
    if (file == nullptr)
        return nullptr;
    // The automaton is read before the record is allocated, so a failed read has nothing to undo.
    // If the record then cannot be had, the automaton is released here because nothing owns it
    // yet.
    fso *punctuation = read_fsobject(file);
    if (punctuation == nullptr)
        return nullptr;
    thai_sent_utkzo *tokenizer = init_thai_sent_utkzo();
    if (tokenizer == nullptr) {
        rm_fsobject(punctuation);
        return nullptr;
    }
    tokenizer->punctuation = punctuation;
    return tokenizer;
}

thai_sent_utoken *init_thai_sent_utoken()
{
    return static_cast<thai_sent_utoken *>(qv_alloc0(sizeof(thai_sent_utoken)));
}

void clear_thai_sent_utoken(thai_sent_utoken *token)
{
    if (token != nullptr)
        *token = thai_sent_utoken{};
}

void rm_thai_sent_utoken(thai_sent_utoken *token)
{
    qv_free(token);
}

thai_sent_utoken *first_sent_thai_sent_utkzo(const thai_sent_utkzo *tokenizer, thai_sent_utoken *token,
                                             const uint16_t *text)
{
    clear_thai_sent_utoken(token);
    return next_sent_thai_sent_utkzo(tokenizer, token, text);
}

thai_sent_utoken *next_sent_thai_sent_utkzo(const thai_sent_utkzo *tokenizer, thai_sent_utoken *token,
                                            const uint16_t *text)
{
    if (token == nullptr || text == nullptr || token->next == THAI_SENT_NONE || text[0] == 0)
        return nullptr;
    // The walker is only read: a shared automaton stays untouched.
    const dic_walker walk(tokenizer != nullptr ? tokenizer->punctuation : nullptr, nullptr);
    return next_sent_thai_sent_utkzo(walk, token, text);
}

thai_sent_utoken *next_sent_thai_sent_utkzo(const dic_walker &walk, thai_sent_utoken *token, const uint16_t *text)
{
    if (token == nullptr || text == nullptr || token->next == THAI_SENT_NONE || text[0] == 0)
        return nullptr;
    uint32_t p = token->next;
    while (text[p] != 0 && line_break(text[p]))
        p++;
    if (text[p] == 0) {
        token->next = THAI_SENT_NONE;
        return nullptr;
    }
    token->first = p;
    token->last = THAI_SENT_NONE;
    for (uint32_t start = p;; start++) {
        uint32_t q = start;
        uint32_t s = 0;
        while (text[q] != 0 && !line_break(text[q])) {
            s = walk.step(s, text[q]);
            if (s == QV_NONE)
                break;
            q++;
            if (walk.type(s) != 0)
                token->last = q - 1;
        }
        // In the text a, b, line break, c, d, with no mark starting at a or b, this is met at
        // start 2: the walk stops at once on the break, last becomes 1, and the next call skips
        // the break and begins at 3.
        if (text[q] != 0 && line_break(text[q]))
            token->last = q - 1;
        // With the marks "!" and "!?x", the text "a!?b" is accepted at 1 and read on to 3, yet
        // next becomes 2, so "?" opens the next sentence.
        if (token->last != THAI_SENT_NONE) {
            // The scan may have read past the mark it accepted (a longer string that did not
            // complete): the next sentence starts right after the mark, so no character is lost.
            token->next = token->last + 1;
            return token;
        }
        // Looking one character ahead keeps start from stepping past the terminator.
        if (text[start] == 0 || text[start + 1] == 0) {
            // No end found before the text's end: the rest is the last sentence.
            token->last = text[start] == 0 ? start - 1 : start;
            token->next = THAI_SENT_NONE;
            return token;
        }
    }
}
