// Fuzz target of the noun-phrase grammar reader: an outside expressions file compiled and
// united, then matched over the tags of a small tagged text, so a grammar it let out
// malformed would show.
#include <string>

#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "qvcjk/dtagger_result.h"
#include "qvcjk/np_expressions.h"
#include "qvfs/core/fso.h"

QV_FUZZ_TARGET(np_grammar)
{
    qv_fuzz::quiet_errors();
    qv_fuzz::TempFile file(data, size, ".np");
    if (!file.ok())
        return 0;
    fso *grammar = build_np_grammar(file.path());
    if (grammar == nullptr)
        return 0;
    dtagger_result *result = init_dtagger_result(DTAGGER_FA);
    if (result != nullptr && set_original_string_dtagger_result(result, "big car runs fast") == 1) {
        const char *tags[] = {"A", "N", "V", "ADV"};
        const int32_t starts[] = {0, 4, 8, 13}, ends[] = {2, 6, 11, 16};
        for (int i = 0; i < 4; i++)
            add_dtagger_result(result, starts[i], ends[i], tags[i], tags[i], tags[i]);
        (void)extract_np_expressions(result, grammar);
    }
    free_dtagger_result(result);
    rm_fsobject(grammar);
    return 0;
}

QV_FUZZ_SEEDS(np_grammar)
{
    sink.add(" A N \n N( V)? \n\n");
    sink.add(" (?:A )*N \nx(ab)*y\n [A-Z]+ \n");
    sink.add(" N \\( \n [(]N \n");
    std::string many;
    for (int i = 0; i < 120; i++)
        many += " N" + std::to_string(i) + "( ADV)* \n";
    sink.add(many);
}
