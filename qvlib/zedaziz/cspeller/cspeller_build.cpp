// cspeller_build: a white-space speller made from a plain word list and a few insertion
// rules. The transducer is a tree over the inputs "listed word less one inserted byte" + "#",
// so it accepts exactly the inputs it can repair and is deterministic by construction.
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "qvfs/algo/at_l13_minimise.h"
#include "qvfs/core/fso.h"
#include "qvfs/repr/at_dir_13.h"
#include "qvfs/repr/at_l13.h"
#include "qvfs/repr/tr_l143.h"
#include "qvfs/repr/tr_l143_fso.h"
#include "qvmemd/mem.h"
#include "qvstd/file_cookies.h"
#include "qvstd/line_reader.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "zedaziz/cspeller/cspeller.h"

namespace {

// A minimal dictionary of the words as a direct-access automaton; null without memory.
at_dir_13 *words_to_at_dir_13(const std::vector<std::string> &words)
{
    const uint64_t refused = qv_refused_allocations();
    at_l13 *a = init_at_l13(100);
    if (a == nullptr)
        return nullptr;
    at_dir_13 *d = nullptr;
    if (add_state_atl13(a) != 0) {
        for (const std::string &w : words)
            add_path_tree_atl13(a, 0, w.c_str(), CSPELLER_ACCEPTED);
        if (qv_refused_allocations() == refused && gmnm_atl13(a, GMNM_ATL13_REDUCE, nullptr, nullptr))
            d = at_l13_to_at_dir_13(a, nullptr, 0);
    }
    free_at_l13(a);
    return d;
}

// The tree of the transducer: per state, input byte -> (output byte, next state).
struct insertion_tree {
    struct edge {
        unsigned char output;
        uint32_t target;
    };
    std::vector<std::map<unsigned char, edge>> states{1};
    std::vector<bool> accepting = std::vector<bool>(1, false);

    // Adds input (its outputs beside) unless a state on its way already reads one of its
    // bytes with another output or the input is already there: the first path stays.
    void add(const std::string &input, const std::string &outputs)
    {
        uint32_t s = 0;
        size_t i = 0;
        for (; i < input.size(); i++) {
            auto at = states[s].find(static_cast<unsigned char>(input[i]));
            if (at == states[s].end())
                break;
            if (at->second.output != static_cast<unsigned char>(outputs[i]))
                return;
            s = at->second.target;
        }
        if (i == input.size())
            return;
        for (; i < input.size(); i++) {
            const auto next = static_cast<uint32_t>(states.size());
            states.emplace_back();
            accepting.push_back(false);
            states[s][static_cast<unsigned char>(input[i])] = {static_cast<unsigned char>(outputs[i]), next};
            s = next;
        }
        accepting[s] = true;
    }
};

bool context_matches(const std::string &word, size_t from, const char *context)
{
    size_t at = from;
    for (const char *c = context; *c != '\0'; c++, at++) {
        if (*c == CSPELLER_END_MARK)
            return at == word.size();
        if (at >= word.size() || word[at] != *c)
            return false;
    }
    return true;
}

fso *build_insertion_fso(const std::vector<std::string> &words, const cspeller_insertion_rule *rules, uint32_t nb_rules)
{
    insertion_tree tree;
    std::string input, outputs;
    for (const std::string &w : words)
        for (size_t p = 0; p < w.size(); p++)
            for (uint32_t r = 0; r < nb_rules; r++) {
                const cspeller_insertion_rule &rule = rules[r];
                // A byte the transducer's output cannot carry is no rule.
                if (rule.byte == '\0' || rule.byte == CSPELLER_NO_INSERTION || w[p] != rule.byte)
                    continue;
                if (!context_matches(w, p + 1, rule.context != nullptr ? rule.context : ""))
                    continue;
                input.assign(w, 0, p);
                input.append(w, p + 1, std::string::npos);
                input += CSPELLER_END_MARK;
                outputs.assign(input.size(), CSPELLER_NO_INSERTION);
                outputs[p] = rule.byte;   // before the byte that followed it, or before the end mark
                tree.add(input, outputs);
            }
    const auto n = static_cast<uint32_t>(tree.states.size());
    tr_l143 *tr = init_tr_l143(n + 1);
    if (tr == nullptr)
        return nullptr;
    bool ok = true;
    for (uint32_t s = 0; ok && s < n; s++)
        ok = add_state_tr_l143(tr) != 0;
    for (uint32_t s = 0; ok && s < n; s++) {
        if (tree.accepting[s])
            set_type_tr_l143(tr, s, CSPELLER_ACCEPTED);
        for (const auto &[byte, e] : tree.states[s])
            if (add_tr_trl143_ordered(tr, s, byte, e.output, e.target) == nullptr) {
                ok = false;
                break;
            }
    }
    fso *f = ok ? tr_l143_to_fsobject(tr) : nullptr;
    if (f == nullptr)
        free_tr_l143(tr);
    return f;
}

}  // namespace

cspeller *build_cspeller_from_word_list(const char *path, const cspeller_insertion_rule *rules, uint32_t nb_rules,
                                        int with_reversed)
{
    if (QV_FAILED(path != nullptr) || QV_FAILED(rules != nullptr || nb_rules == 0))
        return nullptr;
    FILE *list = fopen(path, "rb");
    if (list == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "%s: cannot open file\n", path);
        return nullptr;
    }
    std::vector<std::string> words, reversed;
    {
        line_reader lines(list);
        while (lines.next()) {
            const char *text = lines.text();
            std::string w(text, strcspn(text, "\r\n"));
            if (!w.empty())
                words.push_back(std::move(w));
        }
    }
    p_fclose(list);
    if (words.empty()) {
        QV_RAISE(QV_ERR_ERROR, "%s: empty word list\n", path);
        return nullptr;
    }
    at_dir_13 *list_words = words_to_at_dir_13(words);
    at_dir_13 *list_reversed = nullptr;
    if (list_words != nullptr && with_reversed) {
        for (const std::string &w : words)
            reversed.emplace_back(w.rbegin(), w.rend());
        list_reversed = words_to_at_dir_13(reversed);
    }
    fso *insertion = list_words != nullptr ? build_insertion_fso(words, rules, nb_rules) : nullptr;
    cspeller *c = nullptr;
    if (insertion != nullptr && (list_reversed != nullptr || !with_reversed))
        c = build_cspeller(list_words, insertion, nullptr, list_reversed);
    if (c == nullptr) {
        // Nothing took a use of them: they go now.
        rm_at_dir_13(list_words, 0);
        rm_at_dir_13(list_reversed, 0);
        rm_fsobject(insertion);
    }
    return c;
}
