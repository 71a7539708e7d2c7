// Replies of a rule-language fact exchange as a categories and concepts server writes them,
// in the 3.7 and the 3.15 form: the client's tests script them and the fuzz target of the
// fact reader starts from them.
#pragma once

#include <string>

namespace dorlin_kowa_replies {

// A fact with two arguments; 3.15 adds its type path.
inline std::string fact_alice(bool v315)
{
    return std::string("RESULT: 1\n\tCHAR_POS: 0-4\n\tWORD_POS: 0-0\n\tFACT: Meeting\n\tMATCH: Alice\\tmet\n"
                       "\tCONTEXT: Alice met Bob\n") +
           (v315 ? "\tFULLPATH: /events/Meeting\n" : "") +
           "\t--\nNB_ARGS: 2\n\tARG_TYPE: who\n\tARG_STRING: Alice\n\tARG_TYPE: whom\n\tARG_STRING: Bob\n";
}

inline std::string fact_without_args(bool v315)
{
    return std::string("RESULT: 2\n\tCHAR_POS: 17-21\n\tWORD_POS: 4-4\n\tFACT: Place\n\tMATCH: Paris\n"
                       "\tCONTEXT: in Paris\n") +
           (v315 ? "\tFULLPATH: /geo/Place\n" : "") + "\t--\nNB_ARGS: 0\n";
}

// Two concepts; in the 3.15 form the first carries a canonical block, the second none.
inline std::string concepts(bool v315)
{
    if (!v315)
        return "NB_RESULTS: 1\nCONCEPT 1\n\tCHAR_POS: 10-12\n\tWORD_POS: 2-2\n\tTYPE: Name\n\tMATCH: Bob\n";
    return "NB_RESULTS: 2\n"
           "CONCEPT 1\n\tCHAR_POS: 10-12\n\tWORD_POS: 2-2\n\tTYPE: Name\n\tMATCH: Bob\n"
           "\tCANONICAL: Robert\n\tCHAR_POS: 30-35\n\tWORD_POS: 6-6\n\tINFO: first name\n\tFULLPATH: /people/Name\n"
           "CONCEPT 2\n\tCHAR_POS: 17-21\n\tWORD_POS: 4-4\n\tTYPE: City\n\tMATCH: Paris\n\tINFO: capital\n"
           "\tFULLPATH: /geo/City\n";
}

inline std::string full_reply(bool v315)
{
    return "NB_RESULTS: 2\n" + fact_alice(v315) + fact_without_args(v315) + concepts(v315);
}

}  // namespace dorlin_kowa_replies
