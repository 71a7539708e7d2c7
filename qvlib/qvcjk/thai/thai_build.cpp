// thai_build: the Thai dictionary tokenizer builders and the byte-tokenizer wrapper.
#include "qvcjk/thai/thai_build.h"

#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "qvcjk/chinese/build_workdir.h"
#include "qvcjk/chinese/utf8_build_common.h"
#include "qvcjk/chinese_tokenizer/tkzo_wrap.h"
#include "qvcjk/thai/thai_sent_utkzo.h"
#include "qvcjk/thai/thai_utkzo.h"
#include "qvcjk/thai/thai_validator.h"
#include "qvcl/chmap_convert.h"
#include "qvfs/algo/at_l44_wordlist.h"
#include "qvfs/algo/fso_word_query.h"
#include "qvfs/core/fso.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/d_ustring.h"
#include "qvstd/file_cookies.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvuni/u_tokenizer.h"
#include "zade/tsort.h"

namespace {

// Turns word and punctuation lists into a Thai tokenizer file. The UTF-8 builder works through
// files in a working directory: words and cut templates become "entry,lengths" lines, which are
// sorted, numbered and checked before an automaton is made of them. The 16-bit builder writes the
// numbered list directly, since each word's info is its own length. Both gather automata,
// validator and infos in a parts value, which owns them until write_parts moves them into a
// tokenizer; a final release frees whatever was not moved.
const char kModule[] = "qvcjk/thai/thai_utkzo";
const char kFunction[] = "UNKNOWN_FUNCTION_NAME";
constexpr int32_t kUtf8 = 85;
constexpr uint32_t kBlock = 65536;
constexpr uint64_t kSortChunk = 10000000;
// The working files in the order numbered_list fills them: raw entries, sorted entries, numbered
// entries, and the numbered entries that pass the length check. The punctuation list is separate.
const char kTemplName[] = "dic-templ.txt";
const char kSortName[] = "dic-templ-sort.txt";
const char kPreName[] = "pre-dicnum.txt";
const char kNumName[] = "dicnum.txt";
const char kPuncName[] = "punc-uni.txt";

// A macro, so that __LINE__ is the line that raises.
#define THAI_RAISE(code, ...) pup_throw_exception_format((code), kModule, __LINE__, kFunction, __VA_ARGS__)

// The non-empty lines of a stream, trailing CRs removed, cut as the other list builders cut
// theirs; a stream not given reads as empty. A stream that fails to read raises "Unable to
// read %s.\n" with name and leaves read false, so that a partial list never builds.
struct list_lines {
    std::string text;
    size_t offset = 0;
    bool read = true;

    // Reads the whole stream at once, so the file may be closed while lines are still being taken.
    // Callers have to look at read before the first next, since a failed read may leave part of
    // the text behind.
    list_lines(FILE *file, const char *name)
    {
        if (file != nullptr && !read_all_utf8_build(file, text)) {
            THAI_RAISE(QV_ERR_ERROR, "Unable to read %s.\n", name);
            read = false;
        }
    }
    bool next(std::string &line)
    {
        utf8_build_line cut;
        if (next_utf8_build_line(text.data(), text.size(), &offset, &cut) != 1)
            return false;
        line.assign(text, cut.start, cut.length);
        return true;
    }
};

// The 16-bit length of UTF-8 text; 0 when it cannot be converted.
uint32_t length16(d_ustring *scratch, const std::string &text)
{
    // The scratch string is overwritten, so a caller must not keep anything in it across the call.
    if (text.empty() || touni_chmap(scratch, text.data(), text.size(), kUtf8, nullptr) == 0)
        return 0;
    return scratch->length;
}

bool put16(const uint16_t *units, uint32_t n, FILE *file)
{
    for (uint32_t i = 0; i < n; i++)
        if (putunic_local(units[i], file, 0) == D_USTRING_END_OF_STREAM)
            return false;
    return true;
}

bool put16_ascii(const std::string &text, FILE *file)
{
    // Widens each byte to one 16-bit unit, which is right for ASCII only; the callers pass a
    // comma, digits and a line end. The cast to uint8_t keeps the sign of char out of the unit.
    for (char c : text)
        if (putunic_local(static_cast<uint8_t>(c), file, 0) == D_USTRING_END_OF_STREAM)
            return false;
    return true;
}

// The automaton of the 16-bit list in the working directory; null when it cannot be read.
fso *list_automaton(const build_workdir &work, const char *base, uint32_t mode, d_string *path)
{
    // path receives the full name of base, for the message here and for the caller: after this
    // call it no longer names the file it named before.
    FILE *file = open_file_build_workdir(&work, base, path, "rb");
    if (file == nullptr) {
        THAI_RAISE(QV_ERR_ERROR, "I can't open the file %s.\n", get_buff_d_string(path));
        return nullptr;
    }
    fso *f = dicnum_unicode_fso(file, u',', kBlock, mode);
    p_fclose(file);
    return f;
}

// Sum of the "/"-separated lengths of info; -1 when it holds anything else.
int64_t info_sum(const char *info)
{
    // "2/3" gives 5 and a trailing slash is accepted, so "2/" gives 2. A slash at the start or a
    // doubled one puts a non-digit where a number must begin and gives -1.
    int64_t sum = 0;
    const char *p = info;
    while (*p != '\0') {
        if (*p < '0' || *p > '9')
            return -1;
        int64_t v = 0;
        // The bound stops the loop long before v can overflow. Digits left over are then neither a
        // slash nor the end, so the info is rejected.
        while (*p >= '0' && *p <= '9' && v < (int64_t{1} << 40))
            v = v * 10 + (*p++ - '0');
        sum += v;
        if (*p == '/')
            p++;
        else if (*p != '\0')
            return -1;
    }
    return sum;
}

// The record parts a builder fills, released together on failure.
struct parts {
    fso *dictionary = nullptr;
    fso *punctuation = nullptr;
    thai_validator *validator = nullptr;
    d_strings *infos = nullptr;
    int32_t nb_infos = 0;
};

void release(parts &p)
{
    if (p.dictionary != nullptr)
        rm_fsobject(p.dictionary);
    if (p.punctuation != nullptr)
        rm_fsobject(p.punctuation);
    rm_thai_validator(p.validator);
    if (p.infos != nullptr)
        rm_d_strings(p.infos, 0);
    // Clearing the pointers lets a builder call release again after the parts were freed or moved,
    // without freeing anything twice.
    p = parts{};
}

// Writes the tag and the tokenizer made of p (which it then owns) to the opened file.
int write_parts(parts &p, FILE *out)
{
    thai_utkzo *tk = init_thai_utkzo();
    if (tk == nullptr) {
        // The parts are freed on this path too, because the caller has handed them over by
        // calling.
        release(p);
        return 0;
    }
    tk->dictionary = p.dictionary;
    tk->sentences = init_thai_sent_utkzo();
    // Without a sentence part the punctuation automaton has no holder and is freed at once; the
    // write below is then skipped and the result is 0.
    if (tk->sentences != nullptr)
        tk->sentences->punctuation = p.punctuation;
    else if (p.punctuation != nullptr)
        rm_fsobject(p.punctuation);
    tk->validator = p.validator;
    if (p.infos != nullptr) {
        // The new tokenizer may already have an info list, which must go before the builder's list
        // takes its place.
        if (tk->infos != nullptr)
            rm_d_strings(tk->infos, 0);
        tk->infos = p.infos;
    }
    tk->nb_infos = p.nb_infos;
    // From here the tokenizer owns everything, so the caller's later release finds an empty value.
    p = parts{};
    // The tag comes first in the file, and a failed step keeps the later ones from writing.
    const int ok = tk->sentences != nullptr && qv_write_int32_t(out, static_cast<int32_t>(THAI_UTKZO_TAG)) &&
                   write_thai_utkzo(tk, out);
    rm_thai_utkzo(tk, 0);
    return ok ? 1 : 0;
}

// Creates the output file and writes the tokenizer made of p (which it then owns); 1 when
// the whole file was written.
int write_output(parts &p, const char *output_path)
{
    FILE *out = fopen(output_path, "wb");
    if (out == nullptr) {
        THAI_RAISE(QV_ERR_ERROR, "Can't open file: %s\n", output_path);
        // The parts have not been taken yet at this point, so they remain with the caller and its
        // release frees them.
        return 0;
    }
    const int written = write_parts(p, out);
    // Closing flushes what is still buffered, so a failure there counts as a failed write even if
    // every earlier step succeeded. The close happens in both cases.
    return p_fclose(out) == 0 ? written : 0;
}

// Converts the UTF-8 punctuation list into the working directory's 16-bit list and builds
// its automaton; null after the error.
fso *punctuation_of(const build_workdir &work, const char *list, d_string *path)
{
    // A missing punctuation list is an error, unlike a missing word or template list, which leaves
    // the dictionary without those entries.
    FILE *in = list != nullptr ? fopen(list, "rb") : nullptr;
    if (in == nullptr) {
        THAI_RAISE(QV_ERR_ERROR, "I can't open the file %s.\n", list != nullptr ? list : "(none)");
        return nullptr;
    }
    FILE *out = open_file_build_workdir(&work, kPuncName, path, "wb");
    if (out == nullptr) {
        p_fclose(in);
        THAI_RAISE(QV_ERR_ERROR, "I can't open the file %s.\n", get_buff_d_string(path));
        return nullptr;
    }
    d_ustring *u = init_d_ustring(64);
    bool ok = u != nullptr;
    std::string line;
    list_lines lines(in, list);
    ok = ok && lines.read;
    while (ok && lines.next(line)) {
        // Empty lines and lines that cannot be converted are passed over without failing the
        // build.
        if (touni_chmap(u, line.data(), line.size(), kUtf8, nullptr) == 0 || u->length == 0)
            continue;
        ok = put16(u->buff, u->length, out) && putunic_local('\n', out, 0) != D_USTRING_END_OF_STREAM;
    }
    free_d_ustring(u);
    p_fclose(in);
    // The close stands first in the condition so that it runs even after a failure, and it has to
    // come before list_automaton opens the same file for reading.
    if (p_fclose(out) != 0 || !ok)
        return nullptr;
    return list_automaton(work, kPuncName, WORDLIST_PLAIN, path);
}

// Steps up to the checked numbered list "dicnum.txt"; false after the error.
bool numbered_list(const build_workdir &work, const char *word_list, const char *template_list, parts &p,
                   d_string *path)
{
    // On failure p may be partly filled; nothing is freed here, as the caller's release handles
    // it. u serves as conversion scratch throughout.
    d_ustring *u = init_d_ustring(64);
    if (u == nullptr)
        return false;
    bool ok = true;
    std::string line, compound, info;
    FILE *templ = nullptr;
    if (template_list != nullptr) {
        // Template lines give a compound with its cuts marked by slashes. The working file is
        // created only once the list itself could be opened.
        FILE *in = fopen(template_list, "rb");
        templ = in != nullptr ? open_file_build_workdir(&work, kTemplName, path, "wb") : nullptr;
        if (templ == nullptr) {
            if (in != nullptr)
                p_fclose(in);
            THAI_RAISE(QV_ERR_ERROR, "Cannot open template file\n");
            free_d_ustring(u);
            return false;
        }
        list_lines lines(in, template_list);
        ok = lines.read;
        while (ok && lines.next(line)) {
            // A comma separates entry and info in the working files, so an entry containing one
            // could not be read back and is left out.
            if (line.find(',') != std::string::npos)
                continue;
            compound.clear();
            info.clear();
            uint32_t before = 0;
            // Runs one step past the end, so that the end of the line closes the last part like a
            // slash does. For "ab/cde" the compound measures 2 and then 5 units, and the line
            // written is "abcde,2/3". Measuring the growing compound, not each part, makes the
            // lengths add up to the whole.
            for (size_t i = 0; i <= line.size(); i++) {
                if (i < line.size() && line[i] != '/') {
                    compound.push_back(line[i]);
                    continue;
                }
                // A part that adds nothing (an empty one, or one cut inside a character's
                // bytes) is left out: the tokenizer refuses a length of 0 or below, and the
                // length check drops the compound when what is left does not add up.
                const uint32_t now = length16(u, compound);
                if (now <= before)
                    continue;
                if (!info.empty())
                    info.push_back('/');
                info += std::to_string(now - before);
                before = now;
            }
            if (!compound.empty())
                ok = fprintf(templ, "%s,%s\n", compound.c_str(), info.c_str()) > 0;
        }
        p_fclose(in);
    }
    if (ok && word_list != nullptr) {
        FILE *in = fopen(word_list, "rb");
        // Words are appended after the templates when there are any; otherwise the file is created
        // here, and again only if the list could be opened.
        if (templ == nullptr && in != nullptr)
            templ = open_file_build_workdir(&work, kTemplName, path, "wb");
        if (in == nullptr || templ == nullptr) {
            if (in != nullptr)
                p_fclose(in);
            THAI_RAISE(QV_ERR_ERROR, "Cannot open template file\n");
            ok = false;
        } else {
            list_lines lines(in, word_list);
            ok = lines.read;
            while (ok && lines.next(line)) {
                if (line.find(',') != std::string::npos)
                    continue;
                // A plain word is a single part with its full 16-bit length as info. A word that
                // cannot be converted gets 0 here and is passed over when the sorted lines are
                // numbered.
                ok = fprintf(templ, "%s,%u\n", line.c_str(), length16(u, line)) > 0;
            }
            p_fclose(in);
        }
    }
    if (templ == nullptr) {
        // Neither list: an empty dictionary.
        templ = open_file_build_workdir(&work, kTemplName, path, "wb");
        ok = ok && templ != nullptr;
    }
    // The file must be closed, with its data written out, before the sort opens it by name.
    if (templ != nullptr && p_fclose(templ) != 0)
        ok = false;
    if (!ok) {
        free_d_ustring(u);
        return false;
    }

    d_string *sorted = init_d_string(64);
    // Opened and closed at once: this creates the file and puts its full name into sorted, which
    // the sort needs because it works on names.
    FILE *sorted_file = sorted != nullptr ? open_file_build_workdir(&work, kSortName, sorted, "wb") : nullptr;
    if (sorted_file != nullptr)
        p_fclose(sorted_file);
    // path must still name the template file here, so no other file may be opened through it
    // earlier. Lines of one entry share the beginning "entry," and therefore come out next to each
    // other, which lets the loop below compare with the previous line only.
    ok = sorted_file != nullptr && t_sort(get_buff_d_string(path), get_buff_d_string(sorted), TSORT_MODE_BYTES, 0, 1,
                                          kSortChunk) == 0;
    FILE *in = ok ? open_file_build_workdir(&work, kSortName, nullptr, "rb") : nullptr;
    free_d_string(sorted);
    // Opened for writing and reading, since the numbered lines are read back through the same
    // stream for the length check.
    FILE *pre = in != nullptr ? open_file_build_workdir(&work, kPreName, path, "w+b") : nullptr;
    if (in != nullptr && pre == nullptr)
        THAI_RAISE(QV_ERR_ERROR, "can't open working directory");
    ok = pre != nullptr;
    p.infos = init_d_strings(16);
    p.validator = init_thai_validator();
    ok = ok && p.infos != nullptr && p.validator != nullptr;

    // The sorted lines: an entry keeps the info of its first line; equal infos share a number.
    std::unordered_map<std::string, uint32_t> numbers;
    std::string previous, entry;
    bool have_entry = false;
    list_lines sorted_lines(ok ? in : nullptr, kSortName);
    ok = ok && sorted_lines.read;
    while (ok && sorted_lines.next(line)) {
        if (have_entry && line == previous)
            continue;
        const size_t comma = line.find(',');
        if (comma == std::string::npos) {
            THAI_RAISE(QV_ERR_ERROR, "the entry does not contains a ,");
            ok = false;
            break;
        }
        previous = line;
        // Of several infos for one entry the one sorting first is kept: "abcde,2/3" comes before
        // "abcde,5", so the cut version stays. Comparing the sizes as well keeps an entry from
        // being taken for one that merely shares its beginning.
        if (have_entry && line.compare(0, comma, entry) == 0 && entry.size() == comma)
            continue;
        have_entry = true;
        entry.assign(line, 0, comma);
        info.assign(line, comma + 1, std::string::npos);
        // The size is taken before the insertion, so the numbers run 0, 1, 2... and equal the
        // positions in p.infos, to which a new info is appended in the same step. Changing one
        // without the other would make entries point at wrong lengths.
        auto [it, added] = numbers.emplace(info, static_cast<uint32_t>(numbers.size()));
        if (added)
            ok = d_strings_add_str(p.infos, info.c_str()) != 0;
        // An entry that cannot be converted is passed over; its info keeps its number, so the
        // numbers given out later still fit the list.
        if (!ok || touni_chmap(u, entry.data(), entry.size(), kUtf8, nullptr) == 0 || u->length == 0)
            continue;
        add_valid_word_thai_validator(p.validator, u->buff);
        ok = put16(u->buff, u->length, pre) && put16_ascii("," + std::to_string(it->second) + "\n", pre);
    }
    p.nb_infos = static_cast<int32_t>(numbers.size());
    if (in != nullptr)
        p_fclose(in);
    free_d_ustring(u);
    if (pre == nullptr)
        return false;
    // The flush shows write errors before the stream is used for reading; the rewind below then
    // switches it from writing to reading.
    if (!ok || fflush(pre) != 0) {
        p_fclose(pre);
        return false;
    }
    rewind(pre);
    FILE *num = open_file_build_workdir(&work, kNumName, nullptr, "wb");
    if (num == nullptr) {
        p_fclose(pre);
        THAI_RAISE(QV_ERR_ERROR, "can't open working directory");
        return false;
    }
    const int status = check_lengths_thai_build(pre, num, p.infos);
    p_fclose(pre);
    // The checked list is closed before list_automaton reads it by name, and the close comes first
    // in the condition so that it happens whatever the status.
    if (p_fclose(num) != 0 || status == 0)
        return false;
    p.dictionary = list_automaton(work, kNumName, WORDLIST_NUMBERED, path);
    return p.dictionary != nullptr;
}

}  // namespace

// Copies to out the "entry,number" lines whose info lengths add up to the entry's length, one line
// per entry. With info 0 being "2/3", "abcde,0" has its comma at index 5 and passes. A wrong sum
// only warns and drops the line; a missing comma or an unusable number ends the check with 0. Both
// files stay open for the caller.
int check_lengths_thai_build(FILE *in, FILE *out, const d_strings *infos)
{
    d_ustring *line = init_d_ustring(64);
    if (line == nullptr)
        return 0;
    d_string *text = init_d_string(16);
    if (text == nullptr) {
        free_d_ustring(line);
        return 0;
    }
    const uint32_t count = get_nb_strings_d_strings(infos);
    std::unordered_set<std::u16string> written;
    int32_t order = 0;
    int ok = 1;
    while (ok && d_ustring_fgets(line, in, &order)) {
        const uint32_t n = line->length;
        if (n == 0)
            continue;
        const uint16_t *s = line->buff;
        // The index of the first comma is also the entry's length in 16-bit units, which is what
        // the sum is compared with.
        uint32_t comma = 0;
        while (comma < n && s[comma] != u',')
            comma++;
        if (comma == n) {
            THAI_RAISE(QV_ERR_ERROR, "Missing comma\n");
            ok = 0;
            break;
        }
        uint64_t number = 0;
        uint32_t i = comma + 1;
        // Stops once the number exceeds the count, so it cannot overflow. With three infos "4000"
        // stops at 4, digits remain, and the line is refused.
        for (; i < n && s[i] >= u'0' && s[i] <= u'9' && number <= count; i++)
            number = number * 10 + (s[i] - u'0');
        // The number must fill the rest of the line, have at least one digit and lie below the
        // count before it is used to fetch an info.
        const int64_t sum = i == n && i > comma + 1 && number < count ? info_sum(get_at_d_strings(text, infos, static_cast<uint32_t>(number))) : -1;
        if (sum < 0) {
            THAI_RAISE(QV_ERR_ERROR, "Wrong tag\n");
            ok = 0;
            break;
        }
        if (sum != static_cast<int64_t>(comma)) {
            THAI_RAISE(QV_ERR_WARNING, "length mismatch\n");
            continue;
        }
        // Keyed by the entry without its number, so a second line for the same entry is dropped
        // even when its info differs.
        if (!written.emplace(reinterpret_cast<const char16_t *>(s), comma).second)
            continue;
        if (!put16(s, n, out) || putunic_local('\n', out, 0) == D_USTRING_END_OF_STREAM)
            ok = 0;
    }
    free_d_ustring(line);
    free_d_string(text);
    // Flushing here brings out write errors still hidden in the buffer, so 1 means the lines were
    // handed on in full.
    return ok && fflush(out) == 0 ? 1 : 0;
}

int build_utf8_thai_utkzo(const char *output_path, const char *word_list, const char *punctuation_list,
                          const char *template_list, const char *work_dir, const chmap *map)
{
    (void)map;   // UTF-8 converts without a map
    // The dictionary is built before the punctuation, and the working directory closes only after
    // both automata have been made from its files. Both word_list and template_list may be null,
    // which gives an empty dictionary.
    build_workdir work{};
    if (open_build_workdir(&work, work_dir) == 0)
        return 0;
    d_string *path = init_d_string(256);
    parts p;
    bool ok = path != nullptr && numbered_list(work, word_list, template_list, p, path);
    if (ok) {
        p.punctuation = punctuation_of(work, punctuation_list, path);
        ok = p.punctuation != nullptr;
    }
    const int written = ok ? write_output(p, output_path) : 0;
    // Frees what is left after a failure; after a write the parts have already moved and this
    // finds nothing.
    release(p);
    free_d_string(path);
    close_build_workdir(&work);
    return written;
}

int build_thai_utkzo(const char *output_path, const char *word_list, const char *punctuation_list)
{
    if (word_list == nullptr || punctuation_list == nullptr) {
        THAI_RAISE(QV_ERR_ERROR, "punc and dictinoary are requiered to build thai dicitonary");
        return 0;
    }
    // Both lists are opened before any working file is made, so a wrong path fails early and
    // leaves only the first stream to close.
    FILE *words = fopen(word_list, "rb");
    if (words == nullptr) {
        THAI_RAISE(QV_ERR_ERROR, "I can't open the file %s.\n", word_list);
        return 0;
    }
    FILE *marks = fopen(punctuation_list, "rb");
    if (marks == nullptr) {
        p_fclose(words);
        THAI_RAISE(QV_ERR_ERROR, "I can't open the file %s.\n", punctuation_list);
        return 0;
    }
    // Each word gets its own length as its info and marks the validator: without them the
    // tokenizer could not tell where its words end and joined every Thai run into one word.
    build_workdir work{};
    parts p;
    d_ustring *line = init_d_ustring(64);
    p.infos = init_d_strings(16);
    p.validator = init_thai_validator();
    bool ok = line != nullptr && p.infos != nullptr && p.validator != nullptr && open_build_workdir(&work, nullptr);
    FILE *num = ok ? open_file_build_workdir(&work, kNumName, nullptr, "w+b") : nullptr;
    ok = num != nullptr;
    // Maps a length to its info number, so words of equal length share one info: lengths 3, 5, 3
    // get the numbers 0, 1, 0 and the infos "3" and "5". The length check is not needed here,
    // because the info is taken from the word itself.
    std::unordered_map<uint32_t, uint32_t> numbers;
    int32_t order = 0;
    while (ok && d_ustring_fgets(line, words, &order)) {
        const uint32_t n = line->length;
        if (n == 0 || std::char_traits<char16_t>::find(reinterpret_cast<const char16_t *>(line->buff), n, u',') !=
                          nullptr)
            continue;
        auto [it, added] = numbers.emplace(n, static_cast<uint32_t>(numbers.size()));
        if (added)
            ok = d_strings_add_str(p.infos, std::to_string(n).c_str()) != 0;
        add_valid_word_thai_validator(p.validator, line->buff);
        ok = ok && put16(line->buff, n, num) && put16_ascii("," + std::to_string(it->second) + "\n", num);
    }
    p.nb_infos = static_cast<int32_t>(numbers.size());
    p_fclose(words);
    free_d_ustring(line);
    // The list is read back through the stream that wrote it, so it is flushed and rewound first.
    // The punctuation list needs no working copy, as it is already in 16-bit form.
    if (ok && fflush(num) == 0) {
        rewind(num);
        p.dictionary = dicnum_unicode_fso(num, u',', kBlock, WORDLIST_NUMBERED);
        p.punctuation = dicnum_unicode_fso(marks, u',', kBlock, WORDLIST_PLAIN);
        ok = p.dictionary != nullptr && p.punctuation != nullptr;
    } else {
        ok = false;
    }
    if (num != nullptr)
        p_fclose(num);
    p_fclose(marks);
    close_build_workdir(&work);
    const int written = ok ? write_output(p, output_path) : 0;
    release(p);
    return written;
}

int build_thai_tkzo_from_utkzo(const char *output_path, const char *utkzo_path, chmap *map)
{
    // Works from a finished Unicode tokenizer file, so the lists and the working directory play no
    // part here.
    return wrap_u_tokenizer_file_chinese_tkzo(output_path, utkzo_path, map);
}
