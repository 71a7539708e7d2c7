// The compiler of the grammatical rules: the rule file into the tagger's tables and a
// multi-letter dictionary automaton over the tag alphabet (each input sequence leads to a
// final state of type rule + 1), compiled into the direct-access multi-band form. The
// matching stage is in hntagger_rules_match.cpp.
#include "qvtag/hntagger/hntagger_rules.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "qvfs/algo/at_l44_wordlist.h"
#include "qvfs/core/fso.h"
#include "qvfs/repr/at_l44.h"
#include "qvfs/repr/at_l44_fso.h"
#include "qvfs/repr/mul_dir_4.h"
#include "qvfs/repr/mul_dir_4_fso.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/line_reader.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/static_dl2_tab.h"
#include "qvstd/temp_files.h"
#include "qvtag/hntagger/hntagger.h"
#include "qvtag/hntagger/hntagger_dic.h"
#include "zade/alph_o.h"

namespace {

constexpr char kRuleFile[] = "tmp.rules.txt";   // the input sequences' name in the private directory
constexpr uint32_t kLinesPerBlock = 65536;      // lines per block of the dictionary builder
// The work file puts each rule number after a "$": no input can hold one, while a comma is
// a word that rules may read.
constexpr char kNumberSep = '$';

struct work_dir {
    d_string *name = init_d_string(256);
    ~work_dir()
    {
        if (name == nullptr)
            return;
        const char *dir = get_buff_d_string(name);
        if (dir != nullptr && *dir != '\0')
            qv_remove_tempdir(dir);
        free_d_string(name);
    }
};

struct owned_file {
    FILE *f;
    ~owned_file()
    {
        if (f != nullptr)
            fclose(f);
    }
};

// The tables of a compilation, given to the tagger only when it completes.
struct rule_tables {
    std::vector<int32_t> weights, lengths;
    static_dl2_tab *inputs = init_semi_static_dl2_tab(64);
    static_dl2_tab *outputs = init_semi_static_dl2_tab(64);
    ~rule_tables()
    {
        rm_static_dl2_tab(inputs, 0);
        rm_static_dl2_tab(outputs, 0);
    }
};

int32_t *heap_copy(const std::vector<int32_t> &values)
{
    auto *out = static_cast<int32_t *>(qv_alloc(values.size() * sizeof(int32_t)));
    if (out != nullptr)
        std::memcpy(out, values.data(), values.size() * sizeof(int32_t));
    return out;
}

// The rule automaton from the written input sequences; null when a step failed.
fso *rule_automaton(const char *path, alph_o *tags)
{
    owned_file in{fopen(path, "rb")};
    if (in.f == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "Unable to open %s.", kRuleFile);
        return nullptr;
    }
    at_l44 *dictionary = dicnc_at_l44(in.f, kLinesPerBlock, '/', kNumberSep, WORDLIST_NUMBERED, tags);
    if (dictionary == nullptr)
        return nullptr;
    fso *editable = at_l44_to_fsobject(dictionary);
    if (editable == nullptr) {
        free_at_l44(dictionary);
        return nullptr;
    }
    mul_dir_4 *compiled = fso_to_mul_dir_4(editable, 0);
    rm_fsobject(editable);
    fso *f = compiled != nullptr ? mul_dir_4_to_fsobject(compiled) : nullptr;
    if (f == nullptr) {
        rm_mul_dir_4(compiled, 0);
        return nullptr;
    }
    f->count++;
    return f;
}

}  // namespace

void clear_rules_hntagger(hntagger *tagger)
{
    if (tagger == nullptr)
        return;
    qv_free(tagger->rule_weights);
    qv_free(tagger->rule_lengths);
    rm_static_dl2_tab(tagger->rule_inputs, 0);
    rm_static_dl2_tab(tagger->rule_outputs, 0);
    rm_fsobject(tagger->rule_fso);
    tagger->rule_weights = nullptr;
    tagger->rule_lengths = nullptr;
    tagger->rule_inputs = nullptr;
    tagger->rule_outputs = nullptr;
    tagger->rule_fso = nullptr;
    tagger->rule_count = 0;
}

int add_rules_hntagger(hntagger *tagger, const char *path) { return add_rules_hntagger_in(tagger, path, nullptr); }

int add_rules_hntagger_in(hntagger *tagger, const char *path, const char *tmp_parent)
{
    if (QV_FAILED(tagger != nullptr && path != nullptr))
        return 0;
    alph_o *tags = tagger->dictionary != nullptr ? tagger->dictionary->tag_alphabet : nullptr;
    if (QV_FAILED(tags != nullptr))
        return 0;
    owned_file in{fopen(path, "rb")};
    if (in.f == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "Unable to open %s.", path);
        return 0;
    }
    work_dir dir;
    d_string *sequences = init_d_string(256);
    if (dir.name == nullptr || sequences == nullptr) {
        free_d_string(sequences);
        return 0;
    }
    struct string_holder {
        d_string *s;
        ~string_holder() { free_d_string(s); }
    } sequences_holder{sequences};
    const char *dir_name = qv_tempdir_in(tmp_parent, dir.name);
    owned_file out{dir_name != nullptr && *dir_name != '\0' ? qv_fopen_new_in(dir_name, kRuleFile, sequences) : nullptr};
    if (out.f == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "Unable to create the temporary file %s", kRuleFile);
        return 0;
    }
    rule_tables t;
    if (t.inputs == nullptr || t.outputs == nullptr)
        return 0;

    std::vector<int32_t> inputs, outputs;
    std::unordered_set<std::string> seen;   // the input parts of the accepted rules
    std::string symbol;
    bool stopped = false, written = true;
    line_reader lines(in.f);
    while (!stopped && lines.next()) {
        const char *line = lines.text();
        const char *first = std::strchr(line, '$');
        if (first == nullptr)
            continue;
        inputs.clear();
        outputs.clear();
        // An empty input part holds no symbol; inside it, an empty item is the empty symbol.
        if (first != line) {
            for (const char *item = line;;) {
                const char *end = item;
                while (end < first && *end != '/')
                    end++;
                symbol.assign(item, end);
                const uint32_t code = inAddString_alph_o(tags, symbol.c_str());
                if (code == QV_NONE)
                    return 0;
                inputs.push_back(static_cast<int32_t>(code));
                if (end == first)
                    break;
                item = end + 1;
            }
        }
        const char *second = std::strchr(first + 1, '$');
        for (const char *item = first + 1; second != nullptr;) {
            const char *end = item;
            while (end < second && *end != '/')
                end++;
            symbol.assign(":");
            symbol.append(item, end);
            const uint32_t code = inString_alph_o(tags, symbol.c_str(), nullptr);
            if (code == QV_NONE) {
                QV_RAISE(QV_ERR_WARNING, "Unknown term %s in rule %s.", symbol.c_str(), line);
                stopped = true;
            } else {
                outputs.push_back(static_cast<int32_t>(code));
            }
            if (end == second)
                break;
            item = end + 1;
        }
        if (second == nullptr) {
            QV_RAISE(QV_ERR_ERROR, "Bad format for rule %s.", line);
            stopped = true;
            break;
        }
        const int32_t weight = static_cast<int32_t>(std::strtol(second + 1, nullptr, 10));
        if (inputs.empty() || inputs.size() != outputs.size())
            continue;
        // One input sequence ends in one final state with one rule number: a later rule over
        // the same inputs could never fire, and the automaton builder would report the clash.
        if (!seen.emplace(line, static_cast<size_t>(first - line)).second)
            continue;
        const int32_t number = static_cast<int32_t>(t.lengths.size());
        if (add_row_static_dl2_tab(t.inputs, inputs.data(), static_cast<uint32_t>(inputs.size())) == 0 ||
            add_row_static_dl2_tab(t.outputs, outputs.data(), static_cast<uint32_t>(outputs.size())) == 0)
            return 0;
        t.lengths.push_back(static_cast<int32_t>(inputs.size()));
        t.weights.push_back(weight);
        written = written && std::fprintf(out.f, "%.*s%c%d\n", static_cast<int>(first - line), line, kNumberSep,
                                          number) > 0;
    }
    const bool closed = std::fclose(out.f) == 0;
    out.f = nullptr;
    // A compilation that stops gives the tagger no rules: tables without their automaton
    // would send the pipeline's rule stage into a null automaton.
    if (stopped) {
        clear_rules_hntagger(tagger);
        return 0;
    }
    if (!written || !closed) {
        QV_RAISE(QV_ERR_ERROR, "Unable to create the temporary file %s", kRuleFile);
        return 0;
    }
    clear_rules_hntagger(tagger);
    if (t.lengths.empty())
        return 1;
    fso *automaton = rule_automaton(get_buff_d_string(sequences), tags);
    if (automaton == nullptr || freeze_static_dl2_tab(t.inputs) == 0 || freeze_static_dl2_tab(t.outputs) == 0) {
        rm_fsobject(automaton);
        return 0;
    }
    int32_t *weights = heap_copy(t.weights), *lengths = heap_copy(t.lengths);
    if (weights == nullptr || lengths == nullptr) {
        qv_free(weights);
        qv_free(lengths);
        rm_fsobject(automaton);
        return 0;
    }
    tagger->rule_weights = weights;
    tagger->rule_lengths = lengths;
    tagger->rule_inputs = t.inputs;
    tagger->rule_outputs = t.outputs;
    t.inputs = t.outputs = nullptr;
    tagger->rule_fso = automaton;
    tagger->rule_count = static_cast<int32_t>(t.lengths.size());
    return 1;
}

void display_rule_hntagger(FILE *file, uint32_t rule, const hntagger *tagger)
{
    if (file == nullptr || tagger == nullptr || rule >= static_cast<uint32_t>(tagger->rule_count))
        return;
    alph_o *tags = tagger->dictionary != nullptr ? tagger->dictionary->tag_alphabet : nullptr;
    d_string *name = init_d_string(64);
    if (name == nullptr)
        return;
    std::string input;
    auto name_of = [&](int32_t code) -> std::string {
        if (tags != nullptr && getDString_alph_o(tags, name, static_cast<uint32_t>(code)) == 1)
            return get_buff_d_string(name);
        return "?";
    };
    std::fprintf(file, "RULE %d weight=%d len=%d\nOUTPUT: ", static_cast<int>(rule), tagger->rule_weights[rule],
                 tagger->rule_lengths[rule]);
    for (uint32_t k = 0; k < static_cast<uint32_t>(tagger->rule_lengths[rule]); k++) {
        input = name_of(get_at_static_dl2_tab(tagger->rule_inputs, rule, k));
        std::fprintf(file, "%s/%s ", input.c_str(), name_of(get_at_static_dl2_tab(tagger->rule_outputs, rule, k)).c_str());
    }
    std::fprintf(file, "\n");
    free_d_string(name);
}
