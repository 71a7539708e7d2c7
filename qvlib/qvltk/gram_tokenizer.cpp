// The grammar tokenizer: construction from a configuration text, the search, the body and
// the tokenizer object's slots.
#include "qvltk/gram_tokenizer.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "qvfs/repr/at_dir_13.h"
#include "qvfs/repr/at_dir_13_fso.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/fso_file.h"
#include "qvfs/core/fso_image.h"
#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/common_options.h"
#include "qvstd/d_string.h"
#include "qvstd/file_cookies.h"
#include "qvstd/mem_image.h"
#include "qvstd/plmr.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvtkzo/case.h"
#include "qvtkzo/lingp_language.h"
#include "qvtkzo/regset.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_o.h"

// Cuts text into words, numbers, dash runs and punctuation by three 256-byte class tables, an
// optional automaton of abbreviations and an optional case table. A record starts in
// init_gram_tokenizer and is filled from a configuration text, a binary body or the ASCII
// defaults, or it is rebuilt as a header over a memory image. Token calls pass through the slot
// table to find_token_from_pos_gram_tokenizer, which finds the next token from a byte position and
// leaves the result and the position in the token. The search only reads the record, so what
// changes between calls lives in the token and its cursor. A next call therefore needs the token
// as the previous call on the same text left it.
static const char gram_module[] = "qvltk/gram_tokenizer/gram_tokenizer";
constexpr int32_t CASE_PUNCTUATION = 5;   // case class of dashes and punctuation
constexpr int32_t LANGUAGE_ENGLISH = 2;
constexpr int32_t LANGUAGE_SPANISH = 4;

// The format is pasted between string literals, so it must itself be a literal. At least one
// argument has to follow it, which is why fixed messages are passed through "%s".
#define GRAM_RAISE(function, format, ...)                                                                         \
    QV_RAISE(QV_ERR_ERROR, "[%s,%d,%s] error 0.\n" format "\n", gram_module, __LINE__, function, __VA_ARGS__)

// ---------------------------------------------------------------------------------------
// Construction.

gram_tokenizer *init_gram_tokenizer()
{
    // Zeroed memory gives the starting state: use count 0, owner 0, no automaton, no case table,
    // language 0 and dashes not glued.
    auto *gt = static_cast<gram_tokenizer *>(qv_alloc0(sizeof(gram_tokenizer)));
    if (gt == nullptr)
        return nullptr;   // memory error already raised
    // One block for the three tables: one allocation, one release.
    auto *tables = static_cast<unsigned char *>(qv_alloc0(3 * 256));
    if (tables == nullptr) {
        qv_free(gt);
        return nullptr;
    }
    // The order alphabetic, separator, digit within the block matters: read_gram_tokenizer fills
    // all three with one read starting at alphabetic.
    gt->alphabetic = tables;
    gt->separator = tables + 256;
    gt->digit = tables + 512;
    gt->separator['|'] = 1;
    return gt;
}

// Drops one use or frees the record. With more than one use, the count falls only when the
// caller's owner matches the record's; another owner's call changes nothing. A count of 0 or 1
// goes on to the release, so a record fresh from init can be passed here on an error path.
void rm_gram_tokenizer(gram_tokenizer *gt, int32_t owner)
{
    if (gt == nullptr)
        return;
    if (gt->count > 1) {
        if (owner == gt->owner)
            gt->count--;
        return;
    }
    if (gt->owner == -1)
        return;   // a header over an image: rm_client_shmem frees it
    // separator and digit point into this same block and must not be freed on their own.
    qv_free(gt->alphabetic);   // the block of the three tables
    rm_fsobject(gt->abbreviations);
    rm_case_semantic(gt->case_table, 0);
    qv_free(gt);
}

// Owner 0 means no thread holds the record yet. A record that already has an owner changes hands
// only with force.
void acquire_thread_gram_tokenizer(gram_tokenizer *gt, int32_t thread, int force)
{
    if (force != 0 || gt->owner == 0)
        gt->owner = thread;
}

int assert_struct_gram_tokenizer(const gram_tokenizer *)
{
    return 1;
}

void set_glue_dashes_gram_tokenizer(gram_tokenizer *gt)
{
    gt->glue_dashes = 1;
}

void set_html_characters_gram_tokenizer(gram_tokenizer *gt)
{
    gt->html_characters = 1;
}

// Makes the bytes 0x80 to 0xFC letters, 125 values, since the end of the fill is exclusive. Lead
// and continuation bytes of multi-byte characters then stay inside one word; without this they
// have whatever class the table gave them.
void expand_utf8_gram_tokenizer(gram_tokenizer *gt)
{
    std::fill(gt->alphabetic + 0x80, gt->alphabetic + 0xFD, 1);
}

// A byte left without a class is skipped between tokens and ends a word. The digit class is not
// touched, and '|' still separates afterwards because scan::sep tests for it directly.
void set_is_space_gram_tokenizer(gram_tokenizer *gt, unsigned char byte)
{
    gt->alphabetic[byte] = 0;
    gt->separator[byte] = 0;
}

// The search walks the automaton through these slots unless it is the direct-access form.
static bool walkable(const fso *f)
{
    // The direct-access form is stepped through its surface and needs no slots. For the others,
    // each slot tested below is called by the search without a further check, so an automaton must
    // pass here before it is installed.
    if (f->type == FSO_AT_DIR_13)
        return f->surface != nullptr;
    return f->slots.getTransX != nullptr && f->slots.freeTransX != nullptr && f->slots.firstTransLetX != nullptr &&
           f->slots.arrStateX != nullptr && f->slots.stateType != nullptr && f->nb_states != 0;
}

static void install_automaton(gram_tokenizer *gt, fso *f)
{
    // The new use is counted before the old automaton is released, so that installing the one
    // already held does not release its last use first. An automaton with a non-zero owner is held
    // without counting.
    if (f->owner == 0)
        f->count++;
    rm_fsobject(gt->abbreviations);
    gt->abbreviations = f;
}

// Replaces the case table; null leaves the record without one, and words then keep the case class
// TOKEN_CASE_UNKNOWN. As with the automaton, a use is counted only for a table whose owner is 0.
static void install_case_table(gram_tokenizer *gt, case_semantic *table)
{
    if (table != nullptr && table->owner == 0)
        table->count++;
    if (gt->case_table != table)
        rm_case_semantic(gt->case_table, 0);
    gt->case_table = table;
}

// Takes over the body: when it cannot be wrapped it is released here, so the caller has nothing to
// free on null.
static fso *wrap_direct(at_dir_13 *a)
{
    if (a == nullptr)
        return nullptr;
    fso *f = at_dir_13_to_fsobject(a);
    if (f == nullptr)
        rm_at_dir_13(a, 0);
    return f;
}

// The automaton an ABREV= line names; null after its error.
static fso *load_abbreviations(const char *path)
{
    FILE *file = fopen(path, "rb");
    if (file == nullptr) {
        GRAM_RAISE("read_gram_tokenizer", "I can't open %s.", path);
        return nullptr;
    }
    fso *f = nullptr;
    // The type word decides which reader runs, and each reader continues from where the stream
    // stands after it. An unknown type leaves f null, so the stream is still closed below before
    // the null is returned.
    const int32_t type = read_file_type(file, nullptr);
    if (type == FSO_FILE_TYPE)
        f = read_fsobject(file);
    else if (type == static_cast<int32_t>(FSO_AT_L13))
        f = read_internal_fsobject(file, FSO_AT_L13);
    else if (type == AT_DIR_13_TYPE)
        f = wrap_direct(read_at_dir_13(file));   // a bare body: no fso counts before it
    else
        GRAM_RAISE("read_gram_tokenizer", "Unknown file type in %s.", path);
    p_fclose(file);   // alphabets read register the stream for cookies
    if (f != nullptr && !walkable(f)) {
        GRAM_RAISE("read_gram_tokenizer", "Unknown file type in %s.", path);
        rm_fsobject(f);
        return nullptr;
    }
    return f;
}

static case_semantic *load_case_table(const char *path)
{
    FILE *file = fopen(path, "rb");
    if (file == nullptr) {
        GRAM_RAISE("read_gram_tokenizer", "I can't open %s.", path);
        return nullptr;
    }
    case_semantic *table = read_from_txt_file_case_semantic(file);
    fclose(file);
    return table;
}

static bool has_key(const std::string &line, const char *key)
{
    return line.compare(0, strlen(key), key) == 0;
}

// Builds a record from KEY=value lines. A key counts only at the very start of a line and in
// exactly the spelling tested here; other lines are ignored. Lines apply in file order, so for the
// automaton, the case table and the language the last usable line wins. A file without usable
// lines gives the record as init_gram_tokenizer made it.
gram_tokenizer *read_ascii_gram_tokenizer(FILE *file)
{
    gram_tokenizer *gt = init_gram_tokenizer();
    if (gt == nullptr)
        return nullptr;
    char *buffer = nullptr;
    size_t capacity = 0;
    ssize_t n = 0;
    while ((n = getline(&buffer, &capacity, file)) >= 0) {
        std::string line(buffer, static_cast<size_t>(n));
        // Without a line end find_first_of gives npos, which erase would reject with an exception;
        // the minimum turns it into the line's length, where erase removes nothing.
        line.erase(std::min(line.find_first_of("\r\n"), line.size()));
        const size_t equal = line.find('=');
        // Points into line's own buffer, so it is valid only until line changes or goes out of
        // scope. The value starts after the first '=', and any later '=' belongs to it.
        const char *value = equal == std::string::npos ? "" : line.c_str() + equal + 1;
        if (has_key(line, "ALPHABETIC=")) {
            set_tab_regset(gt->alphabetic, value);
        } else if (has_key(line, "SEPERATOR=")) {
            set_tab_regset(gt->separator, value);
            // Set again after the value has been applied, so '|' stays a separator whatever the
            // line lists.
            gt->separator['|'] = 1;
        } else if (has_key(line, "DIGIT=")) {
            set_tab_regset(gt->digit, value);
        } else if (has_key(line, "ABREV=")) {
            // An automaton that fails to load leaves the one from an earlier line in place, and
            // reading goes on.
            if (fso *f = load_abbreviations(value); f != nullptr)
                install_automaton(gt, f);
        } else if (has_key(line, "CASE_SEMANTIC=")) {
            if (case_semantic *table = load_case_table(value); table != nullptr)
                install_case_table(gt, table);
        } else if (has_key(line, "LANGUAGE=")) {
            gt->language = static_cast<int32_t>(language_str_to_id(value));
        }
    }
    // getline allocates and grows this buffer with malloc, so it goes back through free and not
    // qv_free. It has to be freed even when no line was read.
    free(buffer);
    return gt;
}

// ---------------------------------------------------------------------------------------
// Search.

gram_tokenizer_token_data *init_gram_tokenizer_token_data(fso *f)
{
    auto *data = static_cast<gram_tokenizer_token_data *>(qv_alloc0(sizeof(gram_tokenizer_token_data)));
    if (data == nullptr)
        return nullptr;
    // The direct-access form keeps its state in a plain number and needs no cursor. For the other
    // forms a cursor made once per token saves an allocation for each word looked up.
    if (f != nullptr && f->type != FSO_AT_DIR_13) {
        data->cursor = f->slots.getTransX(f);
        if (data->cursor == nullptr) {
            qv_free(data);
            return nullptr;
        }
    }
    data->automaton = f;
    return data;
}

void free_gram_tokenizer_token_data(gram_tokenizer_token_data *data)
{
    if (data == nullptr)
        return;
    // The cursor goes back through the automaton that made it, so that automaton must still exist
    // when the token data is released.
    if (data->cursor != nullptr)
        data->automaton->slots.freeTransX(data->automaton, data->cursor);
    qv_free(data);
}

namespace {

// One search over a text: the bytes below the limit and the record's classes.
struct scan {
    // Every test gives false or 0 on the NUL and past the limit, so a loop that advances only over
    // matching bytes stops at the end of the text without knowing its length. Looking one or two
    // bytes ahead stays inside the text as long as the bytes before have been found to be
    // non-zero.
    const unsigned char *bytes;
    int64_t len;   // bytes at or past it are never looked at
    const gram_tokenizer *gt;

    unsigned at(int64_t i) const { return i < len ? bytes[i] : 0; }   // 0: the text or the limit ended
    bool alpha(int64_t i) const { return i < len && bytes[i] != 0 && gt->alphabetic[bytes[i]] != 0; }
    bool digit(int64_t i) const { return i < len && bytes[i] != 0 && gt->digit[bytes[i]] != 0; }
    // "|" separates whatever the table says: the search never writes into the shared table.
    bool sep(int64_t i) const
    {
        return i < len && bytes[i] != 0 && (gt->separator[bytes[i]] != 0 || bytes[i] == '|');
    }
    bool starts(int64_t i, const char *prefix) const
    {
        // A text that ends inside the prefix gives 0 from at, which differs from the prefix byte,
        // so the comparison fails there and reads no further.
        for (; *prefix != '\0'; i++, prefix++)
            if (at(i) != static_cast<unsigned char>(*prefix))
                return false;
        return true;
    }
};

// The walk of the abbreviation automaton from i; the bytes of a listed abbreviation there,
// or 0. The direct-access form is stepped in place; another goes through a cursor: the
// token's own when it was made for this automaton, else one for this walk.
int64_t listed_abbreviation(const scan &s, int64_t i, const token *t)
{
    fso *f = s.gt->abbreviations;
    if (f == nullptr)
        return 0;   // none listed
    uint32_t state = 0;
    int64_t k = i;
    if (f->type == FSO_AT_DIR_13) {
        const auto *dir = static_cast<const at_dir_13 *>(f->surface);
        while (s.at(k) != 0) {
            const uint32_t next = transition_at_dir_13(dir, state, s.at(k));
            if (next == QV_NONE)
                break;
            state = next;
            k++;
        }
        // Only the state where the walk stops is asked; an accepting state passed on the way does
        // not count. With "etc." listed, the text "etc., and" is walked up to the comma and gives
        // 4. The test on k keeps an accepting start state from giving a match of no bytes.
        return k > i && state_type_at_dir_13(dir, state) != 0 ? k - i : 0;
    }
    const auto *data = static_cast<const gram_tokenizer_token_data *>(t->kind_data);
    // The token's cursor belongs to the automaton it was made from. After the record has been
    // given another one, the cursor must not be used with it, so the walk makes its own.
    void *cursor = data != nullptr && data->automaton == f ? data->cursor : nullptr;
    void *own = nullptr;
    if (cursor == nullptr) {
        own = f->slots.getTransX(f);
        if (own == nullptr)
            return 0;   // memory error already raised
        cursor = own;
    }
    while (s.at(k) != 0 && f->slots.firstTransLetX(f, cursor, state, s.at(k), 0) != nullptr) {
        // The cursor stands on the transition just found, so its target has to be read before the
        // next lookup moves it.
        state = f->slots.arrStateX(f, cursor);
        k++;
    }
    if (own != nullptr)
        f->slots.freeTransX(f, own);
    return k > i && f->slots.stateType(f, state) != 0 ? k - i : 0;
}

// The bytes of the word that starts at i (steps a to e of the rules); 0 for none.
int64_t word_length(const scan &s, int64_t i, token *t)
{
    const gram_tokenizer *gt = s.gt;
    // This first run only looks for the end of the leading letters, to see whether a dot follows.
    // The length returned is counted afresh below from i.
    int64_t k = i;
    bool dash_stop = false;
    while (true) {
        if (s.alpha(k)) {
            k++;
        } else if (gt->glue_dashes != 0 && s.at(k) == '-') {
            if (!s.alpha(k + 1)) {
                dash_stop = true;
                break;
            }
            k++;
        } else {
            break;
        }
    }
    // A word opening with "www" or "http" is an address, never an abbreviation: its dots
    // stay inside it.
    if (s.starts(i, "www") || s.starts(i, "http"))
        t->type = TOKEN_URL;
    // Dotted abbreviation: e.g., U.S.A., the final dot included.
    if (t->type != TOKEN_URL && !dash_stop && s.at(k) == '.' && s.alpha(k + 1)) {
        // Takes letters and dots in any mix: "U.S.A. is" gives 6 bytes. The dot must have a letter
        // right after it to get here, so "end. Next" is not taken as an abbreviation.
        int64_t j = i;
        while (s.alpha(j) || s.at(j) == '.')
            j++;
        return j - i;
    }
    // Comes before the plain word because a listed form may hold bytes a word stops at. With "Dr."
    // listed, "Dr. Smith" gives 3 bytes; without it the word is "Dr", and a '.' classed as
    // separator becomes a token that ends the sentence.
    if (const int64_t listed = t->type != TOKEN_URL ? listed_abbreviation(s, i, t) : 0; listed != 0)
        return listed;
    // Every path below counts from i + 1: the first byte belongs to the word without a further
    // test, so the length is at least 1 and the search always moves forward.
    int64_t j = i + 1;
    // "w/" is a token of its own, so that the loop further down does not run over the slash into
    // the next word.
    if (s.at(i) == 'w' && s.at(j) == '/')
        return 2;
    if (t->type == TOKEN_URL) {
        while (true) {
            const unsigned c = s.at(j);
            if (s.alpha(j) || s.digit(j) || (c != 0 && strchr("#%&+-/:=?_", static_cast<int>(c)) != nullptr) ||
                ((c == '.' || c == ';') && s.alpha(j + 1)))
                j++;
            else
                break;
        }
        return j - i;
    }
    while (true) {
        if (s.alpha(j) || s.digit(j) || s.at(j) == '/') {
            // Unlike the first run, this one also takes digits and slashes, and a glued dash may
            // stand before a digit: with glue_dashes set, "A-4" is one token of 3 bytes, otherwise
            // the word ends at "A".
            j++;
        } else if (gt->glue_dashes != 0 && s.at(j) == '-' && (s.alpha(j + 1) || s.digit(j + 1))) {
            t->dash_glued = 1;
            j++;
        } else {
            break;
        }
    }
    // The listed endings are prefixes, compared with case; after a match the apostrophe and all
    // letters behind it are taken, so "don't" gives 5 bytes. "'s" is not listed: "cat's" ends at
    // "cat", and where the apostrophe is a separator the next search cuts "'s" as its own token.
    if ((gt->language == LANGUAGE_ENGLISH || gt->language == LANGUAGE_SPANISH) && s.at(j) == '\'') {
        static const char *const contractions[] = {"'nt", "'t", "'T", "'d", "'re", "'ve", "'VE", "'ll"};
        for (const char *c : contractions)
            if (s.starts(j, c)) {
                j++;
                while (s.alpha(j))
                    j++;
                break;
            }
    }
    return j - i;
}

}  // namespace

// Finds the first token at or after position and fills t with its text, place, type and case
// class; null at the end of the text, on a negative position or when memory runs out. The word
// number and the flags are reset before the arguments are checked, so a null return has changed
// the token too.
token *find_token_from_pos_gram_tokenizer(token *t, int32_t position, const char *text, int64_t limit,
                                          const gram_tokenizer *gt)
{
    // Position 0 restarts the word numbers; any other position takes the number after the token's
    // last one. The first word of a text is 0, the second 1, whatever bytes lie between them.
    t->word_start = position == 0 ? 0 : t->word_start + 1;
    t->word_end = t->word_start;
    t->length_is_variable = 0;
    clear_token(t);
    t->case_type = TOKEN_CASE_UNKNOWN;
    t->type = TOKEN_DEFAULT;
    t->sentence_end = 0;
    if (position < 0 || text == nullptr)
        return nullptr;
    // Offsets are 32-bit: nothing past them is cut.
    const scan s{reinterpret_cast<const unsigned char *>(text), std::min<int64_t>(limit, INT32_MAX), gt};
    int64_t i = position;
    // Bytes of no class separate tokens silently; the text's NUL never belongs to one.
    while (s.at(i) != 0 && !s.alpha(i) && !s.sep(i) && !s.digit(i) && s.at(i) != '-')
        i++;
    if (s.at(i) == 0)
        return nullptr;
    int64_t n = 0;
    bool word = false;
    // The order of the branches settles bytes that have several classes: a dash run comes first
    // even where '-' is a separator, a number comes before a separator, and a separator before a
    // word.
    if (s.at(i) == '-') {
        while (s.at(i + n) == '-')
            n++;
        t->case_type = CASE_PUNCTUATION;
    } else if (s.digit(i) || (s.at(i) == '\'' && s.digit(i + 1))) {
        while (true) {
            const unsigned c = s.at(i + n);
            // A comma, dot or slash is kept only between digits, so "1,250.5," gives the 7 bytes
            // "1,250.5" and leaves the last comma as the next token.
            if (s.digit(i + n) || c == '\'' || ((c == ',' || c == '.' || c == '/') && s.digit(i + n + 1)))
                n++;
            else
                break;
        }
        t->case_type = CASE_STR_DIGIT;
    } else if (s.sep(i)) {
        t->case_type = CASE_PUNCTUATION;
        const unsigned c = s.at(i);
        // A separator is one byte long unless a case below extends it: "..." is one token, while
        // "?!" gives two.
        n = 1;
        if (c == '.') {
            while (s.at(i + n) == '.')
                n++;
            // Set for every token that starts with a separator dot, a run of dots included. The
            // final dot of an abbreviation lies inside a word and does not set it.
            t->sentence_end = 1;
        } else if (c == '\'' && (s.at(i + 1) == 's' || s.at(i + 1) == 'S') && !s.alpha(i + 2)) {
            n = 2;
        } else if (c == '?' || c == '!') {
            t->sentence_end = 1;
        }
    } else {
        n = word_length(s, i, t);
        word = true;
    }
    if (n == 0)
        return nullptr;
    if (!memcpy_d_string(t->text, text + i, static_cast<uint64_t>(n)))
        return nullptr;   // memory error already raised
    t->start = static_cast<int32_t>(i);
    // The end is the token's last byte, not one past it: in "ab cd" the tokens are 0 to 1 and 3 to
    // 4. The clamp on the limit keeps both offsets, and the end + 1 a next call starts from,
    // within 32 bits.
    t->end = static_cast<int32_t>(i + n - 1);
    // Only words are looked up in the case table; numbers, dashes and punctuation keep the class
    // their branch gave them.
    if (word && gt->case_table != nullptr)
        t->case_type = get_case_str_case_semantic(get_buff_d_string(t->text), gt->case_table);
    return t;
}

token *first_token_length_gram_tokenizer(token *t, const gram_tokenizer *gt, const char *text, int64_t limit)
{
    t->progress = 0;
    return find_token_from_pos_gram_tokenizer(t, 0, text, limit, gt);
}

token *next_token_length_gram_tokenizer(token *t, const gram_tokenizer *gt, const char *text, int64_t limit)
{
    if (text == nullptr || text[0] == '\0')
        return nullptr;
    t->progress++;
    // The search goes on one byte past the previous token, so a caller that changes t->end also
    // changes where the next token is looked for.
    return find_token_from_pos_gram_tokenizer(t, t->end + 1, text, limit, gt);
}

token *first_token_gram_tokenizer(token *t, const gram_tokenizer *gt, const char *text)
{
    // The callers without a length pass QV_NONE as the limit, and the text's NUL ends the search.
    return first_token_length_gram_tokenizer(t, gt, text, QV_NONE);
}

token *next_token_gram_tokenizer(token *t, const gram_tokenizer *gt, const char *text)
{
    return next_token_length_gram_tokenizer(t, gt, text, QV_NONE);
}

// ---------------------------------------------------------------------------------------
// Body.

int write_gram_tokenizer(FILE *file, const gram_tokenizer *gt)
{
    // A non-zero time stamp from before version 2 selects the older body, which ends after the
    // language; with 0 or a later stamp the body also holds glue_dashes. html_characters is in
    // neither, so a record read back has it as 0.
    const int32_t date = get_qv_write_time_stamp();
    const int32_t version =
        date != 0 && date < GRAM_TOKENIZER_VERSION_2_SINCE ? GRAM_TOKENIZER_VERSION_1 : GRAM_TOKENIZER_VERSION;
    if (!qv_write_int32_t(file, GRAM_TOKENIZER_TYPE) || !qv_write_int32_t(file, version) ||
        fwrite(gt->alphabetic, 1, 256, file) != 256 || fwrite(gt->separator, 1, 256, file) != 256 ||
        fwrite(gt->digit, 1, 256, file) != 256)
        return 0;
    if (gt->abbreviations == nullptr) {
        if (!qv_write_int32_t(file, static_cast<int32_t>(QV_NONE)))
            return 0;
    } else if (!qv_write_int32_t(file, GRAM_TOKENIZER_AUTOMATON_MARKER) ||
               !write_fso_stream(file, gt->abbreviations)) {
        return 0;
    }
    if (gt->case_table == nullptr) {
        if (!qv_write_int32_t(file, static_cast<int32_t>(QV_NONE)))
            return 0;
    } else if (!qv_write_int32_t(file, GRAM_TOKENIZER_CASE_MARKER) || !write_case_semantic(file, gt->case_table)) {
        return 0;
    }
    if (!qv_write_int32_t(file, gt->language))
        return 0;
    return version == GRAM_TOKENIZER_VERSION_1 || qv_write_int32_t(file, gt->glue_dashes);
}

static gram_tokenizer *truncated(gram_tokenizer *gt)
{
    GRAM_RAISE("read_gram_tokenizer", "%s", "Truncated grammar tokenizer.");
    rm_gram_tokenizer(gt, 0);
    return nullptr;
}

gram_tokenizer *read_gram_tokenizer(FILE *file)
{
    int32_t word = 0;
    int32_t version = 0;
    // The result is not tested because a stream that ends here also fails the version read that
    // follows.
    qv_try_read_int32_t(file, &word);   // the type code, dropped
    if (!qv_try_read_int32_t(file, &version) ||
        (version != GRAM_TOKENIZER_VERSION_1 && version != GRAM_TOKENIZER_VERSION)) {
        GRAM_RAISE("read_gram_tokenizer", "%s", "Unknown input version.");
        return nullptr;
    }
    // The smallest possible rest is checked before anything is allocated: 768 bytes of tables and
    // the 4-byte word after them, 772 in all.
    if (!qv_check_remaining_bytes(file, 3 * 256 + 4, "grammar tokenizer"))
        return nullptr;
    gram_tokenizer *gt = init_gram_tokenizer();
    if (gt == nullptr)
        return nullptr;
    // One read fills all three tables, relying on their being one block in the order in which the
    // writer puts them out.
    if (fread(gt->alphabetic, 1, 3 * 256, file) != 3 * 256 || !qv_try_read_int32_t(file, &word))
        return truncated(gt);
    gt->separator['|'] = 1;   // so a body that lost it cuts as every search would
    if (word == GRAM_TOKENIZER_AUTOMATON_MARKER) {
        fso *f = read_fsobject(file);
        if (f == nullptr) {
            rm_gram_tokenizer(gt, 0);
            return nullptr;   // the automaton's error already raised
        }
        if (!walkable(f)) {
            GRAM_RAISE("read_gram_tokenizer", "The abbreviation automaton (type %u) cannot be walked.", f->type);
            rm_fsobject(f);
            rm_gram_tokenizer(gt, 0);
            return nullptr;
        }
        install_automaton(gt, f);
    }
    if (!qv_try_read_int32_t(file, &word))
        return truncated(gt);
    if (word != static_cast<int32_t>(QV_NONE)) {
        case_semantic *table = read_case_semantic(file);
        if (table == nullptr) {
            rm_gram_tokenizer(gt, 0);
            return nullptr;   // its error already raised
        }
        install_case_table(gt, table);
    }
    if (!qv_try_read_int32_t(file, &gt->language))
        return truncated(gt);
    // A version 1 body has no such word, and glue_dashes keeps the 0 it got from
    // init_gram_tokenizer.
    if (version == GRAM_TOKENIZER_VERSION && !qv_try_read_int32_t(file, &gt->glue_dashes))
        return truncated(gt);
    return gt;
}

// ---------------------------------------------------------------------------------------
// The tokenizer object's slots.

static gram_tokenizer *object_of(tokenizer_o *tk)
{
    return static_cast<gram_tokenizer *>(tk->object);
}

static void *read_slot(tokenizer_o *tk, FILE *file)
{
    gram_tokenizer *gt = read_gram_tokenizer(file);
    if (gt == nullptr)
        return nullptr;
    // The old object is released only after the new one has been read completely, so a failed read
    // leaves the tokenizer as it was.
    rm_gram_tokenizer(object_of(tk), tk->owner);
    gt->count = 1;   // the object's use
    tk->object = gt;
    tk->kind = TKZO_GRAMMAR;
    return gt;
}

static void rm_slot(tokenizer_o *tk, int32_t owner)
{
    // The grammar record and the tokenizer object are released only when this was the last use.
    if (!release_use_tokenizer_o(tk, owner))
        return;
    rm_gram_tokenizer(object_of(tk), owner);
    qv_free(tk);
}

static token *get_token_slot(tokenizer_o *tk)
{
    const gram_tokenizer *gt = object_of(tk);
    // The cursor is made for the automaton held at this moment. Installing another one later does
    // not update existing tokens; listed_abbreviation then makes a cursor for each walk.
    return init_token_with_kind_data(
        [gt] { return init_gram_tokenizer_token_data(gt != nullptr ? gt->abbreviations : nullptr); });
}

static void rm_token_slot(tokenizer_o *, token *t, int32_t owner)
{
    rm_token_with_kind_data(t, owner, free_gram_tokenizer_token_data);
}

static void set_case_semantic_slot(tokenizer_o *tk, case_semantic *table)
{
    install_case_table(object_of(tk), table);
}

static void acquire_thread_slot(tokenizer_o *tk, int32_t thread, int force)
{
    if (force == 0 && tk->owner != 0)
        return;
    tk->owner = thread;
    // The record follows the tokenizer object: its owner is overwritten without looking at the one
    // it had.
    if (object_of(tk) != nullptr)
        object_of(tk)->owner = thread;
}

static const tokenizer_o_slots gram_tokenizer_slots = {
    .first_token = [](tokenizer_o *tk, token *t, const char *text) {
        return first_token_gram_tokenizer(t, object_of(tk), text);
    },
    .next_token = [](tokenizer_o *tk, token *t, const char *text) {
        return next_token_gram_tokenizer(t, object_of(tk), text);
    },
    .write = [](tokenizer_o *tk, FILE *file) {
        // The kind word stands before the body's own type code. The read slot starts at the type
        // code, so the kind must already have been taken from the stream when it is called.
        return qv_write_int32_t(file, static_cast<int32_t>(TKZO_GRAMMAR)) && write_gram_tokenizer(file, object_of(tk))
                   ? 1
                   : 0;
    },
    .read = read_slot,
    .assertO = [](tokenizer_o *) { return 1; },
    .rm = rm_slot,
    .getToken = get_token_slot,
    .rmToken = rm_token_slot,
    .caseSemantic = [](tokenizer_o *tk) { return object_of(tk)->case_table; },
    .setCaseSemantic = set_case_semantic_slot,
    .casemapping = [](tokenizer_o *) -> case_mapping * { return nullptr; },
    .set_case_type = [](tokenizer_o *, token *t) { return t; },   // the search sets the class itself
    .acquireThread = acquire_thread_slot,
    .cpToken = [](tokenizer_o *, token *dst, const token *src) { cp_token(dst, src); },
};

tokenizer_o *init_tokenizer_o_gram_tokenizer()
{
    return init_tokenizer_o_of_kind(TKZO_GRAMMAR, gram_tokenizer_slots);
}

tokenizer_o *gram_tokenizer_to_tokenizer_o(gram_tokenizer *gt)
{
    return wrap_tokenizer_o(init_tokenizer_o_gram_tokenizer, gt);
}

// A tokenizer for plain ASCII that needs no configuration file. Bytes of 128 and above get no
// class, so they are skipped and split words; control characters and the space are skipped as
// well.
tokenizer_o *ascii_gram_tokenizer_o()
{
    gram_tokenizer *gt = init_gram_tokenizer();
    if (gt == nullptr)
        return nullptr;
    for (unsigned b = 0; b < 128; b++) {
        gt->alphabetic[b] = isalpha(static_cast<int>(b)) ? 1 : 0;
        gt->separator[b] = ispunct(static_cast<int>(b)) ? 1 : 0;
        gt->digit[b] = isdigit(static_cast<int>(b)) ? 1 : 0;
    }
    // The value of LANGUAGE_ENGLISH, which turns on the contraction endings in word_length.
    gt->language = 2;
    return gram_tokenizer_to_tokenizer_o(gt);
}

// ---------------------------------------------------------------------------------------
// Memory image.

namespace {

// The size is the same for each table. The image stores them as three separate arrays, although a
// record in memory has them in one block.
uint64_t table_bytes(const gram_tokenizer *)
{
    return 256;
}

uint64_t mem_automaton(const fso *f)
{
    return mem_fsobject(const_cast<fso *>(f));
}
uint64_t serialize_automaton(void *buffer, const fso *f)
{
    return serialize_fsobject(const_cast<fso *>(f), buffer);
}
uint64_t serialize_automaton_to_file(FILE *file, const fso *f)
{
    return serialize_to_file_fsobject(file, const_cast<fso *>(f));
}

constexpr image_nested_ops automaton_image =
    nested_image_ops<fso, mem_automaton, serialize_automaton, serialize_automaton_to_file,
                     offset_pointers_fsobject_with_plmr>;
constexpr image_nested_ops case_image =
    nested_image_ops<case_semantic, mem_case_semantic, serialize_case_semantic, serialize_to_file_case_semantic,
                     offset_pointers_case_semantic_with_plmr>;

// Every pointer of the record, in image order: the copier and the relocator walk this list.
const image_field<gram_tokenizer> image_fields[] = {
    image_array<gram_tokenizer>(offsetof(gram_tokenizer, alphabetic), table_bytes),
    image_array<gram_tokenizer>(offsetof(gram_tokenizer, separator), table_bytes),
    image_array<gram_tokenizer>(offsetof(gram_tokenizer, digit), table_bytes),
    image_nested<gram_tokenizer>(offsetof(gram_tokenizer, abbreviations), automaton_image),
    image_nested<gram_tokenizer>(offsetof(gram_tokenizer, case_table), case_image),
};

// Copies the plain values; the pointers are handled through image_fields. A new plain field has to
// be added here, or it will be 0 in a record made from an image.
void fill_record(gram_tokenizer *record, const gram_tokenizer *gt)
{
    record->count = gt->count;
    record->owner = gt->owner;
    record->language = gt->language;
    record->glue_dashes = gt->glue_dashes;
    record->html_characters = gt->html_characters;
}

// Checked before the first byte is written, so an automaton that cannot be stored gives an error
// and the size 0 instead of a partial image.
bool imageable(const gram_tokenizer *gt)
{
    const fso *f = gt->abbreviations;
    if (f == nullptr || (f->slots.memFSO != nullptr && f->slots.serializeFSO != nullptr))
        return true;
    QV_RAISE(QV_ERR_ERROR, "The abbreviation automaton (type %u) has no memory image.", f->type);
    return false;
}

}  // namespace

uint64_t mem_gram_tokenizer(const gram_tokenizer *gt)
{
    return mem_image_fields(gt, image_fields);
}

uint64_t serialize_gram_tokenizer(void *buffer, const gram_tokenizer *gt)
{
    if (!imageable(gt))
        return 0;
    return serialize_image_fields(buffer, gt, image_fields, {fill_record});
}

uint64_t serialize_to_file_gram_tokenizer(FILE *file, const gram_tokenizer *gt)
{
    if (!imageable(gt))
        return 0;
    return serialize_to_file_image_fields(file, gt, image_fields, {fill_record});
}

gram_tokenizer *offset_pointers_gram_tokenizer_with_plmr(const void *image, const image_extent *extent, plmr *pool)
{
    // The header is put together in a zeroed local record and copied out only when everything has
    // been checked. A pointer not yet relocated is null, so release can run after a failure at any
    // step.
    gram_tokenizer record{};
    const auto *stored = static_cast<const gram_tokenizer *>(image);
    const bool ok = relocate_image_record(extent, stored, &record, pool, image_fields) != 0;
    // Marks a header over an image: its tables lie inside the image, and rm_gram_tokenizer must
    // not free them.
    record.owner = -1;
    record.pool = nullptr;
    auto release = [&record] {
        rm_fsobject(record.abbreviations);
        rm_case_semantic(record.case_table, record.case_table != nullptr ? record.case_table->owner : 0);
        return nullptr;
    };
    // With a pool, nothing is released one by one, because the memory belongs to the pool. Without
    // one, the nested objects built so far have to be given back here.
    if (!ok)
        return pool == nullptr ? release() : nullptr;
    // Every search reads the three tables.
    if (record.alphabetic == nullptr || record.separator == nullptr || record.digit == nullptr ||
        (record.abbreviations != nullptr && !walkable(record.abbreviations))) {
        image_corrupt(extent);
        return pool == nullptr ? release() : nullptr;
    }
    void *memory = pool != nullptr ? plmr_alloc(pool, sizeof(gram_tokenizer)) : qv_alloc(sizeof(gram_tokenizer));
    if (memory == nullptr)
        return pool == nullptr ? release() : nullptr;
    auto *gt = static_cast<gram_tokenizer *>(memory);
    *gt = record;
    gt->pool = pool;
    return gt;
}

gram_tokenizer *offset_pointers_gram_tokenizer(const void *image, const image_extent *extent)
{
    return offset_pointers_gram_tokenizer_with_plmr(image, extent, nullptr);
}

void rm_client_shmem_gram_tokenizer(gram_tokenizer *header)
{
    // Only a header allocated on its own over an image is taken apart here; a record with another
    // owner, or one that lives in a pool, is left alone. The image must still be mapped at this
    // point, since the nested objects are released through it.
    if (header == nullptr || header->owner != -1 || header->pool != nullptr)
        return;
    rm_fsobject(header->abbreviations);
    rm_case_semantic(header->case_table, header->case_table != nullptr ? header->case_table->owner : 0);
    qv_free(header);
}
