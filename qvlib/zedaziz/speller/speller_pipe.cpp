// speller_pipe: the editor's line protocol over one speller. Every number and argument is
// read from the NUL-terminated line with a bounded parse, and every position a line gives
// is checked against its text before the speller sees it.
#include "zedaziz/speller/speller_pipe.h"

#include <cctype>
#include <cstdint>
#include <cstring>

#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/file_cookies.h"
#include "qvtkzo/token.h"
#include "zedaziz/speller/speller.h"
#include "zedaziz/speller/speller_file.h"
#include "zedaziz/speller/speller_flat.h"
#include "zedaziz/speller/speller_line.h"
#include "zedaziz/speller/speller_user_dics.h"
#include "zedaziz/speller/user_dic.h"

namespace {

const char kHeader[] = "# CORVASPELL 97 VERSION 1.0\n\n";

const char *const kHelp[] = {
    "=>* *c: goes into checking mode (to underline problematic words in which it\n",
    "\t=>* tokenizes)\n",
    "=>* *s: goes into suggestion mode\n",
    "=>* *v: goes into verbose mode (check and suggests)\n",
    "=>* *u FILENAME: loads the list of words in FILENAME as current user dictionary\n",
    "=>* *z FILENAME: saves the words in the current user dictionary in FILENAME\n",
    "=>* *t: goes into tex mode (doesn't check words such as \\sdf for instance)\n",
    "=>* *r: returns from tex mode to normal mode\n",
    "=>* *d FILENAME: replace the current dictionary\n",
    "=>* *h: help\n",
    "=>* @word adds word to the user dictionary\n",
    "=>* !word adds word to the ignore list\n",
};

const char kUnableUserDic[] = "=>* unable to open user dictionary\n";
const char kInsufficient[] = "=> Insufficient number of arguments\n";
const char kIncorrectId[] = "=> incorrect user dic id.\n";
const char kIncorrectIdNoStop[] = "=> incorrect user dic id\n";
const char kCannotOpen[] = "=> I can't open %s.\n";

// What a run keeps across lines.
struct pipe_state {
    speller *sp = nullptr;
    int mode = EMACS_SPELL_CHECKING;
    int tex = 0;
    int log = 0;
};

// Largest value a number of a line keeps: beyond it every position and dictionary number is
// out of range anyway, and the parse stays clear of overflow.
constexpr int64_t NUMBER_CEILING = INT64_C(1) << 40;

int64_t add_digit(int64_t value, char digit)
{
    return value >= NUMBER_CEILING ? NUMBER_CEILING : value * 10 + (digit - '0');
}

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

bool is_blank(char c)
{
    return isspace(static_cast<unsigned char>(c)) != 0;
}

// The number at *p as atol reads it (blanks, a sign, digits), *p moved past it, stopping at
// the line's end. False (value 0, *p unmoved) when no digit follows the blanks and sign.
bool read_number(const char **p, int64_t *value)
{
    const char *q = *p;
    while (is_blank(*q))
        q++;
    const bool negative = *q == '-';
    if (*q == '-' || *q == '+')
        q++;
    *value = 0;
    if (!is_digit(*q))
        return false;
    int64_t n = 0;
    for (; is_digit(*q); q++)
        n = add_digit(n, *q);
    *value = negative ? -n : n;
    *p = q;
    return true;
}

// A dictionary number from a line; anything outside 32 bits names no dictionary.
uint32_t dic_number(int64_t value)
{
    return value < 0 || value > INT64_C(0xFFFFFFFF) ? UINT32_MAX : static_cast<uint32_t>(value);
}

// atol's reading of the arguments as a dictionary number (0 without digits).
uint32_t dic_number_at(const char *p)
{
    int64_t value = 0;
    read_number(&p, &value);
    return dic_number(value);
}

// "%u" from *p: blanks, a sign, at least one digit. False (and *p unmoved) without digits.
bool scan_number(const char **p, uint32_t *value)
{
    int64_t n = 0;
    if (!read_number(p, &n))
        return false;
    *value = dic_number(n);
    return true;
}

// "%s" from *p into word: blanks, then at least one other byte. False without one.
bool scan_word(const char **p, d_string *word)
{
    const char *q = *p;
    while (is_blank(*q))
        q++;
    const char *from = q;
    while (*q != '\0' && !is_blank(*q))
        q++;
    if (q == from || strncpy_d_string(word, from, static_cast<uint64_t>(q - from)) == 0)
        return false;
    *p = q;
    return true;
}

// The suggestions for text[start..end] as entries "start end |word|" joined by blanks; their
// number. A suggestion ending in '.' over a text with '.' after the word covers the stop.
uint32_t write_entries(FILE *out, emacs_spell_engine *e, char *text, int32_t start, int32_t end, speller *sp)
{
    const uint32_t n = correct_word_in_context_speller(e->suggestions, e->offsets, 0, text, start, end, sp);
    const char *buffer = get_buff_d_string(e->suggestions);
    const bool stop_after = text[end + 1] == '.';
    for (uint32_t i = 0; i < n; i++) {
        const char *word = buffer + get_at_dl_tab(e->offsets, i);
        const size_t length = suggestion_length(e->offsets, i);
        const int32_t shown_end = stop_after && length > 0 && word[length - 1] == '.' ? end + 1 : end;
        fprintf(out, "%s%d %d |%.*s|", i == 0 ? "" : " ", start, shown_end, static_cast<int>(length), word);
    }
    return n;
}

// Positions of a line name a word of its text only when 0 <= start <= end < its length.
bool word_in_text(int64_t start, int64_t end, size_t length)
{
    return start >= 0 && start <= end && static_cast<uint64_t>(end) < length;
}

void answer_checking(FILE *out, emacs_spell_engine *e, char *line, pipe_state &s, bool verbose)
{
    if (s.log != 0)
        fprintf(out, "INPUT: %s\n", line);
    const uint32_t n = incorrect_words_in_line_speller(e->probs, line, s.sp, e->t, e->scratch, s.tex);
    const size_t length = verbose ? strlen(line) : 0;
    for (uint32_t i = 0; i < n; i++) {
        const prob *p = get_prob_from_prob_set(e->probs, i);
        if (p == nullptr)
            continue;
        fprintf(out, verbose ? "|%s| %d %d : " : "|%s| %d %d\n", get_buff_d_string(p->word), p->start, p->end);
        if (!verbose)
            continue;
        if (word_in_text(p->start, p->end, length))
            write_entries(out, e, line, p->start, p->end, s.sp);
        fputc('\n', out);
    }
    fputc('\n', out);
}

// The digits at *p as a number, read through the record's digit string.
int64_t read_digits(const char **p, d_string *digits)
{
    clear_d_string(digits);
    int64_t value = 0;
    for (; is_digit(**p); (*p)++) {
        d_string_add_char(digits, **p);
        value = add_digit(value, **p);
    }
    return value;
}

// "start end text": no reply unless the line starts with a digit; an empty line when the
// positions do not name a word of the text or there is no suggestion.
void answer_suggestion(FILE *out, emacs_spell_engine *e, char *line, pipe_state &s)
{
    const char *p = line;
    if (!is_digit(*p))
        return;
    const int64_t start = read_digits(&p, e->digits);
    while (*p != '\0' && !is_digit(*p))
        p++;
    const int64_t end = read_digits(&p, e->digits);
    char *text = line + (p - line);
    if (*text != '\0')
        text++;   // the one separator before the text
    const bool answered =
        word_in_text(start, end, strlen(text)) &&
        write_entries(out, e, text, static_cast<int32_t>(start), static_cast<int32_t>(end), s.sp) != 0;
    fputs(answered ? "\n\n" : "\n", out);
}

void mode_command(FILE *console, char command, pipe_state &s)
{
    switch (command) {
    case 'c':
        s.mode = EMACS_SPELL_CHECKING;
        fputs("=>* checking mode\n\n", console);
        break;
    case 's':
        s.mode = EMACS_SPELL_SUGGESTION;
        fputs("=>* suggestion mode\n\n", console);
        break;
    case 'v':
        s.mode = EMACS_SPELL_VERBOSE;
        fputs("=>* verbose mode (checking and suggest)\n\n", console);
        break;
    case 't':
        s.tex = 1;
        fputs("=>* tex mode\n\n", console);
        break;
    case 'r':
        s.tex = 0;
        fputs("=>* out of tex mode\n\n", console);
        break;
    case 'l':
        s.log = 1;
        fputs("=>* logs the inputs\n\n", console);
        break;
    case 'h':
        for (const char *line : kHelp)
            fputs(line, console);
        break;
    default:
        fprintf(console, "=>* unknown command %c\n\n", command);
        break;
    }
}

// A file written and closed: a stream that took the bytes but cannot flush them lost them.
bool closed_after_writing(FILE *file, bool written)
{
    const bool flushed = fflush(file) == 0 && ferror(file) == 0;
    return fclose(file) == 0 && written && flushed;
}

// "*d": the stored speller of the file replaces the current one, which goes only once the
// new one is read; a file of another type or one that does not read leaves it.
bool replace_speller(const char *name, pipe_state &s)
{
    speller *fresh = load_speller_file(name, nullptr, nullptr);
    if (fresh == nullptr)
        return false;
    rm_speller(s.sp, s.sp->owner);
    s.sp = fresh;
    return true;
}

void file_command(FILE *console, char command, const char *rest, pipe_state &s)
{
    while (*rest == ' ' || *rest == '\t')
        rest++;
    if (command == 'u') {
        FILE *file = fopen(rest, "r");
        if (file == nullptr) {
            fputs(kUnableUserDic, console);
            return;
        }
        add_words_in_file_to_current_user_dic(s.sp, file);
        fclose(file);
        fputs("=>* OK user dictionary loaded\n", console);
    } else if (command == 'z') {
        FILE *file = fopen(rest, "w");
        if (file == nullptr) {
            fputs(kUnableUserDic, console);
            return;
        }
        save_user_dic_words_in_file(file, s.sp);
        fputs(closed_after_writing(file, true) ? "=>* OK user dictionary saved\n"
                                               : "=>* unable to save user dictionary\n",
              console);
    } else if (command == 'd') {
        fputs(replace_speller(rest, s) ? "=>* OK dictionary replaced\n" : "=>* unable to load the new dictionary\n",
              console);
    }
}

// The words a dictionary holds so far (0 for none at that number).
uint32_t words_of_dic(const speller *sp, uint32_t index)
{
    const user_dic_set *set = sp->user_dics;
    const user_dic *dic = set != nullptr && index < set->nb_dics ? set->dics[index] : nullptr;
    return dic != nullptr ? dic->nb_words : 0;
}

int shown(uint32_t number)
{
    return static_cast<int>(number);
}

// The user dictionary sub-commands, recognised by prefix in this order.
enum class dic_command { load, add_words, add, set_current, current, activate, deactivate, save, is_active, nb, rm, fresh };

struct dic_command_name {
    const char *word;
    dic_command command;
};

constexpr dic_command_name kDicCommands[] = {
    {"load", dic_command::load},           {"add_words", dic_command::add_words},
    {"add", dic_command::add},             {"set_current", dic_command::set_current},
    {"current", dic_command::current},     {"activate", dic_command::activate},
    {"deactivate", dic_command::deactivate}, {"save", dic_command::save},
    {"is_active", dic_command::is_active}, {"nb", dic_command::nb},
    {"rm", dic_command::rm},               {"new", dic_command::fresh},
};

void add_words_command(FILE *out, const char *args, emacs_spell_engine *e, speller *sp)
{
    uint32_t index = 0;
    if (!scan_number(&args, &index) || !scan_word(&args, e->argument)) {
        fputs(kInsufficient, out);
        return;
    }
    const char *name = get_buff_d_string(e->argument);
    FILE *file = fopen(name, "r");
    if (file == nullptr) {
        fprintf(out, kCannotOpen, name);
        return;
    }
    // The file adder tells nothing of what it added: the dictionary's count does.
    const uint32_t before = words_of_dic(sp, index);
    add_words_in_file_to_user_dic(index, sp, file);
    fclose(file);
    fprintf(out, "=> %d words added to the user dictionary %d\n", shown(words_of_dic(sp, index) - before),
            shown(index));
}

void save_command(FILE *out, const char *args, emacs_spell_engine *e, speller *sp)
{
    uint32_t index = 0;
    if (!scan_word(&args, e->argument) || !scan_number(&args, &index)) {
        fputs(kInsufficient, out);
        return;
    }
    const char *name = get_buff_d_string(e->argument);
    // Opening for writing empties the file: a number that names no dictionary leaves it.
    if (is_user_dic_active_speller(index, sp) < 0) {
        fprintf(out, "=> coudn't save user dic %d in %s.\n", shown(index), name);
        return;
    }
    FILE *file = fopen(name, "w");
    if (file == nullptr) {
        fprintf(out, "=> I can't open %s\n", name);
        return;
    }
    const bool saved = closed_after_writing(file, save_user_dic_in_file(file, index, sp) == 1);
    fprintf(out, saved ? "=> user dic %d saved in %s.\n" : "=> coudn't save user dic %d in %s.\n", shown(index),
            name);
}

void user_dic_command(FILE *out, const char *line, size_t length, emacs_spell_engine *e, speller *sp)
{
    if (length < 3)
        return;
    const char *word = line + 3;
    for (const dic_command_name &c : kDicCommands) {
        const size_t size = strlen(c.word);
        if (strncmp(word, c.word, size) != 0)
            continue;
        // The arguments start one byte after the sub-command's word, or at the line's end.
        const size_t at = 3 + size + 1;
        const char *args = at <= length ? line + at : line + length;
        const uint32_t number = dic_number_at(args);
        switch (c.command) {
        case dic_command::load: {
            FILE *file = fopen(args, "r");
            if (file == nullptr) {
                fprintf(out, kCannotOpen, args);
                return;
            }
            const uint32_t index = load_user_dic_speller(sp, file);
            fclose(file);
            fprintf(out, "=> user dic %d loaded.\n", shown(index));
            return;
        }
        case dic_command::add_words:
            add_words_command(out, args, e, sp);
            return;
        case dic_command::add: {
            uint32_t index = 0;
            if (!scan_number(&args, &index) || !scan_word(&args, e->argument)) {
                fputs(kInsufficient, out);
                return;
            }
            char *added = get_buff_d_string(e->argument);
            if (add_word_user_dic_speller(index, sp, added) == 1)
                fprintf(out, "=> word %s added to the user dic %d.\n", added, shown(index));
            else
                fputs(kIncorrectId, out);
            return;
        }
        case dic_command::set_current:
            if (set_current_user_dic_speller(sp, number) != 0)
                fprintf(out, "=> %d is the new current user dic.\n", shown(number));
            else
                fputs(kIncorrectId, out);
            return;
        case dic_command::current:
            fprintf(out, "=> current user dic id: %d.\n", shown(current_user_dic_speller(sp)));
            return;
        case dic_command::activate:
            if (activate_user_dic_speller(sp, number) != 0)
                fprintf(out, "=> the user dic %d has been activated.\n", shown(number));
            else
                fputs(kIncorrectIdNoStop, out);
            return;
        case dic_command::deactivate:
            if (deactivate_user_dic_speller(sp, number) != 0)
                fprintf(out, "=> the user dic %d has been deactivated.\n", shown(number));
            else
                fputs(kIncorrectIdNoStop, out);
            return;
        case dic_command::save:
            save_command(out, args, e, sp);
            return;
        case dic_command::is_active:
            fprintf(out, is_user_dic_active_speller(number, sp) == 1 ? "=> user dic %d active.\n"
                                                                     : "=> user dic %d not active.\n",
                    shown(number));
            return;
        case dic_command::nb:
            fprintf(out, "=> %d user dictionaries.\n", shown(nb_user_dic_speller(sp)));
            return;
        case dic_command::rm:
            if (rm_user_dic_speller(sp, number) != 0)
                fprintf(out, "=> user dic %d removed.\n", shown(number));
            else
                fputs(kIncorrectId, out);
            return;
        case dic_command::fresh:
            fprintf(out, "=> new user dic: %d\n", shown(new_user_dic_speller(sp)));
            return;
        }
    }
}

void answer_line(FILE *out, FILE *console, emacs_spell_engine *e, pipe_state &s)
{
    char *line = get_buff_d_string(e->line);
    const size_t length = strlen(line);
    switch (line[0]) {
    case '*':
        if (length == 2) {
            mode_command(console, line[1], s);
            return;
        }
        if (line[1] == 'w')
            user_dic_command(out, line, length, e, s.sp);
        else if (line[1] == 'u' || line[1] == 'z' || line[1] == 'd')
            file_command(console, line[1], line + 2, s);
        fputc('\n', console);
        return;
    case '@':
        add_word_current_user_dic_speller(s.sp, line + 1);
        fputc('\n', console);
        return;
    case '!':
        ignore_word_speller(s.sp, line + 1);
        fputc('\n', console);
        return;
    default:
        break;
    }
    if (s.mode == EMACS_SPELL_SUGGESTION)
        answer_suggestion(out, e, line, s);
    else
        answer_checking(out, e, line, s, s.mode == EMACS_SPELL_VERBOSE);
}

enum class line_read { line, end, failed };

// The next line of in without its line end into line; failed when memory ran out before
// its end (the rest of the line would pass for a line of its own).
line_read read_line(FILE *in, d_string *line)
{
    clear_d_string(line);
    int c = getc(in);
    if (c == EOF)
        return line_read::end;
    for (; c != EOF && c != '\n'; c = getc(in))
        if (d_string_add_char(line, c) == 0)
            return line_read::failed;
    uint64_t length = last_c_d_string(line);
    char *buffer = get_buff_d_string(line);
    while (length > 0 && buffer[length - 1] == '\r')
        buffer[--length] = '\0';
    set_last_char_pos_d_string(line, length);
    return line_read::line;
}

}  // namespace

emacs_spell_engine *init_emacs_spell_engine()
{
    auto *e = static_cast<emacs_spell_engine *>(qv_alloc0(sizeof(emacs_spell_engine)));
    if (e == nullptr)
        return nullptr;
    e->line = init_d_string(EMACS_SPELL_ROOM);
    e->digits = init_d_string(EMACS_SPELL_ROOM);
    e->argument = init_d_string(EMACS_SPELL_ROOM);
    e->suggestions = init_d_string(EMACS_SPELL_ROOM);
    e->offsets = init_dl_tab(EMACS_SPELL_ROOM);
    e->probs = init_prob_set();
    e->scratch = init_prob();
    e->t = init_token();
    if (e->line == nullptr || e->digits == nullptr || e->argument == nullptr || e->suggestions == nullptr ||
        e->offsets == nullptr || e->probs == nullptr || e->scratch == nullptr || e->t == nullptr) {
        rm_emacs_spell_engine(e);
        return nullptr;
    }
    return e;
}

void rm_emacs_spell_engine(emacs_spell_engine *e)
{
    if (e == nullptr)
        return;
    free_d_string(e->line);
    free_d_string(e->digits);
    free_d_string(e->argument);
    free_d_string(e->suggestions);
    free_dl_tab(e->offsets);
    rm_prob_set(e->probs, e->probs != nullptr ? e->probs->owner : 0);
    rm_prob(e->scratch, e->scratch != nullptr ? e->scratch->owner : 0);
    if (e->t != nullptr)
        rm_token(e->t, e->t->owner);
    qv_free(e);
}

int run_emacs_spell(FILE *out, FILE *in, speller **holder, FILE *console)
{
    if (out == nullptr || in == nullptr || holder == nullptr || *holder == nullptr || console == nullptr)
        return 0;
    emacs_spell_engine *e = init_emacs_spell_engine();
    if (e == nullptr)
        return 0;
    pipe_state s;
    s.sp = *holder;
    fputs(kHeader, console);
    bool written = fflush(console) == 0 && ferror(console) == 0;
    // Once a reply cannot reach the editor, or a line cannot be held whole, the protocol has
    // lost its place: stop there.
    line_read got = line_read::end;
    while (written && (got = read_line(in, e->line)) == line_read::line) {
        answer_line(out, console, e, s);
        written = fflush(out) == 0 && fflush(console) == 0 && ferror(out) == 0 && ferror(console) == 0;
    }
    *holder = s.sp;
    rm_emacs_spell_engine(e);
    return written && got != line_read::failed ? 1 : 0;
}
