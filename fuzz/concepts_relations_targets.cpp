// Relation arguments read out of analyses of any content: the argument list up to the first
// newline, the analysis after it. The reading must end, stay inside the analysis, and leave
// exactly as many ended values as it counts. Seeds are analyses the grammar matcher writes.
#include <string>

#include "fuzz_support.h"
#include "qvstd/d_string.h"
#include "qvtcat/concepts/concepts_engine.h"
#include "qvtcat/concepts/concepts_relations.h"

QV_FUZZ_TARGET(concepts_relations)
{
    qv_fuzz::quiet_errors();
    const std::string bytes(reinterpret_cast<const char *>(data), size);
    const size_t newline = bytes.find('\n');
    const std::string list = newline == std::string::npos ? "A" : bytes.substr(0, newline);
    const std::string analysis = newline == std::string::npos ? bytes : bytes.substr(newline + 1);
    concepts_engine *engine = init_concepts_engine();
    d_string *names = init_d_string(16);
    d_string *values = init_d_string(16);
    if (engine != nullptr && names != nullptr && values != nullptr) {
        const uint32_t count =
            read_relation_arguments_concepts(names, values, analysis.data(), analysis.size(), list.c_str(), engine);
        uint32_t ended = 0;
        const char *at = get_buff_d_string(values);
        for (uint64_t k = 0; k < last_c_d_string(values); k++)
            ended += at[k] == '\0' ? 1 : 0;
        if (ended != count || (count > 0 && at[last_c_d_string(values) - 1] != '\0'))
            __builtin_trap();
    }
    free_d_string(names);
    free_d_string(values);
    rm_concepts_engine(engine, 0);
    return 0;
}

QV_FUZZ_SEEDS(concepts_relations)
{
    sink.add("PERSON,COMPANY\n(*HIRES (*PERSON John Smith *PERSON) works at (*COMPANY Acme *COMPANY) *HIRES)");
    sink.add("A\n(*A x (*A y *A) *A)");
    sink.add("PERSON,NAME\n(*PERSON Mr (*NAME Smith *NAME) *PERSON)");
    sink.add("CITY\n(*NP the (*CITY new york *CITY) *NP)");
    sink.add("PERSON\n(*PERSON (*NP big *NP) man *PERSON)");
}
