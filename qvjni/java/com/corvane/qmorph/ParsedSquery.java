package com.corvane.qmorph;

/** A squery term list: plain, required and excluded terms. */
public class ParsedSquery {
    static {
        com.corvane.jni.NativeLibrary.load();
    }

    private long parsed_squery;

    public ParsedSquery() {
    }

    public static final int PLAIN = 1, REQUIRED = 2, EXCLUDED = 3;

    public native void init();

    public native void clear();

    public native void free();

    public native void addTerm(int type, String term);

    public native int getNumberOfTerms();

    public native void setTermType(int index, int type);

    public native int getTermType(int index);

    public native void setTerm(int index, String term);

    public native String getTerm(int index);

    @Override
    public native String toString();
}
