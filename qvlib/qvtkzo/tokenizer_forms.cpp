// Tokenizer output forms: a file listed token by token, tokens joined into strings with
// their offset tables, and the linear automaton of a text's tokens.
#include "qvtkzo/tokenizer_forms.h"

#include <algorithm>
#include <cstring>

#include "qvfs/core/fso.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_string_io.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/alph_o.h"

static const char read_error_text[] = "Cannot read the text to cut.";
static const char write_error_text[] = "Cannot write the token listing.";
static const char no_path_text[] = "Cannot build a token path in this automaton.";

constexpr uint64_t BREAK_LINE_ROOM = 1000;   // the line string's first room; it grows for longer lines

static const char *subtoken_of(const token *t, int32_t n)
{
    const char *text = t->nth_subtoken != nullptr ? t->nth_subtoken(t, n) : f_token_nth_subtoken(t, n);
    return text != nullptr ? text : "";
}

static void write_token(FILE *output, const token *t, int32_t format)
{
    const char *text = f_token_word(t);
    switch (format) {
    case TKZO_BREAK_TEXT:
        fprintf(output, "%s\n", text);
        break;
    case TKZO_BREAK_POSITIONS:
        fputs(text, output);
        if (t->length_is_variable)
            fputs(" v", output);
        fprintf(output, " CHAR:%d-%d WORD:%d-%d\n", t->start, t->end, t->word_start, t->word_end);
        break;
    case TKZO_BREAK_TYPES:
        fprintf(output, "token: \"%s\" (%u)\n", text, static_cast<uint32_t>(t->type));
        break;
    case TKZO_BREAK_FIELDS:
        fprintf(output, "char=%u-%u word=%u-%u type=%u token=%s\n", static_cast<uint32_t>(t->start),
                static_cast<uint32_t>(t->end), static_cast<uint32_t>(t->word_start),
                static_cast<uint32_t>(t->word_end), static_cast<uint32_t>(t->type), text);
        break;
    case TKZO_BREAK_SUBTOKENS:
        fputs(text, output);
        if (t->nb_subtokens > 0) {
            fputc('{', output);
            for (int32_t i = 0; i < t->nb_subtokens; i++) {
                fputs(subtoken_of(t, i), output);
                fputc(',', output);
            }
            fputc('}', output);
        }
        fputc('/', output);
        break;
    case TKZO_BREAK_LINE:
        fprintf(output, "%s ", text);
        break;
    default:
        break;
    }
}

// A line reader or a tokenizer that could not grow a string reads as the end of the text:
// a refusal counted meanwhile tells the two apart.
class refusal_watch {
public:
    refusal_watch() : before_(qv_refused_allocations()) {}
    bool refused() const { return qv_refused_allocations() != before_; }

private:
    uint64_t before_;
};

int break_file_tokenizer_o(FILE *output, FILE *input, tokenizer_o *tk, int32_t format)
{
    const refusal_watch memory;
    held_token t(tk);
    d_string *line = init_d_string(BREAK_LINE_ROOM);
    if (t.get() == nullptr || line == nullptr) {
        free_d_string(line);
        return 0;   // memory error already raised
    }
    const bool ends_lines =
        format == TKZO_BREAK_POSITIONS || format == TKZO_BREAK_SUBTOKENS || format == TKZO_BREAK_LINE;
    // A device that refuses a write sets the stream's error: stop there, not at the input's end.
    while (!ferror(output) && d_string_fgets(line, input)) {
        const char *text = get_buff_d_string(line);
        for (token *k = first_token_tokenizer_o(tk, t.get(), text); k != nullptr;
             k = next_token_tokenizer_o(tk, t.get(), text))
            write_token(output, k, format);
        if (ends_lines)
            fputc('\n', output);
    }
    free_d_string(line);
    if (memory.refused())
        return 0;   // memory error already raised; the listing is short
    if (ferror(input)) {
        QV_RAISE(QV_ERR_ERROR, "%s", read_error_text);
        return 0;
    }
    if (fflush(output) != 0 || ferror(output)) {
        QV_RAISE(QV_ERR_ERROR, "%s", write_error_text);
        return 0;
    }
    return 1;
}

// Room for the joined texts: never more than the text itself plus one separator a token.
static bool make_room(d_string *output, const char *text, uint64_t factor)
{
    clear_d_string(output);
    return d_string_adjust_size(output, factor * strlen(text) + 10) != 0;
}

uint32_t split_words_tokenizer_o(d_string *output, dl_tab *starts, dl_tab *ends, const char *text, tokenizer_o *tk,
                                 token *t, char separator)
{
    const refusal_watch memory;
    const auto bytes = static_cast<uint32_t>(std::min<uint64_t>(strlen(text), UINT32_MAX));
    if (!make_room(output, text, 2) || !dl_tab_adjust_size(starts, bytes) || !dl_tab_adjust_size(ends, bytes))
        return 0;   // memory error already raised
    uint32_t n = 0;
    for (token *k = first_token_tokenizer_o(tk, t, text); k != nullptr; k = next_token_tokenizer_o(tk, t, text), n++) {
        if (set_at_dl_tab(starts, n, k->start) == nullptr || set_at_dl_tab(ends, n, k->end) == nullptr ||
            !fast_strncat_d_string(output, get_buff_d_string(k->text), last_c_d_string(k->text)) ||
            !d_string_add_char(output, separator))
            return 0;
    }
    if (memory.refused())
        return 0;
    if (n > 0) {
        // The last separator becomes the end of the text.
        const uint64_t length = last_c_d_string(output) - 1;
        set_last_char_pos_d_string(output, length);
        get_buff_d_string(output)[length] = '\0';
    }
    return n;
}

uint32_t split_words_with_type_tokenizer_o(d_string *output, dl_tab *table, const char *text, tokenizer_o *tk,
                                           token *t)
{
    const refusal_watch memory;
    const uint64_t bytes = strlen(text);
    if (!make_room(output, text, 2) ||
        !dl_tab_adjust_size(table, static_cast<uint32_t>(std::min<uint64_t>(TKZO_TYPED_ENTRIES * bytes, UINT32_MAX))))
        return 0;
    uint32_t n = 0;
    for (token *k = first_token_tokenizer_o(tk, t, text); k != nullptr; k = next_token_tokenizer_o(tk, t, text), n++) {
        const uint64_t offset = last_c_d_string(output), length = last_c_d_string(k->text);
        const int32_t entries[TKZO_TYPED_ENTRIES] = {k->start, k->end, k->type, static_cast<int32_t>(offset),
                                                     static_cast<int32_t>(length)};
        if (!lcpy_from_to_dl_tab(table, TKZO_TYPED_ENTRIES * n, TKZO_TYPED_ENTRIES, entries) ||
            !fast_strncat_d_string(output, get_buff_d_string(k->text), length))
            return 0;
    }
    return memory.refused() ? 0 : n;
}

int str_to_flat_fso_tokenizer_o(fso *f, const char *text, tokenizer_o *tk)
{
    const refusal_watch memory;
    const fso_slots &s = f->slots;
    if (s.clear == nullptr || s.getAlph == nullptr || s.addState == nullptr || s.addTrans == nullptr ||
        s.setStateType == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "%s", no_path_text);
        return 0;
    }
    held_token t(tk);
    if (t.get() == nullptr)
        return 0;   // memory error already raised
    s.clear(f);
    alph_o *alphabet = s.getAlph(f, 0);
    if (alphabet == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "%s", no_path_text);
        return 0;
    }
    uint32_t state = 0;
    for (token *k = first_token_tokenizer_o(tk, t.get(), text); k != nullptr;
         k = next_token_tokenizer_o(tk, t.get(), text), state++) {
        const uint32_t letter = inAddString_alph_o(alphabet, f_token_word(k));
        if (letter == QV_NONE) {
            QV_RAISE(QV_ERR_ERROR, "%s", no_path_text);
            return 0;
        }
        s.addState(f);
        s.addTrans(f, state, &letter, state + 1);
    }
    s.setStateType(f, s.addState(f), FSO_FINAL);
    return memory.refused() ? 0 : 1;
}
