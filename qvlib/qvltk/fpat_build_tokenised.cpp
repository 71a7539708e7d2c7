// Phrase matchers from tokenised entry files: the class-list, extended class-list and
// class-string normalisers and builds, and the entry files with escapes.
#include "qvltk/fpat_build_tokenised.h"

#include <cctype>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "qvfs/algo/at_l13_dict.h"
#include "qvfs/core/fso.h"
#include "qvfs/repr/at_l13.h"
#include "qvfs/repr/at_l13_fso.h"
#include "qvltk/fpat.h"
#include "qvltk/fpat_build.h"
#include "qvltk/fpat_build_support.h"
#include "qvltk/fpat_dicnum.h"
#include "qvltk/fpat_info.h"
#include "qvltk/fpat_temp_file.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_string_io.h"
#include "qvstd/dl_tab.h"
#include "qvstd/file_cookies.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvtkzo/case.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

using qvltk_build::file_closer;
using qvltk_build::share_semantic;
using qvltk_build::share_tokenizer;

// Rewrites entry lines into a normal form with "/" between the words, writes them to temporary
// files and has matchers built from those. The class builds pass a line normaliser through
// normalize_file, and attach then adds the tokenizer and case table. The class-string build needs
// no tokenizer: it builds with one fixed information text and reads the real texts from the input
// afterwards. The escape build takes special characters out before the tokenizer sees the text,
// and writes each entry forwards and reversed. Builds in parts call the single builds again with
// shared options.
constexpr char NORMALIZER_NAME[] = "normalizes_entries_clmatcher_mcat_matcher";
constexpr char BUILD_NAME[] = "build_fpat_with_tokenizer";
constexpr char SEPARATOR = '/';
// sizeof counts the closing NUL, which is not part of the text to compare.
constexpr size_t MARKER_LENGTH = sizeof(FPAT_ECL_MARKER) - 1;

void raise_normalizer_open(const char *path)
{
    pup_throw_exception_format(QV_ERR_ERROR, __FILE__, __LINE__, NORMALIZER_NAME, "Unable to open %s.", path);
}

// A token of the tokenizer's own kind, given back when the holder goes.
struct token_holder {
    // Kept because the token is given back through it, so the tokenizer must outlive the holder.
    tokenizer_o *tk;
    token *t;
    // t stays null when the tokenizer is null, has no getToken or supplies no token; callers test
    // it before they cut a line.
    explicit token_holder(tokenizer_o *tk_)
        : tk(tk_), t(tk_ != nullptr && tk_->slots.getToken != nullptr ? getToken_tokenizer_o(tk_) : nullptr)
    {
    }
    ~token_holder()
    {
        if (t != nullptr)
            rmToken_tokenizer_o(tk, t, t->owner);
    }
    // A copy would give the same token back twice.
    token_holder(const token_holder &) = delete;
    token_holder &operator=(const token_holder &) = delete;
};

// The functions that take a tokenizer from outside ask this before they cut text, because
// for_each_word goes on without a test of its own.
bool can_cut(const tokenizer_o *tk)
{
    return tk != nullptr && tk->slots.first_token != nullptr && tk->slots.next_token != nullptr &&
           tk->slots.getToken != nullptr && tk->slots.rmToken != nullptr;
}

// Calls word(text, length, start, end) for each token of text, in order.
template <typename WordFn> void for_each_word(tokenizer_o *tk, token *t, const std::string &text, WordFn word)
{
    // The same token is passed to every step, so a callback should use or copy the word's bytes
    // before it returns. Returning false ends the walk early, as cl_line does once it has the
    // information.
    for (token *cur = first_token_tokenizer_o(tk, t, text.c_str()); cur != nullptr;
         cur = next_token_tokenizer_o(tk, t, text.c_str()))
        if (!word(get_buff_d_string(cur->text), static_cast<size_t>(last_c_d_string(cur->text)), cur->start, cur->end))
            break;
}

// A word's bytes in the normal form: "/" as " s"; with escape_comma "," as "\c" (the
// numbered-dictionary lines end their entry at a comma); with ecl the marker as 0x1F.
void append_word(std::string &out, std::string_view word, bool ecl, bool escape_comma = true)
{
    // With ecl off, "a/b" gives "a sb" and "1,5" gives "1\c5". No word can then put a separator of
    // its own into the normal line.
    for (size_t i = 0; i < word.size(); i++) {
        const char c = word[i];
        if (c == SEPARATOR) {
            out += " s";
        } else if (c == ',' && escape_comma) {
            out += "\\c";
        } else if (ecl && word.compare(i, MARKER_LENGTH, FPAT_ECL_MARKER) == 0) {
            out.push_back(FPAT_ECL_WILDCARD);
            // The loop adds the last step itself, so the index moves by one less than the marker's
            // length.
            i += MARKER_LENGTH - 1;
        } else {
            out.push_back(c);
        }
    }
}

// Takes the words up to the first token that is exactly a comma, then the one token after it as
// the information. Tokens "new", "york", "," and "12" give "/new/york/,12", and whatever follows
// "12" is dropped. A comma inside a longer token does not end the entry. False means that no word
// came before the comma; normalize_file then skips the line.
bool cl_line(std::string &out, const std::string &line, tokenizer_o *tk, token *t)
{
    out.clear();
    std::string info;
    bool comma_seen = false;
    uint32_t words = 0;
    for_each_word(tk, t, line, [&](const char *w, size_t n, int32_t, int32_t) {
        const std::string_view word(w, n);
        if (comma_seen) {
            info.assign(word);
            return false;
        }
        if (word == ",") {
            comma_seen = true;
            return true;
        }
        out.push_back(SEPARATOR);
        append_word(out, word, false);
        words++;
        return true;
    });
    if (words == 0)
        return false;
    // Without a comma word the whole line is the entry: it keeps its closing separator so
    // that it matches whole words only.
    out.push_back(SEPARATOR);
    out.push_back(',');
    out += info;
    return true;
}

// An anchor at either end of the entry leaves out the separator on that side. With "^" as the
// anchor and a tokenizer that cuts at blanks, "^new york,5" gives "new/york/,5" and "new york^,5"
// gives "/new/york,5". The line is rewritten before it is cut, so that a wildcard is already a
// marker and can be told from an escaped question mark.
bool ecl_line(std::string &out, const std::string &line, tokenizer_o *tk, token *t, std::string_view anchor)
{
    out.clear();
    std::string_view rest(line);
    bool lead = true, trail = true;
    // The test for an empty anchor is needed because every line begins with the empty text and
    // would lose its leading separator.
    if (!anchor.empty() && rest.substr(0, anchor.size()) == anchor) {
        rest.remove_prefix(anchor.size());
        lead = false;
    }
    std::string copy;
    size_t comma = std::string::npos;
    for (size_t i = 0; i < rest.size(); i++) {
        const char c = rest[i];
        // Tested before the bare "?", and both characters are consumed, so what remains is an
        // ordinary question mark and not a wildcard.
        if (c == '\\' && i + 1 < rest.size() && rest[i + 1] == '?') {
            copy.push_back('?');
            i++;
        } else if (c == '?') {
            copy += FPAT_ECL_MARKER;
        } else {
            // The position is taken in copy and not in rest, since markers and escapes earlier in
            // the line can shift it. Each comma overwrites the one before, so the last comma
            // divides the entry from its information.
            if (c == ',')
                comma = copy.size();
            copy.push_back(c);
        }
    }
    std::string info = "0";   // a line without a comma: the entry with information 0
    if (comma != std::string::npos) {
        info = copy.substr(comma + 1);
        copy.resize(comma);
    }
    // This has to follow the cut at the comma, as the closing anchor stands right before it. An
    // entry no longer than the anchor is left whole.
    if (!anchor.empty() && copy.size() > anchor.size() &&
        copy.compare(copy.size() - anchor.size(), anchor.size(), anchor) == 0) {
        copy.resize(copy.size() - anchor.size());
        trail = false;
    }
    if (lead)
        out.push_back(SEPARATOR);
    bool first = true;
    int32_t previous_end = 0;
    for_each_word(tk, t, copy, [&](const char *w, size_t n, int32_t start, int32_t end) {
        const std::string_view word(w, n);
        // A "?" glued to the word before it stays inside that word.
        const bool glued = word == FPAT_ECL_MARKER && start <= previous_end + 1;
        // A glued marker gets no separator: if a word ends at 3 and the marker starts at 4 or
        // earlier, the two form one word. The first word gets none here either, because lead has
        // already settled that side.
        if (!first && !glued)
            out.push_back(SEPARATOR);
        append_word(out, word, true);
        first = false;
        previous_end = end;
        return true;
    });
    // An entry without words would match between any two words.
    if (first)
        return false;
    if (trail)
        out.push_back(SEPARATOR);
    out.push_back(',');
    out += info;
    return true;
}

// Reads in_path line by line into out_path through line_fn(out, line): 1, or 0 after the
// open or write error.
template <typename LineFn> int normalize_file(const char *out_path, const char *in_path, LineFn line_fn)
{
    if (in_path == nullptr || out_path == nullptr)
        return 0;
    // The output is opened only after the input, so a missing input does not empty an existing
    // output file.
    FILE *in = std::fopen(in_path, "r");
    if (in == nullptr) {
        raise_normalizer_open(in_path);
        return 0;
    }
    file_closer in_closer{in};
    FILE *out = std::fopen(out_path, "w");
    if (out == nullptr) {
        raise_normalizer_open(out_path);
        return 0;
    }
    d_string *line = init_d_string(1024);
    if (line == nullptr) {
        p_fclose(out);
        return 0;
    }
    std::string text, normal;
    while (d_string_fgets(line, in)) {
        text.assign(get_buff_d_string(line), static_cast<size_t>(last_c_d_string(line)));
        // A line that line_fn turns down is skipped and is not an error. An input without one
        // usable line therefore gives an empty output and still returns 1.
        if (text.empty() || !line_fn(normal, text))
            continue;
        std::fwrite(normal.data(), 1, normal.size(), out);
        std::fputc('\n', out);
    }
    free_d_string(line);
    // The error flag is read before the close because the stream cannot be asked afterwards. The
    // result of the close counts too, since the last buffered bytes may fail to reach the file
    // only then.
    const bool written = std::ferror(out) == 0;
    if (p_fclose(out) != 0 || !written) {
        raise_normalizer_open(out_path);
        return 0;
    }
    return 1;
}

// Adds the uses before the matcher gets the two objects: a count of 0 becomes 2, a count of 3
// becomes 4. A null matcher returns earlier, so a failed build leaves both counts as they were.
fpat *attach(fpat *matcher, tokenizer_o *tk, case_semantic *cs, int insensitive)
{
    if (matcher == nullptr)
        return nullptr;
    share_tokenizer(tk);
    share_semantic(cs);
    add_tkzo_fpat(matcher, tk, cs);
    if (insensitive)
        matcher->case_insensitive = 1;
    return matcher;
}

using normalizer_fn = int (*)(const char *, const char *, tokenizer_o *, case_semantic *);

// Fits the extended normaliser, which has five parameters, to the four of normalizer_fn. The null
// anchor selects FPAT_ECL_ANCHOR.
int normalize_ecl_default(const char *out_path, const char *in_path, tokenizer_o *tk, case_semantic *cs)
{
    return normalizes_entries_ecl_fpat(out_path, in_path, tk, cs, nullptr);
}

// Normalise into a private file, build it with the numbered-dictionary build, attach.
fpat *build_class(const char *path, tokenizer_o *tk, case_semantic *cs, int save_memory, int insensitive,
                  normalizer_fn normalize, int question)
{
    if (path == nullptr || !can_cut(tk))
        return nullptr;
    fpat_temp_file normal(NORMALIZER_NAME);
    // Closed straight after it is made, because the normaliser opens the path by itself and only
    // the name is needed here.
    if (!normal.make() || !normal.close())
        return nullptr;
    if (normalize(normal.path(), path, tk, cs) != 1)
        return nullptr;
    fpat *matcher = insensitive ? build_dicnum_fpat_insensitive(normal.path(), question, 1, save_memory)
                                : build_dicnum_fpat(normal.path(), question, 1, save_memory);
    return attach(matcher, tk, cs, insensitive);
}

// ---------------------------------------------------------------------------------------
// Entry files with escapes.

constexpr int SLASH_ITEM = 256;   // the slash item's code; other items carry their byte

// The slash has a code outside 0 to 255, since its text is " s" and not the byte as written. Code
// that uses byte as an index into a 256-entry table has to map it back first.
struct special_item {
    int byte;            // the byte the item stands for, or SLASH_ITEM
    std::string text;    // as written in the normal entry
};

// Gives 0 to 15, or -1 for anything else, so that a bad digit cannot pass for a zero.
int hex_digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The entry part of a line cut into ordinary runs and special items: runs[i] comes before
// items[i]; runs has one more element. False on a bad escape.
bool scan_escaped(std::string_view entry, std::vector<std::string> &runs, std::vector<special_item> &items,
                  bool lower)
{
    // runs starts with one empty run and gains another after each item, which keeps it one longer
    // than items. "a\tb" gives the runs "a" and "b" around one item; "\t" alone gives two empty
    // runs.
    runs.assign(1, std::string());
    items.clear();
    for (size_t i = 0; i < entry.size(); i++) {
        const char c = entry[i];
        if (c == '/') {
            items.push_back({SLASH_ITEM, " s"});
        } else if (c != '\\') {
            // Folding applies to ordinary characters only; the bytes named by escapes keep their
            // values. tolower needs the cast, as its result is undefined for negative values other
            // than EOF.
            runs.back().push_back(lower ? static_cast<char>(std::tolower(static_cast<unsigned char>(c))) : c);
            continue;
        } else if (i + 1 >= entry.size()) {
            return false;
        } else {
            const char e = entry[++i];
            switch (e) {
            case '\\': items.push_back({'\\', "\\\\"}); break;
            case 'n': items.push_back({'\n', "\\n"}); break;
            case 'r': items.push_back({'\r', "\\r"}); break;
            case 't': items.push_back({'\t', "\\t"}); break;
            case 'x': {
                // i stands on the "x" here, so the digits are at i + 1 and i + 2 and the entry
                // must reach that far.
                if (i + 2 >= entry.size())
                    return false;
                const int hi = hex_digit(entry[i + 1]), lo = hex_digit(entry[i + 2]);
                if (hi < 0 || lo < 0)
                    return false;
                // "\x2f" gives 2 * 16 + 15 = 47, the slash. It has to become the same item as a
                // slash typed directly, or one entry would have two normal forms.
                const int byte = hi * 16 + lo;
                if (byte == '/')
                    items.push_back({SLASH_ITEM, " s"});
                else
                    items.push_back({byte, std::string(entry.substr(i - 1, 4))});
                // Moves to the second digit; the loop's own step then passes it.
                i += 2;
                break;
            }
            default: return false;
            }
        }
        runs.emplace_back();
    }
    return true;
}

void append_run_words(std::string &out, const std::string &run, tokenizer_o *tk, token *t)
{
    // Two specials in a row, or one at either end of the entry, leave an empty run, which must add
    // neither a word nor a separator.
    if (run.empty())
        return;
    for_each_word(tk, t, run, [&](const char *w, size_t n, int32_t, int32_t) {
        out.push_back(SEPARATOR);
        // Entry files split their lines at the last comma: a comma in a word stays a comma.
        append_word(out, std::string_view(w, n), false, false);
        return true;
    });
}

// Returns 1 for a usable line, 0 for one without a comma and -1 for a bad escape. Each special
// item becomes a word of its own: "big\tred,7", with the escape written out, gives "/big/\t/red/"
// in out and "7" in info. The cut is at the last comma, so an entry may hold commas and the
// information cannot. The whole entry is scanned before char_words is touched, so a bad line
// leaves no marks.
int escaped_line(std::string &out, std::string *info, unsigned char *char_words, const std::string &line,
                 tokenizer_o *tk, token *t, bool lower)
{
    out.clear();
    const size_t comma = line.rfind(',');
    if (comma == std::string::npos)
        return 0;
    std::vector<std::string> runs;
    std::vector<special_item> items;
    if (!scan_escaped(std::string_view(line).substr(0, comma), runs, items, lower))
        return -1;
    for (size_t k = 0; k < items.size(); k++) {
        append_run_words(out, runs[k], tk, t);
        out.push_back(SEPARATOR);
        out += items[k].text;
        // SLASH_ITEM is 256 and would fall just past a 256-entry table, so the slash is marked
        // under its own byte.
        if (char_words != nullptr)
            char_words[items[k].byte == SLASH_ITEM ? '/' : items[k].byte] = 1;
    }
    append_run_words(out, runs.back(), tk, t);
    out.push_back(SEPARATOR);
    if (info != nullptr)
        info->assign(line, comma + 1, std::string::npos);
    return 1;
}

// The length of the escape unit at entry[i]: 4 for "\xHH", 2 for the other escapes, else 1.
size_t unit_length(const char *entry, uint64_t length, uint64_t i)
{
    // A backslash that lacks the characters it needs counts as a single unit, so a unit never
    // reaches past length.
    if (entry[i] != '\\' || i + 1 >= length)
        return 1;
    const char e = entry[i + 1];
    if (e == 'x' && i + 3 < length)
        return 4;
    return e == '/' || e == '\\' || e == 'n' || e == 'r' || e == 't' ? 2 : 1;
}

// Held together so that the files last until the build returns; the dictionaries read them back by
// path after the streams are closed.
struct escaped_sources {
    fpat_temp_file entries{BUILD_NAME};    // the normal entries
    fpat_temp_file reversed{BUILD_NAME};   // reversed entries (with ",information" but in the translation form)
    fpat_temp_file infos{BUILD_NAME};      // translation form: reversed entries with ",information"
};

}  // namespace

// Gives 0 for a null argument, a tokenizer that cannot cut, a line without words and a failed copy
// alike. Each call takes a token of its own, whereas the file version uses one token for all
// lines.
int normalize_cl_line_fpat(d_string *out, const char *line, tokenizer_o *tokenizer)
{
    if (out == nullptr || line == nullptr || !can_cut(tokenizer))
        return 0;
    token_holder t(tokenizer);
    std::string normal;
    if (t.t == nullptr || !cl_line(normal, line, tokenizer, t.t))
        return 0;
    return memcpy_d_string(out, normal.data(), normal.size()) ? 1 : 0;
}

// A null anchor stands for FPAT_ECL_ANCHOR, while an empty string turns anchoring off.
int normalize_ecl_line_fpat(d_string *out, const char *line, tokenizer_o *tokenizer, const char *anchor)
{
    if (out == nullptr || line == nullptr || !can_cut(tokenizer))
        return 0;
    token_holder t(tokenizer);
    std::string normal;
    if (t.t == nullptr || !ecl_line(normal, line, tokenizer, t.t, anchor != nullptr ? anchor : FPAT_ECL_ANCHOR))
        return 0;
    return memcpy_d_string(out, normal.data(), normal.size()) ? 1 : 0;
}

// The case table has no name because it is not used; the parameter is there to match
// normalizer_fn.
int normalizes_entries_fpat(const char *out_path, const char *in_path, tokenizer_o *tokenizer, case_semantic *)
{
    if (!can_cut(tokenizer))
        return 0;
    token_holder t(tokenizer);
    if (t.t == nullptr)
        return 0;
    return normalize_file(out_path, in_path, [&](std::string &out, const std::string &line) {
        return cl_line(out, line, tokenizer, t.t);
    });
}

int normalizes_entries_ecl_fpat(const char *out_path, const char *in_path, tokenizer_o *tokenizer, case_semantic *,
                                const char *anchor)
{
    if (!can_cut(tokenizer))
        return 0;
    token_holder t(tokenizer);
    if (t.t == nullptr)
        return 0;
    const std::string_view a = anchor != nullptr ? anchor : FPAT_ECL_ANCHOR;
    return normalize_file(out_path, in_path, [&](std::string &out, const std::string &line) {
        return ecl_line(out, line, tokenizer, t.t, a);
    });
}

// Cuts at the first comma and puts FPAT_CL_STRINGS_INFO in place of everything after it, so all
// entries carry the same information. Lines without a comma, or with nothing before it, are
// dropped. The words are not cut and nothing is escaped.
int normalizes_cl_strings_fpat(const char *out_path, const char *in_path)
{
    return normalize_file(out_path, in_path, [](std::string &out, const std::string &line) {
        const size_t comma = line.find(',');
        if (comma == std::string::npos || comma == 0)
            return false;
        out.assign(line, 0, comma);
        out.push_back(',');
        out += FPAT_CL_STRINGS_INFO;
        return true;
    });
}

fpat *build_cl_fpat_actual(const char *path, tokenizer_o *tokenizer, case_semantic *semantic, int save_memory,
                           int insensitive)
{
    return build_class(path, tokenizer, semantic, save_memory, insensitive, normalizes_entries_fpat, 0);
}

fpat *build_cl_fpat(const char *path, tokenizer_o *tokenizer, case_semantic *semantic, int save_memory)
{
    return build_cl_fpat_actual(path, tokenizer, semantic, save_memory, 0);
}

fpat *build_cl_fpat_insensitive(const char *path, tokenizer_o *tokenizer, case_semantic *semantic, int save_memory)
{
    return build_cl_fpat_actual(path, tokenizer, semantic, save_memory, 1);
}

fpat *build_ecl_fpat_actual(const char *path, tokenizer_o *tokenizer, case_semantic *semantic, int save_memory,
                            int insensitive)
{
    // The extended lists pass 1 for question and the plain lists 0; apart from the normaliser,
    // this is the only difference between the two builds.
    return build_class(path, tokenizer, semantic, save_memory, insensitive, normalize_ecl_default, 1);
}

fpat *build_ecl_fpat(const char *path, tokenizer_o *tokenizer, case_semantic *semantic, int save_memory)
{
    return build_ecl_fpat_actual(path, tokenizer, semantic, save_memory, 0);
}

fpat *build_ecl_fpat_insensitive(const char *path, tokenizer_o *tokenizer, case_semantic *semantic, int save_memory)
{
    return build_ecl_fpat_actual(path, tokenizer, semantic, save_memory, 1);
}

// Works in two passes over the same input. The first builds the matcher from a normalised copy
// whose entries share one information text; the second reads path again for the real texts and
// numbers them through the matcher's reversed automaton. The input must therefore stay unchanged
// until the function returns.
fpat *build_cl_strings_fpat_actual(const char *path, int compressed, int save_memory, int insensitive)
{
    if (path == nullptr)
        return nullptr;
    fpat *matcher = nullptr;
    {
        fpat_temp_file normal(NORMALIZER_NAME);
        if (!normal.make() || !normal.close() || normalizes_cl_strings_fpat(normal.path(), path) != 1)
            return nullptr;
        // Without the dictionary's own table: the one made below replaces it.
        matcher = build_translate_dicnum_fpat(normal.path(), save_memory, insensitive, 1, 0);
    }
    if (matcher == nullptr)
        return nullptr;
    fso *reversed = at_l13_at_dir_13_fpat(matcher, 1);
    // Checked before the texts are built, because their numbering comes from this automaton. From
    // here on each failure has to remove the matcher, which nobody else holds yet.
    if (reversed == nullptr || reversed->type != FSO_TR_D143) {
        QV_RAISE(QV_ERR_ERROR, "Incorrect transducer type after optimization");
        rm_fpat(matcher, matcher->top.owner);
        return nullptr;
    }
    // The information texts are those of the input file, numbered by the reversed keys.
    fpat_info *info = insensitive ? build_from_fs_fpat_info_insensitive(path, reversed, 1, compressed)
                                  : build_from_fs_fpat_info(path, reversed, 1, compressed);
    if (info == nullptr) {
        rm_fpat(matcher, matcher->top.owner);
        return nullptr;
    }
    // Counts the matcher's own use, since it keeps the pointer.
    info->count++;
    matcher->info = info;
    if (insensitive)
        matcher->case_insensitive = 1;
    return matcher;
}

fpat *build_cl_strings_fpat(const char *path, int compressed, int save_memory)
{
    return build_cl_strings_fpat_actual(path, compressed, save_memory, 0);
}

fpat *build_cl_strings_fpat_insensitive(const char *path, int compressed, int save_memory)
{
    return build_cl_strings_fpat_actual(path, compressed, save_memory, 1);
}

namespace {

// Carries the arguments of a single build through the untyped state pointer of
// build_multiple_parts_fpat. It lives on the stack of the calling function, so the callbacks may
// use it only while that call runs.
struct class_part_options {
    tokenizer_o *tokenizer;
    case_semantic *semantic;
    int save_memory, compressed, insensitive;
};

// Each part that is built adds its own use of the tokenizer and the case table through attach.
// With a count of 0 at the start, three parts take it to 2, 3 and 4.
fpat *cl_part(const char *part, void *state)
{
    auto *o = static_cast<class_part_options *>(state);
    return build_cl_fpat_actual(part, o->tokenizer, o->semantic, o->save_memory, o->insensitive);
}

fpat *ecl_part(const char *part, void *state)
{
    auto *o = static_cast<class_part_options *>(state);
    return build_ecl_fpat_actual(part, o->tokenizer, o->semantic, o->save_memory, o->insensitive);
}

fpat *cl_strings_part(const char *part, void *state)
{
    auto *o = static_cast<class_part_options *>(state);
    return build_cl_strings_fpat_actual(part, o->compressed, o->save_memory, o->insensitive);
}

}  // namespace

fpat *build_multiple_cl_fpat(const char *path, tokenizer_o *tokenizer, case_semantic *semantic, int save_memory,
                             uint32_t part_count, int case_sensitive)
{
    // The caller's flag has the opposite sense to the one the builds take: 0 becomes insensitive
    // 1, and any other value becomes 0. The compressed field is 0 because cl_part does not read
    // it.
    class_part_options o{tokenizer, semantic, save_memory, 0, case_sensitive ? 0 : 1};
    return build_multiple_parts_fpat(path, part_count, cl_part, &o);
}

fpat *build_multiple_ecl_fpat(const char *path, tokenizer_o *tokenizer, case_semantic *semantic, int save_memory,
                              uint32_t part_count, int case_sensitive)
{
    class_part_options o{tokenizer, semantic, save_memory, 0, case_sensitive ? 0 : 1};
    return build_multiple_parts_fpat(path, part_count, ecl_part, &o);
}

fpat *build_multiple_cl_strings_fpat(const char *path, int compressed, int save_memory, uint32_t part_count,
                                     int case_sensitive)
{
    // The tokenizer and case table can be null here, as cl_strings_part reads neither.
    class_part_options o{nullptr, nullptr, save_memory, compressed, case_sensitive ? 0 : 1};
    return build_multiple_parts_fpat(path, part_count, cl_strings_part, &o);
}

// Passes on the result of escaped_line, but a null argument or a tokenizer that cannot cut also
// gives 0. Marks are added to char_words and old ones are not cleared, so one table can gather the
// specials of many lines.
int normalize_escaped_line_fpat(d_string *out, d_string *info, unsigned char *char_words, const char *line,
                                tokenizer_o *tokenizer, int insensitive)
{
    if (out == nullptr || line == nullptr || !can_cut(tokenizer))
        return 0;
    token_holder t(tokenizer);
    if (t.t == nullptr)
        return 0;
    std::string normal, information;
    const int got = escaped_line(normal, &information, char_words, line, tokenizer, t.t, insensitive != 0);
    // out and info are written only for a usable line and keep their old contents otherwise.
    if (got != 1)
        return got;
    memcpy_d_string(out, normal.data(), normal.size());
    if (info != nullptr)
        memcpy_d_string(info, information.data(), information.size());
    return 1;
}

// Reverses the order of the units and keeps each escape readable: "/a\tb/" becomes "/b\ta/", where
// a plain byte reversal would give "t\". The result is as long as the entry, so out needs length +
// 1 bytes for the closing NUL.
void reverse_escaped_entry_fpat(char *out, const char *entry, uint64_t length)
{
    // Units are found reading forwards: the normal entry holds a backslash only in an escape.
    std::vector<std::pair<uint64_t, size_t>> units;
    for (uint64_t i = 0; i < length;) {
        const size_t n = unit_length(entry, length, i);
        units.emplace_back(i, n);
        i += n;
    }
    uint64_t o = 0;
    for (size_t k = units.size(); k > 0; k--) {
        std::memcpy(out + o, entry + units[k - 1].first, units[k - 1].second);
        o += units[k - 1].second;
    }
    out[o] = '\0';
}

namespace {

// Writes the three list files from the input; false on a bad escape or a write error.
bool write_escaped_sources(FILE *in, escaped_sources &s, bool split_info, unsigned char *char_words,
                           bool &special_seen, tokenizer_o *tk, token *t, bool lower)
{
    d_string *line = init_d_string(1024);
    if (line == nullptr)
        return false;
    std::string text, normal, info, back;
    unsigned char marks[256] = {};
    bool ok = true;
    while (ok && d_string_fgets(line, in)) {
        text.assign(get_buff_d_string(line), static_cast<size_t>(last_c_d_string(line)));
        if (text.empty())
            continue;
        const int got = escaped_line(normal, &info, marks, text, tk, t, lower);
        // A bad escape ends the whole build with an error that quotes the line, while a line
        // without a comma is just passed over below.
        if (got < 0) {
            QV_RAISE(QV_ERR_ERROR, "Incorrect escape in the entry line [%s]", text.c_str());
            ok = false;
            break;
        }
        if (got == 0)
            continue;
        // One byte more than the entry, for the NUL that the reversal writes; the resize
        // afterwards takes it off again.
        back.assign(normal.size() + 1, '\0');
        reverse_escaped_entry_fpat(back.data(), normal.data(), normal.size());
        back.resize(normal.size());
        std::fprintf(s.entries.stream(), "%s\n", normal.c_str());
        // For "a\tb,7" the entries file gets "/a/\t/b/". The reversed file gets "/b/\t/a/" when
        // split_info is set, with "/b/\t/a/,7" going to infos; otherwise the line with ",7" goes
        // to the reversed file itself.
        if (split_info) {
            std::fprintf(s.reversed.stream(), "%s\n", back.c_str());
            std::fprintf(s.infos.stream(), "%s,%s\n", back.c_str(), info.c_str());
        } else {
            std::fprintf(s.reversed.stream(), "%s,%s\n", back.c_str(), info.c_str());
        }
    }
    free_d_string(line);
    // special_seen is set here but never cleared, so the caller has to start it at false.
    for (int b = 0; b < 256; b++)
        if (marks[b] != 0) {
            char_words[b] = 1;
            special_seen = true;
        }
    return ok;
}

}  // namespace

// Writes the list files, builds the forward matcher from the entries, then adds a reversed
// automaton built from the reversed entries. The tokenizer is both the tool that cuts the lines
// and a lasting part of the result. Null comes back on any failure, with the table and the
// half-built matcher released on the way.
fpat *build_fpat_with_tokenizer(const char *path, tokenizer_o *tokenizer, int question, int translation,
                                int save_memory, int insensitive)
{
    if (path == nullptr || !can_cut(tokenizer))
        return nullptr;
    // The information gets a file of its own only for a translation without question; in every
    // other case it travels on the reversed lines.
    const bool split_info = translation != 0 && question == 0;
    FILE *in = std::fopen(path, "r");
    if (in == nullptr) {
        pup_throw_exception_format(QV_ERR_ERROR, __FILE__, __LINE__, BUILD_NAME, "Unable to open %s.", path);
        return nullptr;
    }
    file_closer closer{in};
    escaped_sources sources;
    token_holder t(tokenizer);
    if (t.t == nullptr || !sources.entries.make() || !sources.reversed.make() || (split_info && !sources.infos.make()))
        return nullptr;
    // Starts as all zeros and belongs to this function until the matcher takes it near the end, so
    // each return before that has to free it.
    auto *char_words = static_cast<unsigned char *>(qv_alloc0(256));
    if (char_words == nullptr)
        return nullptr;
    bool special_seen = false;
    if (!write_escaped_sources(in, sources, split_info, char_words, special_seen, tokenizer, t.t, insensitive != 0)) {
        qv_free(char_words);
        return nullptr;
    }
    // The streams must be closed before the dictionaries open the same paths, or lines still in
    // the buffers would be missing from them.
    if (!sources.entries.close() || !sources.reversed.close() || !sources.infos.close()) {
        qv_free(char_words);
        return nullptr;
    }
    fso *forward_dictionary = nullptr;
    if (split_info) {
        at_l13 *a = built_dictionary_of_list_fpat(sources.entries.path(), DICT_WORD_ESCAPED, save_memory);
        forward_dictionary = a != nullptr ? at_l13_to_fsobject(a) : nullptr;
        // Without an automaton from the conversion, the dictionary is still held here and has to
        // be released.
        if (forward_dictionary == nullptr)
            free_at_l13(a);
    } else {
        forward_dictionary = dictionary_of_list_fpat(sources.entries.path(), DICT_WORD_ESCAPED);
    }
    fpat *matcher = forward_matcher_of_dictionary_fpat(forward_dictionary, question, insensitive);
    if (matcher == nullptr) {
        qv_free(char_words);
        return nullptr;
    }
    fso *reversed = nullptr;
    if (split_info) {
        reversed = numbered_dictionary_fpat(
            built_dictionary_of_list_fpat(sources.reversed.path(), DICT_WORD_ESCAPED, save_memory));
        // The reversed dictionary comes first because the texts in infos are numbered by its keys.
        if (reversed != nullptr) {
            matcher->info = build_dicnum_from_fs_fpat_info_actual(sources.infos.path(), reversed, 0, insensitive, 1);
            if (matcher->info == nullptr) {
                // Dropping the automaton and clearing the pointer sends this failure through the
                // common exit below, which also removes the matcher.
                rm_fsobject(reversed);
                reversed = nullptr;
            }
        }
    } else {
        // These lines still carry ",information", hence the split at the last separator. That
        // comma is the right one even for an entry with commas, because escaped_line leaves none
        // in the information.
        reversed = reversed_of_dictionary_fpat(dictionary_of_list_fpat(sources.reversed.path(), DICT_WORD_LAST_SEP),
                                               question, insensitive);
    }
    if (reversed == nullptr) {
        qv_free(char_words);
        rm_fpat(matcher, matcher->top.owner);
        return nullptr;
    }
    // The count stands for the use by the matcher, which keeps the pointer from here on.
    reversed->count++;
    matcher->reversed = reversed;
    matcher->case_insensitive = insensitive ? 1 : 0;
    // The table goes to the matcher only if some entry held a special character. Without one it
    // would be all zeros, so it is freed and the matcher's fields stay as they were.
    if (special_seen) {
        matcher->char_words = char_words;
        matcher->char_words_used = 1;
    } else {
        qv_free(char_words);
    }
    // Left until every step that can fail is over, so a failed build does not change the
    // tokenizer's count. No case table is involved, so the tokenizer is set directly and not
    // through attach.
    share_tokenizer(tokenizer);
    matcher->tokenizer = tokenizer;
    return matcher;
}
