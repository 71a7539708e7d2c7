// The readers of the built-in languages: lexer specifications and grammar texts compiled
// from the fuzzer's bytes, and stored language repositories. The repository is created once
// per process and kept: every compilation parses with it.
#include <cstdio>
#include <string>

#include "fuzz_support.h"
#include "qvltk/gramtext.h"
#include "qvltk/lexspec.h"
#include "qvltk/parse_repository.h"
#include "qvltk/tlex.h"
#include "qvltk/treg.h"
#include "qvltk/ty.h"
#include "qvstd/file_cookies.h"   // p_fclose

using qv_fuzz::MemFile;

namespace {

void ensure_repository()
{
    qv_fuzz::quiet_errors();
    if (get_parse_repository() == nullptr)
        create_parse_repository();
}

const char kWordLexer[] =
    "[0,/[a-z]+/,\"WORD\",0]\n"
    "[0,/[0-9]+/,\"NUM\",0]\n"
    "[0,/[^a-z0-9 ]/,\"SIGN\",0]\n"
    "[0,/[ \\n]+/,\"__ignore\",0]\n";

}   // namespace

QV_FUZZ_TARGET(lexer_spec)
{
    ensure_repository();
    const std::string text = qv_fuzz::text_of(data, size);
    treg_engine *engine = init_treg_engine();
    tlex *lexer = string_to_tlex_obj(text.c_str(), engine);
    if (lexer != nullptr) {
        // Read the lexer specification itself with what it compiled to.
        tlex_token *token = init_tlex_token();
        tlex_engine *reader = init_tlex_engine();
        // A rule that matches the empty text reads empty tokens for ever: bound the reads.
        size_t reads = 0;
        for (int more = first_token_tlex(token, text.c_str(), lexer, reader); more == 1 && reads <= text.size();
             reads++)
            more = next_token_tlex(token, lexer, reader);
        rm_tlex_engine(reader, 0);
        rm_tlex_token(token, 0);
        rm_tlex(lexer, 0);
    }
    rm_treg_engine(engine, 0);
    return 0;
}

QV_FUZZ_SEEDS(lexer_spec)
{
    sink.add(kWordLexer);
    sink.add("comment [0,\"if\",\"IF\",0]\n[0 , /[a-z]+/ , \"W\" , 2]\n[2,\"a\\\"b\",\"Q\",0]\n");
}

QV_FUZZ_TARGET(grammar_text)
{
    ensure_repository();
    const std::string text = qv_fuzz::text_of(data, size);
    treg_engine *engine = init_treg_engine();
    tlex *lexer = string_to_tlex_obj(kWordLexer, engine);
    ty *grammar = string_to_ty_obj(text.c_str(), lexer, engine);
    if (grammar != nullptr) {
        ty_engine *parser = init_ty_engine();
        parse_str_ty(nullptr, "ab 12 + cd", grammar, parser);
        rm_ty_engine(parser, 0);
        rm_ty(grammar, 0);
    }
    rm_tlex(lexer, 0);
    rm_treg_engine(engine, 0);
    return 0;
}

QV_FUZZ_SEEDS(grammar_text)
{
    sink.add("#ROOT ::= list\nlist ::= item\nlist ::= item list {more}\nitem ::= WORD\nitem ::= NUM SIGN {n}\n");
    sink.add("#ROOT ::= e\ne ::= e SIGN t {op}\ne ::= t\nt ::= NUM {num}\nt ::= WORD");
}

QV_FUZZ_TARGET(parse_repository)
{
    ensure_repository();
    MemFile in(data, size);
    if (in.get() == nullptr)
        return 0;
    rm_parse_repository(read_parse_repository(in.get()), 0);
    return 0;
}

QV_FUZZ_SEEDS(parse_repository)
{
    ensure_repository();
    FILE *file = tmpfile();
    if (file == nullptr)
        return;
    if (write_parse_repository(file, get_parse_repository()) == 1) {
        std::string bytes;
        rewind(file);
        char chunk[4096];
        for (size_t n; (n = fread(chunk, 1, sizeof chunk, file)) > 0;)
            bytes.append(chunk, n);
        sink.add(bytes);
    }
    p_fclose(file);
}
