// The quoted phrase of the query language: between double quotes, a backslash before each
// byte that would otherwise end the phrase, start an escape or act as an operator in it.
#pragma once

struct d_string;

// 1 for the bytes a quoted phrase takes only behind a backslash: \ " { } * ^.
int is_query_phrase_metachar(int byte);
// Appends text as one quoted phrase: '"', the escaped text, '"'. 1, or 0 when out could not grow.
int append_query_phrase_literal(const char *text, d_string *out);
