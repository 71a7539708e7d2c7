// pli_grammar_text: the rule-script language as the toolkit's lexer and grammar texts.
// See pli_repository.h.
#include "qvkowa/pli/pli_repository.h"

namespace {

// Keywords come before the identifier pattern and a longer operator before its prefix:
// between matches of one length the toolkit takes the earlier rule. Strings have no
// escapes: state 1 reads up to the next double quote.
const char kLexerText[] =
    "[0,\"return\",\"RETURN\",0]\n"
    "[0,\"void\",\"VOID\",0]\n"
    "[0,\"null\",\"NULL\",0]\n"
    "[0,\"import\",\"IMPORT\",0]\n"
    "[0,\"as\",\"AS\",0]\n"
    "[0,\"class\",\"CLASS\",0]\n"
    "[0,\"self\",\"SELF\",0]\n"
    "[0,\"new\",\"NEW\",0]\n"
    "[0,\"delete\",\"DELETE\",0]\n"
    "[0,\"kx_pred\",\"PRED\",0]\n"
    "[0,\"kx_fact\",\"FACT\",0]\n"
    "[0,\"trigger\",\"TRIGGER\",0]\n"
    "[0,\"if\",\"IF\",0]\n"
    "[0,\"else\",\"ELSE\",0]\n"
    "[0,\"while\",\"WHILE\",0]\n"
    "[0,\"break\",\"BREAK\",0]\n"
    "[0,\"switch\",\"SWITCH\",0]\n"
    "[0,\"case\",\"CASE\",0]\n"
    "[0,\"default\",\"DEFAULT\",0]\n"
    "[0,\"for\",\"FOR\",0]\n"
    "[0,\"try\",\"TRY\",0]\n"
    "[0,\"except\",\"EXCEPT\",0]\n"
    "[0,\"throw\",\"THROW\",0]\n"
    "[0,/[A-Za-z_][A-Za-z_0-9]*/,\"IDENTIFIER\",0]\n"
    "[0,\"?var\",\"INTERPRETER_VAR\",0]\n"
    "[0,/[0-9]+/,\"INTEGER\",0]\n"
    "[0,\"(\",\"OPEN_PARENTH\",0]\n"
    "[0,\")\",\"CLOSE_PARENTH\",0]\n"
    "[0,\"{\",\"OPEN_CURB\",0]\n"
    "[0,\"}\",\"CLOSE_CURB\",0]\n"
    "[0,/[ \t\\n]+/,\"__ignore\",0]\n"
    "[0,\",\",\"COMMA\",0]\n"
    "[0,\";\",\"SMCOLUMN\",0]\n"
    "[0,\":\",\"COLUMN\",0]\n"
    "[0,\"[\",\"OPEN_SQUARE_BRACKET\",0]\n"
    "[0,\"]\",\"CLOSE_SQUARE_BRACKET\",0]\n"
    "[0,\"==\",\"EQUAL\",0]\n"
    "[0,\"!=\",\"NOT_EQUAL\",0]\n"
    "[0,\"<<\",\"SHIFT_LEFT\",0]\n"
    "[0,\">>\",\"SHIFT_RIGHT\",0]\n"
    "[0,\"<=\",\"SMALLER_EQUAL\",0]\n"
    "[0,\">=\",\"LARGER_EQUAL\",0]\n"
    "[0,\"+=\",\"PLUS_ASSIGN\",0]\n"
    "[0,\"-=\",\"MINUS_ASSIGN\",0]\n"
    "[0,\"*=\",\"MULTIPLY_ASSIGN\",0]\n"
    "[0,\"/=\",\"DIVIDE_ASSIGN\",0]\n"
    "[0,\"%=\",\"MOD_ASSIGN\",0]\n"
    "[0,\"&&=\",\"AND_ASSIGN\",0]\n"
    "[0,\"||=\",\"OR_ASSIGN\",0]\n"
    "[0,\"=\",\"EQUAL_ASSIGN\",0]\n"
    "[0,\"++\",\"INCREMENT\",0]\n"
    "[0,\"--\",\"DECREMENT\",0]\n"
    "[0,\"+\",\"PLUS\",0]\n"
    "[0,\"-\",\"MINUS\",0]\n"
    "[0,\"*\",\"MULTIPLY\",0]\n"
    "[0,\"/\",\"DIVIDE\",0]\n"
    "[0,\"%\",\"MOD\",0]\n"
    "[0,\"<\",\"SMALLER_THAN\",0]\n"
    "[0,\">\",\"LARGER_THAN\",0]\n"
    "[0,\"&&\",\"LOGICAL_AND\",0]\n"
    "[0,\"||\",\"LOGICAL_OR\",0]\n"
    "[0,\"!\",\"LOGICAL_NOT\",0]\n"
    "[0,\"~\",\"BITWISE_COMP\",0]\n"
    "[0,\"&\",\"BITWISE_AND\",0]\n"
    "[0,\"|\",\"BITWISE_OR\",0]\n"
    "[0,\"^\",\"BITWISE_XOR\",0]\n"
    "[0,\"?\",\"QUEST_MARK\",0]\n"
    "[0,\".\",\"POINT_MARK\",0]\n"
    "[0,\"\\\"\",\"__ignore\",1]\n"
    "[1,/[^\"]+/,\"QUOTED_STRING\",2]\n"
    "[2,\"\\\"\",\"__ignore\",0]\n";

// The statement lists come in three flavours: top level (no break, no return), loop bodies
// (break) and function bodies (return, and no bare nested block). A loop statement is a
// top-level one spelt out without its "if": were an "if" in a loop readable both ways, the
// parser (shift first, then the lower rule) would settle its block as a top-level list at
// the second statement, and a later "else { break; }" would no longer parse.
const char kGrammarText[] = R"GRAM(#ROOT ::= pli_statement
pli_statement ::= f_statement_lst {pli_statement_tty}
pli_statement ::= function_definition
f_statement_lst ::= f_statement
f_statement_lst ::= f_statement f_statement_lst {f_statement_lst_tty}
f_statement ::= expression SMCOLUMN {f_statement_tty}
f_statement ::= variable_declaration {f_statement_2_tty}
f_statement ::= statement_block
f_statement ::= compound_statement
statement_block ::= OPEN_CURB f_statement_lst CLOSE_CURB {statement_block_tty}
statement_block ::= OPEN_CURB CLOSE_CURB {empty_statement_block_tty}
compound_statement ::= conditional_statement
compound_statement ::= while_statement
compound_statement ::= for_statement
conditional_statement ::= if_statement_header statement_block if_statement_suffix {if_else_statement_tty}
conditional_statement ::= if_statement_header statement_block {if_statement_tty}
if_statement_suffix ::= ELSE statement_block {if_statement_suffix_1_tty}
if_statement_suffix ::= ELSE if_statement_header statement_block {if_statement_suffix_2_tty}
if_statement_suffix ::= ELSE if_statement_header statement_block if_statement_suffix {if_statement_suffix_3_tty}
if_statement_header ::= IF OPEN_PARENTH expression CLOSE_PARENTH {if_statement_header_tty}
while_statement ::= while_statement_header loop_statement_block {while_statement_tty}
while_statement_header ::= WHILE OPEN_PARENTH expression CLOSE_PARENTH {while_statement_header_tty}
for_statement ::= for_statement_header OPEN_PARENTH expression_lst SMCOLUMN expression_lst SMCOLUMN expression_lst CLOSE_PARENTH loop_statement_block {for_statement_1_tty}
for_statement ::= for_statement_header OPEN_PARENTH SMCOLUMN expression_lst SMCOLUMN expression_lst CLOSE_PARENTH loop_statement_block {for_statement_2_tty}
for_statement ::= for_statement_header OPEN_PARENTH expression_lst SMCOLUMN SMCOLUMN expression_lst CLOSE_PARENTH loop_statement_block {for_statement_3_tty}
for_statement ::= for_statement_header OPEN_PARENTH expression_lst SMCOLUMN expression_lst SMCOLUMN CLOSE_PARENTH loop_statement_block {for_statement_4_tty}
for_statement ::= for_statement_header OPEN_PARENTH SMCOLUMN SMCOLUMN expression_lst CLOSE_PARENTH loop_statement_block {for_statement_5_tty}
for_statement ::= for_statement_header OPEN_PARENTH expression_lst SMCOLUMN SMCOLUMN CLOSE_PARENTH loop_statement_block {for_statement_6_tty}
for_statement ::= for_statement_header OPEN_PARENTH SMCOLUMN expression_lst SMCOLUMN CLOSE_PARENTH loop_statement_block {for_statement_7_tty}
for_statement ::= for_statement_header OPEN_PARENTH SMCOLUMN SMCOLUMN CLOSE_PARENTH loop_statement_block {for_statement_8_tty}
for_statement_header ::= FOR {for_statement_header_tty}
expression_lst ::= expression
expression_lst ::= expression COMMA expression_lst {expression_lst_tty}
loop_statement_block ::= OPEN_CURB CLOSE_CURB {empty_statement_block_tty}
loop_statement_block ::= OPEN_CURB loop_statement_lst CLOSE_CURB {statement_block_tty}
loop_statement_lst ::= loop_statement
loop_statement_lst ::= loop_statement loop_statement_lst {f_statement_lst_tty}
loop_statement ::= expression SMCOLUMN {f_statement_tty}
loop_statement ::= variable_declaration {f_statement_2_tty}
loop_statement ::= statement_block
loop_statement ::= while_statement
loop_statement ::= for_statement
loop_statement ::= conditional_statement2
loop_statement ::= break_statement {break_statement_tty}
conditional_statement2 ::= if_statement_header loop_statement_block if_statement_suffix2 {if_else_statement_tty}
conditional_statement2 ::= if_statement_header loop_statement_block {if_statement_tty}
if_statement_suffix2 ::= ELSE loop_statement_block {if_statement_suffix_1_tty}
if_statement_suffix2 ::= ELSE if_statement_header loop_statement_block {if_statement_suffix_2_tty}
if_statement_suffix2 ::= ELSE if_statement_header loop_statement_block if_statement_suffix2 {if_statement_suffix_3_tty}
break_statement ::= BREAK SMCOLUMN
expression ::= assign_expression
assign_expression ::= conditional_expression
assign_expression ::= IDENTIFIER assign_operator assign_expression {assign_expression_tty}
assign_operator ::= EQUAL_ASSIGN {assign_operator_equal_assign_tty}
assign_operator ::= PLUS_ASSIGN {assign_operator_plus_assign_tty}
assign_operator ::= MINUS_ASSIGN {assign_operator_minus_assign_tty}
assign_operator ::= MULTIPLY_ASSIGN {assign_operator_multiply_assign_tty}
assign_operator ::= DIVIDE_ASSIGN {assign_operator_divide_assign_tty}
assign_operator ::= MOD_ASSIGN {assign_operator_mod_assign_tty}
assign_operator ::= AND_ASSIGN {assign_operator_and_assign_tty}
assign_operator ::= OR_ASSIGN {assign_operator_or_assign_tty}
conditional_expression ::= logical_or_expression
conditional_expression ::= logical_or_expression QUEST_MARK expression COLUMN conditional_expression {conditional_expression_tty}
logical_or_expression ::= logical_and_expression
logical_or_expression ::= logical_or_expression logical_or logical_and_expression {binary_expression_tty}
logical_and_expression ::= inclusive_or_expression
logical_and_expression ::= logical_and_expression logical_and inclusive_or_expression {binary_expression_tty}
inclusive_or_expression ::= exclusive_or_expression
inclusive_or_expression ::= inclusive_or_expression bitwise_or exclusive_or_expression {binary_expression_tty}
exclusive_or_expression ::= bitwise_and_expression
exclusive_or_expression ::= exclusive_or_expression bitwise_xor bitwise_and_expression {binary_expression_tty}
bitwise_and_expression ::= equality_expression
bitwise_and_expression ::= bitwise_and_expression bitwise_and equality_expression {binary_expression_tty}
equality_expression ::= relational_expression
equality_expression ::= equality_expression equality_operator relational_expression {binary_expression_tty}
relational_expression ::= shift_expression
relational_expression ::= relational_expression relational_operator shift_expression {binary_expression_tty}
shift_expression ::= additive_expression
shift_expression ::= shift_expression shift_operator additive_expression {binary_expression_tty}
additive_expression ::= multiplicative_expression
additive_expression ::= additive_expression additive_operator multiplicative_expression {binary_expression_tty}
multiplicative_expression ::= unary_expression
multiplicative_expression ::= multiplicative_expression multiplicative_operator unary_expression {binary_expression_tty}
logical_or ::= LOGICAL_OR {logical_operator_or_tty}
logical_and ::= LOGICAL_AND {logical_operator_and_tty}
bitwise_or ::= BITWISE_OR {bitwise_or_tty}
bitwise_xor ::= BITWISE_XOR {bitwise_xor_tty}
bitwise_and ::= BITWISE_AND {bitwise_and_tty}
equality_operator ::= EQUAL {equality_operator_equal_tty}
equality_operator ::= NOT_EQUAL {equality_operator_not_equal_tty}
relational_operator ::= LARGER_THAN {relational_operator_larger_than_tty}
relational_operator ::= SMALLER_THAN {relational_operator_smaller_than_tty}
relational_operator ::= LARGER_EQUAL {relational_operator_larger_equal_tty}
relational_operator ::= SMALLER_EQUAL {relational_operator_smaller_equal_tty}
shift_operator ::= SHIFT_LEFT {shift_operator_left_tty}
shift_operator ::= SHIFT_RIGHT {shift_operator_right_tty}
additive_operator ::= PLUS {additive_operator_plus_tty}
additive_operator ::= MINUS {additive_operator_minus_tty}
multiplicative_operator ::= MULTIPLY {multiplicative_operator_multiply_tty}
multiplicative_operator ::= DIVIDE {multiplicative_operator_divide_tty}
multiplicative_operator ::= MOD {multiplicative_operator_mod_tty}
unary_expression ::= postfix_expression
unary_expression ::= unary_operator unary_expression {prefix_expression_tty}
unary_expression ::= function_call
unary_operator ::= INCREMENT {unary_operator_increment_tty}
unary_operator ::= DECREMENT {unary_operator_decrement_tty}
unary_operator ::= PLUS {unary_operator_positive_tty}
unary_operator ::= MINUS {unary_operator_negative_tty}
unary_operator ::= BITWISE_COMP {unary_operator_bitwise_comp_tty}
unary_operator ::= LOGICAL_NOT {unary_operator_logical_not_tty}
postfix_expression ::= primary_expression
postfix_expression ::= postfix_expression postfix_operator {postfix_expression_tty}
postfix_operator ::= INCREMENT {postfix_operator_increment_tty}
postfix_operator ::= DECREMENT {postfix_operator_decrement_tty}
primary_expression ::= INTEGER {primary_expression_int_tty}
primary_expression ::= IDENTIFIER {primary_expression_id_tty}
primary_expression ::= QUOTED_STRING {primary_expression_quoted_string_tty}
primary_expression ::= OPEN_PARENTH expression CLOSE_PARENTH {primary_expression_parenthed_expression_tty}
variable_declaration ::= single_variable_declaration SMCOLUMN
variable_declaration ::= single_variable_initialization SMCOLUMN {simple_variable_declaration_tty}
variable_declaration ::= single_variable_declaration COMMA variable_declaration_suffix {variable_declaration_tty}
variable_declaration ::= single_variable_initialization COMMA variable_declaration_suffix {variable_declaration_tty}
single_variable_declaration ::= IDENTIFIER IDENTIFIER {single_variable_declaration_tty}
single_variable_initialization ::= IDENTIFIER IDENTIFIER EQUAL_ASSIGN expression {single_variable_initialization_tty}
variable_declaration_suffix ::= IDENTIFIER SMCOLUMN {variable_declaration_suffix_simple_tty}
variable_declaration_suffix ::= IDENTIFIER EQUAL_ASSIGN expression SMCOLUMN {variable_declaration_suffix2_simple_tty}
variable_declaration_suffix ::= IDENTIFIER COMMA variable_declaration_suffix {variable_declaration_suffix_tty}
variable_declaration_suffix ::= IDENTIFIER EQUAL_ASSIGN expression COMMA variable_declaration_suffix {variable_declaration_suffix2_tty}
function_call ::= simple_function_call
simple_function_call ::= function_call_suffix_id OPEN_PARENTH function_args CLOSE_PARENTH {function_call_tty}
simple_function_call ::= function_call_suffix_id OPEN_PARENTH CLOSE_PARENTH {function_call2_tty}
function_call_suffix_id ::= IDENTIFIER {function_call_suffix2_tty}
function_args ::= function_single_arg {function_single_arg_tty}
function_args ::= function_single_arg COMMA function_args {function_args_tty}
function_single_arg ::= expression
function_definition ::= function_definition_header function_argument_section function_statement_block {function_definition_tty}
function_definition_header ::= IDENTIFIER IDENTIFIER {function_definition_header_tty}
function_definition_header ::= VOID IDENTIFIER {function_definition_header_tty}
function_argument_section ::= OPEN_PARENTH arg_declaration CLOSE_PARENTH
function_argument_section ::= OPEN_PARENTH CLOSE_PARENTH
function_statement_block ::= OPEN_CURB func_statement_lst CLOSE_CURB {statement_block_tty}
function_statement_block ::= OPEN_CURB CLOSE_CURB {empty_statement_block_tty}
arg_declaration ::= single_arg_declaration
arg_declaration ::= single_arg_declaration COMMA arg_declaration
single_arg_declaration ::= IDENTIFIER IDENTIFIER {single_arg_declaration_tty}
func_statement_lst ::= func_statement
func_statement_lst ::= func_statement func_statement_lst {func_statement_lst_tty}
func_statement ::= expression SMCOLUMN
func_statement ::= variable_declaration
func_statement ::= return_statement
func_statement ::= func_compound_statement
return_statement ::= RETURN expression SMCOLUMN {return_statement_tty}
return_statement ::= RETURN SMCOLUMN {return_statement2_tty}
func_compound_statement ::= func_conditional_statement
func_compound_statement ::= func_while_statement
func_compound_statement ::= func_for_statement
func_conditional_statement ::= if_statement_header func_loop_statement_block func_if_statement_suffix {if_else_statement_tty}
func_conditional_statement ::= if_statement_header func_loop_statement_block {if_statement_tty}
func_if_statement_suffix ::= ELSE func_loop_statement_block {if_statement_suffix_1_tty}
func_if_statement_suffix ::= ELSE if_statement_header func_loop_statement_block {if_statement_suffix_2_tty}
func_if_statement_suffix ::= ELSE if_statement_header func_loop_statement_block func_if_statement_suffix {if_statement_suffix_3_tty}
func_while_statement ::= while_statement_header func_loop_statement_block {while_statement_tty}
func_for_statement ::= for_statement_header OPEN_PARENTH expression_lst SMCOLUMN expression_lst SMCOLUMN expression_lst CLOSE_PARENTH func_loop_statement_block {for_statement_1_tty}
func_for_statement ::= for_statement_header OPEN_PARENTH SMCOLUMN expression_lst SMCOLUMN expression_lst CLOSE_PARENTH func_loop_statement_block {for_statement_2_tty}
func_for_statement ::= for_statement_header OPEN_PARENTH expression_lst SMCOLUMN SMCOLUMN expression_lst CLOSE_PARENTH func_loop_statement_block {for_statement_3_tty}
func_for_statement ::= for_statement_header OPEN_PARENTH expression_lst SMCOLUMN expression_lst SMCOLUMN CLOSE_PARENTH func_loop_statement_block {for_statement_4_tty}
func_for_statement ::= for_statement_header OPEN_PARENTH SMCOLUMN SMCOLUMN expression_lst CLOSE_PARENTH func_loop_statement_block {for_statement_5_tty}
func_for_statement ::= for_statement_header OPEN_PARENTH expression_lst SMCOLUMN SMCOLUMN CLOSE_PARENTH func_loop_statement_block {for_statement_6_tty}
func_for_statement ::= for_statement_header OPEN_PARENTH SMCOLUMN expression_lst SMCOLUMN CLOSE_PARENTH func_loop_statement_block {for_statement_7_tty}
func_for_statement ::= for_statement_header OPEN_PARENTH SMCOLUMN SMCOLUMN CLOSE_PARENTH func_loop_statement_block {for_statement_8_tty}
func_loop_statement_block ::= OPEN_CURB CLOSE_CURB {empty_statement_block_tty}
func_loop_statement_block ::= OPEN_CURB func_loop_statement_lst CLOSE_CURB {statement_block_tty}
func_loop_statement_lst ::= func_loop_statement
func_loop_statement_lst ::= func_loop_statement func_loop_statement_lst {f_statement_lst_tty}
func_loop_statement ::= func_statement
func_loop_statement ::= func_conditional_statement
func_loop_statement ::= break_statement {break_statement_tty}
func_loop_statement ::= return_statement
)GRAM";

}   // namespace

const char *get_lexer_text_pli()
{
    return kLexerText;
}

const char *get_grammar_text_pli()
{
    return kGrammarText;
}
