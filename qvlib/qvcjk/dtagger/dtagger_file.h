// dtagger_file: the file bodies of the seven dictionary taggers (the union writes the kind word
// in front). Each member's fwrite_/fread_ pair is declared in its own header; this module
// holds their layouts, the type codes under which shared taggers are registered as file
// cookies, and the messages of the readers.
#pragma once

#include <cstdint>

#include "qvcjk/dtagger/ar_tagger.h"
#include "qvcjk/dtagger/arabic_tagger.h"
#include "qvcjk/dtagger/def_tagger.h"
#include "qvcjk/dtagger/korean_tagger.h"
#include "qvcjk/dtagger/thai_tagger.h"

// Type codes of the cookie registry (never stored): a reference read from a damaged stream
// can then never hand a tagger of one member to the other's reader.
constexpr uint32_t KR_TAGGER_COOKIE_TYPE = 0x4b525447;       // "KRTG"
constexpr uint32_t KOREAN_TAGGER_COOKIE_TYPE = 0x4b4f5447;   // "KOTG"

// Body versions each reader accepts; any other gives no tagger and nothing more is read.
constexpr int32_t AR_TAGGER_VERSION = 1;       // ar and fa
constexpr int32_t KR_TAGGER_LAST_VERSION = 3;
constexpr int32_t KOREAN_TAGGER_LAST_VERSION = 3;
constexpr int32_t THAI_TAGGER_VERSION = 1;
