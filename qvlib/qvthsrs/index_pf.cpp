// index_pf: the word position index, its builders, queries and file form, and its index_o kind.
#include "qvthsrs/index_pf.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "qvfs/algo/at_l13_dict.h"
#include "qvfs/algo/fso_model.h"
#include "qvfs/algo/fso_transduce.h"
#include "qvfs/algo/fso_traversal.h"
#include "qvfs/algo/tr_l143_dict.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/fso_file.h"
#include "qvfs/repr/at_l13.h"
#include "qvfs/repr/mul_hf.h"
#include "qvfs/repr/mul_hf_fso.h"
#include "qvfs/repr/tr_l143.h"
#include "qvfs/repr/tr_l143_fso.h"
#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/file_cookies.h"
#include "qvstd/line_reader.h"
#include "qvstd/pup_exception.h"
#include "qvstd/shared_uses.h"
#include "qvstd/temp_files.h"
#include "qvthsrs/kind_shell.h"

// Turns lines of words and positions into compact tables, answers queries from them, and writes
// them to and reads them from a stream. Building first numbers the words with an automaton made
// from a temporary list, then goes over the source again to fill tables indexed by those numbers.
// A query transduces its word to a number f and takes first[f]; in layout 2 it then finds a list
// start and adds up deltas until a 0. Builders, reader and queries share the rule that start 0
// means no list, so entry 0 of deltas is never used for one.
static const char cannot_open[] = "I can't open %s.";
static const char cannot_open_working[] = "I can't open the working file %s.";
static const char unknown_type[] = "Unknown type.";

// ---------------------------------------------------------------- life cycle

index_pf *init_index_pf()
{
    return static_cast<index_pf *>(qv_alloc0(sizeof(index_pf)));
}

// Also serves to drop a half-filled index in the builders and the reader: init_index_pf zeroes the
// record, so whatever was not yet attached is null here.
void rm_index_pf(index_pf *index)
{
    if (index == nullptr || !drop_shared_use(index->count, true))
        return;
    rm_fsobject(index->words);
    rm_fsobject(index->repeated);
    qv_free(index->first);
    qv_free(index->starts);
    qv_free(index->deltas);
    qv_free(index);
}

int assert_struct_index_pf(const index_pf *)
{
    return 1;
}

// A heap copy of values (at least one entry, so that an empty table is not a null one).
static int32_t *copy_table(const std::vector<int32_t> &values)
{
    int32_t *table = static_cast<int32_t *>(qv_alloc0((values.empty() ? 1 : values.size()) * sizeof(int32_t)));
    if (table != nullptr && !values.empty())
        memcpy(table, values.data(), values.size() * sizeof(int32_t));
    return table;
}

// ---------------------------------------------------------------- building

// The number of word under a numbering transducer, or QV_NONE.
static uint32_t word_number(fso *numbers, const char *word, dl_tab *scratch)
{
    // Exactly one result counts as a match. The number lands in entry 0 of scratch, where a later
    // transduction into the same table overwrites it, hence the return by value.
    if (sequ_transduce_string_to_long_fso_buff(scratch, numbers, 0, 1, word, ':', nullptr) != 1)
        return QV_NONE;
    return static_cast<uint32_t>(get_at_dl_tab(scratch, 0));
}

namespace {

// One source line cut into its word and its position; false for a line to skip.
bool split_line(char *line, size_t size, char sep, int32_t *position)
{
    if (size == 0)
        return false;
    // The line is cut in place at its first separator. With ':' as separator, "cat:12" gives "cat"
    // and 12, "cat" alone gives position 0, and ":12" gives an empty word that is still passed on,
    // since just lines of size 0 are skipped.
    char *cut = static_cast<char *>(memchr(line, sep, size));
    *position = 0;
    if (cut != nullptr) {
        *cut = '\0';
        // Text without digits gives 0. Values beyond 32 bits are clamped instead of wrapped, so
        // 3000000000 becomes 2147483647.
        const long value = strtol(cut + 1, nullptr, 10);
        *position = static_cast<int32_t>(value < INT32_MIN ? INT32_MIN : value > INT32_MAX ? INT32_MAX : value);
    }
    return true;
}

// Closes the source on every return path of a builder. The builder holds it, not the numbering,
// because the same open file is read again in later passes.
struct source_file {
    FILE *file = nullptr;
    ~source_file()
    {
        if (file != nullptr)
            p_fclose(file);
    }
};

// The private working directory of the layout-2 builder, removed whatever happens.
struct working_dir {
    d_string *name = init_d_string(64);
    FILE *file = nullptr;
    ~working_dir()
    {
        // The file is closed before its directory is removed, as some platforms refuse to delete
        // an open file.
        if (file != nullptr)
            p_fclose(file);
        if (name != nullptr) {
            qv_remove_tempdir(get_buff_d_string(name));
            free_d_string(name);
        }
    }
};

struct scratch_table {
    dl_tab *table = init_dl_tab(4);
    ~scratch_table() { free_dl_tab(table); }
};

// Calls each(word, position) for every line of file that is not empty, from the file's
// start, until each gives false; false then.
template <class Each> bool each_source_line(FILE *file, char sep, Each each)
{
    // Starting over each time lets a builder run several passes over one open file, and each pass
    // sees the same non-empty lines in the same order.
    rewind(file);
    line_reader lines(file);
    while (lines.next()) {
        int32_t position = 0;
        if (split_line(lines.text(), lines.size(), sep, &position) && !each(lines.text(), position))
            return false;
    }
    return true;
}

// Makes work's private directory under temp_parent and its file base; false after "I can't
// open the working file %s.".
bool open_working_file(working_dir &work, const char *temp_parent, const char *base)
{
    // A failed name allocation, a null directory and an empty one all leave work.file null, so a
    // single test below reports them together with a failed open.
    const char *dir = work.name != nullptr ? qv_tempdir_in(temp_parent, work.name) : nullptr;
    if (dir != nullptr && *dir != '\0')
        work.file = qv_fopen_new_in(dir, base, nullptr, 1);
    if (work.file == nullptr)
        QV_RAISE(QV_ERR_ERROR, cannot_open_working, base);
    return work.file != nullptr;
}

}   // namespace

// The word-number transducer of the words of file's lines (read from its start). The
// automaton builder wants every line to hold a separator and no empty line: it reads a
// cleaned list of the words, made in a private working directory under temp_parent.
static fso *number_words(FILE *file, char sep, const char *temp_parent)
{
    working_dir work;
    if (!open_working_file(work, temp_parent, "words"))
        return nullptr;
    // Each line keeps its word and separator but loses its position. A word found on several lines
    // is written as many times.
    const bool written = each_source_line(file, sep, [&](const char *word, int32_t) {
        return fprintf(work.file, "%s%c\n", word, sep) >= 0;
    });
    // Write errors can stay hidden in the stream's buffer until it is flushed, so the flush is
    // checked before the list is trusted as complete. The rewind that follows is also what allows
    // reading from a stream that has just been written.
    if (!written || fflush(work.file) != 0) {
        QV_RAISE(QV_ERR_ERROR, cannot_open_working, "words");
        return nullptr;
    }
    rewind(work.file);
    at_l13 *words = dicnum_aut(work.file, sep, 65536, DICT_WORD_ANYTHING);
    if (words == nullptr)
        return nullptr;
    tr_l143 *tr = init_tr_l143(words->nb_states);
    const int ordered = tr != nullptr ? order_atl13_trl143(tr, words) : 0;
    // The transducer is filled from the automaton by the ordering step, after which the automaton
    // is no longer needed, whether that step succeeded or not.
    free_at_l13(words);
    if (ordered != 1) {
        free_tr_l143(tr);
        return nullptr;
    }
    return tr_l143_to_fsobject(tr);
}

// Opens the builders' source and numbers its words; null when the scratch table has no
// memory, after "I can't open %s." or after the numbering's error.
static fso *open_numbered_source(source_file &source, const scratch_table &scratch, const char *path, char separator,
                                 const char *temp_parent)
{
    // Tested here because a table is built by scratch_table's initializer, which cannot report
    // that it got no memory.
    if (scratch.table == nullptr)
        return nullptr;
    source.file = fopen(path, "rb");
    if (source.file == nullptr) {
        QV_RAISE(QV_ERR_ERROR, cannot_open, path);
        return nullptr;
    }
    return number_words(source.file, separator, temp_parent);
}

index_pf *file_uniqu_to_index_pf(const char *path, char separator, const char *temp_parent)
{
    source_file source;
    scratch_table scratch;
    fso *words = open_numbered_source(source, scratch, path, separator, temp_parent);
    if (words == nullptr)
        return nullptr;
    // The table has one entry per line; a word's number is below the count of its lines.
    std::vector<std::pair<uint32_t, int32_t>> found;
    // This pass can only come after the numbering, since it asks the finished transducer for each
    // word's number.
    each_source_line(source.file, separator, [&](const char *word, int32_t position) {
        found.emplace_back(word_number(words, word, scratch.table), position);
        return true;
    });
    // There are never more distinct words than lines, so one entry per line is enough. For lines
    // a:5, b:9, a:7 with a numbered 0 and b numbered 1, the table becomes 7, 9, 0: the last line
    // of a repeated word wins and the spare entry stays 0.
    std::vector<int32_t> first(found.size(), 0);
    for (const auto &[number, position] : found)
        if (number < first.size())
            first[number] = position;
    index_pf *index = init_index_pf();
    if (index == nullptr || (index->first = copy_table(first)) == nullptr) {
        // The transducer is not attached to the index yet, so it has to be released separately,
        // and doing both releases it just once.
        rm_fsobject(words);
        rm_index_pf(index);
        return nullptr;
    }
    index->layout = INDEX_PF_ONE_POSITION;
    index->words = words;
    index->nb_first = static_cast<uint32_t>(first.size());
    return index;
}

index_pf *file_multiple_to_index_pf(const char *path, char separator, const char *temp_parent)
{
    source_file source;
    scratch_table scratch;
    fso *words = open_numbered_source(source, scratch, path, separator, temp_parent);
    if (words == nullptr)
        return nullptr;
    fso *repeated = nullptr;
    // Captures the two transducers by reference, so it releases whatever they hold at the moment
    // of failure. It must not be used once they belong to an index.
    auto fail = [&]() -> index_pf * {
        rm_fsobject(words);
        rm_fsobject(repeated);
        return nullptr;
    };

    // First pass: occurrences of each word; the repeated words go to the working file.
    std::vector<int32_t> occurrences;
    uint32_t nb_repeated = 0;
    uint32_t nb_lines = 0;
    {
        working_dir work;
        if (!open_working_file(work, temp_parent, "repeated_words"))
            return fail();
        const bool counted = each_source_line(source.file, separator, [&](const char *word, int32_t) {
            nb_lines++;
            const uint32_t number = word_number(words, word, scratch.table);
            if (number == QV_NONE)
                return true;
            if (number >= occurrences.size())
                occurrences.resize(static_cast<size_t>(number) + 1, 0);
            // The count equals 2 just once for each word, so a word with five lines still enters
            // the working file a single time and adds one to nb_repeated.
            if (++occurrences[number] == 2) {
                if (fprintf(work.file, "%s%c\n", word, separator) < 0) {
                    QV_RAISE(QV_ERR_ERROR, cannot_open_working, "repeated_words");
                    return false;
                }
                nb_repeated++;
            }
            return true;
        });
        if (!counted)
            return fail();
        // A second numbering is made only when repeated words are few compared with lines; it
        // keeps starts short. With 100 lines, 9 repeated words get one and 10 do not; below 10
        // lines the quotient is 0 and none is made. Without it, starts is indexed by the first
        // number.
        if (nb_repeated > 0 && nb_repeated < nb_lines / 10) {
            if (fflush(work.file) != 0 || (repeated = number_words(work.file, separator, temp_parent)) == nullptr)
                return fail();
        }
    }

    // Second pass: first positions, then each repeated word's deltas in the slots it was given.
    std::vector<int32_t> first(nb_lines, 0);
    // Both tables begin with a 0 at entry 0 and next_free begins at 1, so no list can start at 0
    // and that value is free to mean "one position only".
    std::vector<int32_t> starts(1, 0);
    std::vector<int32_t> deltas(1, 0);
    std::vector<int32_t> last(occurrences.size(), 0);
    // Holds how many positions of each word have been placed so far: 0 before its first line, 1
    // after it, 2 once its list has been opened.
    std::vector<uint32_t> state(occurrences.size(), 0);
    uint32_t next_free = 1;
    uint32_t largest = 0;
    const bool placed = each_source_line(source.file, separator, [&](const char *word, int32_t position) {
        const uint32_t f = word_number(words, word, scratch.table);
        if (f == QV_NONE || f >= occurrences.size() || f >= first.size())
            return true;
        if (state[f] == 0) {
            first[f] = position;
            last[f] = position;
            state[f] = 1;
            return true;
        }
        // Clamping can trigger this too: 3000000000 and 3000000001 both become 2147483647, so the
        // second does not rise above the first.
        if (position <= last[f]) {
            // A delta of 0 would end the word's list there and lose the positions after it.
            QV_RAISE(QV_ERR_ERROR, "The positions of %s must rise: %d after %d.", word, position, last[f]);
            return false;
        }
        uint32_t s = f;
        // The list start is filed under the second number when there is a second transducer.
        // delta_list_start makes the same choice, and the two must stay in step.
        if (repeated != nullptr && (s = word_number(repeated, word, scratch.table)) == QV_NONE)
            return true;
        if (s >= starts.size())
            starts.resize(static_cast<size_t>(s) + 1, 0);
        if (state[f] == 1) {
            // Reserves the word's whole list at its second line, using the count from the first
            // pass: n positions need n - 1 deltas and one closing 0. Later lines of other words
            // can therefore come in between without disturbing it.
            starts[s] = static_cast<int32_t>(next_free);
            next_free += static_cast<uint32_t>(occurrences[f]);
            if (next_free >= deltas.size())
                deltas.resize(next_free + 1, 0);
            deltas[next_free - 1] = 0;
            state[f] = 2;
        } else {
            state[f]++;
        }
        // For positions 10, 15, 22 with next_free at 1, the list starts at 1 and next_free moves
        // to 4. The second position has state 2 and puts 5 at 1 + 2 - 2 = 1, the third has state 3
        // and puts 7 at 2, and entry 3 keeps the closing 0.
        deltas[static_cast<uint32_t>(starts[s]) + state[f] - 2] = position - last[f];
        last[f] = position;
        if (s > largest)
            largest = s;
        return true;
    });
    if (!placed)
        return fail();
    // The table ends at the highest number that has a list, so words numbered above it have no
    // entry at all; queries treat that like a start of 0. When no word repeats, starts is a single
    // 0 and deltas two.
    starts.resize(static_cast<size_t>(largest) + 1, 0);
    deltas.resize(static_cast<size_t>(next_free) + 1, 0);

    index_pf *index = init_index_pf();
    if (index == nullptr || (index->first = copy_table(first)) == nullptr ||
        (index->starts = copy_table(starts)) == nullptr || (index->deltas = copy_table(deltas)) == nullptr) {
        // The index owns just its tables at this point, so removing it and then calling fail
        // releases each transducer once.
        rm_index_pf(index);
        return fail();
    }
    index->layout = INDEX_PF_POSITIONS;
    index->words = words;
    index->repeated = repeated;
    index->nb_first = nb_lines;
    index->nb_starts = static_cast<uint32_t>(starts.size());
    index->nb_deltas = static_cast<uint32_t>(deltas.size());
    return index;
}

// A transducer in its multi-band Huffman form, or null (the original untouched).
static fso *zip_fso(fso *f)
{
    // Works on a copy because the reordering changes the order of states, and the index must keep
    // a usable transducer if a later step fails.
    fso *copy = init_fso_from_fso_model(f, 1);
    if (copy == nullptr)
        return nullptr;
    fso *ordered = reorder_topo_sort_fso(copy, f, nullptr);
    mul_hf *zipped = ordered != nullptr ? fso_to_mul_hf(ordered) : nullptr;
    fso *result = zipped != nullptr ? mul_hf_to_fsobject(zipped) : nullptr;
    // The wrapper takes over the Huffman form only on success; after a failure it still belongs to
    // this function.
    if (zipped != nullptr && result == nullptr)
        free_mul_hf(zipped);
    rm_fsobject(copy);
    return result;
}

int zip_fso_in_index_pf(index_pf *index)
{
    fso *words = zip_fso(index->words);
    if (words == nullptr)
        return 0;
    fso *repeated = nullptr;
    // Both conversions are finished before either field is replaced, which is what keeps the index
    // unchanged on a 0 return. The replacement releases transducers that queries read, so no query
    // may run on this index meanwhile.
    if (index->repeated != nullptr && (repeated = zip_fso(index->repeated)) == nullptr) {
        rm_fsobject(words);
        return 0;
    }
    rm_fsobject(index->words);
    index->words = words;
    if (repeated != nullptr) {
        rm_fsobject(index->repeated);
        index->repeated = repeated;
    }
    return 1;
}

// ---------------------------------------------------------------- queries

// Both position queries report an unknown layout as the positions query.
static void raise_unmanagable_state()
{
    pup_throw_exception_format(QV_ERR_ERROR, __FILE__, __LINE__, "positions", "Unmanagable state.");
}

// Where the further positions of word (first number f) start in the deltas of a layout-2
// index, or 0 for none. The second transduction writes into scratch.
static uint32_t delta_list_start(const index_pf *index, const char *word, uint32_t f, dl_tab *scratch)
{
    uint32_t s = f;
    // The first number is replaced by the second one here, and a word unknown to the second
    // transducer has just its first position.
    if (index->repeated != nullptr && (s = word_number(index->repeated, word, scratch)) == QV_NONE)
        return 0;
    return s < index->nb_starts ? static_cast<uint32_t>(index->starts[s]) : 0;
}

uint32_t positions_index_pf(dl_tab *out, const char *word, index_pf *index)
{
    if (index->layout != INDEX_PF_ONE_POSITION && index->layout != INDEX_PF_POSITIONS) {
        raise_unmanagable_state();
        return 0;
    }
    // The output table doubles as scratch for the transductions, so its earlier content may be
    // lost even when the word is absent.
    const uint32_t f = word_number(index->words, word, out);
    if (f == QV_NONE || f >= index->nb_first)
        return 0;
    int32_t position = index->first[f];
    // Must come before the first position is stored in out: the second transduction may write into
    // the same table and would overwrite entry 0.
    const uint32_t k = index->layout == INDEX_PF_POSITIONS ? delta_list_start(index, word, f, out) : 0;
    if (set_at_dl_tab(out, 0, position) == nullptr)
        return 0;
    uint32_t n = 1;
    // With first position 10 and deltas 5, 7, 0 this gives 10, 15, 22 and returns 3. The bound on
    // i stops the walk in a table whose last list has no closing 0, which the reader does not
    // check.
    for (uint32_t i = k; k != 0 && i < index->nb_deltas && index->deltas[i] != 0; i++) {
        position += index->deltas[i];
        if (set_at_dl_tab(out, n, position) == nullptr)
            break;
        n++;
    }
    return n;
}

uint32_t nbPositions_index_pf(const char *word, index_pf *index, dl_tab *scratch)
{
    if (index->layout != INDEX_PF_ONE_POSITION && index->layout != INDEX_PF_POSITIONS) {
        raise_unmanagable_state();
        return 0;
    }
    const uint32_t f = word_number(index->words, word, scratch);
    if (f == QV_NONE || f >= index->nb_first)
        return 0;
    // Layout 1 has no lists, so a known word has one position and the start tables, which are
    // null, are left alone.
    if (index->layout == INDEX_PF_ONE_POSITION)
        return 1;
    const uint32_t k = delta_list_start(index, word, f, scratch);
    uint32_t n = 1;
    // Follows the same list with the same stop conditions as positions_index_pf; a change to one
    // walk has to be made in the other for the counts to agree.
    for (uint32_t i = k; k != 0 && i < index->nb_deltas && index->deltas[i] != 0; i++)
        n++;
    return n;
}

int hasPosition_index_pf(const char *word, index_pf *index, dl_tab *scratch)
{
    // Asks the transducer alone, so neither the layout nor the position tables play a part.
    return word_number(index->words, word, scratch) != QV_NONE ? 1 : 0;
}

// ---------------------------------------------------------------- files

static int write_table(FILE *file, uint32_t count, const int32_t *values)
{
    return qv_write_int32_t(file, static_cast<int32_t>(count)) &&
           (count == 0 || qv_write_int32_array(file, values, count) == count);
}

int write_index_pf(FILE *file, const index_pf *index)
{
    // Checked before the first write, so an unknown layout leaves the stream untouched.
    if (index->layout != INDEX_PF_ONE_POSITION && index->layout != INDEX_PF_POSITIONS) {
        QV_RAISE(QV_ERR_ERROR, unknown_type);
        return 0;
    }
    // The third field is written as a literal 0, whatever value was read into reserved.
    if (!qv_write_int32_t(file, INDEX_PF_VERSION) || !qv_write_int32_t(file, static_cast<int32_t>(index->layout)) ||
        !qv_write_int32_t(file, 0) || !write_fso_stream(file, index->words) ||
        !write_table(file, index->nb_first, index->first))
        return 0;
    if (index->layout == INDEX_PF_ONE_POSITION)
        return 1;
    if (index->repeated != nullptr) {
        if (!qv_write_int32_t(file, INDEX_PF_HAS_SECOND) || !write_fso_stream(file, index->repeated))
            return 0;
    } else if (!qv_write_int32_t(file, INDEX_PF_NO_SECOND)) {
        return 0;
    }
    return write_table(file, index->nb_starts, index->starts) && write_table(file, index->nb_deltas, index->deltas);
}

// A table read as its count then its values: counts checked against what the stream holds.
static int read_table(FILE *file, uint32_t *count, int32_t **values)
{
    int32_t n = 0;
    if (!qv_try_read_int32_t(file, &n) || n < 0) {
        QV_RAISE(QV_ERR_ERROR, "Truncated position table");
        return 0;
    }
    // The announced size is compared with the stream before memory is requested, so a corrupt
    // count cannot cause a huge allocation. The product is taken in 64 bits because four times a
    // large count does not fit in 32.
    if (!qv_check_remaining_bytes(file, static_cast<uint64_t>(n) * 4, "position table"))
        return 0;
    *values = static_cast<int32_t *>(qv_alloc0((n == 0 ? 1 : static_cast<uint64_t>(n)) * sizeof(int32_t)));
    if (*values == nullptr)
        return 0;
    // On a short read the block is already stored through values, and the caller's rm_index_pf
    // frees it; the count is set only once the table is complete.
    if (n > 0 && qv_read_int32_array(file, *values, static_cast<uint64_t>(n)) != static_cast<uint64_t>(n)) {
        QV_RAISE(QV_ERR_ERROR, "Truncated position table");
        return 0;
    }
    *count = static_cast<uint32_t>(n);
    return 1;
}

index_pf *read_index_pf(FILE *file)
{
    if (qv_read_int32_t(file) != INDEX_PF_VERSION) {
        QV_RAISE(QV_ERR_ERROR, "Unknown version.");
        return nullptr;
    }
    const uint32_t layout = static_cast<uint32_t>(qv_read_int32_t(file));
    if (layout != INDEX_PF_ONE_POSITION && layout != INDEX_PF_POSITIONS) {
        QV_RAISE(QV_ERR_ERROR, unknown_type);
        return nullptr;
    }
    index_pf *index = init_index_pf();
    if (index == nullptr)
        return nullptr;
    index->layout = layout;
    index->reserved = qv_read_int32_t(file);
    index->words = read_fsobject(file);
    // From here on failures only clear ok, and each later read is skipped once it is false, so a
    // partly read index is released in one place.
    bool ok = index->words != nullptr && read_table(file, &index->nb_first, &index->first);
    if (ok && layout == INDEX_PF_POSITIONS) {
        const int32_t marker = qv_read_int32_t(file);
        if (marker == INDEX_PF_HAS_SECOND) {
            ok = (index->repeated = read_fsobject(file)) != nullptr;
        } else if (marker != INDEX_PF_NO_SECOND) {
            QV_RAISE(QV_ERR_ERROR, unknown_type);
            ok = false;
        }
        // The order is fixed by write_index_pf: starts before deltas. The check that follows needs
        // both, since it compares each start with the number of deltas: with 5 deltas, start 4
        // passes and 5 does not, while 0 passes as "no list".
        ok = ok && read_table(file, &index->nb_starts, &index->starts) &&
             read_table(file, &index->nb_deltas, &index->deltas);
        // Queries walk from a list start: each must lie inside the delta table.
        for (uint32_t i = 0; ok && i < index->nb_starts; i++)
            if (index->starts[i] < 0 || static_cast<uint32_t>(index->starts[i]) >= index->nb_deltas) {
                QV_RAISE(QV_ERR_ERROR, "Corrupt position index: list start %d of %u", index->starts[i], i);
                ok = false;
            }
    }
    if (!ok) {
        rm_index_pf(index);
        return nullptr;
    }
    return index;
}

// ---------------------------------------------------------------- the index_o kind

static const index_o_slots index_pf_slots = {
    .hasPosition = hasPositionO_index_pf,
    .nbPositions = nbPositionsO_index_pf,
    .positions = positionsO_index_pf,
    .writeO = writeO_index_pf,
    .readO = readO_index_pf,
    .rmO = rmO_index_pf,
};

index_o *init_index_o_index_pf()
{
    return init_kind_shell<index_o>(INDEX_O_INDEX_PF, index_pf_slots);
}

index_o *index_pf_to_index_o(index_pf *index)
{
    return wrap_kind_shell<index_o>(INDEX_O_INDEX_PF, index_pf_slots, index);
}

int hasPositionO_index_pf(index_o *index, const char *word)
{
    // A table of its own for each call keeps threads that query one index from sharing scratch
    // space. Without memory for it, the answer is the same 0 as for an absent word.
    scratch_table scratch;
    return scratch.table != nullptr ? hasPosition_index_pf(word, static_cast<index_pf *>(index->object), scratch.table) : 0;
}

uint32_t nbPositionsO_index_pf(index_o *index, const char *word)
{
    scratch_table scratch;
    return scratch.table != nullptr ? nbPositions_index_pf(word, static_cast<index_pf *>(index->object), scratch.table) : 0;
}

uint32_t positionsO_index_pf(index_o *index, dl_tab *out, const char *word)
{
    return positions_index_pf(out, word, static_cast<index_pf *>(index->object));
}

int writeO_index_pf(index_o *index, FILE *file)
{
    // The tag goes first because read_index_o reads it to choose the kind; read_index_pf itself
    // expects the stream to be past it.
    return qv_write_int32_t(file, static_cast<int32_t>(INDEX_O_INDEX_PF)) &&
           write_index_pf(file, static_cast<const index_pf *>(index->object));
}

void *readO_index_pf(index_o *index, FILE *file)
{
    return read_into_kind_shell(index, INDEX_O_INDEX_PF, read_index_pf(file));
}

void rmO_index_pf(index_o *index)
{
    drop_kind_shell(index, rm_index_pf);
}
