// Categoriser engine and input: wrappers that own one rule-set record each.
#include "qvtcat/mcatobj/mcatobj_engine.h"

#include <new>

#include "qvltk/fpat_result.h"
#include "qvtcat/mcatobj/mcatobj_context.h"
#include "qvtcat/mcatobj/mcatobj_own_member.h"
#include "qvtcat/mcatrules/mcat_engine.h"
#include "qvtcat/mcatrules/mcat_shared.h"

// Wraps the rule-set input and the rule-set engine in records of their own, each created with one
// use and released through its rm_ function. The engine bundles a rule-set engine, options, an
// input and a phrase engine, and owns all four. Construction is all or nothing: a member that
// could not be made undoes the rest and gives null. The accessors follow the member pointers
// without checking them, so they need a record that came complete from its init_ function.
mcatobj_input *init_mcatobj_input()
{
    auto *input = new (std::nothrow) mcatobj_input{};
    if (input == nullptr)
        return nullptr;
    input->ref_count = 1;
    input->rules_input = init_mcat_input();
    if (input->rules_input == nullptr) {
        delete input;
        return nullptr;
    }
    return input;
}

void rm_mcatobj_input(mcatobj_input *input, int32_t owner)
{
    // False for another owner tag or while other uses remain; the members may only go with the
    // last use.
    if (!release_last_use_mcat(input, owner))
        return;
    rm_own_member_mcatobj(input->rules_input, rm_mcat_input);
    delete input;
}

void set_type_mcatobj_input(mcatobj_input *input, const char *type) { set_type_mcat_input(input->rules_input, type); }

void set_string_mcatobj_input(mcatobj_input *input, const char *text)
{
    set_string_mcat_input(input->rules_input, text);
}

int32_t is_xml_mcatobj_input(const mcatobj_input *input) { return input->rules_input->is_xml; }

const char *get_xml_data_mcatobj_input(const mcatobj_input *input) { return input->rules_input->text.c_str(); }

nxml_doc *get_nxml_data_mcatobj_input(const mcatobj_input *input) { return input->rules_input->parsed; }

mcat_input *get_mcat_input_mcatobj_input(const mcatobj_input *input) { return input->rules_input; }

mcatobj_engine *init_mcatobj_engine()
{
    auto *engine = new (std::nothrow) mcatobj_engine{};
    if (engine == nullptr)
        return nullptr;
    engine->ref_count = 1;
    // The rule-set engine raises when init_mcat has not run and is still complete.
    engine->rules_engine = init_mcat_engine();
    engine->context = init_mcatobj_context();
    engine->input = init_mcatobj_input();
    engine->phrase_engine = init_fpat_engine();
    if (engine->rules_engine == nullptr || engine->context == nullptr || engine->input == nullptr ||
        engine->phrase_engine == nullptr) {
        // A partly built engine takes the ordinary release path. ref_count is 1 and the engine's
        // own owner tag is passed, so this counts as the last use and the members already made go
        // with the record.
        rm_mcatobj_engine(engine, engine->owner);
        return nullptr;
    }
    return engine;
}

void rm_mcatobj_engine(mcatobj_engine *engine, int32_t owner)
{
    if (!release_last_use_mcat(engine, owner))
        return;
    rm_own_member_mcatobj(engine->rules_engine, rm_mcat_engine);
    rm_own_member_mcatobj(engine->context, rm_mcatobj_context);
    rm_own_member_mcatobj(engine->input, rm_mcatobj_input);
    rm_own_member_mcatobj(engine->phrase_engine, rm_fpat_engine);
    delete engine;
}

nxml_engine *get_nxml_engine_mcatobj_engine(const mcatobj_engine *engine)
{
    return engine->rules_engine->xml_engine;
}

// This is the input inside the rule-set engine, a different object from engine->input, which
// get_default_input_mcatobj_engine returns as a wrapper.
mcat_input *get_input_mcatobj_engine(const mcatobj_engine *engine) { return engine->rules_engine->input; }

mcatobj_input *get_default_input_mcatobj_engine(const mcatobj_engine *engine) { return engine->input; }

mcatobj_context *get_context_mcatobj_engine(const mcatobj_engine *engine) { return engine->context; }

mcat_engine *get_mcat_engine_mcatobj_engine(const mcatobj_engine *engine) { return engine->rules_engine; }
