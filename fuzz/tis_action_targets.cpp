// Router actions from outside text: the bytes as a dictionary entry's INFO text, parsed into
// an action set and each item alone. Every stored action must be one that parses again to
// the same name and value. Seeds: well-formed lists, an unclosed action, doubled commas.
#include <string>

#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "qvqa/tis_action.h"

QV_FUZZ_TARGET(tis_action)
{
    const std::string text(reinterpret_cast<const char *>(data), size);
    tis_action_set *set = init_tis_action_set();
    tis_action *scratch = init_tis_action();
    tis_action *again = init_tis_action();
    if (set != nullptr && scratch != nullptr && again != nullptr) {
        const int32_t count = parse_tis_action_set(set, text.c_str(), scratch);
        if (count != set->nb_actions || set->nb_actions > set->max_actions)
            __builtin_trap();
        for (int32_t k = 0; k < count; k++) {
            const tis_action *a = get_at_tis_action_set(nullptr, k, set);
            if (a == nullptr)
                __builtin_trap();
            const std::string form = "[" + a->name + ":" + a->value + "]";
            if (parse_tis_action(again, form.c_str()) != 1 || again->name != a->name || again->value != a->value)
                __builtin_trap();
        }
        parse_tis_action(scratch, text.c_str());
    }
    rm_tis_action(again, 0);
    rm_tis_action(scratch, 0);
    rm_tis_action_set(set, 0);
    return 0;
}

QV_FUZZ_SEEDS(tis_action)
{
    for (const char *seed : {"[T:AFF]", "[A:AFF],[B:X]", "[A:AFF],,[B:X]", "[T:AFF", "T:AFF", "", ",", "[:]"})
        sink.add(std::string(seed));
}
