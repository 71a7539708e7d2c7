// Linguistic category blocks and single-rule bodies from the fuzzer's bytes: every block read
// gives its rule, and no MIN count below 1 comes from terms that did not hold one. Seeds are
// block files as the directory tree and people write them.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "qvstd/d_string.h"
#include "qvtcat/linguistic_rules/lgcat_convert.h"
#include "qvtcat/linguistic_rules/lgcat_records.h"
#include "qvtcat/tlp/language_pkg.h"
#include "qvtcat/tlp/language_pkg_context.h"
#include "qvthsrs/thesaurus.h"

namespace {

const char *const kBlocks[] = {
    "Category:Cars\nRatio:50\ncar\nauto\nvehicle\n*engine\n*wheel\n+dealer\n--toy\n-rent\n-lease\nEndcategory\n",
    "CATEGORY:Top/Arts:Music\nRatio:0\n(OR,\"guitar\",\"bass\")\nENDCATEGORY\n"
    "category:Weak\nMin:2\n**a\n**b\n?c\n_title\nendcategory\n",
    "Category:Zero\nMin:0\na\nEndcategory\nCategory:Big\nRatio:400\na\nb\n*s\n*t\n*u\nEndcategory\n",
    "Category:Suffixes\r\nRatio:-1\r\nred car@N\r\n*run@v\r\ncar~\r\n-rent~\r\nx!\r\n\r\nEndcategory\r\n",
};

// A raw rule or a term of the input may hold any text; only a count the rule made is checked.
void check_counts(const std::string &input, const d_string *rule)
{
    if (input.find("MIN_") != std::string::npos)
        return;
    const char *text = get_buff_d_string(rule);
    if (std::strstr(text, "MIN_0") != nullptr || std::strstr(text, "MIN_-") != nullptr)
        abort();   // a MIN count that asks for nothing
}

struct resources {
    language_pkg *pkg = nullptr;
    language_pkg_mem_engine *engine = nullptr;
    language_pkg_context *context = nullptr;
    thesaurus *th = nullptr;
};

const resources &loaded()
{
    static const resources r = [] {
        resources made;
        const qv_fuzz::TextFile pkg("car:car/N,cars/N\nrun:run/V,ran/V,runs/V,run/N,runs/N\n");
        made.pkg = load_language_pkg(pkg.path());
        made.engine = made.pkg != nullptr ? init_language_pkg_mem_engine(made.pkg) : nullptr;
        made.context = load_txt_language_pkg_context(nullptr);
        made.th = init_thesaurus();
        if (made.th != nullptr) {
            add_word_user_thesaurus(made.th, "car,car,auto");
            add_word_user_thesaurus(made.th, "rent,hire,lease");
        }
        return made;
    }();
    return r;
}

}  // namespace

QV_FUZZ_TARGET(lgcat_blocks)
{
    qv_fuzz::quiet_errors();
    const std::string input = qv_fuzz::text_of(data, size);
    qv_fuzz::MemFile in(data, size);
    cat_lgcat *cat = init_cat_lgcat();
    line_lgcat *line = init_line_lgcat();
    d_string *rule = init_d_string(64);
    if (in.get() != nullptr && cat != nullptr && line != nullptr && rule != nullptr)
        while (load_from_file_cat_lgcat(cat, in.get(), line) == 1) {
            if (to_boolean_cat_lgcat(rule, cat) < 0)
                break;
            check_counts(input, rule);
        }
    free_d_string(rule);
    free_line_lgcat(line);
    free_cat_lgcat(cat);
    return 0;
}

QV_FUZZ_SEEDS(lgcat_blocks)
{
    for (const char *text : kBlocks)
        sink.add(text);
}

// The first byte: the default-expansion switch (bit 0) and the ratio (the rest, signed);
// then the body.
QV_FUZZ_TARGET(lgcat_rule)
{
    qv_fuzz::quiet_errors();
    if (size == 0)
        return 0;
    const resources &r = loaded();
    const std::string body = qv_fuzz::text_of(data + 1, size - 1);
    const int32_t ratio = static_cast<int8_t>(data[0]) >> 1;
    d_string *out = init_d_string(64);
    if (out != nullptr &&
        convert_linguistic_rule_to_boolean_preloaded_data(out, body.c_str(), r.pkg, r.engine, r.context, r.th,
                                                          data[0] & 1, ratio) == 1)
        check_counts(body, out);
    free_d_string(out);
    return 0;
}

QV_FUZZ_SEEDS(lgcat_rule)
{
    for (const char *text : kBlocks) {
        std::string body;
        for (const char *line = text; *line != '\0';) {
            const char *end = std::strchr(line, '\n');
            const std::string one(line, end != nullptr ? end : line + std::strlen(line));
            if (one.rfind("Category:", 0) != 0 && one.rfind("Ratio:", 0) != 0 && one.rfind("Endcategory", 0) != 0)
                body += one + "\n";
            line = end != nullptr ? end + 1 : line + std::strlen(line);
        }
        sink.add(std::string(1, static_cast<char>(100)) + body);   // ratio 50, no default expansion
        sink.add(std::string(1, static_cast<char>(1)) + body);     // ratio 0, default expansion
    }
}
