// Fact references from outside text: read, every fact asked and written again, and the
// written form read back must give the same facts. Seeds: the writer's XML of a reference
// with escaped markup and a missing position, and the result's form of a fact.
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "qvstd/d_string.h"
#include "qvtcat/lei/lei_ref.h"

namespace {

std::string written(const lei_ref *ref, d_string *xml)
{
    std::string all;
    for (uint32_t fact = 0; fact < get_nb_facts_lei_ref(ref); fact++) {
        uint32_t n = 0;
        if (get_fact_predicate_lei_ref(&n, fact, ref) == nullptr || get_fact_xml_lei_ref(xml, fact, ref) != 1)
            __builtin_trap();
        for (uint32_t i = 0; i <= n; i++)
            get_arg_string_lei_ref(fact, i, ref);
        all += get_buff_d_string(xml);
    }
    return all;
}

}  // namespace

QV_FUZZ_TARGET(lei_ref)
{
    const std::string text(reinterpret_cast<const char *>(data), size);
    lei_ref *ref = init_lei_ref();
    lei_ref *back = init_lei_ref();
    d_string *xml = init_d_string(64);
    if (ref != nullptr && back != nullptr && xml != nullptr) {
        load_from_string_lei_ref(ref, text.c_str());
        const std::string all = written(ref, xml);
        // what the writer made reads back whole, to the same facts
        if (load_from_string_lei_ref(back, all.c_str()) != 1 || written(back, xml) != all)
            __builtin_trap();
    }
    free_d_string(xml);
    rm_lei_ref(back, 0);
    rm_lei_ref(ref, 0);
    return 0;
}

QV_FUZZ_SEEDS(lei_ref)
{
    lei_ref *ref = init_lei_ref();
    d_string *xml = init_d_string(64);
    if (ref != nullptr && xml != nullptr &&
        load_from_string_lei_ref(ref, "<FACT predicate=\"meets\"><ARG argpos=0 concept=\"\">a &lt;b&gt; &amp; "
                                      "&quot;c&quot;</ARG><ARG argpos=2 concept=\"\">friday</ARG></FACT>"
                                      "<FACT predicate=\"works_for\"></FACT>") == 1) {
        sink.add(written(ref, xml));
        sink.add("<FACT predicate=\"works_for\">\n<ARG argpos=\"0\" concept=\"PERSON\">john</ARG>\n"
                 "<ARG argpos=\"1\" concept=\"COMP\">acme</ARG>\n</FACT>\n");
    }
    free_d_string(xml);
    rm_lei_ref(ref, 0);
}
