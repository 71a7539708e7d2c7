// The AFF action's call into the synonym dictionary: an entry whose first action says "AFF"
// asks for the equivalent key forms of the question's canonical parse.
#pragma once

struct syndic;
struct syndic_engine;
struct syndic_result;
struct tis_action;

// When the action's value is "AFF", the result's equivalent parses (kind 1) with the synonym
// engine; any other value (or a null action) does nothing. The name is not looked at. 0.
int generate_equic_tis_action(syndic_result *result, const tis_action *action, const syndic *dic,
                              syndic_engine *engine);
