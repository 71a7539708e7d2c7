// j_conjugate: the forms file reader, the split of word lines and generated lines, and the
// generation of the surface forms of one word; the builder's step runs them over its files.
#include "qvcjk/japanese/j_conjugate.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "qvstd/d_string.h"
#include "qvstd/file_cookies.h"
#include "qvstd/pup_exception.h"

namespace {

// Inflected surface forms are made here from a word list and a table of classes with their
// endings. The forms text is parsed once into a jp_cforms that is only read afterwards; a word
// line is split into views, its class is looked up by name, and its stem is joined with the
// class's endings into output lines. The views point into the line buffer and own nothing, so a
// word's forms have to be generated before the next line is read. Failures travel up as 0 or null,
// and the top step removes an output whose writing failed.
const char kSyntax[] = "Incorrect syntax in the cforms file\n";
const char kCannotOpenForms[] = "%s: cannot open the cforms file\n";
const char kCannotOpenFiles[] = "Cannot open input/output files\n";
const char kCannotRead[] = "Cannot read the input file\n";
const char kCannotWrite[] = "Cannot write the output file\n";
const char kNoMemory[] = "Not enough memory for the cforms file\n";

// Only one argument is passed on to the format, so a message may hold at most one %s.
void raise(uint32_t code, const char *function, int line, const char *format, const char *argument = nullptr)
{
    pup_throw_exception_format(code, JP_CONJ_SOURCE, line, function, format, argument);
}

bool is_one_of(std::string_view name, std::initializer_list<std::string_view> names)
{
    for (std::string_view n : names)
        if (n == name)
            return true;
    return false;
}

// Classes whose stems drop two characters, and those whose "stem" form is the headword.
bool drops_two(std::string_view c)
{
    // AXDA is missing here because stem_length_jp_conj tests it first, for three characters. A
    // class in neither test drops one.
    return is_one_of(c, {"AJAY", "VKI", "VK", "SURU1", "SURU2", "ZURU", "AXBE", "SVM", "SVU", "SVE1", "SVE2", "RU"});
}
bool stem_is_headword(std::string_view c)
{
    // These classes still use the cut stem for their ordinary endings; only the form marked "stem"
    // takes the uncut headword.
    return is_one_of(c, {"AJAY", "AJI", "NONC", "AXNU", "AXDA", "AXSO", "AXBE", "SVM", "SVU", "SVE1", "SVE2", "SVA",
                         "RU"});
}

// The lead byte alone decides, so a caller has to stand on the first byte of a character. When the
// text ends in the middle of a character, the step leads past its end.
size_t euc_char_length(unsigned char lead)
{
    if (lead == 0x8F)
        return 3;
    return lead >= 0x80 ? 2 : 1;
}

// The byte length of text without its last drop characters; 0 when it has no more than that.
size_t without_last_chars(const char *text, size_t length, size_t drop)
{
    size_t chars = 0;
    for (size_t i = 0; i < length; i += euc_char_length(static_cast<unsigned char>(text[i])))
        chars++;
    if (chars <= drop)
        return 0;
    // Characters take one to three bytes, so the cut is counted in characters and walked again
    // from the start. Three two-byte characters with drop 1 give chars 3 and keep 2, and at stops
    // at 4.
    size_t keep = chars - drop, at = 0;
    while (keep-- > 0)
        at += euc_char_length(static_cast<unsigned char>(text[at]));
    // With drop 0 a last character cut short would carry at past the text, so the result is held
    // at length.
    return at < length ? at : length;
}

std::string_view view(const char *p, size_t n) { return {p, n}; }

// Class names are looked up by views into word lines, without a key copy.
struct name_hash {
    using is_transparent = void;
    // A stored std::string is turned into a view on the way in, so keys and looked-up views hash
    // alike. is_transparent works together with std::equal_to<> in the map; without both, find
    // would need a std::string.
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

}  // namespace

// A class number is the position in classes, in file order. A repeated name gets a number of its
// own, but by_name goes on giving the first. The accessors hand out c_str() pointers into these
// strings, which hold until free_jp_cforms because nothing is added after parsing.
struct jp_cforms {
    struct form_class {
        std::string name;
        // Runs in step with tags: endings[k] and tags[k] belong to the same form, so both must
        // grow and shrink together.
        std::vector<std::string> endings;   // the forms met so far
        std::vector<std::string> tags;
        uint32_t nb_forms = 0;              // fixed by the "$" that closes the block
    };
    std::vector<form_class> classes;
    std::unordered_map<std::string, int32_t, name_hash, std::equal_to<>> by_name;   // first class of each name
    // Number of the first class named SURU1, -1 for none; the noun branch of
    // conjugate_jp_word_line takes its forms from here without a look-up by name.
    int32_t suru1 = -1;
};

// ---------------------------------------------------------------- forms file

static jp_cforms *parse_lines(const char *text, size_t size)
{
    jp_cforms *forms = new (std::nothrow) jp_cforms;
    if (forms == nullptr) {
        raise(QV_ERR_MEMORY, "parse_jp_cforms", __LINE__, kNoMemory);
        return nullptr;
    }
    try {
        // Two states: outside a block a line names a class and opens its block; inside, a line is
        // a form or the "$" that closes it.
        bool in_block = false;
        for (size_t at = 0; at < size;) {
            const char *nl = static_cast<const char *>(memchr(text + at, '\n', size - at));
            const size_t end = nl == nullptr ? size : static_cast<size_t>(nl - text);
            std::string_view line(text + at, end - at);
            // When the last line has no line feed, end is size and this goes one past it, which
            // ends the loop.
            at = end + 1;
            if (!line.empty() && line.back() == '\r')
                line.remove_suffix(1);
            if (line.empty())
                continue;
            if (in_block) {
                // Only the first character counts, so whatever follows the "$" on the line is
                // ignored.
                if (line[0] == '$') {
                    jp_cforms::form_class &c = forms->classes.back();
                    c.nb_forms = static_cast<uint32_t>(c.endings.size());
                    in_block = false;
                    continue;
                }
                // "x,ku;T1" gives the ending "ku" and the tag "T1". The text before the first
                // comma is not kept, later semicolons stay in the tag, and a line lacking either
                // separator is passed over without an error.
                const size_t comma = line.find(',');
                if (comma == std::string_view::npos)
                    continue;
                const size_t semicolon = line.find(';', comma + 1);
                if (semicolon == std::string_view::npos)
                    continue;
                jp_cforms::form_class &c = forms->classes.back();
                c.endings.emplace_back(line.substr(comma + 1, semicolon - comma - 1));
                c.tags.emplace_back(line.substr(semicolon + 1));
                continue;
            }
            // A stray line between blocks fails the whole parse, unlike a malformed form line
            // inside a block: taken as a name, it would open a block and swallow the lines after
            // it.
            if (line[0] < 'A' || line[0] > 'Z') {
                raise(QV_ERR_ERROR, "parse_jp_cforms", __LINE__, kSyntax);
                delete forms;
                return nullptr;
            }
            const int32_t number = static_cast<int32_t>(forms->classes.size());
            forms->classes.emplace_back();
            // The whole line is the name, blanks included, so a trailing blank makes a class that
            // a look-up by the bare name does not find.
            forms->classes.back().name.assign(line);
            // emplace leaves an existing key as it is, which is how the first class of a name
            // keeps it.
            forms->by_name.emplace(std::string(line), number);
            if (line == "SURU1" && forms->suru1 < 0)
                forms->suru1 = number;
            in_block = true;
        }
        // Ending tables hold only what a "$" fixed; drop the forms of an unclosed block.
        for (jp_cforms::form_class &c : forms->classes) {
            c.endings.resize(c.nb_forms);
            c.tags.resize(c.nb_forms);
        }
    } catch (const std::bad_alloc &) {
        raise(QV_ERR_MEMORY, "parse_jp_cforms", __LINE__, kNoMemory);
        delete forms;
        return nullptr;
    }
    return forms;
}

jp_cforms *parse_jp_cforms(const char *text, size_t size)
{
    // Null with size 0 is accepted and gives forms without classes.
    if (text == nullptr && size != 0)
        return nullptr;
    return parse_lines(text, size);
}

jp_cforms *read_jp_cforms(FILE *file)
{
    std::string all;
    try {
        char buffer[1 << 14];
        for (size_t n; (n = fread(buffer, 1, sizeof buffer, file)) > 0;)
            all.append(buffer, n);
    } catch (const std::bad_alloc &) {
        raise(QV_ERR_MEMORY, "read_jp_cforms", __LINE__, kNoMemory);
        return nullptr;
    }
    // fread returns 0 both at the end and on an error. Without this test the part read before an
    // error would be parsed as a whole file.
    if (ferror(file)) {
        raise(QV_ERR_ERROR, "read_jp_cforms", __LINE__, kCannotRead);
        return nullptr;
    }
    return parse_lines(all.data(), all.size());
}

jp_cforms *load_jp_cforms(const char *path)
{
    FILE *file = path == nullptr ? nullptr : fopen(path, "rb");
    if (file == nullptr) {
        raise(QV_ERR_ERROR, "load_jp_cforms", __LINE__, kCannotOpenForms, path == nullptr ? "(null)" : path);
        return nullptr;
    }
    jp_cforms *forms = read_jp_cforms(file);
    // The forms hold copies of their strings, so the file can go whether or not the parse
    // succeeded.
    p_fclose(file);
    return forms;
}

void free_jp_cforms(jp_cforms *forms) { delete forms; }

uint32_t nb_classes_jp_cforms(const jp_cforms *forms)
{
    // Null counts as 0 classes. The accessors by number rely on it: no unsigned cls is below 0, so
    // their range test covers null forms as well.
    return forms == nullptr ? 0 : static_cast<uint32_t>(forms->classes.size());
}

const char *name_jp_cforms(const jp_cforms *forms, uint32_t cls)
{
    return cls < nb_classes_jp_cforms(forms) ? forms->classes[cls].name.c_str() : nullptr;
}

int32_t find_class_jp_cforms(const jp_cforms *forms, const char *name, size_t length)
{
    if (forms == nullptr || name == nullptr)
        return -1;
    const auto at = forms->by_name.find(std::string_view(name, length));
    return at == forms->by_name.end() ? -1 : at->second;
}

uint32_t nb_forms_jp_cforms(const jp_cforms *forms, uint32_t cls)
{
    return cls < nb_classes_jp_cforms(forms) ? forms->classes[cls].nb_forms : 0;
}

const char *ending_jp_cforms(const jp_cforms *forms, uint32_t cls, uint32_t form)
{
    // One test guards both indices: an unknown class has 0 forms, so the vectors are reached only
    // when cls and form are both in range.
    return form < nb_forms_jp_cforms(forms, cls) ? forms->classes[cls].endings[form].c_str() : nullptr;
}

const char *tag_jp_cforms(const jp_cforms *forms, uint32_t cls, uint32_t form)
{
    return form < nb_forms_jp_cforms(forms, cls) ? forms->classes[cls].tags[form].c_str() : nullptr;
}

int32_t suru1_jp_cforms(const jp_cforms *forms) { return forms == nullptr ? -1 : forms->suru1; }

// ---------------------------------------------------------------- line forms

static size_t strip_line_end(const char *line, size_t length)
{
    // Takes off one line feed and then one carriage return, in that order: "ab\r\n" goes from 4 to
    // 2, while "ab\n\n" keeps its first line feed.
    if (length > 0 && line[length - 1] == '\n')
        length--;
    if (length > 0 && line[length - 1] == '\r')
        length--;
    return length;
}

// "kaku, kaku; V:VK x" splits into headword "kaku", base "kaku", pos "V", class "VK" and rest "
// x". Each separator is searched for after the one before it, so their order is fixed. A comment
// line, an empty line or one missing a separator gives 0 and leaves word as it was.
int split_jp_word_line(jp_word_line *word, const char *line, size_t length)
{
    if (word == nullptr || line == nullptr)
        return 0;
    length = strip_line_end(line, length);
    const std::string_view s(line, length);
    if (s.empty() || s[0] == '#')
        return 0;
    const size_t comma = s.find(", ");
    if (comma == std::string_view::npos)
        return 0;
    const size_t semicolon = s.find("; ", comma + 2);
    if (semicolon == std::string_view::npos)
        return 0;
    const size_t colon = s.find(':', semicolon + 2);
    if (colon == std::string_view::npos)
        return 0;
    // The rest keeps its leading space. In "a, b; NV: pat" the space follows the colon directly,
    // so the class is empty and the rest is " pat", the case conjugate_jp_word_line tests for.
    // Without a space the class runs to the end of the line and the rest is empty.
    size_t space = s.find(' ', colon + 1);
    if (space == std::string_view::npos)
        space = length;
    *word = {line, comma, line + comma + 2, semicolon - comma - 2, line + semicolon + 2, colon - semicolon - 2,
             line + colon + 1, space - colon - 1, line + space, length - space};
    return 1;
}

size_t stem_length_jp_conj(const char *cclass, size_t cclass_length, const char *headword, size_t length)
{
    // A null class counts as an empty name and so falls to the one-character rule.
    const std::string_view c(cclass == nullptr ? "" : cclass, cclass == nullptr ? 0 : cclass_length);
    if (headword == nullptr)
        return 0;
    // The length limits are in bytes, the drops in characters. A headword of three two-byte
    // characters keeps 0 bytes under AXDA, 2 under VK and 4 under a class in neither test. One too
    // short for its own rule falls through to the next: AXDA with 4 bytes drops one character and
    // keeps 2.
    if (c == "AXDA" && length > 5)
        return without_last_chars(headword, length, 3);
    if (drops_two(c) && length > 3)
        return without_last_chars(headword, length, 2);
    return length > 1 ? without_last_chars(headword, length, 1) : 0;
}

// Takes apart what form_line puts together. Unlike in a word line, a space must follow the colon
// here, and lines beginning with "#" are not set aside.
int split_jp_form_line(jp_form_line *line, const char *text, size_t length)
{
    if (line == nullptr || text == nullptr)
        return 0;
    length = strip_line_end(text, length);
    const std::string_view s(text, length);
    const size_t comma = s.find(", ");
    if (comma == std::string_view::npos)
        return 0;
    const size_t semicolon = s.find("; ", comma + 2);
    if (semicolon == std::string_view::npos)
        return 0;
    const size_t colon = s.find(": ", semicolon + 2);
    if (colon == std::string_view::npos)
        return 0;
    // The first bar ends the pos; further bars stay in the tag.
    const size_t bar = s.find('|', colon + 2);
    if (bar == std::string_view::npos)
        return 0;
    *line = {text, comma, text + comma + 2, semicolon - comma - 2, text + semicolon + 2, colon - semicolon - 2,
             text + colon + 2, bar - colon - 2, text + bar + 1, length - bar - 1};
    return 1;
}

// ---------------------------------------------------------------- generation

namespace {

// Appends pieces to a d_string; remembers a failed growth so that callers check once.
struct line_sink {
    d_string *out;
    bool ok = true;
    line_sink &operator<<(std::string_view piece)
    {
        // After a failed growth the later pieces are dropped too, so out is left with a cut line
        // and ok tells the caller to give up.
        if (ok && !piece.empty() && memcat_d_string(out, piece.data(), piece.size()) == 0)
            ok = false;
        return *this;
    }
};

// "surface, base; word_base: pos|tag\n", the surface given as two pieces.
void form_line(line_sink &sink, std::string_view s1, std::string_view s2, std::string_view base1,
               std::string_view base2, std::string_view word_base, std::string_view pos, std::string_view tag)
{
    // The two pieces of the surface, and those of the base, are joined without a gap: "ka" and
    // "ku" give "kaku". A caller with one piece passes {} for the other.
    sink << s1 << s2 << ", " << base1 << base2 << "; " << word_base << ": " << pos << "|" << tag << "\n";
}

}  // namespace

// Lines are appended to what out already holds, so the caller empties it between words. A word
// that yields no lines still returns 1; 0 is kept for null arguments and failed growth.
int conjugate_jp_word_line(d_string *out, const jp_word_line *word, const jp_cforms *forms, int suru)
{
    if (out == nullptr || word == nullptr || forms == nullptr)
        return 0;
    line_sink sink{out};
    const std::string_view a = view(word->headword, word->headword_length);
    const std::string_view b = view(word->base, word->base_length);
    const std::string_view c = view(word->pos, word->pos_length);
    const std::string_view d = view(word->cclass, word->cclass_length);
    const std::string_view rest = view(word->rest, word->rest_length);
    if (d.empty()) {
        // Of the words without a class, only those whose rest begins with " pat" get lines.
        if (rest.substr(0, 4) != " pat")
            return 1;
        const bool nv = c == "NV";
        if (!nv && c != "VSN") {
            form_line(sink, a, {}, b, {}, b, c, "ROOT");
            return sink.ok ? 1 : 0;
        }
        if (nv)
            form_line(sink, a, {}, b, {}, b, c, "ROOT");
        // Without a SURU1 class the nouns get their own line only, not some other class's forms.
        const int32_t s = forms->suru1;
        // With suru 0 the base in the line is the word followed by JP_CONJ_SURU, otherwise the
        // bare word. The word base after the semicolon is the bare word in both cases.
        const std::string_view suru_tail = suru == 0 ? std::string_view(JP_CONJ_SURU) : std::string_view();
        // The count of 0 also keeps the loop from indexing classes with -1.
        const uint32_t n = s < 0 ? 0 : forms->classes[static_cast<size_t>(s)].nb_forms;
        for (uint32_t f = 0; f < n; f++) {
            const std::string &ending = forms->classes[static_cast<size_t>(s)].endings[f];
            const std::string &tag = forms->classes[static_cast<size_t>(s)].tags[f];
            // The ending must equal "stem" here, while the class branch below looks for it
            // anywhere in the ending. The form stands for the bare noun: NV gets that line, VSN
            // does not.
            if (ending == "stem") {
                if (nv)
                    form_line(sink, a, {}, b, suru_tail, b, "VSN", tag);
                continue;
            }
            form_line(sink, a, ending, b, suru_tail, b, "VSN", tag);
        }
        return sink.ok ? 1 : 0;
    }
    const int32_t cls = find_class_jp_cforms(forms, d.data(), d.size());
    // A class the forms file does not have passes the word over as a success, so that one such
    // word does not stop the whole list.
    if (cls < 0)
        return 1;
    // The stem length is in bytes and never above the headword's. When it is 0 the surface is the
    // ending alone.
    const std::string_view stem = a.substr(0, stem_length_jp_conj(d.data(), d.size(), a.data(), a.size()));
    const jp_cforms::form_class &fc = forms->classes[static_cast<size_t>(cls)];
    for (uint32_t f = 0; f < fc.nb_forms; f++) {
        const std::string &ending = fc.endings[f];
        // An ending containing "stem" is a marker, not text to append. It gives the whole
        // headword, the cut stem, or for NODA no line at all.
        if (ending.find("stem") == std::string::npos)
            form_line(sink, stem, ending, b, {}, b, c, fc.tags[f]);
        else if (stem_is_headword(d))
            form_line(sink, a, {}, b, {}, b, c, fc.tags[f]);
        else if (d != "NODA")
            form_line(sink, stem, {}, b, {}, b, c, fc.tags[f]);
    }
    // These classes get one more line, a noun (NC) built on the cut stem. AJI takes the cut stem
    // here too, although its "stem" form is the headword.
    if (d == "AJA" || d == "AJI")
        form_line(sink, stem, JP_CONJ_SA, b, {}, b, "NC", "AJG");
    else if (d == "AJAY")
        form_line(sink, stem, JP_CONJ_YOSA, b, {}, b, "NC", "AJG");
    return sink.ok ? 1 : 0;
}

int write_jp_conjugated_forms(FILE *out, FILE *in, const jp_cforms *forms, int suru)
{
    if (out == nullptr || in == nullptr || forms == nullptr)
        return 0;
    d_string *lines = init_d_string(4096);
    if (lines == nullptr)
        return 0;
    // getline allocates this buffer and may move it as it grows. One buffer serves the whole
    // input, and it has to go back through free().
    char *line = nullptr;
    size_t room = 0;
    int ok = 1;
    for (ssize_t n; ok && (n = getline(&line, &room, in)) >= 0;) {
        jp_word_line word;
        // Comments and lines that do not split are left out of the output without an error.
        if (split_jp_word_line(&word, line, static_cast<size_t>(n)) == 0)
            continue;
        // The generator appends, so without this reset each word would write the forms of all
        // earlier words again.
        set_last_char_pos_d_string(lines, 0);
        if (conjugate_jp_word_line(lines, &word, forms, suru) == 0) {
            ok = 0;
            break;
        }
        const size_t length = last_c_d_string(lines);
        if (length > 0 && fwrite(get_buff_d_string(lines), 1, length, out) != length) {
            raise(QV_ERR_ERROR, "write_jp_conjugated_forms", __LINE__, kCannotWrite);
            ok = 0;
        }
    }
    free(line);
    free_d_string(lines);
    // getline also stops short when its buffer cannot grow; only the end of the file is a whole list.
    if (ok && (ferror(in) || !feof(in))) {
        raise(QV_ERR_ERROR, "write_jp_conjugated_forms", __LINE__, kCannotRead);
        ok = 0;
    }
    // Small writes may sit in the stream's buffer, so a full disk can show only at the flush.
    if (ok && fflush(out) != 0) {
        raise(QV_ERR_ERROR, "write_jp_conjugated_forms", __LINE__, kCannotWrite);
        ok = 0;
    }
    return ok;
}

int mkconjnv_japanese_utkzo(const char *output, const char *input, const char *forms_file, const char *work_dir,
                            int suru)
{
    (void)work_dir;   // the builder names both files inside it already
    // The forms are loaded before the output is opened, since opening empties it: a bad forms file
    // leaves an earlier output as it was.
    jp_cforms *forms = load_jp_cforms(forms_file);
    if (forms == nullptr)
        return 0;
    // Opened ahead of the output for the same reason: when the input is missing, out_fd stays -1
    // and nothing is truncated.
    FILE *in = input == nullptr ? nullptr : fopen(input, "rb");
    // The output may lie in a directory others can write to: never write through a link there.
    const int out_fd = in == nullptr || output == nullptr
                           ? -1
                           : open(output, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    FILE *out = out_fd < 0 ? nullptr : fdopen(out_fd, "wb");
    // A successful fdopen takes the descriptor over, and closing the stream closes it. When fdopen
    // fails the descriptor still belongs to this function.
    if (out == nullptr && out_fd >= 0)
        close(out_fd);
    // out is null in this branch whichever open failed, because the output is not tried without an
    // input; only in can be left to close.
    if (in == nullptr || out == nullptr) {
        raise(QV_ERR_ERROR, "mkconjnv_japanese_utkzo", __LINE__, kCannotOpenFiles);
        if (in != nullptr)
            p_fclose(in);
        free_jp_cforms(forms);
        return 0;
    }
    int ok = write_jp_conjugated_forms(out, in, forms, suru);
    p_fclose(in);
    // The close comes first in the condition so that it runs even after a failed write, while
    // testing ok keeps a second error from being raised on top of the first.
    if (p_fclose(out) != 0 && ok) {
        raise(QV_ERR_ERROR, "mkconjnv_japanese_utkzo", __LINE__, kCannotWrite);
        ok = 0;
    }
    if (ok == 0)
        unlink(output);   // a cut list must not pass for the whole one
    free_jp_cforms(forms);
    return ok;
}
