// li_builder_engine: the scratch of one build and its map of extended rule sets' fields.
#include "qvkowa/li_build/li_builder_engine.h"

#include <cstdio>

#include "qvkowa/li_build/li_rule.h"
#include "qvstd/pup_exception.h"
#include "zade/dt_engine.h"

namespace {

constexpr const char *kModule = "VXQV.qvkowa.li_build.li_builder_engine";
// This number is both the invalid field id and the answer for an unmapped one, so a mapping to it
// would read back as no mapping.
constexpr uint32_t kNone = 100000000;

// The key uses the address of the set, not its content: two equal sets at different addresses map
// their fields separately, and an entry means something only while its set stays at that address.
std::string field_key(const eli *set, uint32_t field_id)
{
    char key[64];
    std::snprintf(key, sizeof key, "%p_%d", static_cast<const void *>(set), static_cast<int>(field_id));
    return key;
}

}  // namespace

li_builder_engine *init_li_builder_engine()
{
    auto *e = new li_builder_engine{};
    e->rule = init_li_rule();
    e->pool = init_dt_engine();
    bool ok = e->rule != nullptr && e->pool != nullptr;
    // The call stands before "&& ok", so the loop still fills the remaining slots after one
    // trigger has failed.
    for (li_trigger *&t : e->triggers)
        ok = (t = init_li_trigger()) != nullptr && ok;
    if (!ok) {
        // Value initialization left owner and count at 0, so this call matches the owner, goes
        // straight to freeing and passes over the parts that are null.
        rm_li_builder_engine(e, 0);
        return nullptr;
    }
    return e;
}

void rm_li_builder_engine(li_builder_engine *e, int32_t owner)
{
    if (e == nullptr || e->owner != owner)
        return;
    // Counts 0 and 1 both free: a new engine goes at its first release, while a count of 2 drops
    // to 1 and the engine stays.
    if (e->count >= 2) {
        e->count--;
        return;
    }
    if (e->rule != nullptr)
        rm_li_rule(e->rule);
    for (li_trigger *t : e->triggers)
        if (t != nullptr)
            rm_li_trigger(t, t->owner);
    if (e->pool != nullptr)
        rm_dt_engine(e->pool, 0);
    if (e->parse != nullptr && e->rm_parse != nullptr)
        e->rm_parse(e->parse);
    if (e->terms != nullptr && e->rm_terms != nullptr)
        e->rm_terms(e->terms);
    delete e;
}

uint32_t get_mapped_eli_field_id_li_builder_engine(const li_builder_engine *e, const eli *set, uint32_t field_id)
{
    // This comes before the null check, so a bad id is raised even without an engine.
    if (field_id == kNone) {
        QV_RAISE_AT(kModule, __LINE__, __func__, "Invalid field id in li trigger translation");
        return kNone;
    }
    if (e == nullptr)
        return kNone;
    // find adds no entry on a miss, which operator[] would do.
    const auto it = e->extended_fields.find(field_key(set, field_id));
    return it != e->extended_fields.end() ? it->second : kNone;
}

int set_mapped_eli_field_id_li_builder_engine(li_builder_engine *e, const eli *set, uint32_t field_id,
                                              uint32_t builder_field_id)
{
    if (e == nullptr || field_id == kNone)
        return 0;
    // A second call for the same set and field replaces the earlier mapping.
    e->extended_fields[field_key(set, field_id)] = builder_field_id;
    return 1;
}
