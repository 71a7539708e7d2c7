// ffilter: the frequency filter's life cycle, matching with exception cover, and its record.
#include "qvcl/ffilter.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "qvcl/clmatcher.h"
#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/file_cookies.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_diag.h"

namespace {

// Relaxed access is enough here: the flag guards no other data, so a thread may simply see a
// change a little later.
std::atomic<int> trace_ffilter{0};

// Starting sizes for an engine's lists. The mask also starts at kInfoRoom, but match_ffilter
// adjusts it to each text.
constexpr uint32_t kWordRoom = 1000;
constexpr uint32_t kCharRoom = 10000;
constexpr uint32_t kInfoRoom = 1000;

// Both offsets are inclusive, so 3 and 5 print three bytes. Offsets that are negative, reversed or
// past the text print an empty match instead of reading outside it.
void trace_match(const char *text, size_t length, int32_t first, int32_t last, const char *info)
{
    if (trace_ffilter.load(std::memory_order_relaxed) == 0)
        return;
    const bool inside = first >= 0 && first <= last && static_cast<size_t>(last) < length;
    qv_diag(QV_DIAG_OUTPUT, "TRACE: matched \"%.*s\", INFO=%s\n", inside ? last - first + 1 : 0,
            inside ? text + first : "", info);
}

}  // namespace

// ---------------------------------------------------------------- life cycle

ffilter *build_ffilter(clmatcher *cm)
{
    if (cm == nullptr)
        return nullptr;
    auto *filter = static_cast<ffilter *>(qv_alloc0(sizeof(ffilter)));
    if (filter == nullptr)
        return nullptr;
    filter->matcher = cm;
    // The reference is taken only once the filter exists. On failure the matcher's count is
    // unchanged and the caller still has to release it, as read_ffilter does.
    cm->count++;
    return filter;
}

void rm_ffilter(ffilter *filter, int32_t owner)
{
    if (filter == nullptr || owner != filter->owner)
        return;
    // A count of 0, as made, and a count of 1 both mean the last user, so only 2 and above are
    // merely lowered.
    if (filter->count >= 2) {
        filter->count--;
        return;
    }
    rm_clmatcher(filter->matcher, owner);
    qv_free(filter);
}

ffilter_context *init_ffilter_context()
{
    auto *context = static_cast<ffilter_context *>(qv_alloc0(sizeof(ffilter_context)));
    if (context == nullptr)
        return nullptr;
    context->x_threshold = FFILTER_X_THRESHOLD;
    context->a_threshold = FFILTER_A_THRESHOLD;
    return context;
}

// The A count is compared with >=, so a threshold of 0 or less is met even by a text without A
// phrases.
void set_a_threshold_ffilter_context(ffilter_context *context, int32_t threshold)
{
    if (context != nullptr)
        context->a_threshold = threshold;
}

void rm_ffilter_context(ffilter_context *context, int32_t owner)
{
    if (context == nullptr || owner != context->owner)
        return;
    if (context->count >= 2) {
        context->count--;
        return;
    }
    qv_free(context);
}

ffilter_engine *init_ffilter_engine()
{
    auto *engine = static_cast<ffilter_engine *>(qv_alloc0(sizeof(ffilter_engine)));
    if (engine == nullptr)
        return nullptr;
    engine->word_bounds = init_dl_tab(kWordRoom);
    engine->char_bounds = init_dl_tab(kCharRoom);
    engine->infos = init_d_string(kInfoRoom);
    engine->mask = init_d_string(kInfoRoom);
    if (engine->word_bounds == nullptr || engine->char_bounds == nullptr || engine->infos == nullptr ||
        engine->mask == nullptr) {
        // The zeroed record has count 0 and owner 0, so this call passes both tests and goes
        // straight to the frees, handing over null for the parts that could not be made.
        rm_ffilter_engine(engine, engine->owner);
        return nullptr;
    }
    return engine;
}

void rm_ffilter_engine(ffilter_engine *engine, int32_t owner)
{
    if (engine == nullptr || owner != engine->owner)
        return;
    if (engine->count >= 2) {
        engine->count--;
        return;
    }
    free_dl_tab(engine->word_bounds);
    free_dl_tab(engine->char_bounds);
    free_d_string(engine->infos);
    free_d_string(engine->mask);
    qv_free(engine);
}

void set_trace_ffilter(int flag)
{
    trace_ffilter.store(flag, std::memory_order_relaxed);
}

// ---------------------------------------------------------------- matching

int match_ffilter(const char *text, const ffilter *filter, const ffilter_context *context, ffilter_engine *engine)
{
    if (text == nullptr || filter == nullptr || context == nullptr || engine == nullptr)
        return 0;
    // Fills the engine's three lists in step: match i has its bounds at 2i and 2i + 1 and its info
    // as the i-th string. What the engine held from an earlier text is of no use after this call.
    const uint32_t n =
        match_string_clmatcher(engine->word_bounds, engine->char_bounds, engine->infos, text, 0, filter->matcher);
    const size_t length = strlen(text);

    // The cover mask is indexed by word number: one byte per text byte and one more, or
    // more when a tokenizer numbers its words past that.
    const auto bound = [engine](uint32_t i) { return get_at_dl_tab(engine->word_bounds, i); };
    const auto offset = [engine](uint32_t i) { return get_at_dl_tab(engine->char_bounds, i); };
    uint64_t words = length + 1;
    // The max with 0 keeps a negative last word from turning into a huge unsigned size. A text of
    // 5 bytes starts at 6 mask entries; a match ending at word 9 raises that to 10.
    for (uint32_t i = 0; i < n; i++)
        words = std::max<uint64_t>(words, static_cast<uint64_t>(std::max(0, bound(2 * i + 1))) + 1);
    if (!d_string_adjust_size(engine->mask, words + 1))
        return 0;
    // The buffer is fetched after the size change, and cleared because the engine is reused: marks
    // left from the previous text would suppress matches in this one.
    char *mask = get_buff_d_string(engine->mask);
    memset(mask, 0, words);

    // All exceptions are marked before anything is counted, since an exception listed later may
    // cover a phrase listed earlier.
    clmatcher_info_cursor exceptions(engine->infos);
    for (uint32_t i = 0; i < n; i++) {
        // The cursor has to move once per match, also for those skipped below, or the infos would
        // no longer line up with i.
        const char *info = exceptions.next();
        if (strcmp(info, "E") != 0)
            continue;
        // Both ends are inclusive, and the sizing loop above made room for the last word. The
        // 64-bit counter can step past the largest int32 bound without overflow.
        for (int64_t w = std::max(0, bound(2 * i)); w <= bound(2 * i + 1); w++)
            mask[w] = 1;
        trace_match(text, length, offset(2 * i), offset(2 * i + 1), info);
    }
    uint64_t x = 0, a = 0;
    // A second cursor, because the infos must be read again from the first match.
    clmatcher_info_cursor counted(engine->infos);
    for (uint32_t i = 0; i < n; i++) {
        const char *info = counted.next();
        const int32_t first = bound(2 * i);
        // Only the first word decides. With an exception on words 3 to 5, a phrase on 4 to 8 is
        // dropped, while one on 2 to 4 still counts.
        if (first >= 0 && static_cast<uint64_t>(first) < words && mask[first] != 0)
            continue;   // starts inside an exception phrase (an exception always covers its own start)
        trace_match(text, length, offset(2 * i), offset(2 * i + 1), info);
        if (strcmp(info, "X") == 0)
            x++;
        else if (strcmp(info, "A") == 0)
            a++;
    }
    // The counts are compared as signed values, so a negative threshold is not converted to a
    // large unsigned one. With the defaults one X is enough, and two A phrases without an X are
    // not.
    return static_cast<int64_t>(x) >= context->x_threshold || static_cast<int64_t>(a) >= context->a_threshold;
}

// ---------------------------------------------------------------- files

int write_ffilter(FILE *file, const ffilter *filter)
{
    if (file == nullptr || filter == nullptr || filter->matcher == nullptr)
        return 0;
    // Writes the record alone, without the file header that load_ffilter expects before it. The
    // chain stops at the first failed write, so part of the record may already be in the file.
    return qv_write_int32_t(file, FFILTER_TYPE) && qv_write_int32_t(file, FFILTER_VERSION) &&
           write_clmatcher(file, filter->matcher);
}

ffilter *read_ffilter(FILE *file)
{
    int32_t type = 0, version = 0;
    if (!qv_try_read_int32_t(file, &type) || type != FFILTER_TYPE) {
        QV_RAISE(QV_ERR_ERROR, "%s", "Incorrect file type.");
        return nullptr;
    }
    if (!qv_try_read_int32_t(file, &version) || version != FFILTER_VERSION) {
        QV_RAISE(QV_ERR_ERROR, "%s", "Unknown version.");
        return nullptr;
    }
    clmatcher *cm = read_clmatcher(file);
    if (cm == nullptr)
        return nullptr;
    // build_ffilter adds the filter's reference to the matcher. If it fails, nothing else holds
    // the matcher, so it is released here under its own owner.
    ffilter *filter = build_ffilter(cm);
    if (filter == nullptr)
        rm_clmatcher(cm, cm->owner);
    return filter;
}

ffilter *load_ffilter(const char *path)
{
    FILE *file = path != nullptr ? fopen(path, "rb") : nullptr;
    if (file == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "Unable to open %s.", path != nullptr ? path : "(null)");
        return nullptr;
    }
    ffilter *filter = nullptr;
    // The type is checked twice on this path: here in the file header, then in read_ffilter at the
    // start of the record.
    if (read_file_type(file, nullptr) != FFILTER_TYPE)
        QV_RAISE(QV_ERR_ERROR, "Unknown file type in %s.", path);
    else
        filter = read_ffilter(file);
    p_fclose(file);
    return filter;
}
