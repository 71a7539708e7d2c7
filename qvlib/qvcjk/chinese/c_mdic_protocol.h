// c_mdic_protocol: the stand-alone Chinese dictionary file (int32 32120324, then the c_mdic
// body) and the two loaders that give a Chinese Unicode tokenizer's dictionary its
// frequency automaton or its English tokenizer from files.
#pragma once

#include <cstdint>

struct c_mdic;
struct u_tokenizer_o;

// A new dictionary from the file at path. Null after "Unable to open %s." or "Incorrect
// file type in %s." (code 0, with the path), or after the body reader's error.
c_mdic *load_c_mdic(const char *path);
// Writes int32 32120324 and the body to path; 1, or 0 after "Unable to open %s." or a
// write error (the partial file is then removed).
int save_c_mdic(const char *path, const c_mdic *dic);

// Both act only on a tokenizer whose kind tag is 32120324 and whose object is not null:
// the Chinese dictionary kinds are the only kinds that hold that tag with an object, and
// their object is a c_mdic (an empty shell of that tag holds none). Attaching is
// done before the tokenizer is shared.
// Loads an fso file (load_fsobject) and attaches it as frequency automaton; 1, or 0 when
// nothing happened (another kind, a null path, a file that cannot be read: the reader's
// errors are kept from the handler).
int load_speed_f_cmdic(u_tokenizer_o *utkzo, const char *path);
// Loads a tokenizer file (load_tokenizer_o) and, when that succeeds, makes it the English
// tokenizer in place of the current one (which is released); 1, or 0 as above, after the
// loader's error for a file that cannot be read.
int load_ascii_tok_cmdic(u_tokenizer_o *utkzo, const char *path);
