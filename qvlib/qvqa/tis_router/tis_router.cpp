// The question router: its configuration, its release and the workers' engines.
#include "qvqa/tis_router/tis_router.h"

#include <atomic>
#include <cstdio>
#include <new>
#include <string_view>

#include "qvqa/passage_route.h"
#include "qvqa/qsy/qsy.h"
#include "qvqa/syndic/syndic.h"
#include "zade/hash_string.h"
#include "qvqa/syndic/syndic_file.h"
#include "qvqa/tis_action.h"
#include "qvqa/tqd/tqd.h"
#include "qvstd/pup_exception.h"

namespace {

constexpr const char *kModule = "VXQV.qvqa.tis_router.tis_router";

// Written once before the workers start; atomic so a late reader never races the writer.
std::atomic<int32_t> allow_inexact_matches{0};

bool starts_with(const std::string &line, const char *key, size_t *rest)
{
    const std::string_view k(key);
    // A line shorter than the key compares unequal, so no length test is needed. rest is written
    // only on a match: "qsy:" gives 4.
    if (line.compare(0, k.size(), k) != 0)
        return false;
    *rest = k.size();
    return true;
}

// "qsy:" DIR ":" NAME: the analyser replaces the one held; no second ":" loads nothing.
void apply_qsy_line(tis_router *router, const std::string &line, size_t from)
{
    // Only the first colon after the key separates. For "qsy:data:en", from is 4 and colon is 8,
    // so dir is "data" and name is "en"; further colons would stay in the name.
    const size_t colon = line.find(':', from);
    if (colon == std::string::npos)
        return;
    const std::string dir = line.substr(from, colon - from);
    const std::string name = line.substr(colon + 1);
    // Loading comes before the release, so a failed load leaves the analyser already held in
    // place.
    qsy *loaded = load_qsy(dir.c_str(), name.c_str());
    if (loaded == nullptr)
        return;
    rm_qsy(router->analyser, router->owner);
    router->analyser = loaded;
}

// "syndic:" PATH: only an analyser already held can take a dictionary.
void apply_syndic_line(tis_router *router, const std::string &line, size_t from)
{
    // This makes the order of lines matter: a "syndic:" line ahead of the first "qsy:" line that
    // loads has no effect, and the dictionary goes to the analyser held at that moment.
    if (router->analyser == nullptr)
        return;
    syndic *dic = load_syndic(line.c_str() + from);
    if (dic == nullptr)
        return;
    set_syndic_qsy(router->analyser, dic);   // the analyser's use is the only one
}

void apply_line(tis_router *router, const std::string &line)
{
    size_t rest = 0;
    if (starts_with(line, "qsy:", &rest))
        apply_qsy_line(router, line, rest);
    else if (starts_with(line, "syndic:", &rest))
        apply_syndic_line(router, line, rest);
}

}  // namespace

tis_router *init_tis_router()
{
    // The values go in by position, so they must follow the field order of tis_router: use_count,
    // owner, analyser, debug, mapping.
    return new (std::nothrow) tis_router{0, 0, nullptr, 0, nullptr};
}

tis_router *load_config_tis_router(const char *path)
{
    FILE *file = path != nullptr ? std::fopen(path, "rb") : nullptr;
    if (file == nullptr) {
        QV_RAISE_AT(kModule, __LINE__, "load_config_tis_router", "%s: cannot open file\n",
                    path != nullptr ? path : "(null)");
        return nullptr;
    }
    tis_router *router = init_tis_router();
    if (router == nullptr) {
        std::fclose(file);
        return nullptr;
    }
    try {
        std::string line;
        int c = 0;
        // The end of the file is handled like a line feed, so a last line without one is still
        // applied; the loop test comes after that work for this reason.
        do {
            c = std::fgetc(file);
            if (c != EOF && c != '\n') {
                line.push_back(static_cast<char>(c));
                continue;
            }
            // The file is opened in binary mode, so the carriage return of a CR LF line end
            // arrives here and would otherwise become part of a name or path.
            while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
                line.pop_back();
            if (!line.empty())
                apply_line(router, line);
            line.clear();
        } while (c != EOF);
    } catch (const std::bad_alloc &) {
        std::fclose(file);
        // The router's own tag is passed so that the owner test lets the release through; whatever
        // earlier lines loaded goes with it.
        rm_tis_router(router, router->owner);
        return nullptr;
    }
    std::fclose(file);
    return router;
}

void rm_tis_router(tis_router *router, int32_t owner)
{
    if (router == nullptr || router->owner != owner)
        return;
    // Counts 0 and 1 both mean a single holder. From 2, the first release lowers the count to 1
    // and the second frees the router, so the parts are released once, with the last holder.
    if (router->use_count >= 2) {
        --router->use_count;
        return;
    }
    rm_qsy(router->analyser, owner);
    rm_tqd(router->mapping, owner);
    delete router;
}

tqd *set_tqd_tis_router(tis_router *router, const char *path)
{
    if (router == nullptr)
        return nullptr;
    // A configuration (its name ends in ".conf") is compiled on loading, so a mapping can be
    // used without a separate build step; anything else is a compiled file.
    const std::string_view name = path != nullptr ? path : "";
    // The size test asks for at least one character before the ending, so a path that is just
    // ".conf" is taken as a compiled file.
    const bool config = name.size() > 5 && name.substr(name.size() - 5) == ".conf";
    tqd *loaded = config ? load_from_config_tqd(path) : load_tqd(path);
    // One use for the router and one for the caller, who may release its own: a fresh
    // record counts 0 or 1 for its single holder.
    while (loaded != nullptr && loaded->count < 2)
        add_use_tqd(loaded);
    // The former mapping goes even when the load failed, which leaves the router without one. The
    // uses added above keep the new record alive when one of its two holders lets go.
    rm_tqd(router->mapping, router->owner);
    router->mapping = loaded;
    return loaded;
}

lei *get_tqd_question_lei_tis_router(const tis_router *router)
{
    // The pointer is lent without adding a use, so it must not be released by the caller or kept
    // beyond the mapping.
    return router != nullptr && router->mapping != nullptr ? router->mapping->question_lei : nullptr;
}

void set_allow_inexact_matches_tis_router(int32_t allow)
{
    allow_inexact_matches.store(allow, std::memory_order_relaxed);
}

int32_t get_allow_inexact_matches_tis_router()
{
    return allow_inexact_matches.load(std::memory_order_relaxed);
}

tis_engine *init_tis_engine()
{
    // The braces zero every field. The clean-up below needs that: use_count is 0, so the engine is
    // freed at once, and owner is 0, matching the tag passed.
    tis_engine *engine = new (std::nothrow) tis_engine{};
    if (engine == nullptr)
        return nullptr;
    engine->passage = init_tcx_engine();
    engine->analysis = init_qsy_result();
    engine->analyser = init_qsy_engine();
    engine->actions = init_tis_action_set();
    engine->scratch_action = init_tis_action();
    engine->mapping = init_tqd_engine();
    // All parts are requested first and tested together, so a single release path covers whichever
    // of them are missing.
    if (engine->passage == nullptr || engine->analysis == nullptr || engine->analyser == nullptr || engine->actions == nullptr ||
        engine->scratch_action == nullptr || engine->mapping == nullptr) {
        rm_tis_engine(engine, 0);
        return nullptr;
    }
    return engine;
}

void rm_tis_engine(tis_engine *engine, int32_t owner)
{
    if (engine == nullptr || engine->owner != owner)
        return;
    if (engine->use_count >= 2) {
        --engine->use_count;
        return;
    }
    // Parts are released with the engine's own tag, already checked above, and before the record
    // that points to them is deleted.
    rm_tcx_engine(engine->passage, owner);
    rm_qsy_result(engine->analysis, owner);
    rm_qsy_engine(engine->analyser, owner);
    rm_tis_action(engine->scratch_action, owner);
    rm_tis_action_set(engine->actions, owner);
    rm_tqd_engine(engine->mapping, owner);
    delete engine;
}

int is_known_concept_tis_router(const tis_router *router, const char *name)
{
    if (router == nullptr || router->mapping == nullptr || router->mapping->concept_names == nullptr)
        return 0;
    // The name is looked up as given, so the caller must pass it with its trailing "_", for
    // instance as mark_concept_tis_router writes it.
    return get_info_hash_string(name, router->mapping->concept_names) != QV_NONE ? 1 : 0;
}

int mark_concept_tis_router(std::string *out, const std::string &word)
{
    bool letters_only = true;
    // Only the ASCII capitals pass: "City", "V8" and "CITY_" are left as they are, so marking a
    // word twice does not add a second "_".
    for (const char c : word)
        if (c < 'A' || c > 'Z') {
            letters_only = false;
            break;
        }
    *out = word;
    if (letters_only)
        out->push_back('_');
    return 1;
}
