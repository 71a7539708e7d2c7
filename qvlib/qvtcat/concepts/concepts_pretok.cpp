// Pretokenized word lists: the configuration rewrite, the list writer with its variants, the
// reverse decoding and the string-mapping matcher builder.
#include "qvtcat/concepts/concepts_pretok.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "qvcl/classifier.h"
#include "qvcl/clmatcher.h"
#include "qvltk/gram_tokenizer.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_string_io.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/staged_file.h"
#include "qvstd/temp_files.h"
#include "qvtkzo/accent_char.h"
#include "qvtkzo/case.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_file.h"
#include "qvtkzo/tokenizer_o.h"
#include "qvuni/case_mapping.h"
#include "qvuni/escape.h"
#include "zade/hash_string.h"

namespace {

// The test in is_regex_classifier_file compares the nine characters without the closing null.
const char kRegexHead[] = "__REGEX__";
// Serves twice in the configuration copy: in the name of the file written and in the CONCEPT= line
// that points to it. Both must use the same suffix, or the line names a file that does not exist.
const char kPretokenized[] = ".pretokenized";
// Sizes both hash tables of untokenize_classifier_stream_concepts, the marked variants and the
// entries already written.
constexpr uint32_t kSeenBuckets = 1237;

bool starts_with(const char *text, const char *prefix)
{
    return strncmp(text, prefix, strlen(prefix)) == 0;
}

// Gives a copy, so the text stays valid when the same scratch string is filled again by the next
// conversion.
std::string text_of(const d_string *s)
{
    return std::string(get_buff_d_string(s), last_c_d_string(s));
}

// A d_string for one scope.
struct scoped_d_string {
    // May be null when the string could not be made, so users test s before the first use.
    d_string *s;
    explicit scoped_d_string(uint64_t room) : s(init_d_string(room)) {}
    ~scoped_d_string() { free_d_string(s); }
    scoped_d_string(const scoped_d_string &) = delete;
    scoped_d_string &operator=(const scoped_d_string &) = delete;
};

// Closes the stream at the end of the scope. Code that must see the result of fclose closes f
// itself and then sets it to null, as build_strmap_concepts does, so that it is not closed twice.
struct scoped_file {
    FILE *f;
    explicit scoped_file(FILE *file) : f(file) {}
    ~scoped_file()
    {
        if (f != nullptr)
            fclose(f);
    }
    scoped_file(const scoped_file &) = delete;
    scoped_file &operator=(const scoped_file &) = delete;
};

// Every byte written and the output in place under its final name.
bool commit(qv_staged_file &out)
{
    // The order matters: place runs only when finish succeeded, so a text cut short by a write
    // error never takes the final name.
    return out.finish() && out.place();
}

// The entry of a word-list line (up to the first ",") and its information (the rest).
void split_line(const char *line, std::string &entry, const char *&info)
{
    // The line "a,b,c" gives the entry "a" and the information "b,c". An entry's own commas are
    // stored as "\c", so the first plain comma is the separator. The entry is a copy, but info
    // points into line and is good only until that buffer is read into again.
    const char *comma = strchr(line, ',');
    entry.assign(line, comma != nullptr ? static_cast<size_t>(comma - line) : strlen(line));
    info = comma != nullptr ? comma + 1 : "";
}

void add_variant(std::vector<std::string> &variants, const std::string &v)
{
    // A linear search keeps the order of insertion, which is the order the variants are written
    // in, and one entry has only a handful of forms.
    if (std::find(variants.begin(), variants.end(), v) == variants.end())
        variants.push_back(v);
}

// text with every byte outside printable ASCII written as the reference format makes it.
std::string with_references(const std::string &text, const char *format)
{
    std::string out;
    char reference[16];
    // The bytes are taken as unsigned so that those above 127 format as positive numbers: byte
    // 0xE9 becomes "&#233;", "&#xe9;" or "&#xE9;" depending on the format. The longest result has
    // six characters, well within the buffer.
    for (const unsigned char c : text) {
        if (c < 32 || c > 126) {
            snprintf(reference, sizeof reference, format, static_cast<unsigned>(c));
            out += reference;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

bool upper_case(d_string *out, const std::string &text, case_semantic *cases, const case_mapping *mapping)
{
    // A loaded case-semantics table decides alone: when its conversion fails, the case mapping is
    // not tried as a second choice.
    if (cases != nullptr && cases->table != nullptr)
        return toupper_all_brute_acc_char_preserve_accents(out, text.c_str(), cases->table) == 1;
    return mapping != nullptr && toupper_all_utf8_char_case_mapping(out, text.c_str(), mapping) == 1;
}

// The forms of one entry the list should also hold, the entry first, each once.
bool variants_of(std::vector<std::string> &variants, const std::string &entry, d_string *work, d_string *escaped,
                 int upper, int accent, int charref, case_semantic *cases, const case_mapping *mapping)
{
    // Each stage works on what the earlier ones left, so the forms multiply. With accent and upper
    // set and a case table, "café" gives "café", "cafe", "CAFÉ" and "CAFE", and charref then
    // treats each of the four. A stage whose table is absent is skipped without failing; false
    // means that a conversion itself failed.
    variants.assign(1, entry);
    if (accent != 0 && cases != nullptr && cases->table != nullptr) {
        if (strip_accents_acc_char(work, entry.c_str(), cases->table) != 1)
            return false;
        if (text_of(work) != entry)
            add_variant(variants, text_of(work));
    }
    if (upper != 0 && ((cases != nullptr && cases->table != nullptr) || mapping != nullptr)) {
        // The count is taken before the loop, so the upper-case forms appended here are not
        // visited again. Access is by index because push_back may move the vector's storage.
        for (size_t i = 0, n = variants.size(); i < n; i++) {
            if (!upper_case(work, variants[i], cases, mapping))
                return false;
            if (text_of(work) != entry)
                add_variant(variants, text_of(work));
        }
    }
    if (charref != 0) {
        for (size_t i = 0, n = variants.size(); i < n; i++) {
            if (add_xml_escaping(variants[i].c_str(), escaped) == nullptr)
                return false;
            // Copied out because escaped is filled again for the next variant, while the three
            // reference forms below all start from this text.
            const std::string xml = text_of(escaped);
            if (xml != entry)
                add_variant(variants, xml);
            // The two hexadecimal formats differ only when the number has a letter digit. Byte
            // 0x80 gives "&#x80;" both times, and add_variant drops the second.
            for (const char *format : {"&#%d;", "&#x%x;", "&#x%X;"}) {
                const std::string referenced = with_references(xml, format);
                if (referenced != xml)
                    add_variant(variants, referenced);
            }
        }
    }
    return true;
}

// The entry with its commas written "\c", as lists store them.
std::string with_escaped_commas(const char *text, uint64_t length)
{
    // Undoes the "\c" to "," step done before tokenizing: "1,000" becomes "1\c000", which
    // split_line no longer cuts in two.
    std::string out;
    for (uint64_t i = 0; i < length; i++) {
        if (text[i] == ',')
            out += "\\c";
        else
            out += text[i];
    }
    return out;
}

// The tokens, token scratch and case tables the configuration lines load as they come.
struct pretok_resources {
    tokenizer_o *tokenizer = nullptr;
    token *t = nullptr;
    case_semantic *cases = nullptr;
    case_mapping *mapping = nullptr;
    // The token goes back before its tokenizer is released, through drop_tokenizer, and the case
    // tables follow. This covers every return of the configuration copy.
    ~pretok_resources()
    {
        drop_tokenizer();
        rm_case_semantic(cases, 0);
        rm_case_mapping(mapping, 0);
    }
    void drop_tokenizer()
    {
        // rmToken_tokenizer_o needs the tokenizer, so this must come before the release below.
        // Both pointers are then cleared because the function runs again for a later TOKENIZER=
        // line and in the destructor.
        if (t != nullptr)
            rmToken_tokenizer_o(tokenizer, t, t->owner);
        rm_tokenizer_o(tokenizer, 0);
        t = nullptr;
        tokenizer = nullptr;
    }
};

// The string mapping of an untokenized entry: each match replaced by its replacement; a
// one-byte replacement that glue marks swallows the white space around the match. False
// when nothing matched.
bool map_entry(std::string &mapped, const std::string &entry, const clmatcher *cm, const unsigned char *glue,
               dl_tab *words, dl_tab *chars, d_string *infos)
{
    // chars receives two numbers for each match, the positions of its first and last byte, the
    // last one included. The replacements arrive in infos in the same order as the matches.
    const uint32_t n = match_string_clmatcher(words, chars, infos, entry.c_str(), 1, cm);
    if (n == 0)
        return false;
    mapped.clear();
    clmatcher_info_cursor info(infos);
    uint64_t from = 0;
    for (uint32_t j = 0; j < n; j++) {
        // Read before the match is checked: the cursor must advance for skipped matches too, or
        // all later replacements would go to the wrong match.
        const std::string replacement = info.next();
        const auto first = static_cast<int64_t>(get_at_dl_tab(chars, 2 * j));
        const auto last = static_cast<int64_t>(get_at_dl_tab(chars, 2 * j + 1));
        // The signed comparison also turns away negative positions. Once it passes, from can be at
        // most entry.size(), which the append after the loop relies on, as std::string throws for
        // a start beyond the end.
        if (first < static_cast<int64_t>(from) || last < first || static_cast<uint64_t>(last) >= entry.size())
            continue;   // out of order or outside the entry: left as it is
        mapped.append(entry, from, static_cast<uint64_t>(first) - from);
        from = static_cast<uint64_t>(last) + 1;
        const bool glued = glue != nullptr && replacement.size() == 1 &&
                           glue[static_cast<unsigned char>(replacement[0])] != 0;
        // With "-" marked in glue and mapped to itself, "a - b" has its match at 2. "a " is copied
        // and trimmed to "a", from moves from 3 over the space to 4, and the result is "a-b".
        if (glued) {
            while (!mapped.empty() && (mapped.back() == ' ' || mapped.back() == '\t'))
                mapped.pop_back();
            while (from < entry.size() && (entry[from] == ' ' || entry[from] == '\t'))
                from++;
        }
        mapped += replacement;
    }
    mapped.append(entry, from, std::string::npos);
    return true;
}

}  // namespace

int is_regex_classifier_file(const char *path)
{
    if (path == nullptr)
        return 0;
    scoped_file in(fopen(path, "r"));
    if (in.f == nullptr)
        return 0;
    char head[sizeof kRegexHead];
    const size_t got = fread(head, 1, sizeof kRegexHead - 1, in.f);
    // A file shorter than the marker gives a smaller count and so 0. The bytes read have no
    // closing null, which is why memcmp is used with an explicit length.
    return got == sizeof kRegexHead - 1 && memcmp(head, kRegexHead, got) == 0 ? 1 : 0;
}

int pretokenize_entry_concepts(d_string *out, const char *variant, tokenizer_o *tokenizer, token *t)
{
    if (out == nullptr || variant == nullptr || tokenizer == nullptr || t == nullptr)
        return 0;
    clear_d_string(out);
    std::string text(variant);
    // Moving at one further steps over the comma just put in, so the search goes on behind it.
    for (size_t at = 0; (at = text.find("\\c", at)) != std::string::npos; at++)
        text.replace(at, 2, ",");
    bool any = false;
    for (token *k = first_token_tokenizer_o(tokenizer, t, text.c_str()); k != nullptr;
         k = next_token_tokenizer_o(tokenizer, t, text.c_str())) {
        // The separator goes before every token but the first, so the result has no closing "/".
        if (any)
            d_string_add_char(out, '/');
        any = true;
        // "/" and "," have a meaning in the stored line, one between tokens and the other before
        // the information. Replacing them inside a token keeps both separators unambiguous.
        for (const char *c = f_token_word(k); *c != '\0'; c++) {
            if (*c == ',')
                fast_strcat_d_string(out, "\\c");
            else if (*c == '/')
                fast_strcat_d_string(out, " s");
            else
                d_string_add_char(out, static_cast<unsigned char>(*c));
        }
    }
    return any ? 1 : 0;
}

int decode_pretokenized_entry_concepts(d_string *out, const char *entry, uint64_t length)
{
    if (out == nullptr)
        return 0;
    clear_d_string(out);
    // The bound is length, not a closing null, since the text usually goes on with ",info". Each
    // look ahead is checked against it for the same reason.
    for (uint64_t i = 0; entry != nullptr && i < length;) {
        if (entry[i] != '/') {
            d_string_add_char(out, static_cast<unsigned char>(entry[i++]));
            continue;
        }
        if (i + 1 >= length) {
            i++;   // a closing "/" separates nothing
            continue;
        }
        const char c = entry[i + 1];
        // These marks lose the separators on both sides: "don/'t" and "don/'/t" both give "don't".
        if (c == '\'' || c == '*' || c == '-') {
            d_string_add_char(out, c);   // joined to the token before, and to the one after
            i += 2;
            if (i < length && entry[i] == '/')
                i++;
        } else if (c == '.' || c == ':' || c == ';') {
            d_string_add_char(out, c);
            // The escaped comma also joins to the left only: "Paris/\c/France" gives "Paris,
            // France".
            i += 2;
        } else if (c == '\\' && i + 2 < length && entry[i + 2] == 'c') {
            d_string_add_char(out, ',');
            i += 3;
        } else {
            d_string_add_char(out, ' ');
            d_string_add_char(out, static_cast<unsigned char>(c));
            i += 2;
        }
    }
    return 1;
}

int pretokenize_classifier_stream_concepts(FILE *out, FILE *in, tokenizer_o *tokenizer, token *t, d_string *line,
                                           d_string *entry_text, d_string *variant, d_string *work,
                                           d_string *escaped, d_string *tokens, int tokenize, int upper_variants,
                                           int accent_variant, int charref_variants, case_semantic *cases,
                                           case_mapping *mapping)
{
    const bool tokenizing = tokenize != 0;
    // The tokenizer and its token are required only when tokenizing; the scratch strings are
    // required in both modes.
    if (out == nullptr || in == nullptr || (tokenizing && (tokenizer == nullptr || t == nullptr)) ||
        line == nullptr || entry_text == nullptr || variant == nullptr || work == nullptr || escaped == nullptr ||
        tokens == nullptr)
        return 0;
    std::vector<std::string> variants;
    std::string entry;
    bool sound = true;
    // The loop ends in the same way at the end of the file and on a read error; the ferror test in
    // the return tells them apart.
    while (sound && d_string_fgets(line, in) == 1) {
        const char *info = nullptr;
        // info points into line, so line must stay untouched until all variants of this entry are
        // written.
        split_line(get_buff_d_string(line), entry, info);
        if (entry.empty())
            continue;   // an empty entry matches nothing
        strcpy_d_string(entry_text, entry.c_str());
        sound = variants_of(variants, entry, work, escaped, upper_variants, accent_variant, charref_variants, cases,
                            mapping);
        for (size_t i = 0; sound && i < variants.size(); i++) {
            strcpy_d_string(variant, variants[i].c_str());
            if (!tokenizing)
                sound = fprintf(out, "%s,%s\n", get_buff_d_string(variant), info) >= 0;
            else if (pretokenize_entry_concepts(tokens, get_buff_d_string(variant), tokenizer, t) == 1)
                sound = fprintf(out, "%s,%s\n", get_buff_d_string(tokens), info) >= 0;
        }
    }
    // The flush brings out write errors still hidden in the buffer before success is reported.
    return sound && ferror(in) == 0 && fflush(out) == 0 && ferror(out) == 0 ? 1 : 0;
}

int pretokenize_concepts_classifier_file(const char *input_path, const char *output_path, tokenizer_o *tokenizer,
                                         token *t, d_string *line, d_string *entry_text, d_string *variant,
                                         d_string *work, d_string *escaped, d_string *tokens, int tokenize,
                                         int upper_variants, int accent_variant, int charref_variants,
                                         case_semantic *cases, case_mapping *mapping)
{
    // Expression lists are refused before the output is opened, because cutting an expression into
    // tokens would change its meaning.
    if (input_path == nullptr || output_path == nullptr || is_regex_classifier_file(input_path) == 1)
        return 0;
    if (tokenize != 0 && (tokenizer == nullptr || t == nullptr))
        return 0;   // nothing to cut with: the list stays as it is
    scoped_file in(fopen(input_path, "r"));
    qv_staged_file out;
    if (in.f == nullptr || !out.open(output_path))
        return 0;
    // The evaluation order is what protects the existing file: commit is reached only when every
    // line has been read and written.
    return pretokenize_classifier_stream_concepts(out.stream(), in.f, tokenizer, t, line, entry_text, variant, work,
                                                  escaped, tokens, tokenize, upper_variants, accent_variant,
                                                  charref_variants, cases, mapping) == 1 &&
                   commit(out)
               ? 1
               : 0;
}

int pretokenize_config_stream_concepts(FILE *out, FILE *in, int tokenize, int upper_variants, int accent_variant,
                                       int charref_variants, int *loaded)
{
    // Set first so that the caller finds a defined value after an early return as well.
    if (loaded != nullptr)
        *loaded = 0;
    if (out == nullptr || in == nullptr)
        return 0;
    pretok_resources r;
    scoped_d_string line(1024), entry(256), variant(256), work(256), escaped(256), tokens(256), list_line(1024);
    if (line.s == nullptr || entry.s == nullptr || variant.s == nullptr || work.s == nullptr ||
        escaped.s == nullptr || tokens.s == nullptr || list_line.s == nullptr)
        return 0;
    bool any = false, sound = true;
    const bool cases_asked = upper_variants != 0 || accent_variant != 0;
    while (sound && d_string_fgets(line.s, in) == 1) {
        const char *text = get_buff_d_string(line.s);
        if (starts_with(text, "TOKENIZER=") && tokenize != 0) {
            // The old pair goes before the new one is loaded. If the load fails, both stay null,
            // and lists named further down are not tokenized: their CONCEPT= lines are copied as
            // they stand. The TOKENIZER= line itself is copied in either case.
            r.drop_tokenizer();
            r.tokenizer = universal_load_tokenizer_o(text + strlen("TOKENIZER="));
            r.t = r.tokenizer != nullptr ? getToken_tokenizer_o(r.tokenizer) : nullptr;
            any = any || r.tokenizer != nullptr;
        } else if (starts_with(text, "CASE_SEMANTIC=") && cases_asked) {
            rm_case_semantic(r.cases, 0);
            // Cleared at once, because the table file may not open and the destructor would then
            // release the old table a second time.
            r.cases = nullptr;
            // A table that does not open is simply not loaded: the copy goes on without it.
            scoped_file table(fopen(text + strlen("CASE_SEMANTIC="), "r"));
            if (table.f != nullptr)
                r.cases = read_from_txt_file_case_semantic(table.f);
            any = any || r.cases != nullptr;
        } else if (starts_with(text, "CASE_MAPPING=") && cases_asked) {
            rm_case_mapping(r.mapping, 0);
            r.mapping = load_case_mapping(text + strlen("CASE_MAPPING="));
            any = any || r.mapping != nullptr;
        } else if (starts_with(text, "CONCEPT=")) {
            // For "CONCEPT=City:CLASSIFIER:city.lst" the kind starts after the first ":", the list
            // is "city.lst", and the line is written with "city.lst.pretokenized" at its end.
            const char *colon = strchr(text, ':');
            if (colon == nullptr)
                continue;   // names no kind: left out
            const char *kind = colon + 1;
            const char *list = starts_with(kind, "CLASSIFIER:")     ? kind + strlen("CLASSIFIER:")
                               : starts_with(kind, "CLASSIFIER/I:") ? kind + strlen("CLASSIFIER/I:")
                                                                    : nullptr;
            if (list != nullptr) {
                const std::string target = std::string(list) + kPretokenized;
                // When this gives 0, for instance for an expression list or a missing file,
                // control falls through to the plain copy below, so the concept keeps its original
                // list.
                if (pretokenize_concepts_classifier_file(list, target.c_str(), r.tokenizer, r.t, list_line.s, entry.s,
                                                         variant.s, work.s, escaped.s, tokens.s, tokenize,
                                                         upper_variants, accent_variant, charref_variants, r.cases,
                                                         r.mapping) == 1) {
                    sound = fprintf(out, "%s%s\n", text, kPretokenized) >= 0;
                    // Skips the plain copy, which would write the concept a second time. A failed
                    // write still ends the loop through sound.
                    continue;
                }
            }
        }
        sound = fprintf(out, "%s\n", text) >= 0;
    }
    if (loaded != nullptr)
        *loaded = any ? 1 : 0;
    return sound && ferror(in) == 0 && fflush(out) == 0 && ferror(out) == 0 ? 1 : 0;
}

int pretokenize_from_config_file_concepts(const char *output_path, const char *input_path, int tokenize,
                                          int upper_variants, int accent_variant, int charref_variants)
{
    if (output_path == nullptr || input_path == nullptr)
        return 0;
    scoped_file in(fopen(input_path, "r"));
    qv_staged_file out;
    if (in.f == nullptr || !out.open(output_path))
        return 0;
    int loaded = 0;
    const int written = pretokenize_config_stream_concepts(out.stream(), in.f, tokenize, upper_variants,
                                                           accent_variant, charref_variants, &loaded);
    // commit comes before the test of loaded, so a configuration that loads no resource still has
    // its copy put in place although the result is 0.
    return written == 1 && commit(out) && loaded == 1 ? 1 : 0;
}

int untokenize_classifier_stream_concepts(FILE *out, FILE *in, const case_semantic *cases, const clmatcher *cm)
{
    if (out == nullptr || in == nullptr)
        return 0;
    // Stays null unless the matcher's tokenizer is a grammar tokenizer, as only that kind has a
    // separator table here. Without it, map_entry leaves the white space around matches alone.
    const unsigned char *glue = nullptr;
    if (cm != nullptr && cm->tokenizer != nullptr && cm->tokenizer->kind == TKZO_GRAMMAR &&
        cm->tokenizer->object != nullptr)
        glue = static_cast<const gram_tokenizer *>(cm->tokenizer->object)->separator;
    scoped_d_string line(1024), decoded(256), work(256), infos(256);
    dl_tab *words = init_dl_tab(16), *chars = init_dl_tab(16);
    hash_string *marked = init_hash_string(kSeenBuckets, 0), *written = init_hash_string(kSeenBuckets, 0);
    // All allocations are checked together, and failure only clears sound, so that control still
    // reaches the releases at the end.
    bool sound = line.s != nullptr && decoded.s != nullptr && work.s != nullptr && infos.s != nullptr &&
                 words != nullptr && chars != nullptr && marked != nullptr && written != nullptr;
    // Leaves the decoded entry in decoded and returns the information, which points into the line
    // and not into a copy.
    auto entry_of = [&](const char *text) {
        const char *comma = strchr(text, ',');
        const uint64_t length = comma != nullptr ? static_cast<uint64_t>(comma - text) : strlen(text);
        decode_pretokenized_entry_concepts(decoded.s, text, length);
        return comma != nullptr ? comma + 1 : "";
    };
    // Expects the converted form in work. It is marked only when it differs from the entry, since
    // otherwise an entry without accents would mark itself and be dropped. A failed conversion is
    // passed on as false.
    auto mark = [&](const std::string &entry, bool made) {
        if (made && text_of(work.s) != entry && !entry.empty())
            return add_elt_hash_string(marked, get_buff_d_string(work.s), 1) != QV_NONE;
        return made;
    };
    // The variants the pretokenizer adds are known by the entry they were made from.
    if (sound && cases != nullptr && cases->table != nullptr) {
        // A whole pass comes first because a variant may stand before the entry it belongs to.
        // With "café", "cafe", "CAFÉ" and "CAFE" in the list, "café" marks the second and third,
        // "cafe" marks the last, and only "café" is left. Any entry equal to such a form of
        // another is dropped, whoever put it there.
        while (sound && d_string_fgets(line.s, in) == 1) {
            entry_of(get_buff_d_string(line.s));
            const std::string entry = text_of(decoded.s);
            sound = mark(entry, strip_accents_acc_char(work.s, entry.c_str(), cases->table) == 1) &&
                    mark(entry, toupper_all_brute_acc_char_preserve_accents(work.s, entry.c_str(), cases->table) == 1);
        }
        // Going back to the start also clears the end-of-file state, without which the second pass
        // would read nothing.
        sound = sound && ferror(in) == 0 && fseek(in, 0, SEEK_SET) == 0;
    }
    std::string mapped;
    // Looks up the plain text, without escaped commas, so both tables must be filled with that
    // form too.
    auto fresh = [&](const std::string &entry) {
        return !entry.empty() && get_info_hash_string(entry.c_str(), marked) == QV_NONE &&
               get_info_hash_string(entry.c_str(), written) == QV_NONE;
    };
    while (sound && d_string_fgets(line.s, in) == 1) {
        const char *info = entry_of(get_buff_d_string(line.s));
        const std::string entry = text_of(decoded.s);
        if (!fresh(entry))
            continue;
        const std::string *chosen = &entry;
        if (cm != nullptr && map_entry(mapped, entry, cm, glue, words, chars, infos.s)) {
            // Checked again after mapping, because different entries can map to one text, or to
            // one that is marked as a variant.
            if (!fresh(mapped))
                continue;
            chosen = &mapped;
        }
        const std::string stored = with_escaped_commas(chosen->data(), chosen->size());
        // Recorded only after the line was written, and under the unescaped text that fresh looks
        // up.
        sound = fprintf(out, "%s,%s\n", stored.c_str(), info) >= 0 &&
                add_elt_hash_string(written, chosen->c_str(), 1) != QV_NONE;
    }
    sound = sound && ferror(in) == 0 && fflush(out) == 0 && ferror(out) == 0;
    // Reached on success and failure alike; an early return above would leak the tables.
    free_hash_string(marked);
    free_hash_string(written);
    free_dl_tab(words);
    free_dl_tab(chars);
    return sound ? 1 : 0;
}

int untokenize_concepts_classifier_file(const char *output_path, const char *input_path,
                                        const char *case_semantic_path, const char *strmap_path)
{
    if (output_path == nullptr || input_path == nullptr || is_regex_classifier_file(input_path) == 1)
        return 0;
    scoped_file in(fopen(input_path, "r"));
    if (in.f == nullptr)
        return 0;
    case_semantic *cases = case_semantic_path != nullptr ? load_from_txt_file_case_semantic(case_semantic_path)
                                                         : nullptr;
    clmatcher *cm = strmap_path != nullptr ? load_clmatcher(strmap_path) : nullptr;
    // Holds the matcher as in use during the call; rm_clmatcher below is the counterpart.
    if (cm != nullptr)
        cm->count++;
    // A table or matcher asked for and not loaded would let variants or unmapped entries
    // through: nothing is written then.
    const bool loaded = (case_semantic_path == nullptr || cases != nullptr) && (strmap_path == nullptr || cm != nullptr);
    qv_staged_file out;
    // The output is opened only once everything asked for has loaded, and commit again comes last.
    const bool done = loaded && out.open(output_path) &&
                      untokenize_classifier_stream_concepts(out.stream(), in.f, cases, cm) == 1 && commit(out);
    rm_clmatcher(cm, 0);
    rm_case_semantic(cases, 0);
    return done ? 1 : 0;
}

clmatcher *build_strmap_concepts(const char *mapping_path, tokenizer_o *tokenizer)
{
    if (mapping_path == nullptr || tokenizer == nullptr)
        return nullptr;
    scoped_file in(fopen(mapping_path, "r"));
    if (in.f == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "%s: cannot open string mapping file\n", mapping_path);
        return nullptr;
    }
    // The work file lives in a private directory, removed with it however the build ends.
    qv_tempdir_holder dir;
    // For "/data/map.txt" the work file is called "map.txt.tmp"; a path without "/" is used whole.
    const char *slash = strrchr(mapping_path, '/');
    const std::string base = std::string(slash != nullptr ? slash + 1 : mapping_path) + ".tmp";
    char *tmp_path = dir.get() != nullptr ? qv_join_temp_path(dir.get(), base.c_str()) : nullptr;
    // O_EXCL makes the open fail if the name already exists, so an existing file is never written
    // over.
    const int file = tmp_path != nullptr ? qv_open_temp_file(tmp_path, O_CREAT | O_EXCL | O_WRONLY, 1) : -1;
    scoped_file tmp(file >= 0 ? fdopen(file, "w") : nullptr);
    if (tmp.f == nullptr) {
        // A valid descriptor with no stream means that fdopen failed. It did not take over the
        // descriptor then, so it has to be closed here.
        if (file >= 0)
            ::close(file);
        QV_RAISE(QV_ERR_ERROR, "%s: cannot open temporary file\n", (std::string(mapping_path) + ".tmp").c_str());
        qv_free(tmp_path);
        return nullptr;
    }
    token *t = getToken_tokenizer_o(tokenizer);
    scoped_d_string line(1024), tokens(256);
    bool sound = t != nullptr && line.s != nullptr && tokens.s != nullptr;
    uint32_t nb_written = 0;
    std::string source;
    while (sound && d_string_fgets(line.s, in.f) == 1) {
        const char *text = get_buff_d_string(line.s);
        const char *comma = strchr(text, ',');
        if (comma == nullptr)
            continue;
        // A copy, because the unescaping below changes its length, while comma must go on pointing
        // at the replacement in the unchanged line.
        source.assign(text, static_cast<size_t>(comma - text));
        clear_d_string(tokens.s);
        for (size_t at = 0; (at = source.find("\\c", at)) != std::string::npos; at++)
            source.replace(at, 2, ",");
        bool any = false;
        for (token *k = first_token_tokenizer_o(tokenizer, t, source.c_str()); k != nullptr;
             k = next_token_tokenizer_o(tokenizer, t, source.c_str())) {
            if (any)
                d_string_add_char(tokens.s, '/');
            any = true;
            const char *word = f_token_word(k);
            const std::string escaped = with_escaped_commas(word, strlen(word));
            fast_strcat_d_string(tokens.s, escaped.c_str());
        }
        if (!any)
            continue;   // a source without tokens would be an empty key
        sound = fprintf(tmp.f, "%s,%s\n", get_buff_d_string(tokens.s), comma + 1) >= 0;
        // A mapping file without usable lines leaves this at 0, and the result is then null
        // without a classifier being built.
        nb_written++;
    }
    if (t != nullptr)
        rmToken_tokenizer_o(tokenizer, t, t->owner);
    // Closed before the classifier reads the file by its name, since lines still in the buffer
    // would be missing from it. A failed close counts as a failed write.
    const bool closed = fclose(tmp.f) == 0;
    tmp.f = nullptr;
    clmatcher *cm = nullptr;
    if (sound && closed && nb_written > 0) {
        // Whole keys: the matcher looks up stretches of outside text, which the thinned keys
        // would take for entries they only resemble.
        classifier *cl = build_classifier_with_exact_strings(tmp_path, '/', ',', 1);
        cm = cl != nullptr ? build_clmatcher(tokenizer, cl, nullptr) : nullptr;
        // Without a matcher to take it over, the classifier still belongs to this function and is
        // released here.
        if (cl != nullptr && cm == nullptr)
            rm_classifier(cl, 0);
    }
    // Runs whether or not the build succeeded, and before tmp_path is freed, as it needs the name.
    remove(tmp_path);
    qv_free(tmp_path);
    return cm;
}
