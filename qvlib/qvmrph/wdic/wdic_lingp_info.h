// wdic_lingp_info: the word dictionary and the lexical-syntax automaton named by the
// linguistic settings, read from their files.
#pragma once

struct fso;
struct lingp_info;
struct wdic;

// The wdic of the file the wdic setting names (header 1, 779342, then the record). Null after
// "No automaton dictionary specified.", "I can't open the dictionary file %s.",
// "Unknown dictionary file type in %s." or the reader's error (code 0).
wdic *read_wdic_lingp_info(const lingp_info *settings);
// The automaton of the file the lex_syntax setting names (header type 543). Null after
// "No lex_syntax automaton specified.", "I can't open %s", "Unknown automaton file type in %s"
// or the reader's error (code 0).
fso *read_lex_syntax_lingp_info(const lingp_info *settings);
