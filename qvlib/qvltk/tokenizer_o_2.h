// tokenizer_o_2: tokenizers named by a setting rather than a file. The TKIZE_TYPE setting
// of the linguistic settings selects a character-set tokenizer (over a class, a character
// file, a list file or a list of separators), a grammar tokenizer, the Russian lexer
// tokenizer, a tokenizer file, or the default word tokenizer over "[A-Za-z0-9]"; regset_to_tokenizer_o builds the one over a class text.
#pragma once

struct lingp_info;
struct tokenizer_o;

// The character-set tokenizer over a class text such as "[A-Za-z0-9]"; null when memory ran out.
tokenizer_o *regset_to_tokenizer_o(const char *class_text);

// The tokenizer TKIZE_TYPE names, tested in this order (a key, any one character, then the
// argument):
//   unset, or exactly "DEFAULT"       the class "[A-Za-z0-9]"
//   CHARSETFILE:path                   a character file
//   CHARSET_UTF8_FILE:path             a UTF-8 character file
//   CHARSET:class                      a class text
//   SEPSET:[separators]                every byte 1-255 but the listed ones (a backslash
//                                      quotes the next character; "]" or the end ends the list)
//   FCHARSET:path                      a list file
//   GRAM:path                          a grammar tokenizer from its configuration; a file
//                                      that does not open gives the default after the
//                                      warning "[%s,%d,%s] error 0.\nI can't open %s.\n"
//   BINARY:path                        a tokenizer file (load_tokenizer_o)
//   LANGUAGE:name                      for Russian (language 15) its lexer tokenizer; for
//                                      any other language null, with no message
//   anything else                      the default
// A new tokenizer, or null after the builder's or loader's error.
tokenizer_o *get_specified_tokenizer_o(const lingp_info *settings);
