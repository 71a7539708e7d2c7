import com.corvane.jni.HashString;
import com.corvane.qmorph.BsearchParser;
import com.corvane.qmorph.BsearchParserEngine;
import com.corvane.qmorph.MipoqueryParser;
import com.corvane.qmorph.MipoqueryParserEngine;
import com.corvane.qmorph.ParsedBsearch;
import com.corvane.qmorph.ParsedBsearchEngine;
import com.corvane.qmorph.ParsedMipoquery;
import com.corvane.qmorph.ParsedMipoqueryEngine;
import com.corvane.qmorph.ParsedSquery;
import com.corvane.qmorph.Qmorph;
import com.corvane.qmorph.SqueryParser;
import com.corvane.qmorph.SqueryParserEngine;

import java.lang.reflect.Field;
import java.util.ArrayList;
import java.util.HashSet;
import java.util.List;
import java.util.Objects;
import java.util.Set;

/**
 * Drives every native of libqvjni_qmorph from Java: parsing, conversion, editing, traversal,
 * the exceptions, and HashString. Each failed check is printed; the exit status is the count.
 */
public final class QmorphTest {
    private static int failures;
    private static String section = "";

    private final ParsedBsearchEngine bsearchPool = new ParsedBsearchEngine();
    private final BsearchParser bsearchParser = new BsearchParser();
    private final BsearchParserEngine bsearchWork = new BsearchParserEngine();
    private final ParsedMipoqueryEngine mipoqueryPool = new ParsedMipoqueryEngine();
    private final MipoqueryParser mipoqueryParser = new MipoqueryParser();
    private final MipoqueryParserEngine mipoqueryWork = new MipoqueryParserEngine();
    private final SqueryParser squeryParser = new SqueryParser();
    private final SqueryParserEngine squeryWork = new SqueryParserEngine();

    private QmorphTest() {
        bsearchPool.init();
        bsearchParser.init();
        bsearchWork.init();
        mipoqueryPool.init();
        mipoqueryParser.init();
        mipoqueryWork.init();
        squeryParser.init();
        squeryWork.init();
    }

    private void free() {
        bsearchPool.free();
        bsearchParser.free();
        bsearchWork.free();
        mipoqueryPool.free();
        mipoqueryParser.free();
        mipoqueryWork.free();
        squeryParser.free();
        squeryWork.free();
    }

    // ---------------------------------------------------------------- checking

    private static void check(boolean condition, String what) {
        if (!condition) {
            failures++;
            System.out.println("FAILED [" + section + "] " + what);
        }
    }

    private static void checkEquals(Object expected, Object actual, String what) {
        check(Objects.equals(expected, actual), what + ": expected <" + expected + "> but was <" + actual + ">");
    }

    /** Runs body and checks that it throws the package exception with the message. */
    private static void checkThrows(String message, Runnable body, String what) {
        try {
            body.run();
            check(false, what + ": no exception, expected \"" + message + "\"");
        } catch (com.corvane.qmorph.Exception e) {
            checkEquals(message, e.getMessage(), what);
        }
    }

    /** The native address an object holds, read from its private field. */
    private static long address(Object object, String field) {
        try {
            Field f = object.getClass().getDeclaredField(field);
            f.setAccessible(true);
            return f.getLong(object);
        } catch (ReflectiveOperationException e) {
            throw new IllegalStateException(e);
        }
    }

    private static long node(ParsedBsearch node) {
        return address(node, "parsed_bsearch");
    }

    private static long node(ParsedMipoquery node) {
        return address(node, "parsed_mipoquery");
    }

    private static void collect(ParsedBsearch node, Set<Long> out) {
        out.add(node(node));
        for (int i = 0; i < node.getNumberOfChildren(); i++)
            collect(node.getChild(i), out);
    }

    /** A subclass, whose clones and children must be of it too. */
    public static final class Marked extends ParsedBsearch {
    }

    private ParsedBsearch bsearch(String text) {
        return bsearchParser.parseBsearch(text, bsearchPool, bsearchWork);
    }

    private ParsedMipoquery mipoquery(String text) {
        return mipoqueryParser.parseMipoquery(text, mipoqueryPool, mipoqueryWork);
    }

    private ParsedSquery squery(String text) {
        ParsedSquery list = new ParsedSquery();
        list.init();
        squeryParser.parseSquery(text, list, squeryWork);
        return list;
    }

    private ParsedBsearch term(String text) {
        ParsedBsearch node = bsearchPool.getParsedBsearch();
        node.setType(ParsedBsearch.TERM);
        node.setTerm(text);
        return node;
    }

    // ---------------------------------------------------------------- bsearch

    private void bsearchParseAndRead() {
        section = "bsearch parse";
        String[][] cases = {
            {"(AND, ^a^, _title:^b c^, (DIST_5, ^x^, ^y^))", "(AND,\"a\",_title:\"b c\",(DIST_5,\"x\",\"y\"))"},
            {"(OR, _lang=^en^, (NOT, ^z^))", "(OR,_lang=\"en\",(NOT,\"z\"))"},
            {"^alone^", "\"alone\""},
        };
        for (String[] c : cases) {
            ParsedBsearch tree = bsearch(c[0]);
            checkEquals(c[1], tree.toString(), c[0]);
            bsearchPool.releaseParsedBsearchRecursively(tree);
        }

        ParsedBsearch tree = bsearch("(AND, ^a^, _title:^b c^, (DIST_5, ^x^, ^y^))");
        checkEquals(ParsedBsearch.AND, tree.getType(), "root type");
        checkEquals("AND", tree.getOperatorName(), "root operator");
        checkEquals(1, tree.isAnExpression(), "root is an expression");
        checkEquals(0, tree.isATerm(), "root is no term");
        checkEquals(3, tree.getNumberOfChildren(), "root children");
        ParsedBsearch field = tree.getChild(1);
        checkEquals(ParsedBsearch.TERM, field.getType(), "fielded term type");
        checkEquals("b c", field.getTerm(), "fielded term text");
        checkEquals("title", field.getField(), "field name");
        checkEquals(1, field.isATerm(), "term is a term");
        checkEquals(null, field.getOperatorName(), "a term has no operator name");
        checkEquals(ParsedBsearch.NO_NUMBER, field.getNumericArgument(), "term without number");
        ParsedBsearch dist = tree.getChild(2);
        checkEquals("DIST", dist.getOperatorName(), "DIST operator");
        checkEquals(5, dist.getNumericArgument(), "DIST number");
        checkEquals(1, dist.isAnExpressionWithANumericArgument(), "DIST takes a number");
        checkEquals(0, tree.isAnExpressionWithANumericArgument(), "AND takes no number");

        String[] names = {"AND", "OR", "NOT", "MIN", "MINOC", "DIST", "NOTDIST", "ORD", "ORDDIST", "START", "END",
            "NOTIN", "SENT", "NOTSENT", "PAR", "NOTPAR"};
        ParsedBsearch probe = bsearchPool.getParsedBsearch();
        for (int type = 0; type <= 19; type++) {
            probe.setType(type);
            checkEquals(type >= 3 && type <= 18 ? names[type - 3] : null, probe.getOperatorName(), "name of type " + type);
            boolean numeric = type >= 6 && type <= 13 && type != 10;
            checkEquals(numeric ? 1 : 0, probe.isAnExpressionWithANumericArgument(), "numeric group of type " + type);
        }
        bsearchPool.releaseParsedBsearch(probe);

        // The edits show in the written text; the term keeps its escaped raw form.
        field.setTerm("q\"r");
        field.setField("body");
        dist.setType(ParsedBsearch.NOTDIST);
        dist.setNumericArgument(2);
        checkEquals("(AND,\"a\",_body:\"q\\\"r\",(NOTDIST_2,\"x\",\"y\"))", tree.toString(), "edited tree");
        dist.clear();
        checkEquals(0, dist.getType(), "cleared type");
        checkEquals(0, dist.getNumberOfChildren(), "cleared children");
        checkEquals(ParsedBsearch.NO_NUMBER, dist.getNumericArgument(), "cleared number");
        checkEquals("", dist.getTerm(), "cleared term");
        checkEquals("", dist.getField(), "cleared field");
        bsearchPool.releaseParsedBsearchRecursively(tree);
        checkEquals(0L, node(tree), "a released wrapper reads as released");

        checkThrows("Cannot parse bsearch.", () -> bsearch("(AND ^a^, ^b^)"), "parse failure");
        checkThrows("Cannot parse bsearch.", () -> bsearch("(AND, ^a^"), "unclosed expression");
        String deep = "(NOT, ".repeat(300) + "^a^" + ")".repeat(300);
        checkThrows("Cannot parse bsearch.", () -> bsearch(deep), "nesting too deep");

        // Text beyond ASCII crosses both ways unchanged.
        ParsedBsearch accented = bsearch("(OR, ^caf\u00e9^, _t:^\u4e2d\u6587^)");
        checkEquals("caf\u00e9", accented.getChild(0).getTerm(), "accented term");
        checkEquals("(OR,\"caf\u00e9\",_t:\"\u4e2d\u6587\")", accented.toString(), "accented text");
        Qmorph.setFieldForAllTermsInParsedBsearch(accented, "body");
        checkEquals("(OR,_body:\"caf\u00e9\",_body:\"\u4e2d\u6587\")", accented.toString(), "field set on every term");
        bsearchPool.releaseParsedBsearchRecursively(accented);
    }

    private void bsearchReuseAndClone() {
        section = "bsearch pool and clone";
        String text = "(OR, ^a^, (AND, ^b^, ^c^))";
        ParsedBsearch first = bsearch(text);
        Set<Long> firstNodes = new HashSet<>();
        collect(first, firstNodes);
        bsearchPool.releaseParsedBsearchRecursively(first);
        ParsedBsearch second = bsearch(text);
        Set<Long> secondNodes = new HashSet<>();
        collect(second, secondNodes);
        checkEquals(firstNodes, secondNodes, "the second parse reuses the released nodes");
        bsearchPool.releaseParsedBsearchRecursively(second);

        ParsedBsearch and = bsearch("(AND, ^x^, _f:^y^)");
        ParsedBsearch shallow = and.clone(false, bsearchPool);
        checkEquals(ParsedBsearch.class, shallow.getClass(), "clone class");
        check(node(shallow) != node(and), "a clone is a new node");
        checkEquals(2, shallow.getNumberOfChildren(), "shallow clone children");
        for (int i = 0; i < 2; i++)
            checkEquals(node(and.getChild(i)), node(shallow.getChild(i)), "shallow clone shares child " + i);
        ParsedBsearch deep = and.clone(true, bsearchPool);
        checkEquals(and.toString(), deep.toString(), "deep clone text");
        for (int i = 0; i < 2; i++)
            check(node(and.getChild(i)) != node(deep.getChild(i)), "deep clone copies child " + i);
        bsearchPool.releaseParsedBsearch(shallow);   // its children are the original's
        bsearchPool.releaseParsedBsearchRecursively(deep);

        // A subclass's clones and children are of the subclass.
        ParsedBsearch plain = bsearchPool.getParsedBsearch();
        Marked marked = new Marked();
        checkThrows("No native object: not initialised, or already freed or released.", marked::getType,
                "a wrapper never given a node");
        try {
            Field f = ParsedBsearch.class.getDeclaredField("parsed_bsearch");
            f.setAccessible(true);
            f.setLong(marked, node(plain));
        } catch (ReflectiveOperationException e) {
            throw new IllegalStateException(e);
        }
        marked.setType(ParsedBsearch.OR);
        marked.addChild(term("t"));
        checkEquals(Marked.class, marked.getChild(0).getClass(), "child wrapper of the receiver's class");
        checkEquals(Marked.class, marked.clone(false, bsearchPool).getClass(), "clone of the receiver's class");
        bsearchPool.releaseParsedBsearchRecursively(and);
    }

    private void bsearchBuildAndAlternatives() {
        section = "bsearch build and alternatives";
        ParsedBsearch root = bsearchPool.getParsedBsearch();
        checkEquals(0, root.getType(), "a new node is empty");
        checkEquals(ParsedBsearch.NO_NUMBER, root.getNumericArgument(), "a new node has no number");
        root.setType(ParsedBsearch.MIN);
        root.setNumericArgument(2);
        root.addChild(term("a*b"));
        root.addChild(term("c"));
        checkEquals("(MIN_2,\"a\\*b\",\"c\")", root.toString(), "built tree");
        checkEquals(root.toString(), bsearch(root.toString()).toString(), "built text parses again");

        ParsedBsearch t = term("t");
        long tNode = node(t);
        ParsedBsearch a = term("a");
        Qmorph.addAlternativeToParsedBsearch(t, a, bsearchPool);
        checkEquals(ParsedBsearch.OR, t.getType(), "the term became OR");
        checkEquals(tNode, node(t), "the target stays the same node");
        checkEquals(2, t.getNumberOfChildren(), "OR(copy, alternative)");
        ParsedBsearch copy = t.getChild(0);
        check(node(copy) != tNode, "the first child is a copy");
        checkEquals("t", copy.getTerm(), "the copy keeps the term");
        checkEquals(node(a), node(t.getChild(1)), "the alternative is the second child");
        ParsedBsearch b = term("b");
        Qmorph.addAlternativeToParsedBsearch(t, b, bsearchPool);
        checkEquals(3, t.getNumberOfChildren(), "on an OR node the alternative is appended");
        checkEquals("(OR,\"t\",\"a\",\"b\")", t.toString(), "alternatives text");

        Qmorph.setFieldForAllTermsInParsedBsearch(root, "title");
        checkEquals("(MIN_2,_title:\"a\\*b\",_title:\"c\")", root.toString(), "field set on every term");
        ParsedBsearch booleans = bsearch("(AND, _lang=^en^, ^x^)");
        Qmorph.setFieldForAllTermsInParsedBsearch(booleans, "f");
        checkEquals("(AND,_lang=\"en\",_f:\"x\")", booleans.toString(), "Boolean terms keep their field");
        bsearchPool.releaseParsedBsearchRecursively(booleans);
        bsearchPool.releaseParsedBsearchRecursively(root);
        bsearchPool.releaseParsedBsearchRecursively(t);
    }

    private void traversal() {
        section = "traversal";
        ParsedBsearch tree = bsearch("(AND, ^a^, (OR, _f:^b^, _g=^skip^), (NOT, ^c^))");
        List<String> seen = new ArrayList<>();
        Qmorph.traverseTermsInParsedBsearch(tree, (Qmorph.TermVisitor) term -> seen.add(term.getTerm()));
        checkEquals(List.of("a", "b", "c"), seen, "terms depth first, Boolean terms skipped");

        ParsedBsearch onlyBooleans = bsearch("(AND, _a=^x^, _b=^y^)");
        int[] calls = {0};
        Qmorph.traverseTermsInParsedBsearch(onlyBooleans, (Qmorph.TermVisitor) term -> calls[0]++);
        checkEquals(0, calls[0], "Boolean terms only: no call");

        // A visitor that throws ends the walk at once; its exception reaches the caller.
        calls[0] = 0;
        try {
            Qmorph.traverseTermsInParsedBsearch(tree, (Qmorph.TermVisitor) term -> {
                calls[0]++;
                throw new IllegalStateException("stop at " + term.getTerm());
            });
            check(false, "the visitor's exception was lost");
        } catch (IllegalStateException e) {
            checkEquals("stop at a", e.getMessage(), "the visitor's exception");
        }
        checkEquals(1, calls[0], "no call after the visitor threw");

        // Any object with the method will do; one without it gets the JVM's lookup error.
        Object duck = new Object() {
            @SuppressWarnings("unused")
            public void traverseTerm(ParsedBsearch term) {
                calls[0] += 10;
            }
        };
        calls[0] = 0;
        Qmorph.traverseTermsInParsedBsearch(tree, duck);
        checkEquals(30, calls[0], "a visitor found by its method");
        try {
            Qmorph.traverseTermsInParsedBsearch(tree, new Object());
            check(false, "a visitor without traverseTerm");
        } catch (NoSuchMethodError e) {
            check(true, "");
        }
        checkThrows("Null object argument.", () -> Qmorph.traverseTermsInParsedBsearch(tree, null), "null visitor");
        bsearchPool.releaseParsedBsearchRecursively(tree);
        bsearchPool.releaseParsedBsearchRecursively(onlyBooleans);
    }

    // ---------------------------------------------------------------- squery and mipoquery

    private void squeryEditing() {
        section = "squery";
        ParsedSquery list = squery("apple +pie -crust");
        checkEquals(3, list.getNumberOfTerms(), "parsed terms");
        int[] types = {ParsedSquery.PLAIN, ParsedSquery.REQUIRED, ParsedSquery.EXCLUDED};
        String[] texts = {"apple", "pie", "crust"};
        for (int i = 0; i < 3; i++) {
            checkEquals(types[i], list.getTermType(i), "type of term " + i);
            checkEquals(texts[i], list.getTerm(i), "text of term " + i);
        }
        checkEquals("\"apple\" +\"pie\" -\"crust\"", list.toString(), "written list");
        squeryParser.parseSquery("x", list, squeryWork);
        checkEquals(4, list.getNumberOfTerms(), "a parse appends");
        list.setTermType(3, ParsedSquery.REQUIRED);
        list.setTerm(0, "tart");
        list.addTerm(ParsedSquery.EXCLUDED, "z");
        checkEquals("\"tart\" +\"pie\" -\"crust\" +\"x\" -\"z\"", list.toString(), "edited list");
        checkEquals("(OR,(AND,\"tart\",\"pie\",(NOT,\"crust\"),\"x\",(NOT,\"z\")),(AND,\"pie\",(NOT,\"crust\"),\"x\",(NOT,\"z\")))",
                Qmorph.convertSqueryToBsearch(list, bsearchPool).toString(), "squery to bsearch");
        list.clear();
        checkEquals(0, list.getNumberOfTerms(), "cleared list");
        checkEquals("(OR)", Qmorph.convertSqueryToBsearch(list, bsearchPool).toString(), "empty squery to bsearch");
        checkThrows("Cannot parse squery.", () -> squeryParser.parseSquery("\"open", list, squeryWork), "parse failure");
        list.free();
    }

    private void mipoqueryEditingAndConversion() {
        section = "mipoquery";
        ParsedMipoquery tree = mipoquery("a (b | -c) +d");
        checkEquals(ParsedMipoquery.LIST, tree.getType(), "root is a list");
        checkEquals(3, tree.getNumberOfChildren(), "list children");
        ParsedMipoquery or = tree.getChild(1);
        checkEquals(ParsedMipoquery.OR, or.getType(), "second child OR");
        checkEquals(ParsedMipoquery.MINUS, or.getChild(1).getType(), "minus inside OR");
        checkEquals("c", or.getChild(1).getChild(0).getTerm(), "term under minus");
        ParsedMipoquery shallow = tree.clone(false, mipoqueryPool);
        for (int i = 0; i < 3; i++)
            checkEquals(node(tree.getChild(i)), node(shallow.getChild(i)), "shallow clone shares child " + i);
        mipoqueryPool.releaseParsedMipoquery(shallow);
        ParsedMipoquery deep = tree.clone(true, mipoqueryPool);
        deep.getChild(0).setTerm("z");
        deep.getChild(1).setType(ParsedMipoquery.AND);
        checkEquals("(\"z\" (\"b\" AND -\"c\") +\"d\")", deep.toString(), "edited deep clone");
        checkEquals("(\"a\" (\"b\" OR -\"c\") +\"d\")", tree.toString(), "the original is unchanged");
        mipoqueryPool.releaseParsedMipoqueryRecursively(deep);

        checkEquals("(OR,(AND,\"a\",\"b\"),\"b\")", Qmorph.convertMipoqueryToBsearch(mipoquery("a +b"), bsearchPool)
                .toString(), "mipoquery to bsearch");
        ParsedMipoquery emptyPlus = mipoqueryPool.getParsedMipoquery();
        emptyPlus.setType(ParsedMipoquery.PLUS);
        checkThrows("Cannot convert mipoquery to bsearch.", () -> Qmorph.convertMipoqueryToBsearch(emptyPlus, bsearchPool),
                "a tree without bsearch form");

        ParsedSquery list = new ParsedSquery();
        list.init();
        list.addTerm(ParsedSquery.PLAIN, "old");
        Qmorph.convertMipoqueryToSquery(mipoquery("a +b -c"), list);
        checkEquals(3, list.getNumberOfTerms(), "three squery terms");
        for (int i = 0; i < 3; i++)
            checkEquals(i + 1, list.getTermType(i), "squery type of term " + i);
        checkEquals("\"a\" +\"b\" -\"c\"", list.toString(), "converted list");
        checkThrows("Cannot convert mipoquery to squery.", () -> Qmorph.convertMipoqueryToSquery(mipoquery("a AND b"), list),
                "AND has no squery form");
        checkEquals(0, list.getNumberOfTerms(), "the list is left empty");
        for (int type : new int[] {0, ParsedMipoquery.PLUS, ParsedMipoquery.AND}) {
            ParsedMipoquery bare = mipoqueryPool.getParsedMipoquery();
            bare.setType(type);
            checkThrows("Cannot convert mipoquery to squery.", () -> Qmorph.convertMipoqueryToSquery(bare, list),
                    "a node of type " + type + " without children");
            mipoqueryPool.releaseParsedMipoquery(bare);
        }
        list.free();

        ParsedMipoquery built = mipoqueryPool.getParsedMipoquery();
        built.setType(ParsedMipoquery.OR);
        for (String s : new String[] {"x", "y"}) {
            ParsedMipoquery t = mipoqueryPool.getParsedMipoquery();
            t.setType(ParsedMipoquery.TERM);
            t.setTerm(s);
            built.addChild(t);
        }
        checkEquals("(\"x\" OR \"y\")", built.toString(), "built tree");
        built.clear();
        checkEquals(0, built.getNumberOfChildren(), "cleared node");
        checkThrows("Cannot parse mipoquery.", () -> mipoquery("a b (c d | e"), "parse failure");
        String nested = "(".repeat(300) + "a" + ")".repeat(300);
        checkThrows("Cannot parse mipoquery.", () -> mipoquery(nested), "nesting too deep");
        mipoqueryPool.releaseParsedMipoqueryRecursively(tree);
    }

    // ---------------------------------------------------------------- misuse

    private void misuseThrows() {
        section = "misuse";
        final String nullObject = "Null object argument.";
        final String noNative = "No native object: not initialised, or already freed or released.";
        final String nullString = "Null string argument.";
        final String badIndex = "Index out of range.";
        ParsedBsearch node = term("n");
        ParsedSquery list = squery("a b");
        ParsedMipoquery mnode = mipoqueryPool.getParsedMipoquery();
        Object[][] cases = {
            {nullString, (Runnable) () -> node.setTerm(null), "bsearch setTerm(null)"},
            {nullString, (Runnable) () -> node.setField(null), "bsearch setField(null)"},
            {nullString, (Runnable) () -> bsearch(null), "parseBsearch(null)"},
            {nullString, (Runnable) () -> mipoquery(null), "parseMipoquery(null)"},
            {nullString, (Runnable) () -> squeryParser.parseSquery(null, list, squeryWork), "parseSquery(null)"},
            {nullString, (Runnable) () -> list.addTerm(1, null), "addTerm(null)"},
            {nullString, (Runnable) () -> list.setTerm(0, null), "squery setTerm(null)"},
            {nullString, (Runnable) () -> mnode.setTerm(null), "mipoquery setTerm(null)"},
            {nullString, (Runnable) () -> Qmorph.setFieldForAllTermsInParsedBsearch(node, null), "setField for all(null)"},
            {nullObject, (Runnable) () -> node.addChild(null), "addChild(null)"},
            {nullObject, (Runnable) () -> mnode.addChild(null), "mipoquery addChild(null)"},
            {nullObject, (Runnable) () -> node.clone(true, null), "clone with a null pool"},
            {nullObject, (Runnable) () -> bsearchParser.parseBsearch("^a^", null, bsearchWork), "parse with a null pool"},
            {nullObject, (Runnable) () -> bsearchParser.parseBsearch("^a^", bsearchPool, null), "parse with a null state"},
            {nullObject, (Runnable) () -> bsearchPool.releaseParsedBsearch(null), "release(null)"},
            {nullObject, (Runnable) () -> Qmorph.convertSqueryToBsearch(null, bsearchPool), "convert a null list"},
            {nullObject, (Runnable) () -> Qmorph.convertSqueryToBsearch(list, null), "convert into a null pool"},
            {nullObject, (Runnable) () -> Qmorph.convertMipoqueryToSquery(mnode, null), "convert to a null list"},
            {nullObject, (Runnable) () -> Qmorph.addAlternativeToParsedBsearch(node, null, bsearchPool), "null alternative"},
            {nullObject, (Runnable) () -> Qmorph.traverseTermsInParsedBsearch(null, new Object()), "traverse null"},
            {badIndex, (Runnable) () -> node.getChild(0), "getChild past the end"},
            {badIndex, (Runnable) () -> node.getChild(-1), "getChild(-1)"},
            {badIndex, (Runnable) () -> mnode.getChild(0), "mipoquery getChild past the end"},
            {badIndex, (Runnable) () -> list.getTerm(2), "getTerm past the end"},
            {badIndex, (Runnable) () -> list.getTermType(-1), "getTermType(-1)"},
            {badIndex, (Runnable) () -> list.setTerm(5, "x"), "setTerm past the end"},
            {badIndex, (Runnable) () -> list.setTermType(2, 1), "setTermType past the end"},
            {noNative, (Runnable) () -> new ParsedBsearch().getType(), "a node wrapper never given a node"},
            {noNative, (Runnable) () -> new ParsedSquery().getNumberOfTerms(), "a list never initialised"},
            {noNative, (Runnable) () -> new BsearchParser().parseBsearch("^a^", bsearchPool, bsearchWork),
                "a parser never initialised"},
            {noNative, (Runnable) () -> new ParsedMipoqueryEngine().getParsedMipoquery(), "a pool never initialised"},
        };
        for (Object[] c : cases)
            checkThrows((String) c[0], (Runnable) c[1], (String) c[2]);
        checkEquals(2, list.getNumberOfTerms(), "failed edits change nothing");
        checkEquals("\"n\"", node.toString(), "failed edits change nothing");

        // free zeroes the field: a second free passes, a later call throws instead of using freed memory.
        ParsedBsearchEngine pool = new ParsedBsearchEngine();
        pool.init();
        check(address(pool, "parsed_bsearch_engine") != 0, "init stores the pool");
        pool.free();
        checkEquals(0L, address(pool, "parsed_bsearch_engine"), "free zeroes the field");
        pool.free();
        checkThrows(noNative, pool::getParsedBsearch, "a freed pool");
        SqueryParser parser = new SqueryParser();
        parser.init();
        parser.free();
        checkEquals(0L, address(parser, "squery_parser"), "parser free zeroes the field");
        checkThrows(noNative, () -> parser.parseSquery("a", list, squeryWork), "a freed parser");
        list.free();
        checkEquals(0L, address(list, "parsed_squery"), "list free zeroes the field");
        checkThrows(noNative, list::toString, "a freed list");

        // Of two faulty arguments the first is reported, and the native stops there.
        checkThrows(noNative, () -> new ParsedBsearch().setTerm(null), "the first failure is the one thrown");
        bsearchPool.releaseParsedBsearch(node);
        mipoqueryPool.releaseParsedMipoquery(mnode);
    }

    // ---------------------------------------------------------------- HashString

    private static void hashString() {
        section = "HashString";
        HashString table = new HashString();
        try {
            table.add_elt("k", "v");
            check(false, "add_elt before init");
        } catch (com.corvane.qmorph.Exception e) {
            check(false, "add_elt throws java.lang.Exception, not the package's");
        } catch (java.lang.Exception e) {
            checkEquals(java.lang.Exception.class, e.getClass(), "exception class");
            checkEquals("Null HashString", e.getMessage(), "add_elt before init");
        }
        table.init_hash_string();
        check(address(table, "instance_id") != 0, "init stores the table");
        table.add_elt("k", "v");
        table.add_elt("k", "longer value replaces");
        table.add_elt("empty", null);
        table.add_elt(null, "the empty key");
        for (int i = 0; i < 1000; i++)
            table.add_elt("key" + i, "value " + i);
        table.free_hash_string();
        checkEquals(0L, address(table, "instance_id"), "free zeroes the field");
        table.free_hash_string();
        try {
            table.add_elt("k", "v");
            check(false, "add_elt after free");
        } catch (java.lang.Exception e) {
            checkEquals("Null HashString", e.getMessage(), "add_elt after free");
        }
    }

    public static void main(String[] args) {
        QmorphTest test = new QmorphTest();
        test.bsearchParseAndRead();
        test.bsearchReuseAndClone();
        test.bsearchBuildAndAlternatives();
        test.traversal();
        test.squeryEditing();
        test.mipoqueryEditingAndConversion();
        test.misuseThrows();
        hashString();
        test.free();
        System.out.println(failures == 0 ? "all checks passed" : failures + " checks failed");
        System.exit(failures == 0 ? 0 : 1);
    }
}
