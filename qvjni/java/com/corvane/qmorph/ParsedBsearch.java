package com.corvane.qmorph;

/** One BSEARCH node, owned by its pool; several objects may stand for the same node. */
public class ParsedBsearch {
    static {
        com.corvane.jni.NativeLibrary.load();
    }

    private long parsed_bsearch;

    public ParsedBsearch() {
    }

    public static final int EMPTY = 0, TERM = 1, BOOLEAN_TERM = 2, AND = 3, OR = 4, NOT = 5, MIN = 6, MINOC = 7,
            DIST = 8, NOTDIST = 9, ORD = 10, ORDDIST = 11, START = 12, END = 13, NOTIN = 14, SENT = 15, NOTSENT = 16,
            PAR = 17, NOTPAR = 18;
    /** The numeric argument of a node that has none. */
    public static final int NO_NUMBER = 100000000;

    public native void clear();

    public native ParsedBsearch clone(boolean deep, ParsedBsearchEngine pool);

    public native void setType(int type);

    public native int getType();

    public native int isATerm();

    public native int isAnExpression();

    public native int isAnExpressionWithANumericArgument();

    public native String getOperatorName();

    public native void setTerm(String term);

    public native String getTerm();

    public native void setField(String field);

    public native String getField();

    public native void setNumericArgument(int value);

    public native int getNumericArgument();

    public native void addChild(ParsedBsearch child);

    public native int getNumberOfChildren();

    public native ParsedBsearch getChild(int index);

    @Override
    public native String toString();
}
