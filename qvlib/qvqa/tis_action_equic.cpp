// The AFF action's equivalent-parse call.
#include "qvqa/tis_action_equic.h"

#include "qvqa/syndic/syndic_result.h"
#include "qvqa/tis_action.h"

int generate_equic_tis_action(syndic_result *result, const tis_action *action, const syndic *dic,
                              syndic_engine *engine)
{
    // The match is exact and case-sensitive, so "aff" generates nothing; the 0 returned is the
    // same either way.
    if (action != nullptr && action->value == "AFF")
        generate_equic_syndic(result, dic, 1, engine);
    return 0;
}
