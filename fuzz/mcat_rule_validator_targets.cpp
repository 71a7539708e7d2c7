// Rule texts and configuration lines from the fuzzer's bytes, through the rule validator
// (default and strict) and both line checks. The validators are built once per process;
// every run takes fresh engines, as a caller on a new thread would.
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "qvltk/nxml_xpath.h"
#include "qvstd/d_string.h"
#include "qvtcat/mcatobj/mcatobj_syntax_check.h"
#include "qvtcat/mcatrules/mcat_rule_validator.h"

namespace {

struct validators {
    mcat_rule_validator *plain = nullptr;
    mcat_rule_validator *strict = nullptr;
};

validators &made()
{
    static validators v = [] {
        qv_fuzz::quiet_errors();
        // Engines borrow the repository's XPath check grammar instead of building their own.
        if (get_nxml_xpath_repository() == nullptr)
            create_nxml_xpath_repository();
        return validators{init_mcat_rule_validator(), init_strict_mcat_rule_validator()};
    }();
    return v;
}

// A failure's message is empty or one the checks name.
bool known_message(const char *message)
{
    const char *const starts[] = {"A NOT operator must occur underneath an AND operator to be valid.",
                                  "Syntax error: XPath ", "Syntax error: invalid XML field name "};
    if (*message == '\0')
        return true;
    for (const char *start : starts)
        if (strncmp(message, start, strlen(start)) == 0)
            return true;
    return false;
}

const char *const kRules[] = {
    R"((AND,"a",(NOT,"b")))",
    R"((OR,"a",(NOT,"b")))",
    R"((MIN_3,"a","b"))",
    R"((SENT,(OR,"a","b")))",
    R"((SENT,_title:"a","b"))",
    R"((OR,_a:"x",_title:"x",_/doc/title:"x",_meta\a/b:"x"))",
    R"((OR,_meta\name="v":"x",_price>12.5,_price<-3,_flag:1))",
    R"((NOTINDIST_4,"a\"b",(ORDDIST_2,"c","d")))",
    R"((AND[0.5],"a":12:))",
    "(OR)",
    "12:Cars:(AND,\"a\",_title:\"b\")",
    "12:Cars:(OR,_a/b:\"x\")",
    "12:Cars:(OR,_title\"x\")",
    "12:Cars:(SENTSTART_2,\"a\")",
};

}   // namespace

QV_FUZZ_TARGET(mcat_rule_validator)
{
    validators &v = made();
    if (v.plain == nullptr || v.strict == nullptr)
        return 0;
    const std::string text = qv_fuzz::text_of(data, size);
    mcat_rule_validator_engine *engine = init_mcat_rule_validator_engine();
    d_string *message = init_d_string(100);
    if (engine != nullptr && message != nullptr) {
        for (const mcat_rule_validator *validator : {v.plain, v.strict}) {
            const int valid = rule_is_valid_mcat_rule_validator(validator, engine, text.c_str());
            const char *why = get_error_message_mcat_rule_validator_engine(engine);
            if ((valid == 1 && *why != '\0') || !known_message(why))
                abort();
        }
        // A rule the strict validator takes, the default one takes too.
        if (rule_is_valid_mcat_rule_validator(v.strict, engine, text.c_str()) == 1 &&
            rule_is_valid_mcat_rule_validator(v.plain, engine, text.c_str()) != 1)
            abort();
        check_rule_syntax_mcatobj(message, text.c_str());
        const std::string line = "1:Cat:" + text;
        const int extended = extended_check_rule_syntax_mcatobj(message, line.c_str(), v.plain, engine);
        if (extended == 1 && check_rule_syntax_mcatobj(message, line.c_str()) != 1)
            abort();
    }
    free_d_string(message);
    free_mcat_rule_validator_engine(engine);
    return 0;
}

QV_FUZZ_SEEDS(mcat_rule_validator)
{
    for (const char *rule : kRules)
        sink.add(rule);
}
