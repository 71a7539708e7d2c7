// Word-list dictionaries in AT_L13: line formats, block trees and the binary-counter merge.
// Temporary files live in a private directory (0700) made for the builder, each created
// exclusively (mode 0600) and removed with the builder.
#include "qvfs/algo/at_l13_dict.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

#include "qvfs/repr/at_l13.h"
#include "qvfs/algo/at_l13_minimise.h"
#include "qvfs/algo/at_l13_paths.h"
#include "qvfs/algo/at_l13_union.h"
#include "qvfs/core/props.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/plmr.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_diag.h"
#include "qvstd/temp_files.h"
#include "qvstd/line_reader.h"
#include "zade/slp.h"

namespace {

// A new block asks for eight entries per word plus 16, capped here: 1000 words give 8016, while
// the default 65536 words would give 524304 and are held to 200000.
constexpr uint32_t BLOCK_ROOM = 200000;   // table entries of a new block automaton
constexpr uint32_t PAIR_ROOM = 200000;
constexpr uint32_t POOL_BLOCK = 10000;
constexpr uint32_t DEFAULT_BLOCK_SIZE = 65536;

// One switch for the whole process, shared by the counter and the builders. Relaxed order is
// enough because no other data is published through it.
std::atomic<int> no_trace{0};

void trace(const char *text)
{
    if (no_trace.load(std::memory_order_relaxed) == 0)
        qv_diag_text(QV_DIAG_PROGRESS, text);
}
void trace_count(uint64_t n)
{
    if (no_trace.load(std::memory_order_relaxed) == 0)
        qv_diag(QV_DIAG_PROGRESS, "%llu...", static_cast<unsigned long long>(n));
}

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

// Full mode knows \n, \r, \t, \\, \/ and \xHH; short mode knows \n, \r and \c, the last standing
// for a comma. An escape the mode does not know is copied with its backslash, and so is a lone
// backslash at the end.
void unescape(const char *s, size_t n, bool full, std::string &out)
{
    out.clear();
    for (size_t i = 0; i < n; i++) {
        if (s[i] != '\\' || i + 1 >= n) {
            out += s[i];
            continue;
        }
        const char e = s[i + 1];
        char byte = 0;
        bool known = true;
        if (e == 'n')
            byte = '\n';
        else if (e == 'r')
            byte = '\r';
        else if (!full && e == 'c')
            byte = ',';
        else if (full && e == 't')
            byte = '\t';
        else if (full && (e == '\\' || e == '/'))
            byte = e;
        else if (full && e == 'x' && i + 3 < n + 0 && hex_digit(s[i + 2]) >= 0 && hex_digit(s[i + 3]) >= 0)
            byte = static_cast<char>(hex_digit(s[i + 2]) * 16 + hex_digit(s[i + 3]));
        else
            known = false;
        // Just the backslash is consumed, so the next character is examined afresh. In short mode
        // two backslashes followed by n therefore give one backslash and a line feed, where full
        // mode gives one backslash and the letter n.
        if (!known) {
            out += '\\';
            continue;
        }
        out += byte;
        // The loop adds one more step, so \x41 advances by four characters in all and yields the
        // byte 'A', and a two-character escape advances by two.
        i += e == 'x' ? 3 : 1;
    }
}

// Works on a copy because strtol needs a terminated string and the field is given by length. The
// stored type is the number plus one: "12" gives 13, and "0", an empty field or one without
// leading digits gives 1.
uint32_t number_type(const char *s, size_t n)
{
    const std::string text(s, n);
    return static_cast<uint32_t>(std::strtol(text.c_str(), nullptr, 10)) + 1;
}

// These properties are asserted, not computed. They hold for a prefix tree grown from state 0 by
// add_path_tree_atl13, so do not call this on an automaton built in another way.
void mark_block(at_l13 *a)
{
    props *p = a->props;
    p->deterministic = PROP_YES;
    p->subsequential[0] = PROP_YES;
    p->accessible = PROP_YES;
    p->coaccessible = PROP_YES;
    p->trans_ordered = PROP_YES;
    p->ambiguous = PROP_NO;
    p->acyclic = PROP_YES;
}

// State 0 has to exist before the first word, since every path is added from it.
void start_block(at_l13 *a)
{
    clear_at_l13(a);
    add_state_atl13(a);
}

// One line from file without its LF (a CR stays); false at the end.
bool read_line(FILE *file, std::string &line)
{
    line.clear();
    int c;
    while ((c = std::getc(file)) != EOF && c != '\n')
        line += static_cast<char>(c);
    return c != EOF || !line.empty();
}

// Unites the two automata x (first operand, whose types win) and y into a new automaton,
// minimised in the given mode; x and y are freed. Null without memory.
at_l13 *merge(at_l13 *x, at_l13 *y, slp *pairs, int mode, plmr *p1, plmr *p2)
{
    // Room for the states of both operands and two more, with a floor of 16 for tiny blocks.
    at_l13 *r = new_at_l13(std::max<uint32_t>(x->nb_states + y->nb_states + 2, 16));
    if (r != nullptr) {
        union_l13_buff(r, x, y, pairs);
        if (!gmnm_atl13(r, mode, p1, p2)) {
            free_at_l13(r);
            r = nullptr;
        }
    }
    // The operands go even when the union or its minimisation failed, so a caller has to drop its
    // pointers to both whatever comes back.
    free_at_l13(x);
    free_at_l13(y);
    return r;
}

}  // namespace

// The line is split first and the word unescaped afterwards, so an escaped comma does not
// separate: with DICT_WORD_NUMBER and sep ',', the line a\cb,7 gives the word "a,b" and type 8.
bool parse_dict_line(const char *line, size_t length, uint32_t code, char sep, std::string &word, uint32_t &type)
{
    const bool full = code == DICT_WORD_ESCAPED || code == DICT_WORD_LAST_SEP;
    type = AT_L13_TERMINAL;
    if (code == DICT_WORD || code == DICT_WORD_ESCAPED) {
        unescape(line, length, full, word);
        return true;
    }
    size_t at = length;
    if (code == DICT_WORD_LAST_SEP) {
        // Searches backwards, so the word itself may contain sep: "a,b,12" gives "a,b" and type
        // 13. The scan stops at index 1, so a separator in first position is not found and the
        // word cannot be empty through it.
        for (size_t i = length; i > 1; i--)
            if (line[i - 1] == sep) {
                at = i - 1;
                break;
            }
    } else {
        const void *p = std::memchr(line, sep, length);
        at = p != nullptr ? static_cast<size_t>(static_cast<const char *>(p) - line) : length;
    }
    // at still equal to length means no separator was found. The word is then the whole line with
    // the terminal type, and false leaves it to the caller whether to use it.
    if (at == length) {
        unescape(line, length, full, word);
        return false;
    }
    unescape(line, at, full, word);
    // For DICT_WORD_ANYTHING the text after the separator is ignored and the type stays
    // AT_L13_TERMINAL.
    if (code == DICT_WORD_NUMBER || code == DICT_WORD_LAST_SEP)
        type = number_type(line + at + 1, length - at - 1);
    return true;
}

uint32_t lst_atl13_buff(at_l13 *a, FILE *file, int with_info, char sep, uint32_t max, uint32_t code)
{
    if (QV_FAILED(a != nullptr) || QV_FAILED(file != nullptr))
        return 0;
    start_block(a);
    // Reduces code to a format that agrees with with_info: without info just the two whole-line
    // formats remain, and with info any code other than the two numeric ones becomes
    // DICT_WORD_ANYTHING.
    const uint32_t format = with_info == 0 ? (code == DICT_WORD_ESCAPED ? DICT_WORD_ESCAPED : DICT_WORD)
                                           : (code == DICT_WORD_LAST_SEP || code == DICT_WORD_NUMBER ? code
                                                                                                     : DICT_WORD_ANYTHING);
    std::string line, word;
    uint32_t read = 0;
    // The limit is tested before reading, so no line is taken from file beyond max and the next
    // call carries on exactly where this one stopped.
    while (read < max && read_line(file, line)) {
        // Empty lines are counted although they add no word. dicnum_aut takes a count below its
        // block size as the end of the file, so leaving them out would stop it early.
        read++;
        // strcspn also stops at a NUL byte, so the line is cut at the first CR or NUL, whichever
        // comes first.
        line.resize(std::strcspn(line.c_str(), "\r\n") < line.size() ? std::strcspn(line.c_str(), "\r\n")
                                                                       : line.size());
        uint32_t type = 0;
        if (!parse_dict_line(line.data(), line.size(), format, sep, word, type)) {
            QV_RAISE(QV_ERR_ERROR, "The line\n%s\n is incorrectly formatted. One separator '%c' is expected.\n",
                     line.c_str(), sep);
            return read;
        }
        if (!word.empty())
            add_path_tree_atl13(a, 0, word.c_str(), type);
    }
    mark_block(a);
    return read;
}

at_l13 *lst_atl13(FILE *file, int with_info, char sep, uint32_t max)
{
    at_l13 *a = new_at_l13(10000);
    // With with_info 0 the number format falls back to DICT_WORD, so each whole line is a word.
    if (a != nullptr)
        lst_atl13_buff(a, file, with_info, sep, max, DICT_WORD_NUMBER);
    return a;
}

namespace {

// On false some of the three may have been made; the caller still has to run counter_free, which
// releases what is there.
bool counter_init(dict_counter &c)
{
    c.pool1 = init_plmr(POOL_BLOCK);
    c.pool2 = init_plmr(POOL_BLOCK);
    c.pairs = init_slp(PAIR_ROOM);
    return c.pool1 != nullptr && c.pool2 != nullptr && c.pairs != nullptr;
}

void counter_free(dict_counter &c)
{
    for (dicnum_entry &e : c.slots)
        free_at_l13(e.automaton);
    c.slots.clear();
    free_plmr(c.pool1);
    free_plmr(c.pool2);
    if (c.pairs != nullptr)
        free_slp(c.pairs);
    // Cleared so that a second counter_free finds nothing left to release.
    c.pool1 = c.pool2 = nullptr;
    c.pairs = nullptr;
}

// a (a block tree, now the counter's) minimised at level 1, then equal levels merged.
bool counter_push(dict_counter &c, at_l13 *a)
{
    // Stored before it is minimised, so that on failure the automaton already belongs to the
    // counter and is freed with it.
    c.slots.push_back({a, 1});
    if (!gmnm_atl13(a, 0, c.pool1, c.pool2))
        return false;
    // Works like carrying in binary addition: two blocks of level 1 become one of level 2. After
    // six blocks the levels are 3 and 2, as 6 is 110 in binary, so few automata are held and large
    // ones are merged rarely.
    while (c.slots.size() >= 2 && c.slots[c.slots.size() - 1].level == c.slots[c.slots.size() - 2].level) {
        const dicnum_entry y = c.slots.back();
        c.slots.pop_back();
        // The older slot is the first operand, so when a word occurs in both, the type from the
        // earlier block wins.
        at_l13 *r = merge(c.slots.back().automaton, y.automaton, c.pairs, 0, c.pool1, c.pool2);
        c.slots.back().automaton = r;
        c.slots.back().level++;
        // merge has freed both operands by now, so the slot holds nothing and is removed.
        if (r == nullptr) {
            c.slots.pop_back();
            return false;
        }
    }
    return true;
}

// Every slot merged into slot 0 (the last merge rebuilding the table), minimised once more;
// slot 0's automaton, still the counter's, or null without memory or without any slot.
at_l13 *counter_finish(dict_counter &c)
{
    // Levels no longer matter here: the newest slot is folded into its neighbour until one is
    // left, with the older operand's types still winning.
    while (c.slots.size() >= 2) {
        const dicnum_entry y = c.slots.back();
        c.slots.pop_back();
        // The size is read after the pop, so 1 means that this merge goes into slot 0 and is the
        // last one.
        const int mode = c.slots.size() == 1 ? GMNM_ATL13_REDUCE : 0;
        at_l13 *r = merge(c.slots.back().automaton, y.automaton, c.pairs, mode, c.pool1, c.pool2);
        c.slots.back().automaton = r;
        if (r == nullptr) {
            c.slots.pop_back();
            return nullptr;
        }
    }
    // Also covers a counter that held a single slot from the start, for which the loop above did
    // nothing. If this fails, the automaton stays in its slot for counter_free.
    if (c.slots.empty() || !gmnm_atl13(c.slots[0].automaton, 0, c.pool1, c.pool2))
        return nullptr;
    return c.slots[0].automaton;
}

}  // namespace

at_l13 *dicnum_aut(FILE *file, char sep, uint32_t block, uint32_t code)
{
    if (QV_FAILED(file != nullptr))
        return nullptr;
    if (block == 0)
        block = 1;
    dict_counter counter;
    bool ok = counter_init(counter);
    // Derived from code so that the two arguments of lst_atl13_buff cannot contradict each other.
    const int with_info = code == DICT_WORD || code == DICT_WORD_ESCAPED ? 0 : 1;
    uint64_t total = 0;
    trace("0...");
    while (ok) {
        at_l13 *a = new_at_l13(std::min(BLOCK_ROOM, block * 8 + 16));
        if (a == nullptr) {
            ok = false;
            break;
        }
        const uint32_t read = lst_atl13_buff(a, file, with_info, sep, block, code);
        // An empty read is dropped once something is stored. On an empty file the first, wordless
        // block is kept instead, so that the result is an automaton without words and not null.
        if (read == 0 && !counter.slots.empty()) {
            free_at_l13(a);
            break;
        }
        total += read;
        trace_count(total);
        ok = counter_push(counter, a);
        // A short block is the last. When the line count is an exact multiple of block, one more
        // turn reads 0 lines and leaves by the test above.
        if (read < block)
            break;
    }
    at_l13 *result = ok ? counter_finish(counter) : nullptr;
    // Emptying the slots first keeps counter_free from freeing the automaton about to be returned;
    // after counter_finish succeeds it is the sole one left.
    if (result != nullptr)
        counter.slots.clear();   // the caller's now
    trace("done.\n");
    counter_free(counter);
    return result;
}

// ---- at_l13_stack

at_l13_stack *init_at_l13_stack()
{
    auto *st = new (std::nothrow) at_l13_stack{};
    if (st == nullptr)
        return nullptr;
    st->block_size = AT_L13_STACK_BLOCK;
    if (!counter_init(st->counter)) {
        // The count is still 0 here, so this frees the stack along with whatever counter_init
        // managed to make.
        rm_at_l13_stack(st, 0);
        return nullptr;
    }
    return st;
}

// Looks in the block still being filled, then through the closed ones from oldest to newest, and
// stops at the first that accepts; out receives that one's type and is untouched when none does.
uint32_t isin_at_l13_stack(uint32_t *out, const char *word, const at_l13_stack *st)
{
    if (QV_FAILED(word != nullptr) || QV_FAILED(st != nullptr))
        return 0;
    auto accepts = [&](const at_l13 *a) {
        if (a == nullptr || a->nb_states == 0)
            return false;
        const uint32_t type = isin_at_l13(word, a);
        if (type == QV_NONE)
            return false;
        if (out != nullptr)
            *out = type;
        return true;
    };
    if (accepts(st->open))
        return 1;
    for (const dicnum_entry &e : st->counter.slots)
        if (accepts(e.automaton))
            return 1;
    return 0;
}

// Returns the number of words held, which stays the same when the word was known already or no
// block could be made. A nonzero no_check skips the lookup, and a repeated word is then counted
// again.
uint32_t add_word_at_l13_stack(at_l13_stack *st, const char *word, uint32_t type, int no_check)
{
    if (QV_FAILED(st != nullptr) || QV_FAILED(word != nullptr))
        return 0;
    if (no_check == 0 && isin_at_l13_stack(nullptr, word, st) != 0)
        return st->nb_words;
    if (st->open == nullptr) {
        st->open = new_at_l13(std::min(BLOCK_ROOM, st->block_size * 8 + 16));
        if (st->open == nullptr)
            return st->nb_words;
        start_block(st->open);
        st->nb_open = 0;
    }
    add_path_tree_atl13(st->open, 0, word, type);
    st->nb_open++;
    st->nb_words++;
    // With a block size of 100 the block closes on its 99th word; with 1 the limit is 0 and each
    // word closes a block.
    if (st->nb_open >= st->block_size - 1) {
        // A block closes with block size - 1 words.
        at_l13 *block = st->open;
        // Detached before the push because the counter owns the block from then on, whether or not
        // the push succeeds.
        st->open = nullptr;
        st->nb_open = 0;
        mark_block(block);
        counter_push(st->counter, block);
    }
    return st->nb_words;
}

at_l13 *at_l13_stack_to_at_l13(at_l13_stack *st)
{
    if (QV_FAILED(st != nullptr))
        return nullptr;
    // The open block is closed however few words it has, so words added later start a new one.
    if (st->open != nullptr) {
        at_l13 *block = st->open;
        st->open = nullptr;
        st->nb_open = 0;
        mark_block(block);
        counter_push(st->counter, block);
    }
    if (st->counter.slots.empty()) {
        at_l13 *empty = new_at_l13(2);
        if (empty == nullptr)
            return nullptr;
        start_block(empty);
        mark_block(empty);
        // The wordless automaton is stored as a slot too, so the stack owns what it returns in
        // this case as in the other.
        st->counter.slots.push_back({empty, 1});
        empty->count = 1;
        return empty;
    }
    at_l13 *a = counter_finish(st->counter);
    if (a != nullptr && a->count == 0)
        a->count = 1;   // the stack's reference: a caller keeping a takes one of its own
    return a;
}

void rm_at_l13_stack(at_l13_stack *st, int32_t owner)
{
    if (st == nullptr)
        return;
    if (st->count >= 2) {
        if (owner == st->owner)
            st->count--;
        return;
    }
    free_at_l13(st->open);
    // Gives up the stack's use instead of freeing outright, since a caller of
    // at_l13_stack_to_at_l13 may have taken a use of its own. The slots are then cleared so that
    // counter_free does not touch these automata again.
    for (dicnum_entry &e : st->counter.slots)
        rm_at_l13(e.automaton, 0);
    st->counter.slots.clear();
    counter_free(st->counter);
    delete st;
}

// ---- dicnum_builder

dicnum_builder *init_dicnum_builder()
{
    auto *b = new (std::nothrow) dicnum_builder{};
    if (b == nullptr)
        return nullptr;
    b->block_size = DEFAULT_BLOCK_SIZE;
    b->sep = ',';
    b->fixed_type = DICT_WORD_ANYTHING;
    b->pool1 = init_plmr(POOL_BLOCK);
    b->pool2 = init_plmr(POOL_BLOCK);
    b->pairs = init_slp(POOL_BLOCK);
    if (b->pool1 == nullptr || b->pool2 == nullptr || b->pairs == nullptr) {
        rm_dicnum_builder(b, 0);
        return nullptr;
    }
    return b;
}

void set_sep_dicnum_builder(dicnum_builder *b, char sep)
{
    if (!QV_FAILED(b != nullptr))
        b->sep = sep;
}
void set_block_size_dicnum_builder(dicnum_builder *b, uint32_t size)
{
    // A size of 0 would make dicnum_aut_new read nothing and take the input for finished.
    if (!QV_FAILED(b != nullptr))
        b->block_size = size > 0 ? size : 1;
}
void set_fixed_type_dicnum_builder(dicnum_builder *b, uint32_t code)
{
    if (!QV_FAILED(b != nullptr))
        b->fixed_type = code;
}
void set_no_dicnum_trace(int v) { no_trace.store(v, std::memory_order_relaxed); }

int set_file_dicnum_builder(dicnum_builder *b, const char *path)
{
    if (QV_FAILED(b != nullptr) || QV_FAILED(path != nullptr))
        return 0;
    // The new file is opened before the old one is closed, so a failed open leaves the former
    // input in place.
    FILE *in = std::fopen(path, "rb");
    if (in == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "%s: cannot open file\n", path);
        return 0;
    }
    if (b->input != nullptr)
        std::fclose(b->input);
    b->input = in;
    return 1;
}

void set_save_ram_dicnum_builder(dicnum_builder *b, uint32_t v)
{
    // A nonzero value makes push write each automaton to a file, and reduce minimise without the
    // pools. It can change between runs, because pop looks at the entry itself and not at this
    // flag.
    if (!QV_FAILED(b != nullptr))
        b->save_ram = v;
}

namespace {

// The temporary file of a stack depth: made exclusively in the builder's private directory.
const char *temp_file(dicnum_builder *b, size_t depth)
{
    // The directory is made when the first file is needed, so a builder that stays in memory
    // creates nothing on disk.
    if (b->temp_dir.empty()) {
        d_string *name = init_d_string(64);
        const char *dir = name != nullptr ? qv_tempdir(name) : nullptr;
        if (dir != nullptr)
            b->temp_dir = dir;
        free_d_string(name);
        if (b->temp_dir.empty())
            return nullptr;
    }
    // One file per stack depth, kept after a pop and overwritten by the next push at that depth,
    // so the number of files follows the greatest depth and not the number of blocks.
    if (b->temp_files.size() <= depth)
        b->temp_files.resize(depth + 1);
    std::string &path = b->temp_files[depth];
    if (path.empty()) {
        std::string pattern = b->temp_dir + "/depthXXXXXX";
        // mkstemp replaces the X characters in pattern with the name it chose. The descriptor is
        // closed at once because save_at_l13 opens the file by its path.
        const int fd = mkstemp(pattern.data());   // 0600, never an existing file
        if (fd < 0)
            return nullptr;
        close(fd);
        path = pattern;
    }
    return path.c_str();
}

// Takes over a in every case: it goes on the stack, or it is freed once saved or once saving has
// failed.
bool push(dicnum_builder *b, at_l13 *a, int32_t level)
{
    if (b->save_ram == 0) {
        b->stack.push_back({a, level});
        return true;
    }
    // The stack size before the entry is added serves as the file index; pop reads it after
    // removing the entry and so reaches the same file.
    const char *path = temp_file(b, b->stack.size());
    const bool ok = path != nullptr && save_at_l13(path, a) == 1;
    if (!ok)
        QV_RAISE(QV_ERR_ERROR, "%s: cannot open temporary file for writing\n", path != nullptr ? path : "");
    free_at_l13(a);
    if (ok)
        b->stack.push_back({nullptr, level});
    return ok;
}

at_l13 *pop(dicnum_builder *b)
{
    dicnum_entry e = b->stack.back();
    b->stack.pop_back();
    if (e.automaton != nullptr)
        return e.automaton;
    return load_at_l13(b->temp_files[b->stack.size()].c_str());
}

// Merges the top two entries while their levels are equal, or, when final, until one is left.
// Blocks enter at level 0, so four of them end as one entry of level 2.
bool reduce(dicnum_builder *b, bool final)
{
    while (b->stack.size() >= 2 && (final || b->stack.back().level == b->stack[b->stack.size() - 2].level)) {
        const int32_t level = b->stack.back().level;
        at_l13 *top = pop(b);
        // The second pop is not tried when the first gave null; either way below is null and top
        // is released.
        at_l13 *below = top != nullptr ? pop(b) : nullptr;
        if (below == nullptr) {
            free_at_l13(top);
            return false;
        }
        const bool light = b->save_ram != 0;
        // The newer automaton is the first operand, so for a repeated word the later block's type
        // wins, the reverse of counter_push. In save_ram mode null pools are passed to the
        // minimiser.
        at_l13 *r = merge(top, below, b->pairs, 0, light ? nullptr : b->pool1, light ? nullptr : b->pool2);
        if (r == nullptr || !push(b, r, level + 1))
            return false;
    }
    return true;
}

void drop_stack(dicnum_builder *b)
{
    // Entries saved to disk have a null automaton; their files stay for reuse until
    // rm_dicnum_builder removes them.
    for (dicnum_entry &e : b->stack)
        free_at_l13(e.automaton);
    b->stack.clear();
}

}  // namespace

at_l13 *dicnum_aut_new(dicnum_builder *b)
{
    if (QV_FAILED(b != nullptr) || QV_FAILED(b->input != nullptr))
        return nullptr;
    // Releases entries a run that stopped halfway may have left, which would otherwise be merged
    // into this result.
    drop_stack(b);
    trace("0...");
    std::string line, word;
    uint64_t total = 0;
    bool ok = true;
    while (ok) {
        at_l13 *a = new_at_l13(std::min(BLOCK_ROOM, b->block_size * 8 + 16));
        if (a == nullptr) {
            ok = false;
            break;
        }
        start_block(a);
        uint32_t read = 0;
        while (read < b->block_size && read_line(b->input, line)) {
            // Empty lines are not counted, unlike in lst_atl13_buff, so a count of 0 after the
            // loop means the input has ended and a file with many blank lines is still read
            // through.
            if (line.empty() || line[0] == 0)
                continue;
            read++;
            uint32_t type = 0;
            if (!parse_dict_line(line.data(), line.size(), b->fixed_type, b->sep, word, type))
                QV_RAISE(QV_ERR_ERROR, "Input line incorrectly formatted, separator \"%c\" missing:\n----\n  %s\n----\n",
                         b->sep, line.c_str());
            if (!word.empty())
                add_path_tree_atl13(a, 0, word.c_str(), type);
        }
        mark_block(a);
        if (read == 0) {
            free_at_l13(a);
            break;
        }
        total += read;
        trace_count(total);
        // Reducing after each block keeps the levels on the stack strictly decreasing, so its
        // depth grows with the logarithm of the number of blocks.
        ok = push(b, a, 0) && reduce(b, false);
    }
    trace("done.\n");
    ok = ok && reduce(b, true);
    at_l13 *result = nullptr;
    // No block was stored, so the result is a lone state 0 that accepts no word.
    if (ok && b->stack.empty()) {
        result = new_at_l13(2);
        if (result != nullptr) {
            add_state_atl13(result);
            mark_block(result);
        }
    } else if (ok) {
        // After the final reduction one entry is left. pop hands it over, reading it back from its
        // file in save_ram mode, which can give null.
        result = pop(b);
    }
    drop_stack(b);
    if (result != nullptr)
        result->props->subsequential[0] = PROP_YES;
    return result;
}

void rm_dicnum_builder(dicnum_builder *b, int32_t owner)
{
    if (b == nullptr || owner != b->owner)
        return;
    if (b->count >= 2) {
        b->count--;
        return;
    }
    if (b->input != nullptr)
        std::fclose(b->input);
    drop_stack(b);
    // The files have to go first, as rmdir removes nothing but an empty directory.
    for (const std::string &path : b->temp_files)
        if (!path.empty())
            unlink(path.c_str());
    if (!b->temp_dir.empty())
        rmdir(b->temp_dir.c_str());
    free_plmr(b->pool1);
    free_plmr(b->pool2);
    if (b->pairs != nullptr)
        free_slp(b->pairs);
    delete b;
}

// ---- word-list transformations

int build_code_aut(at_l13 *a, FILE *file, char sep)
{
    // Collects the texts after the first separator, not the words before it: "cat,N" and "dog,N"
    // both add the path N, so the minimised result accepts each distinct info.
    if (QV_FAILED(a != nullptr) || QV_FAILED(file != nullptr) || QV_FAILED(sep != 0))
        return 0;
    start_block(a);
    // Lines are read whole: a long line cut in pieces would make its tail a line without sep.
    line_reader line(file);
    while (line.next()) {
        const char *at = std::strchr(line.text(), sep);
        if (at == nullptr) {
            qv_diag_text(QV_DIAG_PROGRESS, "Each line of the dictionary should be of type keySEP1info\n");
            qv_diag(QV_DIAG_PROGRESS, "%s : is not of this type.\n", line.text());
            // The words read so far stay in a, neither marked nor minimised.
            return 0;
        }
        if (at[1] != 0)
            add_path_tree_atl13(a, 0, at + 1, AT_L13_TERMINAL);
    }
    mark_block(a);
    return gmnm_atl13(a, GMNM_ATL13_REDUCE, nullptr, nullptr);
}

// Appends the info of line to *out when prev has the same key. For prev "cat,N" and line "cat,V"
// it writes ",V", moves *out two bytes on to the new terminator and gives 1. The caller must have
// room there for the added text and its NUL; on a different key *out is unchanged.
int fact_line(const char *prev, char **out, const char *line, char sep)
{
    if (QV_FAILED(prev != nullptr) || QV_FAILED(out != nullptr) || QV_FAILED(line != nullptr))
        return 0;
    const size_t key = std::strcspn(line, std::string(1, sep).c_str());
    const size_t prev_key = std::strcspn(prev, std::string(1, sep).c_str());
    if (line[key] != sep || key != prev_key || std::strncmp(prev, line, key) != 0)
        return 0;
    const size_t rest = std::strcspn(line + key, "\r\n");
    std::memcpy(*out, line + key, rest);
    *out += rest;
    **out = 0;
    return 1;
}

void fact_dic(FILE *out, FILE *in, int /*unused*/)
{
    if (QV_FAILED(out != nullptr) || QV_FAILED(in != nullptr))
        return;
    std::string line, key, values;
    bool open = false;
    auto flush = [&] {
        if (open)
            std::fprintf(out, "%s,%s\n", key.c_str(), values.c_str());
        open = false;
    };
    // Just neighbouring lines are joined, so equal keys have to be adjacent in the input; a key
    // that returns later starts a second output line. A line without a comma is skipped and does
    // not end the group.
    while (read_line(in, line)) {
        line.resize(std::strcspn(line.c_str(), "\r\n"));
        const size_t comma = line.find(',');
        if (comma == std::string::npos)
            continue;
        if (open && line.compare(0, comma, key) == 0 && comma == key.size()) {
            // The substring starts at the comma, which becomes the separator between values: "a,1"
            // and "a,2" come out as "a,1,2".
            values += line.substr(comma);
            continue;
        }
        flush();
        key = line.substr(0, comma);
        values = line.substr(comma + 1);
        open = true;
    }
    // The last group has no following key to trigger its output.
    flush();
}

int mk_can_diff_line(std::string &dst, const char *line, char sep, char end)
{
    if (QV_FAILED(line != nullptr))
        return 0;
    const char *at = std::strchr(line, sep);
    // strchr finds the terminator when sep is 0, and at + 1 would then lie past the string, so
    // that value is refused explicitly.
    if (at == nullptr || sep == 0) {
        qv_diag_text(QV_DIAG_ERROR, "error 0 mk_can_diff_line. The input lines is of incorrect type.\n");
        return 0;
    }
    const size_t word = static_cast<size_t>(at - line);
    dst.assign(line, word + 1);
    const char *lemma = at + 1;
    size_t i = 0;
    // Measures the common prefix of word and lemma. The lemma ends at end, at a line ending or at
    // the NUL, so the info behind it takes no part in the comparison.
    while (i < word && lemma[i] != 0 && lemma[i] != end && lemma[i] != '\r' && lemma[i] != '\n' &&
           lemma[i] == line[i])
        i++;
    // The number says how many characters to drop from the end of the word before adding what
    // follows: "running,ran.V" with end '.' shares one letter and becomes "running,6an.V". When
    // the whole word is a prefix of the lemma no number is written, so "cat,cat.N" becomes
    // "cat,.N".
    if (i < word)
        dst += std::to_string(word - i);
    dst.append(lemma + i, std::strcspn(lemma + i, "\r\n"));
    return 1;
}

int mk_can_diff(FILE *out, FILE *in, char sep, char end)
{
    if (QV_FAILED(out != nullptr) || QV_FAILED(in != nullptr))
        return 0;
    int ok = 1;
    line_reader line(in);   // whole lines: a cut line's tail would look malformed
    std::string dst;
    while (line.next()) {
        if (std::strchr(line.text(), sep) == nullptr || sep == 0) {
            qv_diag(QV_DIAG_ERROR, "The input line %s has an incorrect format.\n", line.text());
            // A bad line is left out and makes the final result 0, but the lines after it are
            // still converted and written.
            ok = 0;
            continue;
        }
        mk_can_diff_line(dst, line.text(), sep, end);
        std::fprintf(out, "%s\n", dst.c_str());
    }
    return ok;
}
