// cjkhtml: the entry of the HTML-to-Unicode conversion of CJK pages. The entry only
// dispatches on the page's language code; the converters behind it are placeholders kept
// for the hosts that call them, and convert nothing.
#pragma once

#include <cstdint>

// Dispatch on *language: 0, 1, 2 and 14 warn (code 1) that the Japanese converter is not
// called; 4 and 5 go to get_ch_unicode_text; any other code does nothing. *language is
// never changed. Null passes.
void get_unicode_text(const char *page, uint64_t length, int32_t *language);

// The converters: they do nothing.
void get_jp_unicode_text(const char *page, uint64_t length, int32_t *language);
void get_ch_unicode_text(const char *page, uint64_t length, int32_t *language);
void get_language_text_from_unicode(const char *page, uint64_t length, int32_t *language);
