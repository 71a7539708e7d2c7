// ssem_db_text: building a semantic database from its text form.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "qvstd/d_strings.h"
#include "qvstd/line_reader.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvtcat/ssem_db/ssem_db.h"

namespace {

// Builds a database in one pass over a text file, where the order of the lines matters: a relation
// can use only concepts named above it and takes the last priority seen. Lines with none of the
// three keys are skipped. The first line that fails ends the pass and the whole database is
// dropped, so callers never get a partial one. The result is still in building form and can be
// added to.
constexpr const char kModule[] = "qvtcat/ssem_db/ssem_db_text";

bool starts_with(const char *line, const char *key, const char **rest)
{
    const size_t n = std::strlen(key);
    if (std::strncmp(line, key, n) != 0)
        return false;
    *rest = line + n;
    return true;
}

// One "RELTYPE:" line after its key; false when the whole build must fail.
bool add_relation_line(ssem_db *db, const char *rest, const std::string &priority)
{
    // The first colon ends the name: "lives:person:city" gives the name "lives" and the list
    // "person:city".
    const char *colon = std::strchr(rest, ':');
    if (colon == nullptr)
        return false;
    const std::string name(rest, static_cast<size_t>(colon - rest));
    const char *list = colon + 1;
    d_strings *names = *list == '\0' ? nullptr : init_d_strings(16);
    if (*list != '\0' && names == nullptr)
        return false;
    // Empty entries are kept, so "a::b" gives 3 names, matching the 2 colons plus 1 tested below.
    // The empty one is then looked up like the others.
    const uint32_t n = names == nullptr ? 0 : split_string_allow_empty_d_strings(names, list, ':');
    // The splitter stops short when memory runs out: a shorter list would be a wrong predicate.
    if (names != nullptr && n != 1 + std::count(list, list + std::strlen(list), ':')) {
        rm_d_strings(names, 0);
        return false;
    }
    std::vector<uint32_t> ids(n);
    bool known = true;
    for (uint32_t i = 0; known && i < n; i++) {
        const char *concept_name = get_at_d_strings(nullptr, names, i);
        if ((ids[i] = get_concept_ssem_db(concept_name, db)) == QV_NONE) {
            QV_RAISE_AT(kModule, __LINE__, "build_ssem_db", "Unexisting concept: %s.\n", concept_name);
            known = false;
        }
    }
    // Released here for both outcomes; only the ids are needed from now on.
    rm_d_strings(names, 0);
    if (!known)
        return false;
    // A line such as "RELTYPE:lives:" adds nothing, and the build goes on.
    if (ids.empty())
        return true;
    if (add_predicate_ssem_db(db, name.c_str(), static_cast<uint32_t>(ids.size()), ids.data()) == QV_NONE)
        return false;
    // A repeated name got its existing id above, so this line still changes that predicate's
    // priority. Text that is empty or not a number gives 0.
    set_predicate_priority_ssem_db(db, name.c_str(), std::atoi(priority.c_str()));
    return true;
}

}  // namespace

ssem_db *build_ssem_db(const char *path)
{
    if (QV_FAILED(path != nullptr))
        return nullptr;
    FILE *file = fopen(path, "rb");
    if (file == nullptr) {
        QV_RAISE_AT(kModule, __LINE__, "build_ssem_db", "Unable to open %s.\n", path);
        return nullptr;
    }
    ssem_db *db = init_ssem_db();
    // Holds its own copy of the text, because it must outlive the line it came from.
    std::string priority;
    bool ok = db != nullptr;
    {
        line_reader lines(file);
        while (ok && lines.next()) {
            const char *line = lines.text();
            const char *rest = nullptr;
            if (starts_with(line, "CONCEPT:", &rest))
                ok = add_concept_ssem_db(db, rest) != QV_NONE;
            else if (starts_with(line, "RELPRIORITY:", &rest))
                priority = rest;
            else if (starts_with(line, "RELTYPE:", &rest))
                ok = add_relation_line(db, rest, priority);
        }
    }
    // Also reached when no database could be made: the loop is then skipped and the file still
    // closed.
    fclose(file);
    if (!ok) {
        rm_ssem_db(db, 0);
        return nullptr;
    }
    return db;
}
