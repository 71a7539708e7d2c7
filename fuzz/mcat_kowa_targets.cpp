// Rule expressions from outside text translated into KOWA rules. Checked: an error leaves no
// output, a translation starts with its rule prefix and a "(", a clean translation has no
// warnings, parentheses outside quoted terms balance, and every NO_BREAK definition carries
// its "_c{" part. Seeds reach every operator rename, dropped and negated subtrees and NOTIN.
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvtcat/mcatrules/mcat_kowa.h"

namespace {

const char *const kExpressions[] = {
    "(MIN_2,\"a\",\"b\")",
    "(AND,\"a\",(NOT,(OR,\"b\",_title:\"c\")))",
    "(AND,\"a\",(NOTINSENT,\"b\",\"c\"),(NOTINDIST_3,\"d\",\"e\"))",
    "(NOTIN,(OR,\"a\",\"b\"),_title:\"b\",(AND,\"c\"))",
    "(AND,_title:1,_price>10)",
    "(ORDDIST_3,\"foot*ball_L\",(START_2,\"x_C_Q\"),(END_1,\"[c]\"))",
    "(PARPOS_2[0.5],\"a\":7:lbl:,_tmac:\"@d/e\",(MAXSENT_1,\"q\\\"r\"))",
    "(OR,(NOTINPAR,\"a\",\"b\"))",
};

}  // namespace

QV_FUZZ_TARGET(mcat_kowa)
{
    qv_fuzz::quiet_errors();
    const std::string text = qv_fuzz::text_of(data, size);
    d_string *output = init_d_string(64);
    d_string *error = init_d_string(64);
    d_string *warnings = init_d_string(64);
    d_strings *definitions = init_d_strings(8);
    d_string *entry = init_d_string(16);
    if (output != nullptr && error != nullptr && warnings != nullptr && definitions != nullptr && entry != nullptr) {
        const int ok = translate_string_to_kowa_mcatrules(text.c_str(), "R", output, error, warnings, definitions);
        const char *out = get_buff_d_string(output);
        if (last_c_d_string(error) > 0 && last_c_d_string(output) > 0)
            abort();
        if (last_c_d_string(output) > 0 && strncmp(out, "PREDICATE_RULE:R(term):(", 24) != 0)
            abort();
        if (ok == 1 && (last_c_d_string(warnings) > 0 || last_c_d_string(error) > 0))
            abort();
        // Without escaped quotes in the rule, parentheses outside quoted terms balance.
        if (last_c_d_string(output) > 0 && text.find('\\') == std::string::npos) {
            int depth = 0;
            bool quoted = false;
            for (const char *c = out + 23; *c != '\0'; ++c) {
                if (*c == '"')
                    quoted = !quoted;
                else if (!quoted && *c == '(')
                    ++depth;
                else if (!quoted && *c == ')' && --depth < 0)
                    abort();
            }
            if (depth != 0 || quoted)
                abort();
        }
        for (uint32_t i = 0; i < get_nb_strings_d_strings(definitions); ++i)
            if (strstr(get_at_d_strings(entry, definitions, i), "_c{") == nullptr)
                abort();
    }
    free_d_string(entry);
    free_d_string(output);
    free_d_string(error);
    free_d_string(warnings);
    rm_d_strings(definitions, 0);
    return 0;
}

QV_FUZZ_SEEDS(mcat_kowa)
{
    for (const char *expression : kExpressions)
        sink.add(expression);
}
