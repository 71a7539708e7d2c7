// Rule text typed by people or handed in by hosts: the expansion of its quoted terms over a
// small package, and its clean-up. The first byte picks the switches; the rest is the rule.
// Clean-up never grows the text; neither operation may read past its end.
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "qvstd/d_string.h"
#include "qvtcat/linguistic_rules/rule_term_expansion.h"
#include "qvtcat/tlp/language_pkg.h"
#include "qvtcat/tlp/language_pkg_context.h"

QV_FUZZ_TARGET(rule_term_expansion)
{
    qv_fuzz::quiet_errors();
    if (size == 0)
        return 0;
    const uint8_t flags = data[0];
    const std::string rule = qv_fuzz::text_of(data + 1, size - 1);
    const qv_fuzz::TextFile file("car:car/N,cars/N\nNASA:nasa/N,nasas/N\nrun:run/V,ran/V\n");
    if (!file.ok())
        return 0;
    language_pkg *pkg = load_language_pkg(file.path());
    language_pkg_context *context = load_txt_language_pkg_context(nullptr);
    language_pkg_mem_engine *engine = init_language_pkg_mem_engine(pkg);
    d_string *out = init_d_string(64);
    if (pkg != nullptr && context != nullptr && engine != nullptr && out != nullptr) {
        if (get_boolean_rule_morpho_expansions(out, rule.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr,
                                               flags & 1, (flags >> 1) & 1, pkg, context, engine, nullptr) == 1 &&
            strlen(get_buff_d_string(out)) != last_c_d_string(out))
            __builtin_trap();
        if (clean_up_rules(out, rule.c_str()) && last_c_d_string(out) > strlen(rule.c_str()))
            __builtin_trap();   // clean-up only removes or replaces
    }
    free_d_string(out);
    rm_language_pkg_mem_engine(engine, 0);
    rm_language_pkg_context(context, 0);
    rm_language_pkg(pkg, 0);
    return 0;
}

QV_FUZZ_SEEDS(rule_term_expansion)
{
    for (const char *text : {"\x00(AND,_title:\"car@N:en_C\":3:x:,_title:1,\"red car\")",
                             "\x01(OR,\r\n_b:\"NASA@_C_Q\",\"@run\",\"a@b\":t:,_d:>3,\"run@v\")",
                             "\x02\"car@N\":1:2", "\x00(AND,_title", "\x00(AND,\"car@N:e",
                             "\x00  (NOTINSENT, \"a \\\" b\" ,\"\", \"c\r\nd\")", "\x00one\r\n\r\n   two\n\n"})
        sink.add(std::string(text, strlen(text + 1) + 1));
}
