// Concept configuration files and the grammars they name: any bytes parse or are refused
// with an error, and what parses keeps its per-pattern tables aligned and its levels within
// max_level.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/qv_defs.h"
#include "qvtcat/concepts/concepts_config.h"
#include "zade/hash_string.h"

namespace {

// Paths come from the configuration; keep the fuzzer away from devices that never end.
bool names_a_device(const std::string &text)
{
    // Searches the whole configuration, not just its path values, so "GRAMMAR:/dev/zero" is
    // skipped but so is "mydev/x". Without a leading slash in the parts, relative forms such as
    // "../dev/" match too.
    for (const char *part : {"dev/", "proc/", "sys/", "fd/"})
        if (text.find(part) != std::string::npos)
            return true;
    return false;
}

void check_parsed(const info_concepts *info)
{
    // A pattern's name, text and root share one index, so each table must hold exactly nb_patterns
    // entries.
    if (get_nb_strings_d_strings(info->pattern_names) != info->nb_patterns ||
        get_nb_strings_d_strings(info->pattern_texts) != info->nb_patterns ||
        get_nb_strings_d_strings(info->pattern_roots) != info->nb_patterns)
        std::abort();
    // The size counts the closing NUL: with a size of 3, byte 2 must be zero. Size 0 is excluded
    // first because subtracting 1 would index outside the buffer.
    if (info->relation_arguments_size > 0 &&
        get_buff_d_string(info->relation_arguments)[info->relation_arguments_size - 1] != '\0')
        std::abort();
    // The enumeration takes a plain void pointer, hence the const_cast below. The callback only
    // reads the maximum through it.
    enumerate_hash_string(
        info->levels,
        [](const char *, uint32_t, uint32_t level, void *max) {
            if (level > *static_cast<const uint32_t *>(max))
                std::abort();
            return 1;
        },
        const_cast<uint32_t *>(&info->max_level));
    // Displaying the result makes the printer go through the parsed fields, and the text itself is
    // thrown away.
    FILE *sink = fopen("/dev/null", "w");
    if (sink != nullptr) {
        display_info_concepts(sink, info);
        fclose(sink);
    }
}

}  // namespace

// A configuration, then after the first NUL a grammar that "@G" in the configuration names.
QV_FUZZ_TARGET(concepts_config)
{
    qv_fuzz::quiet_errors();
    std::string config = qv_fuzz::text_of(data, size);
    std::string grammar;
    // Only the first NUL splits the input: later ones stay in the grammar. With no NUL the grammar
    // file is empty and the whole input is configuration.
    if (const size_t nul = config.find('\0'); nul != std::string::npos) {
        grammar = config.substr(nul + 1);
        config.resize(nul);
    }
    // Tested before "@G" is replaced, so the temporary file's own path cannot cause a skip.
    if (names_a_device(config))
        return 0;
    qv_fuzz::TextFile grammar_file(grammar);
    if (!grammar_file.ok())
        return 0;
    // The search resumes at the start of the inserted path, so the loop relies on that path not
    // containing "@G" itself.
    for (size_t at = config.find("@G"); at != std::string::npos; at = config.find("@G", at))
        config.replace(at, 2, grammar_file.path());
    qv_fuzz::TextFile config_file(config);
    if (!config_file.ok())
        return 0;
    info_concepts *info = parse_config_concepts(config_file.path());
    // Null means the configuration was refused, which is a valid outcome.
    if (info != nullptr)
        check_parsed(info);
    free_info_concepts(info);
    return 0;
}

QV_FUZZ_SEEDS(concepts_config)
{
    const std::string grammar = "# ROOT *MAIN\nx -> !COMPANY !{ORG NAME} y\n";
    // The NUL is added as a one-character string because a NUL inside a literal would cut it short
    // when converted.
    sink.add("TAGGER=t.bin\nLEXSYNTAX=l.fso\nPRECOMPILED_CONCEPTS=ORG/COMPANY, X/ORG NAME\n"
             "CONCEPT=TOP:GRAMMAR:@G\nRELATION=WORKS_FOR:GRAMMAR:@G:PERSON, ORG\n" +
             std::string(1, '\0') + grammar);
    // Gathers malformed entries: a concept without a colon, a number too large for 32 bits, a
    // stray carriage return and an unclosed brace in the grammar.
    sink.add("CONCEPT=A:CLASSIFIER/I:missing\nCONCEPT=B:GRAMMAR/I:@G\nCONCEPT=NOCOLON\nRELATION=R:CLASSIFIER:x:y\n"
             "CONCEPT=C:REGEX/X:z\nEMPTY_CONCEPT=E\nFULL_FPAT=99999999999\nDO_STEMMING\r\nSENT_TOK=s\n" +
             std::string(1, '\0') + "#ROOT *R\n!{A/B} !{open\n");
    // The grammar of LATE refers to LATER, which is configured only on the following line.
    sink.add("CONCEPT=LATE:GRAMMAR:@G\nCONCEPT=LATER:MATCHER:nothing.fso\n" + std::string(1, '\0') + "!LATER\n");
}

// A grammar alone, its references looked up among a few known concepts.
QV_FUZZ_TARGET(concepts_config_grammar)
{
    qv_fuzz::quiet_errors();
    qv_fuzz::TempFile file(data, size);
    hash_string *levels = init_hash_string(251, 0);
    d_string *root = init_d_string(100);
    if (file.ok() && levels != nullptr && root != nullptr) {
        // Level 7 is the highest stored here, and the check below accepts at most 8, one above it.
        add_elt_hash_string(levels, "COMPANY", 0);
        add_elt_hash_string(levels, "ORG NAME", 2);
        add_elt_hash_string(levels, "A", 7);
        // QV_NONE passes without a look at the root. Any other level needs a root that starts with
        // a star and has no blanks, so "#ROOT  *R tail" must not yield "*R tail".
        const uint32_t level = get_level_of_this_concept(root, file.path(), levels);
        const char *r = get_buff_d_string(root);
        if (level != QV_NONE && (level > 8 || r[0] != '*' || strpbrk(r, " \t") != nullptr))
            std::abort();
    }
    free_d_string(root);
    if (levels != nullptr)
        rm_hash_string(levels, 0);
    return 0;
}

QV_FUZZ_SEEDS(concepts_config_grammar)
{
    sink.add("# ROOT *MAIN\nx -> !COMPANY !{ORG NAME} / !A\\b\n");
    // Puts a reference in a comment, two references back to back, a stray brace and a lone marker
    // at the end.
    sink.add("#ROOT  *R tail\n# comment !MISSING\n!{A}!A}!\n");
    sink.add("# ROOT MAIN\n");
    sink.add("x -> !UNKNOWN\n");
}
