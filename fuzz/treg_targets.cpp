// Regular expressions from outside: the fuzzer's bytes as one pattern, checked and compiled
// under the options the first byte selects, and as a file of one expression per line. File
// inclusion stays off, as for every expression that does not come from the program itself.
#include <string>

#include "fuzz_support.h"
#include "qvfs/core/fso.h"
#include "qvltk/treg.h"

namespace {

constexpr size_t MAX_PATTERN = 4096;   // longer patterns only repeat what shorter ones reach

void walk(fso *f)
{
    if (f == nullptr)
        return;
    fso_trans_iterator it(f);
    uint32_t label = 0;
    for (uint32_t s = 0; s < f->nb_states && it.ok(); s++)
        for (void *t = it.first(s); t != nullptr; t = it.next()) {
            f->slots.labelsX(f, &label, t);
            (void)f->slots.arrStateX(f, t);
        }
}

const char *const kSamples[] = {
    "abc", "a|b", "(a)", "(?:a)b*", "^a", "a$", "^[^a-z\\d]+$", "a{2,3}", "a{2,}", "a{0,0}", "a{3,2}",
    "\\x41\\101\\x00", "[\\]\\-x]", ".\\S\\W\\w\\s\\D\\e", "(ab|cd)+?", "x(?$name)y", "[^\\x11]",
};

} // namespace

QV_FUZZ_TARGET(regex)
{
    qv_fuzz::Selected s;
    if (!qv_fuzz::select_reader(data, size, 4, &s) || s.size > MAX_PATTERN)
        return 0;
    static treg_engine *engine = init_treg_engine();   // the grammar is built once per run
    treg_context *c = init_treg_context();
    set_ignore_anchors_treg_context(c, s.which & 1);
    set_ignore_control_chars_treg_context(c, (s.which >> 1) & 1);
    const std::string pattern = qv_fuzz::text_of(s.data, s.size);
    (void)syntax_check_treg(pattern.c_str(), engine);
    fso *f = regex_to_fso_treg(pattern.c_str(), nullptr, c, engine);
    walk(f);
    rm_fsobject(f);
    f = regex_to_fso_treg_insensitive(pattern.c_str(), nullptr, c, engine);
    walk(f);
    rm_fsobject(f);
    rm_treg_context(c, 0);
    return 0;
}

QV_FUZZ_SEEDS(regex)
{
    for (const char *sample : kSamples)
        for (char which = 0; which < 4; which++)
            sink.add(std::string(1, which) + sample);
    // Nested one group past the limit: refused before parsing.
    const uint32_t deep = TREG_MAX_NESTING + 1;
    sink.add(std::string(1, '\0') + std::string(deep, '(') + "a" + std::string(deep, ')'));
    // A run of one star, compiled as the star; stars between letters, past the work budget.
    std::string stars(1, '\0'), between(1, '\0');
    for (int k = 0; k < 1000; k++)
        stars += ".*";
    for (int k = 0; k < 40; k++)
        between += ".*a";
    sink.add(stars);
    sink.add(between);
}

QV_FUZZ_TARGET(regex_file)
{
    if (size > MAX_PATTERN)
        return 0;
    qv_fuzz::TempFile file(data, size);
    if (!file.ok())
        return 0;
    fso *f = build_regex_fso_treg(file.path());
    walk(f);
    rm_fsobject(f);
    return 0;
}

QV_FUZZ_SEEDS(regex_file)
{
    std::string lines;
    for (const char *sample : kSamples)
        lines += std::string(sample) + "\n";
    sink.add(lines);
    sink.add("abc\n\nx+\n");
}
