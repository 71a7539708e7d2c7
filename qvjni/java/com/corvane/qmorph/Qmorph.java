package com.corvane.qmorph;

/** Conversions between the syntaxes and whole-tree operations on BSEARCH trees. */
public final class Qmorph {
    static {
        com.corvane.jni.NativeLibrary.load();
    }

    /** What traverseTermsInParsedBsearch calls for each term; an exception it throws ends the walk. */
    public interface TermVisitor {
        void traverseTerm(ParsedBsearch term);
    }

    private Qmorph() {
    }

    public static native ParsedBsearch convertSqueryToBsearch(ParsedSquery list, ParsedBsearchEngine pool);

    public static native ParsedBsearch convertMipoqueryToBsearch(ParsedMipoquery node, ParsedBsearchEngine pool);

    public static native void convertMipoqueryToSquery(ParsedMipoquery node, ParsedSquery list);

    /** Calls the visitor's traverseTerm(ParsedBsearch) for every term (type 1), depth first. */
    public static native void traverseTermsInParsedBsearch(ParsedBsearch root, Object visitor);

    public static native void setFieldForAllTermsInParsedBsearch(ParsedBsearch root, String field);

    public static native void addAlternativeToParsedBsearch(ParsedBsearch target, ParsedBsearch alternative,
            ParsedBsearchEngine pool);
}
