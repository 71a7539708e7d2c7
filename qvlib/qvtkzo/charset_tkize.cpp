// The character-set tokenizer: construction from class texts and files, the byte and UTF-8
// searches, the body, the tokenizer object's slots and the memory image.
#include "qvtkzo/charset_tkize.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "qvfs/repr/at_dir_13.h"
#include "qvfs/repr/at_dir_13_fso.h"
#include "qvfs/repr/at_l13.h"
#include "qvfs/algo/at_l13_minimise.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/fso_file.h"
#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/common_options.h"
#include "qvstd/d_string.h"
#include "qvstd/mem_image.h"
#include "qvstd/plmr.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvtkzo/regset.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_o.h"

// Cuts text into tokens by a 256-entry byte table or, when one was built from a character file, by
// an automaton of listed UTF-8 characters. Constructors fill one of the two in a charset_tkize;
// first and next calls meet in search, which picks the automaton if there is one and the table
// otherwise. The token is the whole state of a scan: a next call goes on just after the end
// recorded in it, so it must still hold the previous token of the same text. The same object can
// be written to a stream and read back, wrapped as a tokenizer_o through a slot table, or laid out
// as a memory image. Headers made over an image carry owner -1 and borrow their table from it.
static const char unable_to_open[] = "Unable to open %s.";
static const char no_image[] = "A UTF-8 character-set tokenizer has no memory image.";
constexpr int CHARSET_UTF8_FIRST_ROOM = 1000;   // states of the automaton a UTF-8 file starts with

// ---------------------------------------------------------------------------------------
// Construction.

charset_tkize *init_charset_tkize()
{
    // Zeroed memory gives a use count of 0, owner 0 and no automaton, so a fresh object is
    // released by a single rm_charset_tkize and is searched through its table.
    auto *cs = static_cast<charset_tkize *>(qv_alloc0(sizeof(charset_tkize)));
    if (cs == nullptr)
        return nullptr;   // memory error already raised
    // All zero means that no byte below 128 belongs to a token until a constructor sets its entry.
    cs->table = static_cast<unsigned char *>(qv_alloc0(256));
    if (cs->table == nullptr) {
        qv_free(cs);
        return nullptr;
    }
    cs->has_table = 1;
    return cs;
}

charset_tkize *init_from_regset_charset_tkize(const char *class_text)
{
    charset_tkize *cs = init_charset_tkize();
    if (cs != nullptr)
        set_tab_regset(cs->table, class_text);
    return cs;
}

// Builds no automaton in spite of its name: UTF-8 text goes through byte_search, with ASCII
// letters, ASCII digits and every byte from 128 up as token bytes. For that reason the result can
// also be imaged, unlike the one built from a UTF-8 character file.
charset_tkize *create_utf8_charset_tkize()
{
    charset_tkize *cs = init_charset_tkize();
    if (cs == nullptr)
        return nullptr;
    for (unsigned b = 0; b < 256; b++)
        if (b >= 128 || (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9'))
            cs->table[b] = 1;
    return cs;
}

namespace {

// Lines of a text file with their ends cut at the first CR or LF, as the files are read.
class line_file {
public:
    // A failed open is kept as a null file; ok() must be asked before next(), which hands the file
    // to getline.
    explicit line_file(const char *path) : file_(fopen(path, "rb")) {}
    ~line_file()
    {
        if (file_ != nullptr)
            fclose(file_);
        free(line_);
    }
    line_file(const line_file &) = delete;
    line_file &operator=(const line_file &) = delete;
    bool ok() const { return file_ != nullptr; }
    // The next line and its length (up to the cut), false at the end.
    bool next(const char **line, size_t *length)
    {
        // getline may move the buffer when a longer line comes, so the pointer given out holds
        // just until the following call or the end of this object.
        const ssize_t n = getline(&line_, &capacity_, file_);
        if (n < 0)
            return false;
        size_t cut = 0;
        // A line "ab\r\n" is cut at 2, and one holding a line end alone gives length 0. A last
        // line without a line end is kept whole.
        while (cut < static_cast<size_t>(n) && line_[cut] != '\r' && line_[cut] != '\n')
            cut++;
        line_[cut] = '\0';
        *line = line_;
        *length = cut;
        // Counted for empty lines and comments too, so the number in a warning matches the line in
        // the file, starting from 1.
        number_++;
        return true;
    }
    int number() const { return number_; }

private:
    FILE *file_;
    char *line_ = nullptr;
    size_t capacity_ = 0;
    int number_ = 0;
};

}  // namespace

// Reads a class file whose first line is a heading: it is consumed in either case and never names
// a byte. With NOTALPHA in it the table starts full and the lines below take bytes out; otherwise
// it starts empty and they put bytes in.
charset_tkize *init_from_file_charset_tkize(const char *path)
{
    line_file lines(path);
    if (!lines.ok()) {
        QV_RAISE(QV_ERR_ERROR, unable_to_open, path);
        return nullptr;
    }
    charset_tkize *cs = init_charset_tkize();
    if (cs == nullptr)
        return nullptr;
    const char *line = nullptr;
    size_t length = 0;
    // The value a listed byte receives: 1 makes it a token byte, 0 (after NOTALPHA) a separator.
    unsigned char listed = 1;
    if (lines.next(&line, &length) && strstr(line, "NOTALPHA") != nullptr) {
        memset(cs->table, 1, 256);
        listed = 0;
    }
    while (lines.next(&line, &length)) {
        if (length == 0)
            continue;
        unsigned byte = static_cast<unsigned char>(line[0]);
        // "&65" names byte 65, the letter A, while "&" followed by anything but a digit names the
        // ampersand itself. The digit test reads line[1] without a length check because the line
        // has a NUL after its last byte.
        if (line[0] == '&' && line[1] >= '0' && line[1] <= '9') {
            const unsigned long code = strtoul(line + 1, nullptr, 10);
            // "&300" is passed over here rather than being cut down to a byte; a number too large
            // for strtoul comes back as its maximum and goes the same way.
            if (code > 255)
                continue;   // names no byte
            byte = static_cast<unsigned>(code);
        }
        cs->table[byte] = listed;
    }
    return cs;
}

// The plain form of a class file: the first byte of each line that is not empty becomes a token
// byte, from the first line on, with no heading and no "&" codes. The rest of a line is ignored.
charset_tkize *init_from_fcharset_tkize(const char *path)
{
    line_file lines(path);
    if (!lines.ok()) {
        QV_RAISE(QV_ERR_ERROR, unable_to_open, path);
        return nullptr;
    }
    charset_tkize *cs = init_charset_tkize();
    if (cs == nullptr)
        return nullptr;
    const char *line = nullptr;
    size_t length = 0;
    while (lines.next(&line, &length))
        if (length != 0)
            cs->table[static_cast<unsigned char>(line[0])] = 1;
    return cs;
}

// The bytes of "hex hex ..." (single spaces), each 1 to 255, into bytes; false otherwise.
static bool read_hex_character(const char *text, size_t length, std::string *bytes)
{
    bytes->clear();
    size_t i = 0;
    while (i < length) {
        size_t j = i;
        unsigned value = 0;
        // Eight hex digits are the most a 32-bit value holds, so it cannot wrap round to a small
        // number. "000000e9" is still 233; a ninth digit is left at j and fails the test for a
        // space.
        while (j < length && j - i < 8) {
            const char c = text[j];
            unsigned digit = 0;
            if (c >= '0' && c <= '9')
                digit = static_cast<unsigned>(c - '0');
            else if (c >= 'a' && c <= 'f')
                digit = static_cast<unsigned>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                digit = static_cast<unsigned>(c - 'A' + 10);
            else
                break;
            value = value * 16 + digit;
            j++;
        }
        // Zero is refused because the bytes are later passed on as a C string, which a zero would
        // cut short.
        if (j == i || value == 0 || value > 255)
            return false;
        bytes->push_back(static_cast<char>(value));
        if (j == length)
            break;
        if (text[j] != ' ' || j + 1 == length)
            return false;
        i = j + 1;
    }
    return !bytes->empty();
}

// Each line is a character in hex, a comma and a flag: "e2 80 93,0" lists a separator, and any
// flag other than 0 a character that is a token by itself. Malformed lines give a warning and are
// skipped. The paths are built as a tree from state 0, minimised, then converted to the
// direct-access form that utf8_walk steps in place.
charset_tkize *init_from_file_charset_utf8_tkize(const char *path)
{
    line_file lines(path);
    if (!lines.ok()) {
        QV_RAISE(QV_ERR_ERROR, unable_to_open, path);
        return nullptr;
    }
    charset_tkize *cs = init_charset_tkize();
    if (cs == nullptr)
        return nullptr;
    at_l13 *a = init_at_l13(CHARSET_UTF8_FIRST_ROOM);
    // State 0 has to exist before the loop, since every path starts from it.
    if (a == nullptr || add_state_atl13(a) == 0) {
        free_at_l13(a);
        rm_charset_tkize(cs, 0);
        return nullptr;
    }
    const char *line = nullptr;
    size_t length = 0;
    std::string bytes;
    std::map<std::string, uint32_t> listed;   // each character with the type its path keeps
    while (lines.next(&line, &length)) {
        if (length == 0 || line[0] == '#')
            continue;
        const char *comma = strrchr(line, ',');
        if (comma == nullptr)
            continue;
        char *flag_end = nullptr;
        // strtol reports a number out of range through errno alone and leaves it untouched on
        // success, so an old value has to be cleared first or a good line would be skipped.
        errno = 0;
        const long flag = strtol(comma + 1, &flag_end, 10);
        if (!read_hex_character(line, static_cast<size_t>(comma - line), &bytes) || flag_end == comma + 1 ||
            errno != 0) {
            QV_RAISE(QV_ERR_WARNING, "%s: line %d does not name a character; skipped.", path, lines.number());
            continue;
        }
        const auto type = static_cast<uint32_t>(flag != 0 ? CHARSET_UTF8_TOKEN : CHARSET_UTF8_SEPARATOR);
        // emplace leaves an existing entry alone, so for a character listed twice with different
        // flags the map agrees with the automaton in the check below.
        listed.emplace(bytes, type);   // a path keeps its first type
        add_path_tree_atl13(a, 0, bytes.c_str(), type);
    }
    gmnm_atl13(a, GMNM_ATL13_REDUCE, nullptr, nullptr);
    at_dir_13 *dir = at_l13_to_at_dir_13(a, nullptr, 0);
    free_at_l13(a);
    // The builders raise a refused allocation and go on; an automaton that lost a path
    // would cut silently wrong, so it is checked against the list before it is used.
    for (const auto &[character, type] : listed)
        if (dir != nullptr && isin_at_dir_13(character.c_str(), dir) != type) {
            // With dir null the rest of the loop does nothing, and the same null leads to the
            // error exit below.
            rm_at_dir_13(dir, 0);
            dir = nullptr;
        }
    fso *f = dir != nullptr ? at_dir_13_to_fsobject(dir) : nullptr;
    if (f == nullptr) {
        // When the conversion to an fso fails, the direct-access automaton still belongs to this
        // function and is released here.
        if (dir != nullptr)
            rm_at_dir_13(dir, 0);
        rm_charset_tkize(cs, 0);
        return nullptr;
    }
    // Counts the tokenizer's own use of the automaton, which rm_charset_tkize gives back.
    f->count++;
    cs->utf8_automaton = f;
    // The zeroed table stays allocated, but a zero here keeps its 256 bytes out of the version 2
    // body.
    cs->has_table = 0;
    return cs;
}

// ---------------------------------------------------------------------------------------
// Searches. Both fill the token and give it, or null when none is left.

static token *fill_token(token *t, const char *text, int64_t start, int64_t stop)
{
    if (!memcpy_d_string(t->text, text + start, static_cast<uint64_t>(stop - start)))
        return nullptr;   // memory error already raised
    t->start = static_cast<int32_t>(start);
    t->end = static_cast<int32_t>(stop - 1);
    // Serves as the token's number in the text: first_token_length_charset_tkize resets it to 0
    // after this step, and each later token adds one.
    t->word_start++;
    return t;
}

// Passes over separators, then takes the longest run of token bytes. With letters in the table, "
// ab c" gives start 1 and end 2, and the next call begins at 3. A NUL ends the text even before
// len; with nothing left but separators the result is null and the token is unchanged.
static token *byte_search(token *t, const unsigned char *table, const char *text, int64_t pos, int64_t len)
{
    const auto *bytes = reinterpret_cast<const unsigned char *>(text);
    // Bytes of 128 and above always belong to tokens: UTF-8 letters stay whole.
    while (pos < len && bytes[pos] != 0 && table[bytes[pos]] == 0 && bytes[pos] < 128)
        pos++;
    int64_t i = pos;
    while (i < len && bytes[i] != 0 && (table[bytes[i]] != 0 || bytes[i] >= 128))
        i++;
    if (i == pos)
        return nullptr;
    return fill_token(t, text, pos, i);
}

namespace {

// A walk of the UTF-8 character automaton. The direct-access form (what character files
// compile to) is stepped in place; any other stored form goes through its slots with one
// transition iterator for the whole search.
class utf8_walk {
public:
    // Only a stored form other than the direct-access one needs an iterator. It is taken once per
    // search and freed by the destructor, hence no copying of this class.
    explicit utf8_walk(fso *f)
        : f_(f), dir_(f->type == FSO_AT_DIR_13 ? static_cast<const at_dir_13 *>(f->surface) : nullptr),
          it_(dir_ != nullptr ? nullptr : f->slots.getTransX(f))
    {
    }
    ~utf8_walk()
    {
        if (it_ != nullptr)
            f_->slots.freeTransX(f_, it_);
    }
    utf8_walk(const utf8_walk &) = delete;
    utf8_walk &operator=(const utf8_walk &) = delete;
    bool ok() const { return dir_ != nullptr || it_ != nullptr; }

    // The bytes of the listed character that begins at j and its state type through kind;
    // 0 when none does, the bytes a failed prefix took through walked.
    int64_t listed_at(const unsigned char *bytes, int64_t j, int64_t len, int32_t *kind, int64_t *walked) const
    {
        // The walk starts afresh from state 0 for every position tried. It stops at the first
        // state with a type other than 0, so where one listed character is a prefix of another the
        // shorter one is found.
        uint32_t s = 0;
        int64_t k = j;
        while (k < len && bytes[k] != 0) {
            if (!step(&s, bytes[k]))
                break;
            k++;
            if (const int32_t type = type_of(s); type != 0) {
                *kind = type;
                return k - j;
            }
        }
        *walked = k - j;
        return 0;
    }

private:
    bool step(uint32_t *s, unsigned char byte) const
    {
        if (dir_ != nullptr) {
            const uint32_t next = transition_at_dir_13(dir_, *s, byte);
            if (next == QV_NONE)
                return false;
            *s = next;
            return true;
        }
        // Places the iterator on the transition for this byte; the arrival state is then read from
        // that same iterator, so the two calls must stay in this order.
        if (f_->slots.firstTransLetX(f_, it_, *s, byte, 0) == nullptr)
            return false;
        *s = f_->slots.arrStateX(f_, it_);
        return true;
    }
    int32_t type_of(uint32_t s) const
    {
        return dir_ != nullptr ? static_cast<int32_t>(state_type_at_dir_13(dir_, s)) : f_->slots.stateType(f_, s);
    }

    // The constructor initialises the members in the order declared here: it_ is chosen by looking
    // at dir_, which must therefore come before it.
    fso *f_;
    const at_dir_13 *dir_;
    void *it_;
};

}  // namespace

// Everything not listed is token text, so even a space cuts only when the file lists it. With e2
// 80 93 listed as a separator between "ab" and "cd", the first token is bytes 0 to 1; the next
// call passes over bytes 2 to 4 and gives 5 to 6.
static token *utf8_search(token *t, fso *f, const char *text, int64_t pos, int64_t len)
{
    const auto *bytes = reinterpret_cast<const unsigned char *>(text);
    utf8_walk walk(f);
    if (!walk.ok())
        return nullptr;   // memory error already raised
    int32_t kind = 0;
    int64_t walked = 0;
    // Listed characters first: separators are passed over, a token character stands alone.
    while (pos < len && bytes[pos] != 0) {
        const int64_t n = walk.listed_at(bytes, pos, len, &kind, &walked);
        if (n == 0)
            break;
        // Returning at once makes two listed token characters in a row two tokens, not one run.
        if (kind != CHARSET_UTF8_SEPARATOR)
            return fill_token(t, text, pos, pos + n);
        pos += n;
    }
    // Then everything else, up to where a listed character begins.
    int64_t j = pos;
    while (j < len && bytes[j] != 0) {
        if (walk.listed_at(bytes, j, len, &kind, &walked) != 0)
            break;
        // Bytes taken by a prefix that failed are stepped over together, and no start is tried
        // among them. If even the first byte led nowhere, one byte is taken so that the loop moves
        // on.
        j += walked > 0 ? walked : 1;
    }
    if (j == pos)
        return nullptr;
    return fill_token(t, text, pos, j);
}

static token *search(token *t, const charset_tkize *cs, const char *text, int64_t pos, int64_t len)
{
    // Offsets are 32-bit: nothing past them is cut, and a token record that was never filled
    // (or filled over another text) cannot send the search before the text.
    len = std::min<int64_t>(len, INT32_MAX);
    // A negative position comes from an end below -1 in the token.
    if (pos < 0)
        return nullptr;
    // The automaton takes precedence; the table of such an object is not consulted.
    if (cs->utf8_automaton != nullptr)
        return utf8_search(t, cs->utf8_automaton, text, pos, len);
    return byte_search(t, cs->table, text, pos, len);
}

token *first_token_length_charset_tkize(token *t, const charset_tkize *cs, const char *text, int64_t length)
{
    token *found = search(t, cs, text, 0, length);
    if (found != nullptr)
        found->word_start = 0;
    return found;
}

token *next_token_length_charset_tkize(token *t, const charset_tkize *cs, const char *text, int64_t length)
{
    // The end is widened before the addition, so the sum cannot overflow 32 bits.
    return search(t, cs, text, static_cast<int64_t>(t->end) + 1, length);
}

token *first_token_charset_tkize(token *t, const charset_tkize *cs, const char *text)
{
    // No length is known here, so the text must be NUL-terminated: the searches stop at that byte.
    return first_token_length_charset_tkize(t, cs, text, QV_NONE);
}

token *next_token_charset_tkize(token *t, const charset_tkize *cs, const char *text)
{
    return next_token_length_charset_tkize(t, cs, text, QV_NONE);
}

// ---------------------------------------------------------------------------------------
// Body.

int write_charset_tkize(FILE *file, const charset_tkize *cs)
{
    // A time stamp set to before version 2 asks for the older body: type, version and table, 264
    // bytes, with no table flag and no automaton word. A stamp of 0 gives the current version.
    const int32_t date = get_qv_write_time_stamp();
    if (date != 0 && date < CHARSET_TKIZE_VERSION_2_SINCE)
        return qv_write_int32_t(file, CHARSET_TKIZE_TYPE) && qv_write_int32_t(file, CHARSET_TKIZE_VERSION_1) &&
               fwrite(cs->table, 1, 256, file) == 256;
    if (!qv_write_int32_t(file, CHARSET_TKIZE_TYPE) || !qv_write_int32_t(file, CHARSET_TKIZE_VERSION) ||
        !qv_write_int32_t(file, cs->has_table))
        return 0;
    if (cs->has_table != 0 && fwrite(cs->table, 1, 256, file) != 256)
        return 0;
    // The automaton word is written even when there is none, because a version 2 reader expects
    // it. Without an automaton, the body with its table takes 272 bytes.
    if (cs->utf8_automaton == nullptr)
        return qv_write_int32_t(file, static_cast<int32_t>(QV_NONE));
    return qv_write_int32_t(file, CHARSET_TKIZE_AUTOMATON_MARKER) && write_fsobject(cs->utf8_automaton, file);
}

// The walk of utf8_search needs these slots of whatever representation was stored.
static bool walkable(const fso *f)
{
    // Tested once on reading, so the walk can call the slots without null checks. At least one
    // state is needed because each walk begins at state 0.
    return f->slots.getTransX != nullptr && f->slots.freeTransX != nullptr && f->slots.firstTransLetX != nullptr &&
           f->slots.arrStateX != nullptr && f->slots.stateType != nullptr && f->nb_states != 0;
}

charset_tkize *read_charset_tkize(FILE *file)
{
    int32_t type = 0;
    int32_t version = 0;
    if (!qv_try_read_int32_t(file, &type) || type != CHARSET_TKIZE_TYPE) {
        QV_RAISE(QV_ERR_ERROR, "%s", "Unknown type");
        return nullptr;
    }
    if (!qv_try_read_int32_t(file, &version) ||
        (version != CHARSET_TKIZE_VERSION_1 && version != CHARSET_TKIZE_VERSION)) {
        QV_RAISE(QV_ERR_ERROR, "%s", "Unknown object version.");
        return nullptr;
    }
    // Version 1 has no such flag and always carries a table, hence the default of 1.
    int32_t has_table = 1;
    if (version == CHARSET_TKIZE_VERSION && !qv_try_read_int32_t(file, &has_table)) {
        QV_RAISE(QV_ERR_ERROR, "%s", "Truncated character-set tokenizer.");
        return nullptr;
    }
    // Checked before anything is allocated, so a stream too short for the table fails with nothing
    // to release.
    if (has_table != 0 && !qv_check_remaining_bytes(file, 256, "character-set tokenizer"))
        return nullptr;
    charset_tkize *cs = init_charset_tkize();
    if (cs == nullptr)
        return nullptr;
    // Any other nonzero flag is stored as 1. With 0 the table keeps the zeros it was allocated
    // with.
    cs->has_table = has_table != 0 ? 1 : 0;
    if (has_table != 0 && fread(cs->table, 1, 256, file) != 256) {
        QV_RAISE(QV_ERR_ERROR, "%s", "Truncated character-set tokenizer.");
        rm_charset_tkize(cs, 0);
        return nullptr;
    }
    if (version == CHARSET_TKIZE_VERSION_1)
        return cs;
    int32_t marker = 0;
    if (!qv_try_read_int32_t(file, &marker)) {
        QV_RAISE(QV_ERR_ERROR, "%s", "Truncated character-set tokenizer.");
        rm_charset_tkize(cs, 0);
        return nullptr;
    }
    if (marker != CHARSET_TKIZE_AUTOMATON_MARKER)
        return cs;   // no automaton
    fso *f = read_fsobject(file);
    if (f == nullptr) {
        rm_charset_tkize(cs, 0);
        return nullptr;   // the automaton's error already raised
    }
    if (!walkable(f)) {
        QV_RAISE(QV_ERR_ERROR, "The UTF-8 character automaton (type %u) cannot be walked.", f->type);
        rm_fsobject(f);
        rm_charset_tkize(cs, 0);
        return nullptr;
    }
    cs->utf8_automaton = f;
    return cs;
}

// While more than one use remains, a call drops one use, and only when its owner matches the
// object's. With a count of 0 or 1 the object is freed whatever owner is passed, which is how the
// constructors discard a half-built one.
void rm_charset_tkize(charset_tkize *cs, int32_t owner)
{
    if (cs == nullptr)
        return;
    if (cs->count > 1) {
        if (owner == cs->owner)
            cs->count--;
        return;
    }
    if (cs->owner == -1)
        return;   // a header over an image: its table lies there; rm_client_shmem frees it
    qv_free(cs->table);
    rm_fsobject(cs->utf8_automaton);
    qv_free(cs);
}

// ---------------------------------------------------------------------------------------
// The tokenizer object's slots.

static charset_tkize *object_of(tokenizer_o *tk)
{
    return static_cast<charset_tkize *>(tk->object);
}

static token *first_token_slot(tokenizer_o *tk, token *t, const char *text)
{
    return first_token_charset_tkize(t, object_of(tk), text);
}

static token *next_token_slot(tokenizer_o *tk, token *t, const char *text)
{
    return next_token_charset_tkize(t, object_of(tk), text);
}

static int write_slot(tokenizer_o *tk, FILE *file)
{
    // The kind goes in front of the body. read_slot does not read it back, so the stream must
    // already be past it when that slot is called.
    return qv_write_int32_t(file, static_cast<int32_t>(TKZO_CHARSET)) && write_charset_tkize(file, object_of(tk));
}

static void *read_slot(tokenizer_o *tk, FILE *file)
{
    charset_tkize *cs = read_charset_tkize(file);
    if (cs == nullptr)
        return nullptr;
    // The old object goes only after the new one was read completely; a failed read leaves the
    // record as it was.
    rm_charset_tkize(object_of(tk), tk->owner);
    // A newly read object has a count of 0.
    cs->count = 1;   // the record's use
    tk->object = cs;
    tk->kind = TKZO_CHARSET;
    return cs;
}

// This kind folds no case: the two case slots give null and set_case_type hands the token back, so
// tokens keep the bytes of the text.
static const tokenizer_o_slots charset_tkize_slots = {
    .first_token = first_token_slot,
    .next_token = next_token_slot,
    .write = write_slot,
    .read = read_slot,
    .assertO = [](tokenizer_o *) { return 1; },
    .rm = rmO_charset_tkize,
    .getToken = [](tokenizer_o *) { return init_token(); },
    .rmToken = [](tokenizer_o *, token *t, int32_t owner) { rm_token(t, owner); },
    .caseSemantic = [](tokenizer_o *) -> case_semantic * { return nullptr; },
    .casemapping = [](tokenizer_o *) -> case_mapping * { return nullptr; },
    .set_case_type = [](tokenizer_o *, token *t) { return t; },   // the token stays as it is
    .cpToken = [](tokenizer_o *, token *dst, const token *src) { cp_token(dst, src); },
    .mem = memO_charset_tkize,
    .serialize = serializeO_charset_tkize,
    .serialize_to_file = serialize_to_fileO_charset_tkize,
    .rm_client_shmem = rm_client_shmemO_charset_tkize,
};

tokenizer_o *init_tokenizer_o_charset_tkize_with_plmr(plmr *pool)
{
    return init_tokenizer_o_of_kind(TKZO_CHARSET, charset_tkize_slots, pool);
}

tokenizer_o *init_tokenizer_o_charset_tkize()
{
    return init_tokenizer_o_charset_tkize_with_plmr(nullptr);
}

tokenizer_o *charset_tkize_to_tokenizer_o(charset_tkize *cs)
{
    return wrap_tokenizer_o(init_tokenizer_o_charset_tkize, cs);
}

// Follows the count and owner rules of rm_charset_tkize, applied to the record. The object is
// released before the record, since its pointer is read from there.
void rmO_charset_tkize(tokenizer_o *tk, int32_t owner)
{
    if (tk->count > 1) {
        if (owner == tk->owner)
            tk->count--;
        return;
    }
    if (tk->owner == -1)
        return;   // over an image: rm_client_shmem frees it
    rm_charset_tkize(object_of(tk), owner);
    qv_free(tk);
}

// ---------------------------------------------------------------------------------------
// Memory image.
//
// Header (32 bytes, little-endian):
//   int32   count
//   int32   owner
//   int64   table place       address (copy) or file position (file image) of byte 32; 0: none
//   int32   has_table
//   int32   0
//   int64   automaton word    always 0: an automaton is never imaged
// then the 256-byte table.

static bool imageable(const charset_tkize *cs)
{
    // Callers ask this before they write anything, so a refused object leaves the buffer or stream
    // untouched and gives a size of 0.
    if (cs->utf8_automaton == nullptr)
        return true;
    QV_RAISE(QV_ERR_ERROR, "%s", no_image);
    return false;
}

static void put_header(unsigned char *dest, const charset_tkize *cs, uint64_t table_place)
{
    // The fields written below fill 4 + 4 + 8 + 4 = 20 bytes; the last 12, the spare word and the
    // automaton word, keep these zeros, and the reader rejects an image whose automaton word is
    // not 0.
    memset(dest, 0, CHARSET_TKIZE_IMAGE_HEADER);
    unsigned char *cursor = dest;
    qv_mem_write_int32_t(&cursor, cs->count);
    qv_mem_write_int32_t(&cursor, cs->owner);
    qv_mem_write_int64_t(&cursor, static_cast<int64_t>(cs->table != nullptr ? table_place : 0));
    qv_mem_write_int32_t(&cursor, cs->has_table);
}

// 288 bytes with a table. An automaton adds nothing to this figure, as objects with one are
// refused by the serialisers.
uint64_t mem_charset_tkize(const charset_tkize *cs)
{
    return CHARSET_TKIZE_IMAGE_HEADER + (cs->table != nullptr ? 256 : 0);
}

uint64_t serialize_charset_tkize(void *dest, const charset_tkize *cs)
{
    if (!imageable(cs))
        return 0;
    auto *bytes = static_cast<unsigned char *>(dest);
    // The stored place is the absolute address of the table in the copy: a copy at 4096 records
    // 4128.
    put_header(bytes, cs, reinterpret_cast<uintptr_t>(bytes) + CHARSET_TKIZE_IMAGE_HEADER);
    if (cs->table != nullptr)
        memcpy(bytes + CHARSET_TKIZE_IMAGE_HEADER, cs->table, 256);
    return mem_charset_tkize(cs);
}

// The stream's position, or -1 after the error for a stream without one.
static int64_t image_position(FILE *file)
{
    // ftell fails on a stream that cannot seek, such as a pipe; table places are file positions,
    // so no image can be made there.
    const long position = ftell(file);
    if (position < 0)
        QV_RAISE(QV_ERR_ERROR, "%s", "Cannot write the image of a tokenizer to this stream.");
    return position;
}

uint64_t serialize_to_file_charset_tkize(FILE *file, const charset_tkize *cs)
{
    if (!imageable(cs))
        return 0;
    // Must be taken before the header is written: an image starting at position 100 records its
    // table at 132.
    const int64_t position = image_position(file);
    if (position < 0)
        return 0;
    unsigned char header[CHARSET_TKIZE_IMAGE_HEADER];
    put_header(header, cs, static_cast<uint64_t>(position) + CHARSET_TKIZE_IMAGE_HEADER);
    if (!write_image_bytes(file, header, sizeof header) ||
        (cs->table != nullptr && !write_image_bytes(file, cs->table, 256)))
        return 0;
    return mem_charset_tkize(cs);
}

charset_tkize *offset_pointers_charset_tkize_with_plmr(const void *image, const image_extent *extent, plmr *pool)
{
    // Comes before the first read, so that a short image is never read past its end.
    if (!image_holds(extent, image, CHARSET_TKIZE_IMAGE_HEADER, 8))
        return nullptr;   // the corruption error already raised
    const auto *cursor = static_cast<const unsigned char *>(image);
    const int32_t count = qv_mem_read_int32_t(&cursor);
    // The value is dropped, but the read has to stay: it moves the cursor on to the table place.
    qv_mem_read_int32_t(&cursor);   // the owner the image was made with
    const auto table_stored = static_cast<uintptr_t>(qv_mem_read_int64_t(&cursor));
    const int32_t has_table = qv_mem_read_int32_t(&cursor);
    qv_mem_read_int32_t(&cursor);
    const int64_t automaton = qv_mem_read_int64_t(&cursor);
    // Every search needs the table, and an automaton word would name memory of another process.
    if (table_stored == 0 || automaton != 0) {
        image_corrupt(extent);
        return nullptr;
    }
    const void *table = nullptr;
    if (!image_place_bytes(extent, reinterpret_cast<const void *>(table_stored), 256, 1, &table))
        return nullptr;
    void *memory = pool != nullptr ? plmr_alloc(pool, sizeof(charset_tkize)) : qv_alloc(sizeof(charset_tkize));
    if (memory == nullptr)
        return nullptr;
    // Fields not set below get their defaults, so the automaton is null and searches go to the
    // table.
    auto *cs = new (memory) charset_tkize{};
    cs->count = count;
    cs->owner = -1;
    // The table is used where image_place_bytes found it and is not copied, so the image has to
    // outlive this header.
    cs->table = static_cast<unsigned char *>(const_cast<void *>(table));
    cs->has_table = has_table;
    cs->pool = pool;
    return cs;
}

charset_tkize *offset_pointers_charset_tkize(const void *image, const image_extent *extent)
{
    return offset_pointers_charset_tkize_with_plmr(image, extent, nullptr);
}

// Frees the header alone, never the table, which lies in the image. A header from a pool is left
// to the pool, and an ordinary object, whose owner is not -1, is ignored.
void rm_client_shmem_charset_tkize(charset_tkize *header)
{
    if (header != nullptr && header->owner == -1 && header->pool == nullptr)
        qv_free(header);
}

uint64_t memO_charset_tkize(tokenizer_o *tk)
{
    return amem_size(TKZO_IMAGE_RECORD) + mem_charset_tkize(object_of(tk));
}

uint64_t serializeO_charset_tkize(tokenizer_o *tk, void *dest)
{
    if (!imageable(object_of(tk)))
        return 0;
    auto *bytes = static_cast<unsigned char *>(dest);
    put_tokenizer_o_image_record(bytes, tk, reinterpret_cast<uintptr_t>(bytes) + TKZO_IMAGE_RECORD);
    const uint64_t n = serialize_charset_tkize(bytes + TKZO_IMAGE_RECORD, object_of(tk));
    // A failed body must give 0 and not the size of the record alone, which would look like
    // success.
    return n != 0 ? TKZO_IMAGE_RECORD + n : 0;
}

uint64_t serialize_to_fileO_charset_tkize(tokenizer_o *tk, FILE *file)
{
    if (!imageable(object_of(tk)))
        return 0;
    const int64_t position = image_position(file);
    if (position < 0)
        return 0;
    unsigned char record[TKZO_IMAGE_RECORD];
    // The body lands right after the record, so its place is known before it is written; the
    // nested call asks for the position again and arrives at the same one.
    put_tokenizer_o_image_record(record, tk, static_cast<uint64_t>(position) + TKZO_IMAGE_RECORD);
    if (!write_image_bytes(file, record, sizeof record))
        return 0;
    const uint64_t n = serialize_to_file_charset_tkize(file, object_of(tk));
    return n != 0 ? TKZO_IMAGE_RECORD + n : 0;
}

tokenizer_o *offset_pointersO_charset_tkize_with_plmr(const void *image, const image_extent *extent, plmr *pool)
{
    uint32_t kind = 0;
    const void *place = tokenizer_o_image_kind_place(image, extent, &kind);
    if (place == nullptr)
        return nullptr;
    if (kind != TKZO_CHARSET) {
        image_corrupt(extent);
        return nullptr;
    }
    charset_tkize *cs = offset_pointers_charset_tkize_with_plmr(place, extent, pool);
    if (cs == nullptr)
        return nullptr;
    tokenizer_o *tk = init_tokenizer_o_charset_tkize_with_plmr(pool);
    if (tk == nullptr) {
        // Releases the header made just before, unless it came from the pool.
        rm_client_shmem_charset_tkize(cs);
        return nullptr;
    }
    // The count is the first word of the image record; the owner is set to -1 instead of being
    // taken from the image.
    tk->count = read_int32_t_from_buffer(image);
    tk->owner = -1;
    tk->object = cs;
    return tk;
}

tokenizer_o *offset_pointersO_charset_tkize(const void *image, const image_extent *extent)
{
    return offset_pointersO_charset_tkize_with_plmr(image, extent, nullptr);
}

void rm_client_shmemO_charset_tkize(tokenizer_o *tk)
{
    if (tk == nullptr || tk->owner != -1)
        return;
    charset_tkize *cs = object_of(tk);
    // Noted before the next call, which may free cs. Record and header were made with the same
    // pool argument, so the header's pool tells whether the record may be freed as well.
    const bool pooled = cs != nullptr && cs->pool != nullptr;
    rm_client_shmem_charset_tkize(cs);
    if (!pooled)
        qv_free(tk);
}
