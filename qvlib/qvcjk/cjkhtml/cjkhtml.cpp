// The CJK HTML entry: a dispatch on the language code over converters that do nothing.
#include "qvcjk/cjkhtml/cjkhtml.h"

#include "qvstd/pup_exception.h"

// Routes a page by its language code: the Japanese group only raises a warning, the Chinese group
// reaches an empty converter, and other codes fall through. No path reads page or length, so a
// caller must not expect converted text or a result.
void get_unicode_text(const char *page, uint64_t length, int32_t *language)
{
    if (language == nullptr)
        return;
    switch (*language) {
    case 0:
    case 1:
    case 2:
    case 14:
        pup_throw_exception_format(QV_ERR_WARNING, "qvcjk/cjkhtml/cjkhtml", __LINE__, "UNKNOWN_FUNCTION_NAME",
                                   "get_unicode_text(): no call to get_jp_unicode_text()\n");
        break;
    case 4:
    case 5:
        get_ch_unicode_text(page, length, language);
        break;
    default:
        break;
    }
}

void get_jp_unicode_text(const char *, uint64_t, int32_t *) {}

void get_ch_unicode_text(const char *, uint64_t, int32_t *) {}

void get_language_text_from_unicode(const char *, uint64_t, int32_t *) {}
