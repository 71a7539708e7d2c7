// Categoriser configuration lines from outside: each input line is expanded (without a
// package), normalised and parsed, added to one category's lineset and combined. A parsed
// line must hold as many NUL-ended terms as it counts, and a combined rule must be one
// parenthesised expression.
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "qvstd/d_string.h"
#include "qvtcat/mcatobj/mcatobj_build_line.h"
#include "qvtcat/mcatrules/mcat_rule_set.h"
#include "qvtcat/tlp/language_pkg.h"
#include "qvtcat/tlp/language_pkg_context.h"
#include "zade/hash_string.h"

// The result, concepts and buffers are reused from line to line, and every parsed line goes into
// the same lineset, whatever category it names. State left over from one line can therefore affect
// the next, which is part of what is tried.
QV_FUZZ_TARGET(mcatobj_line)
{
    qv_fuzz::quiet_errors();
    const std::string input(reinterpret_cast<const char *>(data), size);
    parse_mcatobj_result *result = init_parse_mcatobj_result();
    lineset_mcatobj *set = init_lineset_mcatobj();
    hash_string *index = init_hash_string(64, 1);
    mcat_concept_info *concepts = init_mcat_concept_info(index, 1);
    d_string *line = init_d_string(64), *expanded = init_d_string(64), *scratch = init_d_string(16);
    d_string *names = init_d_string(16), *rule = init_d_string(64);
    size_t start = 0;
    // The test is <= so that an empty input still gives one empty line, as does the end of an
    // input that closes with a newline. For "a\n", of size 2, start goes 0, 2, 3: the lines are
    // "a" and "", and then the loop ends.
    while (start <= input.size()) {
        size_t end = input.find('\n', start);
        if (end == std::string::npos)
            end = input.size();
        const std::string text = input.substr(start, end - start);
        start = end + 1;
        // The calls below take C strings, so a line with a NUL inside would be cut short without
        // notice.
        if (text.find('\0') != std::string::npos)
            continue;
        // The expansion is only exercised. Its output is not parsed, since the parser gets the
        // original text.
        expand_macros_mcatobj(expanded, text.c_str(), nullptr, nullptr, nullptr, nullptr);
        strcpy_d_string(line, text.c_str());
        // Any result but 1 is a refused line, which adds nothing to the set.
        if (parse_mcatobj_line(result, line, scratch, nullptr, concepts, names, nullptr) != 1)
            continue;
        // Terms are stored one after another, each closed by a NUL, so counting NULs counts terms:
        // x and y take four bytes with two NULs, and nb_terms must be 2.
        uint64_t nuls = 0;
        for (uint64_t k = 0; k < last_c_d_string(result->terms); k++)
            nuls += get_buff_d_string(result->terms)[k] == '\0';
        if (nuls != static_cast<uint64_t>(result->nb_terms))
            __builtin_trap();   // terms and their count disagree
        add_lineset_mcatobj(set, result);
    }
    int macro = 0;
    // Sets marked boolean are exempt from the shape check, as is a set that does not combine.
    if (combine_lineset_mcatobj(rule, set, &macro) == 1 && !set->is_boolean) {
        const char *r = get_buff_d_string(rule);
        // The order matters: an empty rule fails the first test, so r[strlen(r) - 1] is never read
        // at index -1.
        if (r[0] != '(' || r[strlen(r) - 1] != ')')
            __builtin_trap();   // a combined rule is one expression
    }
    free_d_string(line);
    free_d_string(expanded);
    free_d_string(scratch);
    free_d_string(names);
    free_d_string(rule);
    // The concept info was built over the index, so it goes before the index does.
    rm_mcat_concept_info(concepts, 0);
    free_hash_string(index);
    free_lineset_mcatobj(set);
    free_parse_mcatobj_result(result);
    return 0;
}

QV_FUZZ_SEEDS(mcatobj_line)
{
    // Three lines for one category, a plain list, a MIN_2 list and a negated term, give the
    // combining step several kinds of line to join.
    sink.add("7:Sports:\"football\",\"goal\"\n7:Sports:MIN_2,\"match\",\"league\",\"cup\"\n7:Sports:-\"chess\"");
    sink.add("8:Weather:\"rain\"");
    sink.add("12:Cars:(OR,\"Auto\",\"Sedan_C\",\"@Trucks\")\n12:Cars:(AND,_title:\"Fast Car\",\"X\")");
    sink.add("1:X:(AND,\"^new york$\",\"a^b\")\n9:X:(AND,\"a\"):person:");
    sink.add("5:Sales__QV_COLON__Europe:\"x\"\n12:Cars:\"a\", \"b\"\n4:N:NEAR5,\"a\",\"b\"");
    sink.add("1:X:(AND,_title\\lang=\"en\":\"x\",_price>10,_body:\"run@V\",_t=\"Main\")\n"
             "3:T:(AND,\"a\",(OR,\"zqxTHRESHOLDzqx\"))");
    sink.add("1:X:(AND,_/doc/p[@n>1]:\"Foo\",\"Bar\")\n1:X:(AND,\"A\":12:,\"B\",_t:\"C\")");
}

// A language package from outside ahead of "\n%%\n", then configuration lines expanded with
// it: each "@" word's forms come from the package's text.
QV_FUZZ_TARGET(language_pkg_expand)
{
    qv_fuzz::quiet_errors();
    const std::string input = qv_fuzz::text_of(data, size);
    // Without a separator, substr(0, npos) takes the whole input as the package and there are no
    // lines, but loading is still tried. With "a\n%%\nb" the split is at 1, the package is "a" and
    // the lines start at 1 + 4 = 5, with "b".
    const size_t split = input.find("\n%%\n");
    const std::string package = input.substr(0, split);
    const std::string lines = split == std::string::npos ? std::string() : input.substr(split + 4);
    const qv_fuzz::TextFile file(package);
    if (!file.ok())
        return 0;
    language_pkg *pkg = load_language_pkg(file.path());
    language_pkg_context *context = load_txt_language_pkg_context(nullptr);
    language_pkg_mem_engine *engine = init_language_pkg_mem_engine(pkg);
    d_string *expanded = init_d_string(64);
    // The check comes after all four objects are made, so success and failure share the releases
    // below.
    if (pkg != nullptr && context != nullptr && engine != nullptr && expanded != nullptr) {
        size_t start = 0;
        // Here the test is <, so unlike in the line target an empty last line is not expanded.
        while (start < lines.size()) {
            size_t end = lines.find('\n', start);
            if (end == std::string::npos)
                end = lines.size();
            const std::string line = lines.substr(start, end - start);
            start = end + 1;
            if (line.find('\0') == std::string::npos)
                expand_macros_mcatobj(expanded, line.c_str(), pkg, context, engine, nullptr);
        }
    }
    free_d_string(expanded);
    // The engine was made from the package, so it is released first.
    rm_language_pkg_mem_engine(engine, 0);
    rm_language_pkg_context(context, 0);
    rm_language_pkg(pkg, 0);
    return 0;
}

QV_FUZZ_SEEDS(language_pkg_expand)
{
    // The package part mixes good entries with a word without forms, an entry without a word and
    // an empty line, so the loader's handling of odd lines is reached as well.
    sink.add("run:run/V,runs/V,ran/V,running/N\ncar:car/N,cars/N\nbad\n:x\n\n%%\n"
             "1:X:(AND,_body:\"Run@V\",_body:\"car@N\",_t:\"fast car@\")\n"
             "2:Y:(OR,_b:\"^run@$\",_b=\"whole\",_p>3,\"@macro\")");
    sink.add("w:,/,/N,a/Vx,,b\n%%\n1:Z:_f:\"w@\",_f:\"w@N\",_f:\"w@V\"");
}
