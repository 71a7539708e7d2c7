// What the router does with a dictionary entry's first action: the value "AFF" asks for the
// equivalent parses of the question's synonym result. Kept apart from the action records so
// their users need not link the synonym dictionary.
#pragma once

struct syndic;
struct syndic_engine;
struct syndic_result;
struct tis_action;

// Always 0. With the action's value "AFF", generates the equivalent parses of result (kind 1,
// with the router engine's synonym engine); any other value, or a null action, does nothing.
// The action's name is not looked at.
int generate_equic_tis_action(syndic_result *result, const tis_action *action, const syndic *dic,
                              syndic_engine *engine);
