// Metadata files of the extractor build: values by full or short concept name into one of
// the ten columns.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "qvstd/d_strings.h"
#include "qvstd/static_d_strings.h"
#include "qvtcat/concepts/concepts.h"
#include "qvtcat/concepts/concepts_build_tree.h"
#include "qvtcat/concepts/concepts_metadata.h"
#include "qvtest/qv_test_support.h"

namespace {

// Concepts PERSON (0), ORG (1), ORG/COMPANY (2), PLACE (3).
concepts *named_extractor()
{
    // Builds the names without any patterns. The count is set first because the name tables are
    // started with it. Names are then registered in id order, and finish runs before the tree is
    // freed. The tree is only a helper for the build, and the extractor stays with the caller, who
    // must release it.
    concepts *extractor = init_concepts();
    const std::vector<std::string> names = {"PERSON", "ORG", "ORG/COMPANY", "PLACE"};
    extractor->nb_concepts = static_cast<uint32_t>(names.size());
    concepts_tree *tree = init_concepts_tree(nullptr, 0);
    start_names_concepts_tree(extractor, extractor->nb_concepts);
    for (uint32_t id = 0; id < names.size(); id++)
        register_concepts_tree(tree, extractor, id, names[id].c_str());
    finish_concepts_tree(tree, extractor);
    free_concepts_tree(tree);
    return extractor;
}

// An unset column and one without strings both come back as an empty vector.
std::vector<std::string> column_of(const static_d_strings *table)
{
    std::vector<std::string> out;
    for (uint32_t i = 0; table != nullptr && i < table->nb_strings; i++)
        out.emplace_back(get_at_static_d_strings(i, table));
    return out;
}

}  // namespace

TEST(ConceptsMetadata, LinesFillTheNamedColumnByConceptId)
{
    qv_test::ScratchDir dir;
    const std::string path = dir.write("meta.txt", "PERSON:a person\nORG/COMPANY:a firm\n");
    concepts *extractor = named_extractor();
    EXPECT_EQ(load_concepts_metadata(extractor, path.c_str(), "Description"), 1);
    // The row is the concept id: PERSON is 0 and ORG/COMPANY is 2, so ORG at 1 gets an empty
    // string. The column ends at the highest id that was given a value, so PLACE at 3 has no row.
    EXPECT_EQ(column_of(extractor->meta_description), (std::vector<std::string>{"a person", "", "a firm"}));
    // The load returns 1 for this column name too, and the columns checked below stay unset.
    EXPECT_EQ(load_concepts_metadata(extractor, path.c_str(), "Remarks"), 1);
    for (const char *column : {"UniqueConceptID", "Comments", "Thesaurus"})
        EXPECT_EQ(*column_slot_concepts_metadata(extractor, column), nullptr) << column;
    rm_concepts(extractor, 0);
}

TEST(ConceptsMetadata, LineForms)
{
    // The expected lengths follow from the ids. PLACE without a colon still counts as a value, so
    // that column reaches row 3, while two lines for ORG give two rows with "two" in the second.
    // "COMPANY:x:y" is split at its first colon only.
    const struct {
        const char *what;
        const char *text;
        std::vector<std::string> column;   // empty: the column stays unset
    } cases[] = {
        {"short names find their concept; values keep later colons", "COMPANY:x:y\n", {"", "", "x:y"}},
        {"no colon gives an empty value", "PLACE\nPERSON:p\n", {"p", "", "", ""}},
        {"a later line wins; carriage returns go", "ORG:one\r\nORG:two\r\n", {"", "two"}},
        {"unknown names and empty lines store nothing", "\nNOBODY:x\n:y\n", {}},
        {"an empty file stores nothing", "", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        qv_test::ScratchDir dir;
        const std::string path = dir.write("meta.txt", c.text);
        concepts *extractor = named_extractor();
        // Returns 1 in every case, also when no line could be stored.
        EXPECT_EQ(load_concepts_metadata(extractor, path.c_str(), "Query"), 1);
        EXPECT_EQ(column_of(extractor->meta_query), c.column);
        rm_concepts(extractor, 0);
    }
}

TEST(ConceptsMetadata, ANewFileReplacesTheColumnAndAMissingOneKeepsIt)
{
    qv_test::ScratchDir dir;
    concepts *extractor = named_extractor();
    EXPECT_EQ(load_concepts_metadata(extractor, dir.write("a.txt", "PLACE:old\n").c_str(), "Author"), 1);
    EXPECT_EQ(load_concepts_metadata(extractor, dir.write("b.txt", "PERSON:new\n").c_str(), "Author"), 1);
    // The first file made a column of four rows with "old" in the last. One row is left, so the
    // second file replaced the column and did not merge into it.
    EXPECT_EQ(column_of(extractor->meta_author), (std::vector<std::string>{"new"}));
    // A file that is not there still returns 1 and leaves the column as it was.
    EXPECT_EQ(load_concepts_metadata(extractor, (dir.path() + "/missing").c_str(), "Author"), 1);
    EXPECT_EQ(column_of(extractor->meta_author), (std::vector<std::string>{"new"}));
    rm_concepts(extractor, 0);
}
