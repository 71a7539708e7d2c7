// Category directory trees from outside text: every stored topic must be whole and the
// identifier map must name topics that carry that identifier; the same bytes read as a
// category block file must convert without fault. Seeds are small trees of both generations
// and a block file.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "qvstd/d_string.h"
#include "qvstd/d_tabs.h"
#include "qvtcat/tdir/tdir_tree.h"
#include "zade/hash_string.h"

namespace {

const char *const kInputs[] = {
    "<Topic r:id=\"Top/Arts:Music\">\n<Ratio p=\"25\"/>\n<CategoryBias>2.5</CategoryBias>\n"
    "<Rules type=\"boolean\">\"guitar\"</Rules>\n<Thesaurus>guitar,bass</Thesaurus>\n<Query>music\nsongs</Query>\n"
    "</Topic>\n<Topic r:id=\"Top/Multi\">\n<Rules>\n\"first\"\n\"second\"\n</Rules>\n</Topic>\n",
    "<CorvaneDirectoryStructureV2>\n<ParagraphFPAT>\\n</ParagraphFPAT>\n<DefaultField>body</DefaultField>\n"
    "<UseClassifier/>\n<Topic>\n<StringID>Top/Arts:Music</StringID>\n<Rules>\"c\"\n\"d\"</Rules>\n</Topic>\n"
    "<Topic>\n<StringID>Top/Arts:Music</StringID>\n</Topic>\n<Topic r:id=\"x\n<Rules\n",
    "CATEGORY:A__QV_COLON__B\nRatio:5\n\"x\"\nENDCATEGORY\ncategory:Empty\n\nCategory:\n",
};

}  // namespace

QV_FUZZ_TARGET(tdir_tree)
{
    qv_fuzz::quiet_errors();
    qv_fuzz::TempFile in(data, size, ".xml");
    if (!in.ok())
        return 0;
    tdir_tree *tree = init_tdir_tree();
    if (tree == nullptr)
        return 0;
    if (parse_xml_tdir_tree(tree, in.path()) == 1) {
        for (uint32_t i = 0; i < tree->nb_cats; i++) {
            const tdir_cat *cat = static_cast<const tdir_cat *>(get_at_dp_tab(tree->cats, i));
            if (cat == nullptr || cat->id == nullptr || cat->rule == nullptr || cat->thesaurus == nullptr ||
                cat->query == nullptr)
                abort();   // a stored topic is not whole
            const char *id = get_buff_d_string(cat->id);
            const uint32_t index = get_info_hash_string(id, tree->ids);
            if (id[0] != '\0' && (index >= tree->nb_cats ||
                                  std::strcmp(get_buff_d_string(
                                                  static_cast<const tdir_cat *>(get_at_dp_tab(tree->cats, index))->id),
                                              id) != 0))
                abort();   // the map names a topic of another identifier
        }
    }
    rm_tdir_tree(tree);
    const std::string out = std::string(in.path()) + ".cfg";
    write_to_rule_file(out.c_str(), in.path());
    remove(out.c_str());
    return 0;
}

QV_FUZZ_SEEDS(tdir_tree)
{
    for (const char *text : kInputs)
        sink.add(text);
}
