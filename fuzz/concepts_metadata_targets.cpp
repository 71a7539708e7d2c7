// Fuzz target of the extractor build's metadata files: the bytes as a file of "name:value"
// lines read into a column of a small extractor. Every stored column must hold one entry
// per id up to a configured concept, each a value the input held.
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "qvstd/static_d_strings.h"
#include "qvtcat/concepts/concepts.h"
#include "qvtcat/concepts/concepts_build_tree.h"
#include "qvtcat/concepts/concepts_metadata.h"

using qv_fuzz::MemFile;

namespace {

const char *const kNames[] = {"PERSON", "ORG", "ORG/COMPANY", "PLACE"};

concepts *named_extractor()
{
    concepts *extractor = init_concepts();
    if (extractor == nullptr)
        return nullptr;
    extractor->nb_concepts = 4;
    concepts_tree *tree = init_concepts_tree(nullptr, 0);
    bool made = tree != nullptr && start_names_concepts_tree(extractor, 4) == 1;
    for (uint32_t id = 0; made && id < 4; id++)
        made = register_concepts_tree(tree, extractor, id, kNames[id]) == 1;
    made = made && finish_concepts_tree(tree, extractor) == 1;
    free_concepts_tree(tree);
    if (!made) {
        rm_concepts(extractor, 0);
        return nullptr;
    }
    return extractor;
}

}  // namespace

QV_FUZZ_TARGET(concepts_metadata)
{
    qv_fuzz::quiet_errors();
    concepts *extractor = named_extractor();
    if (extractor == nullptr)
        return 0;
    {
        MemFile in(data, size);
        read_concepts_metadata(extractor, in.get(), "Description");
    }
    const std::string input(reinterpret_cast<const char *>(data), size);
    if (const static_d_strings *column = extractor->meta_description) {
        if (column->nb_strings == 0 || column->nb_strings > extractor->nb_concepts)
            __builtin_trap();
        for (uint32_t id = 0; id < column->nb_strings; id++) {
            const char *value = get_at_static_d_strings(id, column);
            if (value == nullptr || (*value != '\0' && input.find(value) == std::string::npos))
                __builtin_trap();
        }
    }
    rm_concepts(extractor, 0);
    return 0;
}

QV_FUZZ_SEEDS(concepts_metadata)
{
    sink.add("PERSON:a person\nORG/COMPANY:a firm\n");
    sink.add("COMPANY:x:y\r\nPLACE\n\nNOBODY:z\nORG:one\nORG:two\n");
}
