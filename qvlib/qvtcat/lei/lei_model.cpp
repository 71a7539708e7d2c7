// lei_model: substitution and argument expansion of model automata, and fact rules built
// from them. See lei_model.h.
#include "qvtcat/lei/lei_model.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "qvfs/alph/alph_kinds.h"
#include "qvfs/algo/alp_dic_d143.h"
#include "qvfs/algo/fso_model.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/fso_file.h"
#include "qvstd/d_string.h"
#include "qvstd/qv_defs.h"
#include "qvstd/sys_calls.h"
#include "qvtcat/concepts/concepts.h"
#include "qvtcat/lei/lei_d.h"
#include "qvtcat/lei/lei_fst_build.h"
#include "qvtcat/lei/lei_gram.h"
#include "qvtcat/ssem_db/ssem_db.h"
#include "zade/alph_o.h"

namespace {

constexpr char kEscape = '\\';

using owned_string = std::unique_ptr<d_string, void (*)(d_string *)>;

owned_string new_string()
{
    return {init_d_string(64), free_d_string};
}

// An automaton of count 0 is the holder's alone.
struct held_fso {
    fso *f;
    ~held_fso() { rm_fsobject(f); }
};

// A new alphabet goes when the automaton that was to take it did not.
void drop_unused(alph_o *a)
{
    if (a != nullptr && a->count == 0)
        rm_alph_o(a, 0);
}

// The letter's text into out: false for a letter without one (out then empty).
bool letter_text(d_string *out, alph_o *alphabet, uint32_t letter)
{
    clear_d_string(out);
    return alphabet != nullptr && getDString_alph_o(alphabet, out, letter) != static_cast<int>(QV_NONE);
}

// The value of the first entry of list whose whole label is label, just past its "=", or
// null. Escaped bytes compare as themselves; an unescaped "|" ends an entry.
const char *find_subst_value(const char *list, const char *label)
{
    for (const char *entry = list; entry != nullptr && *entry != '\0';) {
        const char *q = entry;
        const char *l = label;
        bool same = true;
        for (; *l != '\0'; l++) {
            if (*q == kEscape && q[1] != '\0')
                q++;
            else if (*q == '|' || *q == '\0') {
                same = false;
                break;
            }
            if (*q != *l) {
                same = false;
                q++;   // a literal byte, maybe an escaped "|": the skip below must not read it
                break;
            }
            q++;
        }
        if (same && *q == '=')
            return q + 1;
        for (; *q != '\0' && *q != '|'; q++)
            if (*q == kEscape && q[1] != '\0')
                q++;
        entry = *q == '|' ? q + 1 : nullptr;
    }
    return nullptr;
}

// The words of a value, unescaped; empty words (doubled "/") are skipped, as no lattice
// transition carries an empty label.
std::vector<std::string> value_words(const char *value)
{
    std::vector<std::string> words;
    std::string word;
    for (const char *q = value;; q++) {
        if (*q == '\0' || *q == '|' || *q == '/') {
            if (!word.empty())
                words.push_back(word);
            word.clear();
            if (*q != '/')
                return words;
            continue;
        }
        if (*q == kEscape && q[1] != '\0')
            q++;
        word += *q;
    }
}

bool is_ascii_lower(char c)
{
    return c >= 'a' && c <= 'z';
}

std::string upper_ascii(std::string word, size_t up_to)
{
    for (size_t i = 0; i < up_to && i < word.size(); i++)
        if (is_ascii_lower(word[i]))
            word[i] = static_cast<char>(word[i] - 'a' + 'A');
    return word;
}

// The word and, with case variants, its capitalised and upper-case forms, each once.
std::vector<std::string> word_forms(const std::string &word, int case_variants)
{
    std::vector<std::string> forms{word};
    if (case_variants == 0 || !is_ascii_lower(word[0]))
        return forms;
    forms.push_back(upper_ascii(word, 1));
    if (word.size() > 1) {
        std::string upper = upper_ascii(word, word.size());
        if (upper != forms.back())
            forms.push_back(upper);
    }
    return forms;
}

// Copies transitions of one automaton into another band by band, labels by their text.
struct label_carrier {
    uint32_t nb_bands;
    alph_o *from[LEI_MODEL_MAX_BANDS];
    alph_o *to[LEI_MODEL_MAX_BANDS];
    d_string *text;

    uint32_t carry(uint32_t band, uint32_t letter) const
    {
        if (from[band] == to[band] || to[band] == nullptr || !letter_text(text, from[band], letter))
            return letter;
        return inAddString_alph_o(to[band], get_buff_d_string(text));
    }
};

bool is_digits(const char *p)
{
    for (; *p != '\0'; p++)
        if (*p < '0' || *p > '9')
            return false;
    return true;
}

// name "-" digits becomes name "|" digits "|" predicate; true when the label was rewritten.
bool rewrite_argument_label(std::string &out, const char *label, const char *predicate_name)
{
    const char *dash = std::strchr(label, '-');
    if (dash == nullptr || !is_digits(dash + 1)) {
        out = label;
        return false;
    }
    out.assign(label, static_cast<size_t>(dash - label));
    out += '|';
    out += dash + 1;
    out += '|';
    out += predicate_name;
    return true;
}

}   // namespace

fso *expand_fso_lei_build(fso *model, const char *predicate_name)
{
    if (model == nullptr || predicate_name == nullptr || spaceDim_fsobject(model) != 2)
        return nullptr;
    alph_o *inputs = model->slots.getAlph(model, 0);
    alph_o *outputs = model->slots.getAlph(model, 1);
    if (inputs == nullptr)
        return nullptr;
    alph_o *arguments = new_alp_dic_d143_alph_o(1000);
    alph_o *ops = new_alp_int_alph_o(ALP_INT_PLAIN);
    alph_o *weights = new_alp_int_alph_o(ALP_INT_PLAIN);
    alph_o *bands[4] = {inputs, arguments, ops, weights};
    fso *expanded = arguments != nullptr && ops != nullptr && weights != nullptr
                        ? init_fso_from_model(4, bands, 1)
                        : nullptr;
    for (alph_o *a : {arguments, ops, weights})
        drop_unused(a);
    owned_string text = new_string();
    fso_trans_iterator t(model);
    if (expanded == nullptr || text.get() == nullptr || !t.ok() ||
        inAddString_alph_o(inputs, predicate_name) == QV_NONE) {
        rm_fsobject(expanded);
        return nullptr;
    }
    for (uint32_t s = 0; s < model->nb_states; s++)
        setStateType_fsobject(expanded, addState_fsobject(expanded), stateType_fsobject(model, s));
    std::string label;
    for (uint32_t s = 0; s < model->nb_states; s++)
        for (void *x = t.first(s); x != nullptr; x = t.next()) {
            letter_text(text.get(), outputs, model->slots.labelX(model, x, 1));
            const bool argument = rewrite_argument_label(label, get_buff_d_string(text.get()), predicate_name);
            const uint32_t labels[4] = {model->slots.labelX(model, x, 0), inAddString_alph_o(arguments, label.c_str()),
                                        argument ? static_cast<uint32_t>(LEI_OP_ADD_FACTI) : 0, argument ? LEI_MODEL_ARG_WEIGHT : 0};
            if (labels[1] == QV_NONE) {
                rm_fsobject(expanded);
                return nullptr;
            }
            addTrans_fsobject(expanded, s, labels, model->slots.arrStateX(model, x));
        }
    return expanded;
}

int expand_fso_to_lei_fso(const char *output_path, const char *input_path, const char *predicate_name)
{
    if (output_path == nullptr || input_path == nullptr)
        return 0;
    held_fso model{load_fsobject(input_path)};
    if (model.f == nullptr)
        return 0;
    held_fso expanded{expand_fso_lei_build(model.f, predicate_name)};
    if (expanded.f == nullptr)
        return 0;
    if (save_fso(output_path, expanded.f) == 1)
        return 1;
    // A cut file would load as damaged rules. Only a regular file goes: the output may be a
    // device the save opened but could not fill.
    qv_sys_stat_result status{};
    if (qv_sys_stat(output_path, &status) == 0 && S_ISREG(static_cast<mode_t>(status.mode)))
        std::remove(output_path);
    return 0;
}

int apply_subst_fso(fso *target, fso *source, const char *substitutions, int case_variants)
{
    if (target == nullptr || source == nullptr)
        return 0;
    const uint32_t nb_bands = spaceDim_fsobject(source);
    if (nb_bands >= LEI_MODEL_MAX_BANDS || spaceDim_fsobject(target) != nb_bands || target->nb_states != 0)
        return 0;
    owned_string text = new_string(), band0_text = new_string();
    fso_trans_iterator t(source);
    if (text.get() == nullptr || band0_text.get() == nullptr || !t.ok())
        return 0;
    label_carrier carrier{nb_bands, {}, {}, text.get()};
    for (uint32_t b = 0; b < nb_bands; b++) {
        carrier.from[b] = source->slots.getAlph(source, b);
        carrier.to[b] = target->slots.getAlph(target, b);
    }
    std::vector<uint32_t> states(source->nb_states);
    for (uint32_t s = 0; s < source->nb_states; s++) {
        states[s] = addState_fsobject(target);
        setStateType_fsobject(target, states[s], stateType_fsobject(source, s));
    }
    uint32_t in[LEI_MODEL_MAX_BANDS], out[LEI_MODEL_MAX_BANDS];
    for (uint32_t s = 0; s < source->nb_states; s++)
        for (void *x = t.first(s); x != nullptr; x = t.next()) {
            source->slots.labelsX(source, in, x);
            const uint32_t arrival = states[source->slots.arrStateX(source, x)];
            for (uint32_t b = 1; b < nb_bands; b++)
                out[b] = carrier.carry(b, in[b]);
            const char *value = nullptr;
            if (substitutions != nullptr && letter_text(band0_text.get(), carrier.from[0], in[0]) &&
                last_c_d_string(band0_text.get()) != 0)
                value = find_subst_value(substitutions, get_buff_d_string(band0_text.get()));
            if (value == nullptr) {
                out[0] = carrier.carry(0, in[0]);
                addTrans_fsobject(target, states[s], out, arrival);
                continue;
            }
            const std::vector<std::string> words = value_words(value);
            uint32_t from = states[s];
            for (size_t k = 0; k < words.size(); k++) {
                const uint32_t to = k + 1 == words.size() ? arrival : addState_fsobject(target);
                for (const std::string &form : word_forms(words[k], case_variants)) {
                    out[0] = inAddString_alph_o(carrier.to[0], form.c_str());
                    if (out[0] == QV_NONE)
                        return 0;
                    addTrans_fsobject(target, from, out, to);
                }
                from = to;
            }
        }
    return 1;
}

int append_subst_entry_lei(d_string *list, const char *label, const char *words, uint32_t nb_words)
{
    if (list == nullptr || label == nullptr || (words == nullptr && nb_words != 0))
        return 0;
    auto append_escaped = [list](const char *text) {
        for (const char *p = text; *p != '\0'; p++)
            if (((*p == '|' || *p == '=' || *p == '/' || *p == kEscape) && d_string_add_char(list, kEscape) == 0) ||
                d_string_add_char(list, *p) == 0)
                return false;
        return true;
    };
    if (last_c_d_string(list) != 0 && d_string_add_char(list, '|') == 0)
        return 0;
    if (!append_escaped(label) || d_string_add_char(list, '=') == 0)
        return 0;
    const char *word = words;
    for (uint32_t k = 0; k < nb_words; k++, word += std::strlen(word) + 1)
        if ((k != 0 && d_string_add_char(list, '/') == 0) || !append_escaped(word))
            return 0;
    return 1;
}

int build_from_model_lei(lei *target, fso *model, const char *substitutions, const char *predicate_description,
                         lei *base)
{
    if (target == nullptr || model == nullptr || spaceDim_fsobject(model) != 2)
        return 0;
    alph_o *labels = new_alp_dic_d143_alph_o(100);
    alph_o *bands[2] = {labels, labels};
    held_fso filled{labels != nullptr ? init_fso_from_model(2, bands, 1) : nullptr};
    drop_unused(labels);
    if (filled.f == nullptr || apply_subst_fso(filled.f, model, substitutions, 1) == 0)
        return 0;
    return build_from_fso_model_lei(target, predicate_description, filled.f, base);
}

int build_from_fso_model_lei(lei *target, const char *predicate_description, fso *automaton, lei *base)
{
    // Everything is made before the target changes, so that a refusal leaves it whole.
    if (target == nullptr || predicate_description == nullptr || automaton == nullptr || base == nullptr ||
        base->concepts == nullptr)
        return 0;
    owned_string name = new_string();
    if (name.get() == nullptr)
        return 0;
    ssem_db *db = parse_predicate_to_ssem_db(name.get(), predicate_description);
    if (db == nullptr)
        return 0;
    fso *expanded = expand_fso_lei_build(automaton, get_buff_d_string(name.get()));
    // Held across the compilation, which may or may not have let its own use go when it
    // fails; afterwards the rules are its only holder, or nobody is.
    if (expanded != nullptr)
        expanded->count++;
    lei_fst_rules *rules = expanded != nullptr ? fso_to_lei_fst_rules(expanded, db, nullptr) : nullptr;
    rm_fsobject(expanded);
    if (rules == nullptr) {
        rm_ssem_db(db, 0);
        return 0;
    }
    // Uses go to the new objects before the old ones are let go: they may be the same.
    use_concepts(base->concepts);
    rm_concepts(target->concepts, 0);
    target->concepts = base->concepts;
    db->count++;
    rm_ssem_db(target->ssem_db, 0);
    target->ssem_db = db;
    rules->count++;
    rm_lei_fst_rules(target->fst_rules, 0);
    target->fst_rules = rules;
    return 1;
}
