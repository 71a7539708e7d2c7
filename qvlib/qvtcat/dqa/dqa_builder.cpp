// dqa_builder: the configuration, the pattern lines and the build. See dqa_builder.h.
#include "qvtcat/dqa/dqa_builder.h"

#include <cstdio>
#include <cstring>
#include <iterator>

#include "qvmemd/mem.h"
#include "qvstd/line_reader.h"
#include "qvstd/pup_exception.h"
#include "qvtcat/dqa/dqa.h"
#include "qvtcat/lei/lei_builder.h"
#include "qvtcat/lei/lei_d.h"
#include "zade/at_val.h"
#include "zade/hash_string.h"
#include "zade/static_hash_string.h"

namespace {

constexpr const char *kModule = "qvtcat/dqa/dqa_builder";
// The configuration reader is given these names, and build_dqa asks for the same two through
// entry. A new setting needs its name here as well as a lookup there.
const char *const kKeys[] = {"LEI", "LEI_TAQA_PATTERNS"};

const char *entry(const dqa_builder *builder, const char *key)
{
    return get_info_value_at_val(key, builder->config);
}

// The pattern file's lines into a new frozen table (count 0). False when the file does not
// open (after its error) or memory ran out.
bool read_patterns(static_hash_string **out, const char *path)
{
    FILE *file = std::fopen(path, "rb");
    if (file == nullptr) {
        QV_RAISE_AT(kModule, __LINE__, "build_dqa", "%s: cannot open file\n", path);
        return false;
    }
    // Lines are gathered in a growing table whose values are texts, then frozen into the form that
    // dqa holds.
    hash_string *table = init_hash_string(DQA_PATTERN_BUCKETS, 1);
    bool ok = table != nullptr;
    line_reader lines(file);
    // Only a lack of memory ends the loop early: a malformed line is reported by
    // add_pattern_line_dqa_builder, which still returns 1.
    while (ok && lines.next())
        ok = add_pattern_line_dqa_builder(table, lines.text()) == 1;
    std::fclose(file);
    *out = ok ? hash_string_to_static_hash_string(table) : nullptr;
    // Runs on success and on failure. The frozen table goes on being used after this, so it must
    // not depend on the growing one.
    free_hash_string(table);
    return *out != nullptr;
}

}  // namespace

dqa_builder *init_dqa_builder()
{
    auto *builder = static_cast<dqa_builder *>(qv_alloc0(sizeof(dqa_builder)));
    if (builder == nullptr)
        return nullptr;
    if ((builder->config = init_at_val()) == nullptr) {
        qv_free(builder);
        return nullptr;
    }
    // This is the builder's own use of the configuration, given back in rm_dqa_builder.
    builder->config->count = 1;
    return builder;
}

void rm_dqa_builder(dqa_builder *builder, int32_t owner)
{
    if (builder == nullptr || builder->owner != owner)
        return;
    // A new builder has count 0, so counts of 0 and 1 both mean the last use.
    if (builder->count >= 2) {
        builder->count--;
        return;
    }
    rm_at_val(builder->config, 0);
    qv_free(builder);
}

dqa_builder *make_from_config_file_dqa_builder(const char *path)
{
    dqa_builder *builder = init_dqa_builder();
    if (builder == nullptr)
        return nullptr;
    if (read_key_lines_lei_builder(builder->config, path, kKeys, std::size(kKeys), kModule, __func__) == 0) {
        rm_dqa_builder(builder, 0);
        return nullptr;
    }
    return builder;
}

int add_pattern_line_dqa_builder(hash_string *table, const char *line)
{
    if (QV_FAILED(table != nullptr && line != nullptr))
        return 1;
    const size_t length = std::strcspn(line, "\r\n");
    if (length == 0)
        return 1;
    const char *colon = static_cast<const char *>(std::memchr(line, ':', length));
    // The search covers length bytes, so a colon past the line end is not found. A colon in first
    // place would give an empty predicate and is refused too.
    if (colon == nullptr || colon == line) {
        QV_RAISE_AT(kModule, __LINE__, __func__, "TAQA_PATTERN line with incorrect syntax:\n\t%.*s\n",
                    static_cast<int>(length), line);
        return 1;
    }
    // Keys are texts: the predicate is copied out to end it at its colon.
    char *predicate = static_cast<char *>(qv_alloc(static_cast<uint64_t>(colon - line) + 1));
    // This size already includes the closing NUL, since the colon is not copied. For "who:a:b" the
    // length is 7 and the colon is at 3: the predicate takes 3 + 1 bytes, the pattern 7 - 3 = 4,
    // and rest is 3 for "a:b".
    char *pattern = static_cast<char *>(qv_alloc(length - static_cast<size_t>(colon - line)));
    bool ok = predicate != nullptr && pattern != nullptr;
    if (ok) {
        std::memcpy(predicate, line, static_cast<size_t>(colon - line));
        predicate[colon - line] = '\0';
        const size_t rest = length - static_cast<size_t>(colon - line) - 1;
        std::memcpy(pattern, colon + 1, rest);
        pattern[rest] = '\0';
        // Both buffers are freed just below, so the table has to keep copies of its own.
        ok = add_string_elt_hash_string(table, predicate, pattern) != HASH_STRING_ADD_FAILED;
    }
    qv_free(predicate);
    qv_free(pattern);
    return ok ? 1 : 0;
}

dqa *build_dqa(const dqa_builder *builder, int, int)
{
    if (QV_FAILED(builder != nullptr))
        return nullptr;
    dqa *object = init_dqa();
    if (object == nullptr)
        return nullptr;
    // A missing entry is no error: its part stays null. Such an object can be written and read
    // back, but analyze_string_dqa answers 0 for it.
    if (const char *path = entry(builder, "LEI")) {
        // An object without the engine it was configured with would answer 0 to every
        // question while its build looked fine.
        if ((object->engine = load_lei(path)) == nullptr) {
            QV_RAISE_AT(kModule, __LINE__, __func__, "%s: cannot load the fact engine\n", path);
            rm_dqa(object, 0);
            return nullptr;
        }
        // Taken before the patterns are read, so that rm_dqa gives the engine back if they fail.
        object->engine->count++;
    }
    if (const char *path = entry(builder, "LEI_TAQA_PATTERNS")) {
        if (!read_patterns(&object->patterns, path)) {
            rm_dqa(object, 0);
            return nullptr;
        }
        object->patterns->count++;
    }
    return object;
}
