// Chinese synonyms and written forms: the six lists, their file, the build from text lists
// and the look-up with its conversion steps.
#include "qvcjk/chinese/chinese_synonym.h"

#include "qvcl/classifier.h"
#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/d_ustring.h"
#include "qvstd/file_cookies.h"
#include "qvstd/pup_exception.h"
#include "qvuni/utf_convert.h"
#include "zade/dt_engine.h"

namespace {

constexpr char kModule[] = "qvcjk/chinese/chinese_synonym";
constexpr int32_t kPresent = 1;
constexpr int32_t kAbsent = 0;

// A string lent by the pools, or the caller's own when it has none.
template <typename T, auto Lend, auto Return, auto Make, auto Free, auto Clear>
class scratch {
  public:
    // The choice made here must match the one in the destructor: a string from the pools goes back
    // to them, one made here with an initial size of 100 is freed.
    explicit scratch(dt_engine *pools) : pools_(pools), s_(pools != nullptr ? Lend(pools) : Make(100))
    {
        // Emptied before use because the character-by-character conversion appends to its string
        // and relies on starting from nothing.
        if (s_ != nullptr)
            Clear(s_);
    }
    ~scratch()
    {
        if (s_ == nullptr)
            return;
        if (pools_ != nullptr)
            Return(pools_, s_);
        else
            Free(s_);
    }
    // A copy would hold the same string and hand it back twice.
    scratch(const scratch &) = delete;
    scratch &operator=(const scratch &) = delete;
    T *get() const { return s_; }

  private:
    dt_engine *pools_;
    T *s_;
};

using scratch_string =
    scratch<d_string, get_ds_dt_engine, release_ds_dt_engine, init_d_string, free_d_string, clear_d_string>;
using scratch_ustring =
    scratch<d_ustring, get_us_dt_engine, release_us_dt_engine, init_d_ustring, free_d_ustring, clear_d_ustring>;

// Every byte of a multi-byte UTF-8 character is 0x80 or above, so one such byte settles the
// answer. The cast matters where char is signed: those bytes would otherwise be negative and pass
// the test. An empty word counts as ASCII.
bool is_ascii(const char *word)
{
    for (const char *p = word; *p != '\0'; p++)
        if (static_cast<unsigned char>(*p) >= 0x80)
            return false;
    return true;
}

bool class_is_empty(const chinese_synonym_result *result, int32_t internal_class)
{
    return get_nb_of_class_chinese_synonym_result(result, internal_class) == 0;
}

// A converted form goes where the input class calls for it: the traditional form of a
// simplified word to class 2, or to class 3 when class 2 is not wanted; the simplified form
// of a traditional word to class 1.
void add_converted(chinese_synonym_result *result, const char *converted, const chinese_synonym_context *context)
{
    const int32_t input = context->input_class;
    if (input == CHINESE_SYNONYM_SIMPLIFIED) {
        if (class_is_empty(result, CHINESE_SYNONYM_TRADITIONAL))
            add_synonym_chinese_synonym_result(result, converted, CHINESE_SYNONYM_TRADITIONAL, context);
        // Class 2 is tested again after the attempt above: if it is still empty, that add stored
        // nothing and the form goes to class 3 instead. When class 2 was already filled on entry,
        // neither add runs.
        if (class_is_empty(result, CHINESE_SYNONYM_TRADITIONAL_OTHER) &&
            class_is_empty(result, CHINESE_SYNONYM_TRADITIONAL))
            add_synonym_chinese_synonym_result(result, converted, CHINESE_SYNONYM_TRADITIONAL_OTHER, context);
    } else if (input == CHINESE_SYNONYM_TRADITIONAL || input == CHINESE_SYNONYM_TRADITIONAL_OTHER) {
        if (class_is_empty(result, CHINESE_SYNONYM_SIMPLIFIED))
            add_synonym_chinese_synonym_result(result, converted, CHINESE_SYNONYM_SIMPLIFIED, context);
    }
}

// The decimal class after an item's ':'; digits past the range keep the largest value, so
// a forged number cannot overflow.
int32_t parse_class(const char *text, const char *end)
{
    bool negative = false;
    if (text < end && (*text == '-' || *text == '+'))
        negative = *text++ == '-';
    int64_t value = 0;
    // Once value reaches the limit, further digits are read but no longer added. The largest value
    // before a step is INT32_MAX - 1, so a step stays near 21 billion, well inside int64_t. For
    // "99999999999" the sum stops at 9999999999 and is then cut to 2147483647.
    for (; text < end && *text >= '0' && *text <= '9'; text++)
        if (value < INT32_MAX)
            value = value * 10 + (*text - '0');
    if (value > INT32_MAX)
        value = INT32_MAX;
    // The magnitude is at most INT32_MAX, so the negated value fits as well; the lowest result is
    // -2147483647.
    return static_cast<int32_t>(negative ? -value : value);
}

// One conversion step: the customer list whole-word, then the list whole-word, then the
// list character by character.
void convert_with(chinese_synonym_result *result, const char *word, const classifier *customer, const classifier *list,
                  chinese_synonym_context *context)
{
    if (simplified_to_traditional_chinese_synonym(result, word, customer, context->engine, context->pools, context))
        return;
    if (simplified_to_traditional_chinese_synonym(result, word, list, context->engine, context->pools, context))
        return;
    fallback_simplified_to_traditional_chinese_synonym(result, word, list, context->engine, context->pools, context);
}

}  // namespace

// The zeroed record is a valid empty object: all lists null, count 0 and owner 0. That is why this
// file releases its own objects with owner 0.
chinese_synonym *init_chinese_synonym()
{
    return static_cast<chinese_synonym *>(qv_alloc0(sizeof(chinese_synonym)));
}

void rm_chinese_synonym(chinese_synonym *synonym, int32_t owner)
{
    if (synonym == nullptr || synonym->owner != owner)
        return;
    // A fresh object has count 0, so both 0 and 1 lead to the release below; only a count of 2 or
    // more is lowered.
    if (synonym->count > 1) {
        synonym->count--;
        return;
    }
    for (classifier *list : synonym->lists)
        rm_classifier(list, 0);
    qv_free(synonym);
}

// ------------------------------------------------------------------------------ files

int write_chinese_synonym(FILE *file, const chinese_synonym *synonym)
{
    int ok = qv_write_int32_t(file, CHINESE_SYNONYM_VERSION);
    // The array order is the file order, so the enum values of the lists are part of the format.
    // Each absent list still writes its flag, which keeps the later ones in place for the reader.
    for (const classifier *list : synonym->lists) {
        if (!ok)
            break;
        ok = qv_write_int32_t(file, list != nullptr ? kPresent : kAbsent) &&
             (list == nullptr || write_classifier(file, list));
    }
    return ok;
}

int save_chinese_synonym(const char *path, const chinese_synonym *synonym)
{
    FILE *file = fopen(path, "wb");
    if (file == nullptr)
        return 0;
    // The close result counts as well, since buffered data may reach the disk only then and a full
    // disk may show up no earlier.
    int ok = write_chinese_synonym(file, synonym);
    // The lists may leave cookies on the stream: closed through their registry.
    if (p_fclose(file) != 0)
        ok = 0;
    if (!ok)
        remove(path);   // a cut file would load as a damaged one
    return ok;
}

chinese_synonym *read_chinese_synonym_v1(FILE *file)
{
    chinese_synonym *synonym = init_chinese_synonym();
    if (synonym == nullptr)
        return nullptr;
    // Taken by reference so that each list belongs to the object as soon as it is read; a failure
    // further on then releases the earlier ones through rm_chinese_synonym.
    for (classifier *&list : synonym->lists) {
        int32_t flag = 0;
        if (!qv_try_read_int32_t(file, &flag)) {
            pup_throw_exception_format(QV_ERR_ERROR, kModule, __LINE__, "read_chinese_synonym_v1",
                                       "Truncated Chinese synonym file\n");
            rm_chinese_synonym(synonym, 0);
            return nullptr;
        }
        // No list data follows such a flag, so the next read is the next flag; the slot keeps the
        // null from init.
        if (flag != kPresent)
            continue;
        if ((list = read_classifier(file)) == nullptr) {
            rm_chinese_synonym(synonym, 0);
            return nullptr;
        }
    }
    return synonym;
}

chinese_synonym *read_chinese_synonym(FILE *file)
{
    int32_t version = 0;
    // A file too short to hold the version gets the same message as one with another version. On
    // success the stream stands at the first presence flag, where the v1 reader starts.
    if (!qv_try_read_int32_t(file, &version) || version != CHINESE_SYNONYM_VERSION) {
        pup_throw_exception_format(QV_ERR_ERROR, kModule, __LINE__, "read_chinese_synonym", "Unknown version\n");
        return nullptr;
    }
    return read_chinese_synonym_v1(file);
}

chinese_synonym *load_chinese_synonym(const char *path)
{
    FILE *file = fopen(path, "rb");
    if (file == nullptr) {
        pup_throw_exception_format(QV_ERR_ERROR, kModule, __LINE__, "load_chinese_synonym", "Cannot open %s.\n",
                                   path);
        return nullptr;
    }
    chinese_synonym *synonym = read_chinese_synonym(file);
    p_fclose(file);
    return synonym;
}

// All the work is done on an object in memory, and output is not touched until every given source
// has built.
int build_chinese_synonym(const char *output, const char *existing, const char *synonyms,
                          const char *from_simplified, const char *from_traditional)
{
    chinese_synonym *synonym = existing != nullptr ? load_chinese_synonym(existing) : init_chinese_synonym();
    if (synonym == nullptr)
        return 0;
    const bool customer = existing != nullptr;
    // Pairs each source file with its slot. The synonyms file, for example, goes to slot 0 without
    // existing and to slot 1 with it, leaving the loaded general list in slot 0 as it was.
    const struct {
        const char *path;
        chinese_synonym_list list;
    } sources[] = {
        {synonyms, customer ? CHINESE_SYNONYM_CUSTOMER_LIST : CHINESE_SYNONYM_LIST},
        {from_simplified, customer ? CHINESE_SYNONYM_CUSTOMER_FROM_SIMPLIFIED : CHINESE_SYNONYM_FROM_SIMPLIFIED},
        {from_traditional, customer ? CHINESE_SYNONYM_CUSTOMER_FROM_TRADITIONAL : CHINESE_SYNONYM_FROM_TRADITIONAL},
    };
    int ok = 1;
    for (const auto &source : sources) {
        if (source.path == nullptr)
            continue;
        classifier *list = build_classifier_with_exact_strings(source.path, '/', ',', 1);
        if (list == nullptr) {
            ok = 0;   // reported by the builder; a half-built object is not saved
            break;
        }
        // The former list is given up only after its replacement has built. The slot then owns the
        // new list, and the rm_chinese_synonym at the end frees it with the others.
        rm_classifier(synonym->lists[source.list], 0);
        synonym->lists[source.list] = list;
    }
    ok = ok && save_chinese_synonym(output, synonym);
    rm_chinese_synonym(synonym, 0);
    return ok;
}

// ------------------------------------------------------------------------------ look-up

int simplified_to_traditional_chinese_synonym(chinese_synonym_result *result, const char *word, const classifier *list,
                                              classifier_engine *engine, dt_engine *pools,
                                              const chinese_synonym_context *context)
{
    if (list == nullptr || word == nullptr)
        return 0;
    scratch_string converted(pools);
    // A word that is not listed and a lack of memory both give 0, and the caller moves on to its
    // next step in either case.
    if (converted.get() == nullptr ||
        !lookup_string_entry_classifier(converted.get(), word, '/', list, engine))
        return 0;
    add_converted(result, get_buff_d_string(converted.get()), context);
    return 1;
}

int fallback_simplified_to_traditional_chinese_synonym(chinese_synonym_result *result, const char *word,
                                                       const classifier *list, classifier_engine *engine,
                                                       dt_engine *pools, const chinese_synonym_context *context)
{
    // An absent list lists no character: every one is copied, as an unlisted one is.
    if (word == nullptr)
        return 0;
    scratch_ustring units(pools);
    scratch_string converted(pools);
    scratch_string info(pools);
    if (units.get() == nullptr || converted.get() == nullptr || info.get() == nullptr ||
        utf8_to_ucs2_d_ustring(units.get(), word) == nullptr)
        return 0;
    const uint16_t *unit = get_buff_d_ustring(units.get());
    const uint32_t count = last_c_d_ustring(units.get());
    // Goes by UCS-2 unit, one look-up each. For a three-character word whose second character
    // alone is listed, the outcome is the first character, the listed form of the second, then the
    // third, joined into one string.
    for (uint32_t i = 0; i < count; i++) {
        // One UCS-2 unit takes at most three bytes in UTF-8, U+4E2D for instance E4 B8 AD, and the
        // fourth stays zero as the terminator. Declared inside the loop so that a shorter
        // character leaves no bytes of a longer one behind.
        char character[4] = {};
        uni2utf8(character, unit[i]);
        const bool listed =
            list != nullptr && lookup_string_entry_classifier(info.get(), character, '/', list, engine);
        // Points into info or character, both reused in the next turn, so the text is appended at
        // once.
        const char *form = listed ? get_buff_d_string(info.get()) : character;
        if (!fast_strcat_d_string(converted.get(), form))
            return 0;
    }
    add_converted(result, get_buff_d_string(converted.get()), context);
    return 1;
}

int normalization_chinese_synonym(chinese_synonym_result *result, const char *word, const classifier *list,
                                  classifier_engine *engine, dt_engine *pools, const chinese_synonym_context *context)
{
    if (list == nullptr || word == nullptr)
        return 0;
    scratch_string info(pools);
    scratch_string text(pools);
    if (info.get() == nullptr || text.get() == nullptr ||
        !lookup_string_entry_classifier(info.get(), word, '/', list, engine))
        return 0;
    const char *item = get_buff_d_string(info.get());
    const char *const end = item + last_c_d_string(info.get());
    // Takes one "synonym:class" item per turn. From "ab:1;c:2" the first turn adds "ab" with class
    // 1 and moves past the ';', the second adds "c" with class 2 and returns 1 because it ends at
    // the end of the info.
    while (item < end) {
        const char *item_end = item;
        while (item_end < end && *item_end != ';')
            item_end++;
        // The class follows the last ':', so a synonym may itself hold one. An item without
        // one, the empty items of ";;" or a final ';' included, voids the whole entry.
        const char *colon = item_end;
        // Stops with colon just after the last ':', or at item when there is none. For "a:b:2" it
        // points at the "2", so the synonym is the 3 bytes "a:b" and the class text is "2".
        while (colon > item && colon[-1] != ':')
            colon--;
        // Items before this one are already in the result, hence the clearing: an entry counts as
        // a whole or not at all.
        if (colon == item) {
            clear_chinese_synonym_result(result);
            return 0;
        }
        if (!strncpy_d_string(text.get(), item, static_cast<uint64_t>(colon - 1 - item)))
            return 0;
        add_synonym_chinese_synonym_result(result, get_buff_d_string(text.get()), parse_class(colon, item_end),
                                           context);
        // The only successful way out: the last item had its ':' and no ';' after it. "a:1;"
        // instead leaves item equal to end, and the loop falls through to the failure below.
        if (item_end == end)
            return 1;
        item = item_end + 1;
    }
    // An empty info, or the empty item after a final ';'.
    clear_chinese_synonym_result(result);
    return 0;
}

uint32_t lookup_chinese_synonym(chinese_synonym_result *result, const char *word, const chinese_synonym *synonym,
                                chinese_synonym_context *context)
{
    // Comes before the argument checks, so a call that returns 0 for a null argument also leaves
    // no answers from an earlier word.
    clear_chinese_synonym_result(result);
    if (word == nullptr || synonym == nullptr || context == nullptr)
        return 0;
    classifier *const *lists = synonym->lists;
    // The general list is consulted only when the customer list gave nothing; the two are not
    // merged. This step has to come first, because the later ones fill only the classes it left
    // empty.
    if (!normalization_chinese_synonym(result, word, lists[CHINESE_SYNONYM_CUSTOMER_LIST], context->engine,
                                       context->pools, context))
        normalization_chinese_synonym(result, word, lists[CHINESE_SYNONYM_LIST], context->engine, context->pools,
                                      context);
    if (is_ascii(word))
        return get_nb_synonyms_chinese_synonym_result(result);

    const int32_t input = context->input_class;
    const bool simplified = input == CHINESE_SYNONYM_SIMPLIFIED;
    const bool traditional = input == CHINESE_SYNONYM_TRADITIONAL || input == CHINESE_SYNONYM_TRADITIONAL_OTHER;
    // The word stands for itself in its own class when no synonym was found there.
    if ((simplified || traditional) && class_is_empty(result, input))
        add_synonym_chinese_synonym_result(result, word, input, context);
    // The simplified and traditional flags exclude each other, so at most one of the two
    // conversions runs. Any other input class gets the synonyms alone.
    if (simplified && (class_is_empty(result, CHINESE_SYNONYM_TRADITIONAL) ||
                       class_is_empty(result, CHINESE_SYNONYM_TRADITIONAL_OTHER)))
        convert_with(result, word, lists[CHINESE_SYNONYM_CUSTOMER_FROM_SIMPLIFIED],
                     lists[CHINESE_SYNONYM_FROM_SIMPLIFIED], context);
    if (traditional && class_is_empty(result, CHINESE_SYNONYM_SIMPLIFIED))
        convert_with(result, word, lists[CHINESE_SYNONYM_CUSTOMER_FROM_TRADITIONAL],
                     lists[CHINESE_SYNONYM_FROM_TRADITIONAL], context);
    return get_nb_synonyms_chinese_synonym_result(result);
}
