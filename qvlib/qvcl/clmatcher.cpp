// clmatcher: life cycle, matching a text token by token, whole-phrase look-up, the phrase
// list builder and synonym replacement. Files and the memory image are in clmatcher_io.cpp,
// the tokenizer kind in clmatcher_tkzo.cpp.
#include "qvcl/clmatcher.h"

#include <cstring>
#include <string>
#include <vector>

#include "qvcl/classifier.h"
#include "qvcl/work_dir.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_string_io.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvtkzo/accent_char.h"
#include "qvtkzo/case.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/hash_long.h"

namespace {

// The text as matching sees it: lower-cased through the case semantics' table when there is one.
std::string lowered_text(const char *text, const clmatcher *cm)
{
    // The offsets that join_tokens takes from this copy are later applied to the caller's own
    // text, so lower-casing must leave every character at its byte position. The copy is rewritten
    // in place, its own buffer being both source and target.
    std::string copy(text);
    if (cm->case_semantics != nullptr && cm->case_semantics->table != nullptr)
        tolower_all_brute_str_acc_char(copy.data(), copy.c_str(), cm->case_semantics->table);
    return copy;
}

// The text's tokens with their offsets, joined as keys are: with '/' between tokens, and
// the '/' inside a token left out (matching) or kept (look-up, where a token opening with
// '/' takes no separator before it).
struct JoinedTokens {
    // The three members run in step: token i is the i-th piece of joined and covers bytes
    // starts[i] to ends[i] of the text, both inclusive. With tokens split at the space, "New York"
    // gives "New/York", starts 0 and 4, ends 2 and 7.
    std::string joined;
    std::vector<int32_t> starts, ends;
};

// False means only that no token object could be had. A text without tokens returns true with
// empty vectors, which is why callers test starts as well.
bool join_tokens(JoinedTokens &out, const std::string &text, tokenizer_o *tk, bool keep_slashes)
{
    token *t = getToken_tokenizer_o(tk);
    if (t == nullptr)
        return false;
    for (token *k = first_token_tokenizer_o(tk, t, text.c_str()); k != nullptr;
         k = next_token_tokenizer_o(tk, t, text.c_str())) {
        const char *word = f_token_word(k);
        // Tests starts rather than joined, because a token made only of slashes adds no characters
        // when slashes are dropped, yet still counts as a token and needs its separator.
        if (!out.starts.empty() && !(keep_slashes && word[0] == '/'))
            out.joined += '/';
        // With slashes dropped, a token "and/or" becomes "andor"; otherwise its slash would read
        // as a token boundary and every later word index would be off by one.
        for (const char *c = word; *c != 0; c++)
            if (keep_slashes || *c != '/')
                out.joined += *c;
        out.starts.push_back(k->start);
        out.ends.push_back(k->end);
    }
    rmToken_tokenizer_o(tk, t, t->owner);
    return true;
}

// Ties the engine to a scope so that the early returns in matching and look-up release it too.
// Creation can fail, so users check engine for null before passing it on.
struct ClassifierEngine {
    classifier_engine *engine = init_classifier_engine();
    ~ClassifierEngine() { rm_classifier_engine(engine, engine != nullptr ? engine->owner : 0); }
};

// The first field of a phrase-list line and where the info starts; false when the line has
// no separator (the caller's message names it).
bool split_synonym_line(const std::string &line, bool comma_separated, std::string &phrase, size_t &info_at)
{
    // Only the first tab separates; later tabs stay in the info.
    if (!comma_separated) {
        const size_t tab = line.find('\t');
        if (tab == std::string::npos)
            return false;
        phrase = line.substr(0, tab);
        info_at = tab + 1;
        return true;
    }
    // Characters are appended to phrase here, so the caller must pass it in empty. For the line
    // "a, b",x the opening quote sets quoted, the inner comma is kept, and the quote before the
    // second comma ends the field: phrase is a, b and info_at points at x.
    bool quoted = false;
    for (size_t i = 0; i < line.size(); i++) {
        const char c = line[i];
        if (c == '"') {
            // This test comes before the doubled-quote test and ignores the quoted state. In "say
            // ""hi""",x the two doubled quotes each yield one quote, and the remaining one, right
            // before the comma, closes the field as say "hi".
            if (i + 1 < line.size() && line[i + 1] == ',') {
                info_at = i + 2;   // a quote right before a comma closes the field
                return true;
            }
            if (i + 1 < line.size() && line[i + 1] == '"') {
                phrase += '"';
                i++;
                continue;
            }
            quoted = !quoted;
            continue;
        }
        if (c == ',' && !quoted) {
            info_at = i + 1;
            return true;
        }
        phrase += c;
    }
    // On this path phrase may already hold text and info_at has not been set, so neither may be
    // used.
    return false;
}

std::string synonym_info(const std::string &rest, bool comma_separated)
{
    if (!comma_separated)
        return rest;
    std::string info;
    for (size_t i = 0; i < rest.size(); i++) {
        if (rest[i] == '"') {
            // The quote itself is dropped and the character after it copied whatever it is, so a
            // doubled quote gives one quote and a final one gives nothing. For example "a ""b"""
            // becomes a "b". Commas need no quoting here, since the field runs to the end of the
            // line.
            if (++i < rest.size())
                info += rest[i];   // taken literally
            continue;
        }
        info += rest[i];
    }
    return info;
}

}  // namespace

// ---------------------------------------------------------------- life cycle

clmatcher *init_clmatcher()
{
    // Zeroed memory leaves the classifier, tokenizer and case semantics null and the count at 0,
    // states which the functions below test for or build on.
    return static_cast<clmatcher *>(qv_alloc0(sizeof(clmatcher)));
}

// The matcher takes its own reference on each part it is given, and the caller keeps the ones it
// had. Any part may be null. Nothing is counted before the allocation has succeeded, so a null
// return leaves all counts as they were.
clmatcher *build_clmatcher(tokenizer_o *tokenizer, classifier *cl, case_semantic *cs)
{
    clmatcher *cm = init_clmatcher();
    if (cm == nullptr)
        return nullptr;
    cm->cl = cl;
    if (cl != nullptr)
        inc_refcount_classifier(cl);
    cm->tokenizer = tokenizer;
    if (tokenizer != nullptr)
        add_count_tokenizer_o(tokenizer);
    cm->case_semantics = cs;
    if (cs != nullptr)
        cs->count++;
    return cm;
}

void inc_refcount_clmatcher(clmatcher *cm)
{
    if (cm != nullptr)
        cm->count++;
}

void set_tkzo_clmatcher(clmatcher *cm, tokenizer_o *tokenizer)
{
    if (cm == nullptr || tokenizer == nullptr)
        return;
    // The new tokenizer is counted before the old one is released, so setting the one already in
    // use cannot drop its last reference in between.
    add_count_tokenizer_o(tokenizer);
    rm_tokenizer_o(cm->tokenizer, 0);
    cm->tokenizer = tokenizer;
}

// ---------------------------------------------------------------- matching

uint32_t match_string_clmatcher(dl_tab *word_bounds, dl_tab *char_bounds, d_string *infos, const char *text, int mode,
                                const clmatcher *cm)
{
    // The early returns leave the tables and infos as they were, so callers may read them only for
    // the number of matches returned.
    if (cm == nullptr || cm->cl == nullptr || cm->tokenizer == nullptr || text == nullptr)
        return 0;
    JoinedTokens tokens;
    if (!join_tokens(tokens, lowered_text(text, cm), cm->tokenizer, false) || tokens.starts.empty())
        return 0;
    ClassifierEngine engine;
    if (engine.engine == nullptr)
        return 0;
    clear_d_string(infos);
    // Word bounds come back as pairs, first token at 2i and last at 2i+1. The infos lie one after
    // another in the same order, each ended by a zero byte, which is how callers step through
    // them.
    const uint32_t n = match_pattern_with_string_classifier(word_bounds, char_bounds, infos, tokens.joined.c_str(),
                                                            '/', cm->cl, mode, 1, engine.engine);
    // The pattern matcher counts characters in the joined string: give the text's offsets.
    const auto count = static_cast<int32_t>(tokens.starts.size());
    for (uint32_t i = 0; i < n; i++) {
        // For "in New York" the starts are 0, 3, 7 and the ends 1, 5, 10, so a match on tokens 1
        // to 2 becomes characters 3 to 10, the end being inclusive. An index outside the token
        // list gives 0 instead of reading beyond the vectors.
        const int32_t first = get_at_dl_tab(word_bounds, 2 * i), last = get_at_dl_tab(word_bounds, 2 * i + 1);
        set_at_dl_tab(char_bounds, 2 * i, first >= 0 && first < count ? tokens.starts[first] : 0);
        set_at_dl_tab(char_bounds, 2 * i + 1, last >= 0 && last < count ? tokens.ends[last] : 0);
    }
    return n;
}

uint32_t match_in_file_clmatcher(FILE *output, FILE *input, const clmatcher *cm, int format)
{
    d_string *line = init_d_string(1024), *infos = init_d_string(100);
    dl_tab *words = init_dl_tab(20), *chars = init_dl_tab(20);
    uint32_t total = 0;
    // If one of the buffers could not be allocated the loop never runs and the total is 0.
    while (line != nullptr && infos != nullptr && words != nullptr && chars != nullptr && d_string_fgets(line, input)) {
        const char *text = get_buff_d_string(line);
        const uint32_t n = match_string_clmatcher(words, chars, infos, text, 1, cm);
        const char *info = get_buff_d_string(infos);
        const auto length = static_cast<int32_t>(last_c_d_string(line));
        for (uint32_t i = 0; i < n; i++) {
            const int32_t a = get_at_dl_tab(chars, 2 * i), e = get_at_dl_tab(chars, 2 * i + 1);
            // Offsets that do not fit the line print as empty brackets, so the match is still
            // listed and counted.
            const std::string matched =
                a >= 0 && a <= e && e < length ? std::string(text + a, static_cast<size_t>(e - a + 1)) : "";
            if (format == 2)
                fprintf(output, "/%s/ [%s]; %s\n", text, matched.c_str(), info);
            else if (format == 1)
                fprintf(output, "[%s]; %s\n", matched.c_str(), info);
            else
                fprintf(output, "[%s];\n", matched.c_str());
            // Advances on every match, whatever the format prints, to keep info paired with match
            // i.
            info += strlen(info) + 1;
        }
        total += n;
    }
    free_d_string(line);
    free_d_string(infos);
    free_dl_tab(words);
    free_dl_tab(chars);
    return total;
}

uint32_t get_info_lookup_clmatcher(d_string *info, const char *phrase, const clmatcher *cm, char separator)
{
    if (cm == nullptr || cm->cl == nullptr || cm->tokenizer == nullptr || phrase == nullptr)
        return 0;
    JoinedTokens tokens;
    // Slashes are kept here because the whole phrase is looked up as one key, and
    // build_synonym_list also keeps the slashes of a token in its keys.
    if (!join_tokens(tokens, lowered_text(phrase, cm), cm->tokenizer, true) || tokens.starts.empty())
        return 0;
    ClassifierEngine engine;
    if (engine.engine == nullptr ||
        !lookup_string_entry_classifier(info, tokens.joined.c_str(), '-', cm->cl, engine.engine))
        return 0;
    const uint64_t length = last_c_d_string(info);
    if (length == 0)
        return 0;
    char *bytes = get_buff_d_string(info);
    uint32_t parts = 1;
    // Splits in place: "a;b;c" with ';' becomes three zero-terminated strings and returns 3, while
    // "a;b;" counts 3 and drops to 2 below. The length of info is not changed, so
    // clmatcher_info_cursor can still walk all the parts.
    for (uint64_t i = 0; i < length; i++)
        if (bytes[i] == separator) {
            bytes[i] = 0;
            parts++;
        }
    if (bytes[length - 1] == 0)
        parts--;   // an info ending with the separator has no last part
    return parts;
}

// ---------------------------------------------------------------- phrase lists

clmatcher *build_synonym_list(const char *path, int comma_separated, tokenizer_o *tokenizer, d_string *message)
{
    if (path == nullptr || tokenizer == nullptr || message == nullptr)
        return nullptr;
    clear_d_string(message);
    FILE *list = fopen(path, "r");
    private_work_dir work;
    FILE *stream = nullptr;
    uint32_t written = 0;
    bool error = false;
    token *t = getToken_tokenizer_o(tokenizer);
    d_string *line = init_d_string(1024);
    // The order matters: the work directory must exist before the file in it is created, and
    // stream stays null if anything earlier fails.
    if (list != nullptr && t != nullptr && line != nullptr && work.make() &&
        (stream = work.create("synonyms.txt", "w")) != nullptr) {
        for (int number = 1; !error && d_string_fgets(line, list); number++) {
            const std::string text = get_buff_d_string(line);
            std::string phrase;
            size_t info_at = 0;
            if (!split_synonym_line(text, comma_separated != 0, phrase, info_at)) {
                sprintf_d_string(message, comma_separated ? "Error on line %d: missing comma\n"
                                                          : "Error on line %d: missing tab character\n",
                                 number);
                error = true;
                break;
            }
            // The key is the phrase's tokens joined with '/', the separator later given to the
            // classifier builder. The first flag does the work that starts does in join_tokens.
            std::string key;
            bool first = true;
            for (token *k = first_token_tokenizer_o(tokenizer, t, phrase.c_str()); k != nullptr;
                 k = next_token_tokenizer_o(tokenizer, t, phrase.c_str())) {
                if (!first)
                    key += '/';
                first = false;
                // A comma ends the key in the work file, so one inside a token is written as \c.
                // The info comes after that comma and is written as it is.
                for (const char *c = f_token_word(k); *c != 0; c++)
                    key += *c == ',' ? std::string("\\c") : std::string(1, *c);
            }
            const std::string info = synonym_info(text.substr(info_at), comma_separated != 0);
            if (fprintf(stream, "%s,%s\n", key.c_str(), info.c_str()) < 0)
                error = true;
            else
                written++;
        }
    }
    free_d_string(line);
    if (t != nullptr)
        rmToken_tokenizer_o(tokenizer, t, t->owner);
    if (list != nullptr)
        fclose(list);
    // The file has to be closed before the classifier is built from it, so that buffered lines
    // reach the disk. A failed close, such as on a full disk, stops the build.
    const bool closed = stream == nullptr || fclose(stream) == 0;
    if (error)
        return nullptr;
    // The count is also 0 when the list could not be opened or the work file not created, so those
    // cases end with this same message.
    if (written == 0) {
        strcpy_d_string(message, "The synonym list file contained no data.\n");
        return nullptr;
    }
    classifier *cl = closed ? build_classifier_with_exact_strings(work.path("synonyms.txt").c_str(), '/', ',', 1) : nullptr;
    if (cl == nullptr)
        return nullptr;
    // No case semantics are passed, in keeping with the keys, which were written without
    // lower-casing; lowered_text then leaves the searched text alone too.
    clmatcher *cm = build_clmatcher(tokenizer, cl, nullptr);
    if (cm == nullptr)
        rm_classifier(cl, 0);
    return cm;
}

// ---------------------------------------------------------------- replacement

uint32_t replace_synonyms_in_text(const clmatcher *cm, const char *text, d_string *output, dl_tab *positions, int,
                                  hash_long *replaced_map, d_strings *replaced_texts)
{
    if (cm == nullptr || text == nullptr || output == nullptr)
        return 0;
    dl_tab *words = init_dl_tab(20), *chars = init_dl_tab(20);
    d_string *infos = init_d_string(100);
    uint32_t n = 0;
    if (words != nullptr && chars != nullptr && infos != nullptr)
        n = match_string_clmatcher(words, chars, infos, text, 1, cm);
    const auto length = static_cast<int64_t>(strlen(text));
    const char *info = get_buff_d_string(infos);
    int64_t shift = 0;
    uint32_t done = 0;
    // The info pointer moves in the loop header so that a skipped match also steps over its info.
    // The arithmetic below relies on matches running left to right without overlap.
    for (uint32_t j = 0; j < n; j++, info += strlen(info) + 1) {
        const int64_t a = get_at_dl_tab(chars, 2 * j), e = get_at_dl_tab(chars, 2 * j + 1);
        if (a < 0 || e < a || e >= length)
            continue;   // the tokenizer reported offsets outside the text
        const auto replaced = static_cast<uint64_t>(e - a + 1);
        // Output is first written here, so when the function returns 0 it still holds whatever the
        // caller had in it.
        if (done == 0 && a > 0)
            strncpy_d_string(output, text, static_cast<uint64_t>(a));
        else if (done == 0)
            clear_d_string(output);
        // Cuts output at the match, then appends the info and the whole rest of the text; the next
        // match cuts that rest again. For "a big cat" with big to large and cat to dog: "a large
        // cat" after the first round, then a cut at 6 + 2 = 8 and "a large dog".
        set_last_char_pos_d_string(output, static_cast<uint64_t>(a + shift));
        set_at_d_string(output, static_cast<uint64_t>(a + shift), 0);
        fast_strcat_d_string(output, info);
        fast_strcat_d_string(output, text + e + 1);
        if (positions != nullptr) {
            // Positions refer to output, using the shift from before this match. The pair spans
            // the length of the replaced text, not of the info: 2 and 4 for big in the example,
            // then 8 and 10 for cat.
            set_at_dl_tab(positions, 2 * done, static_cast<int32_t>(a + shift));
            set_at_dl_tab(positions, 2 * done + 1, static_cast<int32_t>(e + shift));
        }
        if (replaced_map != nullptr && replaced_texts != nullptr) {
            set_at_d_strings(replaced_texts, done, std::string(text + a, replaced).c_str());
            // Maps the start in output to the index of the original wording in replaced_texts, so
            // the two are filled only together.
            add_elt_hash_long(replaced_map, static_cast<int32_t>(a + shift), done);
        }
        // Signed, since an info shorter than the text it replaces moves later matches to the left:
        // 5 - 3 gives +2, 3 - 5 gives -2.
        shift += static_cast<int64_t>(strlen(info)) - static_cast<int64_t>(replaced);
        done++;
    }
    free_dl_tab(words);
    free_dl_tab(chars);
    free_d_string(infos);
    return done;
}

// Points into the string's buffer without copying, so infos must outlive the cursor and stay
// unchanged while it is in use.
clmatcher_info_cursor::clmatcher_info_cursor(const d_string *infos)
    : at(get_buff_d_string(infos)), end(get_buff_d_string(infos) + last_c_d_string(infos))
{
}

void clmatcher_info_cursor::advance()
{
    // The search is bounded by end, so a last part without a zero byte inside the length is still
    // handled. It leaves the pointer one past end, hence the test with < rather than !=.
    if (at < end)
        at += strnlen(at, static_cast<size_t>(end - at)) + 1;
}

const char *clmatcher_info_cursor::next()
{
    // The pointer is taken before advancing, which does not write to the buffer, so the returned
    // string remains readable after the step.
    const char *info = current();
    advance();
    return info;
}
