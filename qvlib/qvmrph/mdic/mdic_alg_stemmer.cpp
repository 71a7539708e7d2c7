// The rule-based prefix/suffix stemmer: its record, configuration, automata, stemming and files.
#include "qvmrph/mdic/mdic_alg_stemmer.h"

#include <cstring>
#include <set>
#include <string>

#include "qvfs/repr/at_dir_13.h"
#include "qvfs/repr/at_l13.h"
#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/d_string_io.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"

namespace {

constexpr int32_t ENGINE_STRING_ROOM = 100;
constexpr int32_t AUTOMATON_PRESENT = 1;
constexpr char PREFIX_KEY[] = "PREF:";
constexpr char SUFFIX_KEY[] = "SUF:";

// Also runs on half-built records: init_mdic_alg and read_mdic_alg reach it after a failure, when
// the tables not yet made are still null from the zeroed allocation.
void free_tables(mdic_alg *alg)
{
    rm_d_strings(alg->op_lines, alg->owner);
    rm_d_strings(alg->patterns, alg->owner);
    rm_d_strings(alg->replacements, alg->owner);
    free_dl_tab(alg->op_cuts);
    free_d_string(alg->op_types);
    rm_at_dir_13(alg->prefix_automaton, 0);
    rm_at_dir_13(alg->suffix_automaton, 0);
}

// Frees at once, whatever the use count says. rm_mdic_alg does the counting and calls this for the
// last use; the constructor and the reader call it directly on records nobody else holds yet.
void free_record(mdic_alg *alg)
{
    free_tables(alg);
    qv_free(alg);
}

// Like the three accessors below, does no range check of its own: op must lie in 0 to n_ops - 1,
// which the callers ensure by their loop bounds or by a test beforehand.
unsigned char op_type(const mdic_alg *alg, int32_t op)
{
    return static_cast<unsigned char>(get_at_d_string(alg->op_types, static_cast<uint64_t>(op)));
}

const char *pattern_of(const mdic_alg *alg, int32_t op)
{
    return get_at_d_strings(nullptr, alg->patterns, static_cast<uint32_t>(op));
}

const char *replacement_of(const mdic_alg *alg, int32_t op)
{
    return get_at_d_strings(nullptr, alg->replacements, static_cast<uint32_t>(op));
}

int32_t cut_of(const mdic_alg *alg, int32_t op)
{
    return get_at_dl_tab(alg->op_cuts, static_cast<uint32_t>(op));
}

// The operator that an automaton's info names, when it is one of the record's of that kind
// whose cut fits in the matched length; else -1. A damaged file cannot cut outside the word.
int32_t matched_op(const mdic_alg *alg, uint32_t info, uint32_t matched, unsigned char kind)
{
    // Infos are stored one above the operator number, so 0 can mean no operator: with n_ops 5,
    // info 1 to 5 gives operators 0 to 4, and 6 is refused.
    if (info == QV_NONE || info == 0 || info > static_cast<uint32_t>(alg->n_ops))
        return -1;
    const auto op = static_cast<int32_t>(info - 1);
    if (op_type(alg, op) != kind || static_cast<uint32_t>(cut_of(alg, op)) > matched)
        return -1;
    return op;
}

// A tree of the patterns of one kind (written backwards for suffixes), info = operator + 1,
// packed; null without such patterns. The first operator with a pattern keeps it.
int build_automaton(const mdic_alg *alg, unsigned char kind, at_dir_13 **out)
{
    *out = nullptr;
    at_l13 *tree = init_at_l13(16);
    if (tree == nullptr)
        return 0;
    // Creates state 0, the root from which add_path_tree_atl13 lays each pattern below.
    add_state_atl13(tree);
    std::set<std::string> seen;
    for (int32_t op = 0; op < alg->n_ops; op++) {
        if (op_type(alg, op) != kind)
            continue;
        // Suffixes are turned round so that they can be followed from the word's last letter
        // inward: "ing" enters the tree as "gni".
        std::string pattern = pattern_of(alg, op);
        if (kind == MDIC_ALG_SUFFIX)
            pattern.assign(pattern.rbegin(), pattern.rend());
        // A later operator with an already seen pattern gets no path, so the compiled form never
        // picks it, whereas operator-by-operator stemming still tries it in its turn.
        if (pattern.empty() || !seen.insert(pattern).second)
            continue;
        add_path_tree_atl13(tree, 0, pattern.c_str(), static_cast<uint32_t>(op) + 1);
    }
    int ok = 1;
    // Having no pattern of this kind is a success with a null automaton, which stem_compiled
    // skips; only a failed conversion makes the result 0.
    if (!seen.empty()) {
        *out = at_l13_to_at_dir_13(tree, nullptr, alg->n_ops + 1 > 65535 ? 1 : 0);
        ok = *out != nullptr;
    }
    free_at_l13(tree);
    return ok;
}

// Both searches look at the original word, so the suffix is not sought in what the prefix operator
// leaves, unlike the chained form. The stem is then put together as prefix replacement, middle,
// suffix replacement. The word must not lie in out's own buffer, since out is overwritten before
// the middle is copied from the word.
int stem_compiled(d_string *out, const char *word, const mdic_alg *alg)
{
    const auto n = static_cast<uint32_t>(strlen(word));
    uint32_t prefix_length = 0, suffix_length = 0;
    int32_t prefix_op = -1, suffix_op = -1;
    if (alg->prefix_automaton != nullptr) {
        const uint32_t info = longest_prefixe_at_dir_13(&prefix_length, word, alg->prefix_automaton);
        prefix_op = matched_op(alg, info, prefix_length, MDIC_ALG_PREFIX);
    }
    if (alg->suffix_automaton != nullptr) {
        const uint32_t info = longest_suffixe_at_dir_13(&suffix_length, word, alg->suffix_automaton);
        suffix_op = matched_op(alg, info, suffix_length, MDIC_ALG_SUFFIX);
    }
    // For "unhappily" with "PREF:un" and "SUF:ily,y" the cuts are 2 and 3 of 9 letters: the middle
    // is the 4 letters "happ" and the stem "happy".
    uint32_t prefix_cut = prefix_op >= 0 ? static_cast<uint32_t>(cut_of(alg, prefix_op)) : 0;
    const uint32_t suffix_cut = suffix_op >= 0 ? static_cast<uint32_t>(cut_of(alg, suffix_op)) : 0;
    // Overlapping cuts would remove letters twice: the suffix alone then applies.
    if (prefix_cut + suffix_cut > n) {
        // The operator is cleared along with its cut, or its replacement would still be put in
        // front. With "reed", prefix "re" and suffix "eed", 2 + 3 exceeds 4, so only "eed" is
        // removed. Cuts that add up to exactly the word's length are allowed and leave just the
        // replacements.
        prefix_op = -1;
        prefix_cut = 0;
    }
    const char *prefix_text = prefix_op >= 0 ? replacement_of(alg, prefix_op) : "";
    const char *suffix_text = suffix_op >= 0 ? replacement_of(alg, suffix_op) : "";
    if (strcpy_d_string(out, prefix_text) == 0 ||
        fast_strncat_d_string(out, word + prefix_cut, n - prefix_cut - suffix_cut) == 0 ||
        fast_strcat_d_string(out, suffix_text) == 0)
        return 0;   // memory error already raised
    return prefix_cut != 0 || suffix_cut != 0 || prefix_text[0] != '\0' || suffix_text[0] != '\0';
}

// The number of strings has to equal n_ops because the three string tables are later indexed by
// operator number. On a mismatch the table just read is released here, so the caller only ever
// sees a usable one or null.
d_strings *read_strings(FILE *file, int32_t n_ops, const char *what)
{
    d_strings *v = read_d_strings(nullptr, file);
    if (v != nullptr && get_nb_strings_d_strings(v) != static_cast<uint32_t>(n_ops)) {
        QV_RAISE(0, "Corrupt stemmer: %u %s for %d operators\n", get_nb_strings_d_strings(v), what, n_ops);
        rm_d_strings(v, 0);
        return nullptr;
    }
    return v;
}

int read_word(FILE *file, int32_t *value)
{
    if (qv_try_read_int32_t(file, value))
        return 1;
    QV_RAISE(0, "Truncated stemmer\n");
    return 0;
}

// Leaves *out untouched when the marker says there is no automaton, which counts as success; the
// caller's field is already null from the zeroed record.
int read_automaton(FILE *file, at_dir_13 **out)
{
    int32_t marker;
    if (!read_word(file, &marker))
        return 0;
    if (marker == static_cast<int32_t>(QV_NONE))
        return 1;
    if (marker != AUTOMATON_PRESENT) {
        QV_RAISE(0, "Corrupt stemmer: automaton marker %d\n", marker);
        return 0;
    }
    *out = read_at_dir_13(file);
    return *out != nullptr;
}

// Every table holds one entry per operator, each kind is known and each cut lies inside its
// pattern, so that stemming reads nothing outside the tables.
int check_tables(const mdic_alg *alg)
{
    // The sizes are tested before the loop because the loop itself indexes both tables. The string
    // tables need no such test: read_strings has already matched their counts against n_ops.
    if (alg->op_cuts->size < static_cast<uint32_t>(alg->n_ops) ||
        alg->op_types->length < static_cast<uint64_t>(alg->n_ops)) {
        QV_RAISE(0, "Corrupt stemmer: %s\n", "cut or kind table shorter than the operators");
        return 0;
    }
    for (int32_t op = 0; op < alg->n_ops; op++) {
        const unsigned char kind = op_type(alg, op);
        const int32_t cut = cut_of(alg, op);
        if (kind != MDIC_ALG_PREFIX && kind != MDIC_ALG_SUFFIX) {
            QV_RAISE(0, "Corrupt stemmer: operator %d of kind %u\n", op, kind);
            return 0;
        }
        // For the pattern "ing", cuts 0 to 3 pass and -1 or 4 are refused. stem_op_mdic_alg relies
        // on this bound, since it subtracts the cut from the word's length without testing it
        // again.
        if (cut < 0 || static_cast<uint64_t>(cut) > strlen(pattern_of(alg, op))) {
            QV_RAISE(0, "Corrupt stemmer: operator %d cuts %d letters\n", op, cut);
            return 0;
        }
    }
    if (alg->compiled != 0 && alg->compiled != 1) {
        QV_RAISE(0, "Corrupt stemmer: compiled flag %d\n", alg->compiled);
        return 0;
    }
    return 1;
}

}  // namespace

// The use count and owner start at 0, so a single rm_mdic_alg with owner 0 releases a new record.
mdic_alg *init_mdic_alg()
{
    auto *alg = static_cast<mdic_alg *>(qv_alloc0(sizeof(mdic_alg)));
    if (alg == nullptr)
        return nullptr;
    alg->min_suffix_stem = MDIC_ALG_MIN_STEM;
    alg->min_prefix_stem = MDIC_ALG_MIN_STEM;
    alg->op_lines = init_d_strings(16);
    alg->patterns = init_d_strings(16);
    alg->replacements = init_d_strings(16);
    alg->op_cuts = init_dl_tab(16);
    alg->op_types = init_d_string(16);
    if (alg->op_lines == nullptr || alg->patterns == nullptr || alg->replacements == nullptr ||
        alg->op_cuts == nullptr || alg->op_types == nullptr) {
        free_record(alg);
        return nullptr;
    }
    return alg;
}

void rm_mdic_alg(mdic_alg *alg, int32_t owner)
{
    if (alg == nullptr || alg->owner != owner)
        return;
    // Counts 0 and 1 both mean a last use: a record at 2 drops to 1 here and is freed by the next
    // call.
    if (alg->count < 2)
        free_record(alg);
    else
        alg->count--;
}

mdic_alg_engine *init_mdic_alg_engine()
{
    auto *engine = static_cast<mdic_alg_engine *>(qv_alloc0(sizeof(mdic_alg_engine)));
    if (engine == nullptr)
        return nullptr;
    engine->scratch = init_d_string(ENGINE_STRING_ROOM);
    engine->alternate = init_d_string(ENGINE_STRING_ROOM);
    if (engine->scratch == nullptr || engine->alternate == nullptr) {
        engine->count = 0;
        rm_mdic_alg_engine(engine, 0);
        return nullptr;
    }
    return engine;
}

void rm_mdic_alg_engine(mdic_alg_engine *engine, int32_t owner)
{
    if (engine == nullptr || engine->owner != owner)
        return;
    if (engine->count >= 2) {
        engine->count--;
        return;
    }
    free_d_string(engine->scratch);
    free_d_string(engine->alternate);
    qv_free(engine);
}

// The key must open the line exactly, in capitals. "SUF:ies,y" gives pattern "ies", cut 3 and
// replacement "y"; "PREF:un" gives an empty replacement; "SUF:a,b,c" gives pattern "a" and
// replacement "b,c".
int add_op_mdic_alg(mdic_alg *alg, const char *line)
{
    unsigned char kind;
    const char *rest;
    if (strncmp(line, PREFIX_KEY, strlen(PREFIX_KEY)) == 0) {
        kind = MDIC_ALG_PREFIX;
        rest = line + strlen(PREFIX_KEY);
    } else if (strncmp(line, SUFFIX_KEY, strlen(SUFFIX_KEY)) == 0) {
        kind = MDIC_ALG_SUFFIX;
        rest = line + strlen(SUFFIX_KEY);
    } else {
        return 0;
    }
    const size_t pattern_length = strcspn(rest, ",");
    // An empty pattern would match every word and could not enter the automata.
    if (pattern_length == 0)
        return 0;
    const char *replacement = rest[pattern_length] == ',' ? rest + pattern_length + 1 : "";
    // The current count is the index the new entry takes in every table, so the tables must all
    // hold exactly n_ops entries on arrival.
    const auto op = static_cast<uint32_t>(alg->n_ops);
    // n_ops grows only once all five tables have their entry. The kind byte is added last, so no
    // later failure in the chain can leave a surplus byte there to trim.
    if (d_strings_add_str(alg->op_lines, line) != 0 &&
        d_strings_add_str_with_length(alg->patterns, rest, static_cast<uint32_t>(pattern_length)) != 0 &&
        d_strings_add_str(alg->replacements, replacement) != 0 &&
        set_at_dl_tab(alg->op_cuts, op, static_cast<int32_t>(pattern_length)) != nullptr &&
        d_string_add_char(alg->op_types, kind) != 0) {
        alg->n_ops++;
        return 1;
    }
    // Memory error already raised. The tables that grew are trimmed back, or every later
    // operator would be read off by one. The cut is set by index and needs no trimming.
    for (d_strings *table : {alg->op_lines, alg->patterns, alg->replacements})
        if (get_nb_strings_d_strings(table) > op)
            remove_string_d_strings(table, op);
    return 0;
}

mdic_alg *read_config_mdic_alg(FILE *file)
{
    mdic_alg *alg = init_mdic_alg();
    d_string *line = init_d_string(256);
    if (alg == nullptr || line == nullptr) {
        rm_mdic_alg(alg, 0);
        free_d_string(line);
        return nullptr;
    }
    // add_op_mdic_alg gives 0 both for an ignored line and for lack of memory, so its result is no
    // use in the loop. Comparing this counter before and after tells the two apart.
    const uint64_t refused = qv_refused_allocations();
    while (d_string_fgets(line, file) != 0)
        add_op_mdic_alg(alg, get_buff_d_string(line));
    free_d_string(line);
    // A table that could not grow would leave the operators that follow silently out.
    if (qv_refused_allocations() != refused) {
        rm_mdic_alg(alg, 0);
        return nullptr;
    }
    return alg;
}

mdic_alg *load_config_mdic_alg(const char *path)
{
    FILE *file = fopen(path, "r");
    if (file == nullptr)
        return nullptr;
    mdic_alg *alg = read_config_mdic_alg(file);
    fclose(file);
    return alg;
}

int compile_mdic_alg(mdic_alg *alg)
{
    // Dropping the old automata first lets the function be called again after operators were
    // added; add_op_mdic_alg does not update them. With the flag at 0 meanwhile, a failure leaves
    // a record that still stems operator by operator.
    rm_at_dir_13(alg->prefix_automaton, 0);
    rm_at_dir_13(alg->suffix_automaton, 0);
    alg->prefix_automaton = alg->suffix_automaton = nullptr;
    alg->compiled = 0;
    if (build_automaton(alg, MDIC_ALG_PREFIX, &alg->prefix_automaton) == 0 ||
        build_automaton(alg, MDIC_ALG_SUFFIX, &alg->suffix_automaton) == 0) {
        // Only the prefix automaton can be left over here: build_automaton sets its output to null
        // first and fails only with it null.
        rm_at_dir_13(alg->prefix_automaton, 0);
        alg->prefix_automaton = nullptr;
        return 0;
    }
    alg->compiled = 1;
    return 1;
}

void set_threshold_mdic_alg() {}

int stem_op_mdic_alg(d_string *out, const char *word, int32_t op, const mdic_alg *alg)
{
    // The word is copied before the operator number is tested, so out holds it even when the call
    // is refused. The word must not lie in out's own buffer, which is rewritten below while the
    // word is still being read.
    if (strcpy_d_string(out, word) == 0 || op < 0 || op >= alg->n_ops)
        return 0;
    const auto n = static_cast<int64_t>(strlen(word));
    const char *pattern = pattern_of(alg, op);
    const auto length = static_cast<int64_t>(strlen(pattern));
    const int64_t cut = cut_of(alg, op);
    const char *replacement = replacement_of(alg, op);
    if (op_type(alg, op) == MDIC_ALG_SUFFIX) {
        // With a threshold of 3, "ing" needs at least 6 letters: "string" becomes "str", while
        // "king" stays. The second test matters when the threshold is negative, as the reader does
        // not check it: without it the comparison could start before the word.
        if (n < alg->min_suffix_stem + length || n < length || strcmp(word + n - length, pattern) != 0)
            return 0;
        // "parties" under "SUF:ies,y" keeps 7 - 3 letters, "part", and becomes "party". The
        // difference cannot be negative, because the cut is at most the pattern's length and the
        // word is at least that long.
        if (ncpy_d_string(out, word, static_cast<uint64_t>(n - cut)) == 0 || fast_strcat_d_string(out, replacement) == 0)
            return 0;
    } else {
        if (n < alg->min_prefix_stem + length || n < length || strncmp(word, pattern, static_cast<size_t>(length)) != 0)
            return 0;
        if (strcpy_d_string(out, replacement) == 0 || fast_strcat_d_string(out, word + cut) == 0)
            return 0;
    }
    // Judges the operator, not the text: "SUF:e,e" reports 1 although the word comes out the same,
    // and a match that cuts nothing and puts nothing reports 0.
    return cut != 0 || replacement[0] != '\0';
}

int stem_mdic_alg(d_string *out, const char *word, const mdic_alg *alg, mdic_alg_engine *engine)
{
    if (alg->compiled != 0)
        return stem_compiled(out, word, alg);
    if (strcpy_d_string(out, word) == 0)
        return 0;
    // Without an engine a buffer is made for this call and freed at the end; with one, own stays
    // null. The engine's buffer is overwritten on each uncompiled call, so two calls at once
    // cannot share an engine, and out must be a different string.
    d_string *own = engine == nullptr ? init_d_string(ENGINE_STRING_ROOM) : nullptr;
    d_string *other = engine != nullptr ? engine->alternate : own;
    if (other == nullptr)
        return 0;   // memory error already raised
    int changed = 0;
    d_string *from = out;
    d_string *to = other;
    for (int32_t op = 0; op < alg->n_ops; op++) {
        // An operator that does not apply still copies its input to the other buffer, so swapping
        // after each one is right whether it matched or not.
        changed |= stem_op_mdic_alg(to, get_buff_d_string(from), op, alg);
        d_string *swap = from;
        from = to;
        to = swap;
    }
    // After an odd number of operators the result sits in the second buffer: with three it goes
    // out to other, other to out, out to other. After an even number it is already in out.
    if (from != out)
        strcpy_d_string(out, get_buff_d_string(from));
    free_d_string(own);
    return changed;
}

// The order of fields is the file format and must stay in step with read_mdic_alg. Use count and
// owner are not written, so a record read back starts with both at 0.
int write_mdic_alg(FILE *file, const mdic_alg *alg)
{
    if (!qv_write_int32_t(file, MDIC_ALG_TYPE) || !qv_write_int32_t(file, MDIC_ALG_VERSION) ||
        !qv_write_int32_t(file, alg->min_suffix_stem) || !qv_write_int32_t(file, alg->min_prefix_stem) ||
        !qv_write_int32_t(file, alg->n_ops) || !write_d_strings(file, alg->op_lines) ||
        !write_d_strings(file, alg->patterns) || !write_d_strings(file, alg->replacements) ||
        !write_dl_tab(file, alg->op_cuts) || !write_d_string_2(file, alg->op_types, 0) ||
        !qv_write_int32_t(file, alg->compiled))
        return 0;
    // Prefix first, then suffix, as the reader expects. Since the automata are stored with the
    // flag, a compiled record comes back ready to use without compile_mdic_alg.
    for (const at_dir_13 *a : {alg->prefix_automaton, alg->suffix_automaton}) {
        if (a == nullptr) {
            if (!qv_write_int32_t(file, static_cast<int32_t>(QV_NONE)))
                return 0;
        } else if (!qv_write_int32_t(file, AUTOMATON_PRESENT) || !write_at_dir_13(file, a)) {
            return 0;
        }
    }
    return 1;
}

mdic_alg *read_mdic_alg(FILE *file)
{
    int32_t type, version;
    if (!read_word(file, &type))
        return nullptr;
    if (type != MDIC_ALG_TYPE) {
        QV_RAISE(0, "Incorrect object type (%u)\n", static_cast<uint32_t>(type));
        return nullptr;
    }
    if (!read_word(file, &version))
        return nullptr;
    if (version != MDIC_ALG_VERSION) {
        QV_RAISE(0, "Unknown version (%u)\n", static_cast<uint32_t>(version));
        return nullptr;
    }
    auto *alg = static_cast<mdic_alg *>(qv_alloc0(sizeof(mdic_alg)));
    if (alg == nullptr)
        return nullptr;
    int ok = read_word(file, &alg->min_suffix_stem) && read_word(file, &alg->min_prefix_stem) &&
             read_word(file, &alg->n_ops);
    // Tested before any table is read, since read_strings compares the count as unsigned.
    if (ok && alg->n_ops < 0) {
        QV_RAISE(0, "Corrupt stemmer: %d operators\n", alg->n_ops);
        ok = 0;
    }
    // Each step runs only if the ones before succeeded, so after the first failure nothing more is
    // read from the stream, and the fields not reached stay null for free_record.
    ok = ok && (alg->op_lines = read_strings(file, alg->n_ops, "operator lines")) != nullptr;
    ok = ok && (alg->patterns = read_strings(file, alg->n_ops, "patterns")) != nullptr;
    ok = ok && (alg->replacements = read_strings(file, alg->n_ops, "replacements")) != nullptr;
    ok = ok && (alg->op_cuts = read_dl_tab(file)) != nullptr;
    ok = ok && (alg->op_types = read_d_string(file)) != nullptr;
    // The tables are checked only when all are in. Automaton infos are not checked against them on
    // reading; matched_op does that for each match while stemming.
    ok = ok && read_word(file, &alg->compiled) && check_tables(alg);
    ok = ok && read_automaton(file, &alg->prefix_automaton) && read_automaton(file, &alg->suffix_automaton);
    if (!ok) {
        free_record(alg);
        return nullptr;
    }
    return alg;
}

int save_mdic_alg(const char *path, const mdic_alg *alg)
{
    FILE *file = fopen(path, "wb");
    if (file == nullptr) {
        QV_RAISE(0, "%s: cannot open file\n", path);
        return 0;
    }
    const int ok = write_file_type(file, 1, MDIC_ALG_TYPE) && write_mdic_alg(file, alg);
    // Buffered data may reach the disk only on closing, so a failed close counts as a write error
    // too. Removal waits until after it, so that no partial file stays behind.
    const int closed = fclose(file) == 0;
    if (!(ok && closed))
        remove(path);
    return ok && closed;
}

mdic_alg *load_mdic_alg(const char *path)
{
    FILE *file = fopen(path, "rb");
    if (file == nullptr) {
        QV_RAISE(0, "%s: cannot open file\n", path);
        return nullptr;
    }
    // The type is tested twice, in the file header here and at the head of the record in
    // read_mdic_alg, which can also be called on a stream without that header.
    const int32_t type = read_file_type(file, nullptr);
    mdic_alg *alg = nullptr;
    if (type != MDIC_ALG_TYPE)
        QV_RAISE(0, "%s: incorrect file type (%u)\n", path, static_cast<uint32_t>(type));
    else
        alg = read_mdic_alg(file);
    fclose(file);
    return alg;
}
