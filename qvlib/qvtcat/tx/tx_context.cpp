/*
 * Holds the options of a match run and answers two questions for it: which of two patterns wins,
 * and whether a pattern is reported. A context starts from fixed defaults, is changed through the
 * setters, and may gain a priority table and a pattern filter, both of which it owns and releases.
 * The priority table has two shapes, a square matrix of relations or one number per pattern, and
 * only its entry count tells them apart, so queries must pass the pattern count the table was made
 * for. Options and priorities can be written to a file and read back; the filter is not stored.
 */
#include "qvtcat/tx/tx_context.h"

#include <cstring>

#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/line_reader.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/qv_encoding.h"
#include "qvstd/sys_calls.h"
#include "qvtcat/tx/tx_data.h"
#include "zade/hash_string.h"

tx_context *init_tx_context()
{
    // Zeroed memory supplies the values not set below: no tables, no filter, owner 0 and ref_count
    // 0.
    auto *c = static_cast<tx_context *>(qv_alloc0(sizeof(tx_context)));
    if (c == nullptr)
        return nullptr;
    c->longest_match = 1;
    c->tagging = 1;
    c->analysis = 1;
    c->match_type = 1;
    c->showanalysis = 1;
    c->show_positions = 1;
    c->reserved_b = 1;
    c->show_string = 1;
    c->show_count = 1;
    c->show_pattern_names = 1;
    c->encoding = 3;
    return c;
}

void rm_tx_context(tx_context *context, int32_t owner)
{
    // A caller that is not the recorded owner changes nothing, not even the count.
    if (context == nullptr || context->owner != owner)
        return;
    // Counts 0 and 1 both mean a single holder, so a fresh context (0) and one read from a file
    // (1) are freed by the first matching call. With 3 holders, two calls only count down and the
    // third frees.
    if (context->ref_count >= 2) {
        context->ref_count--;
        return;
    }
    qv_free(context->priority_table);
    qv_free(context->pattern_filter);
    qv_free(context);
}

void set_longest_match_tx_context(tx_context *context, int32_t value) { context->longest_match = value; }
void set_tagging_tx_context(tx_context *context, int32_t value) { context->tagging = value; }
void set_analysis_tx_context(tx_context *context, int32_t value) { context->analysis = value; }
void set_allwords_tx_context(tx_context *context, int32_t value) { context->allwords = value; }
void set_stemming_tx_context(tx_context *context) { context->stemming = 1; }
void set_showanalysis_tx_context(tx_context *context, int32_t value) { context->showanalysis = value; }
void set_nonoverlapping_tx_context(tx_context *context, int32_t value) { context->nonoverlapping = value; }
void set_case_insensitive_tx_context(tx_context *context, int32_t value) { context->case_insensitive = value; }
void set_pps_info_tx_context(tx_context *context, int32_t value) { context->pps_info = value; }

int32_t set_encoding_tx_context(tx_context *context, const char *encoding_name)
{
    // The looked-up id is both stored and returned, so the caller can see which encoding took
    // effect.
    context->encoding = str_to_id_qv_encoding(encoding_name);
    return context->encoding;
}

namespace {

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
// Names in priority lines consist of letters and "_" only; a digit, a blank or a sign ends the
// run.
bool is_name_byte(char c) { return is_letter(c) || c == '_'; }

// The id of the name run starting at text, or QV_NONE; *end is left just past the run.
// Names are text keys, so the run is ended in place for the lookup and then restored.
uint32_t pattern_id_of_run(char *text, char *limit, char **end, const hash_string *pattern_ids, uint32_t nb_patterns)
{
    char *p = text;
    while (p < limit && is_name_byte(*p))
        p++;
    *end = p;
    // An empty run names no pattern. This is also how a priority line that starts with a blank
    // ends up ignored, since its first name is read from the first byte.
    if (p == text || pattern_ids == nullptr)
        return QV_NONE;
    const char kept = *p;   // the line reader's buffer always has its NUL past the line
    *p = '\0';
    const uint32_t id = get_info_hash_string(text, pattern_ids);
    *p = kept;
    return id < nb_patterns ? id : QV_NONE;   // an id past the set would index outside the matrix
}

// The relation as seen from the other pattern. Codes that read the same from both sides fall to
// the default and come back unchanged, and applying the function twice gives the code it started
// from. It fills the mirrored matrix cell and also tells which codes may stand between a pattern
// and itself.
int32_t inverse_relation(int32_t code)
{
    switch (code) {
    case TX_PRIORITY_YIELDS_STRONGLY:
        return TX_PRIORITY_WINS_STRONGLY;
    case TX_PRIORITY_WINS_STRONGLY:
        return TX_PRIORITY_YIELDS_STRONGLY;
    case TX_PRIORITY_YIELDS:
        return TX_PRIORITY_WINS;
    case TX_PRIORITY_WINS:
        return TX_PRIORITY_YIELDS;
    default:
        return code;
    }
}

void apply_priority_line(int32_t *matrix, char *line, size_t length, const hash_string *pattern_ids,
                         uint32_t nb_patterns)
{
    // Takes one line such as "DATE << TIME": the first name, the relation sign, the second name.
    // For ids 0 and 2 in a set of 3, cell 0 * 3 + 2 = 2 gets TX_PRIORITY_YIELDS_STRONGLY and cell
    // 2 * 3 + 0 = 6 gets TX_PRIORITY_WINS_STRONGLY. Lines without a sign or with an unknown name
    // leave the matrix alone.
    char *limit = line + length;
    char *p = nullptr;
    const uint32_t first = pattern_id_of_run(line, limit, &p, pattern_ids, nb_patterns);
    while (p < limit && *p != '<' && *p != '>' && *p != '~')
        p++;
    if (p == limit)
        return;
    int32_t code = TX_PRIORITY_KEEP_BOTH;
    if (*p != '~') {
        // Only a repeat of the same sign directly behind it counts as doubled: "<<" is strong,
        // while "< <" and "<>" are read as a single "<". The bound is tested first, as the sign
        // may be the last byte.
        const bool doubled = p + 1 < limit && p[1] == *p;
        if (*p == '<')
            code = doubled ? TX_PRIORITY_YIELDS_STRONGLY : TX_PRIORITY_YIELDS;
        else
            code = doubled ? TX_PRIORITY_WINS_STRONGLY : TX_PRIORITY_WINS;
    }
    // Skips the sign or signs and any blanks. The second name therefore starts at its first
    // letter, even when something else stands in front of it.
    while (p < limit && !is_letter(*p))
        p++;
    const uint32_t second = pattern_id_of_run(p, limit, &p, pattern_ids, nb_patterns);
    // A pattern cannot yield to itself: such a line would leave the matrix out of step with
    // its inverse, so only "~" is kept for a pattern named twice.
    if (first == QV_NONE || second == QV_NONE || (first == second && code != TX_PRIORITY_KEEP_BOTH))
        return;
    // Both cells are written together, so asking for (a, b) and (b, a) gives matching answers. A
    // later line about the same two patterns replaces the earlier one. The index is computed in 64
    // bits because the product can exceed the signed 32-bit range.
    matrix[static_cast<uint64_t>(first) * nb_patterns + second] = code;
    matrix[static_cast<uint64_t>(second) * nb_patterns + first] = inverse_relation(code);
}

}  // namespace

int read_pattern_priorities_tx_context(tx_context *context, FILE *lines, const hash_string *pattern_ids,
                                       uint32_t nb_patterns)
{
    // priority_count has 32 bits, so the number of cells must fit in them: 65535 patterns give
    // 4294836225 cells and pass, 65536 give 4294967296 and are refused.
    const uint64_t cells = static_cast<uint64_t>(nb_patterns) * nb_patterns;
    if (cells > UINT32_MAX) {
        QV_RAISE(QV_ERR_ERROR, "Too many patterns for a priority matrix (%u)\n", nb_patterns);
        return 0;
    }
    // Never zero bytes, so that an empty set still gets a table to own.
    auto *matrix = static_cast<int32_t *>(qv_alloc0(cells == 0 ? sizeof(int32_t) : cells * sizeof(int32_t)));
    if (matrix == nullptr)
        return 0;
    // Lines are applied in file order to a zeroed matrix; pairs that no line mentions stay 0.
    line_reader reader(lines);
    while (reader.next())
        apply_priority_line(matrix, reader.text(), reader.size(), pattern_ids, nb_patterns);
    // The old table is given up only now, when the new one is complete, so the early returns above
    // leave the context as it was. Table, count and flag must change together, because queries
    // rely on all three.
    qv_free(context->priority_table);
    context->priority_table = matrix;
    context->priority_count = static_cast<uint32_t>(cells);
    context->use_priorities = 1;
    return 1;
}

int set_pattern_priority_from_file_tx_context(tx_context *context, const char *path, const hash_string *pattern_ids,
                                              uint32_t nb_patterns)
{
    FILE *lines = qvstdc_fopen(path, "rb");
    if (lines == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "Can't open file %s\n", path);
        return 0;
    }
    // The result is kept so that the file is closed on success and on failure alike.
    const int done = read_pattern_priorities_tx_context(context, lines, pattern_ids, nb_patterns);
    fclose(lines);
    return done;
}

int has_priorities_tx_context(const tx_context *context, uint32_t nb_patterns)
{
    if (context == nullptr || !context->use_priorities || context->priority_table == nullptr || nb_patterns == 0)
        return 0;
    const uint64_t count = context->priority_count;
    // A table counts only if its size fits the pattern set in use: for 4 patterns, 16 entries are
    // a matrix and 4 are single priorities, while 9 belong to some other set and are treated as no
    // priorities. This check is what keeps the lookups by pattern id inside the table.
    return count == static_cast<uint64_t>(nb_patterns) * nb_patterns || count == nb_patterns ? 1 : 0;
}

int32_t get_priority_relation_tx_context(const tx_context *context, uint32_t nb_patterns, uint32_t a, uint32_t b)
{
    // Besides unknown ids, this covers a null context and a table of the wrong size, so callers
    // may ask without testing first.
    if (!has_priorities_tx_context(context, nb_patterns) || a >= nb_patterns || b >= nb_patterns)
        return TX_PRIORITY_NONE;
    const int32_t *table = context->priority_table;
    if (context->priority_count == static_cast<uint64_t>(nb_patterns) * nb_patterns) {
        // A matrix read from a file may hold anything; only the known codes reach the selector.
        const int32_t code = table[static_cast<uint64_t>(a) * nb_patterns + b];
        if (code < TX_PRIORITY_NONE || code > TX_PRIORITY_WINS)
            return TX_PRIORITY_NONE;
        // Only a self-inverse code can stand between a pattern and itself. This also keeps
        // the one priority of a one-pattern set (the same size as its 1 x 1 matrix) from
        // being taken for a relation.
        return a != b || code == inverse_relation(code) ? code : TX_PRIORITY_NONE;
    }
    // With one number per pattern, the larger number wins, and always strongly: priorities 5 and 2
    // give TX_PRIORITY_WINS_STRONGLY for (a, b) and TX_PRIORITY_YIELDS_STRONGLY for (b, a). Equal
    // numbers, and so a pattern against itself, give no relation.
    if (table[a] > table[b])
        return TX_PRIORITY_WINS_STRONGLY;
    if (table[a] < table[b])
        return TX_PRIORITY_YIELDS_STRONGLY;
    return TX_PRIORITY_NONE;
}

// Returns a context with default options that the caller must release. Missing priorities are no
// error and simply leave the table out; null comes back only when memory ran out. The numbers are
// copied, so the context does not depend on the caller's array afterwards.
tx_context *get_from_data_tx_context(int32_t has_priorities, const int32_t *priorities, uint32_t nb_patterns)
{
    tx_context *c = init_tx_context();
    if (c == nullptr || !has_priorities || priorities == nullptr || nb_patterns == 0)
        return c;
    c->priority_table = static_cast<int32_t *>(qv_alloc(static_cast<uint64_t>(nb_patterns) * sizeof(int32_t)));
    if (c->priority_table == nullptr) {
        // Owner and count are still 0 from the zeroed record, so this call really frees it.
        rm_tx_context(c, 0);
        return nullptr;
    }
    std::memcpy(c->priority_table, priorities, static_cast<size_t>(nb_patterns) * sizeof(int32_t));
    c->priority_count = nb_patterns;
    c->use_priorities = 1;
    return c;
}

// The first call creates the filter and switches it on, even when the name then proves unknown;
// from that moment only patterns added by name are reported. The array is sized by that first
// call, so later calls must pass the same nb_patterns. QV_NONE stands for an unknown name as well
// as for lack of memory.
uint32_t add_pattern_filter_tx_context(tx_context *context, const char *pattern_name, const hash_string *pattern_ids,
                                       uint32_t nb_patterns)
{
    if (context->pattern_filter == nullptr) {
        // The extra entry keeps the request above zero bytes for an empty pattern set.
        context->pattern_filter =
            static_cast<int32_t *>(qv_alloc0((static_cast<uint64_t>(nb_patterns) + 1) * sizeof(int32_t)));
        if (context->pattern_filter == nullptr)
            return QV_NONE;
        context->has_pattern_filter = 1;
    }
    const uint32_t id = pattern_ids == nullptr || pattern_name == nullptr
                            ? QV_NONE
                            : get_info_hash_string(pattern_name, pattern_ids);
    if (id >= nb_patterns)
        return QV_NONE;
    context->pattern_filter[id] = 1;
    return id;
}

// Without a filter each id is reported, whatever its value. With one, an id outside the set is not
// reported, and the range test comes before the array is read.
int is_pattern_reported_tx_context(const tx_context *context, uint32_t pattern_id, uint32_t nb_patterns)
{
    if (!context->has_pattern_filter || context->pattern_filter == nullptr)
        return 1;
    return pattern_id < nb_patterns && context->pattern_filter[pattern_id] == 1 ? 1 : 0;
}

// Record layout (little-endian int32 throughout):
//   type code 2005030745, version 1
//   longest_match tagging analysis allwords stemming use_priorities priority_count
//   priority_count x table entry
//   nonoverlapping reserved_a match_type showanalysis show_positions reserved_b
//   show_string show_count show_pattern_names reserved_g case_insensitive
//   encoding conditional pps_info
namespace {

// The writer visits a const record, the reader a fresh one: one field order serves both.
template <class Record, class Field> bool visit_head(Record *c, Field field)
{
    // The order of the fields here is the file format: moving, adding or dropping one makes
    // existing records unreadable unless the version changes with it. The && chain stops at the
    // first field that fails, and the result tells whether all went through.
    return field(c->longest_match) && field(c->tagging) && field(c->analysis) && field(c->allwords) &&
           field(c->stemming) && field(c->use_priorities);
}

template <class Record, class Field> bool visit_tail(Record *c, Field field)
{
    // These fields follow the priority table in the record, which is why the visit is split in
    // two: the table's length lies between the halves.
    return field(c->nonoverlapping) && field(c->reserved_a) && field(c->match_type) && field(c->showanalysis) &&
           field(c->show_positions) && field(c->reserved_b) && field(c->show_string) && field(c->show_count) &&
           field(c->show_pattern_names) && field(c->reserved_g) && field(c->case_insensitive) &&
           field(c->encoding) && field(c->conditional) && field(c->pps_info);
}

const char match_options_record[] = "match options record";

}  // namespace

int write_tx_context(FILE *file, const tx_context *context)
{
    const tx_context *c = context;
    auto put = [file](int32_t value) { return qv_write_int32_t(file, value) == 1; };
    // The count comes from the table itself, so a context without one writes 0 entries whatever
    // its other fields say.
    const uint32_t count = c->priority_table == nullptr ? 0 : c->priority_count;
    const bool ok = qv_write_int32_t(file, TX_CONTEXT_TYPE) && qv_write_int32_t(file, TX_CONTEXT_VERSION) &&
                    visit_head(c, put) && qv_write_int32_t(file, static_cast<int32_t>(count)) &&
                    (count == 0 || qv_write_int32_array(file, c->priority_table, count) == count) &&
                    visit_tail(c, put);
    return ok ? 1 : 0;
}

// Accepts a record only when type, version, count, table and each option can be read; otherwise an
// error is raised and null returned. The caller owns the context, which has owner 0 and no filter.
tx_context *read_tx_context(FILE *file)
{
    int32_t type = 0;
    int32_t version = 0;
    if (!qv_try_read_int32_t(file, &type) || type != TX_CONTEXT_TYPE) {
        QV_RAISE(QV_ERR_ERROR, "Incorrect file type (%u)\n", static_cast<uint32_t>(type));
        return nullptr;
    }
    if (!qv_try_read_int32_t(file, &version) || version != TX_CONTEXT_VERSION) {
        QV_RAISE(QV_ERR_ERROR, "Unknown version (%u)\n", static_cast<uint32_t>(version));
        return nullptr;
    }
    tx_context *c = init_tx_context();
    if (c == nullptr)
        return nullptr;
    c->ref_count = 1;
    // Takes the field by reference so that the shared visit functions fill the new record in
    // place; each visited field therefore has to be an int32_t.
    auto get = [file](int32_t &value) { return qv_try_read_int32_t(file, &value) == 1; };
    // Releases the half-filled context, including a table already attached to it. corrupt is false
    // where the failing call has reported the error itself, which avoids a second message.
    auto refuse = [c](bool corrupt) -> tx_context * {
        if (corrupt)
            QV_RAISE(QV_ERR_ERROR, "Corrupt %s\n", match_options_record);
        c->ref_count = 0;
        rm_tx_context(c, 0);
        return nullptr;
    };
    int32_t count = 0;
    if (!visit_head(c, get) || !get(count))
        return refuse(true);
    if (count != 0) {
        // Going through uint32_t keeps a negative count from being sign-extended: -1 becomes
        // 4294967295 entries, about 16 GB. The check against the bytes left in the file comes
        // before the allocation, so a damaged count is refused instead of causing a huge request.
        const uint64_t entries = static_cast<uint32_t>(count);
        if (!qv_check_remaining_bytes(file, entries * sizeof(int32_t), match_options_record))
            return refuse(false);
        c->priority_table = static_cast<int32_t *>(qv_alloc(entries * sizeof(int32_t)));
        if (c->priority_table == nullptr)
            return refuse(false);   // the allocator has reported it
        c->priority_count = static_cast<uint32_t>(count);
        // A short read is refused as a whole, so no context leaves with a partly filled table.
        if (qv_read_int32_array(file, c->priority_table, entries) != entries)
            return refuse(true);
    }
    if (!visit_tail(c, get))
        return refuse(true);
    return c;
}

// The three overloads from here on take ids and counts from one pattern set, which keeps the two
// consistent. data is read at once and must not be null.
int set_pattern_priority_from_file_tx_context(tx_context *context, const char *path, const tx_data *data)
{
    return set_pattern_priority_from_file_tx_context(context, path, data->pattern_ids, data->nb_patterns);
}

uint32_t add_pattern_filter_tx_context(tx_context *context, const char *pattern_name, const tx_data *data)
{
    return add_pattern_filter_tx_context(context, pattern_name, data->pattern_ids, data->nb_patterns);
}

// Uses the one-number-per-pattern form: the set's priorities are copied, not shared, so the new
// context may outlive data.
tx_context *get_from_data_tx_context(const tx_data *data)
{
    return get_from_data_tx_context(data->has_priorities, data->priorities, data->nb_patterns);
}
