// Metadata files of the extractor build: one column per file, values by concept name.
#include "qvtcat/concepts/concepts_metadata.h"

#include <cstring>

#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/line_reader.h"
#include "qvstd/qv_defs.h"
#include "qvstd/static_d_strings.h"
#include "qvtcat/concepts/concepts.h"
#include "zade/static_hash_string.h"

namespace {

struct column_name {
    const char *name;
    static_d_strings *concepts::*slot;
};

constexpr column_name kColumns[] = {
    {"Description", &concepts::meta_description},
    {"UniqueConceptID", &concepts::meta_unique_concept_id},
    {"Comments", &concepts::meta_comments},
    {"RelatedLinks", &concepts::meta_related_links},
    {"Author", &concepts::meta_author},
    {"CreationDate", &concepts::meta_creation_date},
    {"ModificationDate", &concepts::meta_modification_date},
    {"RuleStatus", &concepts::meta_rule_status},
    {"Query", &concepts::meta_query},
    {"Thesaurus", &concepts::meta_thesaurus},
};

}  // namespace

static_d_strings **column_slot_concepts_metadata(concepts *extractor, const char *column)
{
    if (column == nullptr)
        return nullptr;
    for (const column_name &c : kColumns)
        if (strcmp(c.name, column) == 0)
            return &(extractor->*c.slot);
    return nullptr;
}

int read_concepts_metadata(concepts *extractor, FILE *in, const char *column)
{
    d_strings *values = init_d_strings(100);
    if (values == nullptr)
        return 0;
    uint32_t count = 0;   // highest id given + 1
    int sound = 1;
    line_reader lines(in);
    while (sound != 0 && lines.next()) {
        char *line = lines.text();
        if (*line == '\0')
            continue;
        char *colon = strchr(line, ':');
        const char *value = "";
        if (colon != nullptr) {
            *colon = '\0';   // the reader's buffer is ours until the next line
            value = colon + 1;
        }
        const uint32_t id = get_info_static_hash_string(line, extractor->concept_ids);
        if (id == QV_NONE || id >= extractor->nb_concepts)
            continue;
        sound = set_at_d_strings(values, id, value);
        if (id + 1 > count)
            count = id + 1;
    }
    if (ferror(in) != 0)
        sound = 0;
    static_d_strings **slot = column_slot_concepts_metadata(extractor, column);
    if (sound != 0 && count > 0 && slot != nullptr) {
        static_d_strings *table = d_strings_to_static_d_strings(count, values);
        if (table == nullptr) {
            sound = 0;
        } else {
            rm_static_d_strings(*slot, 0);
            *slot = table;
        }
    }
    rm_d_strings(values, 0);
    return sound;
}

int load_concepts_metadata(concepts *extractor, const char *path, const char *column)
{
    FILE *in = path != nullptr ? fopen(path, "r") : nullptr;
    if (in == nullptr)
        return 1;
    const int sound = read_concepts_metadata(extractor, in, column);
    fclose(in);
    return sound;
}
