/*
 * Compiles a configuration of categorisation rules into a rule set. Each non-empty line is parsed
 * into program cells and node tables in memory, while its terms go to one temporary entry file per
 * field. The entry files are then read back to build the field matchers, the macro actions and,
 * where concepts occur, a concept matcher. Last, the gathered tables are copied or moved into the
 * rule set and the macro levels are computed. Two working records own the pieces until they are
 * handed over, so an early return releases them through their destructors.
 */
#include "qvtcat/mcatrules/mcat_rule_set_build.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "qvcl/clmatcher.h"
#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/d_string_io.h"
#include "qvstd/d_strings.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvstd/file_cookies.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_diag.h"
#include "qvstd/temp_files.h"
#include "qvtcat/mcatrules/mcat_action_sets.h"
#include "qvtcat/mcatrules/mcat_concept_matcher.h"
#include "qvtcat/mcatrules/mcat_fields.h"
#include "qvtcat/mcatrules/mcat_macro_levels.h"
#include "qvtcat/mcatrules/mcat_matcher.h"
#include "qvtcat/mcatrules/mcat_matcher_build.h"
#include "qvtcat/mcatrules/mcat_opcodes.h"
#include "qvtcat/mcatrules/mcat_rule_macros.h"
#include "qvtcat/mcatrules/mcat_rule_parse.h"
#include "qvtcat/mcatrules/mcat_rule_set.h"
#include "qvtkzo/case.h"
#include "qvtkzo/tokenizer_file.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/hash_long.h"

namespace {

// What the operators of one rule program ask of the matcher, and how many there are.
struct rule_position_use {
    // Operators met in the program; add_rule_program uses it to give each one a node entry.
    uint32_t operators = 0;
    bool positional = false;
    bool sentences = false;
    bool paragraphs = false;
};

// Read from the parsed program, so that a term text spelling an operator name changes nothing.
rule_position_use get_position_use_program(const int32_t *cells, uint32_t count)
{
    rule_position_use use;
    for (uint32_t at = 0; at < count;) {
        const int32_t cell = cells[at++];
        // Term cells lie at or above the offset and carry no operand cells, so one step passes
        // them.
        if (cell >= MCAT_TERM_CELL_OFFSET || cell < static_cast<int32_t>(MCAT_OP_FIRST))
            continue;
        const auto code = static_cast<uint32_t>(cell);
        // Steps over the operand cells: one for the number of a numbered operator, and one more
        // for every operator but NOT. An AND thus takes 2 cells in all and a numbered operator 3.
        // Without the skip a small operand value could be taken for an operator code.
        at += (mcat_op_has_number(code) ? 1 : 0) + (code == MCAT_OP_NOT ? 0 : 1);
        use.operators++;
        switch (code) {
        case MCAT_OP_AND: case MCAT_OP_OR: case MCAT_OP_NOT: case MCAT_OP_MIN:
            // This continues the outer loop, past the line below the switch that marks the rule
            // positional: these four need no term positions.
            continue;
        case MCAT_OP_SENT: case MCAT_OP_MAXSENT: case MCAT_OP_NOTINSENT:
            use.sentences = true;
            break;
        case MCAT_OP_PAR: case MCAT_OP_MAXPAR: case MCAT_OP_NOTINPAR: case MCAT_OP_PARPOS:
            use.paragraphs = true;
            break;
        // The remaining operators need positions but neither sentence nor paragraph bounds.
        default:
            break;
        }
        use.positional = true;
    }
    return use;
}

// "R12:" or "12:" before the first ':' (blanks allowed around the number), the number one
// the parser takes: a rule number the replacement can keep.
bool has_rule_number_prefix(const std::string &line, size_t colon)
{
    size_t at = 0;
    while (at < colon && (line[at] == ' ' || line[at] == '\t'))
        at++;
    if (at < colon && line[at] == 'R')
        at++;
    const size_t digits = at;
    int64_t number = 0;
    // Testing the limit before each digit keeps the number small however long the digits run: the
    // largest value multiplied is 9999999. "9999999:" passes, while "10000000:" reaches the limit
    // and is refused.
    while (at < colon && line[at] >= '0' && line[at] <= '9' && number < MCAT_RULE_NUMBER_LIMIT)
        number = number * 10 + (line[at++] - '0');
    if (at == digits || number >= MCAT_RULE_NUMBER_LIMIT)
        return false;
    while (at < colon && (line[at] == ' ' || line[at] == '\t'))
        at++;
    return at == colon;
}

// The line a rule that did not parse becomes: its number kept, the expression never matching.
std::string never_matching_line(const std::string &line, uint32_t index)
{
    // A usable prefix is kept up to and including the colon: "12:(AND" becomes "12:" and the
    // never-matching expression. Without one, the rule index supplies the number, so index 3 gives
    // "R3:".
    const size_t colon = line.find(':');
    if (colon != std::string::npos && has_rule_number_prefix(line, colon))
        return line.substr(0, colon + 1) + MCAT_NEVER_MATCHING_RULE;
    return "R" + std::to_string(index) + ":" + MCAT_NEVER_MATCHING_RULE;
}

// Copies a vector into a table that rm_mcatrules can release with qv_free. An empty vector gives
// null and leaves ok alone, since an absent table is legitimate; ok is lowered on a refused
// allocation and never raised again, so a caller can make many copies and test it once. The bytes
// are copied raw, so T must be a plain type.
template <typename T>
T *copy_table(const std::vector<T> &values, bool &ok)
{
    if (values.empty())
        return nullptr;
    auto *table = static_cast<T *>(qv_alloc(values.size() * sizeof(T)));
    if (table == nullptr) {
        ok = false;
        return nullptr;
    }
    memcpy(table, values.data(), values.size() * sizeof(T));
    return table;
}

// Takes the first count entries of an integer table, each cast to T, and follows copy_table's
// rules for an empty input and for ok.
template <typename T>
T *copy_dl_tab(const dl_tab *source, uint32_t count, bool &ok)
{
    std::vector<T> values(count);
    for (uint32_t i = 0; i < count; i++)
        values[i] = static_cast<T>(get_at_dl_tab(source, i));
    return copy_table(values, ok);
}

// Everything one build gathers before the rule set is made.
struct build_state {
    const mcat_rule_set_build_options &options;
    mcat_rule_set_build_report &report;
    // Its fields and macros members point at the records held below; it does not own those two.
    mcat_rule_parse_context *parse = nullptr;
    mcat_field_manager *fields = nullptr;   // handed to the rule set at the end
    mcat_rule_macros *macros = nullptr;
    mcat_rule_macros *line_macros = nullptr;   // the references of the line being parsed
    tokenizer_o *tokenizer = nullptr;
    case_semantic *cases = nullptr;
    FILE *log = nullptr;
    d_string *work_dir = init_d_string(256);
    d_string *scratch = init_d_string(128);
    d_string *line = init_d_string(1024);
    std::string base;                      // the configuration's base name

    std::vector<int32_t> program;
    std::vector<uint32_t> rule_start, rule_cells, rule_node_start;
    std::vector<float> node_weights;
    std::vector<int32_t> node_kinds;
    bool has_node_weights = false;
    std::vector<uint8_t> rule_positional, rule_only_or;
    uint32_t uses_sentences = 0, uses_paragraphs = 0;
    std::vector<uint32_t> term_rule;
    std::vector<int32_t> term_enabled, term_quiet, term_ordinals;
    std::vector<FILE *> entry_files;       // by field number
    // A name is set when the first term of its field is written and stays after the file is
    // closed, so an empty name later means that the field has no terms.
    std::vector<std::string> entry_names;

    explicit build_state(const mcat_rule_set_build_options &o, mcat_rule_set_build_report &r)
        : options(o), report(r)
    {
    }
    ~build_state()
    {
        // The files lie in the working directory, so they are closed before it is removed.
        close_entry_files();
        if (log != nullptr)
            fclose(log);
        free_mcat_rule_parse_context(parse);
        rm_mcat_rule_macros(macros, 0);
        rm_mcat_rule_macros(line_macros, 0);
        rm_mcat_field_manager(fields, 0);
        rm_tokenizer_o(tokenizer, 0);
        rm_case_semantic(cases, 0);
        // An empty name means that no temporary directory was made.
        if (work_dir != nullptr && last_c_d_string(work_dir) != 0)
            qv_remove_tempdir(get_buff_d_string(work_dir));
        free_d_string(work_dir);
        free_d_string(scratch);
        free_d_string(line);
    }
    build_state(const build_state &) = delete;
    build_state &operator=(const build_state &) = delete;

    void close_entry_files()
    {
        for (FILE *&file : entry_files)
            if (file != nullptr) {
                fclose(file);
                // Cleared so that a second pass, such as the destructor's, does not close the file
                // again.
                file = nullptr;
            }
    }
    // Diagnostics of the build, also kept in the parse log.
    void warn(const char *format, const char *path)
    {
        // The format goes to both outputs with the path as its one argument, so it must hold a
        // single %s.
        qv_diag(QV_DIAG_ERROR, format, path);
        if (log != nullptr)
            fprintf(log, format, path);
    }
    std::string temp_path(const char *suffix_format, int number) const
    {
        char suffix[64];
        // A suffix without a conversion, such as the one of the concept file, simply ignores the
        // number.
        snprintf(suffix, sizeof suffix, suffix_format, number);
        return std::string(get_buff_d_string(work_dir)) + "/" + base + suffix;
    }
};

bool open_log(build_state &s)
{
    // A null or empty directory puts the log in the current one. Mode "w" empties the log of an
    // earlier build.
    const char *dir = s.options.log_directory;
    const std::string path =
        dir != nullptr && *dir != '\0' ? std::string(dir) + "/" + MCAT_PARSE_ERROR_LOG : MCAT_PARSE_ERROR_LOG;
    s.log = fopen(path.c_str(), "w");   // the build goes on without a log
    return true;
}

bool load_text_tools(build_state &s)
{
    // Both tools are optional. A null path leaves its pointer null, and a missing tokenizer
    // becomes an error in build_matchers, once a field with terms to match is found.
    if (const char *path = s.options.tokenizer_path; path != nullptr) {
        FILE *file = fopen(path, "rb");
        if (file == nullptr) {
            s.warn("Unable to open %s.\n", path);
            return false;
        }
        if (read_file_type(file, nullptr) != TOKENIZER_FILE_TYPE) {
            s.warn("Unknown file type in %s.\n", path);
            p_fclose(file);
            return false;
        }
        s.tokenizer = universal_read_tokenizer_o(file);
        p_fclose(file);
        if (s.tokenizer == nullptr)
            return false;
        // The reference of the working state, given up in its destructor; matchers that share the
        // tokenizer count their own.
        s.tokenizer->count++;
    }
    if (const char *path = s.options.case_semantic_path; path != nullptr) {
        s.cases = load_from_txt_file_case_semantic(path);
        if (s.cases == nullptr)
            return false;
        s.cases->count++;
    }
    return true;
}

// Makes the records and the temporary directory that the parsing stage needs. On failure it just
// returns: what was already made belongs to the state and goes with it.
bool make_working_state(build_state &s)
{
    s.fields = init_field_manager();
    s.macros = init_mcat_rule_macros();
    s.line_macros = init_mcat_rule_macros();
    s.parse = init_mcat_rule_parse_context();
    if (s.fields == nullptr || s.macros == nullptr || s.line_macros == nullptr || s.parse == nullptr ||
        s.work_dir == nullptr || s.scratch == nullptr || s.line == nullptr)
        return false;
    if (s.options.ignore_fields != nullptr && add_ignore_fields_field_manager(s.fields, s.options.ignore_fields) == 0)
        return false;
    set_anchor_individual_field_instances(s.fields, s.options.anchor_individual_field_instances);
    s.parse->fields = s.fields;
    // The parser writes into the per-line record, so the references of a line that fails can be
    // dropped without touching those of earlier rules.
    s.parse->macros = s.line_macros;
    s.parse->default_fields = s.options.default_fields;
    // The base name starts each temporary file name: "conf/site.txt" gives "site.txt", and a path
    // ending in a slash gives an empty name, replaced by "rules".
    const char *slash = strrchr(s.options.config_path, '/');
    s.base = slash != nullptr ? slash + 1 : s.options.config_path;
    if (s.base.empty())
        s.base = "rules";
    const char *dir = qv_tempdir(s.work_dir);
    if (dir == nullptr || *dir == '\0') {
        QV_RAISE(QV_ERR_ERROR, "%s: cannot open file for writing\n", "temporary directory");
        return false;
    }
    return true;
}

void log_failed_rule(build_state &s, const std::string &line, uint32_t index)
{
    // Must be called before the replacement is parsed, because that parse overwrites the message
    // and the error offset read here.
    if (s.log == nullptr)
        return;
    const char *name = "";
    // The names are matched by rule index, which counts non-empty lines; an index past the list is
    // logged with an empty name.
    if (s.options.rule_names != nullptr && index < get_nb_strings_d_strings(s.options.rule_names))
        name = get_at_d_strings(s.scratch, s.options.rule_names, index);
    // Held to the line's length, so that the pointer below reaches at most its terminating NUL.
    const size_t from = std::min<size_t>(s.parse->error_offset, line.size());
    fprintf(s.log, "Rule not parsed. Name:%s --- Rule: %.100s\n%s\n", name != nullptr ? name : "",
            line.c_str() + from, get_buff_d_string(s.parse->message));
}

// The parsed rule's program, node weights and position bytes into the working tables.
void add_rule_program(build_state &s)
{
    mcat_rule_parse_context *cx = s.parse;
    // Rules lie back to back, each closed by an end cell that its cell count leaves out: a first
    // rule of 5 cells fills 0 to 5, and the next one starts at 6.
    const auto first = static_cast<uint32_t>(s.program.size());
    s.rule_start.push_back(first);
    s.rule_cells.push_back(cx->nb_cells);
    for (uint32_t i = 0; i < cx->nb_cells; i++)
        s.program.push_back(get_at_dl_tab(cx->cells, i));
    s.program.push_back(static_cast<int32_t>(MCAT_RULES_LIST_END));

    // Weighted evaluation reads one entry per operator from the rule's start: a rule without
    // brackets gets plain entries of its own rather than reading its neighbour's.
    const rule_position_use use = get_position_use_program(s.program.data() + first, cx->nb_cells);
    // Recorded for rules without weights too, so that the table stays indexed by rule should a
    // later rule bring weights.
    s.rule_node_start.push_back(static_cast<uint32_t>(s.node_weights.size()));
    for (uint32_t n = 0; n < cx->nb_nodes; n++) {
        s.node_weights.push_back(*get_at_df_tab(cx->node_weights, n));
        s.node_kinds.push_back(get_at_dl_tab(cx->node_weight_kinds, n));
    }
    // Fills up to one entry per operator: a rule with 3 operators and no bracket gets three
    // entries of weight 1. The loop does nothing when the brackets already gave as many.
    for (uint32_t n = cx->nb_nodes; n < use.operators; n++) {
        s.node_weights.push_back(1.0f);
        s.node_kinds.push_back(MCAT_WEIGHT_KIND_NONE);
    }
    // One weighted rule is enough to keep the node tables of the whole set; without any,
    // fill_rule_set leaves them out.
    s.has_node_weights = s.has_node_weights || cx->nb_nodes > 0;

    s.rule_positional.push_back(use.positional ? 1 : 0);
    // These two flags are gathered over the whole set, unlike the positional byte, which is kept
    // for each rule.
    s.uses_sentences |= use.sentences ? 1 : 0;
    s.uses_paragraphs |= use.paragraphs ? 1 : 0;
    s.rule_only_or.push_back(cx->only_or != 0 ? 1 : 0);
}

// The parsed rule's terms into their fields' entry files. False when an entry file cannot be
// created (raised).
bool write_rule_terms(build_state &s, uint32_t rule)
{
    mcat_rule_parse_context *cx = s.parse;
    // The texts lie one after the other, each with its NUL, in the same order as the term numbers
    // and fields, so one pointer walks along with k.
    const char *text = get_buff_d_string(cx->term_texts);
    for (uint32_t k = 0; k < cx->nb_terms; k++) {
        const size_t length = strlen(text);
        // A final "_Q" marks a quiet term. The mark is cut from the entry line and kept as a flag:
        // "cat_Q" with term number 7 is written as "cat,7".
        const bool quiet = length >= 2 && text[length - 2] == '_' && text[length - 1] == 'Q';
        const int32_t term = get_at_dl_tab(cx->term_numbers, k);
        const int32_t field = get_at_dl_tab(cx->term_fields, k);
        if (term < 0 || field < 0)
            return false;
        const auto f = static_cast<size_t>(field);
        // Files and names grow together, so that one field number is valid in both.
        if (f >= s.entry_files.size()) {
            s.entry_files.resize(f + 1, nullptr);
            s.entry_names.resize(f + 1);
        }
        // Opened at the first term of the field and left open across rules, so that later rules
        // add to the same file; read_rules closes it.
        if (s.entry_files[f] == nullptr) {
            if (s.entry_names[f].empty())
                s.entry_names[f] = s.temp_path(".tc.a%d.tmp", field);
            s.entry_files[f] = fopen(s.entry_names[f].c_str(), "w");
            if (s.entry_files[f] == nullptr) {
                QV_RAISE(QV_ERR_ERROR, "%s: cannot open file for writing\n", s.entry_names[f].c_str());
                return false;
            }
        }
        fprintf(s.entry_files[f], "%.*s,%d\n", static_cast<int>(quiet ? length - 2 : length), text, term);
        const auto t = static_cast<size_t>(term);
        // The four term tables grow together. Numbers skipped by the growth read as disabled and
        // without a rule until their own term is written.
        if (t >= s.term_rule.size()) {
            s.term_rule.resize(t + 1, MCAT_RULES_NONE);
            s.term_enabled.resize(t + 1, 0);
            s.term_quiet.resize(t + 1, 0);
            s.term_ordinals.resize(t + 1, 0);
        }
        s.term_rule[t] = rule;
        s.term_enabled[t] = 1;
        s.term_quiet[t] = quiet ? 1 : 0;
        // The position of the term within its own rule, counted from 0.
        s.term_ordinals[t] = static_cast<int32_t>(k);
        // Uses the full length, with the "_Q" where there is one, to land just after the NUL.
        text += length + 1;
    }
    return true;
}

// Parses one line and adds its results to the working tables. If the line fails, the running state
// is rolled back and a never-matching rule is parsed in its place, so that each index still has a
// program and the tables indexed by rule stay aligned. The line counts as not parsed, but the
// build goes on; false is returned when the replacement fails as well or the results cannot be
// stored.
bool parse_line(build_state &s, const std::string &line, uint32_t index)
{
    // A rule number the parser does not write leaves no concept behind.
    set_at_dl_tab(s.parse->rule_concepts, index, MCAT_NO_CONCEPT);
    // Saved for the rollback. If 3 terms were numbered from 40 before the error, the links of 40
    // to 42 are removed and the next term is 40 again.
    const int32_t first_term = s.parse->next_term;
    const uint32_t output_offset = s.parse->output_offset;
    s.parse->text = line.c_str();
    if (parse_rule_mcatrules(s.parse) == 0) {
        s.report.nb_not_parsed++;
        log_failed_rule(s, line, index);
        // The terms numbered before the error belong to no rule: the replacement takes their
        // numbers again, so that every term number has its rule.
        for (int32_t t = first_term; t < s.parse->next_term; t++)
            rm_key_hash_long(s.parse->term_links, t);
        s.parse->next_term = first_term;
        // The next output string overwrites those that the failed line left behind.
        s.parse->output_offset = output_offset;
        // Nor do its macro references hold: kept, they could close a cycle that fails the set.
        clear_mcat_rule_macros(s.line_macros);
        const std::string replacement = never_matching_line(line, index);
        s.parse->text = replacement.c_str();
        if (parse_rule_mcatrules(s.parse) == 0) {
            QV_RAISE(QV_ERR_ERROR, "Rule %u: its never-matching replacement did not parse: %s\n", index,
                     get_buff_d_string(s.parse->message));
            return false;
        }
    }
    // The pairs are stored flat, pair i at 2i and 2i + 1. They join the set's record here, once
    // the line or its replacement has parsed.
    for (int32_t i = 0; i < s.line_macros->nb_pairs; i++)
        if (add_mcat_rule_macros(s.macros, get_at_dl_tab(s.line_macros->pairs, 2 * static_cast<uint32_t>(i)),
                                 get_at_dl_tab(s.line_macros->pairs, 2 * static_cast<uint32_t>(i) + 1)) == 0)
            return false;
    // The record is reused, so it must be empty before the next line is parsed.
    clear_mcat_rule_macros(s.line_macros);
    add_rule_program(s);
    return write_rule_terms(s, index);
}

bool read_rules(build_state &s)
{
    FILE *file = fopen(s.options.config_path, "r");
    if (file == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "%s: cannot open file\n", s.options.config_path);
        return false;
    }
    bool ok = true;
    while (ok && d_string_fgets(s.line, file) != 0) {
        const std::string line(get_buff_d_string(s.line), last_c_d_string(s.line));
        // An empty line takes no index: rule indexes count non-empty lines, not lines of the file.
        if (line.empty())
            continue;
        ok = parse_line(s, line, s.report.nb_rules);
        s.report.nb_rules++;
    }
    // The reading loop ends alike on a read error and at the end of the file; this tells them
    // apart, so that a half-read configuration is not built.
    if (ok && ferror(file)) {
        QV_RAISE(QV_ERR_ERROR, "%s: cannot open file\n", s.options.config_path);
        ok = false;
    }
    fclose(file);
    for (FILE *&entry : s.entry_files)
        if (entry != nullptr) {
            // Closing flushes what is still buffered, so a full disk may show up only here. The
            // close comes first in the test so that each file is closed even after a failure,
            // while just the first failure is raised.
            if (fclose(entry) != 0 && ok) {
                QV_RAISE(QV_ERR_ERROR, "%s: cannot open file for writing\n",
                         s.entry_names[static_cast<size_t>(&entry - s.entry_files.data())].c_str());
                ok = false;
            }
            entry = nullptr;
        }
    return ok;
}

// The matchers, action tables and concept matcher built from the entry files.
struct built_matchers {
    uint32_t next_set = 0, next_position = 0;
    dl_tab *set_starts = init_dl_tab(100);
    dl_tab *actions = init_dl_tab(100);
    dl_tab *macro_actions = init_dl_tab(100);
    // Holds pointers to members of this same object. Those must be declared above it, and the
    // object must not be copied, or the counters would point into another one.
    mcat_action_counters counters{&next_set, set_starts, &next_position, actions};
    std::vector<mcat_matcher *> matchers;
    std::vector<uint32_t> exists, not_exists;
    uint32_t concept_entries = 0;
    // Concept action sets are numbered from 0 on their own, apart from those of the terms.
    uint32_t concept_sets = 0, concept_positions = 0;
    dl_tab *concept_starts = init_dl_tab(16);
    dl_tab *concept_actions = init_dl_tab(16);
    mcat_action_counters concept_counters{&concept_sets, concept_starts, &concept_positions, concept_actions};
    mcat_concept_matcher *concept_matcher = nullptr;

    built_matchers() = default;
    ~built_matchers()
    {
        // Releases what is still here: fill_rule_set sets to null the pointers it moves into the
        // rule set.
        for (mcat_matcher *m : matchers)
            rm_mcat_matcher(m, 0);
        rm_mcat_concept_matcher(concept_matcher, 0);
        free_dl_tab(set_starts);
        free_dl_tab(actions);
        free_dl_tab(macro_actions);
        free_dl_tab(concept_starts);
        free_dl_tab(concept_actions);
    }
    built_matchers(const built_matchers &) = delete;
    built_matchers &operator=(const built_matchers &) = delete;
    bool made() const
    {
        // To be tested before use, since a constructor of this kind cannot report a refused table.
        return set_starts != nullptr && actions != nullptr && macro_actions != nullptr && concept_starts != nullptr &&
               concept_actions != nullptr;
    }
};

bool attach_concept_extractor(build_state &s, built_matchers &b)
{
    const int attached = attach_concept_extractor_mcat_matcher(b.concept_matcher, s.options.concept_object,
                                                               s.options.concepts_path,
                                                               s.options.case_sensitive_concepts);
    if (attached == 0 && b.concept_matcher->concept_extractor == nullptr)
        return false;
    // The matcher shares the tokenizer and so takes a counted reference of its own.
    if (s.tokenizer != nullptr) {
        s.tokenizer->count++;
        b.concept_matcher->tokenizer = s.tokenizer;
    }
    return attached != 0;
}

bool build_matchers(build_state &s, built_matchers &b)
{
    if (!b.made())
        return false;
    const std::string all_concepts = s.temp_path(".allcpts.m1.tmp", 0);
    FILE *all = fopen(all_concepts.c_str(), "w");
    if (all == nullptr)
        QV_RAISE(QV_ERR_ERROR, "%s: Unable to open file for writing\n", all_concepts.c_str());
    const size_t nb_fields = s.entry_names.size();
    // All three tables are indexed by field number. A field without terms keeps a null matcher and
    // no action sets.
    b.matchers.assign(nb_fields, nullptr);
    b.exists.assign(nb_fields, MCAT_RULES_NONE);
    b.not_exists.assign(nb_fields, MCAT_RULES_NONE);
    mcat_matcher_build_options o;
    o.all_concepts = all;
    o.nb_terms = static_cast<uint32_t>(s.parse->next_term);
    o.tokenizer = s.tokenizer;
    o.cases = s.cases;
    o.concepts_path = s.options.concepts_path;
    o.alternate_spellings = s.options.alternate_spellings;
    o.concept_object = s.options.concept_object;
    o.wildcard = s.options.wildcard;
    o.case_sensitive_concepts = s.options.case_sensitive_concepts;
    bool ok = true;
    for (size_t f = 0; ok && f < nb_fields; f++) {
        // No term was written for this field, so there is no entry file to read.
        if (s.entry_names[f].empty())
            continue;
        // The terms of the macro field refer to other rules instead of text to be matched: they
        // become macro actions and need neither a matcher nor a tokenizer.
        if (f == s.fields->macro_field) {
            ok = build_macros_mcatrules(s.entry_names[f].c_str(), &b.counters, b.macro_actions, s.report.nb_rules,
                                        o.nb_terms) != 0;
            continue;
        }
        if (s.tokenizer == nullptr) {
            // Without one no matcher could be built: the set would silently match nothing.
            QV_RAISE(QV_ERR_ERROR, "%s: rules have terms but no tokenizer was given\n", s.options.config_path);
            ok = false;
            break;
        }
        o.field = static_cast<int32_t>(f);
        // The result may be null and the loop still goes on; fill_rule_set accepts a field without
        // a matcher.
        b.matchers[f] = build_mcat_matcher(s.entry_names[f].c_str(), &b.counters, &b.exists[f], &b.not_exists[f],
                                           &b.concept_entries, o);
    }
    // The file is read back by name below, so its buffered lines must be on disk first.
    if (all != nullptr && fclose(all) != 0)
        QV_RAISE(QV_ERR_ERROR, "%s: Unable to open file for writing\n", all_concepts.c_str());
    // Without a concept entry from the fields there is nothing for a concept matcher to do.
    if (!ok || b.concept_entries == 0 || all == nullptr)
        return ok;
    b.concept_matcher = build_global_mcat_concept_matcher(&b.concept_counters, all_concepts.c_str(), s.tokenizer,
                                                          s.cases, o.nb_terms, static_cast<int32_t>(nb_fields) - 1,
                                                          s.options.case_sensitive_concepts);
    // A null lets the build go on without a concept matcher; if memory was the cause, the
    // comparison of refused allocations at the end still gives the set up.
    if (b.concept_matcher == nullptr)
        return true;
    b.concept_matcher->use_count++;
    return attach_concept_extractor(s, b);
}

// Moves what the build gathered into rules. False when memory ran out.
bool fill_rule_set(build_state &s, built_matchers &b, mcatrules *r)
{
    mcat_rule_parse_context *cx = s.parse;
    // Must come before the slots are counted, because the added field changes their number.
    if (s.fields->nb_fields == 0 && s.fields->nb_default_fields == 0)
        in_add_field_name(s.fields, "all");
    r->field_manager = s.fields;
    // The rule set owns the manager from here on; clearing the pointer keeps the state's
    // destructor from releasing it too.
    s.fields = nullptr;
    r->match_mode = s.options.match_mode;
    bool ok = true;
    const uint32_t slots = nb_slots_mcatrules(r);
    // The action tables carry the spare entries and the matcher table does not: with 3 slots they
    // have 13 entries and it has 3.
    std::vector<int32_t> exists(slots + MCAT_RULES_SLOT_SPARE, static_cast<int32_t>(MCAT_RULES_NONE));
    std::vector<int32_t> not_exists = exists;
    std::vector<mcat_matcher *> matchers(slots, nullptr);
    bool any_matcher = false;
    for (size_t f = 0; f < b.matchers.size(); f++) {
        if (f >= slots)
            continue;   // a field number past the slots has no place to be matched
        exists[f] = static_cast<int32_t>(b.exists[f]);
        not_exists[f] = static_cast<int32_t>(b.not_exists[f]);
        matchers[f] = b.matchers[f];
        any_matcher = any_matcher || b.matchers[f] != nullptr;
    }
    r->field_exist_actions = copy_table(exists, ok);
    r->field_not_exist_actions = copy_table(not_exists, ok);
    if (any_matcher) {
        r->matchers = copy_table(matchers, ok);
        // Ownership moves once the copy exists. If the copy failed, the working record still holds
        // the matchers and releases them, so each is freed once either way; matchers past the
        // slots stay there as well.
        if (r->matchers != nullptr)
            for (size_t f = 0; f < slots && f < b.matchers.size(); f++)
                b.matchers[f] = nullptr;
    }
    r->nb_action_sets = b.next_set;
    r->action_set_starts = copy_dl_tab<uint32_t>(b.set_starts, b.next_set, ok);
    r->action_list_length = b.next_position;
    r->action_list = copy_dl_tab<uint32_t>(b.actions, b.next_position, ok);

    const auto nb_terms = static_cast<uint32_t>(cx->next_term);
    // Brings the four tables to one entry for each term number given, so that they can be indexed
    // alike.
    s.term_rule.resize(nb_terms, MCAT_RULES_NONE);
    s.term_enabled.resize(nb_terms, 0);
    s.term_quiet.resize(nb_terms, 0);
    s.term_ordinals.resize(nb_terms, 0);
    r->nb_terms = nb_terms;
    r->term_enabled = copy_table(s.term_enabled, ok);
    r->term_rule = copy_table(s.term_rule, ok);
    r->term_ordinals = copy_table(s.term_ordinals, ok);
    r->term_quiet = copy_table(s.term_quiet, ok);

    r->nb_rules = s.report.nb_rules;
    r->rule_program_start = copy_table(s.rule_start, ok);
    r->program_length = static_cast<uint32_t>(s.program.size());
    r->program = copy_table(s.program, ok);
    r->rule_cell_count = copy_table(s.rule_cells, ok);
    r->rule_positional = copy_table(s.rule_positional, ok);
    r->rule_only_or = copy_table(s.rule_only_or, ok);
    // Every rule has its entries by now, weighted or not, so the tables are either complete or
    // absent.
    if (s.has_node_weights) {
        r->nb_node_weights = static_cast<uint32_t>(s.node_weights.size());
        r->node_weights = copy_table(s.node_weights, ok);
        r->node_weight_kinds = copy_table(s.node_kinds, ok);
        r->rule_node_start = copy_table(s.rule_node_start, ok);
    }

    std::vector<int32_t> concept_numbers(nb_terms);
    std::vector<uint32_t> output_offsets(nb_terms);
    std::vector<uint8_t> report_position(nb_terms), has_output(nb_terms);
    for (uint32_t t = 0; t < nb_terms; t++) {
        // The parser's tables may be shorter than the term count; terms past their end get the
        // value for none.
        concept_numbers[t] = t < static_cast<uint32_t>(cx->term_concepts->size) ? get_at_dl_tab(cx->term_concepts, t)
                                                                               : MCAT_NO_CONCEPT;
        output_offsets[t] = t < static_cast<uint32_t>(cx->output_offsets->size)
                                ? static_cast<uint32_t>(get_at_dl_tab(cx->output_offsets, t))
                                : MCAT_NO_OUTPUT;
        // The parser's byte strings are written by position, past their recorded length.
        report_position[t] = get_at_d_string(cx->report_positions, t) != 0 ? 1 : 0;
        has_output[t] = get_at_d_string(cx->has_outputs, t) != 0 ? 1 : 0;
    }
    r->term_concept_numbers = copy_table(concept_numbers, ok);
    r->term_report_position = copy_table(report_position, ok);
    r->term_has_output = copy_table(has_output, ok);
    r->term_output_offsets = copy_table(output_offsets, ok);
    if (cx->output_offset > 0) {
        const char *outputs = get_buff_d_string(cx->outputs);
        // The length is the running offset rather than a string length, since the strings are
        // separated by NULs; what a failed line left past it is not copied.
        r->outputs_length = cx->output_offset;
        r->outputs = copy_table(std::vector<char>(outputs, outputs + cx->output_offset), ok);
    }
    r->rule_concept_numbers = copy_dl_tab<int32_t>(cx->rule_concepts, r->nb_rules, ok);

    if (b.concept_matcher != nullptr) {
        // Moved rather than copied, and cleared at once so that the working record does not
        // release it.
        r->concept_matcher = b.concept_matcher;
        b.concept_matcher = nullptr;
        r->nb_concept_actions = b.concept_sets;
        r->concept_action_offsets = copy_dl_tab<uint32_t>(b.concept_starts, b.concept_sets, ok);
        r->nb_concept_field_actions = b.concept_positions;
        r->concept_field_actions = copy_dl_tab<int32_t>(b.concept_actions, b.concept_positions, ok);
    }
    r->uses_sentences = s.uses_sentences;
    r->uses_paragraphs = s.uses_paragraphs;
    // An empty table stays with the parse context and the set keeps a null. Otherwise the table
    // itself moves, which ends the context's use for parsing.
    if (nb_elt_hash_long(cx->term_links) != 0) {
        r->term_links = cx->term_links;
        r->nb_term_links = nb_elt_hash_long(cx->term_links);
        cx->term_links = nullptr;
    }
    if (s.options.synonym_matcher != nullptr) {
        // The caller keeps its own reference; this one belongs to the rule set.
        inc_refcount_clmatcher(s.options.synonym_matcher);
        r->synonym_matcher = s.options.synonym_matcher;
    }
    return ok;
}

// The macro levels and tables; false after a cycle (raised) or memory running out.
bool set_macros(build_state &s, built_matchers &b, mcatrules *r)
{
    if (s.macros->nb_pairs == 0) {
        r->nb_macro_levels = 1;
        return true;
    }
    // The order matters: the references are first entered in the rule set, then the levels are
    // set, and the macro actions come last, when there are levels to serve. The rule count must
    // already be filled in.
    if (cp_rules_in_rules_mcatrules(r, r->nb_rules, s.macros) == 0)
        return false;
    const uint32_t levels = set_levels_mcatrules(r, s.macros);
    if (levels == MCAT_RULES_NONE)
        return false;
    compute_need_matches_mcatrules_macros(r, s.macros);
    // With 0 levels the macro actions are left out and the set is still good.
    if (levels != 0) {
        if (set_macro_actions_mcatrules(r, b.macro_actions) == 0)
            return false;
    }
    return true;
}

}  // namespace

mcatrules *build_from_config_mcatrules(const mcat_rule_set_build_options &options, mcat_rule_set_build_report *report)
{
    mcat_rule_set_build_report own;
    // Lets the rest write to a report whether or not the caller gave one; it is cleared so that
    // the counts of an earlier build do not add up.
    mcat_rule_set_build_report &seen = report != nullptr ? *report : own;
    seen = {};
    if (options.config_path == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "%s: cannot open file\n", "(null)");
        return nullptr;
    }
    // The matcher builds go on past a refused request with a part missing: a set built
    // while memory ran out is given up rather than returned incomplete.
    const uint64_t refused = qv_refused_allocations();
    build_state s(options, seen);
    // Opened before the tools are loaded, so that their diagnostics reach the log too.
    open_log(s);
    if (!load_text_tools(s) || !make_working_state(s))
        return nullptr;
    const bool read = read_rules(s);
    // Closed before the result is tested, so that the log is complete on disk even when reading
    // failed.
    if (s.log != nullptr) {
        fclose(s.log);
        s.log = nullptr;
    }
    if (!read)
        return nullptr;
    // Declared after the state and therefore destroyed before it: the matchers left here go while
    // the tokenizer and the temporary directory still exist.
    built_matchers b;
    if (!build_matchers(s, b))
        return nullptr;
    mcatrules *rules = init_mcatrules();
    if (rules == nullptr)
        return nullptr;
    const bool filled = fill_rule_set(s, b, rules);
    // Lines replaced by never-matching rules do not fail the build; the warning and the report
    // tell of them.
    if (seen.nb_not_parsed != 0)
        qv_diag(QV_DIAG_WARNING, "WARNING: %d rule(s) not parsed. please check parse_error_log file.\n",
                static_cast<int>(seen.nb_not_parsed));
    // The macros are set only on a filled set, and the refused allocations are compared last so
    // that those steps count too.
    if (!filled || !set_macros(s, b, rules) || qv_refused_allocations() != refused) {
        // Passing the set's own owner makes the owner test succeed, and with its count still 0 the
        // set is freed at once.
        rm_mcatrules(rules, rules->owner);
        return nullptr;
    }
    // A check runs the whole build, so errors in macros and matchers are found too. It returns
    // null even on success; a caller must not take that null alone for a failure.
    if (options.check_only != 0) {
        qv_diag(QV_DIAG_WARNING, "Rule Parsed.\n");
        rm_mcatrules(rules, rules->owner);
        return nullptr;
    }
    return rules;
}

// The same build with its options as separate arguments. The pointers are passed on as they are,
// so they must stay valid for the whole call. No report is returned: lines that did not parse show
// in the warning and the log alone.
mcatrules *build_from_config_mcatrules(const char *config_path, const char *tokenizer_path,
                                       const char *case_semantic_path, int check_only, const char *default_fields,
                                       const char *ignore_fields, uint32_t anchor_individual_field_instances,
                                       uint32_t match_mode, const char *concepts_path, const char *unused,
                                       int alternate_spellings, concepts *concept_object, const char *wildcard,
                                       int case_sensitive_concepts, const d_strings *rule_names,
                                       clmatcher *synonym_matcher)
{
    mcat_rule_set_build_options o;
    o.config_path = config_path;
    o.tokenizer_path = tokenizer_path;
    o.case_semantic_path = case_semantic_path;
    o.check_only = check_only;
    o.default_fields = default_fields;
    o.ignore_fields = ignore_fields;
    o.anchor_individual_field_instances = anchor_individual_field_instances;
    o.match_mode = match_mode;
    o.concepts_path = concepts_path;
    o.unused = unused;
    o.alternate_spellings = alternate_spellings;
    o.concept_object = concept_object;
    o.wildcard = wildcard;
    o.case_sensitive_concepts = case_sensitive_concepts;
    o.rule_names = rule_names;
    o.synonym_matcher = synonym_matcher;
    return build_from_config_mcatrules(o, nullptr);
}
