// Document filters, entry points only: extraction is not built yet and reports failure.
#include "qvfilter/doc_filters.h"

#include <cstring>

#include "qvstd/d_string.h"

int convert_to_text_npdf_filter(d_string *out, void *, const char *, uint64_t)
{
    if (out != nullptr)
        clear_d_string(out);
    return 0;
}

int convert_to_text_rtf_filter(d_string *out, const char *, uint64_t)
{
    if (out != nullptr)
        clear_d_string(out);
    return 0;
}

int is_ole2_document(const char *content, uint64_t length)
{
    static const unsigned char signature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    return content != nullptr && length >= sizeof signature && std::memcmp(content, signature, sizeof signature) == 0;
}

int recognize_content_as_msword(const char *, uint64_t)
{
    // The Word 6 signature places belong to the Word reader; until it exists no content is
    // taken for Word 6 (OLE2 files still reach the extractor through is_ole2_document).
    return 0;
}

int extract_texts_msword_filter(d_string *const parts[MSWORD_PART_COUNT], const char *, uint64_t)
{
    for (int i = 0; i < MSWORD_PART_COUNT; i++)
        if (parts[i] != nullptr)
            clear_d_string(parts[i]);
    return 0;
}
