// The word bytes of the legacy engine's default tokenizers: ASCII letters and digits and 51
// ISO 8859-1 letters (ç ñ Ñ Á À Â Ä á à â ä ã É È Ê Ë é è ê ë Í Ì Î Ï î í ì ï Ó Ò Ô Ö ó ò ô
// ö õ ø Ú Ù Û Ü ú ù û ü ý ÿ ß å æ), with "_" for the collections' tokenizers and without it
// for word pairs and the index's fallback tokenizer. Stored indexes and tests rely on the
// exact class.
#pragma once

struct tokenizer_o;

// "[_A-Za-z0-9" (underscore non-zero) or "[A-Za-z0-9", the 51 letters, "]". Static text.
const char *latin1_word_class(int underscore);

// A new character-set tokenizer over that class (no use taken), or null when memory ran out
// (nothing left behind).
tokenizer_o *init_latin1_word_tokenizer_o(int underscore);
