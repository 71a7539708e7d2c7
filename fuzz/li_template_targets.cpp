// Template declarations, activations and hand-written triggers of a rule project from outside
// text, expanded into instances, then sorted and iterated in every selection. Lines:
// "TEMPLATE:" and "ACTIVATE:" lines as in rule files; any other line is a concept name and
// its trigger, each element a decimal number or a word (the word's letter). Every element
// kind must be one of the four, the sorted order must hold and each selection must end.
// Seeds: a two-parameter template with two triggers and two activations, one with the wrong
// number of arguments, one with an operator rule and its numeric operands.
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "qvkowa/li_build/li_builder.h"
#include "qvkowa/li_build/li_builder_engine.h"
#include "qvkowa/li_build/li_rule.h"
#include "qvkowa/li_build/li_template.h"
#include "qvkowa/li_build/li_trigger_store.h"

namespace {

constexpr size_t kMaxInput = 8192;

void add_trigger_line(li_builder *b, const std::string &line)
{
    std::istringstream in(line);
    std::string concept_name, element;
    if (!(in >> concept_name))
        return;
    std::vector<uint32_t> letters;
    while (in >> element && letters.size() < 256) {
        char *end = nullptr;
        const unsigned long long value = std::strtoull(element.c_str(), &end, 10);
        letters.push_back(end != nullptr && *end == 0 ? static_cast<uint32_t>(value)
                                                      : get_letter_li_builder(b, element.c_str()));
    }
    const uint32_t id = register_symbol_li_builder(b, concept_name.c_str(), LI_SYMBOL_CONCEPT);
    add_letters_li_builder(b, letters.data(), static_cast<uint32_t>(letters.size()), id, letters.size() % 3);
}

int count_dependency(li_builder *, const char *from, const char *to, void *state)
{
    if (from == nullptr || to == nullptr || *to == 0)
        __builtin_trap();
    ++*static_cast<uint32_t *>(state);
    return 1;
}

void check_store(li_builder *b)
{
    std::vector<uint8_t> kinds;
    for (uint32_t t = 0; t < b->nb_triggers; t++) {
        const uint32_t n = get_trigger_length_li_builder(b, t);
        kinds.assign(n, 0xff);
        classify_trigger_elements(get_trigger_sequence_li_builder(b, t), n, kinds.data());
        for (uint8_t k : kinds)
            if (k > LI_ELEMENT_END)
                __builtin_trap();
    }
    sort_triggers_li_builder(b);
    for (uint32_t k = 1; k < b->nb_triggers; k++)
        if (compare_triggers_callback(k - 1, k, b) > 0)
            __builtin_trap();
    for (int late = 0; late < 2; late++)
        for (int second = 0; second < 2; second++) {
            set_trigger_selection_li_builder(b, 0, late, second);
            uintptr_t position = 0, before = 0;
            uint32_t final_value = 0;
            while (trigger_iterator(&position, &final_value, b) != nullptr) {
                if (position <= before && before != 0)
                    __builtin_trap();
                before = position;
            }
        }
}

}  // namespace

QV_FUZZ_TARGET(li_template)
{
    if (size > kMaxInput)
        return 0;
    qv_fuzz::quiet_errors();
    li_builder *b = init_li_builder();
    li_builder_engine *e = init_li_builder_engine();
    if (b == nullptr || e == nullptr) {
        rm_li_builder(b, 0);
        rm_li_builder_engine(e, 0);
        return 0;
    }
    const std::string input(reinterpret_cast<const char *>(data), size);
    for (size_t at = 0; at <= input.size();) {
        size_t end = input.find('\n', at);
        if (end == std::string::npos)
            end = input.size();
        const std::string line = input.substr(at, end - at);
        at = end + 1;
        if (line.find('\0') != std::string::npos)
            continue;
        if (line.rfind("TEMPLATE:", 0) == 0)
            add_concept_template_li_builder(b, line.c_str() + 9);
        else if (line.rfind("ACTIVATE:", 0) == 0)
            add_activate_template_li_builder(b, line.c_str() + 9, e);
        else
            add_trigger_line(b, line);
    }
    uint32_t dependencies = 0;
    instantiate_template_triggers(b, e, count_dependency, &dependencies);
    check_store(b);
    rm_li_builder_engine(e, 0);
    rm_li_builder(b, 0);
    return 0;
}

QV_FUZZ_SEEDS(li_template)
{
    sink.add("TEMPLATE:T:{P1,P2}\n"
             "T 2 4 P1 big P2 5 T 3 7 29 10\n"
             "T 13 P1 2 50 P2 P1 3 25 2 P2 3 26 14 7 29 P2 58 P1 61 62 63 65 1 1 P1 66\n"
             "ACTIVATE:X:T{A,B}\n"
             "ACTIVATE:Y:T{C}\n");
    sink.add("TEMPLATE:U:{Q}\n"
             "U 2 Q 5 U 3 10 U 7 28 10 Q U 61 58 4 62 1 1 3 U 0 1 63\n"
             "U 27 item 2 Q 3 7 30 10\n"
             "other 2 Q 3 7 35 10 36 0 0 1 41 U 0 0 1 100000001 Q\n"
             "ACTIVATE:Z:U\n"
             "ACTIVATE:W:U{other}\n");
    sink.add("TEMPLATE:V:plain\n"
             "V 2 w 5 V 3 7 28 10 V 33 71 Q V 61\n"
             "ACTIVATE:X:V{}\n");
}
