// The numeric term matcher: "QVNUMGT"/"QVNUMLT" entries, the comparison of a text's leading
// number and the stored record.
#include "qvtcat/mcatrules/mcat_numeric_matcher.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "qvmemd/mem.h"
#include "qvstd/byte_cursor.h"
#include "qvstd/d_string.h"
#include "qvstd/d_string_io.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/str_services.h"

namespace {

// Turns lines such as "QVNUMGT40,3" into three parallel tables of kind, threshold and set, and
// tests the number at the head of a text against each row. Building goes through two temporary
// files, one sorted and one grouped, then copies the parsed vectors into qv_alloc memory; reading
// a stored record fills the same tables straight from the stream. On both paths nb_entries is set
// last, so a matcher counts no row before its tables are filled. Matching and writing rely on that
// count and leave the matcher unchanged.
constexpr size_t kPrefixLength = 7;
constexpr const char *kRecordName = "numeric matcher record";
constexpr const char *kModule = "qvtcat/mcatrules/mcat_numeric_matcher";

// A macro and not a function, so that __LINE__ and __func__ name the place that raises.
#define RAISE_NUMERIC(...) pup_throw_exception_format(QV_ERR_ERROR, kModule, __LINE__, __func__, __VA_ARGS__)

// The prefix must be wholly upper or wholly lower case: "QvNumGt" gives 0. Neither kind has the
// code 0, so the caller can use it to skip the line.
int32_t kind_of_prefix(const char *line)
{
    if (strncmp(line, "QVNUMGT", kPrefixLength) == 0 || strncmp(line, "qvnumgt", kPrefixLength) == 0)
        return MCAT_NUMERIC_GREATER;
    if (strncmp(line, "QVNUMLT", kPrefixLength) == 0 || strncmp(line, "qvnumlt", kPrefixLength) == 0)
        return MCAT_NUMERIC_LESS;
    return 0;
}

// One accepted line is one index across the three vectors, so a value is pushed to all of them or
// to none.
struct entries {
    std::vector<int32_t> kinds;
    std::vector<float> thresholds;
    std::vector<int32_t> sets;
};

// A file that cannot be opened leaves the vectors empty, which the build turns into an empty
// matcher.
void read_grouped_entries(const char *path, entries *out)
{
    FILE *in = fopen(path, "r");
    if (in == nullptr)
        return;
    d_string *line = init_d_string(1024);
    while (line != nullptr && d_string_fgets(line, in) == 1) {
        const char *text = get_buff_d_string(line);
        const int32_t kind = last_c_d_string(line) >= kPrefixLength ? kind_of_prefix(text) : 0;
        if (kind == 0)
            continue;
        // The search starts behind the prefix. "QVNUMGT40,3" gives the number "40", so threshold
        // 40, and set 3; atol stops at the line end by itself.
        const char *comma = strchr(text + kPrefixLength, ',');
        if (comma == nullptr)
            continue;
        const std::string number(text + kPrefixLength, comma);
        out->kinds.push_back(kind);
        out->thresholds.push_back(static_cast<float>(qv_strtod(number.c_str(), nullptr)));
        out->sets.push_back(static_cast<int32_t>(atol(comma + 1)));
    }
    free_d_string(line);
    fclose(in);
}

// The copy comes from qv_alloc because free_tables gives it back with qv_free. The build calls
// this only with at least one entry, so a null result means that memory ran out.
template <class T>
T *copy_table(const std::vector<T> &values)
{
    auto *table = static_cast<T *>(qv_alloc(values.size() * sizeof(T)));
    if (table != nullptr)
        memcpy(table, values.data(), values.size() * sizeof(T));
    return table;
}

// The three tables of count entries, all or none.
bool alloc_tables(mcat_numeric_matcher *matcher, uint32_t count)
{
    // An empty record keeps the null tables of init_mcat_numeric_matcher and still succeeds.
    if (count == 0)
        return true;
    // The count is widened first: 4 bytes times a count of 2^30 or more would wrap in 32 bits.
    matcher->kinds = static_cast<int32_t *>(qv_alloc(uint64_t{count} * 4));
    matcher->thresholds = static_cast<float *>(qv_alloc(uint64_t{count} * 4));
    matcher->entry_sets = static_cast<int32_t *>(qv_alloc(uint64_t{count} * 4));
    // After a partial failure the tables obtained stay in the matcher, and the caller releases
    // them with rm_mcat_numeric_matcher.
    return matcher->kinds != nullptr && matcher->thresholds != nullptr && matcher->entry_sets != nullptr;
}

void free_tables(mcat_numeric_matcher *matcher)
{
    qv_free(matcher->kinds);
    qv_free(matcher->thresholds);
    qv_free(matcher->entry_sets);
}

}  // namespace

mcat_numeric_matcher *init_mcat_numeric_matcher()
{
    // Zeroed memory gives owner 0 and use count 0, which is why the failure paths below can remove
    // a new matcher with owner 0.
    return static_cast<mcat_numeric_matcher *>(qv_alloc0(sizeof(mcat_numeric_matcher)));
}

void rm_mcat_numeric_matcher(mcat_numeric_matcher *matcher, int32_t owner)
{
    if (matcher == nullptr || matcher->owner != owner)
        return;
    // Counts 0 and 1 both mean the last use, so a new matcher that nobody has counted yet is freed
    // at once; a count of 2 drops to 1 and the tables stay.
    if (matcher->use_count >= 2) {
        matcher->use_count--;
        return;
    }
    free_tables(matcher);
    qv_free(matcher);
}

mcat_numeric_matcher *build_mcat_numeric_matcher(const char *class_file, tokenizer_o *, const case_semantic *,
                                                 mcat_action_counters *counters, uint32_t)
{
    // Made before any file work, so that each later failure to sort, group or read can return it
    // empty.
    mcat_numeric_matcher *matcher = init_mcat_numeric_matcher();
    if (matcher == nullptr || class_file == nullptr)
        return matcher;
    const std::string sorted = std::string(class_file) + ".m1.tmp", grouped = std::string(class_file) + ".m2.tmp";
    entries found;
    try {
        // A grouped file left by an earlier build must not stand in for one this build failed to write.
        if (sort_entry_lines_mcat_matcher(class_file, sorted.c_str()) == 0 ||
            build_action_sets_mcat_matcher(grouped.c_str(), counters, sorted.c_str(), nullptr, 0) == 0)
            return matcher;
        read_grouped_entries(grouped.c_str(), &found);
    } catch (const std::bad_alloc &) {
        return matcher;
    }
    if (found.kinds.empty())
        return matcher;
    matcher->kinds = copy_table(found.kinds);
    matcher->thresholds = copy_table(found.thresholds);
    matcher->entry_sets = copy_table(found.sets);
    if (matcher->kinds == nullptr || matcher->thresholds == nullptr || matcher->entry_sets == nullptr) {
        rm_mcat_numeric_matcher(matcher, 0);
        return nullptr;
    }
    matcher->nb_entries = static_cast<uint32_t>(found.kinds.size());
    return matcher;
}

int32_t match_string_mcat_numeric_matcher(dl_tab *words, dl_tab *offsets, d_string *info, const char *text,
                                          const mcat_numeric_matcher *matcher, mcat_engine *)
{
    // Emptied before the other arguments are checked, so a refused call leaves no sets of an
    // earlier text behind.
    if (info != nullptr)
        clear_d_string(info);
    if (words == nullptr || offsets == nullptr || info == nullptr || text == nullptr || matcher == nullptr)
        return 0;
    int32_t n = 0;
    // The cast keeps bytes above 127 from reaching isspace as negative values, which it does not
    // accept.
    while (text[n] != '\0' && isspace(static_cast<unsigned char>(text[n])) != 0 && n < INT32_MAX)
        n++;
    char *end = nullptr;
    const double read = qv_strtod(text + n, &end);
    if (end == nullptr || end == text + n)
        return 0;
    // The span is inclusive: in "  42 kg" n is 2 and end points at index 4, so last is 3. The sum
    // is made in 64 bits so that it can be compared with INT32_MAX before it is narrowed.
    const int64_t last = n + (end - (text + n)) - 1;
    if (last > INT32_MAX)
        return 0;
    // The thresholds are kept in single precision: the number is compared in the same
    // precision, so a text spelling a threshold neither passes it nor falls short of it.
    // A number too small for single precision keeps its own value rather than passing for 0.
    const float rounded = static_cast<float>(read);
    // The text "0.1" becomes the same float as a stored 0.1 and so matches neither comparison.
    // 1e-50 would round to 0, so it stays a double and still passes "greater than 0".
    const double number = rounded == 0.0f && read != 0.0 ? read : double{rounded};
    int32_t hits = 0;
    for (uint32_t i = 0; i < matcher->nb_entries; i++) {
        const double threshold = matcher->thresholds[i];
        const bool match = (matcher->kinds[i] == MCAT_NUMERIC_GREATER && number > threshold) ||
                           (matcher->kinds[i] == MCAT_NUMERIC_LESS && number < threshold);
        if (!match)
            continue;
        // Match h owns slots 2h and 2h + 1 in both tables.
        const uint32_t at = 2 * static_cast<uint32_t>(hits);
        // A match counts only once all its writes have succeeded; a failed one ends the loop, and
        // the matches before it are still returned.
        if (set_at_dl_tab(offsets, at, n) == nullptr || set_at_dl_tab(offsets, at + 1, static_cast<int32_t>(last)) ==
                                                             nullptr ||
            set_at_dl_tab(words, at, 0) == nullptr || set_at_dl_tab(words, at + 1, 0) == nullptr ||
            fast_append_int_d_string(info, matcher->entry_sets[i]) == 0 || d_string_add_char(info, 0) == 0)
            break;
        hits++;
    }
    return hits;
}

int write_mcat_numeric_matcher(FILE *file, const mcat_numeric_matcher *matcher)
{
    if (file == nullptr || matcher == nullptr)
        return 0;
    qv_file_sink sink(file);
    sink.i32(MCAT_NUMERIC_MATCHER_TYPE);
    sink.i32(MCAT_NUMERIC_MATCHER_VERSION);
    sink.u32(matcher->nb_entries);
    if (matcher->nb_entries > 0) {
        sink.words(matcher->kinds, matcher->nb_entries);
        // The thresholds go out as their 32-bit patterns, which the reader copies back unchanged,
        // so no rounding takes place.
        sink.words(reinterpret_cast<const uint32_t *>(matcher->thresholds), matcher->nb_entries);
        sink.words(matcher->entry_sets, matcher->nb_entries);
    }
    // Checked once, after the last write. The order type, version, count, kinds, thresholds, sets
    // must stay the same as in read_mcat_numeric_matcher.
    return sink.ok ? 1 : 0;
}

mcat_numeric_matcher *read_mcat_numeric_matcher(FILE *file)
{
    if (file == nullptr)
        return nullptr;
    qv_file_source source(file);
    uint32_t type = 0, version = 0, count = 0;
    if (!source.need(4, kRecordName) || !source.u32(&type))
        return nullptr;
    if (type != static_cast<uint32_t>(MCAT_NUMERIC_MATCHER_TYPE)) {
        RAISE_NUMERIC("Incorrect file type (%u)\n", type);
        return nullptr;
    }
    if (!source.need(4, kRecordName) || !source.u32(&version))
        return nullptr;
    if (version != static_cast<uint32_t>(MCAT_NUMERIC_MATCHER_VERSION)) {
        RAISE_NUMERIC("Unknown MCAT_NUMERIC_MATCHER version (%u)\n", version);
        return nullptr;
    }
    // Twelve bytes are one 4-byte value in each of three tables, so a count of 10 asks for 120.
    // Asking before the allocation keeps a count larger than the stream from reserving memory.
    if (!source.need(4, kRecordName) || !source.u32(&count) || !source.need(uint64_t{count} * 12, kRecordName))
        return nullptr;
    mcat_numeric_matcher *matcher = init_mcat_numeric_matcher();
    if (matcher == nullptr)
        return nullptr;
    if (!alloc_tables(matcher, count)) {
        rm_mcat_numeric_matcher(matcher, 0);
        return nullptr;
    }
    // A stream that cannot tell its size passed every check above: each value must be there.
    bool whole = true;
    for (uint32_t i = 0; i < count && whole; i++)
        whole = source.i32(&matcher->kinds[i]);
    for (uint32_t i = 0; i < count && whole; i++) {
        // The pattern is read as an integer and copied bytewise, since the table holds floats.
        uint32_t bits = 0;
        whole = source.u32(&bits);
        memcpy(&matcher->thresholds[i], &bits, 4);
    }
    for (uint32_t i = 0; i < count && whole; i++)
        whole = source.i32(&matcher->entry_sets[i]);
    if (!whole) {
        qv_check_remaining_count(0, 4, kRecordName);
        rm_mcat_numeric_matcher(matcher, 0);
        return nullptr;
    }
    matcher->nb_entries = count;
    return matcher;
}
