// Concept definitions from outside text: any bytes are checked as a grammar (without a
// grammar to run), an expression list or a classifier list with condition directives, and
// the record must agree with the answer: a correct text has no error and no message.
// Seeds: definitions of each kind, with and without faults.
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "qvltk/treg.h"
#include "qvtcat/concepts_parse/concepts_parse.h"
#include "qvtcat/concepts_parse/concepts_parse_data.h"

QV_FUZZ_TARGET(concepts_definition)
{
    qv_fuzz::quiet_errors();
    const std::string text = qv_fuzz::text_of(data, size);
    concepts_parse_data *pd = init_concepts_parse_data();
    treg_engine *engine = init_treg_engine();
    if (pd != nullptr && engine != nullptr) {
        const int correct = parse_concepts_definition(pd, text.c_str(), engine, nullptr, nullptr);
        const int32_t errors = get_nb_errors_concepts_definition(pd);
        const char *message = get_errmsg_concepts_definition(pd);
        if ((correct == 1 && errors != 0) || (errors == 0) != (*message == '\0'))
            std::abort();
        const int32_t type = get_type_concepts_definition(pd);
        if (type != CONCEPTS_DEFINITION_NONE && type != CONCEPTS_DEFINITION_GRAMMAR &&
            type != CONCEPTS_DEFINITION_CLASSIFIER && type != CONCEPTS_DEFINITION_REGEX)
            std::abort();
        if (type != CONCEPTS_DEFINITION_GRAMMAR && correct == 0 && errors == 0 && text.c_str()[0] != '\0')
            std::abort();   // a refused list names its faults
    }
    rm_treg_engine(engine, 0);
    rm_concepts_parse_data(pd, 0);
    return 0;
}

QV_FUZZ_SEEDS(concepts_definition)
{
    sink.add("Paris,1\nLyon\nMarseille,1,2\n\n");
    sink.add("Paris,1 __QVIF:{(OR,\"france\",\"spain\")}: __QVUNLESS:{(AND,\"a\"}:\n");
    sink.add("Paris,1 __QVIF:{(OR,\"[City]\")}:\nx,1 __QVWHEN:{a}:\ny,1 __QVIF{a}:\nz,1 __QVIF:a\nw,1 __QVIF:{a\n");
    sink.add("__REGEX__\n[0-9]+,number\n(ab,x\nno comma\n");
    sink.add("#ROOT\nanything\n");
}
