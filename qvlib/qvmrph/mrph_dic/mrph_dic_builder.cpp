// mrph_dic_builder: reading the code list, merging each line's paths into one minimal
// template, flattening it into the dictionary's tables, and splitting off label weights.
#include "qvmrph/mrph_dic/mrph_dic_builder.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "qvfs/algo/at_l44_minimise.h"
#include "qvfs/alph/alph_dispatch.h"
#include "qvfs/repr/at_l44.h"
#include "qvmemd/mem.h"
#include "qvmrph/mrph_dic/mrph_dic.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvzp/bit_vector.h"
#include "zade/alph_o.h"

namespace {

// Ends a path, the transitions of a state and a list of positions alike. A letter with this value
// would cut such a list short, which is why the letters added here are compared with it.
constexpr uint32_t END_MARK = MRPH_DIC_END;   // 100000001, also MRPH_DIC_PATH_END
constexpr uint32_t TERMINAL_VALUE = MRPH_DIC_TERMINAL_VALUE;
constexpr uint32_t MAX_TABLE_WORDS = UINT32_MAX - 2;
constexpr uint32_t ALPH_SIZE_HINT_LIMIT = 65536;

// Everything the dictionary receives, grown as the codes come; copied into the record at the end.
struct built_tables {
    // trans holds, state after state, pairs of label and target followed by END_MARK; the targets
    // are numbered within their own template. The code_* tables have one entry per code, in code
    // order, and the *_start ones give where that code's part of a shared table begins.
    std::vector<uint32_t> code_states, trans, code_trans_start, code_state_start, state_values;
    // One byte is enough because build_code_line refuses a line with more than MRPH_DIC_MAX_RULES
    // distinct rules.
    std::vector<uint8_t> code_n_can;
    // can_offsets and can_pos_start have one entry per rule of each code: the first leads into
    // can_pool, the second to the rule's list in can_pos, which END_MARK closes.
    std::vector<uint32_t> code_can_start, can_offsets, code_can_pos_start, can_pos_start, can_pos;
    std::string can_pool;   // NUL-terminated rule strings one after the other
    std::vector<uint32_t> code_word_pos_start, word_pos;
    // One weight per marked label, in the order of the marks in trans.
    std::vector<uint32_t> code_weight_start, weights;
    std::vector<char> weighted;   // one per word of trans
};

struct build_context {
    char separator;
    bool with_weights;
    alph_o *alph;
    mrph_dic_grammar gram;
    mrph_dic_default_grammar gram_default;
    uint32_t word;         // the letter of "<<word>>"
    // Cleared and refilled for each code; build_any creates and frees it.
    at_l44 *automaton;
    mrph_dic_path path;
    built_tables tables;
    // The index is the rank of a rule within its line, so lines with different rules still share
    // these letters.
    std::vector<uint32_t> placeholders;   // the letter of "<<can%d>>" for each rule index
};

// The code count of line 1: decimal digits, spaces around allowed; false otherwise.
bool parse_count_code_list(const std::string &line, uint32_t &count)
{
    size_t i = 0;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
        i++;
    uint64_t value = 0;
    size_t digits = 0;
    while (i < line.size() && line[i] >= '0' && line[i] <= '9') {
        value = value * 10 + static_cast<uint64_t>(line[i] - '0');
        // Stops before the value can outgrow 64 bits. UINT32_MAX itself is refused too, which
        // keeps the default code, numbered count, and the count + 1 codes within 32 bits.
        if (value >= UINT32_MAX)
            return false;
        i++;
        digits++;
    }
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
        i++;
    // Anything left after the digits and spaces refuses the line: " 120 " gives 120, but "12a"
    // stops at the 'a' and fails.
    if (digits == 0 || i != line.size())
        return false;
    count = static_cast<uint32_t>(value);
    return true;
}

// The placeholder letter of rule index k, shared by every line.
uint32_t placeholder_for_rule(build_context &context, uint32_t k)
{
    // The size of the vector names the next text to add, so the letters are entered in index order
    // without gaps: the first call with k = 0 adds "<<can0>>".
    while (context.placeholders.size() <= k) {
        char text[32];
        snprintf(text, sizeof(text), "<<can%zu>>", context.placeholders.size());
        uint32_t letter = inAddString_alph_o(context.alph, text);
        if (letter == QV_NONE || letter == END_MARK) {
            QV_RAISE(0, "The placeholder %s cannot be added to the alphabet.\n", text);
            return QV_NONE;
        }
        context.placeholders.push_back(letter);
    }
    return context.placeholders[k];
}

// One state, state 0; false when the table could not grow.
bool reset_automaton(at_l44 *a)
{
    clear_at_l44(a);
    return add_state_at_l44(a) != 0;
}

// Whether the path leads from state 0 to a final state: add_path_tree_at_l44 gives no result,
// and a refused allocation inside it leaves the path short.
bool has_path(const at_l44 *a, const uint32_t *labels)
{
    uint32_t s = 0;
    for (const uint32_t *l = labels; *l != END_MARK; l++) {
        const at_l44_trans *t = first_trans_at_l44(a, s);
        while (t != nullptr && t->label != *l)
            t = t->next;
        if (t == nullptr)
            return false;
        s = t->target;
    }
    return get_type_at_l44(a, s) != 0;
}

// Called once the words of a code are in the tables. A size that passes guarantees that the starts
// recorded for the next code, cast to 32 bits, are exact.
bool check_size(size_t size, const char *what)
{
    if (size <= MAX_TABLE_WORDS)
        return true;
    QV_RAISE(0, "The dictionary's %s outgrow 32-bit indexes.\n", what);
    return false;
}

// Steps common to code lines and the default code: minimise, find the terminal state,
// flatten the template and list the word positions. false after a raised error.
bool flatten_code(build_context &context, uint32_t code)
{
    at_l44 *a = context.automaton;
    built_tables &tables = context.tables;
    // The paths of the line form a tree in which each ends in its own state. Minimising joins
    // equal endings, so paths that end in leaves come to share one final state, as the checks
    // below demand.
    gmnm_at_l44(a, 0, nullptr, nullptr, nullptr);
    order_transitions_at_l44(a);
    dl_tab *rank = init_dl_tab(a->nb_states + 1);
    if (rank == nullptr)
        return false;
    // rank gives each state reachable from state 0 its new number and QV_NONE to the others; kept
    // is how many are reachable.
    const uint32_t kept = acc_states_at_l44(rank, a);
    // The only final state must be a leaf: a final state with transitions (a path that is a
    // proper prefix of another) has no place in the template.
    uint32_t terminal = QV_NONE;
    uint32_t finals = 0;
    bool terminal_has_output = false;
    for (uint32_t s = 0; s < a->nb_states; s++) {
        if (static_cast<uint32_t>(get_at_dl_tab(rank, s)) == QV_NONE || get_type_at_l44(a, s) == 0)
            continue;
        finals++;
        terminal = s;
        if (first_trans_at_l44(a, s) != nullptr)
            terminal_has_output = true;
    }
    // Reached when no field left a path: an empty line, only refused fields, or a grammar that
    // returned empty paths.
    if (terminal == QV_NONE) {
        free_dl_tab(rank);
        QV_RAISE(0, "The code %u has no field that gives a path.\n", code);
        return false;
    }
    if (terminal_has_output || finals > 1) {
        free_dl_tab(rank);
        QV_RAISE(0, "The last state should have no output transiton.\n");
        return false;
    }
    // New numbers: state order, with the terminal state and the last one exchanged.
    std::vector<uint32_t> number(a->nb_states, QV_NONE);
    std::vector<uint32_t> order(kept, QV_NONE);
    for (uint32_t s = 0; s < a->nb_states; s++) {
        const auto r = static_cast<uint32_t>(get_at_dl_tab(rank, s));
        if (r != QV_NONE)
            number[s] = r;
    }
    free_dl_tab(rank);
    // The state that holds the last number must take the terminal's number before the terminal
    // takes kept - 1; in the other order two states would share a number and one would be lost.
    // With 4 states and the terminal ranked 1, the state ranked 3 becomes 1 and the terminal
    // becomes 3. A terminal already in last place keeps its number.
    for (uint32_t s = 0; s < a->nb_states; s++)
        if (number[s] != QV_NONE && number[s] == kept - 1) {
            number[s] = number[terminal];
            break;
        }
    number[terminal] = kept - 1;
    // Inverts number, so that the states can be written in their new order.
    for (uint32_t s = 0; s < a->nb_states; s++)
        if (number[s] != QV_NONE)
            order[number[s]] = s;

    // The starts are taken before anything of this code is appended, so they point at its first
    // word.
    tables.code_states.push_back(kept);
    tables.code_trans_start.push_back(static_cast<uint32_t>(tables.trans.size()));
    tables.code_state_start.push_back(static_cast<uint32_t>(tables.state_values.size()));
    // A path N, word over the states 0, 1 and 2 is written as N 1 END_MARK word 2 END_MARK
    // END_MARK. The last mark stands for the terminal state, which has no transitions.
    for (uint32_t n = 0; n < kept; n++) {
        const uint32_t s = order[n];
        tables.state_values.push_back(s == terminal ? TERMINAL_VALUE : 0);
        for (const at_l44_trans *t = first_trans_at_l44(a, s); t != nullptr; t = t->next) {
            tables.trans.push_back(t->label);
            tables.trans.push_back(number[t->target]);
        }
        tables.trans.push_back(END_MARK);
    }
    return check_size(tables.trans.size(), "transitions") && check_size(tables.state_values.size(), "states");
}

// The relative indexes of the label words of the code's template equal to letter, then the end mark.
void list_positions(const built_tables &tables, uint32_t code, uint32_t letter, std::vector<uint32_t> &into)
{
    // The scan runs to the end of trans, so code must be the last one flattened. The indexes are
    // relative to the start of its template: in N 1 END_MARK word 2 END_MARK END_MARK, the word is
    // at 3.
    const size_t start = tables.code_trans_start[code];
    size_t i = 0;
    while (start + i < tables.trans.size()) {
        if (tables.trans[start + i] == END_MARK) {
            i++;
            continue;
        }
        if (tables.trans[start + i] == letter)
            into.push_back(static_cast<uint32_t>(i));
        // Steps over the target as well; a state number may equal the letter sought and must not
        // be taken for a label.
        i += 2;
    }
    into.push_back(END_MARK);
}

// Runs after flatten_code, which records where the template of the code starts. rules must be in
// the order in which build_code_line gave out the placeholders, as rule k is looked up by
// placeholder k. Starting from an empty pool, the rules "ab" and "c" fill it with 5 characters,
// terminators included, at the offsets 0 and 3.
void list_rules(build_context &context, uint32_t code, const std::vector<std::string> &rules)
{
    built_tables &tables = context.tables;
    tables.code_n_can.push_back(static_cast<uint8_t>(rules.size()));
    tables.code_can_start.push_back(static_cast<uint32_t>(tables.can_offsets.size()));
    tables.code_can_pos_start.push_back(static_cast<uint32_t>(tables.can_pos_start.size()));
    for (size_t k = 0; k < rules.size(); k++) {
        tables.can_offsets.push_back(static_cast<uint32_t>(tables.can_pool.size()));
        tables.can_pool.append(rules[k]);
        tables.can_pool.push_back('\0');
        tables.can_pos_start.push_back(static_cast<uint32_t>(tables.can_pos.size()));
        // A rule whose fields were all refused has no position, and its list is the end mark
        // alone.
        list_positions(tables, code, context.placeholders[k], tables.can_pos);
    }
    tables.code_word_pos_start.push_back(static_cast<uint32_t>(tables.word_pos.size()));
    list_positions(tables, code, context.word, tables.word_pos);
}

// A label "tag_N" with N only digits (possibly none): 1 with the tag and weight N; 0 when
// the label has no weight; -1 for a weight that does not fit 32 bits.
int split_weight_label(const char *text, std::string &tag, uint32_t &weight)
{
    // The first underscore decides: "N_12" gives N and 12, "N_" gives N and 0, and "A_B_12" has no
    // weight because a 'B' follows the underscore.
    const char *underscore = strchr(text, '_');
    if (underscore == nullptr)
        return 0;
    uint64_t value = 0;
    for (const char *p = underscore + 1; *p != '\0'; p++) {
        if (*p < '0' || *p > '9')
            return 0;
        value = value * 10 + static_cast<uint64_t>(*p - '0');
        // Checked at each digit, before the 64-bit value could wrap around.
        if (value > UINT32_MAX)
            return -1;
    }
    tag.assign(text, static_cast<size_t>(underscore - text));
    weight = static_cast<uint32_t>(value);
    return 1;
}

// Replaces each label "tag_N" in the template just flattened by the letter of its tag, marks that
// word in weighted and appends N to weights. Both follow the order of trans, so a reader that
// walks the template takes the next weight at each marked label. Like list_positions, it scans to
// the end of trans and therefore needs code to be the last one.
bool split_weights(build_context &context, uint32_t code)
{
    built_tables &tables = context.tables;
    tables.code_weight_start.push_back(static_cast<uint32_t>(tables.weights.size()));
    // Keeps the marks of the earlier codes and gives the words of this one a 0 each.
    tables.weighted.resize(tables.trans.size(), 0);
    d_string *text = init_d_string(64);
    if (text == nullptr)
        return false;
    std::string tag;
    bool ok = true;
    size_t i = tables.code_trans_start[code];
    while (ok && i < tables.trans.size()) {
        if (tables.trans[i] == END_MARK) {
            i++;
            continue;
        }
        uint32_t weight = 0;
        int found = 0;
        if (getDString_alph_o(context.alph, text, tables.trans[i]) != 1) {
            ok = false;   // every label has a text: only memory can be missing
            break;
        }
        found = split_weight_label(get_buff_d_string(text), tag, weight);
        if (found < 0) {
            QV_RAISE(0, "The weight of the label %s does not fit 32 bits.\n", get_buff_d_string(text));
            ok = false;
        } else if (found > 0) {
            // The template was minimised while the weights were still part of the labels. Thus
            // "N_1" and "N_2" leaving one state stay two transitions, both now labelled N, told
            // apart by their weights 1 and 2.
            uint32_t letter = inAddString_alph_o(context.alph, tag.c_str());
            if (letter == QV_NONE || letter == END_MARK) {
                QV_RAISE(0, "The label %s cannot be added to the alphabet.\n", tag.c_str());
                ok = false;
            } else {
                tables.trans[i] = letter;
                tables.weighted[i] = 1;
                tables.weights.push_back(weight);
            }
        }
        i += 2;
    }
    free_d_string(text);
    return ok;
}

// One code line: its fields' paths, then the template, rules and positions.
bool build_code_line(build_context &context, uint32_t code, const std::string &line)
{
    if (!reset_automaton(context.automaton))
        return false;
    std::vector<std::string> rules;
    std::string field;
    size_t begin = 0;
    // With <=, a separator at the end of the line yields one last empty field, which is skipped;
    // the last pass leaves begin at size + 1 and ends the loop.
    while (begin <= line.size()) {
        size_t end = line.find(context.separator, begin);
        if (end == std::string::npos)
            end = line.size();
        field.assign(line, begin, end - begin);
        begin = end + 1;
        if (field.empty())
            continue;
        const size_t colon = field.find(':');
        // Only this field is dropped; the others of the line still build the code.
        if (colon == std::string::npos) {
            QV_RAISE(0, "The line \n%s\n has an incorrect syntax.", line.c_str());
            continue;
        }
        // The first colon ends the rule, and any later one belongs to the specification.
        const std::string rule = field.substr(0, colon);
        uint32_t k = 0;
        // Equal rules share one index, hence one placeholder: with ',' as separator, "a:X,b:Y,a:Z"
        // uses the indexes 0, 1 and 0 and stores two rules.
        while (k < rules.size() && rules[k] != rule)
            k++;
        if (k == rules.size()) {
            if (rules.size() == MRPH_DIC_MAX_RULES) {
                QV_RAISE(0, "The code %u has more than %u distinct rules.\n", code, MRPH_DIC_MAX_RULES);
                return false;
            }
            rules.push_back(rule);
        }
        const uint32_t can = placeholder_for_rule(context, k);
        if (can == QV_NONE)
            return false;
        // Only a negative result ends the build. A 0 means that the grammar refused the
        // specification: the field adds no path, but its rule stays in the list and keeps its
        // index.
        if (add_line_md(context.automaton, field.c_str() + colon + 1, can, context.word, context.alph, &context.path,
                        context.gram) < 0)
            return false;
    }
    // Must come first: list_rules and split_weights both read the template it appends and its
    // entry in code_trans_start.
    if (!flatten_code(context, code))
        return false;
    list_rules(context, code, rules);
    return !context.with_weights || split_weights(context, code);
}

// Appends the template of the default code after those of the listed codes. It has no rules, only
// word positions.
bool build_default_code(build_context &context, uint32_t code)
{
    if (!reset_automaton(context.automaton))
        return false;
    // Stricter than for a code line: a 0 from the default grammar also ends the build, as there is
    // no other field to fall back on.
    if (context.gram_default(&context.path, context.word, context.alph) <= 0)
        return false;
    if (context.path.size > 0) {
        add_path_tree_at_l44(context.automaton, 0, context.path.labels, TERMINAL_VALUE);
        if (!has_path(context.automaton, context.path.labels))
            return false;
    }
    if (!flatten_code(context, code))
        return false;
    list_rules(context, code, {});
    return !context.with_weights || split_weights(context, code);
}

// An empty table gives null and leaves ok alone, so a null result by itself is no error. ok is
// only ever lowered, which lets the caller make many copies and test it once.
template <typename T>
T *copy_array(const std::vector<T> &from, bool &ok)
{
    if (from.empty())
        return nullptr;
    auto *to = static_cast<T *>(qv_alloc(sizeof(T) * from.size()));
    if (to == nullptr) {
        ok = false;
        return nullptr;
    }
    memcpy(to, from.data(), sizeof(T) * from.size());
    return to;
}

// The record over copies of the tables; null when memory ran out.
mrph_dic *make_record(build_context &context, uint32_t pn_code, uint32_t default_code)
{
    built_tables &tables = context.tables;
    // Entered before the record exists, so a failure here has nothing to release.
    uint32_t separator = inAddString_alph_o(context.alph, "##");
    if (separator == QV_NONE || separator == END_MARK) {
        QV_RAISE(0, "The word separator cannot be added to the alphabet.\n");
        return nullptr;
    }
    mrph_dic *dic = init_mrph_dic();
    if (dic == nullptr)
        return nullptr;
    // Gathers the failures of all the copies below; the record is checked once, when every field
    // has been set.
    bool ok = true;
    dic->int_alph = nullptr;
    dic->default_code = default_code;
    dic->pn_code = pn_code;
    dic->word_separator = separator;
    dic->n_codes = static_cast<uint32_t>(tables.code_states.size());
    dic->code_states = copy_array(tables.code_states, ok);
    dic->n_state_values = static_cast<uint32_t>(tables.state_values.size());
    dic->n_trans = static_cast<uint32_t>(tables.trans.size());
    dic->trans = copy_array(tables.trans, ok);
    dic->code_trans_start = copy_array(tables.code_trans_start, ok);
    dic->code_state_start = copy_array(tables.code_state_start, ok);
    dic->state_values = copy_array(tables.state_values, ok);
    dic->code_n_can = copy_array(tables.code_n_can, ok);
    dic->n_can = static_cast<uint32_t>(tables.can_offsets.size());
    dic->code_can_start = copy_array(tables.code_can_start, ok);
    dic->can_offsets = copy_array(tables.can_offsets, ok);
    // copy_array takes a vector, hence this copy of the pool; copying by iterators keeps the
    // terminators between the rules.
    std::vector<char> pool(tables.can_pool.begin(), tables.can_pool.end());
    dic->can_pool = copy_array(pool, ok);
    dic->can_pool_len = static_cast<uint32_t>(pool.size());
    dic->code_can_pos_start = copy_array(tables.code_can_pos_start, ok);
    dic->can_pos_start = copy_array(tables.can_pos_start, ok);
    dic->can_pos = copy_array(tables.can_pos, ok);
    dic->n_can_pos = static_cast<uint32_t>(tables.can_pos.size());
    dic->code_word_pos_start = copy_array(tables.code_word_pos_start, ok);
    dic->word_pos = copy_array(tables.word_pos, ok);
    dic->n_word_pos = static_cast<uint32_t>(tables.word_pos.size());
    if (context.with_weights) {
        dic->has_weights = 1;
        dic->code_weight_start = copy_array(tables.code_weight_start, ok);
        dic->weights = copy_array(tables.weights, ok);
        dic->n_weights = static_cast<uint32_t>(tables.weights.size());
        tables.weighted.resize(tables.trans.size(), 0);
        // One bit per word of trans, so that an index into trans serves here unchanged; the bits
        // of targets and end marks are 0.
        dic->weighted = init_bit_vector(dic->n_trans);
        if (dic->weighted == nullptr)
            ok = false;
        for (uint32_t i = 0; ok && i < dic->n_trans; i++)
            if (set_bit_at_bv(dic->weighted, i, tables.weighted[i]) == 0)
                ok = false;
    }
    if (!ok) {
        rm_mrph_dic(dic, dic->owner);   // no alphabet installed yet: the caller keeps it
        return nullptr;
    }
    // Installed only when nothing more can fail, which is why the failure path above cannot
    // release the caller's alphabet. An alphabet whose owner is 0 is shared by count, and the
    // record adds its own use.
    dic->alph = context.alph;
    if (context.alph->owner == 0)
        context.alph->count++;
    return dic;
}

mrph_dic *build_any(FILE *in, char separator, alph_o *alph, mrph_dic_grammar gram,
                    mrph_dic_default_grammar gram_default, bool with_weights)
{
    if (in == nullptr || gram == nullptr || gram_default == nullptr) {
        QV_RAISE(0, "A code list build needs a stream and two grammars.\n");
        return nullptr;
    }
    std::string line;
    if (!read_line_mrph_dic(in, line)) {
        QV_RAISE(0, "The code list is empty.\n");
        return nullptr;
    }
    uint32_t count = 0;
    if (!parse_count_code_list(line, count)) {
        QV_RAISE(0, "The first line of a code list must be its number of codes, not %.64s.\n", line.c_str());
        return nullptr;
    }
    // Remembers whether the alphabet was made here: on failure only such an alphabet is removed,
    // while the caller's stays, along with any letters already added to it.
    bool made_alph = false;
    if (alph == nullptr) {
        // The count is only a size hint for the alphabet, which grows: a hostile first line
        // must not make it reserve gigabytes.
        alph = init_default_alph_o(count < ALPH_SIZE_HINT_LIMIT ? count + 1 : ALPH_SIZE_HINT_LIMIT);
        if (alph == nullptr)
            return nullptr;
        made_alph = true;
    }
    // The null automaton lets the release code at the end run whichever step failed.
    build_context context{separator, with_weights, alph, gram, gram_default, QV_NONE, nullptr, {}, {}, {}};
    mrph_dic *result = nullptr;
    // From here on a failure only lowers ok. The later steps are then skipped and control still
    // reaches the release code at the end, so no early return may be added in between.
    bool ok = init_mrph_dic_path(&context.path) != 0;
    if (ok) {
        context.automaton = init_at_l44(10000);
        ok = context.automaton != nullptr;
    }
    if (ok) {
        context.word = inAddString_alph_o(alph, "<<word>>");
        if (context.word == QV_NONE || context.word == END_MARK) {
            QV_RAISE(0, "The word placeholder cannot be added to the alphabet.\n");
            ok = false;
        }
    }
    // Stays QV_NONE when no line is marked ":PN"; when several are, the last one counts.
    uint32_t pn_code = QV_NONE;
    // Line 2 is ignored; then the code lines.
    if (ok && count > 0 && !read_line_mrph_dic(in, line)) {
        QV_RAISE(0, "The code list announces %u codes but has no code line.\n", count);
        ok = false;
    }
    for (uint32_t code = 0; ok && code < count; code++) {
        if (!read_line_mrph_dic(in, line)) {
            QV_RAISE(0, "The code list announces %u codes but has only %u code lines.\n", count, code);
            ok = false;
            break;
        }
        // With weights the whole line must be ":PN"; without them a line that merely starts with
        // it is enough. The line is built as a code all the same: ":PN" is a field with an empty
        // rule and the specification "PN".
        bool is_pn = with_weights ? line == ":PN" : line.compare(0, 3, ":PN") == 0;
        if (is_pn)
            pn_code = code;
        ok = build_code_line(context, code, line);
    }
    // The listed codes took the numbers 0 to count - 1, so the default code is appended as number
    // count, the value make_record stores as default_code.
    if (ok)
        ok = build_default_code(context, count);
    if (ok)
        result = make_record(context, pn_code, count);
    if (context.automaton != nullptr)
        free_at_l44(context.automaton);
    free_mrph_dic_path(&context.path);
    // After a success the record refers to the alphabet, so it must not be removed here.
    if (result == nullptr && made_alph)
        rm_alph_o(alph, 0);
    return result;
}

}   // namespace

// Runs the grammar on one specification and adds the resulting path to the tree a. A result of 0
// or less is handed on with the tree untouched; -1 also reports a path that could not be stored
// completely. A grammar may return 1 with an empty path, which adds nothing and is no error.
int add_line_md(at_l44 *a, const char *spec, uint32_t can, uint32_t word, alph_o *alph, mrph_dic_path *path,
                mrph_dic_grammar gram)
{
    const int result = gram(path, spec, can, word, alph);
    if (result <= 0)
        return result;
    if (path->size > 0) {
        add_path_tree_at_l44(a, 0, path->labels, TERMINAL_VALUE);
        if (!has_path(a, path->labels))
            return -1;
    }
    return 1;
}

int build_md_alphabet()
{
    return 0;
}

mrph_dic *build_mrph_dic(FILE *in, char separator, int ignored, alph_o *alph, mrph_dic_grammar gram,
                         mrph_dic_default_grammar gram_default)
{
    (void)ignored;
    // Without weights a label such as "N_3" stays one letter, number included.
    return build_any(in, separator, alph, gram, gram_default, false);
}

mrph_dic *build_mrph_dic_with_weights(FILE *in, char separator, int ignored, alph_o *alph, mrph_dic_grammar gram,
                                      mrph_dic_default_grammar gram_default)
{
    (void)ignored;
    // Differs from build_mrph_dic in two ways: numbers are split off the labels into weights, and
    // a ":PN" line must match exactly.
    return build_any(in, separator, alph, gram, gram_default, true);
}

mrph_dic *build_mrph_dic_brown_v1(FILE *in, char separator, int ignored, alph_o *alph)
{
    return build_mrph_dic(in, separator, ignored, alph, gram_brown_v1, gram_default_brown_v1);
}

mrph_dic *build_mrph_dic_edlaf_v1(FILE *in, char separator, int ignored, alph_o *alph)
{
    return build_mrph_dic(in, separator, ignored, alph, gram_edlaf_v1, gram_default_edlaf_v1);
}

mrph_dic *build_mrph_dic_emd01_v1(FILE *in, char separator, int ignored, alph_o *alph)
{
    return build_mrph_dic(in, separator, ignored, alph, gram_emd01_v1, gram_default_emd01_v1);
}

mrph_dic *build_mrph_dic_emd06_v1(FILE *in, char separator, int ignored, alph_o *alph)
{
    return build_mrph_dic(in, separator, ignored, alph, gram_emd06_v1, gram_default_emd06_v1);
}

mrph_dic *build_mrph_dic_emd06_weight_v1(FILE *in, char separator, int ignored, alph_o *alph)
{
    // Uses the build without weights, so the labels stay as the grammar wrote them and no weight
    // table is filled.
    return build_mrph_dic(in, separator, ignored, alph, gram_emd06_weight_v1, gram_default_emd06_weight_v1);
}
